/*
 * Runs the statistics entry form against a demo database and checks both what the window shows and
 * which rows end up in b_org_details. SetUp picks one unit, narrows form 2 to three grades and
 * clears the unit's rows; a test then adjusts the form's definition, opens the form, types or
 * posts values, and reads the table back with plain SQL. Definition changes have to come before
 * the form is opened, and new rules before BuildFormTrigger is called. Message boxes are collected
 * by a ModalReplies object, so a refusal is judged by its recorded text together with the
 * unchanged table.
 */
#include "core/data_set.h"
#include "core/session.h"
#include "form_session.h"
#include "letters/modal_replies.h"
#include "orgs/form600.h"
#include "server/orgs/form_views.h"
#include "support/db_fixture.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <tuple>

using namespace rztest;

// The demo's form 2 is entered in the formatted grid with the grades along the columns and the
// fields boys, girls, their sum (a checksum) and classes (mandatory); form 1 in the plain grid.
class Form600Test : public DemoDbTest
{
protected:
    // Prepares a unit with no statistics, so the row counts in the tests start from zero and any
    // row found later was written by the test itself.
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function only. Without
        // this check the lines below would go on to use a database that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        session = demoAdminSession();
        // Ordering by id makes the choice repeatable: the unit with the lowest id in the region,
        // whatever order the database would return rows in.
        unit = a().scalar(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 ORDER BY "
                                         "id LIMIT 1"))
                   .toLongLong();
        // The value 3 has to agree with the third argument open() gives to LoadForm600. The
        // database's rules look at the unit's own row, the form at the argument.
        a().exec(QStringLiteral("UPDATE b_orgs SET sex_id = 3 WHERE id = ?"), {unit});
        // three grades along the columns
        a().exec(QStringLiteral("UPDATE b_org_detail_forms SET base_condition = 'G.id <= 3' "
                                "WHERE id = 2"));
        // Removes the rows of every form and year, because rowCount() counts them all without a
        // filter.
        a().exec(QStringLiteral("DELETE FROM b_org_details WHERE org_id = ?"), {unit});
    }
    // The form works on the connection from a(), so it is destroyed before the base class tears
    // the database down. After a skipped SetUp both pointers are still null and reset() does
    // nothing.
    void TearDown() override
    {
        form.reset();
        replies.reset();
        DemoDbTest::TearDown();
    }
    // Opens the given form for the prepared unit and leaves it shown. Form 2 gives a StringGrid
    // and form 1 a PlainGrid, so type() and cell() work only after open(2).
    orgs::TForm600& open(int formId)
    {
        // Created before the form so that a message raised while loading is recorded too. A fresh
        // object also means the counts start from zero at each open().
        replies = std::make_unique<ModalReplies>(a());
        form = std::make_unique<orgs::TForm600>(a(), session);
        // EXPECT rather than ASSERT, since a fatal assertion can only return from a void function
        // and this one returns a reference.
        EXPECT_TRUE(form->LoadForm600(formId, unit, 3));
        // The tests ask for isVisible() on child widgets, which is false for all of them while the
        // window itself is not shown.
        form->show();
        return *form;
    }
    // Takes positions counted from the first data cell; gridRow() and gridCol() add the heading
    // rows and column. With four fields to a grade, column 7 is 1 * 4 + 3, the classes of grade 2.
    // Setting the text runs the form's check on typed values, as the "3a" case shows.
    void type(int row, int col, const QString& text)
    {
        form->StringGrid->item(form->gridRow(row), form->gridCol(col))->setText(text);
    }
    QString cell(int row, int col)
    {
        return form->StringGrid->item(form->gridRow(row), form->gridCol(col))->text();
    }
    // Reads one column of a grade's row in form 2. Null can mean an empty column or no row at all,
    // so tests that care about the difference also check rowCount() or another column.
    QVariant stored(int grade, const char* column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text with arg(); the
        // unit and the grade are bound.
        return a().scalar(QStringLiteral("SELECT %1 FROM b_org_details WHERE org_id = ? AND "
                                         "form_id = 2 AND base_id = ?")
                              .arg(QLatin1String(column)),
                          {unit, grade});
    }
    // Counts over all forms and grades of the unit. Form 2 keeps one row for a grade, so two
    // grades with values give 2.
    int rowCount()
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details WHERE org_id = ?"), {unit})
            .toInt();
    }
    // Fills grade 1 (columns 0..3) consistently.
    void fillFirstGrade(const QString& boys, const QString& girls, const QString& sum,
                        const QString& classes)
    {
        type(0, 0, boys);
        type(0, 1, girls);
        type(0, 2, sum);
        type(0, 3, classes);
    }

    foundation::Session session;
    qint64 unit = 0;
    std::unique_ptr<orgs::TForm600> form;
    std::unique_ptr<ModalReplies> replies;
};
// A TEST_P body runs only for the parameters an instantiation supplies; without this line none of
// the tests below would run.
RZ_INSTANTIATE_DB_TEST(Form600Test);

