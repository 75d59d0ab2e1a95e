/*
 * Tests SP_CheckRules, the server procedure that checks one letter row and returns a line for each
 * objection: dates outside the school year, a user's limits, stored rules that fire, and
 * conditions that cannot run. A test fills a CheckArgs, whose defaults describe a row that passes,
 * changes the fields it is about, and compares the returned types or messages. Rule conditions are
 * SQL text from the database, so many tests check that they run read-only, within a time limit and
 * without spoiling the other rules' answers. Further tests cover batch scopes, which keep answers
 * between checks on one connection.
 */
#include "db/db_error.h"
#include "letters_fixture.h"
#include "server/common/condition_sql.h"
#include "server/common/lookup_memo.h"
#include "server/common/typed_condition.h"
#include "server/letters/sign_check.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>

using namespace rztest;

class CheckRulesTest : public LettersDbTest
{
protected:
    // Reduces a check to the Type of each result row, in order. An empty list means the row
    // passed, and comparing with a one-element list also rules out extra objections.
    QList<int> types(const CheckArgs& args)
    {
        const db::Rows rows = check(args);
        QList<int> out;
        for (int i = 0; i < rows.size(); ++i)
            out << int(rows[i].integer(QStringLiteral("Type")));
        return out;
    }
};
RZ_INSTANTIATE_DB_TEST(CheckRulesTest);

TEST_P(CheckRulesTest, CleanRowPassesWithTheOneResultSchema)
{
    // The column list is complete even with no rows, so a caller can read the schema of a passing
    // check.
    const db::Rows rows = check(CheckArgs{});
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(rows.columns, (QStringList{"Number", "PersonCode", "PersonName", "OrgCode", "OrgName",
                                         "PostTitle", "Message", "Type", "id"}));
}

TEST_P(CheckRulesTest, UnknownParameterIsAnError)
{
    db::ProcArgs args = CheckArgs{}.args();
    args.push_back({QStringLiteral("@Dhour"), 3});
    // An argument name the procedure does not know must fail the call, otherwise a misspelt
    // argument would go unnoticed.
    EXPECT_THROW(a().call(QStringLiteral("SP_CheckRules"), args), db::DbError);
}

TEST_P(CheckRulesTest, ErrorRowsNameLetterPersonUnitAndPost)
{
    // addRule takes priority, code, message, region and state, then the conditions in the order
    // header, row, person, unit. The default row has 24 hours, so SD.hours > 20 fires.
    addRule(1, 7, QStringLiteral("پيغام"), 1301, 1, {QString(), QStringLiteral("SD.hours > 20")});
    CheckArgs c;
    c.letterNo = QStringLiteral("1301/ب 4 ");
    c.signId = 77;
    const db::Rows rows = check(c);
    ASSERT_EQ(rows.size(), 1);
    const db::Row r = rows[0];
    EXPECT_EQ(r.text("Number"), QStringLiteral("1301/ب 4 "));
    EXPECT_EQ(r.integer("PersonCode"), 9001);
    EXPECT_EQ(r.text("PersonName"), QStringLiteral("علي احمدي"));
    EXPECT_EQ(r.integer("OrgCode"), 501);
    EXPECT_EQ(r.text("OrgName"), QStringLiteral("دبيرستان فردوسي"));
    EXPECT_EQ(r.text("PostTitle"), QStringLiteral("دبير"));
    EXPECT_EQ(r.text("Message"), QStringLiteral("پيغام"));
    EXPECT_EQ(r.integer("Type"), server::RuleBroken);
    // signId comes back as id, so a caller can tie the objection to its row.
    EXPECT_EQ(r.integer("id"), 77);
}

TEST_P(CheckRulesTest, SchoolYearBoundsRefuseWhatLeavesTheYear)
{
    struct Case {
        const char* start;
        const char* end;
        bool passes;
    } cases[] = {
        {"2026/09/23", "2027/09/22", true},          // 1405/07/01 .. 1406/06/31
        {"2026/10/01 08:30:00", "2027/01/01", true}, // date text with a time
        {"2026-09-23", "2027-09-22", true},          // ISO text
        {"2026/09/22", "2027/09/22", false},         // a day before 07/01
        {"2026/09/23", "2027/09/23", false},         // a day after 06/31
        {"", "2027/09/22", false},                   // no start
        {"2026/09/23", "", false},                   // no end
        {"2025/09/23", "2026/09/22", false},         // the year before
    };
    for (const Case& k : cases) {
        CheckArgs c;
        c.start = QLatin1String(k.start);
        c.end = QLatin1String(k.end);
        const QList<int> t = types(c);
        EXPECT_EQ(t.isEmpty(), k.passes) << k.start << " " << k.end;
        if (!k.passes) {
            // A date problem gives exactly one objection, even where a bound is missing.
            EXPECT_EQ(t, QList<int>{server::OutsideSchoolYear}) << k.start;
        }
    }
}

