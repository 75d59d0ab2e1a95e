#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>

class DataGrid;
class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace letters
{

// Every unit that has letter rows, with the rows of the session's year in the chosen unit; a
// region user's units and letter rows of the session's region alone.
class TFrmListOrgSigns : public QWidget
{
    Q_OBJECT

public:
    TFrmListOrgSigns(db::Connection& a, const foundation::Session& session,
                     QWidget* parent = nullptr);
    ~TFrmListOrgSigns() override;

    DataSet& units() { return *m_units; }
    DataSet& rows() { return *m_rows; }
    DataGrid* unitGrid() const { return m_unitGrid; }
    DataGrid* rowsGrid() const { return m_rowsGrid; }
    QLineEdit* codeEdit() const { return m_code; }
    QLineEdit* nameEdit() const { return m_name; }
    // Reads the units again.
    void OpenUnits();
    // Writes the shown rows to an .xlsx workbook; throws XlsxError.
    void exportRows(const QString& path);

private:
    void filterUnits(QLineEdit* edit);
    void unitMoved();

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_units, m_rows;
    int m_region; // the data region (0: every region)
    DataGrid* m_unitGrid;
    DataGrid* m_rowsGrid;
    QLineEdit* m_code;
    QLineEdit* m_name;
};

// A person's government service records, newest first, with the details of the current one.
class TFrmShowOrgHistory : public QDialog
{
    Q_OBJECT

public:
    TFrmShowOrgHistory(db::Connection& a, bool hideExit, qint64 personId,
                       QWidget* parent = nullptr);
    ~TFrmShowOrgHistory() override;

    // Reads the records of a person.
    void OpenServiceHistory(qint64 personId);
    DataSet& records() { return *m_records; }
    DataGrid* grid() const { return m_grid; }
    QLabel* detail(const QString& field) const;
    QPushButton* exitButton() const { return m_exit; }

private:
    void showDetails();

    db::Connection& m_a;
    std::unique_ptr<DataSet> m_records;
    DataGrid* m_grid;
    QPushButton* m_exit;
    QHash<QString, QLabel*> m_details;
};

// Alt+F3 of the letter form: the records of the person, or the notice that there are none.
void showServiceHistory(db::Connection& a, qint64 personId, QWidget* parent);

} // namespace letters