// The formatted grid's save tells a refusal of the form's rules by their own lines alone: no
// markup, no database text behind a details button. The cells stay as typed, nothing is written.
TEST_P(Form600Test, TheFormattedGridTellsTheRulesRefusalByItsLinesAlone)
{
    // Two rules with limits 50 and 40, so that the 60 typed below breaks both and the message has
    // to carry two lines.
    a().exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, err_text, "
                            "err_sql) VALUES (9, 2, ?, 'inserted.class_count > 50'), (10, 2, ?, "
                            "'inserted.class_count > 40')"),
             {QStringLiteral("تعداد كلاس بيش از پنجاه است"),
              QStringLiteral("تعداد كلاس بيش از چهل است")});
    // Called after the rules are inserted, so that the trigger it builds includes them.
    server::BuildFormTrigger(a());
    open(2);
    // 10 + 5 = 15 satisfies the checksum and the classes are filled, so the form's own checks pass
    // and the refusal comes from the database.
    fillFirstGrade(QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("15"),
                   QStringLiteral("60"));
    form->saveClick();
    // Exactly one box: both broken rules are told together, not one after the other. The assertion
    // is fatal because first() below needs an entry.
    ASSERT_EQ(replies->seen.size(), 1) << replies->texts().join(u'\n').toStdString();
    const ModalAnswers::Seen& shown = replies->seen.first();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("تعداد كلاس بيش از پنجاه است")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("تعداد كلاس بيش از چهل است")));
    EXPECT_FALSE(shown.text.contains(QStringLiteral("<br"), Qt::CaseInsensitive));
    EXPECT_TRUE(shown.details.isEmpty()) << shown.details.toStdString();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(cell(0, 3), QStringLiteral("60"));
}

// Checks the layout the other tests count on: 3 grades * 4 fields = 12 columns plus one for row
// headings, and three heading rows (grade, group, field) above a single data row.
TEST_P(Form600Test, ThreeAxisValuesByFourFieldsMakeTwelveColumnsWithMergedHeadings)
{
    open(2);
    EXPECT_EQ(form->logic().FormFields.size(), 12);
    EXPECT_EQ(form->StringGrid->columnCount(), 13); // with the row headings
    EXPECT_EQ(form->StringGrid->rowCount(), 3 + 1);
    EXPECT_EQ(form->StringGrid->item(0, 1)->text(), QStringLiteral("1-اول"));
    // The grade heading covers all four of its fields, while the group heading one row lower
    // covers three, leaving classes outside the group.
    EXPECT_EQ(form->StringGrid->columnSpan(0, 1), 4);
    EXPECT_EQ(form->StringGrid->columnSpan(1, 1), 3); // the three student fields share a group
    // Raw grid position, not passed through gridCol(): column 0 holds the row headings, so the
    // fourth field of grade 1 is at column 4.
    EXPECT_EQ(form->StringGrid->item(2, 4)->text(), QStringLiteral("تعداد كلاس"));
    EXPECT_EQ(form->StringGrid->item(3, 0)->text(), QStringLiteral("مقدار "));
    // the axis has no list of its own
    EXPECT_FALSE(form->BaseList->isVisible());
    EXPECT_TRUE(form->BtnSave->isVisible());
    const QString dir = testTempDir();
    form->resize(1100, 300);
    form->grab().save(QDir(dir).filePath(QStringLiteral("form600_formatted.png")));
}

