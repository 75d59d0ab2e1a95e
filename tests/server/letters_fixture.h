/*
 * Fills a test database with a few regions, units and persons and gives letter tests short calls
 * for adding headers, rows, needs and rules. CheckArgs holds one letter row under test and renders
 * it two ways, as the named arguments of SP_CheckRules and as the input of the need computation,
 * so a test can put the same row through both. LettersDbTest seeds the database in SetUp. A test
 * then adds its own data, a header before its rows because addRow() takes the header's id, changes
 * the CheckArgs fields that matter to it and calls check() or messages().
 */
#pragma once

#include "core/session.h"
#include "db/connection.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/demo/demo_data_letters.h"
#include "server/letters/sign_check.h"
#include "server/need/row_need.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

#include <QDate>
#include <ostream>

// Readable texts and dates in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in the global
// namespace beside the Qt types they print. An invalid date prints as an empty text.
inline void PrintTo(const QDate& date, std::ostream* os)
{
    *os << date.toString(Qt::ISODate).toStdString();
}

namespace rztest
{

// The 35 arguments of SP_CheckRules, by name, with a clean row of unit 501 as default: a
// maths teacher of person 9001 in region 1301 for the whole school year 1405-1406.
struct CheckArgs {
    QString letterNo;
    QString letterDate;
    int yearId = 6;
    int regionId = 1301;
    qint64 personnelId = 9001;
    int hours = 24;
    qint64 mainOrgId = 501;
    int mainFieldId = 201;
    int mainTypeId = 0;
    int mainGroupId = 2;
    int postId = 1;
    QString postDate;
    qint64 orgId = 501;
    int fieldId = 201;
    int typeId = 1;
    // Dates travel as text with slashes. These two are the same days as firstDay() and lastDay(),
    // so a default row and a default addRow() cover the same period; change them together.
    QString start = QStringLiteral("2026/09/23");
    QString end = QStringLiteral("2027/09/22");
    int groupId = 2;
    int dHours = 24;
    int hokm = 1;
    int dPostId = 1;
    int personeli = 1;
    int tovra = 1;
    int taraz = 0;
    bool confirmed = false;
    int stateId = 0;
    int grp = 0;
    int dqState = 0;
    // A QVariant, so a test can pass null as well as a number. To check a row that is already
    // stored, put its id here; needInput() hands it on as rowId.
    QVariant signId = 0;
    int userId = 3;
    QVariant startYear;
    QVariant endYear;
    int mode = 1;
    int thisRegion = 1301;

    db::ProcArgs args() const;
    // The row as the need computation sees it.
    server::RowNeedInput needInput() const;
};

// Shared by the letter tests of the server and letters layers (header only: each test
// folder is its own binary).

// A database with the letter lookups, two provinces, regions 1301 and 1302 (province 1) and
// 1401 (province 2), the school year 6 (1405), units, persons and the user 3.
class LettersDbTest : public DbTest
{
public:
    void SetUp() override;

    // The session of user 3 in region 1301 and school year 6 (1405) on this database.
    foundation::Session letterSession()
    {
        foundation::Session s;
        s.RegionId = demo::kRegion;
        s.YearId = demo::kYear;
        s.YearNumber = demo::kYearNumber;
        s.UserId = demo::kClerk;
        // The session only points at the fixture's connection, so it must not outlive the test.
        s.a = &a();
        return s;
    }

