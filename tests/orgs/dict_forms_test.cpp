/*
 * Drives the dictionary's windows as a user would, with keys, clicks and emitted signals: the
 * table browser, the condition maker, the formula editor and the list of system tables. Most tests
 * use the two small tables of DictTest, and one opens the windows over the demo data. A modal
 * window blocks the call that opens it, so its answer is prepared beforehand with answerInOrder or
 * answerNextModal. Results are read from the windows' public members and, where rows are written,
 * from the database too.
 */
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "core/session.h"
#include "dict_fixture.h"
#include "orgs/condition_maker_form.h"
#include "orgs/table_browser_form.h"
#include "support/demo_session.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/formula_form.h"
#include "widgets/keyboard_layout.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

namespace
{
// The administrator's session: the formula editor keeps to no region.
const foundation::Session& adminSession()
{
    // A static object keeps the returned reference valid for as long as an editor may use it.
    static const foundation::Session s = [] {
        foundation::Session x;
        x.IsAdmin = true;
        return x;
    }();
    return s;
}
} // namespace

using namespace rztest;
using namespace orgs;

class DictFormsTest : public DictTest
{
protected:
    // Prepares two sessions over the same tables. user gets an id but keeps the default for
    // IsAdmin, and the test without writing rights depends on that default being false.
    void SetUp() override
    {
        DictTest::SetUp();
        admin.IsAdmin = true;
        admin.UserId = 1;
        user.UserId = rztest::demo::kClerk;
    }
    // Titles of the shown columns in the order they read.
    QStringList shownTitles(DataGrid* grid)
    {
        QStringList titles;
        // visibleColumns() gives model columns in screen order, so the same numbers can be used to
        // ask the model for the header texts.
        for (int c : grid->visibleColumns())
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        return titles;
    }
    void press(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(w, Qt::Key(key), m);
    }
    void saveShot(QWidget* w, const char* name)
    {
        EXPECT_TRUE(w->grab().save(testTempDir() + u'/' + QLatin1String(name)));
    }
    foundation::Session admin;
    foundation::Session user;
};
RZ_INSTANTIATE_DB_TEST(DictFormsTest);

TEST_P(DictFormsTest, BrowserShowsCodesBesideMeaningsAndFiltersQuickly)
{
    TshowTables form(a(), admin);
    ASSERT_TRUE(form.OpenTable(QStringLiteral("t_items"), QString(), QString()));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("اقلام"));
    // The reference to the master shows as two columns, the code and its meaning. region_id,
    // hidden in the dictionary, is not shown, and neither is lastuser.
    EXPECT_EQ(
        shownTitles(form.Grid),
        (QStringList{QStringLiteral("شماره"), QStringLiteral("عنوان"), QStringLiteral("پايه(کد)"),
                     QStringLiteral("پايه"), QStringLiteral("مقدار")}));
    EXPECT_EQ(form.EdSerachField->text(), QStringLiteral("جستجو در ستون شماره"));
    EXPECT_TRUE(form.navigator->button(DataNavigator::Insert)->isVisibleTo(&form));
    saveShot(&form, "table_browser.png");

    const int amount = form.Grid->columnOfField(QStringLiteral("amount"));
    emit form.Grid->horizontalHeader()->sectionClicked(amount);
    EXPECT_EQ(form.EdSerachField->text(), QStringLiteral("جستجو در ستون مقدار"));
    // The quick filter looks for the typed text anywhere in the number: 1 is found in 10 and in 21
    // but not in 4, which leaves two rows.
    QTest::keyClicks(form.EdValue, QStringLiteral("1"));
    EXPECT_EQ(form.data().query().recordCount(), 2);
    emit form.Grid->horizontalHeader()->sectionClicked(
        form.Grid->columnOfField(QStringLiteral("master_code_Lookup")));
    // The column of meanings cannot be searched, so typing here leaves the two rows of the last
    // filter as they are.
    QTest::keyClicks(form.EdValue, QStringLiteral("0"));
    EXPECT_EQ(form.EdSerachField->text(), QStringLiteral("غير قابل جستجو"));
    EXPECT_EQ(form.data().query().recordCount(), 2);
    // Emptying the box brings all rows back even while the chosen column is not searchable.
    form.EdValue->clear();
    EXPECT_EQ(form.data().query().recordCount(), 3);
}

