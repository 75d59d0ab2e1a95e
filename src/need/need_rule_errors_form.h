#pragma once

#include <QDialog>

class DataGrid;
class DataNavigator;
class DataSet;
class QPrinter;
class QToolButton;

namespace need
{

// The broken rules or save problems of a first-stage need form, over the list the form binds.
class TFrmRecSignOrgMinErr : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmRecSignOrgMinErr(DataSet* list, QWidget* parent = nullptr);

    DataGrid* GrErrorList() const { return m_grid; }
    DataNavigator* NV() const { return m_nav; }
    QToolButton* printButton() const { return m_print; }
    QToolButton* exportButton() const { return m_export; }

    // The list as a right-to-left table on the printer.
    void printTo(QPrinter& printer) const;
    // The list as an .xlsx workbook; false (after its message) when it cannot be written.
    bool exportTo(const QString& path);

private:
    void onPrint();
    void onExport();

    DataSet* m_list;
    DataGrid* m_grid;
    DataNavigator* m_nav;
    QToolButton* m_print;
    QToolButton* m_export;
};

// Shows the window modally over the list and frees it.
void showRuleErrors(DataSet* list, QWidget* parent);

} // namespace need
