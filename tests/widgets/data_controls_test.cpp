/*
 * Drives the data-bound lookup combo, list box and Jalali edit with keys, clicks and focus
 * changes, then checks the DataSet and the stored row. The fixture opens a one-row table whose
 * region is 1301 beside a list of regions ordered by code, and hosts the controls in an active
 * right-to-left window. A change made in a control puts the record in Edit; the database sees it
 * only after post, and cancel brings the old value back. Dialog answers and watchers are armed
 * before the action that may open a dialog, because a modal dialog runs its own event loop inside
 * that action.
 */
#include "core/abort.h"
#include "core/data_errors.h"
#include "core/data_set.h"
#include "db/connection.h"
#include "db/values.h"
#include "gui_helpers.h"
#include "platform/jalali.h"
#include "support/db_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/farsi_db_edit.h"
#include "widgets/lookup_combo.h"
#include "widgets/search_dialog.h"
#include "widgets/search_edit.h"
#include "widgets/text_length_limit.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace rztest;

namespace
{

// True when a modal dialog showed up within the wait (it is closed then).
std::shared_ptr<bool> watchForModal()
{
    // The flag is shared with the three timers, so it stays valid for a late one even if the
    // caller has already let go of it.
    auto seen = std::make_shared<bool>(false);
    for (int ms : {50, 150, 300})
        QTimer::singleShot(ms, [seen] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                *seen = true;
                // Closing the dialog also ends its nested event loop; otherwise the key or click
                // that opened it would not return.
                w->close();
            }
        });
    return seen;
}

void waitForWatch()
{
    // Slightly longer than the last timer of watchForModal, which fires at 300 ms. Reading the
    // flag sooner could miss a dialog.
    QTest::qWait(350);
}

} // namespace

class DataControlsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base only returns from the base, so this override has to
        // stop by itself before it uses the connection.
        if (IsSkipped() || HasFatalFailure()) return;
        // The length in VARCHAR(10) is the limit that the text field test expects the edit to
        // enforce.
        a().exec(QStringLiteral("CREATE TABLE rz_ctl_test (id INTEGER PRIMARY KEY, region_code "
                                "INTEGER, d TIMESTAMP, name VARCHAR(10))"));
        a().exec(QStringLiteral(
                     "INSERT INTO rz_ctl_test (id, region_code, d, name) VALUES (?, ?, ?, ?)"),
                 {1, 1301, QDateTime(QDate(2010, 9, 23), QTime(0, 0)), QStringLiteral("x")});
        rows = std::make_unique<DataSet>(a());
        rows->setTable(QStringLiteral("rz_ctl_test"));
        rows->open();
        regions = std::make_unique<DataSet>(
            a(), QStringLiteral("SELECT * FROM b_regions ORDER BY code"), QVariantList{}, 2);
        regions->open();

        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(window.get());
        combo = new TFarsiADODBLookupComboBox(window.get());
        edit = new TFarsiDBEdit(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(combo);
        layout->addWidget(edit);
        layout->addWidget(other);
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window, and the edit tests rely on a focus change to
        // commit what was typed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The controls are children of the window and go with it, while the data sets they are
        // bound to still exist.
        window.reset();
        DemoDbTest::TearDown();
    }

    void bindCombo()
    {
        // The source comes first because setListField checks its names as it is called and throws
        // for one it cannot find.
        combo->setListSource(regions.get());
        combo->setKeyField(QStringLiteral("code"));
        combo->setListField(QStringLiteral("name"));
        combo->setDataSource(rows.get());
        combo->setDataField(QStringLiteral("region_code"));
    }

    QVariant stored(const QString& column)
    {
        // Queries the table again instead of asking the DataSet, so an edit that has not been
        // posted does not show here.
        return a().query(QStringLiteral("SELECT * FROM rz_ctl_test WHERE id = 1")).at(0)[column];
    }

    std::unique_ptr<DataSet> rows;
    std::unique_ptr<DataSet> regions;
    std::unique_ptr<QWidget> window;
    TFarsiADODBLookupComboBox* combo = nullptr;
    TFarsiDBEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};
RZ_INSTANTIATE_DB_TEST(DataControlsTest);

