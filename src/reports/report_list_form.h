#pragma once

#include "reports/report_list.h"

#include <QDialog>
#include <QWidget>

class DataGrid;
class DataSet;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class TndSearchEdit;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

// The report generator's entry: the reports of one system and region, and what the user does
// with them.
class TfrmRPG : public QWidget
{
    Q_OBJECT
public:
    TfrmRPG(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    void setSystemId(int systemId) { m_systemId = systemId; }
    int systemId() const { return m_systemId; }
    void OpenReportList();

    // After a designer closed: the list again, on the saved number or the one stood on before.
    void relocate(int savedRepNo, qint64 previousRepNo);

    DataSet* list() const { return m_list; }
    db::Connection& connection() const { return a; }
    const foundation::Session& session() const { return s; }
    DataGrid* grid() const { return m_grid; }
    QProgressBar* progress() const { return m_progress; }

    void runCurrent();
    // The designer of the report under the cursor.
    void editCurrent();
    void deleteCurrent();
    void separator();
    void writeTransfer();
    void readTransfer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* addButton(const QString& name, const QString& caption,
                           const QString& hint = QString());
    ReportListScope scope() const;
    ReportRowInfo currentInfo() const;
    // Opens the list again and stands on the row (clamped as the list allows).
    void reopenAt(int row);
    void applyListColumns();
    bool handleKey(QKeyEvent* key, bool onGrid);

    db::Connection& a;
    const foundation::Session& s;
    int m_systemId = 7;
    DataSet* m_list = nullptr;
    DataGrid* m_grid = nullptr;
    TndSearchEdit* m_numberSearch = nullptr;
    TndSearchEdit* m_titleSearch = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_separator = nullptr;
    QPushButton* m_new = nullptr;
};

// The separator report's number and title.
class TfrmSeperatorRep : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSeperatorRep(QWidget* parent = nullptr);
    int number() const { return m_number; }
    QString title() const { return m_title; }
    bool accepted() const { return result() == QDialog::Accepted; }
    QLineEdit* numberBox() const { return m_numberBox; }
    QLineEdit* titleBox() const { return m_titleBox; }

private:
    void confirm();

    QLineEdit* m_numberBox = nullptr;
    QLineEdit* m_titleBox = nullptr;
    int m_number = -1;
    QString m_title;
};

} // namespace reports