TEST_P(Form600Test, SavedCellsAreWrittenAndAnUnchangedCellWritesNothing)
{
    open(2);
    fillFirstGrade(QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("15"),
                   QStringLiteral("2"));
    // Grade 2 gets its mandatory field and no student numbers, which is a complete entry: the
    // empty sum raises no checksum message and the row is written.
    type(0, 7, QStringLiteral("1")); // grade 2 classes alone
    form->saveClick();
    EXPECT_EQ(replies->texts(), QStringList());
    EXPECT_EQ(stored(1, "sumstudent_count").toInt(), 15);
    EXPECT_EQ(stored(2, "class_count").toInt(), 1);
    EXPECT_EQ(rowCount(), 2);
    // True after a save that wrote something, although nothing is left unsaved; after the refused
    // save in MandatoryNumbersAndTheTriggerRefuseTheSave it is false. It tells that data was
    // stored, not that edits are pending.
    EXPECT_TRUE(form->ChangedData());
    // a value changed behind the window stays: the unchanged cell issues no statement
    a().exec(QStringLiteral("UPDATE b_org_details SET boystudent_count = 99, sumstudent_count = "
                            "104 WHERE org_id = ? AND base_id = 1"),
             {unit});
    // The grid still shows 10 boys while the table holds 99. Only the classes cell differs from
    // what the form last knew, so a save that wrote the whole row would put 10 back and fail the
    // next check.
    type(0, 3, QStringLiteral("3"));
    form->saveClick();
    EXPECT_EQ(stored(1, "boystudent_count").toInt(), 99);
    EXPECT_EQ(stored(1, "class_count").toInt(), 3);
    // reloading shows what the database holds
    form->reload();
    EXPECT_EQ(cell(0, 0), QStringLiteral("99"));
}

// Clearing a cell has two outcomes: the column becomes null while another value remains in the
// row, and the row itself goes when its last value does.
TEST_P(Form600Test, EmptiedCellsBecomeNullAndAnAllNullRowIsDeleted)
{
    open(2);
    fillFirstGrade(QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("15"),
                   QStringLiteral("2"));
    type(0, 7, QStringLiteral("1"));
    form->saveClick();
    ASSERT_EQ(rowCount(), 2);
    // emptying the girls and the sum leaves the row with nulls in them
    type(0, 1, QString());
    type(0, 2, QString());
    // The three student cells are cleared together before saving, since a sum left beside empty
    // parts would not match them. Classes stay at 2 and keep the row alive.
    type(0, 0, QString());
    form->saveClick();
    EXPECT_EQ(replies->texts(), QStringList());
    EXPECT_TRUE(stored(1, "girlstudent_count").isNull());
    // Proves that the null above comes from an emptied column and not from a deleted row.
    EXPECT_EQ(stored(1, "class_count").toInt(), 2);
    // emptying the last value of grade 2 deletes its row
    type(0, 7, QString());
    form->saveClick();
    EXPECT_EQ(rowCount(), 1);
    // The form's remembered values must follow the deletion, because the next save is compared
    // with them. What remains is grade 1 with its classes.
    EXPECT_TRUE(form->logic().OldValues.size() == 1);
}

TEST_P(Form600Test, ChecksumFailureNamesTheCellAndSavesNothing)
{
    open(2);
    // 10 + 5 is 15, so the typed sum of 16 is the one thing wrong here; the classes are filled to
    // keep the mandatory check out of the way.
    fillFirstGrade(QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("16"),
                   QStringLiteral("2"));
    form->saveClick();
    ASSERT_EQ(replies->seen.size(), 1);
    // The message locates the cell by its column heading and row heading, in the same wording the
    // grid shows, including the trailing space in the row title.
    EXPECT_TRUE(replies->texts().first().contains(
        QStringLiteral("سلول[1-اول],[مقدار ] : جمع دانش آموزان با مجموع پسر و دختر برابر نيست")))
        << replies->texts().first().toStdString();
    EXPECT_EQ(rowCount(), 0);
}

