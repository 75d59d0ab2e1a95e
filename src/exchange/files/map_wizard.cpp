#include "exchange/files/map_wizard.h"

#include "widgets/data_grid.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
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

void addWizardButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton*& back,
                      QPushButton*& next, QPushButton*& cancel)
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
