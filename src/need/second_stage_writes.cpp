/*
 * Reads and writes the letter rows behind the second-stage forms. Both readers lay their records
 * out by secondStageColumns and find a field by its name, so the two layouts can share
 * fillFromLetter. The teaching reader makes one record per letter; the slot reader first makes
 * empty records from the post counts and then puts letters into them. The writer updates, replaces
 * or inserts one letter row, and each way ends with the header's summary and the commit. It checks
 * none of the record's fields itself, so secondStageWritable has to be asked first.
 */
#include "need/second_stage_writes.h"

#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "server/letters/letter_numbers.h"
#include "server/letters/letter_writes.h"
#include "server/letters/proc_letter_history.h"
#include "server/letters/sign_summary.h"

#include <QDateTime>

namespace need
{

namespace
{
// Null, blank text, 0 and text that is not a whole number all come out as null, because toLongLong
// gives 0 for what it cannot read. The text "12" comes out as the number 12. An unset code is thus
// stored as NULL and not as 0.
QVariant code(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() || v.toLongLong() == 0
               ? QVariant()
               : QVariant(v.toLongLong());
}

// A date becomes midnight of its day. An invalid date gives an invalid QVariant, which is stored
// as NULL and which the isValid test on the insert path of the writer relies on.
QVariant day(const QDate& d)
{
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
}

// A numbered (printed) letter that changes is copied to the archive first and loses its
// number, as the letter form does, so that no two versions of a letter share one number; a
// number given with the change is the new letter's and stays.
void archiveNumberedLetter(db::Connection& a, qint64 headerId, QVariant& letterNo,
                           QVariant& letterDate)
{
    // The number is read from the table and not taken from the record, since the record may
    // already carry a changed one.
    const QString stored =
        a.scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"),
                 {headerId})
            .toString()
            .trimmed();
    if (stored.isEmpty()) return;
    // Has to run before the caller's UPDATE statements, or the archive would receive the new
    // values in place of the printed ones.
    server::copySignificationsToArchive(a, headerId);
    // With 120 stored, a record that carries 120 or nothing loses both number and date, while one
    // that carries 121 keeps 121 and its own date.
    if (letterNo.isNull() || letterNo.toString().trimmed() == stored) {
        letterNo = QVariant();
        letterDate = QVariant();
    }
}

bool wholePositive(const QVariant& v)
{
    // The text "12" passes; "0" and "-2" fail the range, and "3.5" and blank text fail the
    // conversion.
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok && n > 0;
}
} // namespace

QStringList secondStageColumns(bool teaching)
{
    QStringList c{QStringLiteral("Postid"),      QStringLiteral("PostName"),
                  QStringLiteral("PersonId"),    QStringLiteral("PersonName"),
                  QStringLiteral("TrainTypeId"), QStringLiteral("TrainTypeName"),
                  QStringLiteral("TrainGroupId")};
    // These three fields push the later ones back: Hours stands at index 7 without them and at 10
    // with them. Positions must therefore be looked up by name and not written as numbers.
    if (teaching)
        c << QStringLiteral("TrainGroupName") << QStringLiteral("TrainFieldId")
          << QStringLiteral("TrainFieldName");
    c << QStringLiteral("Hours") << QStringLiteral("FromDate") << QStringLiteral("ThruDate")
      << QStringLiteral("SignNo") << QStringLiteral("SignDate")
      << QStringLiteral("EmployeeStatusId") << QStringLiteral("EmployeeStatusName")
      << QStringLiteral("PersoneliStatusId") << QStringLiteral("PersoneliStatusName")
      << QStringLiteral("TovraStatusId") << QStringLiteral("TovraStatusName")
      << QStringLiteral("CurId") << QStringLiteral("CurHId") << QStringLiteral("RecStatus");
    return c;
}

