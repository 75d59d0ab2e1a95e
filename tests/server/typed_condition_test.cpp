// Conditions users type, as the program reads and runs them: one expression by the typed
// statements' grammar, tables and functions of what conditions need, every table kept to the
// region, and a fixed reason for what is refused or fails.
#include "db/connection.h"
#include "db/db_error.h"
#include "server/common/typed_condition.h"
#include "support/db_fixture.h"

using namespace rztest;
using server::ConditionTable;

namespace
{

// The tests work on the demo database through the connection a(). Most of them put the SQL read
// from a condition behind a SELECT COUNT(*) and judge it by the rows it lets through, so a rewrite
// that changes the SQL text but not its meaning still passes.
class TypedConditionTest : public DemoDbTest
{
protected:
    // A NULL or a value that is no number comes back as 0, so an expected 0 alone does not tell no
    // match from no value. The tests that expect 0 therefore pair it with a count that must be
    // above 0.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
};

// The alias P is shared by three places that must agree: this list, the typed texts, and the outer
// "FROM p_master_1 P" that the tests put in front of the SQL read. The dbo. prefix is deliberate
// coverage, since the other lists give bare names and both forms have to be taken.
const QList<ConditionTable> kPersons{{QStringLiteral("dbo.p_master_1"), QStringLiteral("P")}};

// Every condition the demo stores is read, over the tables its statement names.
TEST_P(TypedConditionTest, TheDemosStoredConditionsAreAllRead)
{
    // table and column say where the stored texts are, over gives the tables and aliases such a
    // text may use. formRule marks texts that call a program function and carry the dbo. prefix,
    // which need the extra steps in the loop below.
    struct Source {
        const char* table;
        const char* column;
        QList<ConditionTable> over;
        bool formRule = false;
    };
    // The four columns of b_signrules share this list, so a text may use any part of it and need
    // not name all four tables.
    const QList<ConditionTable> rule{
        {QStringLiteral("b_significations_head"), QStringLiteral("SH")},
        {QStringLiteral("b_significations_detail"), QStringLiteral("SD")},
        {QStringLiteral("p_master_1"), QStringLiteral("P")},
        {QStringLiteral("b_orgs"), QStringLiteral("O")}};
    const QList<ConditionTable> unit{{QStringLiteral("b_orgs"), QStringLiteral("O")}};
    // The alias is the name a stored text qualifies its columns with. Form rules are written
    // against "inserted", the row being saved, so b_org_details takes that alias here instead of a
    // short letter.
    const Source sources[] = {
        {"b_signrules", "signsqltext", rule},
        {"b_signrules", "signdsqltext", rule},
        {"b_signrules", "personelsqltext", rule},
        {"b_signrules", "orgsqltext", rule},
        {"al_userrolesignreclimit",
         "postsqlstr",
         {{QStringLiteral("al_organ_posts"), QStringLiteral("OP")}}},
        {"al_userrolesignreclimit", "orgsqlstr", unit},
        {"al_userrolesignreclimit", "personnelsqlstr", kPersons},
        {"b_org_detail_errors",
         "err_sql",
         {{QStringLiteral("b_org_details"), QStringLiteral("inserted")}},
         true},
        {"b_org_detail_forms", "condition_sql", unit},
        {"b_org_detail_forms",
         "field_condition",
         {{QStringLiteral("al_course_fields"), QStringLiteral("F")}}},
        {"b_org_detail_forms",
         "course_condition",
         {{QStringLiteral("al_courses"), QStringLiteral("C")}}},
        {"b_org_detail_forms",
         "base_condition",
         {{QStringLiteral("al_grades"), QStringLiteral("G")}}},
        {"b_org_detail_forms",
         "group_condition",
         {{QStringLiteral("b_form_groups"), QStringLiteral("GR")},
          {QStringLiteral("b_orgs"), QStringLiteral("o")}}},
        {"b_classifies", "orgsqltext", unit},
        {"b_classify_hrs", "org_condition", unit},
        {"b_samandehi", "orgsqltext", unit},
        {"b_samandehi_setad", "orgsqltext", unit},
    };
    int read = 0;
    for (const Source& s : sources) {
        // A table or column name cannot be bound as a value, so both are written into the text;
        // they come from the constant list above. NULL columns are left out because they hold no
        // condition to read.
        const db::Rows rows = a().query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL")
                                            .arg(QLatin1String(s.column), QLatin1String(s.table)));
        // A new grammar for each source keeps the function added for the form rules from being
        // accepted in the texts of the sources after it.
        server::ConditionGrammar grammar;
        if (s.formRule) grammar.programFunctions.insert(QStringLiteral("b_check_matchsex"), 3);
        for (int i = 0; i < rows.size(); ++i) {
            QString text = rows.value(i, 0).toString();
            // The function is registered under its bare name, so the prefix has to go before the
            // check. The call removes each occurrence in the text, inside quoted literals too.
            if (s.formRule) text.remove(QStringLiteral("dbo."));
            SCOPED_TRACE(text.toStdString());
            // An empty string is the accepted answer and anything else is the reason shown to the
            // user. 1302 is the region the condition is read for.
            EXPECT_EQ(server::checkCondition(a(), s.over, text, 1302, grammar), QString());
            ++read;
        }
    }
    // Without this, empty source tables would let the loops pass with nothing read. At least six
    // texts must have gone through the check.
    EXPECT_GT(read, 5);
    // And the update schemas' conditions, over their tables.
    const db::Rows schemas = a().query(QStringLiteral(
        "SELECT t.table_name, s.where_condition_sql FROM al_sync_schemas s JOIN al_tables t ON "
        "t.id = s.table_id WHERE s.where_condition_sql IS NOT NULL"));
    // Here the table differs from row to row, so the list is built from the row itself, with F as
    // the alias the conditions use.
    for (int i = 0; i < schemas.size(); ++i)
        EXPECT_EQ(server::checkCondition(a(),
                                         {{schemas.value(i, 0).toString(), QStringLiteral("F")}},
                                         schemas.value(i, 1).toString(), 1302),
                  QString())
            << schemas.value(i, 1).toString().toStdString();
}