    // Adds an unconfirmed header with state_id 1 and returns its id, which addRow() expects as
    // hid.
    qint64 addHeader(qint64 person = 9001, int region = 1301, int year = 6,
                     const QVariant& letterNo = {});
    // The group is stored as given and not derived from post or field, so a test can pair post 3
    // with group 2. Returns the id of the new row.
    qint64 addRow(qint64 hid, qint64 org, int post, const QVariant& field, int group, int hours,
                  const QDate& start = firstDay(), const QDate& end = lastDay(), int tovra = 1,
                  bool confirmed = false);
    // A null org makes this a need of the whole region, and a null post makes it one for every
    // post.
    void addNeed(const QVariant& org, int group, double hours, const QVariant& post = {},
                 int region = 1301, int year = 6);
    // A rule of b_SignRules; conditions in the order SH, SD, P, O.
    void addRule(int priority, int code, const QString& message, const QVariant& region,
                 const QVariant& state, const QStringList& conditions, const QVariant& from = {},
                 const QVariant& thru = {});
    // The error rows of a call.
    db::Rows check(const CheckArgs& args);
    // The Message text of each row from check(), in the order returned; empty when the procedure
    // reports nothing.
    QStringList messages(const CheckArgs& args);

    static QDate firstDay() { return QDate(2026, 9, 23); }
    static QDate lastDay() { return QDate(2027, 9, 22); }

private:
    // GoogleTest builds a new fixture object for each test, so the counters start at 1 again and
    // count on tables without rows of these ids. They do not go back when a test deletes its rows,
    // so no id is used twice within a test.
    qint64 m_nextHead = 1;
    qint64 m_nextRow = 1;
    int m_nextRule = 1;
};

inline db::ProcArgs CheckArgs::args() const
{
    // The fields hours and dHours, and likewise postId and dPostId, are separate arguments: a test
    // that sets only dHours to 11 still sends 24 as @hours.
    return {{"@letterNo", letterNo},
            {"@letterDate", letterDate},
            {"@Year_id", yearId},
            {"@region_id", regionId},
            {"@personnel_id", personnelId},
            {"@hours", hours},
            {"@mainOrg_id", mainOrgId},
            {"@mainTrain_Field_id", mainFieldId},
            {"@mainTrain_Type_id", mainTypeId},
            {"@mainTrain_Group_id", mainGroupId},
            {"@post_id", postId},
            {"@post_date", postDate},
            {"@org_id", orgId},
            {"@train_field_id", fieldId},
            {"@train_type_id", typeId},
            {"@start_date", start},
            {"@end_date", end},
            {"@train_group_id", groupId},
            {"@Dhours", dHours},
            {"@status_in_hokm", hokm},
            {"@Dpost_id", dPostId},
            {"@status_in_personeli", personeli},
            {"@status_in_tovra", tovra},
            {"@taraz_group", taraz},
            {"@isconfirmed", confirmed},
            {"@state_id", stateId},
            {"@grp", grp},
            {"@SignDQ_State", dqState},
            {"@SignId", signId},
            {"@User_id", userId},
            {"@StartDateYear", startYear},
            {"@EndDateYear", endYear},
            {"@SignificationForm", mode},
            {"@ThisRegion_multi", thisRegion},
            {"@IsMultiRegion", 1}};
}

inline server::RowNeedInput CheckArgs::needInput() const
{
    // The need is computed from the row's own values, hence dHours and dPostId and not hours and
    // postId. Neither groupId nor regionId is handed on: the computation finds the group from post
    // or field, and the region from the unit.
    server::RowNeedInput in;
    in.rowId = signId.toLongLong();
    in.orgId = orgId;
    in.postId = dPostId;
    in.trainFieldId = fieldId;
    in.startDate = server::dateFromText(start);
    in.endDate = server::dateFromText(end);
    in.hours = dHours;
    in.statusInTovra = tovra;
    in.yearId = yearId;
    return in;
}

inline void LettersDbTest::SetUp()
{
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    server::ensureLetterLookups(a());
    // The SQL text is read as Latin-1 and so has to stay plain ASCII; the Persian names go in as
    // bound values. Each inner list is one row.
    const auto run = [&](const char* sql, const QList<QVariantList>& rows) {
        for (const QVariantList& r : rows)
            a().exec(QLatin1String(sql), r);
    };
    run("INSERT INTO p_states (id, name) VALUES (?, ?)", {{1, "استان يك"}, {2, "استان دو"}});
    run("INSERT INTO b_regions (code, name, state_id) VALUES (?, ?, ?)",
        {{1301, "ناحيه يك", 1}, {1302, "ناحيه دو", 1}, {1401, "ناحيه ديگر", 2}});
    run("INSERT INTO al_education_years (id, name, item_id) VALUES (?, ?, ?)",
        {{6, "1405-1406", 1405}});
    // Units 501 and 502 share a region, 503 lies in another region of the same province and 601 in
    // the other province, so a test can tell the scopes of unit, region and province apart.
    run("INSERT INTO b_orgs (id, name, region_id, state_id, section_id) VALUES (?, ?, ?, ?, ?)",
        {{501, "دبيرستان فردوسي", 1301, 1, 2},
         {502, "دبستان سعدي", 1301, 1, 1},
         {503, "دبيرستان حافظ", 1302, 1, 2},
         {601, "دبيرستان خيام", 1401, 2, 2}});
    run("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna, f_jnc) VALUES (?, ?, ?, ?, ?)",
        {{9001, "علي", "احمدي", 1301, 1}, {9002, "زهرا", "كريمي", 1301, 2}});
    run("INSERT INTO al_users (id, usercode, name) VALUES (?, ?, ?)", {{3, "karbar1", "كاربر"}});
}

inline qint64 LettersDbTest::addHeader(qint64 person, int region, int year,
                                       const QVariant& letterNo)
{
    const qint64 id = m_nextHead++;
    a().exec(
        QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, region_id, "
                       "state_id, letterno, isconfirmed) VALUES (?, ?, ?, ?, 1, ?, 0)"),
        {id, person, year, region, letterNo});
    return id;
}