namespace
{
// The row's own id comes back as did and its header's id as id; they end up in CurId and CurHId.
// The text ends in a blank because callers append their JOIN or WHERE straight to it.
const char* const kLetterRows =
    "SELECT m.id AS did, m.hid AS id, m.post_id, m.post_name, m.personnel_id, m.personnel_name, "
    "m.letterno, m.letterdate, m.train_type_id, m.train_type_name, m.start_date, m.end_date, "
    "m.status_in_hokm, m.status_in_hokm_name, m.status_in_personeli, "
    "m.status_in_personeli_name, m.status_in_tovra, m.status_in_tovra_name, m.hours, "
    "m.train_field_id, m.train_field_name, m.train_group_id, m.train_group_name "
    "FROM b_sign_detail_head_repv m ";

// A null status becomes 0 in the row list; code() turns that 0 back into null when the record is
// written.
QVariant integer(const QVariant& v)
{
    return QVariant(v.isNull() ? 0 : v.toLongLong());
}

// A letter row of kLetterRows into the record's fields.
void fillFromLetter(const db::Rows& letters, int i, const QStringList& columns, QVariantList& rec,
                    bool teaching)
{
    // A field that the layout lacks is passed over, since indexOf gives -1 for it. The comparison
    // is case-sensitive, so the names here must match secondStageColumns exactly.
    const auto put = [&](const char* field, const QVariant& v) {
        const int at = columns.indexOf(QLatin1String(field));
        if (at >= 0) rec[at] = v;
    };
    const db::Row r = letters[i];
    put("Postid", r["post_id"]);
    put("PostName", r["post_name"]);
    put("PersonId", r["personnel_id"]);
    put("PersonName", r["personnel_name"].toString().trimmed());
    put("TrainTypeId", r["train_type_id"]);
    put("TrainTypeName", r["train_type_name"]);
    // TrainGroupId exists in both layouts, but without teaching it is left alone, because there it
    // belongs to the slot and not to the letter.
    if (teaching) {
        put("TrainGroupId", r["train_group_id"]);
        put("TrainGroupName", r["train_group_name"]);
        put("TrainFieldId", r["train_field_id"]);
        put("TrainFieldName", r["train_field_name"]);
    }
    // Null hours stay null; toInt alone would show them as 0.
    put("Hours", r["hours"].isNull() ? QVariant() : QVariant(r["hours"].toInt()));
    put("FromDate", r["start_date"]);
    put("ThruDate", r["end_date"]);
    put("SignNo", r["letterno"]);
    put("SignDate", r["letterdate"]);
    put("EmployeeStatusId", integer(r["status_in_hokm"]));
    put("EmployeeStatusName", r["status_in_hokm_name"]);
    put("PersoneliStatusId", integer(r["status_in_personeli"]));
    put("PersoneliStatusName", r["status_in_personeli_name"]);
    put("TovraStatusId", integer(r["status_in_tovra"]));
    put("TovraStatusName", r["status_in_tovra_name"]);
    put("CurId", r["did"]);
    put("CurHId", r["id"]);
    // A slot that gets no letter never comes through here, so its CurId and RecStatus stay null. A
    // null curId is what makes the writer insert a row.
    put("RecStatus", 1);
}
} // namespace

db::Rows teachingSecondRows(db::Connection& a, qint64 orgId, int yearId)
{
    // The inner join also drops letters without a post. The order is by m.id, the row's own id,
    // and not by the result's id, which is the header's.
    const db::Rows letters = a.query(
        QLatin1String(kLetterRows) +
            QStringLiteral("INNER JOIN al_organ_posts post ON post.id = m.post_id AND "
                           "post.train_group_id IS NULL WHERE m.org_id = ? AND m.year_id = ? "
                           "ORDER BY m.id"),
        {orgId, yearId});
    db::Rows out;
    out.columns = secondStageColumns(true);
    for (int i = 0; i < letters.size(); ++i) {
        // The record gets its full size of null values at once, because fillFromLetter assigns by
        // index and does not append.
        QVariantList rec(out.columns.size());
        fillFromLetter(letters, i, out.columns, rec, true);
        out.values << rec;
    }
    return out;
}