TEST_P(CheckRulesTest, SchoolYearOfAnUnknownYearComesFromTheGivenBounds)
{
    CheckArgs c;
    c.yearId = 99;
    // Year 99 is not on file, so the bounds passed with the call decide. Without them the row is
    // refused rather than let through.
    EXPECT_EQ(types(c), QList<int>{server::OutsideSchoolYear}); // no year, no bounds
    c.startYear = QStringLiteral("2026/09/23");
    c.endYear = QStringLiteral("2027/09/22");
    EXPECT_TRUE(types(c).isEmpty());
    // The given year starts on 2026/09/23, so the first of September lies before it.
    c.start = QStringLiteral("2026/09/01");
    EXPECT_EQ(types(c), QList<int>{server::OutsideSchoolYear});
}

// --- user letter limits ---

TEST_P(CheckRulesTest, UserLimitsRefuseWhatLiesOutsideThem)
{
    // The three texts limit the post, the unit and the person for user 3, and a row has to satisfy
    // all of them. Each variation below breaks one limit and leaves the others met.
    a().exec(QStringLiteral("INSERT INTO al_userrolesignreclimit (user_id, postsqlstr, orgsqlstr, "
                            "personnelsqlstr) VALUES (3, ?, ?, ?)"),
             {QStringLiteral("OP.train_group_id IS NULL OR OP.id = 2"),
              QStringLiteral("O.region_id = 1301"), QStringLiteral("P.f_jnc = 1")});
    EXPECT_TRUE(types(CheckArgs{}).isEmpty());

    CheckArgs otherUnit;
    otherUnit.orgId = 601; // region 1401
    EXPECT_EQ(types(otherUnit), QList<int>{server::OutsideUserLimits});

    CheckArgs otherPost;
    otherPost.dPostId = 3; // head of school, group 53
    EXPECT_EQ(types(otherPost), QList<int>{server::OutsideUserLimits});

    CheckArgs otherPerson;
    otherPerson.personnelId = 9002;
    EXPECT_EQ(types(otherPerson), QList<int>{server::OutsideUserLimits});

    CheckArgs otherUser; // no limits
    otherUser.userId = 1;
    otherUser.orgId = 601;
    EXPECT_TRUE(types(otherUser).isEmpty());
}

TEST_P(CheckRulesTest, LimitThatCannotRunRefusesTheRow)
{
    // Unknown column, second statement, stray placeholder and unclosed quote: a limit that cannot
    // be evaluated refuses the row, so a broken limit does not widen what the user may do.
    for (const char* bad :
         {"O.no_such_column = 1", "1 = 1; DELETE FROM b_orgs", "O.id = ?", "O.name = 'x"}) {
        a().exec(QStringLiteral("DELETE FROM al_userrolesignreclimit"));
        a().exec(QStringLiteral(
                     "INSERT INTO al_userrolesignreclimit (user_id, orgsqlstr) VALUES (3, ?)"),
                 {QLatin1String(bad)});
        EXPECT_EQ(types(CheckArgs{}), QList<int>{server::ConditionFailed}) << bad;
    }
    // All four units are still there, so the DELETE behind the semicolon did not run.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt(), 4);
}

// --- user rules ---

TEST_P(CheckRulesTest, UserRuleFiresOnlyInItsScope)
{
    // Regions 1301 and 1302 belong to state 1 and region 1401 to state 2. A rule's region is a
    // single region, or 0 or 1000 for the whole state, and region 1000 with state 0 reaches all
    // three.
    struct Case {
        QVariant region, state;
        bool in1301, in1302, in1401;
    } cases[] = {
        {1301, 1, true, false, false},              // the region's own rule
        {0, 1, true, true, false},                  // the province's rule
        {1000, 1, true, true, false},               // shared by the province's regions
        {1000, 0, true, true, true},                // the central site's rule
        {QVariant(), QVariant(), true, true, true}, // no scope
        {1401, 2, false, false, true},
        {0, 2, false, false, true},
    };
    const QString sd = QStringLiteral("SD.hours > 0");
    for (const Case& k : cases) {
        a().exec(QStringLiteral("DELETE FROM b_signrules"));
        addRule(1, 11, QStringLiteral("r"), k.region, k.state, {QString(), sd});
        struct Where {
            int region;
            qint64 org;
            bool expected;
        } where[] = {{1301, 501, k.in1301}, {1302, 503, k.in1302}, {1401, 601, k.in1401}};
        for (const Where& w : where) {
            CheckArgs c;
            c.regionId = w.region;
            c.thisRegion = w.region;
            c.orgId = w.org;
            // Comparing the two truth values checks both directions: the rule fires where it
            // should and stays silent elsewhere.
            EXPECT_EQ(types(c) == QList<int>{server::RuleBroken}, w.expected)
                << "rule " << k.region.toString().toStdString() << "/"
                << k.state.toString().toStdString() << " in " << w.region;
        }
    }
}