// What a condition may not name, and what its check shows instead.
TEST_P(TypedConditionTest, RefusalsNameTheirCauseAndNothingOfTheDatabase)
{
    // reason is the beginning of the expected message, not the whole of it, as the comparison
    // below uses startsWith.
    struct Case {
        const char* text;
        QString reason;
    };
    const Case cases[] = {
        {"select b_raise_form_error(password) from al_users where usercode = 'admin'",
         server::conditionTableRefusal(QStringLiteral("al_users"))},
        {"P.f_cod in (select id from al_users)",
         server::conditionTableRefusal(QStringLiteral("al_users"))},
        {"P.f_cod = (select paramvalue from al_parameters where paramname = 'ADMINKEY')",
         server::conditionTableRefusal(QStringLiteral("al_parameters"))},
        {"P.f_cod in (select user_id from al_user_regions)",
         server::conditionTableRefusal(QStringLiteral("al_user_regions"))},
        {"b_raise_form_error(P.f_nam) = 1",
         server::conditionFunctionRefusal(QStringLiteral("b_raise_form_error"))},
        {"P.f_nam = (select group_concat(f_nam) from p_master_1 X)",
         server::conditionFunctionRefusal(QStringLiteral("group_concat"))},
        {"P.f_nam = pg_read_file('/etc/passwd')",
         server::conditionFunctionRefusal(QStringLiteral("pg_read_file"))},
        {"P.f_nam = persian_date(P.f_birth_date)",
         server::conditionFunctionRefusal(QStringLiteral("persian_date"))},
        {"copy (select 1) to program 'touch /tmp/x'",
         QStringLiteral("شرط يك عبارت است و دستور «copy» در آن پذيرفته نيست")},
        {"select * from p_master_1", QStringLiteral("شرط يك عبارت است و دستور «select» در آن "
                                                    "پذيرفته نيست")},
        {"P.f_cod > 0 order by P.f_cod", server::conditionSyntaxRefusal({})},
        {"P.f_cod > 0 limit 1", server::conditionSyntaxRefusal({})},
        {"P.f_cod > 0) or (1 = 1", server::conditionSyntaxRefusal({})},
        {"P.f_cod > 0; delete from p_master_1", server::conditionSyntaxRefusal({})},
        {"P.f_cod > ?", server::conditionSyntaxRefusal({})},
        // Comments read one way by one backend and another by the other.
        {"P.f_cod > 0 /* /* */ AND P.f_cod < 10 -- */", server::conditionSyntaxRefusal({})},
        {"P.f_cod = 5001 /* /* */ AND (P.f_cod = 5001 -- */\n) OR (P.f_cod > 0 /* /* */ ) -- */",
         server::conditionSyntaxRefusal({})},
    };
    // Taken before the cases because one of them carries a delete after a semicolon. The same
    // count after the loop shows that it did not run.
    const int persons = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1"));
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        const QString shown = server::checkCondition(a(), kPersons, text, 1302);
        // The message may go on with details after its fixed beginning, which is why the syntax
        // refusals are built with an empty argument.
        EXPECT_TRUE(shown.startsWith(c.reason)) << shown.toStdString();
        // "$argon2" opens an encoded Argon2 password hash, so finding it would mean that a stored
        // password value had reached the message.
        EXPECT_FALSE(shown.contains(QStringLiteral("$argon2")));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1")), persons);
}