// The slots are laid out first and the letters then take them in order of row id. A post with
// ReqPostCount 3 and two letters gives two filled records and an empty one; with four letters the
// fourth finds no slot and is left out.
db::Rows slotSecondRows(db::Connection& a, qint64 orgId, int yearId, int statisticId, int postKind)
{
    db::Rows out;
    out.columns = secondStageColumns(false);
    const int post = out.columns.indexOf(QStringLiteral("Postid"));
    const int person = out.columns.indexOf(QStringLiteral("PersonId"));
    // @Didactic is the reverse of postKind: 1 when postKind is 0, and 0 for any other value.
    const db::Rows posts =
        a.call(QStringLiteral("GetPostForSigns"), {{"@org_id", orgId},
                                                   {"@year_id", yearId},
                                                   {"@statistic_id", statisticId},
                                                   {"@Didactic", postKind != 0 ? 0 : 1}})
            .rows();
    for (int i = 0; i < posts.size(); ++i) {
        // A null count reads as 0 and makes no slot.
        for (int n = 0; n < posts[i]["ReqPostCount"].toInt(); ++n) {
            QVariantList rec(out.columns.size());
            rec[post] = posts[i]["PostId"];
            rec[out.columns.indexOf(QStringLiteral("PostName"))] = posts[i]["PostName"];
            rec[out.columns.indexOf(QStringLiteral("TrainGroupId"))] = posts[i]["traingroupId"];
            out.values << rec;
        }
    }
    if (out.values.isEmpty()) return out;
    const db::Rows letters =
        a.query(QLatin1String(kLetterRows) +
                    QStringLiteral("WHERE m.org_id = ? AND m.year_id = ? ORDER BY m.id"),
                {orgId, yearId});
    for (int i = 0; i < letters.size(); ++i) {
        const qint64 letterPost = letters[i]["post_id"].toLongLong();
        for (QVariantList& rec : out.values) {
            // PersonId doubles as the mark of a taken slot: it is null until a letter has filled
            // the record.
            if (!rec[person].isNull() || rec[post].toLongLong() != letterPost) continue;
            const QVariant group = rec[out.columns.indexOf(QStringLiteral("TrainGroupId"))];
            fillFromLetter(letters, i, out.columns, rec, false);
            rec[out.columns.indexOf(QStringLiteral("TrainGroupId"))] = group;
            // One letter takes one slot; without this it would fill each free slot of its post.
            break;
        }
    }
    return out;
}

bool secondStageWritable(const SecondStageRecord& r, bool teaching)
{
    if (teaching && (code(r.postId).isNull() || code(r.trainFieldId).isNull())) return false;
    if (code(r.personId).isNull() || !wholePositive(r.hours) || code(r.trainTypeId).isNull())
        return false;
    // Validity has to be tested before the comparison: an invalid QDate sorts before any valid
    // one, so a missing start would pass as early enough. Equal dates pass, which allows a letter
    // of one day.
    if (!r.fromDate.isValid() || !r.thruDate.isValid()) return false;
    return r.fromDate <= r.thruDate;
}