TEST_P(DictFormsTest, NonAdminBrowserOffersNoWriting)
{
    TshowTables form(a(), user);
    ASSERT_TRUE(form.OpenTable(QStringLiteral("t_items"), QString(), QString()));
    form.show();
    for (auto b : {DataNavigator::Insert, DataNavigator::Edit, DataNavigator::Delete})
        EXPECT_FALSE(form.navigator->button(b)->isVisibleTo(&form));
    EXPECT_FALSE(form.btnImport->isVisibleTo(&form));
    EXPECT_TRUE(form.Grid->dataModel()->isReadOnly());
    // Writing is tried past the hidden buttons as well: the Insert key must add no row, and the
    // model itself must refuse a new value.
    form.Grid->setFocus();
    press(form.Grid, Qt::Key_Insert);
    const QModelIndex title =
        form.Grid->model()->index(0, form.Grid->columnOfField(QStringLiteral("title")));
    EXPECT_FALSE(form.Grid->model()->setData(title, QStringLiteral("x")));
    EXPECT_EQ(form.data().query().recordCount(), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items WHERE title = 'x'")), 0);
}

TEST_P(DictFormsTest, BrowserSearchGoesThroughTheConditionMaker)
{
    TshowTables form(a(), admin);
    ASSERT_TRUE(form.OpenTable(QStringLiteral("t_items"), QStringLiteral(" i "), QString()));
    form.show();
    // Cancelling keeps the rows.
    answerInOrder({QStringLiteral("انصراف")});
    // trigger() returns after the modal window has closed, so the rows can be counted at once.
    form.ActSearch->trigger();
    EXPECT_EQ(form.data().query().recordCount(), 3);

    QString seenAlias;
    // Runs inside the trigger() call below, while the condition maker is open. Capturing by
    // reference works because seenAlias outlives that call.
    answerNextModal([&](QWidget* w) {
        auto* maker = qobject_cast<TfrmConditionMaker*>(w);
        ASSERT_TRUE(maker);
        seenAlias = maker->TableAlias;
        maker->setRowField(0, kItemAmount, QStringLiteral("مقدار"));
        // Operator 4 is >, so the condition is amount > 5: the rows with 10 and 21 stay and the
        // one with 4 goes.
        maker->setRowOperator(0, 4);
        maker->grid()->item(0, 2)->setText(QStringLiteral("5"));
        maker->btnOk->click();
    });
    form.ActSearch->trigger();
    // The browser hands its alias on exactly as it was given, blanks included.
    EXPECT_EQ(seenAlias, QStringLiteral(" i "));
    EXPECT_EQ(form.data().query().recordCount(), 2);
}

TEST_P(DictFormsTest, BrowserImportAsksThenReportsCounts)
{
    const QString path = testTempDir() + QStringLiteral("/items.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The columns are title, master_code and amount; the key is not in the file. The table's check
    // refuses the second line because of its -5, so one row goes in and one is reported as failed.
    f.write(QStringLiteral("يك,1,10\nدو,2,-5\n").toUtf8());
    f.close();
    TshowTables form(a(), admin);
    ASSERT_TRUE(form.OpenTable(QStringLiteral("t_items"), QString(), QString()));
    form.show();
    // The answers in the order of the boxes: no to deleting the old rows, no to converting the
    // text, and OK to the report. The three old rows therefore stay, and the table ends with four.
    auto seen =
        answerInOrder({QStringLiteral("خير"), QStringLiteral("خير"), QStringLiteral("تاييد")});
    form.importFile(path);
    ASSERT_EQ(seen->size(), 3);
    EXPECT_TRUE((*seen)[0].contains(QStringLiteral("داده هاي قبلي حذف شود ؟")));
    EXPECT_TRUE((*seen)[1].contains(QStringLiteral("تبديل سيستم ايرانسيستم به ويندوز انجام شود?")));
    EXPECT_TRUE((*seen)[2].contains(QStringLiteral("1 سطر وارد شد و 1 سطر به علت خطا وارد نشد")))
        << (*seen)[2].toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items WHERE title = ?"),
                    {QStringLiteral("يك")}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 4);
    EXPECT_EQ(form.data().query().recordCount(), 4);
}

TEST_P(DictFormsTest, BrowserImportConvertsIranSystemText)
{
    // Iran System text in visual order: "سلام" (final meem, lam-alef, initial seen), "دو 12"
    // (Iran System digits first, then isolated waw and dal), and "(ب)" with its brackets in
    // screen order.
    const QString path = testTempDir() + QStringLiteral("/items_dos.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hex escape swallows any hex digits that follow it; here a comma, blank, bracket or new
    // escape ends each one. The lines end in CR LF, and the CR must not stick to the amount, by
    // which the rows are looked up below.
    f.write(QByteArray("\xF4\xF2\xA8,1,10\r\n"
                       "\x81\x82 \xF8\xA2,2,20\r\n"
                       "(\x92),3,30\r\n"));
    f.close();
    TshowTables form(a(), admin);
    ASSERT_TRUE(form.OpenTable(QStringLiteral("t_items"), QString(), QString()));
    form.show();
    // Yes to the first question deletes the fixture's three rows, so the three counted later are
    // the imported ones. Yes to the second switches on the conversion.
    auto seen =
        answerInOrder({QStringLiteral("بلي"), QStringLiteral("بلي"), QStringLiteral("تاييد")});
    form.importFile(path);
    ASSERT_EQ(seen->size(), 3);
    EXPECT_TRUE((*seen)[1].contains(QStringLiteral("تبديل سيستم ايرانسيستم به ويندوز انجام شود?")));
    EXPECT_TRUE((*seen)[2].contains(QStringLiteral("3 سطر وارد شد"))) << (*seen)[2].toStdString();
    // Finds a row by its amount, which differs in each line, because the title is what is being
    // tested.
    const auto title = [&](int amount) {
        return a()
            .scalar(QStringLiteral("SELECT title FROM t_items WHERE amount = ?"), {amount})
            .toString();
    };
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 3);
    EXPECT_EQ(title(10), QStringLiteral("سلام"));
    EXPECT_EQ(title(20), QStringLiteral("دو 12"));
    // A final shape gets back the blank that Iran System text leaves out after it.
    EXPECT_EQ(title(30), QStringLiteral("(ب )"));
    // Numbers stay numbers.
    EXPECT_EQ(count(QStringLiteral("SELECT master_code FROM t_items WHERE amount = 20")), 2);
}

// Builds a whole condition at the keyboard: Return opens the list of a cell, Down on the last row
// adds another, Ctrl+Backspace removes the current row and Ctrl+End accepts. TableName has to be
// set before show(), which looks up the table's id and, with no alias given, uses its name.
TEST_P(DictFormsTest, ConditionMakerBuildsItsConditionFromTheKeys)
{
    TfrmConditionMaker maker(a());
    maker.TableName = QStringLiteral("t_items");
    maker.show();
    EXPECT_EQ(maker.TableId, QStringLiteral("9002"));
    EXPECT_EQ(maker.TableAlias, QStringLiteral("t_items"));
    QTableWidget* g = maker.grid();
    maker.setRowField(0, kItemMaster, QStringLiteral("پايه"));
    g->setFocus();
    // The grid's columns are 0 for the field, 1 for the operator and 2 for the value.
    g->setCurrentCell(0, 1);
    press(g, Qt::Key_Return);
    ASSERT_TRUE(maker.operatorList()->isVisible());
    // Emitting the signal stands for the user's choice in the open list; the maker then closes the
    // list and fills the cell.
    emit maker.operatorList()->activated(0);
    EXPECT_FALSE(maker.operatorList()->isVisible());
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("= مساوي"));
    g->setCurrentCell(0, 2);
    press(g, Qt::Key_Return);
    ASSERT_TRUE(maker.valueList()->isVisible());
    const int b = maker.valueList()->findText(QStringLiteral("ب"));
    ASSERT_GE(b, 0);
    // The list shows the meaning ب, but the cell receives the key 2, since that is what the column
    // holds.
    emit maker.valueList()->activated(b);
    EXPECT_EQ(g->item(0, 2)->text(), QStringLiteral("2"));

    press(g, Qt::Key_Down);
    EXPECT_EQ(g->rowCount(), 2);
    maker.setRowField(1, kItemTitle, QStringLiteral("عنوان"));
    maker.setRowOperator(1, 7);
    g->item(1, 2)->setText(QStringLiteral("a'b"));
    // Adds a third, empty row so that Ctrl+Backspace has one to remove, which brings the count
    // back to two.
    press(g, Qt::Key_Down);
    saveShot(&maker, "condition_maker.png");
    g->setCurrentCell(2, 0);
    press(g, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(g->rowCount(), 2);
    press(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(maker.result(), QDialog::Accepted);
    // Values are quoted even for a number column, and the quote in a'b is doubled. Operator 7 is
    // or with <>; the first row's joining word is left out.
    EXPECT_EQ(maker.ConditionText,
              QStringLiteral("t_items.master_code = '2' or t_items.title <> 'a''b'"));
}

TEST_P(DictFormsTest, ConditionMakerWithoutATableSaysSo)
{
    TfrmConditionMaker maker(a());
    auto seen = answerInOrder({QStringLiteral("تاييد")});
    maker.show();
    // The message comes from the event loop after show() has returned, so the test waits for it,
    // for at most 300 rounds of 10 ms, and stops as soon as it has been seen.
    for (int i = 0; i < 300 && seen->isEmpty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(seen->size(), 1);
    EXPECT_TRUE((*seen)[0].contains(QStringLiteral("شماره جدول را مقدار دهي نکرده ايد")));
    maker.btnCancel->click();
    EXPECT_TRUE(maker.ConditionText.isEmpty());
}

// Puts a condition together from the editor's buttons, checks the text after each stage and then
// accepts it. The user's text keeps titles, marks and the value's meaning; SqlText gets the
// translation.
TEST_P(DictFormsTest, FormulaEditorInsertsPiecesAndAcceptsAValidCondition)
{
    TFrmFormula editor(a(), adminSession(), QString(), QStringLiteral("dbo.t_items"),
                       QStringLiteral("I"), QString(), QString());
    LoadFormulaFields(editor, kItems, false);
    editor.show();
    ASSERT_EQ(editor.cmbFields->count(), 6);
    const int master = editor.cmbFields->findText(QStringLiteral("پايه"));
    editor.cmbFields->setCurrentIndex(master);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it to have the values of the field loaded.
    emit editor.cmbFields->activated(master);
    ASSERT_TRUE(editor.cmbValues->isVisibleTo(&editor));
    ASSERT_EQ(editor.cmbValues->count(), 3);
    editor.btnFieldOk->click();
    editor.pnlOperator->findChild<QToolButton*>(QStringLiteral("btnOp5"))->click();
    // The text joins the name ب and the kind 8 of master row 2; the inserted piece holds the key 2
    // with this text as a comment.
    editor.cmbValues->setCurrentIndex(editor.cmbValues->findText(QStringLiteral("ب8")));
    editor.btnValOk->click();
    EXPECT_EQ(editor.formulaText(), QStringLiteral(" [پايه]  = 2 /*ب8*/"));
    // In the middle of the text; the caret then ends at the end.
    QTextCursor c = editor.memFormula->textCursor();
    // Position 1 lies behind the leading blank, so the new piece lands between that blank and
    // [پايه]. The caret must still finish at the end of the text.
    c.setPosition(1);
    editor.memFormula->setTextCursor(c);
    editor.pnlOperator->findChild<QToolButton*>(QStringLiteral("btnOp16"))->click();
    EXPECT_EQ(editor.formulaText(), QStringLiteral(" ") + QStringLiteral(" \u00A0نقيض\u00A0 ") +
                                        QStringLiteral("[پايه]  = 2 /*ب8*/"));
    EXPECT_EQ(editor.memFormula->textCursor().position(), int(editor.formulaText().size()));
    // The condition reads from the right, as its Persian words do.
    EXPECT_EQ(editor.memFormula->document()->firstBlock().textDirection(), Qt::RightToLeft);
    const int amount = editor.cmbFields->findText(QStringLiteral("مقدار"));
    // amount refers to no master table, so there are no values to offer and the list is hidden.
    emit editor.cmbFields->activated(amount);
    EXPECT_FALSE(editor.cmbValues->isVisibleTo(&editor));
    saveShot(&editor, "formula_editor.png");

    // Created just before OK, which validates: an error box would otherwise block the click for
    // good. Its list is then empty if the condition passed.
    UnexpectedModals none;
    editor.btnOk->click();
    EXPECT_EQ(none.seen, QStringList());
    EXPECT_TRUE(editor.Accepted);
    // the mark pair becomes " Not ", the title " I.master_code ", each beside the blanks around it
    EXPECT_EQ(editor.SqlText, QStringLiteral("   Not   I.master_code   = 2 /*ب8*/"));
    EXPECT_EQ(editor.UserText, editor.formulaText());
}

TEST_P(DictFormsTest, FormulaEditorRefusesAnInvalidCondition)
{
    TFrmFormula editor(a(), adminSession(), QStringLiteral("[نام] = 1"),
                       QStringLiteral("dbo.t_items"), QStringLiteral("I"), QString(), QString());
    LoadFormulaFields(editor, kItems, true);
    editor.show();
    auto seen = answerInOrder({QStringLiteral("تاييد")});
    // The check alone reports the error and leaves SqlText empty, in contrast to OK below.
    editor.btnControl->click();
    ASSERT_EQ(seen->size(), 1);
    EXPECT_TRUE((*seen)[0].contains(QStringLiteral("عبارت وارد شده داراي خطا مي باشد")));
    EXPECT_TRUE(editor.SqlText.isEmpty());
    // The first answer has been used up, so the box that OK opens needs its own.
    seen = answerInOrder({QStringLiteral("تاييد")});
    editor.btnOk->click();
    EXPECT_EQ(seen->size(), 1);
    EXPECT_FALSE(editor.Accepted);
    // OK stores the text even when it refuses it. Whether the condition may be used is told by
    // Accepted, not by SqlText being filled.
    EXPECT_EQ(editor.SqlText, QStringLiteral("[نام] = 1"));
    // An empty condition is valid.
    TFrmFormula empty(a(), adminSession(), QString(), QStringLiteral("dbo.t_items"),
                      QStringLiteral("I"), QString(), QString());
    empty.show();
    empty.btnOk->click();
    EXPECT_TRUE(empty.Accepted);
    EXPECT_TRUE(empty.SqlText.isEmpty());
}

// "مشاهده Sql" shows the statement as information: the box carries the information icon, not
// the error icon.
TEST_P(DictFormsTest, FormulaEditorShowsItsSqlAsInformation)
{
    TFrmFormula editor(a(), adminSession(), QStringLiteral("[نام] = 1"),
                       QStringLiteral("dbo.t_items"), QStringLiteral("I"), QString(), QString());
    LoadFormulaFields(editor, kItems, true);
    editor.show();
    QImage icon;
    QString memo;
    // Reads the box's parts by their object names while it is open and then closes it; afterwards
    // the widgets can no longer be relied on, so icon and text are kept as copies.
    answerNextModal([&](QWidget* box) {
        if (auto* image = box->findChild<QLabel*>(QStringLiteral("Image")))
            icon = image->pixmap().toImage();
        if (auto* details = box->findChild<QPlainTextEdit*>(QStringLiteral("details")))
            memo = details->toPlainText();
        box->close();
    });
    QTest::mouseClick(editor.BtnShowSql, Qt::LeftButton);
    ASSERT_FALSE(icon.isNull());
    // Draws a standard icon of the style in the size and format of the one found, since two
    // QImages of different size or format do not compare as equal.
    const auto picture = [&](QStyle::StandardPixmap kind) {
        return editor.style()
            ->standardIcon(kind)
            .pixmap(icon.size())
            .toImage()
            .convertToFormat(icon.format());
    };
    EXPECT_EQ(icon, picture(QStyle::SP_MessageBoxInformation));
    // Guards the check above: in a style that drew both icons alike, the first comparison would
    // prove nothing.
    EXPECT_NE(icon, picture(QStyle::SP_MessageBoxCritical));
    EXPECT_FALSE(memo.isEmpty());
}

TEST_P(DictFormsTest, SystemTablesOpenTheBrowserOnTheRow)
{
    TFrmtables tables(a(), admin);
    // The window lives on the stack, so Qt must not delete it when it closes.
    tables.setAttribute(Qt::WA_DeleteOnClose, false);
    tables.show();
    // The schema's own tables and the two of this test, each once.
    EXPECT_EQ(
        tables.QTables->recordCount(),
        count(QStringLiteral("SELECT COUNT(*) FROM al_tables WHERE tovra = 1 AND id < 10000")));
    EXPECT_EQ(shownTitles(tables.Grid),
              (QStringList{QStringLiteral("شماره"), QStringLiteral("عنوان جدول"),
                           QStringLiteral("توضيحات")}));
    ASSERT_TRUE(tables.QTables->locate(QStringLiteral("id"), kItems));
    QString opened;
    // openCurrent() shows the browser as a modal window, so its title and row count are collected
    // from within and compared after it has closed.
    answerNextModal([&](QWidget* w) {
        auto* browser = qobject_cast<TshowTables*>(w);
        ASSERT_TRUE(browser);
        opened =
            browser->windowTitle() + u'|' + QString::number(browser->data().query().recordCount());
        browser->close();
    });
    tables.openCurrent();
    EXPECT_EQ(opened, QStringLiteral("اقلام|3"));
    saveShot(&tables, "system_tables.png");
}

class DictToolsDemoTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(DictToolsDemoTest);

// The four windows over the demo data, read right to left; with REZ_SCREENSHOT_DIR set their
// pictures are saved there to be looked at.
TEST_P(DictToolsDemoTest, WindowsOverTheDemoDataReadRightToLeft)
{
    foundation::Session admin;
    admin.IsAdmin = true;
    admin.UserId = 1;
    const QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR");
    // Checks the reading direction on every run and saves a picture if a folder is set. The short
    // wait lets the window lay itself out and paint before it is grabbed.
    const auto shot = [&](QWidget* w, const char* name) {
        EXPECT_TRUE(w->isRightToLeft()) << name;
        QTest::qWait(20);
        if (!dir.isEmpty()) {
            EXPECT_TRUE(w->grab().save(dir + u'/' + QLatin1String(name)));
        }
    };
    TFrmtables tables(a(), admin);
    tables.setAttribute(Qt::WA_DeleteOnClose, false);
    tables.show();
    // 39 is the dictionary's id for b_orgs, used again below to load the formula fields of the
    // same table.
    ASSERT_TRUE(tables.QTables->locate(QStringLiteral("id"), 39));
    EXPECT_EQ(tables.QTables->value(QStringLiteral("table_title")).toString(),
              QStringLiteral("واحدهاي سازماني"));
    shot(&tables, "system_tables.png");

    TshowTables browser(a(), admin);
    ASSERT_TRUE(browser.OpenTable(QStringLiteral("b_orgs"), QString(), QString()));
    browser.show();
    EXPECT_GT(browser.data().query().recordCount(), 10);
    shot(&browser, "table_browser.png");

    TfrmConditionMaker maker(a());
    maker.TableName = QStringLiteral("b_orgs");
    maker.show();
    maker.setRowField(0, 39002, QStringLiteral("نام واحد"));
    maker.setRowOperator(0, 7);
    maker.grid()->item(0, 2)->setText(QStringLiteral("دبستان"));
    maker.addRow();
    maker.grid()->setFocus();
    maker.grid()->setCurrentCell(1, 1);
    maker.editCell(1, 1);
    EXPECT_TRUE(maker.operatorList()->isVisible());
    shot(&maker, "condition_maker.png");
    // Closes the popup so that it does not stay open over the formula editor that follows.
    maker.operatorList()->hidePopup();

    TFrmFormula editor(a(), adminSession(), QString(), QStringLiteral("dbo.b_orgs"),
                       QStringLiteral("O"), QString(), QString());
    LoadFormulaFields(editor, 39, false);
    editor.show();
    const int f = editor.cmbFields->findText(QStringLiteral("دوره تحصيلي"));
    ASSERT_GE(f, 0);
    editor.cmbFields->setCurrentIndex(f);
    emit editor.cmbFields->activated(f);
    editor.btnFieldOk->click();
    const auto op = [&](const char* name) {
        editor.pnlOperator->findChild<QToolButton*>(QLatin1String(name))->click();
    };
    op("btnOp5");
    editor.cmbValues->setCurrentIndex(1);
    editor.btnValOk->click();
    for (const char* name : {"btnOp14", "btnOp16", "btnOp12"})
        op(name);
    // The field chosen earlier is still selected, so pressing the button again inserts the same
    // title for the second comparison.
    editor.btnFieldOk->click();
    op("btnOp7");
    editor.cmbValues->setCurrentIndex(2);
    editor.btnValOk->click();
    op("btnOp13");
    EXPECT_EQ(editor.memFormula->document()->firstBlock().textDirection(), Qt::RightToLeft);
    // The pieces come from buttons alone; an empty result means that the database accepted the
    // translated condition.
    EXPECT_EQ(editor.ValidateCondition(), QString());
    shot(&editor, "formula_editor.png");
}

// "درج" pressed while the quick filter box has the focus: the new row takes the focus in its
// first column, and what is typed goes into the row, not into the filter.
TEST_P(DictFormsTest, TheNewRowTakesTheTyping)
{
    TshowTables form(a(), admin);
    ASSERT_TRUE(form.OpenTable(QStringLiteral("t_items"), QString(), QString()));
    form.show();
    // A widget reports focus only in the active window, so the window is activated and waited for
    // before hasFocus() is asked.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const int title = form.Grid->columnOfField(QStringLiteral("title"));
    // Makes the title the searched column, so that text going to the box by mistake could really
    // act as a filter.
    emit form.Grid->horizontalHeader()->sectionClicked(title);
    QTest::mouseClick(form.EdValue, Qt::LeftButton);
    ASSERT_TRUE(form.EdValue->hasFocus());
    QTest::mouseClick(form.navigator->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(form.data().query().state(), DataSetState::Insert);
    EXPECT_TRUE(form.Grid->hasFocus());
    const QModelIndex at = form.Grid->currentIndex();
    ASSERT_TRUE(at.isValid());
    EXPECT_EQ(at.row(), form.data().query().recNo());
    // The first visible column in screen order, which need not be column 0 of the model.
    EXPECT_EQ(at.column(), form.Grid->visibleColumns().value(0));
    // what is typed goes to the grid, not into the filter, and the new row stays
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("77"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(form.EdValue->text().isEmpty());
    // Return finishes the typing in the cell but does not post the row.
    EXPECT_EQ(form.data().query().state(), DataSetState::Insert);
    // Drops the unfinished row before the form is destroyed.
    form.data().query().cancel();
}

// In Persian mode, the condition editor's letters type Persian while its brackets, signs and
// operators type as themselves: a field written by hand is "[" + its title + "]".
TEST_P(DictFormsTest, FormulaEditorTypesBracketsAndOperatorsAsThemselves)
{
    // The layout turns the Latin keys that QTest sends into Persian letters, so lrnhv arrives as
    // مقدار. It has to be active before typing starts and stays so while this object lives.
    platform::KeyMappingLayout keyboard;
    keyboard.activate(platform::KeyboardLanguage::Persian);
    TFrmFormula editor(a(), adminSession(), QString(), QStringLiteral("dbo.t_items"),
                       QStringLiteral("I"), QString(), QString());
    LoadFormulaFields(editor, kItems, false);
    editor.show();
    QApplication::setActiveWindow(&editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.memFormula->setFocus();
    // "[مقدار] >= 2 , (1)" as the keys of a Persian keyboard's user
    QTest::keyClicks(editor.memFormula, QStringLiteral("[lrnhv] >= 2 , (1)"));
    EXPECT_EQ(editor.formulaText(), QStringLiteral("[مقدار] >= 2 , (1)"));
    // the other fields of the window keep the Persian layout's keys
    QLineEdit* search = new QLineEdit(&editor);
    // A child added to a window that is already visible stays hidden until it is shown, and a
    // hidden widget cannot take the focus.
    search->show();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("[]"));
    EXPECT_EQ(search->text(), QStringLiteral("جچ"));
}