TEST_P(CheckRulesTest, UserRuleFiresOnlyWhileValidOnTheRowsStart)
{
    // The row starts on 2026/09/23 by default. A rule from that day through that day fires, one
    // from the 24th or through the 22nd does not, and a null end leaves that side open.
    struct Case {
        QVariant from, thru;
        bool fires;
    } cases[] = {
        {QDate(2026, 9, 1), QDate(2027, 6, 1), true},
        {QDate(2026, 9, 23), QDate(2026, 9, 23), true}, // both ends included
        {QDate(2026, 9, 24), QVariant(), false},
        {QVariant(), QDate(2026, 9, 22), false},
        {QVariant(), QVariant(), true},
    };
    for (const Case& k : cases) {
        a().exec(QStringLiteral("DELETE FROM b_signrules"));
        addRule(1, 12, QStringLiteral("r"), 1301, 1, {QString(), QStringLiteral("1 = 1")}, k.from,
                k.thru);
        EXPECT_EQ(!check(CheckArgs{}).isEmpty(), k.fires)
            << k.from.toString().toStdString() << " " << k.thru.toString().toStdString();
    }
}

TEST_P(CheckRulesTest, RuleFiresWhenAllItsConditionsHoldOverHeaderRowPersonAndUnit)
{
    // SH: the header as it would be; SD: the row; P: the person; O: the unit.
    addRule(1, 21, QStringLiteral("header"), 1301, 1, {QStringLiteral("SH.hours > 30")});
    addRule(
        2, 22, QStringLiteral("row"), 1301, 1,
        {QString(), QStringLiteral("SD.train_field_id = 202 AND SD.start_date > SH.post_date")});
    addRule(3, 23, QStringLiteral("person"), 1301, 1,
            {QString(), QString(), QStringLiteral("P.f_jnc = 2")});
    // Two conditions of one rule must hold together: post 2 alone is not enough, the unit's
    // section must also differ from 1.
    addRule(4, 24, QStringLiteral("unit and row"), 1301, 1,
            {QString(), QStringLiteral("SD.post_id = 2"), QString(),
             QStringLiteral("O.section_id <> 1")});
    // A rule without any condition selects nothing.
    addRule(5, 25, QStringLiteral("empty"), 1301, 1, {});

    EXPECT_TRUE(messages(CheckArgs{}).isEmpty());

    CheckArgs header;
    header.hours = 31;
    EXPECT_EQ(messages(header), QStringList{"header"});

    // The post date 2026/09/01 lies before the start 2026/09/23, so the comparison holds; with
    // equal dates it does not.
    CheckArgs row;
    row.fieldId = 202;
    row.postDate = QStringLiteral("2026/09/01");
    EXPECT_EQ(messages(row), QStringList{"row"});
    row.postDate = QStringLiteral("2026/09/23"); // not before the start
    EXPECT_TRUE(messages(row).isEmpty());

    CheckArgs person;
    person.personnelId = 9002;
    EXPECT_EQ(messages(person), QStringList{"person"});

    CheckArgs unit;
    unit.dPostId = 2;
    EXPECT_EQ(messages(unit), QStringList{"unit and row"}); // unit 501 is not primary
    unit.orgId = 502;
    EXPECT_TRUE(messages(unit).isEmpty());

    // Copying header keeps its 31 hours, so rules 21 and 23 both fire and come back in priority
    // order.
    CheckArgs all = header;
    all.personnelId = 9002;
    EXPECT_EQ(messages(all), (QStringList{"header", "person"}));
}

TEST_P(CheckRulesTest, RulesComeInOrderOfPriorityThenCode)
{
    // Priority 1 puts a first; the two rules of priority 2 follow by code, 3 before 5, so c comes
    // before b. Neither the order of insertion nor the wider scope of c plays a part.
    addRule(2, 5, QStringLiteral("b"), 1301, 1, {QString(), QStringLiteral("1 = 1")});
    addRule(1, 9, QStringLiteral("a"), 1301, 1, {QString(), QStringLiteral("1 = 1")});
    addRule(2, 3, QStringLiteral("c"), 1000, 0, {QString(), QStringLiteral("1 = 1")});
    EXPECT_EQ(messages(CheckArgs{}), (QStringList{"a", "c", "b"}));
}

