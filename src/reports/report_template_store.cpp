/*
 * Keeps report layouts as documents in rb_item, under the folder tree of rb_folder, and builds the
 * statement a layout reads its rows with. layoutStatement() takes the first source the layout has:
 * a stored report, typed SQL, or dictionary tables, which dictionaryQuery() joins by the rows of
 * rb_join. The functions that create, rename or move check the names and target folders they are
 * given before they write, and refuse with ReportLayoutError.
 */
#include "reports/report_template_store.h"

#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "reports/report_region.h"
#include "reports/report_result_settings.h"
#include "reports/report_runner.h"
#include "server/reports/report_sql.h"

#include <QRegularExpression>
#include <QSet>

namespace reports
{

namespace
{

// The trimmed name is measured and returned, so callers must store the result and not their own
// argument. A name of blanks counts as empty; 200 characters pass and 201 do not.
QString checkedName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty()) throw ReportLayoutError(QStringLiteral("نام را وارد کنيد"));
    if (n.size() > 200) throw ReportLayoutError(QStringLiteral("نام بيش از 200 حرف است"));
    return n;
}

// Item names are unique across all folders, among items not marked deleted; a NULL mark counts as
// not deleted. exceptId lets a rename keep the item's own name, and a new item passes 0.
void checkFreeItemName(db::Connection& a, const QString& name, int exceptId)
{
    if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM rb_item WHERE item_name = ? AND item_id <> ? "
                                "AND COALESCE(deleted, 'F') <> 'T'"),
                 {name, exceptId})
            .toInt() > 0)
        throw ReportLayoutError(QStringLiteral("گزارشي با نام \"%1\" وجود دارد").arg(name));
}

// Folder 0 means no folder above, so it passes without a lookup.
void checkFolder(db::Connection& a, int folderId)
{
    if (folderId != 0 &&
        a.scalar(QStringLiteral("SELECT COUNT(*) FROM rb_folder WHERE folder_id = ?"), {folderId})
                .toInt() == 0)
        throw ReportLayoutError(QStringLiteral("پوشه يافت نشد"));
}

// The folder and every folder below it.
QList<int> subtree(db::Connection& a, int folderId)
{
    // One read of all folders, grouped by parent, serves the whole walk instead of a query for
    // each level.
    QHash<int, QList<int>> children;
    for (const StoredFolder& f : loadStoredFolders(a))
        children[f.parentId] << f.id;
    QList<int> all{folderId};
    QSet<int> seen{folderId};
    // The list grows while it is walked, so its size is asked for on every turn. With 2 and 3
    // below 1, and 4 below 2, it becomes 1, 2, 3, 4.
    for (int i = 0; i < all.size(); ++i)
        for (int child : children.value(all.at(i)))
            if (!seen.contains(child)) {
                // Without this set, folders that name each other as parent would keep the walk
                // running forever.
                seen.insert(child);
                all << child;
            }
    return all;
}

// These names become part of the statement's text, where they cannot be bound as values. One
// leading letter or underscore and up to 62 more characters make 63 at most: "PAY_2" passes,
// "2PAY" and "A B" do not.
bool plainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

[[noreturn]] void notInDictionary(const QString& what)
{
    throw ReportLayoutError(QStringLiteral("\"%1\" در فرهنگ داده هاي گزارش نيست").arg(what));
}

} // namespace

QList<std::pair<QString, QString>> dictionaryTables(db::Connection& a)
{
    QList<std::pair<QString, QString>> list;
    const db::Rows rows =
        a.query(QStringLiteral("SELECT table_name, table_alias FROM rb_table_personneli ORDER BY "
                               "table_alias, table_name"));
    for (int i = 0; i < rows.size(); ++i)
        list.append({rows[i].text(QStringLiteral("table_name")),
                     rows[i].text(QStringLiteral("table_alias"))});
    return list;
}

