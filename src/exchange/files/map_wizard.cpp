#include "exchange/files/map_wizard.h"

#include "core/data_columns.h"
#include "widgets/data_grid.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace exchange
{

QWidget* addWizardPage(QStackedWidget* pages, const QString& caption, QVBoxLayout*& layout)
{
    auto* w = new QWidget(pages);
    layout = new QVBoxLayout(w);
    auto* title = new QLabel(caption, w);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    layout->addWidget(title);
    pages->addWidget(w);
    return w;
}

void showTableColumns(DataSet* tables, const QString& titleCaption, int titleWidth)
{
    foundation::keepColumns(tables, {{QStringLiteral("id"), QStringLiteral("کد")},
                                     {QStringLiteral("table_title"), titleCaption}});
    foundation::keepColumnWidths(
        tables, {{QStringLiteral("id"), 70}, {QStringLiteral("table_title"), titleWidth}});
}

void showMapColumns(DataSet* maps, const QString& schemaCaption)
{
    foundation::keepColumns(maps, {{QStringLiteral("name"), QStringLiteral("نام")},
                                   {QStringLiteral("schema_name"), schemaCaption}});
    foundation::keepColumnWidths(
        maps, {{QStringLiteral("name"), 220}, {QStringLiteral("schema_name"), 220}});
}

void addFileRow(QWidget* page, QVBoxLayout* layout, QLineEdit*& fileName, QPushButton*& choose)
{
    auto* row = new QHBoxLayout;
    fileName = new QLineEdit(page);
    fileName->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(fileName, 1);
    choose = new QPushButton(QStringLiteral("انتخاب فايل"), page);
    row->addWidget(choose);
    layout->addLayout(row);
}

DataGrid* addListPage(QStackedWidget* pages, const QString& caption, DataSet* rows)
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = addWizardPage(pages, caption, layout);
    auto* grid = new DataGrid(page);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setDataSet(rows);
    layout->addWidget(grid);
    return grid;
}

void addTableAndMapPages(QStackedWidget* pages, DataSet* tables, DataSet* maps,
                         DataGrid*& gridTables, DataGrid*& gridMaps)
{
    gridTables = addListPage(
        pages, QStringLiteral("جدولي که مي خواهيد براي آن داده وارد کنيد را انتخاب کنيد"), tables);
    gridMaps = addListPage(
        pages, QStringLiteral("براي جدول انتخاب شده نگاشتهاي زير انتخاب شده ، يکي را انتخاب کنيد"),
        maps);
}

void addWizardButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton*& back, QPushButton*& next,
                      QPushButton*& cancel)
{
    auto* buttons = new QHBoxLayout;
    back = new QPushButton(QStringLiteral("قبلي"), dialog);
    next = new QPushButton(QStringLiteral("بعدي"), dialog);
    cancel = new QPushButton(QStringLiteral("انصراف"), dialog);
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

} // namespace exchange