TEST_P(DataControlsTest, ComboShowsTheKeysTextAndF11PicksThroughTheSearchDialog)
{
    bindCombo();
    EXPECT_EQ(combo->currentText(), QStringLiteral("ناحيه يك"));
    EXPECT_EQ(combo->KeyValue().toInt(), 1301);
    combo->setFocus();
    int clicks = 0;
    QObject::connect(combo, &TFarsiADODBLookupComboBox::OnClick, [&] { ++clicks; });
    answerNextDialog(QString(), [](QWidget* w) {
        auto* d = qobject_cast<TFarsiSearchDLG*>(w);
        ASSERT_NE(d, nullptr);
        // value(1) gives null when there is no such box, and the ASSERT then leaves the lambda
        // before anything is typed.
        TndSearchEdit* box = d->searchBoxes().value(1);
        ASSERT_NE(box, nullptr);
        typeText(box, QStringLiteral("دو"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(combo, Qt::Key_F11);
    EXPECT_EQ(clicks, 1);
    // The pick changes the record in memory only, so it is still in Edit until post below.
    EXPECT_EQ(rows->state(), DataSetState::Edit);
    EXPECT_EQ(rows->value(QStringLiteral("region_code")).toInt(), 1302);
    EXPECT_EQ(combo->currentText(), QStringLiteral("ناحيه دو"));
    EXPECT_EQ(regions->recordCount(), 2); // the dialog's filter is gone
    rows->post();
    EXPECT_EQ(stored(QStringLiteral("region_code")).toInt(), 1302);
}

TEST_P(DataControlsTest, SearchClosedWithoutAChoiceChangesNothing)
{
    bindCombo();
    answerNextDialog(QString(), [](QWidget* w) { w->close(); });
    combo->searchButton()->click();
    EXPECT_EQ(rows->state(), DataSetState::Browse);
    EXPECT_EQ(combo->KeyValue().toInt(), 1301);
}

TEST_P(DataControlsTest, UnboundComboTakesThePickAsItsKeyValue)
{
    combo->setListSource(regions.get());
    combo->setKeyField(QStringLiteral("code"));
    combo->setListField(QStringLiteral("name"));
    // With no data source the key is held by the combo itself, and it starts out null.
    EXPECT_TRUE(combo->KeyValue().isNull());
    EXPECT_EQ(combo->currentText(), QString());
    answerNextDialog(QString(), [](QWidget* w) {
        auto* d = qobject_cast<TFarsiSearchDLG*>(w);
        ASSERT_NE(d, nullptr);
        // The regions are ordered by code and there are two of them, so last() makes 1302 the row
        // that pickOne takes.
        d->grid()->dataSet()->last();
        d->pickOne();
    });
    combo->openSearch();
    EXPECT_EQ(combo->KeyValue().toInt(), 1302);
    EXPECT_EQ(combo->currentText(), QStringLiteral("ناحيه دو"));
    combo->setKeyValue(1301);
    EXPECT_EQ(combo->currentText(), QStringLiteral("ناحيه يك"));
}

TEST_P(DataControlsTest, ReadOnlyAndListlessCombosOpenNoSearchAndKeepTheirValue)
{
    bindCombo();
    combo->setReadOnly(true);
    combo->setFocus();
    auto seen = watchForModal();
    QTest::keyClick(combo, Qt::Key_F11);
    combo->searchButton()->click();
    // Both Ctrl keys clear a writable combo, so the unchanged 1301 below shows that a read-only
    // one refuses them too.
    QTest::keyClick(combo, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(combo, Qt::Key_F8, Qt::ControlModifier);
    QTest::keyClick(combo, Qt::Key_Down);
    waitForWatch();
    EXPECT_FALSE(*seen);
    EXPECT_EQ(rows->state(), DataSetState::Browse);
    EXPECT_EQ(combo->KeyValue().toInt(), 1301);
    EXPECT_EQ(combo->currentText(), QStringLiteral("ناحيه يك"));

    // Although it has a parent, this combo lives on the stack. It is destroyed first and takes
    // itself off the window's child list, so it is not deleted twice.
    TFarsiADODBLookupComboBox listless(window.get());
    listless.setDataSource(rows.get());
    listless.setDataField(QStringLiteral("region_code"));
    // A second watcher is needed because the timers of the first have already fired.
    auto seen2 = watchForModal();
    QTest::keyClick(&listless, Qt::Key_F11);
    listless.searchButton()->click();
    waitForWatch();
    EXPECT_FALSE(*seen2);
}

TEST_P(DataControlsTest, ClearKeysLeaveTheFieldNull)
{
    for (auto key : {Qt::Key_Backspace, Qt::Key_F8}) {
        bindCombo();
        combo->setFocus();
        QTest::keyClick(combo, key, Qt::ControlModifier);
        EXPECT_TRUE(rows->value(QStringLiteral("region_code")).isNull()) << key;
        EXPECT_EQ(combo->currentText(), QString());
        // Cancel restores 1301, so the second key starts from a filled field and not from one
        // already cleared.
        rows->cancel();
        EXPECT_EQ(combo->KeyValue().toInt(), 1301);
    }
}

TEST_P(DataControlsTest, TypedCharactersFindTheFirstRowStartingWithThemInAnyCase)
{
    // The order of the rows matters. "Ab" fits both 'abc' and 'ABD' and must stop at the earlier
    // one, id 2; adding "d" leaves only 'ABD', id 3. 'Xyz' comes first so that a search which
    // finds nothing and stays on the first row would be noticed.
    DataSet names(a(), QStringLiteral("SELECT 1 AS id, 'Xyz' AS name UNION ALL SELECT 2, 'abc' "
                                      "UNION ALL SELECT 3, 'ABD' UNION ALL SELECT 4, 'bcd'"));
    names.open();
    combo->setListSource(&names);
    combo->setKeyField(QStringLiteral("id"));
    combo->setListField(QStringLiteral("name"));
    combo->setFocus();
    QTest::keyClicks(combo, QStringLiteral("Ab"));
    EXPECT_EQ(combo->KeyValue().toString(), QStringLiteral("2"));
    QTest::keyClick(combo, Qt::Key_D);
    EXPECT_EQ(combo->KeyValue().toString(), QStringLiteral("3"));
    QTest::keyClick(combo, Qt::Key_Backspace); // clears the search text
    // Had the old text been kept, the search would now be for "Abdb", which no row starts with.
    QTest::keyClick(combo, Qt::Key_B);
    EXPECT_EQ(combo->KeyValue().toString(), QStringLiteral("4"));
}

TEST(IncrementalSearch, APauseOfMoreThanTwoSecondsStartsANewSearch)
{
    IncrementalSearch s;
    // The time in milliseconds is passed in, so the pause can be tested without waiting.
    EXPECT_EQ(s.add(u'a', 1000), QStringLiteral("a"));
    EXPECT_EQ(s.add(u'b', 3000), QStringLiteral("ab")); // exactly two seconds
    // 5001 - 3000 is 2001 ms, one over the limit, so the earlier "ab" is dropped.
    EXPECT_EQ(s.add(u'c', 5001), QStringLiteral("c"));
    // With the "c" already there this offers 41 characters in all, and the text stops growing at
    // kMaxLength.
    for (int i = 0; i < 40; ++i)
        s.add(u'x', 5002);
    EXPECT_EQ(s.text().size(), IncrementalSearch::kMaxLength);
    // When the text is full, a further character gives an empty result and not the unchanged text.
    EXPECT_EQ(s.add(u'y', 5003), QString());
}

TEST_P(DataControlsTest, AMissingListFieldIsRefusedWithItsName)
{
    combo->setListSource(regions.get());
    combo->setKeyField(QStringLiteral("code"));
    try {
        // A semicolon separates several list fields. The first one exists, so the error has to
        // name the second.
        combo->setListField(QStringLiteral("name;nosuch"));
        FAIL() << "accepted";
    } catch (const Abort& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Field 'nosuch' not found")));
    }
}

TEST_P(DataControlsTest, ListBoxChoosesTheClickedRow)
{
    TFarsiADODBLookupListBox list(window.get());
    list.setListSource(regions.get());
    list.setKeyField(QStringLiteral("code"));
    list.setListField(QStringLiteral("name"));
    list.setDataSource(rows.get());
    list.setDataField(QStringLiteral("region_code"));
    // A child added to a window that is already visible stays hidden until it is shown itself.
    list.show();
    // Row 0 is region 1301, so the list has found the row that matches the bound field.
    EXPECT_EQ(list.currentIndex().row(), 0);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    // Moving the current row writes its key to the field at once, with no separate confirmation.
    EXPECT_EQ(rows->value(QStringLiteral("region_code")).toInt(), 1302);
    QTest::keyClick(&list, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(rows->value(QStringLiteral("region_code")).isNull());
}

// ---- Jalali data-aware edit ----

TEST_P(DataControlsTest, DateFieldShowsJalaliInLightVioletLeftToRight)
{
    edit->SetDataSource(rows.get());
    edit->setDataField(QStringLiteral("d"));
    // The first six Jalali months have 31 days each, so 1389/07/01 is 186 days after 21 March
    // 2010, which is 23 September.
    EXPECT_EQ(edit->text(), QStringLiteral("1389/07/01"));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(254, 238, 254));
    EXPECT_EQ(edit->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
}

TEST_P(DataControlsTest, TypedJalaliDatesLandAsTheirDayInTheDatabase)
{
    struct Case {
        const char* typed;
        QDate stored;
    };
    // For the first case, 1403 begins on 20 March 2024; four months of 31 days and nine more days
    // make 133, which lands on 31 July. The last case gives the day already stored by the one
    // before it and must still put the record in Edit.
    const Case cases[] = {
        {"14030510", QDate(2024, 7, 31)}, // a 14xx year, typed in full
        {"1408/01/01", QDate(2029, 3, 20)},
        {"1389/07/01", QDate(2010, 9, 23)},
        {"89/07/01", QDate(2010, 9, 23)}, // two-digit year completed with 13
    };
    edit->SetDataSource(rows.get());
    edit->setDataField(QStringLiteral("d"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Typing starts at the first position, wherever emptying the edit has left the cursor.
        edit->home(false);
        QTest::keyClicks(edit, QLatin1String(c.typed));
        other->setFocus();
        EXPECT_EQ(rows->state(), DataSetState::Edit);
        rows->post();
        EXPECT_EQ(db::toDate(stored(QStringLiteral("d"))), c.stored);
        // After the post the edit shows the full Jalali form, whichever way the date was typed.
        EXPECT_EQ(edit->text(), DateTimeToJalali(c.stored));
    }
}

TEST_P(DataControlsTest, AnInvalidJalaliDateIsRefusedAndAnEmptiedOneClearsTheField)
{
    edit->SetDataSource(rows.get());
    edit->setDataField(QStringLiteral("d"));
    edit->setFocus();
    edit->selectAll();
    // Month 13 does not exist, so the text is complete but is not a date.
    QTest::keyClicks(edit, QStringLiteral("13891301"));
    auto seen = answerNextDialog(QStringLiteral("تاييد"));
    other->setFocus();
    // The message may appear after setFocus returns. The loop gives it about two seconds to be
    // shown and closed again.
    for (int i = 0; i < 200 && !(seen->shown && !QApplication::activeModalWidget()); ++i)
        QTest::qWait(10);
    window->activateWindow(); // the offscreen platform does not give it back by itself
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->texts, QStringList{invalidDateMessage()});
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(db::toDate(rows->value(QStringLiteral("d"))), QDate(2010, 9, 23));

    // Leaving again with the same text keeps the focus without a second message.
    other->setFocus();
    // Gives a second message time to appear, so that the null check below means something.
    QTest::qWait(50);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    other->setFocus();
    // An empty text is not treated as an invalid date: leaving the edit is allowed and the field
    // becomes null.
    EXPECT_TRUE(rows->value(QStringLiteral("d")).isNull());
    rows->post();
    EXPECT_TRUE(stored(QStringLiteral("d")).isNull());
}

TEST_P(DataControlsTest, TextFieldsAreLimitedToTheirSizeAndEscapeRestoresTheValue)
{
    edit->SetDataSource(rows.get());
    edit->setDataField(QStringLiteral("name"));
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    edit->setFocus();
    edit->selectAll();
    // Fourteen letters are typed into a field of ten; the last four are dropped and the tooltip
    // gives the reason.
    QTest::keyClicks(edit, QStringLiteral("abcdefghijklmn"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcdefghij"));
    EXPECT_EQ(QToolTip::text(), textCutNotice(10));
    // The typed text has not been committed, so Escape can take the old value back from the field.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    edit->setReadOnlyFlag(true);
    EXPECT_TRUE(edit->isReadOnly());
}
