/*
 * Drives three report design dialogs the way a user would, with clicks and keys sent from inside
 * their modal loops, and then checks what they hand back. runModal queues the user's actions and
 * blocks in exec() until the dialog closes, so checks on results stand after the call and checks
 * on the open window stand inside the lambda. The formula tests need nothing but two lists of
 * field names. The relations and table contents tests run on a database fixture that builds its
 * tables before the test body starts.
 */
#include "../server/report_fixture.h"
#include "core/data_set.h"
#include "core/session.h"
#include "reports/report_formula_dialog.h"
#include "reports/report_modals.h"
#include "reports/report_relations_dialog.h"
#include "reports/report_table_contents_dialog.h"
#include "support/shots.h"
#include "widgets/data_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace rztest;
using namespace reports;

namespace
{

// The two lists are parallel: the title at index i stands for the SQL name at index i. The closing
// bracket keeps the first title from matching inside the second, so their order does not matter
// here.
const QStringList kTitles{QStringLiteral("[ب].[مبلغ]"), QStringLiteral("[ب].[مبلغ کل]")};
const QStringList kSql{QStringLiteral("[ب].[amount]"), QStringLiteral("[ب].[kind]")};

// Runs the dialog modally; `during` acts on it from inside its own event loop.
template <class D> int runModal(D& dialog, const std::function<void()>& during)
{
    // Queued before exec() so that it fires once the dialog's own loop is running. Code placed
    // after exec() would run too late to act on the open dialog.
    QTimer::singleShot(0, &dialog, [&dialog, during] {
        // Widgets report keyboard focus only inside the active window, and the hasFocus() checks
        // depend on that.
        QApplication::setActiveWindow(&dialog);
        during();
        // Ends the loop when the actions left the dialog open; otherwise exec() would not return
        // and the test would hang. A failed ASSERT inside `during` leaves just that lambda, so
        // this step still runs.
        if (dialog.isVisible()) dialog.reject();
    });
    return dialog.exec();
}

} // namespace

// The pairs are applied one after the other to the text already changed. With A before AB, "AB*2"
// becomes "qB*2" and AB is no longer found; the last case shows that matching respects letter
// case.
TEST(ReportFormulaDialog, TitlesBecomeSqlInListOrder)
{
    struct Case {
        QString formula;
        QStringList titles, sql;
        QString expected;
    } cases[] = {
        {QStringLiteral("ISNULL(x,0) + ISNULL(y,0)"),
         {"x", "y"},
         {"[T].[a]", "[T].[b]"},
         QStringLiteral("ISNULL([T].[a],0) + ISNULL([T].[b],0)")},
        // A title inside a longer one is replaced there too when it comes first.
        {QStringLiteral("AB*2"), {"A", "AB"}, {"q", "r"}, QStringLiteral("qB*2")},
        {QStringLiteral("AB*2"), {"AB", "A"}, {"r", "q"}, QStringLiteral("r*2")},
        {QStringLiteral("a+A"), {"A"}, {"z"}, QStringLiteral("a+z")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formulaToSql(c.formula, c.titles, c.sql), c.expected);
}

TEST(ReportFormulaDialog, InsertsAtTheCaretAndAccepts)
{
    TFrmRepFormula d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("مشخصات عبارات شرط"));
    EXPECT_TRUE(d.windowFlags() & Qt::Tool);
    d.setFields(kTitles, kSql);
    d.setFormula(QString());
    runModal(d, [&] {
        d.insertField(); // nothing chosen: nothing written
        EXPECT_EQ(d.memo()->toPlainText(), QString());
        d.fieldList()->setCurrentIndex(0);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnField")), Qt::LeftButton);
        EXPECT_EQ(d.memo()->toPlainText(), QStringLiteral("ISNULL([ب].[مبلغ],0)"));
        // The caret must end behind the inserted text, because the operator button and the typed
        // digit that follow write at the caret.
        EXPECT_EQ(d.memo()->textCursor().position(), d.memo()->toPlainText().size());
        EXPECT_TRUE(d.memo()->hasFocus());
        // The operator buttons supply the blanks: the test types a bare 2, yet the final text
        // reads " * 2 + ".
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnMul")), Qt::LeftButton);
        QTest::keyClicks(d.memo(), QStringLiteral("2"));
        // Up goes to the list; Enter there writes the title; Ctrl+Down returns to the memo.
        QTest::keyClick(d.memo(), Qt::Key_Up);
        EXPECT_TRUE(d.fieldList()->hasFocus());
        d.fieldList()->setCurrentIndex(1);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnPlus")), Qt::LeftButton);
        // Focus is set by hand so that Return reaches the list, wherever the button click left it.
        d.fieldList()->setFocus();
        QTest::keyClick(d.fieldList(), Qt::Key_Return);
        // Return in the list both writes the field and gives focus back to the memo, so
        // Ctrl+Return below can confirm from there.
        EXPECT_TRUE(d.memo()->hasFocus());
        d.grab().save(rztest::shotsDir() + QStringLiteral("adv58-formula.png"));
        QTest::keyClick(d.memo(), Qt::Key_Return, Qt::ControlModifier);
    });
    ASSERT_TRUE(d.accepted());
    // The same expression in both forms: formula() keeps the titles, sqlFormula() has each
    // replaced by its partner, so the second title yields kind.
    EXPECT_EQ(d.formula(), QStringLiteral("ISNULL([ب].[مبلغ],0) * 2 + ISNULL([ب].[مبلغ کل],0)"));
    EXPECT_EQ(d.sqlFormula(), QStringLiteral("ISNULL([ب].[amount],0) * 2 + ISNULL([ب].[kind],0)"));
}