// The order of the tables matters: the first becomes t1 in FROM, and each later one needs an
// rb_join row linking it to a table before it. No tables give an empty query and no error.
DictionaryQuery dictionaryQuery(db::Connection& a, const QStringList& tables)
{
    DictionaryQuery q;
    if (tables.isEmpty()) return q;
    const auto quote = [&](const QString& n) { return a.dialect().quoteIdentifier(n); };
    QStringList known;
    for (const QString& t : tables) {
        if (!plainName(t) ||
            a.scalar(
                 QStringLiteral("SELECT COUNT(*) FROM rb_table_personneli WHERE table_name = ?"),
                 {t})
                    .toInt() == 0)
            notInDictionary(t);
        // Case is ignored here, so "Emp" and "EMP" count as the same table chosen twice.
        if (known.contains(t, Qt::CaseInsensitive))
            throw ReportLayoutError(QStringLiteral("جدول \"%1\" دو بار انتخاب شده است").arg(t));
        known << t;
    }
    struct Pick {
        int table;
        QString field, title;
    };
    QList<Pick> picks;
    for (int i = 0; i < tables.size(); ++i) {
        // A field is left out only when sortable is 'F'; NULL counts as 'T'. The order by name
        // keeps the columns in the same order from run to run.
        const db::Rows fields = a.query(
            QStringLiteral("SELECT field_name, field_alias FROM rb_field WHERE table_name = ? AND "
                           "COALESCE(sortable, 'T') <> 'F' ORDER BY field_name"),
            {tables.at(i)});
        for (int f = 0; f < fields.size(); ++f) {
            const QString name = fields[f].text(QStringLiteral("field_name"));
            if (!plainName(name)) notInDictionary(tables.at(i) + u'.' + name);
            const QString title = fields[f].text(QStringLiteral("field_alias"));
            picks.append({i, name, title.isEmpty() ? name : title});
        }
    }
    QStringList select;
    for (const Pick& p : picks) {
        // The count includes the field itself, so 1 means the name is unique. If EMP and PAY both
        // have ID, each counts 2 and the columns are named EMP_ID and PAY_ID; a field found only
        // in PAY keeps its plain name.
        int same = 0;
        for (const Pick& o : picks)
            if (o.field.compare(p.field, Qt::CaseInsensitive) == 0) ++same;
        const QString column = same > 1 ? tables.at(p.table) + u'_' + p.field : p.field;
        select
            << QStringLiteral("t%1.%2 AS %3").arg(p.table + 1).arg(quote(p.field), quote(column));
        // Columns, titles and the select list grow together, so one index means the same field in
        // all three.
        q.columns << column;
        q.titles << p.title;
    }
    if (select.isEmpty())
        throw ReportLayoutError(QStringLiteral("جداول انتخاب شده فيلد قابل انتخابي ندارند"));
    QString from = quote(tables.first()) + QStringLiteral(" t1");
    for (int i = 1; i < tables.size(); ++i) {
        db::Rows join;
        int other = -1;
        bool reversed = false;
        // The link may be stored in either direction, so both are asked for. The search stops at
        // the earliest chosen table that has one, and only the first row found is used.
        for (int j = 0; j < i && other < 0; ++j) {
            join =
                a.query(QStringLiteral("SELECT join_type, field_names1, field_names2, operators, "
                                       "table_name1 FROM rb_join WHERE (table_name1 = ? AND "
                                       "table_name2 = ?) OR (table_name1 = ? AND table_name2 = ?)"),
                        {tables.at(j), tables.at(i), tables.at(i), tables.at(j)});
            if (!join.isEmpty()) {
                other = j;
                reversed = join[0].text(QStringLiteral("table_name1")) == tables.at(i);
            }
        }
        if (other < 0)
            throw ReportLayoutError(
                QStringLiteral("ارتباط جدول \"%1\" با جداول قبلي در فرهنگ داده ها تعريف نشده است")
                    .arg(tables.at(i)));
        // An empty type means a plain JOIN. The stored text itself never enters the statement: it
        // only selects one of two fixed join words below.
        const QString type = join[0].text(QStringLiteral("join_type")).trimmed().toUpper();
        if (!type.isEmpty() && type != QLatin1String("INNER") && type != QLatin1String("LEFT"))
            notInDictionary(type);
        const QStringList f1 =
            join[0].text(QStringLiteral("field_names1")).split(u';', Qt::SkipEmptyParts);
        const QStringList f2 =
            join[0].text(QStringLiteral("field_names2")).split(u';', Qt::SkipEmptyParts);
        QStringList ops = join[0].text(QStringLiteral("operators")).split(u';', Qt::SkipEmptyParts);
        // The two field lists pair up by position, so "ID;YEAR" against "EMP_ID" is refused.
        if (f1.isEmpty() || f1.size() != f2.size()) notInDictionary(tables.at(i));
        static const QStringList allowed{"=", "<>", "<", ">", "<=", ">="};
        QStringList on;
        for (int k = 0; k < f1.size(); ++k) {
            const QString left = f1.at(k).trimmed(), right = f2.at(k).trimmed();
            // Missing operators default to equality: fields "ID;YEAR" with the operators ">="
            // compare ID by ">=" and YEAR by "=".
            const QString op = k < ops.size() ? ops.at(k).trimmed() : QStringLiteral("=");
            if (!plainName(left) || !plainName(right)) notInDictionary(left + u',' + right);
            if (!allowed.contains(op)) notInDictionary(op);
            const QString mine = QStringLiteral("t%1.").arg(i + 1);
            const QString theirs = QStringLiteral("t%1.").arg(other + 1);
            // field_names1 belong to table_name1.
            on << (reversed ? mine + quote(left) + u' ' + op + u' ' + theirs + quote(right)
                            : theirs + quote(left) + u' ' + op + u' ' + mine + quote(right));
        }
        // For EMP then PAY, with a row EMP, PAY, ID, EMP_ID, this adds (quotes aside) JOIN PAY t2
        // ON t1.ID = t2.EMP_ID. A row stored as PAY, EMP, EMP_ID, ID sets reversed and gives
        // t2.EMP_ID = t1.ID.
        from += (type == QLatin1String("LEFT") ? QStringLiteral(" LEFT JOIN ")
                                               : QStringLiteral(" JOIN ")) +
                quote(tables.at(i)) + QStringLiteral(" t%1 ON ").arg(i + 1) +
                on.join(QStringLiteral(" AND "));
    }
    q.sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM ") + from;
    return q;
}