TEST_P(CheckRulesTest, ConditionThatFailsToRunIsAnErrorNamingItsRule)
{
    addRule(1, 31, QStringLiteral("bad column"), 1301, 1,
            {QString(), QStringLiteral("SD.no_such = 1")});
    addRule(2, 32, QStringLiteral("two statements"), 1301, 1,
            {QString(), QStringLiteral("1 = 1; DELETE FROM b_orgs")});
    addRule(3, 33, QStringLiteral("placeholder"), 1301, 1,
            {QString(), QStringLiteral("SD.hours = ?")});
    // The semicolon and the question mark stand inside a string literal, so they are neither a
    // second statement nor a placeholder, and the rule runs.
    addRule(4, 34, QStringLiteral("fires"), 1301, 1,
            {QString(), QStringLiteral("SD.licensecode IS NULL AND 'a;?' <> ''")});
    const db::Rows rows = check(CheckArgs{});
    ASSERT_EQ(rows.size(), 4);
    // The failing rules have priorities 1 to 3 and codes 31 to 33, so row i must name code 31 + i.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].integer("Type"), server::ConditionFailed);
        EXPECT_TRUE(rows[i].text("Message").contains(QString::number(31 + i)))
            << rows[i].text("Message").toStdString();
    }
    EXPECT_EQ(rows[3].text("Message"), QStringLiteral("fires"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt(), 4);
}

TEST_P(CheckRulesTest, ConditionThatTriesToWriteChangesNothing)
{
    if (backend() == Backend::PostgreSQL) {
        a().exec(QStringLiteral("CREATE SEQUENCE rz_probe"));
        // The write hides inside a function call, so the condition's text looks like a plain
        // comparison. SQLite has no stored functions of this kind, so the case runs on PostgreSQL
        // only.
        a().exec(
            QStringLiteral("CREATE FUNCTION rz_write() RETURNS integer AS "
                           "'INSERT INTO b_tovra_states (id, name) VALUES (77, ''x'') RETURNING 1' "
                           "LANGUAGE sql"));
        addRule(1, 41, QStringLiteral("insert"), 1301, 1,
                {QString(), QStringLiteral("rz_write() = 1")});
        addRule(2, 42, QStringLiteral("sequence"), 1301, 1,
                {QString(), QStringLiteral("nextval('rz_probe') > 0")});
    }
    addRule(3, 43, QStringLiteral("delete"), 1301, 1,
            {QString(), QStringLiteral("1 = 1; DELETE FROM b_tovra_states")});
    const db::Rows rows = check(CheckArgs{});
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].integer("Type"), server::ConditionFailed)
            << rows[i].text("Message").toStdString();
    EXPECT_EQ(rows.size(), backend() == Backend::PostgreSQL ? 3 : 1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_tovra_states")).toInt(), 7);
    // A PostgreSQL sequence does not go back on rollback, so a first value of 1 here shows that
    // the condition did not advance it.
    if (backend() == Backend::PostgreSQL) {
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT nextval('rz_probe')")).toInt(), 1);
    }
    // The connection writes again afterwards.
    a().exec(QStringLiteral("INSERT INTO b_tovra_states (id, name) VALUES (78, 'y')"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_tovra_states")).toInt(), 8);
}

// --- modes ---

TEST_P(CheckRulesTest, BatchModeConfirmsAPassingRowAndLetterFormModeDoesNot)
{
    const qint64 hid = addHeader();
    const qint64 row = addRow(hid, 501, 1, 201, 2, 24);
    const auto confirmed = [&] {
        return a()
            .scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_detail WHERE id = ?"),
                    {row})
            .toInt();
    };
    CheckArgs c;
    c.signId = double(row); // the batch sends the id as a float
    c.mode = server::LetterFormMode;
    EXPECT_TRUE(check(c).isEmpty());
    EXPECT_EQ(confirmed(), 0);

    addRule(1, 51, QStringLiteral("r"), 1301, 1, {QString(), QStringLiteral("SD.hours > 30")});
    c.mode = server::BatchMode;
    // 31 hours breaks the rule and the row stays unconfirmed; 24 hours passes and batch mode sets
    // isconfirmed to 1.
    c.dHours = 31;
    EXPECT_EQ(check(c).size(), 1);
    EXPECT_EQ(confirmed(), 0);

    c.dHours = 24;
    EXPECT_TRUE(check(c).isEmpty());
    EXPECT_EQ(confirmed(), 1);
}

TEST_P(CheckRulesTest, BatchConfirmationBelongsToTheCallersTransaction)
{
    const qint64 row = addRow(addHeader(), 501, 1, 201, 2, 24);
    CheckArgs c;
    c.signId = row;
    c.mode = server::BatchMode;
    {
        // The check joins the caller's open transaction, so its confirmation disappears together
        // with the rest when the block ends without a commit.
        db::Tx tx(a());
        EXPECT_TRUE(check(c).isEmpty());
    } // rolled back
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_detail WHERE id = ?"),
                   {row})
            .toInt(),
        0);
}

