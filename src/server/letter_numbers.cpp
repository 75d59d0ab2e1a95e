/*
 * Hands out letter numbers from a region's counter row in al_letter_mng. readCounter picks the row
 * and works out the next number without changing anything. drawLetterNumber wraps it in a
 * transaction and stores the number as the new serial, while letterCounterStatus uses the same
 * read only to report whether a number could be given.
 */
#include "server/letter_numbers.h"

#include "db/connection.h"
#include "db/transaction.h"

namespace server
{

// Each part is followed by a space, the last one too: "A", 12, "B" gives "A 12 B ", and 12 alone
// gives "12 ".
QString formatLetterNumber(const QString& prefix, qint64 number, const QString& suffix)
{
    QString text;
    if (!prefix.isEmpty()) text += prefix + u' ';
    text += QString::number(number) + u' ';
    if (!suffix.isEmpty()) text += suffix + u' ';
    return text;
}

namespace
{

// The region's counter row and what it would give next; the row is locked on PostgreSQL when
// asked (SQLite holds the write lock for the whole transaction).
LetterNumberDraw readCounter(db::Connection& a, int regionId, bool lock, QVariant* rowId)
{
    const QString forUpdate =
        lock && a.dialect().isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
    // A counter shared by all systems sorts ahead of the system's own, then the lowest id wins.
    // The column named limit is quoted because it is an SQL keyword.
    const db::Rows rows = a.queryCached(
        QStringLiteral(
            "SELECT id, automatic, pishnevis, serial, step, %1, pasnevis "
            "FROM al_letter_mng WHERE region_id = ? AND (system_id = ? OR all_systems = 1) "
            "ORDER BY COALESCE(all_systems, 0) DESC, id LIMIT 1")
                .arg(a.dialect().quoteIdentifier(QStringLiteral("limit"))) +
            forUpdate,
        {regionId, kLetterSystemId});
    LetterNumberDraw draw;
    if (rows.isEmpty()) {
        draw.status = LetterNumberDraw::NoCounter;
        return draw;
    }
    const db::Row r = rows[0];
    if (r.integer(QStringLiteral("automatic")) != 1) {
        draw.status = LetterNumberDraw::NotAutomatic;
        return draw;
    }
    const qint64 step = r.integer(QStringLiteral("step"));
    // A step of zero or less counts as 1. Serial 10 with step 5 gives 15, which a limit of 15
    // still allows and 14 refuses.
    const qint64 next = r.integer(QStringLiteral("serial")) + (step > 0 ? step : 1);
    if (r.integer(QStringLiteral("limit")) < next) {
        draw.status = LetterNumberDraw::LimitReached;
        return draw;
    }
    if (rowId) *rowId = r[QStringLiteral("id")];
    draw.status = LetterNumberDraw::Given;
    draw.number = next;
    draw.text = formatLetterNumber(r.text(QStringLiteral("pishnevis")), next,
                                   r.text(QStringLiteral("pasnevis")));
    return draw;
}

} // namespace

// Reading and updating share one transaction, so on PostgreSQL a second draw waits at the row lock
// and then continues from the new serial. Any status but Given returns before the update.
LetterNumberDraw drawLetterNumber(db::Connection& a, int regionId)
{
    db::Tx tx(a);
    QVariant id;
    const LetterNumberDraw draw = readCounter(a, regionId, true, &id);
    if (draw.status != LetterNumberDraw::Given) return draw;
    a.execCached(QStringLiteral("UPDATE al_letter_mng SET serial = ? WHERE id = ?"),
                 {draw.number, id});
    tx.commit();
    return draw;
}

LetterNumberDraw::Status letterCounterStatus(db::Connection& a, int regionId)
{
    return readCounter(a, regionId, false, nullptr).status;
}

} // namespace server
