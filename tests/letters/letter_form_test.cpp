/*
 * Works the letter form as a user would, by navigator buttons, keys and saves, and then compares
 * the form's data sets with the tables behind them. A typical test prepares the database first,
 * since the form gets its filter in openForm, then edits through the header and row navigators and
 * calls save, which writes the pending header and row. Rights are passed in as refused unit
 * numbers, and a test that needs another set opens another form. Keyboard tests activate a window
 * and focus a grid before they send a key.
 */
#include "core/abort.h"
#include "letters/letter_form_fixture.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace
{

class LetterFormTest : public rztest::LetterFormDbTest
{
protected:
    qint64 count(const char* table)
    {
        // A table name cannot be bound as a parameter, so it is joined into the statement; the
        // callers pass fixed names.
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
            .toLongLong();
    }
};

TEST_P(LetterFormTest, EntersSavesReopensAndDeletesALetter)
{
    auto form = openForm();
    form->show();
    // These references belong to the form and end with form.reset() below, which is why the second
    // form gets h2 and r2.
    DataSet& h = form->sets().header();
    DataSet& r = form->sets().rows();
    EXPECT_TRUE(h.isEmpty());

    form->headerNavigator()->click(DataNavigator::Insert);
    ASSERT_EQ(h.state(), DataSetState::Insert);
    h.set(QStringLiteral("personnel_id"), 9001);
    // The header is still unsaved here; header and first row stay pending together until one save
    // writes both.
    form->rowsNavigator()->click(DataNavigator::Insert);
    ASSERT_EQ(r.state(), DataSetState::Insert);
    // a new row runs through the school year 1405
    EXPECT_EQ(db::toDate(r.value(QStringLiteral("start_date"))), firstDay());
    EXPECT_EQ(db::toDate(r.value(QStringLiteral("end_date"))), lastDay());
    fillRow(r, 20);
    form->save();
    ASSERT_EQ(r.state(), DataSetState::Browse);
    ASSERT_EQ(h.state(), DataSetState::Browse);

    form->rowsNavigator()->click(DataNavigator::Insert);
    fillRow(r, 4, 502);
    r.set(QStringLiteral("post_id"), 2); // primary teacher, group 1, field of group 1
    r.set(QStringLiteral("train_field_id"), 101);
    form->save();
    ASSERT_EQ(r.state(), DataSetState::Browse);

    const db::Rows head = a().query(QStringLiteral(
        "SELECT id, personnel_id, region_id, year_id, isconfirmed, hours, mainorg_id, lastuser "
        "FROM b_significations_head"));
    ASSERT_EQ(head.size(), 1);
    EXPECT_EQ(head[0]["personnel_id"].toLongLong(), 9001);
    EXPECT_EQ(head[0]["region_id"].toInt(), 1301);
    EXPECT_EQ(head[0]["year_id"].toInt(), 6);
    EXPECT_EQ(head[0]["isconfirmed"].toInt(), 0);
    // The header sums its rows: 20 hours in unit 501 and 4 in unit 502.
    EXPECT_EQ(head[0]["hours"].toInt(), 24);
    EXPECT_EQ(head[0]["mainorg_id"].toLongLong(), 501);
    EXPECT_EQ(head[0]["lastuser"].toInt(), 3);
    const qint64 hid = head[0]["id"].toLongLong();

    // reopened in a new form, the letter comes back exactly as entered
    form.reset();
    auto again = openForm();
    DataSet& h2 = again->sets().header();
    DataSet& r2 = again->sets().rows();
    ASSERT_EQ(h2.recordCount(), 1);
    EXPECT_EQ(h2.value(QStringLiteral("id")).toLongLong(), hid);
    EXPECT_EQ(h2.text(QStringLiteral("personnel_lastname")), QStringLiteral("احمدي"));
    ASSERT_EQ(r2.recordCount(), 2);
    struct Expected {
        qint64 org;
        int post, field, group, hours;
    } const expected[] = {{501, 1, 201, 2, 20}, {502, 2, 101, 1, 4}};
    for (int i = 0; i < 2; ++i) {
        r2.moveTo(i);
        // The order of the rows is not assumed; each is matched to its expected values by its
        // unit.
        const Expected& e =
            expected[r2.value(QStringLiteral("org_id")).toLongLong() == 501 ? 0 : 1];
        EXPECT_EQ(r2.value(QStringLiteral("hid")).toLongLong(), hid);
        EXPECT_EQ(r2.value(QStringLiteral("post_id")).toInt(), e.post);
        EXPECT_EQ(r2.value(QStringLiteral("train_field_id")).toInt(), e.field);
        // The group was never entered; the saved rows carry 2 for field 201 and 1 for field 101.
        EXPECT_EQ(r2.value(QStringLiteral("train_group_id")).toInt(), e.group);
        EXPECT_EQ(r2.value(QStringLiteral("hours")).toInt(), e.hours);
        EXPECT_EQ(r2.value(QStringLiteral("train_type_id")).toInt(), 1);
        EXPECT_EQ(r2.value(QStringLiteral("status_in_tovra")).toInt(), 1);
        EXPECT_EQ(db::toDate(r2.value(QStringLiteral("start_date"))), firstDay());
        EXPECT_EQ(db::toDate(r2.value(QStringLiteral("end_date"))), lastDay());
        EXPECT_EQ(r2.value(QStringLiteral("isconfirmed")).toInt(), 0);
        EXPECT_EQ(r2.value(QStringLiteral("grp")).toInt(), 0);
    }

    // deleting the header deletes its rows, after the question
    answer = false;
    again->headerNavigator()->click(DataNavigator::Delete);
    EXPECT_EQ(count("b_significations_head"), 1);
    answer = true;
    again->headerNavigator()->click(DataNavigator::Delete);
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_TRUE(questions.last().contains(QStringLiteral("احمدي علي")));
    EXPECT_EQ(count("b_significations_head"), 0);
    EXPECT_EQ(count("b_significations_detail"), 0);
    EXPECT_TRUE(h2.isEmpty());
}

TEST_P(LetterFormTest, RowBreakingAServerRuleShowsTheListAndWritesNothing)
{
    addRule(1, 101, QStringLiteral("ساعات يك سطر ابلاغ نبايد بيش از 36 ساعت باشد"), QVariant(),
            QVariant(), {QString(), QStringLiteral("SD.hours > 36")});
    const qint64 hid = addHeader(9001);
    addRow(hid, 501, 1, 201, 2, 10);
    auto form = openForm();
    DataSet& r = form->sets().rows();
    ASSERT_EQ(r.recordCount(), 1);
    // The whole table is kept, so the later comparison also catches a change to the existing row,
    // not just an extra one.
    const db::Rows before = a().query(QStringLiteral("SELECT * FROM b_significations_detail"));
    const qint64 seqBefore = count("al_seqs");

    form->rowsNavigator()->click(DataNavigator::Insert);
    // 40 hours exceed the limit of 36, so exactly this one rule answers.
    fillRow(r, 40);
    form->save();
    ASSERT_EQ(ruleErrors.size(), 1);
    EXPECT_EQ(ruleErrors[0].message,
              QStringLiteral("ساعات يك سطر ابلاغ نبايد بيش از 36 ساعت باشد"));
    EXPECT_EQ(r.state(), DataSetState::Insert);
    EXPECT_EQ(r.value(QStringLiteral("hours")).toInt(), 40);
    EXPECT_TRUE(r.isNull(QStringLiteral("id")));
    EXPECT_EQ(a().query(QStringLiteral("SELECT * FROM b_significations_detail")).values,
              before.values);
    EXPECT_EQ(count("al_seqs"), seqBefore);
    EXPECT_EQ(a().transactionDepth(), 0);

    // the list is emptied between saves; with the switch at 0 the row is saved unchecked
    a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                            "('CHECKSIGNIFICATION', '0')"));
    // The collector is written only when errors are shown, so without this the old error would
    // still be there and hide that none came.
    ruleErrors.clear();
    form->save();
    EXPECT_TRUE(ruleErrors.isEmpty());
    EXPECT_EQ(r.state(), DataSetState::Browse);
    EXPECT_EQ(count("b_significations_detail"), 2);
}