// Goes through three refusals in one window. The recorded messages are not cleared in between, so
// the expected counts add up over the steps.
TEST_P(Form600Test, MandatoryNumbersAndTheTriggerRefuseTheSave)
{
    open(2);
    // classes are mandatory once a grade has a value
    type(0, 4, QStringLiteral("3"));
    // Boys 3 with no girls and a sum of 3 agree, which leaves the missing classes of grade 2 as
    // the reason for refusal.
    type(0, 6, QStringLiteral("3"));
    form->saveClick();
    EXPECT_EQ(replies->count(QStringLiteral("فيلد تعداد كلاس اجباري است ")), 1);
    // a cell that is not a number is refused when typed and when saved
    type(0, 4, QStringLiteral("3a"));
    EXPECT_EQ(replies->count(QStringLiteral("يک عدد وارد کنيد ")), 1);
    // The second of the two messages: the first came from typing "3a", this one from the save,
    // which checks again because the bad text is still in the cell.
    form->saveClick();
    EXPECT_EQ(replies->count(QStringLiteral("يک عدد وارد کنيد ")), 2);
    EXPECT_EQ(rowCount(), 0);
    // the database's rule refuses boys in a girls' school: nothing is written
    a().exec(QStringLiteral("UPDATE b_orgs SET sex_id = 2 WHERE id = ?"), {unit});
    // The faulty grade 2 cells are emptied first; otherwise the number check would stop the save
    // before it reached the database.
    type(0, 4, QString());
    type(0, 6, QString());
    fillFirstGrade(QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("9"),
                   QStringLiteral("1"));
    // Grade 2 has no boys and breaks no rule by itself. It is there to show that a refusal of
    // grade 1 leaves no other row of the same save behind.
    type(0, 7, QStringLiteral("1"));
    form->saveClick();
    EXPECT_EQ(replies->count(QStringLiteral("براي مدرسه دخترانه نبايد اين فيلد پر شود")), 1)
        << replies->texts().join(u'\n').toStdString();
    EXPECT_EQ(rowCount(), 0);
    // The remembered values must stay empty after the refusal. If they took over the typed ones, a
    // later save would see those cells as unchanged and skip them.
    EXPECT_TRUE(form->logic().OldValues.isEmpty());
    EXPECT_FALSE(form->ChangedData());
}

TEST_P(Form600Test, OnlyTheAdminEditsTheFormattedGrid)
{
    // The user is changed before open(), because the form receives the session there and settles
    // the editing rights while loading.
    session.UserCode = QStringLiteral("karbar1");
    open(2);
    EXPECT_FALSE(form->BtnSave->isVisible());
    EXPECT_FALSE(form->StringGrid->item(form->gridRow(0), form->gridCol(0))->flags() &
                 Qt::ItemIsEditable);
}

// The plain grid is edited through its data set: a refused post leaves the row open, so the
// missing field can be filled in and the same row posted again.
TEST_P(Form600Test, PlainFormChecksTheMandatoryFieldAndSavesARow)
{
    open(1);
    ASSERT_NE(form->PlainGrid, nullptr);
    EXPECT_EQ(form->StringGrid, nullptr);
    DataSet* set = form->PlainGrid->dataSet();
    ASSERT_NE(set, nullptr);
    set->append();
    set->set(QStringLiteral("student_count"), 120);
    // Student count alone is not enough: class_count is mandatory in form 1, and the refusal
    // arrives as an exception to the caller rather than as a message box.
    EXPECT_ANY_THROW(set->post());
    set->set(QStringLiteral("class_count"), 4);
    set->post();
    // The test sets neither the unit, the form, the year nor the period; finding the row under
    // these keys shows that the form fills them in.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT class_count FROM b_org_details WHERE org_id = ? "
                                        "AND form_id = 1 AND year_id = 6 AND statistic_id = 1"),
                         {unit})
                  .toInt(),
              4);
    form->resize(900, 300);
    form->grab().save(QDir(testTempDir()).filePath(QStringLiteral("form600_plain.png")));
}

