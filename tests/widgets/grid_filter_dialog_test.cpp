/*
 * Operates the filter dialog, its template dialog and the navigator as a user would, by finding
 * child widgets by object name and clicking them. Dialogs are modal, so the answer has to be
 * registered before the call that opens one; the callback then runs while that call is still
 * waiting. Results are checked on the DataSet after the dialog closes, and for deletions by a
 * count in the database. Filter tests share the fixture's data set and a template folder emptied
 * in SetUp.
 */
#include "core/data_set.h"
#include "gui_helpers.h"
#include "support/db_fixture.h"
#include "widgets/data_navigator.h"
#include "widgets/grid_filter_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace rztest;

namespace
{

// ASSERT_NE leaves only this helper when the button is missing; the calling test carries on with a
// recorded failure.
void click(QWidget* dlg, const char* name)
{
    auto* b = dlg->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Enters one condition and presses add. The operator's enum value doubles as its index in the
// condition box, so both must keep the same order. findText matches the whole title by default,
// which keeps سال apart from سال تحصيلي.
void addCondition(QWidget* dlg, const QString& fieldTitle, FilterOp op, const QString& value,
                  bool orJoin = false)
{
    auto* field = dlg->findChild<QComboBox*>(QStringLiteral("field"));
    field->setCurrentIndex(field->findText(fieldTitle));
    dlg->findChild<QComboBox*>(QStringLiteral("condition"))->setCurrentIndex(int(op));
    dlg->findChild<QComboBox*>(QStringLiteral("join"))->setCurrentIndex(orJoin ? 1 : 0);
    dlg->findChild<QLineEdit*>(QStringLiteral("value"))->setText(value);
    click(dlg, "add");
}

} // namespace

class GridFilterDialogTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ds = std::make_unique<DataSet>(
            a(), QStringLiteral("SELECT * FROM al_education_years ORDER BY id"), QVariantList{},
            36);
        ds->open();
        folder = testTempDir() + QStringLiteral("/gridfilters");
        // Templates left by an earlier run would break the check that exactly one name is stored.
        QDir(folder).removeRecursively();
    }
    std::unique_ptr<DataSet> ds;
    QString folder;
};
RZ_INSTANTIATE_DB_TEST(GridFilterDialogTest);

TEST_P(GridFilterDialogTest, ConditionsFilterTheLoadedRowsOnOk)
{
    auto seen = answerNextDialog(QString(), [](QWidget* dlg) {
        addCondition(dlg, QStringLiteral("سال"), FilterOp::GreaterOrEqual, QStringLiteral("1403"));
        addCondition(dlg, QStringLiteral("سال"), FilterOp::Less, QStringLiteral("1405"));
        addCondition(dlg, QStringLiteral("كد"), FilterOp::Equal, QStringLiteral("1"), true);
        auto* list = dlg->findChild<QTreeWidget*>(QStringLiteral("conditions"));
        EXPECT_EQ(list->topLevelItemCount(), 3);
        // The join word is shown in front of the field title: و for and, يا for or.
        EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("و سال"));
        EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("يا كد"));
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("بيشتر مساوي"));
        click(dlg, "ok");
    });
    EXPECT_TRUE(GridFilterDialog::execute(ds.get(), QStringLiteral("فيلتر"), nullptr,
                                          FilterTemplateStore(folder)));
    EXPECT_EQ(seen->title, QStringLiteral("فيلتر"));
    EXPECT_TRUE(seen->texts.contains(QStringLiteral(" رکوردهاي با شرطهاي زير انتخاب کن")));
    EXPECT_TRUE(ds->filtered());
    // (1403 <= year < 1405) or id = 1: ids 4, 5 and 1.
    ASSERT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->value(0, ds->fieldIndex(QStringLiteral("id"))).toInt(), 1);
    EXPECT_EQ(ds->value(2, ds->fieldIndex(QStringLiteral("id"))).toInt(), 5);

    // Cancel leaves the filter; clearing the list and OK switches it off.
    answerNextDialog(QStringLiteral("انصراف"));
    EXPECT_FALSE(GridFilterDialog::execute(ds.get(), QStringLiteral("فيلتر")));
    EXPECT_EQ(ds->recordCount(), 3);
    answerNextDialog(QString(), [](QWidget* dlg) {
        click(dlg, "clear");
        click(dlg, "ok");
    });
    EXPECT_TRUE(GridFilterDialog::execute(ds.get(), QStringLiteral("فيلتر")));
    EXPECT_EQ(ds->recordCount(), 8); // every year of the demo, the site's 1390 among them
}