TEST(ReportFormulaDialog, EscapeCancelsAndABadFormulaIsRefused)
{
    {
        TFrmRepFormula d;
        d.setFields(kTitles, kSql);
        d.setFormula(QStringLiteral("ISNULL([ب].[amount],0)"));
        runModal(d, [&] { QTest::keyClick(d.memo(), Qt::Key_Escape); });
        EXPECT_FALSE(d.accepted());
        // Cancelling yields an empty formula, not the text that was set beforehand.
        EXPECT_EQ(d.formula(), QString());
    }
    // Refused are a second statement after a semicolon, an unlisted column, an operator without a
    // right operand, and an empty text.
    struct Case {
        QString formula;
        bool accepted;
    } cases[] = {
        {QStringLiteral("ISNULL([ب].[مبلغ],0) * 2"), true},
        {QStringLiteral("[ب].[amount]; DROP TABLE T1"), false},
        {QStringLiteral("[ب].[secret] + 1"), false}, // a column the list does not offer
        {QStringLiteral("ISNULL([ب].[مبلغ],0) *"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        TFrmRepFormula d;
        d.setFields(kTitles, kSql);
        d.setFormula(c.formula);
        QStringList messages;
        runModal(d, [&] {
            // Has to be queued before confirm(), which stays blocked while the message is open;
            // the timer then fires inside the message's loop and closes it.
            QTimer::singleShot(0, [&] {
                // The dialog under test is modal too, so it is excluded: accepting it here would
                // make a refused formula look accepted.
                if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    box && box != &d) {
                    for (QLabel* l : box->findChildren<QLabel*>())
                        if (!l->text().isEmpty()) messages << l->text();
                    box->accept();
                }
            });
            d.confirm();
        });
        EXPECT_EQ(d.accepted(), c.accepted) << c.formula.toStdString();
        // A message appears exactly when the formula is refused, so a silent refusal fails as
        // well.
        EXPECT_EQ(messages.isEmpty(), c.accepted) << c.formula.toStdString();
        if (!c.accepted && !messages.isEmpty()) {
            EXPECT_TRUE(messages.join(u' ').contains(QStringLiteral("قابل قبول نيست")));
        }
    }
}

namespace
{

class ReportDesignDialogsTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the tables and the session build on it.
        DbTest::SetUp();
        rpt::makeTables(a());
        admin.IsAdmin = true;
        admin.a = &a();
    }
    // Used by the table contents dialog; the relations dialog is built without a session.
    foundation::Session admin;
};
RZ_INSTANTIATE_DB_TEST(ReportDesignDialogsTest);

} // namespace