TEST_P(Form600Test, AnEditTheTriggerRefusesStaysWhenTheListsChange)
{
    // Gives form 1 a second period, so that the list has another entry to move to.
    a().exec(QStringLiteral("INSERT INTO b_org_detail_form_statistics (form_id, statistic_id) "
                            "VALUES (1, 2)"));
    a().exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, "
                            "err_text, err_body, err_sql) VALUES (7, 1, ?, ?, ?)"),
             {QStringLiteral("تعداد كلاس نمي تواند منفي باشد"), QStringLiteral("[تعداد كلاس] < 0"),
              QStringLiteral("inserted.class_count < 0")});
    server::BuildFormTrigger(a());
    open(1);
    DataSet* set = form->PlainGrid->dataSet();
    ASSERT_NE(set, nullptr);
    set->append();
    set->set(QStringLiteral("class_count"), 4);
    set->post();
    // Reads the table directly, past the data set, so an edit that is still open does not show.
    // For a period without a row the result is null.
    const auto storedClasses = [&](int period) {
        return a().scalar(QStringLiteral("SELECT class_count FROM b_org_details WHERE org_id = ? "
                                         "AND form_id = 1 AND statistic_id = ?"),
                          {unit, period});
    };
    ASSERT_EQ(storedClasses(1).toInt(), 4);

    // a change the trigger refuses: moving to the other period shows the error and keeps the
    // row in edit with the typed value, on the period it belongs to
    set->edit();
    set->set(QStringLiteral("class_count"), -1);
    // Changing the list makes the form post the open row first. The trigger refuses -1, so the
    // change of period has to be undone and the list goes back to 1.
    form->Statistics->setCurrentIndex(form->Statistics->findData(2));
    EXPECT_EQ(replies->count(QStringLiteral("تعداد كلاس نمي تواند منفي باشد")), 1)
        << replies->texts().join(u'\n').toStdString();
    EXPECT_EQ(set->state(), DataSetState::Edit);
    EXPECT_EQ(set->value(QStringLiteral("class_count")).toInt(), -1);
    EXPECT_EQ(form->Statistics->currentData().toInt(), 1);
    EXPECT_EQ(storedClasses(1).toInt(), 4);

    // mended, the row is saved under its own period before the other one is shown
    set->set(QStringLiteral("class_count"), 5);
    // The same move now succeeds: 5 is posted under period 1, and only then is the data set
    // reloaded for period 2, which has no rows yet. Reloading first would lose the edit or store
    // it under the wrong period.
    form->Statistics->setCurrentIndex(form->Statistics->findData(2));
    EXPECT_EQ(set->state(), DataSetState::Browse);
    EXPECT_EQ(form->Statistics->currentData().toInt(), 2);
    EXPECT_EQ(storedClasses(1).toInt(), 5);
    EXPECT_TRUE(storedClasses(2).isNull());
    EXPECT_EQ(set->recordCount(), 0);
}

// The trigger's message names every rule that fired, one to a line, without its markup.
TEST_P(Form600Test, TheRulesMessageShowsItsLinesWithoutMarkup)
{
    a().exec(QStringLiteral("INSERT INTO b_org_detail_form_statistics (form_id, statistic_id) "
                            "VALUES (1, 2)"));
    // The tuples decay the string literals to pointers, which gives both entries one type and lets
    // them share a list. A class count of -1 breaks both rules, being below 0 and below 1.
    for (const auto& [id, text, sql] :
         {std::tuple{7, u"تعداد كلاس نمي تواند منفي باشد", "inserted.class_count < 0"},
          std::tuple{8, u"تعداد كلاس كمتر از يک است", "inserted.class_count < 1"}})
        a().exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, "
                                "err_text, err_sql) VALUES (?, 1, ?, ?)"),
                 {id, QString::fromUtf16(text), QLatin1String(sql)});
    server::BuildFormTrigger(a());
    open(1);
    DataGrid* grid = form->PlainGrid;
    DataSet* set = grid->dataSet();
    ASSERT_NE(set, nullptr);
    set->append();
    set->set(QStringLiteral("class_count"), 4);
    set->post();
    set->append();
    set->set(QStringLiteral("class_count"), -1);
    // the user moves to the other row: the grid saves this one and the rules refuse it
    const QModelIndex other =
        grid->model()->index(set->recNo() == 0 ? 1 : 0, grid->visibleColumns().value(0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(other).center());
    // Lets the event loop run for a moment, so that work the click put off is done before the
    // messages are read.
    QTest::qWait(30);
    const QStringList shown = replies->texts();
    ASSERT_EQ(replies->count(QStringLiteral("تعداد كلاس نمي تواند منفي باشد")), 1)
        << shown.join(u'\n').toStdString();
    for (const QString& text : shown) {
        // Only messages about the class count are checked for both lines and for markup; others
        // that may have been shown are passed over.
        if (!text.contains(QStringLiteral("تعداد كلاس"))) continue;
        EXPECT_FALSE(text.contains(QStringLiteral("<br"), Qt::CaseInsensitive))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("تعداد كلاس كمتر از يک است")))
            << text.toStdString();
    }
    // Drops the refused row, so that no open edit is left when TearDown destroys the form.
    set->cancel();
}

