/*
 * Turns the region's row of al_letter_mng into letter numbers and puts letter-number text into its
 * stored form. LetterCounterDraws reads the row once and then works from its members: next()
 * computes the coming number, draw() advances the serial in memory, and finish() writes it back. A
 * caller therefore has to call finish() after its draws and then commit, as drawLetterNumber does
 * for a single number.
 */
#include "server/letters/letter_numbers.h"

#include "db/connection.h"
#include "db/transaction.h"

namespace server
{

QString formatLetterNumber(const QString& prefix, qint64 number, const QString& suffix)
{
    // The blanks are part of the text: prefix A, number 15 and suffix B give "A 15 B ", and a bare
    // 15 gives "15 ".
    QString text;
    if (!prefix.isEmpty()) text += prefix + u' ';
    text += QString::number(number) + u' ';
    if (!suffix.isEmpty()) text += suffix + u' ';
    return text;
}

QVariant storedLetterNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    return QVariant(t + u' ');
}

LetterCounterDraws::LetterCounterDraws(db::Connection& a, int regionId)
    : m_a(a), m_regionId(regionId)
{
}

void LetterCounterDraws::read(bool lock)
{
    m_read = true;
    const QString forUpdate = lock ? m_a.dialect().forUpdate() : QString();
    // The id settles ties between rows, and a null all_systems counts as 0, behind the shared row.
    // The column named limit is quoted because the statement also uses that word as a keyword.
    const db::Rows rows = m_a.queryCached(
        QStringLiteral(
            "SELECT id, automatic, pishnevis, serial, step, %1, pasnevis "
            "FROM al_letter_mng WHERE region_id = ? AND (system_id = ? OR all_systems = 1) "
            "ORDER BY COALESCE(all_systems, 0) DESC, id LIMIT 1")
                .arg(m_a.dialect().quoteIdentifier(QStringLiteral("limit"))) +
            forUpdate,
        {m_regionId, kLetterSystemId});
    if (rows.isEmpty()) {
        m_status = LetterNumberDraw::NoCounter;
        return;
    }
    const db::Row r = rows[0];
    if (r.integer(QStringLiteral("automatic")) != 1) {
        m_status = LetterNumberDraw::NotAutomatic;
        return;
    }
    m_status = LetterNumberDraw::Given;
    m_id = r[QStringLiteral("id")];
    m_serial = r.integer(QStringLiteral("serial"));
    const qint64 step = r.integer(QStringLiteral("step"));
    // A step of 0 or below would repeat or lower numbers, so it counts as 1.
    m_step = step > 0 ? step : 1;
    m_limit = r.integer(QStringLiteral("limit"));
    m_prefix = r.text(QStringLiteral("pishnevis"));
    m_suffix = r.text(QStringLiteral("pasnevis"));
}

LetterNumberDraw LetterCounterDraws::peek()
{
    if (!m_read) read(false);
    return next();
}

LetterNumberDraw LetterCounterDraws::next() const
{
    LetterNumberDraw draw;
    draw.status = m_status;
    if (m_status != LetterNumberDraw::Given) return draw;
    const qint64 number = m_serial + m_step;
    // The limit itself may still be given: with step 1 and limit 99, serial 98 gives 99, while
    // serial 99 stops because 100 is past it.
    if (m_limit < number) {
        draw.status = LetterNumberDraw::LimitReached;
        return draw;
    }
    draw.number = number;
    draw.text = formatLetterNumber(m_prefix, number, m_suffix);
    return draw;
}

LetterNumberDraw LetterCounterDraws::draw()
{
    if (!m_read) read(true);
    const LetterNumberDraw d = next();
    if (d.status == LetterNumberDraw::Given) {
        m_serial = d.number;
        m_moved = true;
    }
    return d;
}

void LetterCounterDraws::finish()
{
    if (!m_moved) return;
    m_a.execCached(QStringLiteral("UPDATE al_letter_mng SET serial = ? WHERE id = ?"),
                   {m_serial, m_id});
    m_moved = false;
}

LetterNumberDraw drawLetterNumber(db::Connection& a, int regionId)
{
    db::Tx tx(a);
    LetterCounterDraws counter(a, regionId);
    const LetterNumberDraw draw = counter.draw();
    if (draw.status != LetterNumberDraw::Given) return draw;
    counter.finish();
    tx.commit();
    return draw;
}

LetterNumberDraw::Status letterCounterStatus(db::Connection& a, int regionId)
{
    return LetterCounterDraws(a, regionId).peek().status;
}

} // namespace server