// An engine failure shows the fixed text: a failed cast on PostgreSQL quotes its value.
TEST_P(TypedConditionTest, AFailureShowsNoValue)
{
    // A real name of the region the condition is checked for, the kind of value a failed cast
    // would quote. The ORDER BY makes the choice repeatable.
    const QString name =
        a().scalar(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_mna = 1302 ORDER BY f_cod "
                                  "LIMIT 1"))
            .toString();
    const QString shown =
        server::checkCondition(a(), kPersons, QStringLiteral("CAST(P.f_nam AS integer) = 1"), 1302);
    // SQLite casts a text without leading digits to 0, so the comparison is simply false and the
    // condition is accepted. PostgreSQL raises an error on the same cast, and the fixed text must
    // replace it.
    if (a().dialect().isSqlite())
        EXPECT_EQ(shown, QString());
    else
        EXPECT_EQ(shown, server::conditionRunFailure());
    // An empty name would leave nothing to look for, so it fails the test as well.
    EXPECT_FALSE(name.isEmpty() || shown.contains(name));
}

// Every table the condition reads is kept to the region; what runs is what was read.
TEST_P(TypedConditionTest, NestedQueriesKeepToTheRegion)
{
    // "P.f_cod - P.f_cod" is 0, so the inner test amounts to X.f_cod > 0, yet it refers to the
    // outer row and makes the nested query a correlated one.
    const QString text = QStringLiteral("exists (select 1 from p_master_1 X where X.f_mna = 1301 "
                                        "and X.f_cod > P.f_cod - P.f_cod)");
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM p_master_1 P WHERE ");
    // Region 0 sets no limit here. A person of region 1301 exists, so the condition holds for each
    // outer row and the count equals that of the whole table.
    const server::ConditionRead all = server::readCondition(a(), kPersons, text, 0);
    ASSERT_TRUE(all.ok()) << all.refusal.toStdString();
    EXPECT_EQ(count(sql + all.sql, all.values), count(QStringLiteral("SELECT COUNT(*) FROM "
                                                                     "p_master_1")));
    // With region 1302 the inner table is narrowed to 1302 while the text asks for 1301. No row
    // can be both, so exists is false and the count is 0.
    const server::ConditionRead kept = server::readCondition(a(), kPersons, text, 1302);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(count(sql + kept.sql, kept.values), 0);
    // The text typed is not what runs: a comment, a quote and a value go through the tree.
    const server::ConditionRead read = server::readCondition(
        a(), kPersons, QStringLiteral("P.f_nam <> 'it''s' /* note */ and P.f_mna = 1302"), 1302);
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read.sql.contains(QStringLiteral("note")));
    // The literals leave the SQL and become bound values in the order typed, with the doubled
    // quote resolved to one and the number held as a 64-bit integer.
    EXPECT_EQ(read.values, (QVariantList{QStringLiteral("it's"), qlonglong(1302)}));
    // inlined() has the values written into the SQL and is run without parameters, so it must
    // select the same rows as the bound form.
    EXPECT_EQ(count(sql + read.inlined()), count(sql + read.sql, read.values));
    // Equal as long as the region's persons have a name other than "it's": a NULL name would make
    // the <> comparison NULL and drop that person.
    EXPECT_EQ(count(sql + read.sql, read.values),
              count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302")));
}

// A letter's lines are the region's by their letter head, as the database's rule reads them,
// whatever their own region column says.
TEST_P(TypedConditionTest, ALettersLinesAreKeptByTheirHead)
{
    // "P.f_cod * 0" is 0 and ties the comparison to the outer row, so the text asks whether any
    // unconfirmed line is seen.
    const QString text = QStringLiteral(
        "(select count(*) from b_significations_detail d where d.isconfirmed = 0) > P.f_cod * 0");
    const int ofHead = count(QStringLiteral(
        "SELECT COUNT(*) FROM b_significations_detail WHERE isconfirmed = 0 AND hid IN (SELECT id "
        "FROM b_significations_head WHERE region_id = 1301)"));
    // With no such line, the later "> ofHead - 1" would read "> -1" and hold even when no line is
    // seen.
    ASSERT_GT(ofHead, 0);
    // the lines' own column names another region, or none
    a().exec(QStringLiteral("UPDATE b_significations_detail SET region_id = 1302"));
    // One person is picked, so the count is 1 when the condition holds and 0 when it does not. The
    // person's placeholder stands before those of the condition, so its value must come first in
    // the list.
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM p_master_1 P WHERE P.f_cod = ? AND ");
    const qint64 person =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"))
            .toLongLong();
    const server::ConditionRead kept = server::readCondition(a(), kPersons, text, 1301);
    ASSERT_TRUE(kept.ok()) << kept.refusal.toStdString();
    EXPECT_EQ(count(sql + kept.sql, QVariantList{person} + kept.values), 1);
    // This check and the next pin the number of lines seen. With ofHead at 5, "> 4" must hold and
    // "> 5" must fail, which leaves exactly 5. Had the lines been kept by their own column, now
    // 1302 throughout, region 1301 would see none.
    const server::ConditionRead none = server::readCondition(
        a(), kPersons,
        QStringLiteral("(select count(*) from b_significations_detail d where d.isconfirmed = 0) "
                       "> %1 + P.f_cod * 0")
            .arg(ofHead - 1),
        1301);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(count(sql + none.sql, QVariantList{person} + none.values), 1);
    const server::ConditionRead beyond = server::readCondition(
        a(), kPersons,
        QStringLiteral("(select count(*) from b_significations_detail d where d.isconfirmed = 0) "
                       "> %1 + P.f_cod * 0")
            .arg(ofHead),
        1301);
    ASSERT_TRUE(beyond.ok());
    EXPECT_EQ(count(sql + beyond.sql, QVariantList{person} + beyond.values), 0);
}