// A report id wins over typed SQL, and typed SQL over tables, so a layout holding several sources
// uses just one. Typed and dictionary statements go through keepSqlToRegion(), while a stored
// report passes its region to reportQueryFor().
TypedStatement layoutStatement(db::Connection& a, const LayoutData& data, int regionId,
                               bool administrator)
{
    if (data.reportId > 0) {
        const ReportResultHeader header = readResultHeader(a, data.reportId);
        if (!header.found) throw ReportLayoutError(QStringLiteral("گزارش اين طرح يافت نشد"));
        if (header.imported()) throw ReportLayoutError(importedReportText());
        try {
            TypedStatement stored;
            stored.sql = reportQueryFor(a, data.reportId, header.repQuery, regionId);
            return stored;
        } catch (const server::ReportSqlError& e) {
            // Turned into the error type used by the other refusals here, so a caller can handle
            // them in one place.
            throw ReportLayoutError(e.text());
        }
    }
    if (!data.sql.trimmed().isEmpty()) {
        TypedStatement typed = keepSqlToRegion(a, data.sql, regionId, administrator);
        // Set after keepSqlToRegion(), which returns a new statement. Of the three sources only
        // typed SQL is given the limit here.
        typed.timeLimitMs = typedStatementLimitMs();
        return typed;
    }
    const QString sql = dictionaryQuery(a, data.tables).sql;
    // A layout without any source gets an empty statement, which the caller has to expect.
    if (sql.trimmed().isEmpty()) return {};
    return keepSqlToRegion(a, sql, regionId, administrator);
}

