#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace orgs
{

// A read-only list of unit statistics with "Excel" (an .xlsx workbook of the shown columns)
// and "خروج".
class StatListWindow : public QDialog
{
    Q_OBJECT
public:
    StatListWindow(db::Connection& a, const foundation::Session& s, const QString& caption,
                   QWidget* parent);

    DataGrid* Grid = nullptr;
    QPushButton* BtnExcel = nullptr;
    QPushButton* BtnExit = nullptr;
    DataSet& list() { return *m_list; }
    // Writes the shown columns and rows; false after the message when it cannot.
    bool exportXlsx(const QString& path);

protected:
    void addPickers(QLayout* row);
    void showColumns(const QList<QPair<const char*, const char*>>& columns);
    bool openList();
    QString m_excelName = QStringLiteral("List.xlsx");
    db::Connection& m_a;
    const foundation::Session& m_s;
    DataSet* m_list;
    QVBoxLayout* m_top;

public:
    QComboBox* Years = nullptr;
    QComboBox* Statistics = nullptr;
};

// "ليست واحدهاي داراي اطلاعات آماري"
class TFrmListOrgHasDetails : public StatListWindow
{
    Q_OBJECT
public:
    TFrmListOrgHasDetails(db::Connection& a, const foundation::Session& s,
                          QWidget* parent = nullptr);
    QCheckBox* PerForm = nullptr;
    void refresh();
};

// "ليست واحدهاي بدون اطلاعات آماري"
class TFrmListOrgNotHasDetails : public StatListWindow
{
    Q_OBJECT
public:
    TFrmListOrgNotHasDetails(db::Connection& a, const foundation::Session& s,
                             QWidget* parent = nullptr);
};

// "گزارش آماري واحدهاي سازماني"
class TFrmRepOrgStatistic : public StatListWindow
{
    Q_OBJECT
public:
    TFrmRepOrgStatistic(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);
    QLabel* Totals = nullptr;
    void refresh();
};

} // namespace orgs