inline qint64 LettersDbTest::addRow(qint64 hid, qint64 org, int post, const QVariant& field,
                                    int group, int hours, const QDate& start, const QDate& end,
                                    int tovra, bool confirmed)
{
    const qint64 id = m_nextRow++;
    a().exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, org_id, post_id, "
                            "train_field_id, train_group_id, train_type_id, hours, start_date, "
                            "end_date, status_in_tovra, isconfirmed) "
                            "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
             {id, hid, org, post, field, group, hours, start, end, tovra, confirmed ? 1 : 0});
    return id;
}

inline void LettersDbTest::addNeed(const QVariant& org, int group, double hours,
                                   const QVariant& post, int region, int year)
{
    a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                            "year_id, grp, hours) VALUES (?, ?, ?, ?, ?, 1, ?)"),
             {region, org, post, group, year, hours});
}

inline void LettersDbTest::addRule(int priority, int code, const QString& message,
                                   const QVariant& region, const QVariant& state,
                                   const QStringList& conditions, const QVariant& from,
                                   const QVariant& thru)
{
    // The list is padded to exactly four values, and an empty text becomes null. For example {"",
    // "x"} gives null, "x", null, null; entries after the fourth are ignored.
    QVariantList c;
    for (int i = 0; i < 4; ++i)
        c << (i < conditions.size() && !conditions.at(i).isEmpty() ? QVariant(conditions.at(i))
                                                                   : QVariant());
    // The last four columns take c[0] to c[3] by position, so their order here must stay that of
    // the conditions list.
    a().exec(
        QStringLiteral("INSERT INTO b_signrules (id, priority, errorcode, errormessage, region_id, "
                       "state_id, fromdate, thrudate, signsqltext, signdsqltext, "
                       "personelsqltext, orgsqltext) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {m_nextRule++, priority, code, message, region, state, from, thru, c[0], c[1], c[2], c[3]});
}

inline db::Rows LettersDbTest::check(const CheckArgs& args)
{
    return a().call(QStringLiteral("SP_CheckRules"), args.args()).rows();
}

inline QStringList LettersDbTest::messages(const CheckArgs& args)
{
    const db::Rows rows = check(args);
    QStringList out;
    for (int i = 0; i < rows.size(); ++i)
        out << rows[i].text(QStringLiteral("Message"));
    return out;
}

} // namespace rztest