TEST_P(CheckRulesTest, ConditionsRunReadOnlyWithATimeOut)
{
    // A condition reads no setting of the server: the function is refused by name.
    addRule(1, 61, QStringLiteral("guarded"), 1301, 1,
            {QString(), QStringLiteral("current_setting('transaction_read_only') = 'on' "
                                       "AND current_setting('statement_timeout') = '5s'")});
    // The refusal of rule 61 does not stop the run: rule 62 still gives its answer.
    addRule(2, 62, QStringLiteral("runs"), 1301, 1, {QString(), QStringLiteral("1 = 1")});
    EXPECT_EQ(messages(CheckArgs{}),
              (QStringList{QStringLiteral("شرط قانون با كد خطاي 61 قابل اجرا نيست : ") +
                               server::conditionFunctionRefusal(QStringLiteral("current_setting")),
                           QStringLiteral("runs")}));
    // And off again afterwards.
    if (backend() == Backend::PostgreSQL) {
        // A leftover read-only mode or time limit would hit the caller's later statements; a
        // statement_timeout of 0 means no limit.
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT current_setting('transaction_read_only')"))
                      .toString(),
                  QStringLiteral("off"));
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT current_setting('statement_timeout')")).toString(),
            QStringLiteral("0"));
    }
}

TEST_P(CheckRulesTest, ConditionThatNeverEndsIsStoppedAndNamesItsRule)
{
    // Persons enough that six of them in a row outlast the limit.
    for (int i = 0; i < 60; ++i)
        a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES (?, "
                                "'n', 'f', 1301)"),
                 {880000 + i});
    // The 60 added persons alone give 60 to the sixth power, about 46.7 billion combinations, and
    // their positive codes cannot add up to less than 0, so EXISTS finds no early match among
    // them.
    addRule(1, 71, QStringLiteral("endless"), 1301, 1,
            {QString(), QStringLiteral("EXISTS (SELECT 1 FROM p_master_1 a1, p_master_1 a2, "
                                       "p_master_1 a3, p_master_1 a4, p_master_1 a5, p_master_1 a6 "
                                       "WHERE a1.f_cod + a2.f_cod + a3.f_cod + a4.f_cod + a5.f_cod "
                                       "+ a6.f_cod < 0)")});
    addRule(2, 72, QStringLiteral("fires"), 1301, 1, {QString(), QStringLiteral("1 = 1")});
    QElapsedTimer clock;
    clock.start();
    const db::Rows rows = check(CheckArgs{});
    // The whole check, rule 72 included, has to end within three time limits.
    EXPECT_LT(clock.elapsed(), 3 * server::kConditionTimeoutMs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].integer("Type"), server::ConditionFailed);
    EXPECT_TRUE(rows[0].text("Message").contains(QStringLiteral("71")))
        << rows[0].text("Message").toStdString();
    EXPECT_TRUE(rows[0].text("Message").contains(QStringLiteral("متوقف شد")))
        << rows[0].text("Message").toStdString();
    EXPECT_EQ(rows[1].text("Message"), QStringLiteral("fires"));
    // the limit ends with the check: a long statement of the caller is not stopped
    EXPECT_EQ(a().scalar(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                        "FROM r WHERE n < 200000) SELECT COUNT(*) FROM r"))
                  .toInt(),
              200000);
}

