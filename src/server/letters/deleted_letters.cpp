/*
 * Keeps copies of letters and letter rows that are about to be deleted, and lists them again. The
 * copies are made by INSERT ... SELECT from the live tables, so they must be taken while the
 * originals still exist. A header's copy also takes its rows, through the same function that
 * serves rows deleted singly. The two listings are published as parameterless procedures, and a
 * row's Hid matches the MainId of its header.
 */
#include "server/letters/deleted_letters.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "db/rows.h"
#include "server/schema/letter_columns.h"

#include <QDateTime>

namespace server
{

void keepDeletedLetter(db::Connection& a, qint64 headerId, int userId)
{
    const QString head = QLatin1String(kSignHeadColumns);
    // The one column list fills both the INSERT and the SELECT, which keeps their positions in
    // step. The original id moves to main_id, and a missing header selects nothing and so inserts
    // nothing.
    a.exec(QStringLiteral("INSERT INTO b_significations_head_deleted (main_id, %1, deleted_date, "
                          "deleted_user) SELECT id, %1, ?, ? FROM b_significations_head "
                          "WHERE id = ?")
               .arg(head),
           {QDateTime::currentDateTime(), userId, headerId});
    // The ids are read from the live table, so the rows have to be there still when this runs.
    const db::Rows rows =
        a.query(QStringLiteral("SELECT id FROM b_significations_detail WHERE hid = ? ORDER BY id"),
                {headerId});
    QList<qint64> ids;
    for (int i = 0; i < rows.size(); ++i)
        ids << rows.value(i, 0).toLongLong();
    keepDeletedRows(a, ids, userId);
}

void keepDeletedRows(db::Connection& a, const QList<qint64>& rowIds, int userId)
{
    const QString detail = QLatin1String(kSignDetailColumns);
    const QString sql =
        QStringLiteral("INSERT INTO b_significations_detail_deleted (main_id, hid, %1, "
                       "deleted_date, deleted_user) SELECT id, hid, %1, ?, ? "
                       "FROM b_significations_detail WHERE id = ?")
            .arg(detail);
    // Taken once, so all rows of one call carry the same deletion time.
    const QDateTime now = QDateTime::currentDateTime();
    for (qint64 id : rowIds)
        a.exec(sql, {now, userId, id});
}

db::Rows deletedHeaders(db::Connection& a)
{
    // Names come from the lookups of today; a header present again is listed once.
    const QString names =
        QStringLiteral("COALESCE(p.f_nam, '') || ' ' || COALESCE(p.f_fam, '') AS personName, "
                       "y.name AS mYearName, h.region_id AS mRegion_id, r.name AS mRegionName");
    // Left joins keep a letter in the list even when its person, year or region is no longer
    // found.
    const QString joins = QStringLiteral(" LEFT JOIN p_master_1 p ON p.f_cod = h.personnel_id"
                                         " LEFT JOIN al_education_years y ON y.id = h.year_id"
                                         " LEFT JOIN b_regions r ON r.code = h.region_id");
    // The first half lists deleted headers with their own deletion date. The second lists live
    // headers that lost rows, dated by the latest of those deletions. Both halves need the same
    // column order, because the sort goes by position: 10 is the deletion date and 1 the header
    // id, so adding or moving a column means changing these numbers.
    return a.query(
        QStringLiteral("SELECT h.main_id AS MainId, h.letterno AS mLetterNo, "
                       "h.letterdate AS mLetterDate, h.personnel_id AS mPersonnel_id, %1, "
                       "1 AS mHeadDeleted, h.deleted_date AS mDeletedDate "
                       "FROM b_significations_head_deleted h%2 "
                       "UNION ALL "
                       "SELECT h.id, h.letterno, h.letterdate, h.personnel_id, %1, 0, "
                       "(SELECT MAX(x.deleted_date) FROM b_significations_detail_deleted x "
                       "WHERE x.hid = h.id) "
                       "FROM b_significations_head h%2 "
                       "WHERE EXISTS (SELECT 1 FROM b_significations_detail_deleted x "
                       "WHERE x.hid = h.id) "
                       "ORDER BY 10 DESC, 1 DESC")
            .arg(names, joins));
}

// MainId is the id the row had in the live table; the sort keeps the rows of one header together.
db::Rows deletedRows(db::Connection& a)
{
    return a.query(QStringLiteral(
        "SELECT hid AS Hid, main_id AS MainId, org_id AS mOrgid, post_id AS mPostId, "
        "train_field_id AS mTrainFieldId, train_type_id AS mTrainTypeId, "
        "train_group_id AS mTrainGroupId, hours AS mHour, deleted_date AS mDeletedDate "
        "FROM b_significations_detail_deleted ORDER BY hid, id"));
}

void registerDeletedLetterProcedures(db::ProcedureRegistry& registry)
{
    registry.add(
        {QStringLiteral("GetSignificationHDeleted"), {}, [](db::Connection& a, db::ProcCall& call) {
             call.result.resultSets << deletedHeaders(a);
         }});
    registry.add(
        {QStringLiteral("GetSignificationDDeleted"), {}, [](db::Connection& a, db::ProcCall& call) {
             call.result.resultSets << deletedRows(a);
         }});
}

} // namespace server
