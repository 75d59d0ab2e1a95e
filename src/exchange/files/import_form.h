#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class DataGrid;
class DataSet;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace exchange
{

class Timport;
struct ImportProgress;

// "ورود و خروج داده": a table, one of its import maps, then the DAT file whose records are
// read into the table. The wizard works on a connection of its own.
class TImportFrm : public QDialog
{
    Q_OBJECT
public:
    TImportFrm(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);
    ~TImportFrm() override;

    // First page, with the tables that have an active import layout.
    void OpenImportTables();
    // Takes the file when its size fits the layout; false (with the message shown) otherwise.
    bool takeFile(const QString& fileName);
    // Runs the import with the page's choices.
    void runImport();
    // The once-a-second refresh of the progress labels while an import runs.
    void timerTick();
    // The running count under the bar: all records, those read so far (the one in hand among
    // them) and those written.
    static QString countText(const ImportProgress& p);

    DataSet* QTables = nullptr;
    DataSet* QMaps = nullptr;
    QStackedWidget* pages = nullptr;
    DataGrid* gridTables = nullptr;
    DataGrid* gridMaps = nullptr;
    QLineEdit* edFileName = nullptr;
    QPushButton* btnChooseFile = nullptr;
    QRadioButton* rbPerson = nullptr;
    QLineEdit* edPerson = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbRange = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edTo = nullptr;
    QPushButton* btnImport = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblTime = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* timer = nullptr;
    // Asks for the file name; a file dialog unless a test sets another.
    std::function<QString(const QString& filter)> chooseFile;

    // While an import runs: asks it to stop and closes the wizard once it has.
    void reject() override;

    db::Connection& connection() { return *m_own; }
    bool running() const { return m_running; }

private:
    void tableChanged();
    void showChoices();
    void next();
    void back();
    void showPage(int page);
    void updateButtons();
    void showProgress();
    int mapCount() const;
    bool guarded(const std::function<void()>& action);

    const foundation::Session& m_s;
    std::unique_ptr<db::Connection> m_own;
    std::unique_ptr<Timport> m_engine;
    bool m_cancel = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_imported = false; // the import button serves once
};

} // namespace exchange
