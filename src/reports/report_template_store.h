#pragma once

#include "reports/report_region.h"

// Stored report templates: the folders (rb_folder) and items (rb_item) of the report
// management and the report menu, and each item's layout (in the program's own format).

#include "reports/report_layout.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace db
{
class Connection;
}

namespace reports
{

struct StoredFolder {
    int id = 0;
    QString name;
    int parentId = 0;
};

struct StoredItem {
    int id = 0;
    int folderId = 0;
    QString name;
    qint64 size = 0;
    QDateTime modified;
};

QList<StoredFolder> loadStoredFolders(db::Connection& a);
// The items of a folder (0: the uncategorised ones) that are not deleted, by name.
QList<StoredItem> loadStoredItems(db::Connection& a, int folderId);

// Each throws ReportLayoutError with a Persian text when refused (an empty or taken name, a
// folder moved into itself); writes are immediate.
int createStoredFolder(db::Connection& a, int parentId, const QString& name);
void renameStoredFolder(db::Connection& a, int folderId, const QString& name);
void moveStoredFolder(db::Connection& a, int folderId, int parentId);
// Removes the folder with its sub-folders and their items in one transaction.
void deleteStoredFolder(db::Connection& a, int folderId);

int createStoredItem(db::Connection& a, int folderId, const QString& name,
                     const ReportLayout& layout);
void renameStoredItem(db::Connection& a, int itemId, const QString& name);
void moveStoredItem(db::Connection& a, int itemId, int folderId);
void deleteStoredItem(db::Connection& a, int itemId);
void saveStoredTemplate(db::Connection& a, int itemId, const ReportLayout& layout);
// Throws ReportLayoutError when the item has no template or it is not in our format.
ReportLayout loadStoredTemplate(db::Connection& a, int itemId);
// The first item of that name that is not deleted; 0 when none.
int findStoredItem(db::Connection& a, const QString& name);
QString storedItemName(db::Connection& a, int itemId);

// The report dictionary's tables (name, title), by title.
QList<std::pair<QString, QString>> dictionaryTables(db::Connection& a);
// A stored template's data over dictionary tables: the first table is the main one, each next
// is joined to an earlier one by its rb_join row; the selectable fields of every table are
// read, each named by its field (its table and field when two tables share it). Names come
// only from the dictionary; ReportLayoutError when a table, field or join is not in it.
struct DictionaryQuery {
    QString sql;
    QStringList columns;
    QStringList titles;
};
DictionaryQuery dictionaryQuery(db::Connection& a, const QStringList& tables);
// The statement a layout's data runs, with its values: the report's stored statement, the
// typed one, or the dictionary's; empty when the layout reads no rows. With a region other than
// 0 the report's statement is built again for the region, and a typed or dictionary statement
// is kept to it (keepSqlToRegion); a typed statement is judged by its grammar for everyone but
// the administrator.
TypedStatement layoutStatement(db::Connection& a, const LayoutData& data, int regionId = 0,
                               bool administrator = false);

// The report menu's caption as the template's name: every "&" removed.
QString storedNameOfCaption(const QString& caption);

} // namespace reports