TEST_P(LetterFormTest, CtrlLWithoutTheEditRightChangesNothing)
{
    // The word limit is reserved and its quoting differs between databases, so the dialect
    // supplies it. Serial 10 with step 1 makes 11 the next number.
    a().exec(QStringLiteral("INSERT INTO al_letter_mng (region_id, system_id, all_systems, "
                            "automatic, serial, step, %1) VALUES (1301, 7, 0, 1, 10, 1, 100)")
                 .arg(a().dialect().quoteIdentifier(QStringLiteral("limit"))));
    addHeader(9001);
    // The form without the right goes first, so the serial can be compared with the untouched 10.
    for (const bool right : {false, true}) {
        auto form = openForm(right ? QList<int>{} : QList<int>{118});
        form->pickLetterDate = [] { return QDate(2026, 10, 1); };
        form->show();
        // Shortcuts fire only in the active window, so activation and focus are set before the key
        // is sent.
        QApplication::setActiveWindow(form.get());
        form->headerGrid()->setFocus();
        QTest::keyClick(form->headerGrid(), Qt::Key_L, Qt::ControlModifier);
        DataSet& h = form->sets().header();
        if (!right) {
            EXPECT_EQ(h.state(), DataSetState::Browse);
            EXPECT_TRUE(h.text(QStringLiteral("letterno")).isEmpty());
            EXPECT_EQ(a().scalar(QStringLiteral("SELECT serial FROM al_letter_mng")).toInt(), 10);
            EXPECT_FALSE(
                form->headerNavigator()->button(DataNavigator::Edit)->isVisibleTo(form.get()));
        } else {
            // The key only puts the number into a pending edit; the table gets it with the save
            // below.
            EXPECT_EQ(h.state(), DataSetState::Edit);
            EXPECT_EQ(h.text(QStringLiteral("letterno")), QStringLiteral("11 "));
            EXPECT_EQ(db::toDate(h.value(QStringLiteral("letterdate"))), QDate(2026, 10, 1));
            form->save();
            EXPECT_EQ(
                a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head")).toString(),
                QStringLiteral("11 "));
        }
    }
}

