#include "reports/report_template_store.h"

#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/rows.h"
#include "db/transaction.h"

#include <QSet>

namespace reports
{

namespace
{

QString checkedName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty()) throw ReportLayoutError(QStringLiteral("نام را وارد کنيد"));
    if (n.size() > 200) throw ReportLayoutError(QStringLiteral("نام بيش از 200 حرف است"));
    return n;
}

void checkFreeItemName(db::Connection& a, const QString& name, int exceptId)
{
    if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM rb_item WHERE item_name = ? AND item_id <> ? "
                                "AND COALESCE(deleted, 'F') <> 'T'"),
                 {name, exceptId})
            .toInt() > 0)
        throw ReportLayoutError(QStringLiteral("گزارشي با نام \"%1\" وجود دارد").arg(name));
}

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
    QHash<int, QList<int>> children;
    for (const StoredFolder& f : loadStoredFolders(a))
        children[f.parentId] << f.id;
    QList<int> all{folderId};
    QSet<int> seen{folderId};
    for (int i = 0; i < all.size(); ++i)
        for (int child : children.value(all.at(i)))
            if (!seen.contains(child)) {
                seen.insert(child);
                all << child;
            }
    return all;
}

} // namespace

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
    db::Tx tx(a);
    const int id = int(db::GetNextSeqId(a, QStringLiteral("RBFOLDER"), QStringLiteral("rb_folder"),
                                        QStringLiteral("folder_id")));
    a.exec(QStringLiteral("INSERT INTO rb_folder (folder_id, folder_name, parent_id) VALUES (?, ?, ?)"),
           {id, n, parentId});
    tx.commit();
    return id;
}

void renameStoredFolder(db::Connection& a, int folderId, const QString& name)
{
    a.exec(QStringLiteral("UPDATE rb_folder SET folder_name = ? WHERE folder_id = ?"),
           {checkedName(name), folderId});
}

void moveStoredFolder(db::Connection& a, int folderId, int parentId)
{
    checkFolder(a, parentId);
    if (subtree(a, folderId).contains(parentId))
        throw ReportLayoutError(QStringLiteral("پوشه را نمي توان به داخل خودش منتقل کرد"));
    a.exec(QStringLiteral("UPDATE rb_folder SET parent_id = ? WHERE folder_id = ?"),
           {parentId, folderId});
}

void deleteStoredFolder(db::Connection& a, int folderId)
{
    const QList<int> folders = subtree(a, folderId);
    db::Tx tx(a);
    for (int id : folders) {
        a.exec(QStringLiteral("DELETE FROM rb_item WHERE folder_id = ?"), {id});
        a.exec(QStringLiteral("DELETE FROM rb_folder WHERE folder_id = ?"), {id});
    }
    tx.commit();
}

int createStoredItem(db::Connection& a, int folderId, const QString& name,
                     const ReportLayout& layout)
{
    const QString n = checkedName(name);
    checkFolder(a, folderId);
    checkFreeItemName(a, n, 0);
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
    checkFreeItemName(a, n, itemId);
    a.exec(QStringLiteral("UPDATE rb_item SET item_name = ?, modified = ? WHERE item_id = ?"),
           {n, QDateTime::currentDateTime(), itemId});
}

void moveStoredItem(db::Connection& a, int itemId, int folderId)
{
    checkFolder(a, folderId);
    a.exec(QStringLiteral("UPDATE rb_item SET folder_id = ? WHERE item_id = ?"), {folderId, itemId});
}

void deleteStoredItem(db::Connection& a, int itemId)
{
    a.exec(QStringLiteral("DELETE FROM rb_item WHERE item_id = ?"), {itemId});
}

void saveStoredTemplate(db::Connection& a, int itemId, const ReportLayout& layout)
{
    const QByteArray document = writeReportLayout(layout);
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
    if (document.isEmpty())
        throw ReportLayoutError(QStringLiteral("اين گزارش هنوز طراحي نشده است"));
    return readReportLayout(document);
}

int findStoredItem(db::Connection& a, const QString& name)
{
    return a
        .scalar(QStringLiteral("SELECT MIN(item_id) FROM rb_item WHERE item_name = ? AND "
                               "COALESCE(deleted, 'F') <> 'T'"),
                {name})
        .toInt();
}

QString storedItemName(db::Connection& a, int itemId)
{
    return a.scalar(QStringLiteral("SELECT item_name FROM rb_item WHERE item_id = ?"), {itemId})
        .toString();
}

} // namespace reports
