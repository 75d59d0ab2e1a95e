/*
 * Exercises the server's form rules, which are rows of b_org_detail_errors turned by
 * BuildFormTrigger into a database trigger on the statistics table b_org_details, and the per-form
 * views made by RebuildFormViews. A test typically stores rules, builds the trigger from them,
 * then writes statistics rows and looks at the refusal text, the stored rows and the
 * CHANGEORGDETAILS flag. Building has to come after storing, since a failed build leaves the
 * earlier trigger in force. The fixture's insert turns a refusal into text, so the tests can
 * compare messages without catching exceptions.
 */
#include "db/db_error.h"
#include "db/transaction.h"
#include "server/orgs/form_views.h"
#include "support/db_fixture.h"

using namespace rztest;

class FormViewsTest : public DemoDbTest
{
protected:
    // The sex-th unit of the first region, given that sex.
    qint64 unitOfSex(int sex)
    {
        const qint64 id = a().query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 "
                                                   "ORDER BY id"))
                              .value(sex, 0)
                              .toLongLong();
        // The sex is written here so that the tests do not depend on what the demo stored.
        // Different sexes give different units, because the sex is also the row index: 1 takes the
        // second row, 2 the third.
        a().exec(QStringLiteral("UPDATE b_orgs SET sex_id = ? WHERE id = ?"), {sex, id});
        return id;
    }
    void addRule(int id, int form, const QString& text, const QString& sql)
    {
        a().exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, "
                                "err_text, err_sql) VALUES (?, ?, ?, ?)"),
                 {id, form, text, sql});
    }
    // Inserts a statistics row; the database's refusal as text, empty when accepted.
    QString insert(qint64 id, qint64 org, int form, const QString& column, int value)
    {
        // The column name is spliced in because a name cannot be bound; the values are. Year 6 and
        // statistic 1 are fixed, and changeFlag reads the flag of that same year.
        try {
            a().exec(QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                                    "form_id, %1) VALUES (?, ?, 6, 1, ?, ?)")
                         .arg(column),
                     {id, org, form, value});
            return {};
        } catch (const db::DbError& e) {
            return e.text();
        }
    }
    int rows(qint64 id)
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details WHERE id = ?"), {id})
            .toInt();
    }
    QVariant changeFlag(qint64 org)
    {
        // No matching row gives a null value, so a flag that was not set at all reads differently
        // from one set to 0.
        return a().scalar(
            QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details WHERE "
                           "paramname_detail = 'CHANGEORGDETAILS' AND year_id = 6 AND region_id = "
                           "(SELECT region_id FROM b_orgs WHERE id = ?)"),
            {org});
    }
};
RZ_INSTANTIATE_DB_TEST(FormViewsTest);

TEST_P(FormViewsTest, TwoFiringRulesGiveOneMessageWithTheLastRuleFirst)
{
    addRule(20, 1, QStringLiteral("تعداد كلاس زياد است"),
            QStringLiteral("inserted.class_count > 50"));
    // The quotes in the message must survive being built into the trigger's SQL. The condition
    // reads student_count, which the inserts below leave out, hence the COALESCE: a null compared
    // with 0 would not count as true.
    addRule(
        21, 1, QStringLiteral("كلاس 'خالي' مجاز نيست"),
        QStringLiteral("inserted.class_count > 10 AND COALESCE(inserted.student_count, 0) = 0"));
    server::BuildFormTrigger(a());
    const qint64 org = unitOfSex(1);
    const QString error = insert(9001, org, 1, QStringLiteral("class_count"), 60);
    // With 60 classes both conditions hold, and the refusal lists the rules by descending id, 21
    // before 20, each closed by a line break tag.
    EXPECT_TRUE(error.contains(QStringLiteral(
        "خطا : خطاي 21 = كلاس 'خالي' مجاز نيست<br>خطاي 20 = تعداد كلاس زياد است<br>")))
        << error.toStdString();
    EXPECT_EQ(rows(9001), 0);
    // formRuleRefusal cuts the rule text out of the database error, turns the break between rules
    // into a newline and drops the last one. A database error that is not a rule's refusal gives
    // an empty text.
    EXPECT_EQ(
        server::formRuleRefusal(error),
        QStringLiteral("خطا : خطاي 21 = كلاس 'خالي' مجاز نيست\nخطاي 20 = تعداد كلاس زياد است"));
    EXPECT_TRUE(server::formRuleRefusal(QStringLiteral("UNIQUE constraint failed")).isEmpty());
    // only the second fires
    const QString second = insert(9002, org, 1, QStringLiteral("class_count"), 20);
    EXPECT_TRUE(second.contains(QStringLiteral("خطا : خطاي 21 = ")));
    EXPECT_FALSE(second.contains(QStringLiteral("خطاي 20")));
    EXPECT_TRUE(insert(9003, org, 1, QStringLiteral("class_count"), 5).isEmpty());
    EXPECT_EQ(rows(9003), 1);
    // an update is checked as well
    EXPECT_THROW(
        a().exec(QStringLiteral("UPDATE b_org_details SET class_count = 70 WHERE id = 9003")),
        db::DbError);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT class_count FROM b_org_details WHERE id = 9003")).toInt(),
        5);
}

