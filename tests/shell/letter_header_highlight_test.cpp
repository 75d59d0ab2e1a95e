// The letter form's header grid after a refused change of letter: the highlight stays on the
// letter being edited, with the panel, the rows and the navigator.
#include "letter_main_window.h"
#include "widgets/data_navigator.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QToolButton>

using namespace rztest;

namespace
{

using LetterHighlightTest = LetterMainWindowTest;

QList<int> selectedRows(DataGrid* grid)
{
    QList<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row())) rows << i.row();
    return rows;
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterHighlightTest);

// A row typed into the first letter, then the second letter clicked: Cancel to the question,
// or Yes with a row its checks refuse, keeps the first letter current and highlighted.
TEST_P(LetterHighlightTest, ARefusedChangeOfLetterKeepsTheHighlightOnTheEditedLetter)
{
    for (const char* answer : {"Cancel", "Yes"}) {
        SCOPED_TRACE(answer);
        if (!w) openWindow();
        letters::TFrmSignification* form = openLetterForm();
        ASSERT_NE(form, nullptr);
        DataSet& h = form->sets().header();
        DataSet& r = form->sets().rows();
        DataGrid* hg = form->headerGrid();
        ASSERT_GE(h.recordCount(), 3);
        const int column = hg->columnOfField(QStringLiteral("personnel_id"));
        clickCell(hg, 1, column);
        ASSERT_EQ(h.recNo(), 1);
        const QVariant letter = h.value(QStringLiteral("id"));
        QTest::mouseClick(form->rowsNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
        ASSERT_EQ(r.state(), DataSetState::Insert);
        // a unit code no unit has: the row's checks refuse it
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        ASSERT_TRUE(form->rowsGrid()->isEditingCell());

        answerInTurn({QString::fromLatin1(answer)});
        clickCell(hg, 2, column);
        QApplication::processEvents();
        QTest::qWait(50);
        ASSERT_GE(seen.size(), 1);
        EXPECT_TRUE(seen[0].contains(QStringLiteral("آيا اطلاعات وارد شده ذخيره گردد؟")));
        if (QLatin1String(answer) == QLatin1String("Yes")) {
            EXPECT_GE(seen.size(), 2) << "the row's refusal";
        }
        EXPECT_EQ(h.value(QStringLiteral("id")), letter);
        EXPECT_EQ(h.recNo(), 1);
        EXPECT_EQ(r.state(), DataSetState::Insert);
        EXPECT_EQ(hg->currentIndex().row(), 1);
        EXPECT_EQ(selectedRows(hg), QList<int>{1});
        r.cancel();
        w.reset();
    }
}