// A form number missing from the table still loads and reports exists() as false, while a form
// whose fields are all hidden for the unit refuses to load. These forms are built directly, as
// open() expects a load to succeed.
TEST_P(Form600Test, MissingFormOpensEmptyAndFormWithoutVisibleFieldsDoesNot)
{
    orgs::TForm600 missing(a(), session);
    EXPECT_TRUE(missing.LoadForm600(777, unit, 1));
    EXPECT_FALSE(missing.logic().exists());
    // every field of form 1 hidden for boys' units
    a().exec(QStringLiteral("UPDATE b_org_detail_form_fields SET sex_field_type_id = 1 WHERE "
                            "b_org_detail_forms_id = 1"));
    // Needed because open() is not used here, and the next load shows a message that has to be
    // caught.
    replies = std::make_unique<ModalReplies>(a());
    orgs::TForm600 hidden(a(), session);
    EXPECT_FALSE(hidden.LoadForm600(1, unit, 1));
    EXPECT_EQ(replies->count(QStringLiteral("فيلدي براي ورود داده ها اتخاب نشده است")), 1);
    // The fields are hidden only for value 1 of the third argument, so the same form loads with 2.
    orgs::TForm600 girls(a(), session);
    EXPECT_TRUE(girls.LoadForm600(1, unit, 2));
}

// The plain grid: a band over the fields of each group, each column titled by its field alone,
// and a navigator above and below the grid.
TEST_P(Form600Test, PlainColumnsStandUnderTheBandsOfTheirGroups)
{
    a().exec(QStringLiteral("UPDATE b_org_detail_form_fields SET groupname = 'دانش آموزان' "
                            "WHERE b_org_detail_forms_id = 1"));
    // Despite its name, field_name in this table holds the id of a row in al_fields, so the
    // column's real name takes a second query. The field with the lowest id is put into a group of
    // its own.
    const QVariant firstId = a().scalar(QStringLiteral(
        "SELECT MIN(field_name) FROM b_org_detail_form_fields WHERE b_org_detail_forms_id = 1"));
    const QString first =
        a().scalar(QStringLiteral("SELECT field_name FROM al_fields WHERE id = ?"), {firstId})
            .toString()
            .toLower();
    a().exec(QStringLiteral("UPDATE b_org_detail_form_fields SET groupname = 'كلاسها' WHERE "
                            "b_org_detail_forms_id = 1 AND field_name = ?"),
             {firstId});
    open(1);
    DataGrid* grid = form->PlainGrid;
    auto* header = qobject_cast<BandedHeader*>(grid->horizontalHeader());
    ASSERT_NE(header, nullptr);
    DataSet* set = grid->dataSet();
    int banded = 0;
    for (int c = 0; c < set->fieldCount(); ++c) {
        if (!set->field(c).visible) continue;
        const QString band = header->bandOf(c);
        // Names are compared in lower case, as the case in al_fields need not match that of the
        // data set.
        EXPECT_EQ(band, set->field(c).name.toLower() == first ? QStringLiteral("كلاسها")
                                                              : QStringLiteral("دانش آموزان"))
            << set->field(c).name.toStdString();
        EXPECT_FALSE(set->field(c).title.contains(band)) << set->field(c).title.toStdString();
        ++banded;
    }
    // The loop would pass without checking anything if no column were visible; this makes sure
    // both groups were met.
    EXPECT_GE(banded, 2);
    EXPECT_EQ(form->findChildren<DataNavigator*>().size(), 2);
}

