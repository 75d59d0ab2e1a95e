/*
 * Loads a region's counter row and writes it back without overwriting numbers drawn in the
 * meantime. saveLetterMng tries the save in a nested transaction; if the database refuses it, the
 * region's other rows of this system are deleted and the save runs once more. Both tries go
 * through store, which updates a row that has an id and otherwise inserts one. CounterMoved is not
 * caught here, so it leaves with the transactions uncommitted.
 */
#include "letters/letter_no_settings.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "server/letters/letter_numbers.h"

namespace letters
{

namespace
{

// Blank text and null both become null and the rest a 64-bit integer, so that comparing two
// results compares like with like.
QVariant number(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() ? QVariant() : QVariant(v.toLongLong());
}

QVariant text(const QString& t)
{
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// -1 stands for a missing serial, matching COALESCE(serial, -1) in the UPDATE, because = is not
// true for two NULLs in SQL.
qint64 serialOrNone(const QVariant& v)
{
    return v.isNull() ? -1 : v.toLongLong();
}

void store(db::Connection& a, int regionId, LetterMngRow& row)
{
    // LIMIT is an SQL keyword, so the column name has to be quoted.
    const QString limit = a.dialect().quoteIdentifier(QStringLiteral("limit"));
    row.serial = number(row.serial);
    if (!row.id.isNull()) {
        // A serial the user left alone is kept out of the UPDATE: if 100 was read and the counter
        // has since reached 105, saving another field leaves 105 in place.
        const bool serialChanged = row.serial != number(row.loadedSerial);
        QVariantList params{server::kLetterSystemId, regionId,
                            row.allSystems ? 1 : 0,  row.automatic ? 1 : 0,
                            text(row.pishnevis),     number(row.step),
                            number(row.limit),       text(row.pasnevis)};
        QString sql = QStringLiteral("UPDATE al_letter_mng SET system_id = ?, region_id = ?, "
                                     "all_systems = ?, automatic = ?, pishnevis = ?, step = ?, "
                                     "%1 = ?, pasnevis = ?")
                          .arg(limit);
        if (serialChanged) sql += QStringLiteral(", serial = ?");
        sql += QStringLiteral(" WHERE id = ?");
        // The parameters follow the order of the question marks: the new serial, then the id, then
        // the serial read.
        if (serialChanged) params << row.serial;
        params << row.id;
        if (serialChanged) {
            sql += QStringLiteral(" AND COALESCE(serial, -1) = ?");
            params << serialOrNone(number(row.loadedSerial));
        }
        if (a.exec(sql, params) > 0) {
            row.loadedSerial = row.serial;
            return;
        }
        const db::Rows now =
            a.query(QStringLiteral("SELECT serial FROM al_letter_mng WHERE id = ?"), {row.id});
        // No row was updated, so either the serial moved on or the row is gone. A row that still
        // exists means the former; without one, the code goes on to insert it anew.
        if (!now.isEmpty()) throw CounterMoved{number(now[0][QStringLiteral("serial")])};
    }
    QVariantList params{
        server::kLetterSystemId, regionId,   row.allSystems ? 1 : 0, row.automatic ? 1 : 0,
        text(row.pishnevis),     row.serial, number(row.step),       number(row.limit),
        text(row.pasnevis)};
    row.id = a.query(QStringLiteral("INSERT INTO al_letter_mng (system_id, region_id, "
                                    "all_systems, automatic, pishnevis, serial, step, %1, "
                                    "pasnevis) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id")
                         .arg(limit),
                     params)
                 .first()
                 .toLongLong();
    row.loadedSerial = row.serial;
}

} // namespace

LetterMngRow loadLetterMng(db::Connection& a, int regionId)
{
    // If both kinds of row exist, the all-systems one sorts first, and the lowest id breaks a tie;
    // rows[0] below takes the winner.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT id, system_id, all_systems, automatic, pishnevis, serial, step, "
                       "%1, pasnevis FROM al_letter_mng WHERE region_id = ? AND "
                       "(system_id = ? OR all_systems = 1) "
                       "ORDER BY COALESCE(all_systems, 0) DESC, id")
            .arg(a.dialect().quoteIdentifier(QStringLiteral("limit"))),
        {regionId, server::kLetterSystemId});
    LetterMngRow row;
    if (rows.isEmpty()) return row;
    const auto& r = rows[0];
    row.id = r[QStringLiteral("id")].toLongLong();
    row.systemId = r[QStringLiteral("system_id")].toInt();
    row.allSystems = r[QStringLiteral("all_systems")].toInt() != 0;
    row.automatic = r[QStringLiteral("automatic")].toInt() != 0;
    row.pishnevis = r[QStringLiteral("pishnevis")].toString();
    row.serial = number(r[QStringLiteral("serial")]);
    row.loadedSerial = row.serial;
    row.step = number(r[QStringLiteral("step")]);
    row.limit = number(r[QStringLiteral("limit")]);
    row.pasnevis = r[QStringLiteral("pasnevis")].toString();
    return row;
}

LetterMngRow saveLetterMng(db::Connection& a, int regionId, LetterMngRow row)
{
    row.systemId = server::kLetterSystemId;
    db::Tx tx(a);
    try {
        db::Tx first(a);
        // The first try works on a copy, so the retry starts from the caller's row.
        LetterMngRow attempt = row;
        store(a, regionId, attempt);
        first.commit();
        tx.commit();
        return attempt;
    } catch (const db::DbError&) {
        // the savepoint has rolled the first attempt back
    }
    // A null id is passed as 0, since id <> NULL would match no row and nothing would be deleted.
    // The delete and the second try share tx, so a second failure undoes the delete too.
    a.exec(QStringLiteral("DELETE FROM al_letter_mng WHERE region_id = ? AND system_id = ? AND "
                          "id <> ?"),
           {regionId, server::kLetterSystemId, row.id.isNull() ? QVariant(0LL) : row.id});
    store(a, regionId, row);
    tx.commit();
    return row;
}

} // namespace letters
