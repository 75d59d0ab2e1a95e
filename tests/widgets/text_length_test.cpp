/*
 * Pastes a text far longer than its column into a grid cell and into a bound edit, and checks that
 * both cut it, show a notice and store the cut value. The fixture puts both controls on one data
 * set and fills the clipboard, so each test starts with the paste ready. After a post, the value
 * is read back by SQL.
 */
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "support/db_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/farsi_db_edit.h"
#include "widgets/text_length_limit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace rztest;

// A letter's number holds 50 characters (VARCHAR(50) and the dictionary's size); a user pastes
// far more into it.
class TextLengthTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base only returns from the base, so it has to be asked
        // for here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ds = std::make_unique<DataSet>(a());
        ds->setTable(QStringLiteral("b_significations_head"), 211);
        ds->open();
        ASSERT_FALSE(ds->isEmpty());
        // Kept so that stored() can find the same row again.
        id = ds->value(QStringLiteral("id"));
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        edit = new TFarsiDBEdit(window.get());
        edit->SetDataSource(ds.get());
        edit->setDataField(QStringLiteral("letterno"));
        grid = new DataGrid(window.get());
        grid->setDataSet(ds.get());
        box->addWidget(edit);
        box->addWidget(grid);
        window->resize(900, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QApplication::clipboard()->setText(pasted);
    }
    void TearDown() override
    {
        // The edit and the grid were given a bare pointer to the data set, so the window that owns
        // them goes first.
        window.reset();
        ds.reset();
        DemoDbTest::TearDown();
    }

    // Reads the column by query, not through the data set, so a test sees what reached the table
    // and not what is still being edited.
    QString stored()
    {
        return a()
            .scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {id})
            .toString();
    }

    // 200 times the limit; the tests expect its first 50 characters.
    const QString pasted = QString(10000, QLatin1Char('7'));
    std::unique_ptr<DataSet> ds;
    std::unique_ptr<QWidget> window;
    TFarsiDBEdit* edit = nullptr;
    DataGrid* grid = nullptr;
    QVariant id;
};
RZ_INSTANTIATE_DB_TEST(TextLengthTest);

TEST_P(TextLengthTest, APasteIntoTheGridCellIsCutToTheColumnWithANotice)
{
    const int column = grid->columnOfField(QStringLiteral("letterno"));
    ASSERT_GE(column, 0);
    grid->setCurrentIndex(grid->dataModel()->index(ds->recNo(), column));
    grid->setFocus();
    // F2 opens the cell's editor, which takes the focus; that is how the next line gets hold of
    // it.
    QTest::keyClick(grid, Qt::Key_F2);
    auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(cell, nullptr);
    cell->selectAll();
    QTest::keySequence(cell, QKeySequence::Paste);
    EXPECT_EQ(cell->text(), pasted.left(50));
    EXPECT_EQ(QToolTip::text(), textCutNotice(50));
    // One more key keeps the cut text.
    QTest::keyClick(cell, Qt::Key_8);
    EXPECT_EQ(cell->text(), pasted.left(50));
    QTest::keyClick(cell, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits an editor after the key
    ds->post();
    EXPECT_EQ(stored(), pasted.left(50));
}

TEST_P(TextLengthTest, APasteIntoTheBoundEditIsCutToTheColumnWithANotice)
{
    // The tooltip is shared by the whole application, and the same notice left from an earlier
    // test would satisfy the check below.
    QToolTip::hideText();
    edit->setFocus();
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
    EXPECT_EQ(edit->text(), pasted.left(50));
    EXPECT_EQ(QToolTip::text(), textCutNotice(50));
    // Focus leaves the edit before the post, as when a user moves on and then saves.
    grid->setFocus();
    ds->post();
    EXPECT_EQ(stored(), pasted.left(50));
    // A text that fits is taken whole.
    edit->setFocus();
    // The edit is full at 50 characters; selecting them lets the typed keys replace them.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1301"));
    EXPECT_EQ(edit->text(), QStringLiteral("1301"));
}