TEST_P(FormViewsTest, RulesApplyOnlyToTheirOwnForm)
{
    addRule(20, 1, QStringLiteral("منفي"), QStringLiteral("inserted.student_count < 0"));
    server::BuildFormTrigger(a());
    const qint64 org = unitOfSex(1);
    // The same value -5 goes in under form 3 and is refused under form 1, the form the rule was
    // stored for.
    EXPECT_TRUE(insert(9001, org, 3, QStringLiteral("student_count"), -5).isEmpty());
    EXPECT_FALSE(insert(9002, org, 1, QStringLiteral("student_count"), -5).isEmpty());
}

TEST_P(FormViewsTest, RejectedWriteLeavesNoRowAndTheFlagAsItWas)
{
    const qint64 org = unitOfSex(1);
    a().exec(QStringLiteral(
        "DELETE FROM al_parameter_details WHERE paramname_detail = 'CHANGEORGDETAILS'"));
    addRule(20, 1, QStringLiteral("منفي"), QStringLiteral("inserted.student_count < 0"));
    server::BuildFormTrigger(a());
    EXPECT_FALSE(insert(9001, org, 1, QStringLiteral("student_count"), -1).isEmpty());
    EXPECT_EQ(rows(9001), 0);
    // The flag rows were deleted above, so a null here shows that the refused insert did not mark
    // the change either.
    EXPECT_TRUE(changeFlag(org).isNull());
    // inside a transaction of the caller too
    {
        db::Tx tx(a());
        EXPECT_FALSE(insert(9002, org, 1, QStringLiteral("student_count"), -1).isEmpty());
    }
    EXPECT_TRUE(changeFlag(org).isNull());
    // Whatever flag rows exist now read 0, so the 1 expected below can come only from the accepted
    // insert.
    a().exec(QStringLiteral("UPDATE al_parameter_details SET paramvalue_detail = '0'"));
    EXPECT_TRUE(insert(9003, org, 1, QStringLiteral("student_count"), 3).isEmpty());
    EXPECT_EQ(changeFlag(org).toString(), QStringLiteral("1"));
}

TEST_P(FormViewsTest, BadRuleIsRefusedWithItsIdAndTheOldTriggerStays)
{
    addRule(20, 1, QStringLiteral("منفي"), QStringLiteral("inserted.student_count < 0"));
    server::BuildFormTrigger(a());
    // In turn: an unknown column, an unfinished expression, a second statement after a semicolon,
    // and an unknown function.
    const struct {
        const char* sql;
    } bad[] = {{"inserted.no_such_column > 0"},
               {"inserted.class_count >"},
               {"inserted.class_count > 0; DELETE FROM b_orgs"},
               {"no_such_function(1) = 0"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.sql);
        addRule(30, 1, QStringLiteral("بد"), QLatin1String(b.sql));
        try {
            server::BuildFormTrigger(a());
            ADD_FAILURE() << "accepted";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("شماره 30"))) << e.text().toStdString();
        }
        // Removed before the next round, as id 30 is used again and a leftover bad rule would
        // spoil the later builds.
        a().exec(QStringLiteral("DELETE FROM b_org_detail_errors WHERE id = 30"));
        // the old trigger is in force: rule 20 still refuses, nothing of rule 30
        const QString error = insert(9001, unitOfSex(1), 1, QStringLiteral("student_count"), -2);
        EXPECT_TRUE(error.contains(QStringLiteral("خطاي 20"))) << error.toStdString();
    }
}