// What a user sees of the plain grid: the form's fields under their titles; the keys and the
// columns the form does not hold are hidden and cannot be typed into.
TEST_P(Form600Test, PlainGridShowsOnlyTheFormsFieldsUnderTheirTitles)
{
    open(1);
    form->resize(1000, 500);
    DataGrid* grid = form->PlainGrid;
    DataSet* set = grid->dataSet();
    ASSERT_NE(set, nullptr);
    QStringList fields;
    for (const orgs::TFormField& f : form->logic().FormFields)
        fields << f.FieldName.toLower();
    ASSERT_FALSE(fields.isEmpty());
    QStringList shown;
    for (int c : grid->visibleColumns()) {
        const QString name = set->field(c).name.toLower();
        shown << name;
        EXPECT_TRUE(fields.contains(name)) << name.toStdString();
        // The heading must be a title and not the bare column name.
        EXPECT_NE(grid->model()->headerData(c, Qt::Horizontal).toString().toLower(), name);
    }
    // Each shown column was found among the form's fields above; equal counts then mean that none
    // of those fields is left out.
    EXPECT_EQ(shown.size(), fields.size());
    for (const char* key : {"id", "org_id", "year_id", "statistic_id", "form_id"}) {
        const int c = set->fieldIndex(QLatin1String(key));
        ASSERT_GE(c, 0) << key;
        EXPECT_TRUE(grid->isColumnHidden(c)) << key;
        EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, c)) & Qt::ItemIsEditable) << key;
    }
}

// A group whose fields are not side by side in the form still gets one band over its own columns,
// and no band reaches over a column of another group.
TEST_P(Form600Test, PlainBandsStandOverTheirOwnColumnsOnly)
{
    // Looks the id up by table and column together, since a column name may occur in several
    // tables.
    const auto fieldId = [&](const char* column) {
        return a().scalar(QStringLiteral("SELECT f.id FROM al_fields f JOIN al_tables t ON t.id = "
                                         "f.table_id WHERE t.table_name = 'b_org_details' AND "
                                         "f.field_name = ?"),
                          {QLatin1String(column)});
    };
    a().exec(QStringLiteral("UPDATE b_org_detail_form_fields SET groupname = 'الف', seq = 1 "
                            "WHERE b_org_detail_forms_id = 1 AND field_name = ?"),
             {fieldId("class_count")});
    a().exec(QStringLiteral("UPDATE b_org_detail_form_fields SET groupname = 'ب', seq = 2 "
                            "WHERE b_org_detail_forms_id = 1 AND field_name = ?"),
             {fieldId("student_count")});
    // The third field returns to the first group, giving the order الف, ب, الف by seq. Left in
    // that order, one band over both الف columns would also cover the ب column between them.
    a().exec(QStringLiteral("INSERT INTO b_org_detail_form_fields (id, b_org_detail_forms_id, seq, "
                            "field_name, groupname, mandatory) VALUES (91, 1, 3, ?, 'الف', 0)"),
             {fieldId("boystudent_count")});
    open(1);
    form->resize(1000, 500);
    DataGrid* grid = form->PlainGrid;
    auto* header = qobject_cast<BandedHeader*>(grid->horizontalHeader());
    ASSERT_NE(header, nullptr);
    const QList<int> shown = grid->visibleColumns();
    ASSERT_EQ(shown.size(), 3);
    for (const QString& band : {QStringLiteral("الف"), QStringLiteral("ب")}) {
        const QRect over = header->bandRect(band);
        ASSERT_FALSE(over.isEmpty()) << band.toStdString();
        for (int c : shown) {
            const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c), 1);
            // Checked in both directions: a band has to touch each column of its own group and
            // must not touch a column of the other. The section is a strip one pixel high at the
            // top of the header, where the bands are drawn.
            EXPECT_EQ(over.intersects(section), header->bandOf(c) == band)
                << band.toStdString() << " " << grid->dataSet()->field(c).name.toStdString();
        }
    }
}

// The window's title names the form and the unit whose statistics it takes.
TEST_P(Form600Test, TheTitleNamesTheUnit)
{
    const QString name =
        a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {unit}).toString();
    orgs::TForm600& f = open(2);
    // The name is trimmed because the stored text may carry spaces at its ends that the title need
    // not repeat.
    EXPECT_TRUE(f.windowTitle().contains(name.trimmed())) << f.windowTitle().toStdString();
    EXPECT_TRUE(f.windowTitle().contains(QString::number(unit))) << f.windowTitle().toStdString();
}
