/*
 * Checks the design of organisation forms, from single functions up to the designer window.
 * Formulas written with field titles become SQL over columns, layouts and rules are accepted or
 * refused, and a form is copied with its fields and statistics. The window tests open the designer
 * on the demo database through open(), which also puts ModalReplies in place for the message
 * boxes. Posting a record there runs the same checks and translations, and the buttons create
 * views and a trigger whose effect is then tried with inserts and queries.
 */
#include "core/session.h"
#include "db/db_error.h"
#include "form_session.h"
#include "letters/modal_replies.h"
#include "orgs/design_org_forms.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

using namespace rztest;
using orgs::TFormulafield;

// Kind 1 gives bare column names, kind 2 puts inserted. before them, as a trigger needs. Blanks
// inside the square brackets are ignored and those outside are kept, but a text of blanks alone
// becomes empty. The two sex words turn into a function call with 1 for boys and 2 for girls.
TEST(OrgFormsFormula, TranslatesTitlesToColumns)
{
    const QList<TFormulafield> fields{
        {1, QStringLiteral("boystudent_count"), QStringLiteral("دانش آموز پسر")},
        {2, QStringLiteral("girlstudent_count"), QStringLiteral("دانش آموز دختر")}};
    const struct {
        const char* source;
        int kind;
        const char* expected; // null: refused
    } cases[] = {
        {" [دانش آموز پسر] + [دانش آموز دختر] ", 1, " boystudent_count + girlstudent_count "},
        {" [دانش آموز پسر] + [دانش آموز دختر] ", 2,
         " inserted.boystudent_count + inserted.girlstudent_count "},
        {"[ دانش آموز پسر ] > 3", 2, "inserted.boystudent_count > 3"},
        {"جنس_پسرانه([دانش آموز پسر])=0", 2,
         "dbo.b_check_MatchSex(inserted.org_id , 1 , inserted.boystudent_count)=0"},
        {"جنس_دخترانه([دانش آموز پسر])=0", 2,
         "dbo.b_check_MatchSex(inserted.org_id , 2 , inserted.boystudent_count)=0"},
        {"   ", 1, ""},
        {"[دانشجو] + 1", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        QString error;
        const auto out =
            orgs::TranslateFormFormula(QString::fromUtf8(c.source), c.kind, fields, &error);
        if (!c.expected) {
            EXPECT_FALSE(out.has_value());
            EXPECT_EQ(error, QStringLiteral("دانشجو ناشناس است "));
        } else {
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(*out, QString::fromUtf8(c.expected));
        }
    }
}

// The last two numbers are the axes of a formatted form. 0 stands for none, 1 to 3 name a field
// that must also be switched on by its own flag, and 4 passes without one. Two axes may not name
// the same field, and at least one must be given; with the first flag off, none is asked for.
TEST(OrgFormsLayout, FormattedFormsNeedAxesThatDiffer)
{
    using orgs::FormLayout;
    const struct {
        FormLayout layout;
        const char* refusal;
    } cases[] = {
        {{false, false, false, false, 0, 0}, nullptr},
        {{true, false, false, false, 0, 0}, "حد اقل يک فيلد"},
        {{true, false, true, false, 2, 2}, "يک فيلد نمي تواند"},
        {{true, false, false, false, 2, 0}, "فيلد نمايش پايه"},
        {{true, false, false, false, 0, 1}, "فيلد نمايش رشته"},
        {{true, false, false, false, 3, 0}, "فيلد نمايش درس"},
        {{true, false, false, false, 4, 0}, nullptr}, // groups are not checked
        {{true, true, true, false, 2, 1}, nullptr},
    };
    for (const auto& c : cases) {
        const auto out = orgs::checkFormLayout(c.layout);
        if (!c.refusal) {
            // The streamed part is evaluated when the expectation fails, that is, when out does
            // hold a value, so the empty optional is not dereferenced.
            EXPECT_FALSE(out.has_value()) << out->toStdString();
        } else {
            ASSERT_TRUE(out.has_value());
            EXPECT_TRUE(out->startsWith(QString::fromUtf8(c.refusal))) << out->toStdString();
        }
    }
    // A returned value is a refusal. Type 2 refuses student_count but takes SUMCLASS_COUNT, here
    // in capitals; type 1 takes student_count.
    EXPECT_TRUE(orgs::checkRuleUse(2, QStringLiteral("student_count")).has_value());
    EXPECT_FALSE(orgs::checkRuleUse(2, QStringLiteral("SUMCLASS_COUNT")).has_value());
    EXPECT_FALSE(orgs::checkRuleUse(1, QStringLiteral("student_count")).has_value());
}

class DesignOrgFormsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function alone, so it
        // has to be asked for here.
        if (IsSkipped() || HasFatalFailure()) return;
        session = demoAdminSession();
    }
    void TearDown() override
    {
        // The form works on the connection and may open boxes, so it goes first, then the replies,
        // then the database. A test that never called open() deletes a null pointer, which does
        // nothing.
        delete form;
        replies.reset();
        DemoDbTest::TearDown();
    }
    // Opens the designer for a test. The replies are set up before the form so that a box opened
    // while it loads finds them. Scripts go to the test's temporary folder, and showScript notes
    // the file names in shown.
    orgs::TDesignOrgForms& open()
    {
        replies = std::make_unique<ModalReplies>(a());
        form = new orgs::TDesignOrgForms(a(), session);
        // TearDown deletes the form; if closing deleted it too, the pointer would dangle.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->scriptFolder = QDir(testTempDir()).filePath(QStringLiteral("scripts"));
        form->showScript = [this](const QString& file) { shown << file; };
        form->OpenFormDesigner();
        form->show();
        return *form;
    }
    foundation::Session session;
    orgs::TDesignOrgForms* form = nullptr;
    std::unique_ptr<ModalReplies> replies;
    QStringList shown;
};
RZ_INSTANTIATE_DB_TEST(DesignOrgFormsTest);