TEST_P(FormViewsTest, SexRulesFireOnlyForUnitsOfThatSex)
{
    // the demo's form 2 refuses boys in girls' schools
    const qint64 girls = unitOfSex(2), boys = unitOfSex(1);
    ASSERT_NE(girls, 0);
    const QString error = insert(9001, girls, 2, QStringLiteral("boystudent_count"), 3);
    EXPECT_TRUE(error.contains(QStringLiteral("خطاي 1 = براي مدرسه دخترانه نبايد اين فيلد پر شود")))
        << error.toStdString();
    EXPECT_TRUE(insert(9002, girls, 2, QStringLiteral("boystudent_count"), 0).isEmpty());
    EXPECT_TRUE(insert(9003, boys, 2, QStringLiteral("boystudent_count"), 3).isEmpty());
    // The rule text may carry the dbo. prefix of SQL Server; it is taken off so that the function
    // is called by its bare name.
    EXPECT_TRUE(
        server::runnableRuleSql(QStringLiteral("dbo.b_check_MatchSex(inserted.org_id , 1 , x)=0"))
            .startsWith(QStringLiteral("b_check_MatchSex(")));
}

TEST_P(FormViewsTest, WithoutRulesTheTriggerOnlyMarksTheChange)
{
    a().exec(QStringLiteral("DELETE FROM b_org_detail_errors"));
    a().exec(QStringLiteral("DELETE FROM al_parameter_details"));
    server::BuildFormTrigger(a());
    const qint64 girls = unitOfSex(2);
    EXPECT_TRUE(insert(9001, girls, 2, QStringLiteral("boystudent_count"), 3).isEmpty());
    EXPECT_EQ(changeFlag(girls).toString(), QStringLiteral("1"));
    EXPECT_TRUE(insert(9002, girls, 2, QStringLiteral("boystudent_count"), 4).isEmpty());
    // The second insert reuses the flag row of the year and region instead of adding another.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_parameter_details")).toInt(), 1);
}

TEST_P(FormViewsTest, ViewsLeaveOutRowsAtTheBreakdownLimits)
{
    a().exec(
        QStringLiteral("UPDATE b_org_detail_forms SET field_id = 1, base_id = 1, course_id = 0 "
                       "WHERE id = 3"));
    a().exec(
        QStringLiteral("UPDATE b_org_detail_forms SET field_id = 0, base_id = 0, course_id = 1 "
                       "WHERE id = 1"));
    QStringList failed;
    const QString script = server::RebuildFormViews(a(), &failed);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(script.contains(QStringLiteral("CREATE VIEW form_v_3")));
    const qint64 org = unitOfSex(1);
    // A form broken down by field hides field_id 9980, by base base_id 999 and by course course_id
    // 99999; each limit is tried with the value just below it as well. A breakdown that is off
    // sets no limit: form 3 shows course 100000 and form 1 shows base 5000.
    const struct {
        int form;
        const char* column;
        int value;
        bool shown;
    } cases[] = {{3, "field_id", 9979, true},    {3, "field_id", 9980, false},
                 {3, "base_id", 998, true},      {3, "base_id", 999, false},
                 {3, "course_id", 100000, true}, {1, "course_id", 99998, true},
                 {1, "course_id", 99999, false}, {1, "base_id", 5000, true}};
    qint64 id = 9100;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2=%3")
                         .arg(c.form)
                         .arg(QLatin1String(c.column))
                         .arg(c.value)
                         .toStdString());
        ASSERT_TRUE(insert(id, org, c.form, QLatin1String(c.column), c.value).isEmpty());
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT COUNT(*) FROM form_v_%1 WHERE id = ?").arg(c.form),
                       {id})
                .toInt(),
            c.shown ? 1 : 0);
        ++id;
    }
    // a form's view holds only its own rows
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM form_v_2 WHERE form_id <> 2")).toInt(), 0);
    // Without rows in the view the check above would pass on nothing.
    EXPECT_GT(a().scalar(QStringLiteral("SELECT COUNT(*) FROM form_v_2")).toInt(), 0);
}

TEST_P(FormViewsTest, DemoRowsAreInTheirForms)
{
    EXPECT_GT(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details WHERE form_id = 1")).toInt(),
        0);
    EXPECT_GT(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details WHERE form_id = 2")).toInt(),
        0);
    for (const char* table :
         {"b_org_details", "b_org_detail_form_fields", "b_org_detail_errors", "b_org_detail_forms",
          "al_grades", "b_orgscapacitynorms", "b_orgsclasscapacity"}) {
        SCOPED_TRACE(table);
        const QVariant id =
            a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"),
                       {QLatin1String(table)});
        ASSERT_FALSE(id.isNull());
        // The query on the table returns no rows but still names its columns, so one dictionary
        // row per column is checked by count alone.
        EXPECT_EQ(
            a().query(QStringLiteral("SELECT * FROM al_fields WHERE table_id = ?"), {id}).size(),
            a().query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QLatin1String(table)))
                .columns.size());
    }
}
