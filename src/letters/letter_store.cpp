#include "letters/letter_store.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"
#include "foundation/jalali.h"

#include <QDateTime>

namespace letters
{

namespace
{

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QVariant dateOrNull(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

} // namespace

SignHInfo findSignHInfo(db::Connection& a, const SignHInfoInput& in)
{
    const db::ProcResult r =
        a.call(QStringLiteral("FindSignHInfo"), {{"@Hid", in.hid},
                                                 {"@hours", in.hours},
                                                 {"@Orgid", in.orgId},
                                                 {"@trainFieldId", in.trainFieldId},
                                                 {"@trainGroupId", in.trainGroupId},
                                                 {"@trainTypeId", in.trainTypeId},
                                                 {"@StartDate", dateOrNull(in.startDate)},
                                                 {"@PostId", in.postId},
                                                 {"@state_in_hokm", in.statusInHokm},
                                                 {"@Did", in.rowId},
                                                 {"@EndDate", dateOrNull(in.endDate)}});
    SignHInfo s;
    s.hours = r.output(QStringLiteral("@hoursOut")).toInt();
    s.mainOrgId = r.output(QStringLiteral("@MainOrgId")).toLongLong();
    s.mainTrainFieldId = r.output(QStringLiteral("@MainTrainFieldId")).toInt();
    s.mainTrainGroupId = r.output(QStringLiteral("@MainTrainGroupId")).toInt();
    s.mainPostId = r.output(QStringLiteral("@MainPostId")).toInt();
    s.mainPostDate = db::toDate(r.output(QStringLiteral("@MainPostDate")));
    return s;
}

void updateSignHInfo(db::Connection& a, qint64 hid)
{
    a.call(QStringLiteral("UpdateSignHInfo"), {{"@Hid", hid}});
}

QList<RuleError> checkRules(db::Connection& a, const RuleCheckRow& row)
{
    const db::ProcResult r = a.call(QStringLiteral("SP_CheckRules"),
                                    {{"@letterNo", row.letterNo},
                                     {"@letterDate", dateText(row.letterDate)},
                                     {"@Year_id", row.yearId},
                                     {"@region_id", row.regionId},
                                     {"@personnel_id", row.personnelId},
                                     {"@hours", row.summary.hours},
                                     {"@mainOrg_id", row.summary.mainOrgId},
                                     {"@mainTrain_Field_id", row.summary.mainTrainFieldId},
                                     {"@mainTrain_Type_id", 0},
                                     {"@mainTrain_Group_id", row.summary.mainTrainGroupId},
                                     {"@post_id", row.summary.mainPostId},
                                     {"@post_date", dateText(row.summary.mainPostDate)},
                                     {"@org_id", row.orgId},
                                     {"@train_field_id", row.trainFieldId},
                                     {"@train_type_id", row.trainTypeId},
                                     {"@start_date", dateText(row.startDate)},
                                     {"@end_date", dateText(row.endDate)},
                                     {"@train_group_id", row.trainGroupId},
                                     {"@Dhours", row.hours},
                                     {"@status_in_hokm", row.statusInHokm},
                                     {"@Dpost_id", row.postId},
                                     {"@status_in_personeli", row.statusInPersoneli},
                                     {"@status_in_tovra", row.statusInTovra},
                                     {"@taraz_group", row.tarazGroup},
                                     {"@isconfirmed", false},
                                     {"@state_id", row.stateId},
                                     {"@grp", row.grp},
                                     {"@SignDQ_State", row.existing ? 1 : 0},
                                     {"@SignId", row.id},
                                     {"@User_id", row.userId},
                                     {"@StartDateYear", QVariant()},
                                     {"@EndDateYear", QVariant()},
                                     {"@SignificationForm", 1},
                                     {"@ThisRegion_multi", row.thisRegion},
                                     {"@IsMultiRegion", 1}});
    QList<RuleError> out;
    if (r.resultSets.isEmpty()) return out;
    const db::Rows& rows = r.rows();
    for (int i = 0; i < rows.size(); ++i)
        out << RuleError{rows[i].text(QStringLiteral("OrgName")).left(100),
                         rows[i].text(QStringLiteral("Message")).left(250)};
    return out;
}

namespace
{

const char* const kHeadColumns =
    "personnel_id, year_id, region_id, state_id, letterno, letterdate, hours, mainorg_id, "
    "maintrain_field_id, maintrain_type_id, maintrain_group_id, post_id, post_date, status_id, "
    "isconfirmed, lastchangedate, lastuser";
const char* const kDetailColumns =
    "org_id, post_id, train_field_id, train_group_id, train_type_id, hours, start_date, "
    "end_date, status_in_hokm, status_in_personeli, status_in_tovra, taraz_group, grp, "
    "usenorms, state_id, region_id, status_id, isconfirmed, licensecode, lastchangedate, "
    "lastuser";

} // namespace

bool copySignificationsToArchive(db::Connection& a, qint64 headerId)
{
    if (db::procedures().find(QStringLiteral("SP_CopySignificationsToArchive"))) {
        const db::ProcResult r =
            a.call(QStringLiteral("SP_CopySignificationsToArchive"), {{"@ID", headerId}});
        return r.returnValue.toInt() != 0;
    }
    db::Tx tx(a);
    const QDateTime now = QDateTime::currentDateTime();
    const QString head = QLatin1String(kHeadColumns);
    const db::Rows made = a.query(
        QStringLiteral("INSERT INTO b_significations_head_archive (id, %1, registerdatetime, "
                       "registerdatetime_fa, registertime) SELECT id, %1, ?, ?, ? "
                       "FROM b_significations_head WHERE id = ? RETURNING id_num")
            .arg(head),
        {now, DateTimeToJalali(now.date()), now.time().toString(QStringLiteral("HH:mm:ss")),
         headerId});
    if (made.isEmpty()) return false;
    const QString detail = QLatin1String(kDetailColumns);
    a.exec(QStringLiteral("INSERT INTO b_significations_detail_archive (id_num, id, hid, %1) "
                          "SELECT ?, id, hid, %1 FROM b_significations_detail WHERE hid = ?")
               .arg(detail),
           {made.first(), headerId});
    tx.commit();
    return true;
}

void recTableLog(db::Connection& a, const QString& table, qint64 id, const QString& type,
                 int userId)
{
    if (!db::procedures().find(QStringLiteral("RecTableLog"))) return;
    a.call(QStringLiteral("RecTableLog"), {{"@TableName", table},
                                           {"@TableIdName", QStringLiteral("id")},
                                           {"@TableIdVal", id},
                                           {"@LogType", type},
                                           {"@UserId", userId}});
}

void deleteLetter(db::Connection& a, qint64 headerId)
{
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM b_significations_detail WHERE hid = ?"), {headerId});
    a.exec(QStringLiteral("DELETE FROM b_significations_head WHERE id = ?"), {headerId});
    tx.commit();
}

} // namespace letters