TEST_P(LetterFormTest, EachRightOfTheFormIsTheRolesThroughTheRealCheck)
{
    const qint64 hid = addHeader(9001);
    addRow(hid, 501, 1, 201, 2, 12);
    const struct {
        int refused;
        DataNavigator::Button button;
    } cases[] = {
        {117, DataNavigator::Insert}, {118, DataNavigator::Edit}, {119, DataNavigator::Delete}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        auto form = openForm({c.refused});
        form->show();
        // On both navigators just the button of the refused right disappears: 117 hides Insert and
        // leaves Edit and Delete.
        for (DataNavigator* n : {form->headerNavigator(), form->rowsNavigator()})
            for (const auto& other : cases)
                EXPECT_EQ(n->button(other.button)->isVisibleTo(form.get()),
                          other.refused != c.refused);
        // neither grid nor the data sets behind them take the refused change
        for (DataSet* set : {&form->sets().header(), &form->sets().rows()}) {
            // A current record must exist, or edit and remove could be refused for want of one
            // rather than for the missing right.
            ASSERT_FALSE(set->isEmpty());
            if (c.refused == 117) {
                EXPECT_THROW(set->insert(), Abort);
            }
            if (c.refused == 118) {
                EXPECT_THROW(set->edit(), Abort);
            }
            if (c.refused == 119) {
                // With the question answered yes, the Abort can only come from the missing right.
                answer = true;
                EXPECT_THROW(set->remove(), Abort);
            }
            EXPECT_EQ(set->state(), DataSetState::Browse);
        }
        EXPECT_EQ(count("b_significations_detail"), 1);
        EXPECT_EQ(count("b_significations_head"), 1);
    }
    // the change history item comes with its own right
    const auto historyItems = [](letters::TFrmSignification& f) {
        // Counts over both grids, so the 2 expected below stands for one item in each.
        int n = 0;
        for (DataGrid* g : {f.headerGrid(), f.rowsGrid()})
            for (QAction* a : g->actions())
                n += a->text() == QStringLiteral("مشاهده سوابق تغييرات") ? 1 : 0;
        return n;
    };
    // The temporary form lives until the end of the full expression, long enough for the count.
    EXPECT_EQ(historyItems(*openForm({148})), 0);
    EXPECT_EQ(historyItems(*openForm()), 2);
}

