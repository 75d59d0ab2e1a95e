/*
 * Finds or creates a person's letter header and deletes letter rows, writing the change log in the
 * same transaction as the data. Both functions set isconfirmed to 0 on the headers they touch, so
 * a changed letter has to be confirmed again. headerForPerson logs the header it returns, while
 * deleteLetterRows logs the rows and then brings their headers up to date.
 */
#include "server/letters/letter_writes.h"

#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "server/letters/deleted_letters.h"
#include "server/letters/letter_numbers.h"
#include "server/letters/proc_letter_history.h"
#include "server/letters/sign_summary.h"

namespace server
{

qint64 headerForPerson(db::Connection& a, qint64 personnelId, int yearId, int regionId,
                       const QString& letterNo, const QDate& letterDate, int userId, bool* created)
{
    const QVariant number = storedLetterNumber(letterNo);
    const QVariant date = letterDate.isValid() ? QVariant(letterDate) : QVariant();
    db::Tx tx(a);
    // MIN over no rows still yields one row holding null, and that null selects the insert branch
    // below.
    const QVariant existing =
        a.scalar(QStringLiteral("SELECT MIN(id) FROM b_significations_head WHERE personnel_id = ? "
                                "AND year_id = ? AND region_id = ?"),
                 {personnelId, yearId, regionId});
    qint64 headerId = 0;
    if (existing.isNull()) {
        headerId = db::GetNextSeqId(a, QStringLiteral("SIGNIFICATIONSHEAD"),
                                    QStringLiteral("b_significations_head"), QStringLiteral("id"));
        a.exec(QStringLiteral("INSERT INTO b_significations_head (id, letterno, letterdate, "
                              "year_id, region_id, personnel_id, isconfirmed, lastuser, "
                              "lastchangedate) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)"),
               {headerId, number, date, yearId, regionId, personnelId, userId,
                QDateTime::currentDateTime()});
    } else {
        headerId = existing.toLongLong();
        // A null letterno fails the comparison and lands in ELSE like a blank one, so the new
        // number fills both, while a stored "12 " stays.
        a.exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 0, "
                              "letterno = CASE WHEN TRIM(letterno) <> '' THEN letterno ELSE ? "
                              "END, "
                              "letterdate = COALESCE(letterdate, ?) WHERE id = ?"),
               {number, date, headerId});
    }
    if (created) *created = existing.isNull();
    // A new header is logged as UPDATE too, because recTableLog accepts just UPDATE and DELETE.
    recTableLog(a, QStringLiteral("b_significations_head"), QStringLiteral("id"), headerId,
                QStringLiteral("UPDATE"), userId);
    tx.commit();
    return headerId;
}

int deleteLetterRows(db::Connection& a, const QList<qint64>& rowIds, int userId)
{
    db::Tx tx(a);
    QList<qint64> headers;
    int deleted = 0;
    for (qint64 id : rowIds) {
        // The header id has to be read while the row still exists. An id listed twice finds
        // nothing the second time and is not counted again.
        const QVariant hid =
            a.scalar(QStringLiteral("SELECT hid FROM b_significations_detail WHERE id = ?"), {id});
        if (hid.isNull()) continue;
        if (!headers.contains(hid.toLongLong())) headers << hid.toLongLong();
        keepDeletedRows(a, {id}, userId);
        a.exec(QStringLiteral("DELETE FROM b_significations_detail WHERE id = ?"), {id});
        recTableLog(a, QStringLiteral("b_significations_detail"), QStringLiteral("id"), id,
                    QStringLiteral("DELETE"), userId);
        ++deleted;
    }
    // Runs after all deletions, so a header that lost several rows is recomputed once, from the
    // rows that remain.
    for (qint64 hid : headers) {
        a.exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 0 WHERE id = ?"),
               {hid});
        UpdateSignHInfo(a, hid);
    }
    tx.commit();
    return deleted;
}

} // namespace server