SecondStageWritten writeSecondStageRecord(db::Connection& a, const SecondStageRecord& r,
                                          bool teaching, qint64 orgId, int regionId, int yearId,
                                          int userId)
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 person = r.personId.toLongLong();
    // Not const, because archiveNumberedLetter may clear both before they are written.
    QVariant letterNo = server::storedLetterNumber(r.signNo), letterDate = day(r.signDate);
    SecondStageWritten out;
    db::Tx tx(a);
    bool moved = false;
    if (!r.curId.isNull()) {
        // The row's owner is read from its stored header, because the person in the record may
        // have been changed since loading. If the row is gone, the result is empty and the record
        // is inserted further down.
        const db::Rows stored = a.query(
            QStringLiteral("SELECT d.hid, h.personnel_id FROM b_significations_detail d INNER "
                           "JOIN b_significations_head h ON h.id = d.hid WHERE d.id = ?"),
            {r.curId.toLongLong()});
        if (!stored.isEmpty() && stored.value(0, 1).toLongLong() == person) {
            out.rowId = r.curId.toLongLong();
            out.headerId = stored.value(0, 0).toLongLong();
            archiveNumberedLetter(a, out.headerId, letterNo, letterDate);
            // Without teaching, %1 becomes the column's own name, so train_field_id keeps its
            // stored value and needs no parameter. The value list must match: 12 values with
            // teaching, 11 without.
            a.exec(QStringLiteral("UPDATE b_significations_detail SET train_type_id = ?, "
                                  "start_date = ?, end_date = ?, train_field_id = %1, "
                                  "train_group_id = ?, hours = ?, status_in_hokm = ?, "
                                  "status_in_personeli = ?, status_in_tovra = ?, "
                                  "lastchangedate = ?, lastuser = ?, isconfirmed = 0 WHERE id = ?")
                       .arg(teaching ? QStringLiteral("?") : QStringLiteral("train_field_id")),
                   teaching
                       ? QVariantList{code(r.trainTypeId), day(r.fromDate), day(r.thruDate),
                                      code(r.trainFieldId), code(r.trainGroupId), r.hours.toInt(),
                                      code(r.employeeStatusId), code(r.personeliStatusId),
                                      code(r.tovraStatusId), now, userId, out.rowId}
                       : QVariantList{code(r.trainTypeId), day(r.fromDate), day(r.thruDate),
                                      code(r.trainGroupId), r.hours.toInt(),
                                      code(r.employeeStatusId), code(r.personeliStatusId),
                                      code(r.tovraStatusId), now, userId, out.rowId});
            // Here a null number or date is written too, unlike the insert path, where it can
            // leave an existing header as it is.
            a.exec(QStringLiteral("UPDATE b_significations_head SET letterno = ?, letterdate = ?, "
                                  "isconfirmed = 0, lastchangedate = ?, lastuser = ? WHERE id = ?"),
                   {letterNo, letterDate, now, userId, out.headerId});
            server::recTableLog(a, QStringLiteral("b_significations_detail"), QStringLiteral("id"),
                                out.rowId, QStringLiteral("UPDATE"), userId);
            server::UpdateSignHInfo(a, out.headerId);
            tx.commit();
            return out;
        }
        // Another person takes the row: the old one is kept in the deleted-letter store.
        if (!stored.isEmpty()) server::deleteLetterRows(a, {r.curId.toLongLong()}, userId);
        // Set also when the old row was not found, so the header written to below takes this
        // record's number and date in that case too.
        moved = true;
    }

    // MIN returns one row even when nothing matches, with null in it, and that null is the sign to
    // make a header. Of several headers, say 40 and 57, the lowest id is taken.
    const db::Rows header = a.query(QStringLiteral("SELECT MIN(id) FROM b_significations_head "
                                                   "WHERE personnel_id = ? AND year_id = ? AND "
                                                   "region_id = ?"),
                                    {person, yearId, regionId});
    if (header.first().isNull()) {
        // The header comes before the row, which needs its id as hid.
        out.headerId =
            db::GetNextSeqId(a, QStringLiteral("SIGNIFICATIONSHEAD"),
                             QStringLiteral("b_significations_head"), QStringLiteral("id"));
        a.exec(QStringLiteral("INSERT INTO b_significations_head (id, letterno, letterdate, "
                              "year_id, region_id, personnel_id, lastchangedate, lastuser, "
                              "isconfirmed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
               {out.headerId, letterNo, letterDate, yearId, regionId, person, now, userId});
        server::recTableLog(a, QStringLiteral("b_significations_head"), QStringLiteral("id"),
                            out.headerId, QStringLiteral("UPDATE"), userId);
    } else {
        out.headerId = header.first().toLongLong();
        // The header takes the row's number and date (and loses its confirmation) when the
        // row carries both; a row moved from another person always writes them.
        if (moved || (letterNo.isValid() && letterDate.isValid())) {
            // After a move, a null number or date replaces what the header had. Otherwise a record
            // with a number but no date never gets here, and the header keeps its own pair.
            a.exec(QStringLiteral("UPDATE b_significations_head SET letterno = ?, letterdate = "
                                  "?, isconfirmed = 0, lastchangedate = ?, lastuser = ? WHERE "
                                  "id = ?"),
                   {letterNo, letterDate, now, userId, out.headerId});
            server::recTableLog(a, QStringLiteral("b_significations_head"), QStringLiteral("id"),
                                out.headerId, QStringLiteral("UPDATE"), userId);
        }
    }
    out.rowId = db::GetNextSeqId(a, QStringLiteral("SIGNIFICATIONSDETAIL"),
                                 QStringLiteral("b_significations_detail"), QStringLiteral("id"));
    // org_id and post_id are given here and are absent from the update above, so an in-place
    // change leaves both as they were first stored.
    a.exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, org_id, train_type_id, "
                          "start_date, end_date, train_field_id, train_group_id, hours, "
                          "status_in_hokm, post_id, status_in_personeli, status_in_tovra, "
                          "lastchangedate, lastuser, isconfirmed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                          "?, ?, ?, ?, ?, ?, ?, 0)"),
           {out.rowId, out.headerId, orgId, code(r.trainTypeId), day(r.fromDate), day(r.thruDate),
            teaching ? code(r.trainFieldId) : QVariant(), code(r.trainGroupId), r.hours.toInt(),
            code(r.employeeStatusId), code(r.postId), code(r.personeliStatusId),
            code(r.tovraStatusId), now, userId});
    server::recTableLog(a, QStringLiteral("b_significations_detail"), QStringLiteral("id"),
                        out.rowId, QStringLiteral("UPDATE"), userId);
    // Called once the row is in place, and before the commit, so that row and summary are kept or
    // dropped together.
    server::UpdateSignHInfo(a, out.headerId);
    tx.commit();
    return out;
}

} // namespace need
