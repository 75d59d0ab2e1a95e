/*
 * Builds the parts the import and export wizards have in common: pages, lists, button rows and the
 * two data sets behind the lists. The functions create their objects under a Qt parent or the
 * given owner and hand them back as a result or through reference parameters. makeTableAndMapSets
 * has to run before openMapsOfCurrentTable, which binds the current table's id to the maps query
 * and opens it. No signal is connected and the tables set is not opened here; both are left to the
 * caller.
 */
#include "exchange/files/map_wizard.h"

#include "core/data_columns.h"
#include "core/data_set.h"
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

// Pages are appended, so the order of the calls fixes their index in the stack.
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

void makeTableAndMapSets(db::Connection& a, QObject* owner, MapDirection direction,
                         DataSet*& tables, DataSet*& maps)
{
    const bool import = direction == MapDirection::Import;
    // The enum's numbers go into the SQL as import_export values, 1 for Import and 2 for Export.
    // The maps queries below have the same numbers written out, so the two must change together.
    const QString kind = QString::number(static_cast<int>(direction));
    tables = new DataSet(a, owner);
    tables->setSql(QStringLiteral("SELECT * FROM al_tables WHERE id IN (SELECT m.table_id FROM "
                                  "al_import_maps m, al_import_schemas s WHERE m.schema_id = s.id "
                                  "AND s.import_export = %1%2) ORDER BY id")
                       .arg(kind, import ? QStringLiteral(" AND s.active = 1") : QString()));
    foundation::keepColumns(tables,
                            {{QStringLiteral("id"), QStringLiteral("کد")},
                             {QStringLiteral("table_title"),
                              import ? QStringLiteral("عنوان جدول") : QStringLiteral("عنوان")}});
    foundation::keepColumnWidths(
        tables, {{QStringLiteral("id"), 70}, {QStringLiteral("table_title"), import ? 320 : 300}});

    // Three subselects, one per master field: for i = 1 both markers become 1, giving
    // m.master_field1 and master_field_name1. A subselect that finds no field yields NULL, so the
    // map keeps its row, where an inner join would drop it.
    QString masterNames;
    for (int i = 1; i <= 3; ++i)
        masterNames += QStringLiteral(", (SELECT field_name FROM al_fields WHERE id = "
                                      "m.master_field%1) AS master_field_name%1")
                           .arg(i);
    maps = new DataSet(a, owner);
    // The last argument is the value for the ? marker: -1 stands in until openMapsOfCurrentTable
    // binds a table's id.
    maps->setSql(
        import ? QStringLiteral("SELECT m.*, s.name AS schema_name, t.table_name, s.filename%1, "
                                "(SELECT SUM(length) FROM al_import_schema_fields WHERE schema_id "
                                "= s.id) AS sum_len FROM al_import_maps m, al_import_schemas s, "
                                "al_tables t WHERE t.id = m.table_id AND s.id = m.schema_id AND "
                                "s.import_export = 1 AND m.table_id = ? ORDER BY m.id")
                     .arg(masterNames)
               : QStringLiteral("SELECT m.*, s.name AS schema_name%1 FROM al_import_maps m, "
                                "al_import_schemas s WHERE s.id = m.schema_id AND "
                                "s.import_export = 2 AND m.table_id = ? ORDER BY m.id")
                     .arg(masterNames),
        {-1});
    foundation::keepColumns(maps,
                            {{QStringLiteral("name"), QStringLiteral("نام")},
                             {QStringLiteral("schema_name"),
                              import ? QStringLiteral("شماي ورود") : QStringLiteral("شماي خروج")}});
    foundation::keepColumnWidths(
        maps, {{QStringLiteral("name"), 220}, {QStringLiteral("schema_name"), 220}});
}

void openMapsOfCurrentTable(DataSet* tables, DataSet* maps)
{
    const bool any = tables->isActive() && !tables->isEmpty();
    maps->close();
    // Same SQL, new bound value. Without a current table it binds -1 again, so the maps of the
    // table chosen before do not stay in the list.
    maps->setSql(maps->sql(), {any ? tables->value(QStringLiteral("id")) : QVariant(-1)});
    maps->open();
}

void addFileRow(QWidget* page, QVBoxLayout* layout, QLineEdit*& fileName, QPushButton*& choose)
{
    auto* row = new QHBoxLayout;
    fileName = new QLineEdit(page);
    fileName->setLayoutDirection(Qt::LeftToRight);
    // The stretch of 1 gives the spare width to the edit, while the button keeps its own size.
    row->addWidget(fileName, 1);
    choose = new QPushButton(QStringLiteral("انتخاب فايل"), page);
    row->addWidget(choose);
    layout->addLayout(row);
}

DataGrid* addListPage(QStackedWidget* pages, const QString& caption, DataSet* rows)
{
    QVBoxLayout* layout = nullptr;
    // Sets layout, which already holds the caption, so the grid added later lands below it.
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
    // On an empty stack the tables page gets index 0 and the maps page index 1.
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
    // Takes up the free width ahead of the buttons and keeps them together at the end of the row.
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

} // namespace exchange