// Every ampersand is dropped, since Qt captions use it to mark the shortcut key: "&Print list"
// becomes "Print list".
QString storedNameOfCaption(const QString& caption)
{
    QString name = caption;
    return name.remove(u'&');
}

QList<StoredFolder> loadStoredFolders(db::Connection& a)
{
    QList<StoredFolder> list;
    const db::Rows rows = a.query(QStringLiteral(
        "SELECT folder_id, folder_name, parent_id FROM rb_folder ORDER BY folder_id"));
    for (int i = 0; i < rows.size(); ++i)
        list << StoredFolder{int(rows[i].integer(QStringLiteral("folder_id"))),
                             rows[i].text(QStringLiteral("folder_name")),
                             int(rows[i].integer(QStringLiteral("parent_id")))};
    return list;
}

QList<StoredItem> loadStoredItems(db::Connection& a, int folderId)
{
    QList<StoredItem> list;
    // A NULL folder_id is read as 0, so items without a folder are listed under folder 0. Items
    // marked deleted stay out.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT item_id, folder_id, item_name, item_size, modified FROM rb_item "
                       "WHERE COALESCE(folder_id, 0) = ? AND COALESCE(deleted, 'F') <> 'T' ORDER "
                       "BY item_name, item_id"),
        {folderId});
    for (int i = 0; i < rows.size(); ++i)
        list << StoredItem{int(rows[i].integer(QStringLiteral("item_id"))),
                           int(rows[i].integer(QStringLiteral("folder_id"))),
                           rows[i].text(QStringLiteral("item_name")),
                           rows[i].integer(QStringLiteral("item_size")),
                           rows[i][QStringLiteral("modified")].toDateTime()};
    return list;
}

int createStoredFolder(db::Connection& a, int parentId, const QString& name)
{
    const QString n = checkedName(name);
    checkFolder(a, parentId);
    // The checks come before the transaction, so a refused name or folder takes no id. The id is
    // fetched and used inside the same transaction.
    db::Tx tx(a);
    const int id = int(db::GetNextSeqId(a, QStringLiteral("RBFOLDER"), QStringLiteral("rb_folder"),
                                        QStringLiteral("folder_id")));
    a.exec(QStringLiteral(
               "INSERT INTO rb_folder (folder_id, folder_name, parent_id) VALUES (?, ?, ?)"),
           {id, n, parentId});
    tx.commit();
    return id;
}

// Only the name's form is checked: unlike items, folders may share a name.
void renameStoredFolder(db::Connection& a, int folderId, const QString& name)
{
    a.exec(QStringLiteral("UPDATE rb_folder SET folder_name = ? WHERE folder_id = ?"),
           {checkedName(name), folderId});
}

void moveStoredFolder(db::Connection& a, int folderId, int parentId)
{
    checkFolder(a, parentId);
    // The subtree includes the folder itself, so it can go neither into itself nor below itself.
    // With 2 below 1, moving 1 into 2 would make a ring cut off from the top level.
    if (subtree(a, folderId).contains(parentId))
        throw ReportLayoutError(QStringLiteral("پوشه را نمي توان به داخل خودش منتقل کرد"));
    a.exec(QStringLiteral("UPDATE rb_folder SET parent_id = ? WHERE folder_id = ?"),
           {parentId, folderId});
}

void deleteStoredFolder(db::Connection& a, int folderId)
{
    // The whole list is read before the first delete, because the walk depends on the parent links
    // that the loop removes.
    const QList<int> folders = subtree(a, folderId);
    db::Tx tx(a);
    for (int id : folders) {
        a.exec(QStringLiteral("DELETE FROM rb_item WHERE folder_id = ?"), {id});
        a.exec(QStringLiteral("DELETE FROM rb_folder WHERE folder_id = ?"), {id});
    }
    // One commit covers all the folders and their items, so the tree is not committed half
    // removed.
    tx.commit();
}