// The fields 500 to 510 are copied to 902 to 912, all moved by the same 402, so their order and
// gaps stay. The new ids follow on from 900; the far higher 10000005 is left out of account, or
// the copies would lie above ten million.
TEST_P(DesignOrgFormsTest, CopyGivesFieldsTheirOffsetAndTheSequenceFollows)
{
    a().exec(QStringLiteral("INSERT INTO b_org_detail_forms (id, code, name) VALUES (40, 'x', ?)"),
             {QStringLiteral("فرم نمونه")});
    for (int id = 500; id <= 510; ++id)
        a().exec(QStringLiteral("INSERT INTO b_org_detail_form_fields (id, b_org_detail_forms_id, "
                                "seq, field_name, mandatory) VALUES (?, 40, ?, 1, 1)"),
                 {id, id - 499});
    a().exec(QStringLiteral("INSERT INTO b_org_detail_form_fields (id, b_org_detail_forms_id, seq) "
                            "VALUES (900, 3, 1)"));
    a().exec(QStringLiteral("INSERT INTO b_org_detail_form_fields (id, b_org_detail_forms_id, seq) "
                            "VALUES (10000005, 3, 2)"));
    a().exec(QStringLiteral("INSERT INTO b_org_detail_form_statistics VALUES (40, 2)"));
    const int copy = orgs::copyOrgForm(a(), 40);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_org_detail_forms WHERE id = ?"), {copy})
                  .toString(),
              QStringLiteral("(کپي )فرم نمونه"));
    const db::Rows ids = a().query(QStringLiteral("SELECT MIN(id), MAX(id), COUNT(*), "
                                                  "MAX(mandatory) FROM b_org_detail_form_fields "
                                                  "WHERE b_org_detail_forms_id = ?"),
                                   {copy});
    EXPECT_EQ(ids.value(0, 0).toInt(), 902);
    EXPECT_EQ(ids.value(0, 1).toInt(), 912);
    EXPECT_EQ(ids.value(0, 2).toInt(), 11);
    EXPECT_TRUE(ids.value(0, 3).isNull()); // not copied
    EXPECT_EQ(a().query(QStringLiteral("SELECT statistic_id FROM b_org_detail_form_statistics "
                                       "WHERE form_id = ? ORDER BY statistic_id"),
                        {copy})
                  .size(),
              2);
    // a failing copy leaves nothing behind
    const qint64 before =
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_detail_form_fields")).toLongLong();
    // The second copy gets a form id among these nine, so a statistics row it writes meets one
    // that is already there and the copy fails.
    for (int id = copy + 1; id < copy + 10; ++id)
        a().exec(QStringLiteral("INSERT INTO b_org_detail_form_statistics VALUES (?, 1)"), {id});
    EXPECT_THROW(orgs::copyOrgForm(a(), 40), db::DbError);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_detail_form_fields")).toLongLong(),
        before);
    // The one name that begins with a bracket is that of the first copy; the failed one left no
    // form either.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_detail_forms WHERE name LIKE "
                                        "'(%'"))
                  .toInt(),
              1);
}

