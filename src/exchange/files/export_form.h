#pragma once

#include <QDialog>
#include <functional>

class DataGrid;
class DataSet;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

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

// "ورود و خروج داده": a table, one of its export maps, then the file the records go to.
class TExportFrm : public QDialog
{
    Q_OBJECT
public:
    TExportFrm(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    // First page, with the tables that have an export map.
    void OpenExportTables();
    // Writes the chosen map's records into the named file, then closes the dialog.
    void saveData();

    DataSet* QTables = nullptr;
    DataSet* QMaps = nullptr;
    QStackedWidget* pages = nullptr;
    DataGrid* gridTables = nullptr;
    DataGrid* gridMaps = nullptr;
    QLineEdit* edFileName = nullptr;
    QPushButton* btnChooseFile = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* lblNoMap = nullptr; // why nothing can be saved
    QProgressBar* progress = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;
    // Asks for the file name; a file dialog unless a test sets another.
    std::function<QString()> chooseFile;

private:
    void tableChanged();
    void showPage(int page);
    void updateButtons();
    bool guarded(const std::function<void()>& action);

    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace exchange