int createStoredItem(db::Connection& a, int folderId, const QString& name,
                     const ReportLayout& layout)
{
    const QString n = checkedName(name);
    checkFolder(a, folderId);
    checkFreeItemName(a, n, 0);
    // Built before the transaction begins, so a layout that cannot be written fails before an id
    // is taken.
    const QByteArray document = writeReportLayout(layout);
    db::Tx tx(a);
    const int id = int(db::GetNextSeqId(a, QStringLiteral("RBITEM"), QStringLiteral("rb_item"),
                                        QStringLiteral("item_id")));
    a.exec(QStringLiteral("INSERT INTO rb_item (item_id, folder_id, item_name, item_size, "
                          "template, item_type, modified, deleted) VALUES (?, ?, ?, ?, ?, 1, ?, "
                          "'F')"),
           {id, folderId, n, qint64(document.size()), document, QDateTime::currentDateTime()});
    tx.commit();
    return id;
}

void renameStoredItem(db::Connection& a, int itemId, const QString& name)
{
    const QString n = checkedName(name);
    // Passing the item's own id lets it be saved again under its present name.
    checkFreeItemName(a, n, itemId);
    a.exec(QStringLiteral("UPDATE rb_item SET item_name = ?, modified = ? WHERE item_id = ?"),
           {n, QDateTime::currentDateTime(), itemId});
}

void moveStoredItem(db::Connection& a, int itemId, int folderId)
{
    checkFolder(a, folderId);
    a.exec(QStringLiteral("UPDATE rb_item SET folder_id = ? WHERE item_id = ?"),
           {folderId, itemId});
}

// Removes the row itself and does not set the deleted mark, so the name is free again at once.
void deleteStoredItem(db::Connection& a, int itemId)
{
    a.exec(QStringLiteral("DELETE FROM rb_item WHERE item_id = ?"), {itemId});
}

void saveStoredTemplate(db::Connection& a, int itemId, const ReportLayout& layout)
{
    const QByteArray document = writeReportLayout(layout);
    // exec() gives the number of rows changed; 0 means the item is gone, and the user is told
    // instead of losing the layout silently.
    if (a.exec(QStringLiteral("UPDATE rb_item SET template = ?, item_size = ?, modified = ? WHERE "
                              "item_id = ?"),
               {document, qint64(document.size()), QDateTime::currentDateTime(), itemId}) == 0)
        throw ReportLayoutError(QStringLiteral("گزارش ذخيره شده يافت نشد"));
}

ReportLayout loadStoredTemplate(db::Connection& a, int itemId)
{
    const db::Rows rows =
        a.query(QStringLiteral("SELECT template FROM rb_item WHERE item_id = ?"), {itemId});
    if (rows.isEmpty()) throw ReportLayoutError(QStringLiteral("گزارش ذخيره شده يافت نشد"));
    const QByteArray document = rows.value(0, 0).toByteArray();
    // An item can exist without a layout; NULL and empty templates both end here, with a message
    // different from that for an unknown item.
    if (document.isEmpty())
        throw ReportLayoutError(QStringLiteral("اين گزارش هنوز طراحي نشده است"));
    return readReportLayout(document);
}

int findStoredItem(db::Connection& a, const QString& name)
{
    // MIN settles on the lowest id should several items share the name. With no match it yields
    // NULL, which toInt() turns into 0, meaning not found.
    return a
        .scalar(QStringLiteral("SELECT MIN(item_id) FROM rb_item WHERE item_name = ? AND "
                               "COALESCE(deleted, 'F') <> 'T'"),
                {name})
        .toInt();
}

// Looks by id alone, so unlike findStoredItem() it also names an item marked deleted.
QString storedItemName(db::Connection& a, int itemId)
{
    return a.scalar(QStringLiteral("SELECT item_name FROM rb_item WHERE item_id = ?"), {itemId})
        .toString();
}

} // namespace reports
