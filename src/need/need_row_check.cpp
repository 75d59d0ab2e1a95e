/*
 * Checks one working-table row against the rules held in the database. A caller first copies the
 * current record into plain values; ruleErrorRows then looks up the person's main letter, sends
 * both to SP_CheckRules and turns what comes back into rows for the error list. The data set is
 * only read, and nothing is kept between calls.
 */
#include "need/need_row_check.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/parameters.h"
#include "db/values.h"

namespace need
{

namespace
{
// A missing column and a null both give 0, so one reader serves tables with different columns.
int integer(const DataSet& set, const char* field)
{
    if (!set.hasField(QLatin1String(field))) return 0;
    const QVariant v = set.value(QLatin1String(field));
    return v.isNull() ? 0 : int(v.toLongLong());
}
} // namespace

NeedRowValues rowValuesOf(const DataSet& set, bool teaching)
{
    NeedRowValues r;
    const QVariant person = set.value(QStringLiteral("PersonId"));
    // Blank text is treated like null, so later code has a single test for a slot without a
    // person.
    r.personId = person.isNull() || person.toString().trimmed().isEmpty() ? QVariant() : person;
    r.hours = integer(set, "Hours");
    r.trainGroupId = integer(set, "TrainGroupId");
    r.postId = integer(set, "Postid");
    // The flag decides, not the table: the non-teaching form gets 0 without the column being read.
    r.trainFieldId = teaching ? integer(set, "TrainFieldId") : 0;
    r.trainTypeId = integer(set, "TrainTypeId");
    r.fromDate = set.value(QStringLiteral("FromDate"));
    r.thruDate = set.value(QStringLiteral("ThruDate"));
    r.employeeStatusId = integer(set, "EmployeeStatusId");
    r.personeliStatusId = integer(set, "PersoneliStatusId");
    r.tovraStatusId = integer(set, "TovraStatusId");
    // A slot without a saved letter has a null CurId, which becomes 0 here and is sent as @SignId.
    r.curId = set.value(QStringLiteral("CurId")).toLongLong();
    r.recId = integer(set, "RecID");
    r.postName = set.text(QStringLiteral("PostName"));
    r.personName = set.text(QStringLiteral("PersonName"));
    return r;
}

QString checkDateText(const QVariant& value)
{
    if (value.isNull()) return {};
    // A date-time keeps its time; other types are reduced to a date at midnight.
    const QDateTime t = value.typeId() == QMetaType::QDateTime
                            ? value.toDateTime()
                            : QDateTime(db::toDate(value), QTime(0, 0));
    if (!t.isValid()) return {};
    // Midnight means "no time": 2024-03-20 00:00 gives "2024/03/20", while 14:30 that day gives
    // "2024/03/20 14:30:00".
    return t.time() == QTime(0, 0) ? t.date().toString(QStringLiteral("yyyy/MM/dd"))
                                   : t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Expects a row with a person; a null code would be looked up as 0.
MainLetter mainLetterFor(db::Connection& a, const NeedRowValues& row, qint64 orgId)
{
    const db::ProcResult r =
        a.call(QStringLiteral("Sp_GetSignInfo"), {{"@PersonnelID", row.personId.toLongLong()}});
    MainLetter m;
    // Only a return value of 1 means a letter was found; the outputs are not read otherwise.
    if (r.returnValue.toInt() == 1) {
        m.found = true;
        m.hours = r.output(QStringLiteral("@hoursOut")).toInt();
        m.orgId = r.output(QStringLiteral("@MainOrgId")).toLongLong();
        m.trainFieldId = r.output(QStringLiteral("@MainTrainFieldId")).toInt();
        m.trainGroupId = r.output(QStringLiteral("@MainTrainGroupId")).toInt();
        m.postId = r.output(QStringLiteral("@MainPostId")).toInt();
        m.postDate = checkDateText(r.output(QStringLiteral("@MainPostDate")));
        m.letterNo = r.output(QStringLiteral("@letterNo")).toString();
        m.letterDate = r.output(QStringLiteral("@letterDate")).toString();
        return m;
    }
    // Without a main letter the row stands in for it, so the check compares the row with itself.
    // The teaching field stays 0 and the letter number and date stay empty.
    m.hours = row.hours;
    m.orgId = orgId;
    m.trainGroupId = row.trainGroupId;
    m.postId = row.postId;
    m.postDate = checkDateText(row.fromDate);
    return m;
}

// Main letter and row travel side by side under similar names, so they are easy to swap: @hours
// and @post_id are the main letter's, @Dhours and @Dpost_id the row's. With a main letter of 24
// hours and a row of 6, @hours is 24 and @Dhours is 6.
db::ProcArgs ruleCheckArgs(const foundation::Session& s, const NeedRowValues& row,
                           const MainLetter& main, qint64 orgId)
{
    return {{"@letterNo", main.letterNo},
            {"@letterDate", main.letterDate},
            {"@Year_id", s.YearId},
            {"@region_id", s.RegionId},
            {"@personnel_id", int(row.personId.toLongLong())},
            {"@hours", main.hours},
            {"@mainOrg_id", main.orgId},
            {"@mainTrain_Field_id", main.trainFieldId},
            {"@mainTrain_Type_id", 0},
            {"@mainTrain_Group_id", main.trainGroupId},
            {"@post_id", main.postId},
            {"@post_date", main.postDate},
            {"@org_id", orgId},
            {"@train_field_id", row.trainFieldId},
            {"@train_type_id", row.trainTypeId},
            {"@start_date", checkDateText(row.fromDate)},
            {"@end_date", checkDateText(row.thruDate)},
            {"@train_group_id", row.trainGroupId},
            {"@Dhours", row.hours},
            {"@status_in_hokm", row.employeeStatusId},
            {"@Dpost_id", row.postId},
            {"@status_in_personeli", row.personeliStatusId},
            {"@status_in_tovra", row.tovraStatusId},
            {"@taraz_group", 0},
            {"@isconfirmed", false},
            {"@state_id", 0},
            {"@grp", 0},
            {"@SignDQ_State", 0},
            {"@SignId", row.curId},
            {"@User_id", s.UserId},
            {"@StartDateYear", QVariant()},
            {"@EndDateYear", QVariant()},
            {"@SignificationForm", 1},
            {"@ThisRegion_multi", s.RegionId},
            {"@IsMultiRegion", 1}};
}

int checkSignificationLevel(db::Connection& a)
{
    bool ok = false;
    const int level =
        db::GetParameterValue(a, QStringLiteral("CHECKSIGNIFICATION")).trimmed().toInt(&ok);
    // " 2 " gives 2 and "0" stays 0; only text that is no integer, empty included, falls back to
    // 1.
    return ok ? level : 1;
}

QStringList ruleErrorColumns()
{
    // ruleErrorRows fills its values by position, so a change of order here must be made there
    // too.
    return {QStringLiteral("Row"),      QStringLiteral("RecID"),    QStringLiteral("Postid"),
            QStringLiteral("PostName"), QStringLiteral("PersonId"), QStringLiteral("PersonName"),
            QStringLiteral("Message")};
}

db::Rows ruleErrorRows(db::Connection& a, const foundation::Session& s, const NeedRowValues& row,
                       qint64 orgId)
{
    const MainLetter main = mainLetterFor(a, row, orgId);
    const db::ProcResult r =
        a.call(QStringLiteral("SP_CheckRules"), ruleCheckArgs(s, row, main, orgId));
    db::Rows out;
    out.columns = ruleErrorColumns();
    // No result set means no broken rule; the columns are set already, so the caller still gets a
    // well-formed empty list.
    if (r.resultSets.isEmpty()) return out;
    const db::Rows& broken = r.rows();
    // One line per broken rule, so two broken rules give Row 1 and 2 with the same RecID and
    // person. Names are cut to 150 characters and messages to 400.
    for (int i = 0; i < broken.size(); ++i)
        out.values << QVariantList{i + 1,
                                   row.recId,
                                   row.postId,
                                   row.postName.left(150),
                                   row.personId.toLongLong(),
                                   row.personName.left(150),
                                   broken[i].text(QStringLiteral("Message")).left(400)};
    return out;
}

} // namespace need