TEST_P(GridFilterDialogTest, TemplatesAreSavedAndLoadedThroughTheTemplateDialog)
{
    answerNextDialog(QString(), [](QWidget* dlg) {
        addCondition(dlg, QStringLiteral("سال تحصيلي"), FilterOp::Equal,
                     QStringLiteral("1402-1403"));
        // Registered from inside the outer callback, because the template dialog opens only when
        // save is clicked and blocks until it is closed.
        answerNextDialog(QString(), [](QWidget* t) {
            EXPECT_EQ(t->windowTitle(), QStringLiteral("فيلتر"));
            EXPECT_TRUE(t->findChild<QWidget*>(QStringLiteral("protect"))->isVisible());
            t->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("سال سوم"));
            click(t, "ok");
        });
        click(dlg, "save");
        // Cancelling the filter dialog does not undo the saved template, as the store's names show
        // afterwards.
        click(dlg, "cancel");
    });
    GridFilterDialog::execute(ds.get(), QStringLiteral("فيلتر"), nullptr,
                              FilterTemplateStore(folder));
    EXPECT_EQ(FilterTemplateStore(folder).names(), QStringList{QStringLiteral("سال سوم")});

    answerNextDialog(QString(), [](QWidget* dlg) {
        answerNextDialog(QString(), [](QWidget* t) {
            // The protect option is offered when saving but hidden when loading.
            EXPECT_FALSE(t->findChild<QWidget*>(QStringLiteral("protect"))->isVisible());
            auto* names = t->findChild<QListWidget*>(QStringLiteral("names"));
            // Selecting a name is what fills the info label, so it has to come before the label is
            // read.
            names->setCurrentRow(0);
            EXPECT_TRUE(t->findChild<QLabel*>(QStringLiteral("info"))
                            ->text()
                            .startsWith(QStringLiteral("ساخته شده: ")));
            click(t, "ok");
        });
        click(dlg, "load");
        // Loading puts the stored condition in the list but filters nothing by itself; OK applies
        // it and leaves the year 1402-1403, id 3.
        EXPECT_EQ(dlg->findChild<QTreeWidget*>(QStringLiteral("conditions"))->topLevelItemCount(),
                  1);
        click(dlg, "ok");
    });
    EXPECT_TRUE(GridFilterDialog::execute(ds.get(), QStringLiteral("فيلتر"), nullptr,
                                          FilterTemplateStore(folder)));
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->value(QStringLiteral("id")).toInt(), 3);
}

TEST_P(GridFilterDialogTest, NavigatorMovesShowsTheRecordNumberAndAsksBeforeDeleting)
{
    DataSet states(a());
    states.setTable(QStringLiteral("b_region_types"));
    states.open();
    DataNavigator nav;
    nav.setDataSet(&states);
    nav.setShowRecordNumber(true);
    // The text counts from 1, and the buttons that would lead past either end are disabled.
    EXPECT_EQ(nav.recordText(), QStringLiteral("1 از 2"));
    EXPECT_FALSE(nav.button(DataNavigator::Prior)->isEnabled());
    nav.button(DataNavigator::Last)->click();
    EXPECT_EQ(nav.recordText(), QStringLiteral("2 از 2"));
    EXPECT_FALSE(nav.button(DataNavigator::Next)->isEnabled());

    // Declining the question must leave both rows in the table; the second attempt, confirmed,
    // removes one at once without a separate post.
    auto cancel = answerNextDialog(QStringLiteral("انصراف"));
    nav.button(DataNavigator::Delete)->click();
    EXPECT_TRUE(cancel->texts.contains(QStringLiteral("رکورد حذف شود؟")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_region_types")).toInt(), 2);
    answerNextDialog(QStringLiteral("تاييد"));
    nav.button(DataNavigator::Delete)->click();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_region_types")).toInt(), 1);
    EXPECT_EQ(nav.recordText(), QStringLiteral("1 از 1"));

    // A failing post shows the database's Persian text and keeps the row in insert.
    DataSet provinces(a());
    provinces.setTable(QStringLiteral("p_states"));
    provinces.open();
    // The same navigator is moved to another data set and must act on that one from here on.
    nav.setDataSet(&provinces);
    nav.button(DataNavigator::Insert)->click();
    EXPECT_TRUE(nav.button(DataNavigator::Post)->isEnabled());
    provinces.set(QStringLiteral("id"), 9); // the name may not be empty
    auto failure = answerNextDialog(QStringLiteral("تاييد"));
    nav.button(DataNavigator::Post)->click();
    EXPECT_TRUE(failure->shown);
    EXPECT_TRUE(
        failure->texts.join(u' ').contains(QStringLiteral("خطا در بروز رساني پايگاه داده")));
    EXPECT_EQ(provinces.state(), DataSetState::Insert);
    // Cancel drops the unsaved row, leaving the one province that was there before.
    nav.button(DataNavigator::Cancel)->click();
    EXPECT_EQ(provinces.recordCount(), 1);
}