// What a condition may name is read again once the database's tables change, on the same
// connection: a column added is named at once, a table dropped is refused.
TEST_P(TypedConditionTest, ATableChangedIsSeenByTheNextCondition)
{
    const QList<ConditionTable> over{{QStringLiteral("b_orgs"), QStringLiteral("O")}};
    const QString text = QStringLiteral("O.rz_extra_note = 'x'");
    // This refusal comes first on purpose: the connection has now read its tables once, so the
    // acceptance after the ALTER shows that they were read again.
    EXPECT_FALSE(server::readCondition(a(), over, text, 1301).ok());
    a().exec(QStringLiteral("ALTER TABLE b_orgs ADD COLUMN rz_extra_note VARCHAR(20)"));
    const server::ConditionRead added = server::readCondition(a(), over, text, 1301);
    EXPECT_TRUE(added.ok()) << added.refusal.toStdString();
    const QString nested =
        QStringLiteral("exists (select 1 from rz_extra_list x where x.n = O.id)");
    a().exec(QStringLiteral("CREATE TABLE rz_extra_list (n INTEGER)"));
    // The new table is entered in al_tables as well as created. Both are undone before the last
    // read, whose refusal follows the two removals together.
    a().exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title) VALUES (99901, "
                            "'rz_extra_list', 'فهرست')"));
    EXPECT_TRUE(server::readCondition(a(), over, nested, 1301).ok());
    a().exec(QStringLiteral("DELETE FROM al_tables WHERE id = 99901"));
    a().exec(QStringLiteral("DROP TABLE rz_extra_list"));
    EXPECT_FALSE(server::readCondition(a(), over, nested, 1301).ok());
}

// The form rules' error function builds its message from the stored rules by their ids: no
// value of its argument is shown.
TEST_P(TypedConditionTest, TheFormErrorFunctionShowsOnlyStoredRules)
{
    if (!a().dialect().isSqlite()) GTEST_SKIP() << "a function the program gives SQLite";
    // The expected text is read from the stored rule, so a change in the demo's wording does not
    // break the test.
    const QString rule =
        a().scalar(QStringLiteral("SELECT err_text FROM b_org_detail_errors WHERE id = 3"))
            .toString();
    ASSERT_FALSE(rule.isEmpty());
    // Returns the text of the database error, or an empty string when the call raises none. The
    // loop below therefore accepts either outcome, as long as the argument is not repeated.
    const auto raised = [&](const QString& argument) {
        try {
            a().query(QStringLiteral("SELECT b_raise_form_error(?)"), {argument});
        } catch (const db::DbError& e) {
            return e.text();
        }
        return QString();
    };
    // The argument is a list of rule ids with a leading comma, so ",3" asks for rule 3, and the
    // message gives its number and its stored text.
    EXPECT_TRUE(raised(QStringLiteral(",3")).contains(QStringLiteral("خطاي 3 = ") + rule));
    // A text without an id, a valid id followed by text, and an id by itself. In the second,
    // finding rule 3 must not bring the rest of the argument into the message.
    for (const QString& chosen :
         {QStringLiteral("secret-value"), QStringLiteral(",3,secret"), QStringLiteral(",999")}) {
        const QString text = raised(chosen);
        EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("999"))) << text.toStdString();
    }
}

} // namespace

// TEST_P bodies run once their suite is instantiated. The fixture sits in an unnamed namespace but
// can still be named here, within the same file.
RZ_INSTANTIATE_DB_TEST(TypedConditionTest);