// Return hands back the row under the cursor, which the third argument of setInputs has already
// placed. The width expected below is 148 points at 96 dots per inch: 148 * 96 / 72 = 197.33, cut
// to 197 pixels.
TEST_P(ReportDesignDialogsTest, RelationsDialogHandsBackTheChosenRow)
{
    TfrmRptShowRelations d(a());
    d.setInputs(rpt::kT2, 7, rpt::T2_kind);
    runModal(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("ارتباط جدول  ب با ساير جداول "));
        DataGrid* g = d.grid();
        QHeaderView* h = g->horizontalHeader();
        const QStringList order{"فيلد2", "شناسه2", "جدول2", "کد2", "به", "فيلد1", "شناسه1"};
        int shown = 0;
        // Walks the columns by visual position, because logical indexes do not change when columns
        // are moved.
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (g->isColumnHidden(c)) continue;
            ASSERT_LT(shown, order.size());
            EXPECT_EQ(d.relations()->field(c).name, order[shown++]);
        }
        // Without this count, a grid that shows too few columns would pass the loop.
        EXPECT_EQ(shown, 7);
        // 148 points.
        EXPECT_EQ(g->columnWidth(d.relations()->fieldIndex(QStringLiteral("جدول2"))), 197);
        // The start id put the cursor on its row.
        EXPECT_EQ(d.relations()->value(QStringLiteral("شناسه1")).toInt(), rpt::T2_kind);
        d.grab().save(rztest::shotsDir() + QStringLiteral("adv58-relations.png"));
        QTest::keyClick(g, Qt::Key_Return);
    });
    ASSERT_TRUE(d.accepted());
    const QStringList v = d.values();
    ASSERT_EQ(v.size(), 8);
    EXPECT_EQ(v[0], QString::number(rpt::kT2));
    EXPECT_EQ(v[1], QStringLiteral("ب"));
    EXPECT_EQ(v[2], QString::number(rpt::T2_kind));
    EXPECT_EQ(v[4], QString::number(rpt::kKind));
    EXPECT_EQ(v[5], QStringLiteral("نوع"));
    // Looks a value up by field name instead of position, on the same chosen row.
    EXPECT_EQ(d.value(QStringLiteral("شناسه2")), QString::number(rpt::f(rpt::kKind, 1)));
}

TEST_P(ReportDesignDialogsTest, RelationsDialogWithoutChoice)
{
    {
        TfrmRptShowRelations d(a());
        d.setInputs(rpt::kT2, 7);
        runModal(d, [&] { QTest::keyClick(d.grid(), Qt::Key_Escape); });
        EXPECT_FALSE(d.accepted());
        EXPECT_TRUE(d.values().isEmpty());
    }
    TfrmRptShowRelations d(a());
    // For an id without relations the title stays general and Return has no row to hand back, so
    // the dialog remains open until runModal rejects it.
    d.setInputs(987654, 7);
    runModal(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("ارتباط بين جداول"));
        QTest::keyClick(d.grid(), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_FALSE(d.accepted());
}

TEST_P(ReportDesignDialogsTest, TableContentsFromTheDictionaryName)
{
    TfrmShowContentTables d(a(), admin);
    d.setTable(rpt::kT1, QStringLiteral("محتويات پرونده  [الف]"));
    runModal(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("محتويات پرونده  [الف]"));
        // Counted while the dialog is open, because closing it also closes the data set.
        EXPECT_EQ(d.contents()->recordCount(), 3);
        for (int c = 0; c < d.contents()->fieldCount(); ++c)
            EXPECT_LE(d.grid()->columnWidth(c), TfrmShowContentTables::kMaxColumnWidth);
        QTest::keyClick(d.grid(), Qt::Key_Escape);
        // Checked inside the loop to prove that Escape closed the dialog, not the fallback reject
        // in runModal.
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(d.contents()->isActive());

    // A dictionary name that is no plain identifier is never run.
    a().exec(QStringLiteral("UPDATE al_tables SET table_name = ? WHERE id = ?"),
             {QStringLiteral("T1; DROP TABLE T2"), rpt::kT1});
    ReportModals modals(a());
    TfrmShowContentTables bad(a(), admin);
    bad.setTable(rpt::kT1, QStringLiteral("x"));
    EXPECT_FALSE(bad.openContents());
    // The message may arrive through the event loop after openContents() has returned, hence the
    // wait of up to three seconds.
    QTRY_COMPARE_WITH_TIMEOUT(modals.texts.size(), 1, 3000);
    EXPECT_TRUE(modals.texts[0].contains(QStringLiteral("يافت نشد")));
    // T2 still exists with its four rows, so the second statement in the stored name did not run.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM T2")).toInt(), 4);
}
