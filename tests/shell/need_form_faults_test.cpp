// The need forms opened from the main window at 1366x768: the row panel's lists show their
// column titles, the second stage finds a person by any real code and empties its boxes on
// "درج", and the grid's codes stand clear of the names beside them.
#include "core/data_set.h"
#include "need/chart_row_panel.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_nodes.h"
#include "need/need_entry_form.h"
#include "need/need_min_form.h"
#include "need/second_stage_form.h"
#include "support/grid_ink.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "support/window_fit.h"
#include "widgets/data_grid.h"
#include "widgets/data_grid_delegate.h"
#include "widgets/data_navigator.h"
#include "widgets/keyboard_layout.h"
#include "widgets/lookup_combo.h"
#include "widgets/search_dialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace rztest;

namespace
{

class NeedFormFaultsTest : public FreshMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> shown()
    {
        auto w = shownMainWindow(DemoUser::Admin, [](foundation::Session& s) {
            s.YearNumber = demo::kYearNumber;
            s.SiteDate = QStringLiteral("2026/12/15");
        });
        // digits typed stay Latin digits
        w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        return w;
    }
    // The entry window from its action, on `unit` or the demo's unit with needs.
    need::TFrmSignByOrgLimit* entry(shell::Tadmin& w, qint64 unit = 0)
    {
        if (unit <= 0)
            unit = a().scalar(QStringLiteral("SELECT MIN(org_id) FROM b_need WHERE region_id = "
                                             "1301 AND post_id IS NOT NULL"))
                       .toLongLong();
        if (unit <= 0) return nullptr;
        w.actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
        auto* form = opened<need::TFrmSignByOrgLimit>(w);
        if (form) form->cmbOrg()->setKeyValue(unit);
        return form;
    }
    // The first-stage need form the entry's "تاييد" opens; null when none opened.
    need::TFrmRecSignOrgMin* firstStageForm(shell::Tadmin& w)
    {
        need::TFrmSignByOrgLimit* start = entry(w);
        if (!start) return nullptr;
        ModalAnswers answers(a());
        start->BtnOkClick();
        return opened<need::TFrmRecSignOrgMin>(w);
    }
};
RZ_INSTANTIATE_DB_TEST(NeedFormFaultsTest);

TEST_P(NeedFormFaultsTest, TheRowPanelsPersonSearchShowsItsColumnTitles)
{
    auto w = shown();
    need::TFrmRecSignOrgMin* min = firstStageForm(*w);
    ASSERT_NE(min, nullptr);
    QTabBar* tabs = min->pages()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(min->pages()->currentIndex(), 1);
    for (diagram::TGraphObject* o : min->Diagram()->ObjectList.items())
        if (!o->IsLink()) {
            min->DiagramObjectDblClick(o);
            break;
        }
    ASSERT_TRUE(min->panel()->isVisible());
    auto* button = min->panel()->findChild<QToolButton*>(QStringLiteral("edtPersonnelIDBtn"));
    ASSERT_NE(button, nullptr);
    QStringList titles;
    int rows = 0;
    onModal<TFarsiSearchDLG>([&](TFarsiSearchDLG* d) {
        DataGrid* grid = d->grid();
        for (int column : grid->visibleColumns())
            titles << grid->model()->headerData(column, Qt::Horizontal).toString();
        rows = grid->dataSet() ? grid->dataSet()->recordCount() : 0;
        d->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_GT(rows, 0);
    titles.sort();
    QStringList wanted{QStringLiteral("كد پرسنلي"), QStringLiteral("نام خانوادگي"),
                       QStringLiteral("نام"), QStringLiteral("نام پدر")};
    wanted.sort();
    EXPECT_EQ(titles, wanted);
    min->panel()->BitBtn2Click();
}

TEST_P(NeedFormFaultsTest, TheSecondStageFindsAPersonByAFourDigitCode)
{
    // codes of several lengths: the longest is longer than the one looked for
    ASSERT_GT(a().scalar(QStringLiteral("SELECT MAX(LENGTH(CAST(code AS VARCHAR(20)))) FROM "
                                        "b_personnels_v"))
                  .toInt(),
              4);
    const qint64 person = 1002;
    ASSERT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_personnels_v WHERE code = ?"), {person})
            .toInt(),
        1);
    auto w = shown();
    need::TFrmSignByOrgLimit* start = entry(*w);
    ASSERT_NE(start, nullptr);
    start->teachingPosts()->setChecked(true);
    need::TFrmRecSignOrgNonMinSecond* form = nullptr;
    {
        ModalAnswers answers(a());
        QTest::mouseClick(start->BitBtn1(), Qt::LeftButton);
        form = opened<need::TFrmRecSignOrgNonMinSecond>(*w);
    }
    ASSERT_NE(form, nullptr);
    QLineEdit* find = form->edtFind();
    find->setFocus();
    QTest::keyClicks(find, QString::number(person));
    EXPECT_EQ(find->text(), QString::number(person));
    ModalAnswers answers(a());
    QTest::keyClick(find, Qt::Key_Return);
    QTest::qWait(50);
    ASSERT_EQ(answers.seen.size(), 1) << answers.texts().join(u'\n').toStdString();
    const QString told = answers.seen[0].text;
    EXPECT_FALSE(told.contains(QStringLiteral("کد پرسنلي وارد نشده است"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("پيدا شد")) ||
                told.contains(QStringLiteral("هيچ موردي پيدا نشد")))
        << told.toStdString();
}

// "درج" in the teaching posts' second stage, at a unit whose letters fill it: the boxes show the
// new empty record, not the one that was current; "انصراف" brings that one back.
TEST_P(NeedFormFaultsTest, InsertInTheSecondStageEmptiesTheBoxes)
{
    // a unit of the region with letter rows of this year at posts of no teaching group
    const qint64 unit =
        a().scalar(QStringLiteral("SELECT MIN(d.org_id) FROM b_significations_head h "
                                  "INNER JOIN b_significations_detail d ON d.hid = h.id "
                                  "INNER JOIN al_organ_posts p ON p.id = d.post_id "
                                  "WHERE p.train_group_id IS NULL AND h.year_id = ? AND "
                                  "h.region_id = 1301"),
                   {demo::kYear})
            .toLongLong();
    ASSERT_GT(unit, 0);
    auto w = shown();
    need::TFrmSignByOrgLimit* start = entry(*w, unit);
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->cmbOrg()->KeyValue().toLongLong(), unit);
    QTest::mouseClick(start->teachingPosts(), Qt::LeftButton);
    ASSERT_TRUE(start->teachingPosts()->isChecked());
    need::TFrmRecSignOrgNonMinSecond* form = nullptr;
    {
        ModalAnswers answers(a());
        QTest::mouseClick(start->BitBtn1(), Qt::LeftButton);
        form = opened<need::TFrmRecSignOrgNonMinSecond>(*w);
        ASSERT_NE(form, nullptr) << answers.texts().join(u'\n').toStdString();
    }
    DataSet* rows = form->RecList();
    ASSERT_GT(rows->recordCount(), 0) << "the unit's letter rows";
    QTabBar* tabs = form->pages()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabs->count() - 1).center());
    ASSERT_EQ(form->pages()->currentIndex(), form->pages()->count() - 1);
    const QStringList fields{QStringLiteral("PersonId"),    QStringLiteral("PersonName"),
                             QStringLiteral("Postid"),      QStringLiteral("PostName"),
                             QStringLiteral("TrainTypeId"), QStringLiteral("Hours"),
                             QStringLiteral("FromDate")};
    QStringList before;
    for (const QString& f : fields) {
        ASSERT_NE(form->box(f), nullptr) << f.toStdString();
        before << form->box(f)->text();
    }
    ASSERT_FALSE(before[0].isEmpty()) << "the current letter row's person";
    ASSERT_FALSE(before[1].isEmpty());
    const int count = rows->recordCount();
    QTest::mouseClick(form->navigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(rows->state(), DataSetState::Insert);
    EXPECT_EQ(rows->recordCount(), count + 1);
    for (const QString& f : fields)
        EXPECT_TRUE(form->box(f)->text().isEmpty())
            << f.toStdString() << ": " << form->box(f)->text().toStdString();
    w->grab().save(shotsDir() + QStringLiteral("second_stage_insert.png"));
    QTest::mouseClick(form->navigator()->button(DataNavigator::Cancel), Qt::LeftButton);
    EXPECT_EQ(rows->state(), DataSetState::Browse);
    EXPECT_EQ(rows->recordCount(), count);
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(form->box(fields[i])->text(), before[i]) << fields[i].toStdString();
}

} // namespace