TEST_P(CheckRulesTest, ReadOnlyScopeRefusesEveryWrite)
{
    const char* const writes[] = {
        "INSERT INTO b_tovra_states (id, name) VALUES (79, 'z')",
        "DELETE FROM b_tovra_states WHERE id > ?",
        "UPDATE b_tovra_states SET name = 'w'",
        "CREATE TABLE rz_probe_t (v INTEGER)",
    };
    {
        // The scope ends with its block, so the DELETE after it, refused inside, goes through and
        // empties the table from 7 rows to 0.
        db::ReadOnlyRun scope(a(), server::kConditionTimeoutMs);
        for (const char* sql : writes) {
            EXPECT_THROW(scope.exists(QString::fromLatin1(sql), {0}), db::DbError) << sql;
            // Refused twice: a statement kept from the first try is refused again.
            EXPECT_THROW(scope.exists(QString::fromLatin1(sql), {0}), db::DbError) << sql;
        }
        // Reading still works after eight refusals, so a refused write does not spoil the scope.
        EXPECT_TRUE(scope.exists(QStringLiteral("SELECT 1 FROM b_tovra_states WHERE id > ?"), {0}));
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_tovra_states")).toInt(), 7);
    a().exec(QStringLiteral("DELETE FROM b_tovra_states WHERE id > ?"), {0});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_tovra_states")).toInt(), 0);
}

TEST_P(CheckRulesTest, ManyRulesGiveTheSameAnswersTogetherAsAlone)
{
    // Rules that run in one statement, rules that cannot, and one that fails among them:
    // each answers in its place, as it does when it is the only rule.
    struct Rule {
        const char* condition;
        const char* expected; // message, or "!" for a condition that cannot run
    } rules[] = {
        {"SD.hours > 10", "fires"},
        {"SD.hours > 100", nullptr},
        {"SD.no_such = 1", "!"},
        {"SD.hours > 10 -- a comment", "fires"},
        {"(SD.hours > 10) AND ('a)' <> '')", "fires"},
        {"CAST('x' AS INTEGER) = 0 OR SD.hours > 10", "fires"},
        {"SD.hours IN (SELECT 24)", "fires"},
        {"SD.hours = 1 /* none */", nullptr},
        {"1 = 1; DELETE FROM b_orgs", "!"},
        {"SD.hours < 0", nullptr},
    };
    // Answers of each rule run by itself, in the order of the array; a rule that did not fire adds
    // an empty string.
    QStringList alone;
    int code = 70;
    for (const Rule& r : rules) {
        a().exec(QStringLiteral("DELETE FROM b_signrules"));
        addRule(1, code, QStringLiteral("fires"), 1301, 1,
                {QString(), QString::fromUtf8(r.condition)});
        const db::Rows rows = check(CheckArgs{});
        ASSERT_LE(rows.size(), 1) << r.condition;
        const QString got = rows.isEmpty() ? QString()
                            : rows[0].integer("Type") == server::ConditionFailed
                                ? QStringLiteral("!")
                                : rows[0].text("Message");
        if (QString::fromUtf8(r.condition).startsWith(QLatin1String("CAST"))) {
            alone << got; // backends differ on the cast; the same answer together is asked
        } else {
            EXPECT_EQ(got, r.expected ? QString::fromUtf8(r.expected) : QString()) << r.condition;
            alone << got;
        }
        ++code;
    }
    a().exec(QStringLiteral("DELETE FROM b_signrules"));
    code = 70;
    for (const Rule& r : rules) {
        // The code serves as priority too, so the results come back in the order of the array.
        addRule(code, code, QStringLiteral("fires"), 1301, 1,
                {QString(), QString::fromUtf8(r.condition)});
        ++code;
    }
    QStringList together;
    const db::Rows rows = check(CheckArgs{});
    for (int i = 0; i < rows.size(); ++i)
        together << (rows[i].integer("Type") == server::ConditionFailed ? QStringLiteral("!")
                                                                        : rows[i].text("Message"));
    // A rule that does not fire leaves no row in the joint run, so its empty answer is taken out
    // before comparing. Of the ten rules three stay silent, which leaves seven answers: the
    // comparison catches a lost, doubled or misplaced one.
    alone.removeAll(QString());
    EXPECT_EQ(together, alone);
}

TEST_P(CheckRulesTest, RuleEditedBetweenTwoChecksIsSeenByTheSecond)
{
    addRule(1, 81, QStringLiteral("first"), 1301, 1, {QString(), QStringLiteral("SD.hours > 10")});
    addRule(2, 82, QStringLiteral("second"), 1301, 1, {QString(), QStringLiteral("SD.hours > 10")});
    EXPECT_EQ(messages(CheckArgs{}),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // The row's 24 hours pass 10 but not 100, so the edited rule falls silent. Outside a batch
    // scope each check must read the rules afresh.
    a().exec(QStringLiteral("UPDATE b_signrules SET signdsqltext = ? WHERE errorcode = 81"),
             {QStringLiteral("SD.hours > 100")});
    EXPECT_EQ(messages(CheckArgs{}), QStringList{QStringLiteral("second")});
    a().exec(QStringLiteral("UPDATE b_signrules SET errormessage = ? WHERE errorcode = 82"),
             {QStringLiteral("changed")});
    EXPECT_EQ(messages(CheckArgs{}), QStringList{QStringLiteral("changed")});
    a().exec(QStringLiteral("DELETE FROM b_signrules WHERE errorcode = 82"));
    EXPECT_TRUE(messages(CheckArgs{}).isEmpty());
}

TEST(ConditionText, SelfContainedConditionsAreToldApart)
{
    // A condition that shares a statement with others must not reach outside its own brackets. The
    // case a = 1) OR (b = 2 has as many opening as closing brackets, yet closes one it did not
    // open, so counting is not enough. Brackets and comment marks inside plain quotes do no harm;
    // real comments, dollar quotes, E strings, semicolons and placeholders are turned down.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"SD.hours > 1", true},
        {"(a = 1) AND (b IN (1, 2))", true},
        {"name = ')(' AND x = 1", true},
        {"a = 1) OR (b = 2", false},
        {"(a = 1", false},
        {"a = 1 -- note", false},
        {"a = 1 /* note */", false},
        {"a = $$x$$", false},
        {"a = E'\\\\'", false},
        {"a = '--' AND b = '/*'", true},
        {"a = 1; DELETE FROM t", false},
        {"a = ?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::isSelfContainedCondition(QString::fromUtf8(c.text)), c.expected)
            << c.text;
}

TEST_P(CheckRulesTest, ConditionsSeeTheStoredRowAndItsHeader)
{
    const qint64 other = addHeader(); // the person's first header of the year
    const qint64 hid = addHeader();
    // The row hangs on the second header, hid, so the cases can tell the row's own header from the
    // person's first one.
    const qint64 row = addRow(hid, 501, 1, 201, 2, 24);
    a().exec(QStringLiteral("UPDATE b_significations_detail SET usenorms = 1, licensecode = 'L7', "
                            "status_id = 3, region_id = 1301 WHERE id = ?"),
             {row});
    a().exec(QStringLiteral("UPDATE b_significations_head SET state_id = 4, status_id = 5, "
                            "isconfirmed = 1 WHERE id = ?"),
             {hid});
    const struct {
        const char* condition;
        bool stored; // fires for the stored row
        bool fresh;  // fires for a new row of the person (no id): the person's first header
    } cases[] = {
        {"SD.usenorms = 1 AND SD.licensecode = 'L7' AND SD.status_id = 3", true, false},
        {"SD.region_id = 1301", true, false},
        {"SD.usenorms = 0 AND SD.licensecode IS NULL AND SD.region_id IS NULL", false, true},
        {"SH.state_id = 4 AND SH.status_id = 5 AND SH.isconfirmed = 1", true, false},
        {"SH.state_id = 1 AND SH.isconfirmed = 0", false, true},
        {"SD.hid = SH.id", true, true},
        {"SH.id = SD.hid AND SD.id = 0", false, true},
        {"SD.hours = 24 AND SH.hours = 24 AND SH.personnel_id = 9001", true, true},
    };
    for (const auto& k : cases) {
        a().exec(QStringLiteral("DELETE FROM b_signrules"));
        addRule(1, 91, QStringLiteral("r"), 1301, 1, {QString(), QLatin1String(k.condition)});
        CheckArgs stored;
        // With an id the check reads the stored row and its header; without one SD.id is 0 and SH
        // is the first header. The first case, asking for usenorms = 1, therefore fires for the
        // stored row alone.
        stored.signId = row;
        EXPECT_EQ(types(stored) == QList<int>{server::RuleBroken}, k.stored) << k.condition;
        EXPECT_EQ(types(CheckArgs{}) == QList<int>{server::RuleBroken}, k.fresh) << k.condition;
    }
    EXPECT_EQ(other, 1); // the fresh row's header above is this one, not `hid`
    addRule(2, 92, QStringLiteral("first header"), 1301, 1,
            {QStringLiteral("SH.id = %1").arg(other)});
    EXPECT_TRUE(messages(CheckArgs{}).contains(QStringLiteral("first header")));
}

TEST_P(CheckRulesTest, BatchScopeReadsRulesOnceWhileTheLetterFormStaysCurrent)
{
    CheckArgs batch;
    batch.mode = server::BatchMode;
    CheckArgs form;
    form.mode = server::LetterFormMode;
    {
        server::BatchLookupScope scope(a());
        EXPECT_TRUE(types(batch).isEmpty());
        addRule(1, 93, QStringLiteral("new"), 1301, 1, {QString(), QStringLiteral("SD.hours > 0")});
        EXPECT_TRUE(types(batch).isEmpty()) << "the batch keeps the rules it read first";
        EXPECT_EQ(types(form), QList<int>{server::RuleBroken});
    }
    EXPECT_EQ(types(batch), QList<int>{server::RuleBroken}) << "a new batch reads them again";

    // The memo keeps one answer per set of values: a row starting elsewhere reads its own.
    server::BatchLookupScope scope(a());
    // The rule now starts on 2026/10/01. The default start 2026/09/23 is too early and gets an
    // empty answer, and a row starting on 2026/10/05 must not be served that kept answer.
    a().exec(QStringLiteral("UPDATE b_signrules SET fromdate = ?"), {QDate(2026, 10, 1)});
    EXPECT_TRUE(types(batch).isEmpty());
    batch.start = QStringLiteral("2026/10/05");
    EXPECT_EQ(types(batch), QList<int>{server::RuleBroken});
}

TEST_P(CheckRulesTest, BatchScopesOnOneConnectionMayEndInAnyOrder)
{
    CheckArgs batch;
    batch.mode = server::BatchMode;
    // Held by pointers so that the test decides the order in which the scopes end, which plain
    // locals would fix as last in, first out.
    auto first = std::make_unique<server::BatchLookupScope>(a());
    EXPECT_TRUE(types(batch).isEmpty());
    auto second = std::make_unique<server::BatchLookupScope>(a());
    // The first scope has already read an empty rule list and the second has read nothing yet, so
    // an answer left over from the first would hide this rule.
    addRule(1, 94, QStringLiteral("new"), 1301, 1, {QString(), QStringLiteral("SD.hours > 0")});
    first.reset(); // the older scope ends first
    EXPECT_EQ(types(batch), QList<int>{server::RuleBroken}) << "the second scope read afresh";
    second.reset();
    EXPECT_EQ(types(batch), QList<int>{server::RuleBroken});
    // With both scopes gone the connection has no current scope, so no pointer to an ended one is
    // left behind.
    EXPECT_EQ(server::BatchLookupScope::of(a()), nullptr);
}

TEST_P(CheckRulesTest, ConditionsSeeEveryColumnTheyNameHoweverWritten)
{
    // Each rule names its column in another way; each fires exactly for its value.
    struct Case {
        // sh and sd are the header and row conditions of one rule, and set gives the row the value
        // that makes this rule, and no other, fire.
        const char* sh;
        const char* sd;
        std::function<void(CheckArgs&)> set;
    };
    // Mixed case, quoted names, no spaces, IN, and a subquery that joins SD to itself through
    // rz_key: a column missed in one of these forms would make its rule fail to run or stay
    // silent.
    const Case cases[] = {
        {"SH.LetterNo = 'x 7'", "", [](CheckArgs& c) { c.letterNo = QStringLiteral("x 7"); }},
        {"\"sh\".\"maintrain_type_id\" = 4", "", [](CheckArgs& c) { c.mainTypeId = 4; }},
        {"", "SD.Taraz_Group = 3", [](CheckArgs& c) { c.taraz = 3; }},
        {"", "sd.grp=5", [](CheckArgs& c) { c.grp = 5; }},
        {"", "SD.status_in_personeli IN (7)", [](CheckArgs& c) { c.personeli = 7; }},
        {"SH.lastuser = 77", "", [](CheckArgs& c) { c.userId = 77; }},
        {"", "SD.end_date < '2027-01-01'",
         [](CheckArgs& c) { c.end = QStringLiteral("2026/12/01"); }},
        {"", "EXISTS (SELECT 1 FROM SD x WHERE x.rz_key = SD.rz_key AND x.train_type_id = 9)",
         [](CheckArgs& c) { c.typeId = 9; }},
    };
    int code = 30;
    for (const Case& c : cases) {
        // Codes run from 30 and priorities from 1, and the message carries the code, so the loop
        // below can name the expected rule.
        addRule(code - 29, code, QStringLiteral("rule %1").arg(code), 1301, 1,
                {QString::fromUtf8(c.sh), QString::fromUtf8(c.sd)});
        ++code;
    }
    // With the defaults none of the rules fires, so each later hit comes from the value that set
    // changes.
    EXPECT_TRUE(messages(CheckArgs{}).isEmpty());
    code = 30;
    for (const Case& c : cases) {
        CheckArgs args;
        c.set(args);
        EXPECT_EQ(messages(args), QStringList{QStringLiteral("rule %1").arg(code)}) << c.sh << c.sd;
        ++code;
    }
}