TEST_P(LetterFormTest, F8ShowsTheFormFullScreenAndBackInItsWindow)
{
    addHeader(9001);
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    auto form = openForm();
    letters::TFrmSignification* f = form.get();
    // The sub-window takes the form over from the unique_ptr, so from here on the form is reached
    // through f and not deleted by this test.
    QMdiSubWindow* sub = area.addSubWindow(form.release());
    sub->showMaximized();
    // openForm switches this off while a unique_ptr owns the form; inside the sub-window, closing
    // may delete it again.
    f->setAttribute(Qt::WA_DeleteOnClose, true);
    EXPECT_EQ(f->fullScreenAction()->text(), QStringLiteral("تمام صفحه"));
    QApplication::setActiveWindow(&area);
    f->headerGrid()->setFocus();

    QTest::keyClick(f->headerGrid(), Qt::Key_F8);
    // the form, still a child, fills a borderless window of its own
    QWidget* full = f->window();
    EXPECT_FALSE(f->isWindow());
    EXPECT_NE(full, &area);
    EXPECT_TRUE(full->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(full->isMaximized());
    EXPECT_TRUE(f->fullScreenAction()->isChecked());
    // The sub-window is kept, empty, so the form has a place to return to.
    EXPECT_EQ(sub->widget(), nullptr);

    // The form now sits in another window, so activation and focus are set again for the second
    // key.
    QApplication::setActiveWindow(full);
    f->headerGrid()->setFocus();
    QTest::keyClick(f->headerGrid(), Qt::Key_F8);
    EXPECT_FALSE(f->isWindow());
    EXPECT_EQ(f->window(), &area);
    EXPECT_EQ(sub->widget(), f);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_FALSE(f->fullScreenAction()->isChecked());

    // Ctrl+F2: the year picker is shown disabled, so the header grid keeps the focus
    QApplication::setActiveWindow(&area);
    f->headerGrid()->setFocus();
    QTest::keyClick(f->headerGrid(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(f->headerGrid()->hasFocus());
    sub->close();
}

TEST_P(LetterFormTest, RowBandsNameTheirColumnsAndTheHeadersGetAFairShareOfTheWindow)
{
    for (int i = 0; i < 12; ++i)
        addRow(addHeader(9001), 501, 1, 201, 2, 10 + i);
    auto form = openForm();
    form->resize(1580, 850); // a maximised window of a 1600 x 1000 screen
    form->show();
    // Viewport sizes and band rectangles are only meaningful once the window is laid out and
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->sets().header().first();
    DataGrid* rows = form->rowsGrid();
    auto* bands = qobject_cast<BandedHeader*>(rows->horizontalHeader());
    ASSERT_NE(bands, nullptr);
    const QList<QPair<const char*, QString>> expected = {
        {"org_id", QStringLiteral("واحد سازماني")},
        {"org_name", QStringLiteral("واحد سازماني")},
        {"post_id", QStringLiteral("پست سازماني")},
        {"post_name", QStringLiteral("پست سازماني")},
        {"train_field_id", QStringLiteral("رشته تدريس")},
        {"train_type_id", QStringLiteral("نوع ساعت تدريس")},
        {"start_date", QStringLiteral("تاريخ ابلاغ")},
        {"end_date", QStringLiteral("تاريخ ابلاغ")},
        {"status_in_hokm", QStringLiteral("وضعيت  حقوق")},
        {"status_in_tovra", QStringLiteral("وضعيت کلوپا")},
        {"hours", QString()}};
    // Columns can share a band, as org_id and org_name do; hours stands under none, so its band is
    // empty.
    for (const auto& [field, band] : expected)
        EXPECT_EQ(bands->bandOf(rows->columnOfField(QLatin1String(field))), band) << field;
    for (const auto& [field, band] : expected)
        if (!band.isEmpty()) {
            EXPECT_FALSE(bands->bandRect(band).isEmpty()) << field;
        }
    // at least ten header lines show at once
    DataGrid* headers = form->headerGrid();
    // Compares viewport height with line height: with lines of 24 pixels, say, the viewport must
    // be at least 240 high.
    EXPECT_GE(headers->viewport()->height(), 10 * headers->verticalHeader()->defaultSectionSize());
    EXPECT_GE(rows->viewport()->height(), 5 * rows->verticalHeader()->defaultSectionSize());
    // An optional picture to look at; unless the variable is set nothing is saved, and the test's
    // result does not depend on it.
    if (const QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR"); !dir.isEmpty())
        form->grab().save(dir + QStringLiteral("/letter_form.png"));
}

TEST_P(LetterFormTest, ThePersonSearchListIsReadWhenFirstAskedFor)
{
    auto f = openForm();
    f->show();
    // Lets pending work of the form run before the person is inserted, so a list read at opening
    // would miss her and fail the test.
    QApplication::processEvents();
    // A person entered after the form opened is in the list the search shows.
    a().exec(
        QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES (?, ?, ?, ?)"),
        {Q_INT64_C(9008001), QStringLiteral("مريم"), QStringLiteral("تازه وارد"),
         session.RegionId});
    // This first call to personSearch() is what reads the list, after the insert.
    DataSet& search = f->sets().personSearch();
    ASSERT_TRUE(search.isActive());
    EXPECT_TRUE(search.locate(QStringLiteral("f_cod"), Q_INT64_C(9008001)));
    EXPECT_EQ(search.value(QStringLiteral("f_fam")).toString(), QStringLiteral("تازه وارد"));
    // Asked for again, the list is not read afresh.
    a().exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod = ?"), {Q_INT64_C(9008001)});
    EXPECT_TRUE(f->sets().personSearch().locate(QStringLiteral("f_cod"), Q_INT64_C(9008001)));
}

RZ_INSTANTIATE_DB_TEST(LetterFormTest);

} // namespace