TEST_P(DesignOrgFormsTest, DesignerRefusesLayoutsAndTranslatesOnPost)
{
    open();
    DataSet& forms = form->forms();
    ASSERT_TRUE(forms.locate(QStringLiteral("id"), 2));
    forms.edit();
    forms.set(QStringLiteral("rowfield"), 2);
    EXPECT_ANY_THROW(forms.post());
    // The refused post leaves the record in edit mode, so the change has to be dropped by hand.
    forms.cancel();
    // a checksum with an unknown title is refused with the title
    DataSet& fields = form->fields();
    ASSERT_TRUE(fields.locate(QStringLiteral("id"), 5));
    fields.edit();
    fields.set(QStringLiteral("checksum"), QStringLiteral("[نامعلوم] + 1"));
    EXPECT_ANY_THROW(fields.post());
    EXPECT_EQ(replies->count(QStringLiteral("نامعلوم ناشناس است ")), 1);
    // The refused post has not ended the edit, so a corrected checksum can be set and posted
    // without another edit(). checksum_sql is filled from it on the way to the database.
    fields.set(QStringLiteral("checksum"), QStringLiteral(" [دانش آموز دختر] + [دانش آموز پسر] "));
    fields.post();
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT checksum_sql FROM b_org_detail_form_fields WHERE id = 5"))
            .toString(),
        QStringLiteral(" girlstudent_count + boystudent_count "));
    // the rule builder inserts a title and the sex rule
    form->Pages->setCurrentIndex(1);
    form->ErrorTitles->setCurrentRow(0);
    const QString title = form->ErrorTitles->currentItem()->text();
    // Takes the title from the current row of ErrorTitles, which is why a row is selected first.
    // The argument 1 picks the boys' word, and post() later turns the text in err_body into
    // err_sql.
    form->addSexRule(1);
    DataSet& errors = form->errors();
    EXPECT_EQ(errors.value(QStringLiteral("err_body")).toString(),
              QStringLiteral("جنس_پسرانه([") + title + QStringLiteral("])=0"));
    errors.post();
    EXPECT_TRUE(
        errors.value(QStringLiteral("err_sql"))
            .toString()
            .startsWith(QStringLiteral("dbo.b_check_MatchSex(inserted.org_id , 1 , inserted.")));
    form->resize(1100, 720);
    form->Pages->setCurrentIndex(0);
    form->grab().save(QDir(testTempDir()).filePath(QStringLiteral("design_org_forms.png")));
}

TEST_P(DesignOrgFormsTest, ButtonsBuildViewsAndTriggerAndWriteTheirScripts)
{
    open();
    a().exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, err_text, "
                            "err_sql) VALUES (50, 1, ?, 'inserted.student_count < 0')"),
             {QStringLiteral("منفي")});
    form->BtnTrigger->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("trigger.sql")));
    QFile script(shown[0]);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // PostgreSQL's trigger writes the rule's message; SQLite's names the rule's id, from which
    // the error function builds it
    EXPECT_TRUE(QString::fromUtf8(script.readAll())
                    .contains(a().dialect().isSqlite() ? QStringLiteral("THEN ',50'")
                                                       : QStringLiteral("خطاي 50 = منفي")));
    const qint64 unit = a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs")).toLongLong();
    // err_sql describes the faulty row: -1 makes student_count < 0 true, and the trigger answers
    // with an error that refuses the insert.
    EXPECT_THROW(
        a().exec(
            QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, "
                           "statistic_id, form_id, student_count) VALUES (7001, ?, 6, 1, 1, -1)"),
            {unit}),
        db::DbError);
    // a rule that cannot run is named and the trigger stays
    a().exec(QStringLiteral(
        "UPDATE b_org_detail_errors SET err_sql = 'inserted.nothing = 1' WHERE id = 50"));
    form->BtnTrigger->click();
    EXPECT_EQ(replies->count(QStringLiteral("شماره 50")), 1);
    // The same kind of row is still refused, which shows that the earlier trigger was not dropped
    // before the new one failed.
    EXPECT_THROW(
        a().exec(
            QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, "
                           "statistic_id, form_id, student_count) VALUES (7002, ?, 6, 1, 1, -1)"),
            {unit}),
        db::DbError);
    form->BtnViews->click();
    EXPECT_EQ(replies->count(QStringLiteral("تمام شد")), 1);
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("patch965.sql")));
    // The view is named after the form's id. The query fails if the view was not created, and
    // counts rows of other forms that got into it.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM form_v_1 WHERE form_id <> 1")).toInt(), 0);
}

TEST_P(DesignOrgFormsTest, WithoutRightsTheDesignerOnlyShows)
{
    // The rights are changed before open(), since the form is built with this session.
    session.UserCode = QStringLiteral("karbar1");
    session.UserId = rztest::demo::kClerk;
    session.IsAdmin = false;
    open();
    EXPECT_FALSE(form->FormsNavigator->button(DataNavigator::Insert)->isVisible());
    EXPECT_FALSE(form->LayoutPanel->isEnabled());
    EXPECT_TRUE(form->FieldsGrid->isReadOnly());
}