// In the grid of the need form, as the user sees it in the form's area, each code stands clear
// of the name in the column beside it: the teaching group's code by "كادر اداري", the post's
// code by the post's title.
TEST_P(NeedFormFaultsTest, TheGridsNumbersStandClearOfTheNextColumnsText)
{
    auto w = shown();
    need::TFrmRecSignOrgMin* min = firstStageForm(*w);
    ASSERT_NE(min, nullptr);
    DataGrid* grid = min->SMDBGrid();
    ASSERT_TRUE(grid->isVisible());
    const auto column = [grid](const QString& heading) {
        for (int c : grid->visibleColumns())
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == heading) return c;
        return -1;
    };
    int row = -1;
    const int groupName = column(QStringLiteral("نام گروه تدريس"));
    for (int r = 0; r < grid->model()->rowCount() && row < 0; ++r)
        if (grid->model()->index(r, groupName).data().toString() == QStringLiteral("كادر اداري"))
            row = r;
    ASSERT_GE(row, 0);
    const std::pair<const char*, const char*> pairs[] = {{"كد گروه", "نام گروه تدريس"},
                                                         {"كد پست", "عنوان پست"}};
    for (const auto& [numberHeading, textHeading] : pairs) {
        SCOPED_TRACE(numberHeading);
        const QModelIndex number =
            grid->model()->index(row, column(QString::fromUtf8(numberHeading)));
        const QModelIndex text = grid->model()->index(row, column(QString::fromUtf8(textHeading)));
        ASSERT_TRUE(number.isValid() && text.isValid());
        grid->scrollTo(number, QAbstractItemView::PositionAtCenter);
        grid->scrollTo(text);
        QTest::qWait(20);
        const QRect numberCell = grid->visualRect(number);
        const QRect textCell = grid->visualRect(text);
        // right to left: the name stands left of its code
        ASSERT_LT(textCell.right(), numberCell.left());
        // both in the part of the grid the user sees
        ASSERT_FALSE(shownPart(grid->viewport(), seenIn(min->window())).isEmpty());
        ASSERT_TRUE(grid->viewport()->rect().contains(numberCell.united(textCell)));
        const QImage image = grid->viewport()->grab().toImage();
        const int numberInk = inkedColumn(image, numberCell, true);
        const int textInk = inkedColumn(image, textCell, false);
        ASSERT_GE(numberInk, 0);
        ASSERT_GE(textInk, 0);
        EXPECT_GE(numberInk - numberCell.left(), DataGridDelegate::kNumberPadding + 2);
        EXPECT_GE(numberInk - textInk, 2 * DataGridDelegate::kNumberPadding + 2);
    }
}
