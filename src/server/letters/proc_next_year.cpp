/*
 * Answers two questions on letters: which persons of a region have no letter in force on a day,
 * and what one item of a person's yearly summary is. The first is a single query on letter headers
 * and rows. The second reads b_significations, turns its eight-digit Jalali days into dates and
 * runs the rows through summarizeSignRows(), then picks the item asked for.
 * registerNextYearProcedures() exposes both, one as a result set and the other as a return value.
 */
#include "server/letters/proc_next_year.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "db/rows.h"
#include "server/common/school_year.h"
#include "server/letters/sign_summary.h"

namespace server
{

db::Rows nonSignPersonnel(db::Connection& a, const QDate& day, int regionId)
{
    // Both ends of a letter row's period count as in force, and a row without an end date stays
    // open. The inner query does not look at the header's region, so a letter from another region
    // also keeps a person off the list. The left join keeps persons whose employment type is
    // missing.
    return a.query(
        QStringLiteral(
            "SELECT bt.name AS emp_name, et.name AS vsh_name, p.f_cod, p.f_nam, p.f_fam "
            "FROM p_master_1 p INNER JOIN p_employee_types et ON et.id = p.f_vsh "
            "LEFT JOIN b_employee_types bt ON bt.id = p.f_emt "
            "WHERE et.darsad_eblagh > 0 AND p.f_mna = ? AND NOT EXISTS (SELECT 1 FROM "
            "b_significations_head h INNER JOIN b_significations_detail d ON d.hid = h.id "
            "WHERE h.personnel_id = p.f_cod AND d.start_date <= ? "
            "AND (d.end_date IS NULL OR d.end_date >= ?)) "
            "ORDER BY bt.name, et.name, p.f_fam, p.f_nam, p.f_cod"),
        {regionId, day, day});
}

QDate dateFromJalaliDigits(const QString& digits)
{
    const QString t = digits.trimmed();
    if (t.size() != 8) return {};
    // The digits are tested first because toInt() would also accept a sign, such as "-7" in the
    // place of the month. For "14050701" the parts passed on are 1405, 7 and 1.
    for (const QChar c : t)
        if (!c.isDigit()) return {};
    return jalaliDay(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
}

namespace
{

QVariant nameOf(db::Connection& a, const char* table, qint64 id)
{
    // An id of 0 or below means nothing was chosen, so the name is empty without a query. The
    // table name goes into the text because SQL cannot bind one; the callers pass literals.
    if (id <= 0) return {};
    return a.scalar(QStringLiteral("SELECT name FROM %1 WHERE id = ?").arg(QLatin1String(table)),
                    {id});
}

} // namespace

QVariant significateDetail(db::Connection& a, qint64 personnelId, int regionId, int yearId,
                           int item)
{
    // The person's own post comes from the personnel record, so it is answered before the letter
    // rows are read and does not depend on having any.
    if (item == 7)
        return a.scalar(QStringLiteral("SELECT op.name FROM p_master_1 p INNER JOIN "
                                       "al_organ_posts op ON op.id = p.f_pma WHERE p.f_cod = ?"),
                        {personnelId});
    const db::Rows rows = a.query(
        QStringLiteral("SELECT id, org_id, post_id, train_field_id, train_group_id, "
                       "train_type_id, hours, start_date, end_date FROM b_significations "
                       "WHERE personnel_id = ? AND region_id = ? AND year_id = ? ORDER BY id"),
        {personnelId, regionId, yearId});
    QList<SignRowFacts> facts;
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        // the year letter table keeps its days as eight Jalali digits
        SignRowFacts f = signRowFactsOf(r);
        // These two assignments replace whatever dates signRowFactsOf() set; its other fields are
        // kept.
        f.startDate = dateFromJalaliDigits(r.text(QStringLiteral("start_date")));
        f.endDate = dateFromJalaliDigits(r.text(QStringLiteral("end_date")));
        facts << f;
    }
    const SignSummary s = summarizeSignRows(facts);
    switch (item) {
    case 1:
        // Hours depend on the criterion date, not on a main row as the other items do. A total of
        // 0 with a valid date is still returned as 0, not as empty.
        return s.criterionDate.isValid() ? QVariant(s.hours) : QVariant();
    case 2:
        return s.hasMain ? nameOf(a, "b_orgs", s.mainOrgId) : QVariant();
    case 3:
        return s.hasMain ? nameOf(a, "al_train_fields", s.mainTrainFieldId) : QVariant();
    case 4:
        return s.hasMain ? nameOf(a, "al_train_groups", s.mainTrainGroupId) : QVariant();
    case 5:
        return s.hasMain ? QVariant(jalaliText(s.postDate)) : QVariant();
    case 6:
        return s.hasMain ? nameOf(a, "al_organ_posts", s.postId) : QVariant();
    default:
        return {};
    }
}

void registerNextYearProcedures(db::ProcedureRegistry& registry)
{
    registry.add({QStringLiteral("b_get_nonSign_personnel"),
                  {{QStringLiteral("@date"), QStringLiteral("date"), QVariant(), false, true},
                   {QStringLiteral("@year_id"), QStringLiteral("int"), 0},
                   {QStringLiteral("@region_id"), QStringLiteral("int"), QVariant(), false, true}},
                  [](db::Connection& a, db::ProcCall& call) {
                      QDate day = call[QStringLiteral("@date")].toDate();
                      // toDate() reads a date value or ISO text; text written with slashes fails
                      // there and gets this second reading.
                      if (!day.isValid())
                          day = QDate::fromString(call[QStringLiteral("@date")].toString(),
                                                  QStringLiteral("yyyy/MM/dd"));
                      call.result.resultSets
                          << nonSignPersonnel(a, day, call[QStringLiteral("@region_id")].toInt());
                  }});
    db::Procedure detail{
        QStringLiteral("get_significate_detial"),
        {{QStringLiteral("@personnel_id"), QStringLiteral("bigint"), QVariant(), false, true},
         {QStringLiteral("@region_id"), QStringLiteral("int"), QVariant(), false, true},
         {QStringLiteral("@year_id"), QStringLiteral("int"), QVariant(), false, true},
         {QStringLiteral("@item"), QStringLiteral("int"), QVariant(), false, true}},
        [](db::Connection& a, db::ProcCall& call) {
            // The value goes back as the procedure's return value; an item outside 1 to 7 gives an
            // empty one.
            call.result.returnValue = significateDetail(
                a, call[QStringLiteral("@personnel_id")].toLongLong(),
                call[QStringLiteral("@region_id")].toInt(),
                call[QStringLiteral("@year_id")].toInt(), call[QStringLiteral("@item")].toInt());
        }};
    detail.returnType = QStringLiteral("text");
    registry.add(std::move(detail));
}

} // namespace server
