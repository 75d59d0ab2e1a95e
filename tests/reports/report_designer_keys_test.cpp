// The designers' keys as a user gives them: clicks that move the typing, the first Enter in an
// area, and the window's keys from every area.
#include "../server/report_fixture.h"
#include "core/session.h"
#include "designer_fixture.h"
#include "designer_host.h"
#include "designer_steps.h"
#include "report_modals.h"
#include "reports/report_design_adv.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_std_form.h"
#include "support/db_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace reports;
using namespace rztest;
using namespace reports::adv;

namespace
{

class DesignerKeysTest : public rztest::DesignerDbTest
{
protected:
    std::unique_ptr<TfrmRpgDetails2> standard()
    {
        auto f = std::make_unique<TfrmRpgDetails2>(a(), s, host->list);
        f->ReportRegionId = s.RegionIdText.toInt();
        f->show();
        QApplication::setActiveWindow(f.get());
        m_window = f.get();
        return f;
    }

    std::unique_ptr<TfrmRpgDetails3> advanced()
    {
        auto w = std::make_unique<TfrmRpgDetails3>(a(), s, host->list);
        w->show();
        QApplication::setActiveWindow(w.get());
        m_window = w.get();
        return w;
    }

    // A click on an entry of a list, as the mouse gives it.
    void clickEntry(QListWidget* list, int row)
    {
        reactivate();
        QListWidgetItem* item = list->item(row);
        ASSERT_TRUE(item);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(item).center());
    }

    void clickInto(QWidget* w)
    {
        reactivate();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier,
                              area->viewport()->rect().center());
        else
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }

    // Two files picked with clicks and Enter in the standard designer's file list; the second
    // is the master of a column of the first, so the relation between them is made at once.
    void twoFiles(TfrmRpgDetails2& f, ReportModals& m)
    {
        auto* files = f.findChild<QListWidget*>("lbxInputFile");
        clickEntry(files, files->count() - 1);
        m.steps << enterOnRow(QString::number(rpt::kT2)) << enterOnRow(QString::number(rpt::kT1));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        ASSERT_EQ(f.design().files.alias, (QStringList{"[ب]", "[الف]"}))
            << m.texts.join("\n").toStdString();
    }

    // A key as the keyboard gives it to the designer: when a picker or message closed, the
    // window manager makes the designer active again and its focused control takes the key.
    void reactivate()
    {
        if (!QApplication::activeWindow() && m_window) QApplication::setActiveWindow(m_window);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        reactivate();
        keyToFocus(k, m);
    }
    void clickOn(ReportDesignGrid* g, int row, int cell)
    {
        reactivate();
        clickCell(g, row, cell);
    }
    void doubleClickOn(ReportDesignGrid* g, int row, int cell)
    {
        reactivate();
        doubleClickCell(g, row, cell);
    }

    QWidget* m_window = nullptr;
};
RZ_INSTANTIATE_DB_TEST(DesignerKeysTest);

} // namespace

// A click on the file list takes the typing from the title box: Enter then picks a file, and
// after a pick the next Enter adds another file rather than replacing the one just picked.
TEST_P(DesignerKeysTest, AClickOnTheFileListTakesTheTypingFromTheTitle)
{
    ReportModals m(a());
    auto f = standard();
    auto* title = f->findChild<QPlainTextEdit*>("mmoReportTitle");
    auto* files = f->findChild<QListWidget*>("lbxInputFile");
    clickInto(title);
    typeAsKeys(QApplication::focusWidget(), QStringLiteral("فهرست"));
    ASSERT_EQ(title->toPlainText(), QStringLiteral("فهرست"));
    ASSERT_GE(files->count(), 1);
    clickEntry(files, files->count() - 1);
    EXPECT_EQ(QApplication::focusWidget(), files);
    m.steps << enterOnRow(QString::number(rpt::kT1));
    key(Qt::Key_Return);
    EXPECT_EQ(title->toPlainText(), QStringLiteral("فهرست"));
    EXPECT_EQ(f->design().files.alias, QStringList{"[الف]"}) << m.texts.join("\n").toStdString();
    // The next Enter adds; a click on the blank entry and Enter add too.
    m.steps << enterOnRow(QString::number(rpt::kT2));
    key(Qt::Key_Return);
    EXPECT_EQ(f->design().files.alias, (QStringList{"[الف]", "[ب]"}));
    clickEntry(files, files->count() - 1);
    m.steps << enterOnRow(QString::number(rpt::kKind));
    key(Qt::Key_Return);
    EXPECT_EQ(f->design().files.alias, (QStringList{"[الف]", "[ب]", "[نوع]"}));
    // A click on a file and Enter replace that file.
    clickEntry(files, 2);
    m.steps << enterOnRow(QString::number(rpt::kT1));
    key(Qt::Key_Return);
    EXPECT_EQ(f->design().files.alias, (QStringList{"[الف]", "[ب]", "[الف_1]"}));
    EXPECT_EQ(title->toPlainText(), QStringLiteral("فهرست"));
    m.steps << button("No");
    f->close();
}

// The first Enter in each grid of the standard designer does its work, whether the grid was
// reached by a click on a cell or by F5.
TEST_P(DesignerKeysTest, TheFirstEnterInAGridOfTheStandardDesignerPicks)
{
    enum class Reach { Click, F5 };
    for (Reach reach : {Reach::Click, Reach::F5}) {
        SCOPED_TRACE(reach == Reach::Click ? "click" : "F5");
        ReportModals m(a());
        auto f = standard();
        twoFiles(*f, m);
        ReportDesignGrid* fields = f->fieldGrid();
        ReportDesignGrid* conds = f->conditionGrid();
        // Conditions: from the file list F5 goes to the condition grid (the relation is
        // complete: the automatic one).
        int before = int(m.texts.size());
        m.steps << enterOnRow(QString::number(rpt::T1_name));
        if (reach == Reach::Click) {
            clickOn(conds, 1, cTitle);
        } else {
            key(Qt::Key_F5);
            ASSERT_EQ(QApplication::focusWidget(), conds);
        }
        key(Qt::Key_Return);
        EXPECT_EQ(m.texts.size(), before + 1) << m.texts.join("\n").toStdString();
        EXPECT_EQ(conds->cell(1, cFieldId), QString::number(rpt::T1_name));
        // Fields: from the condition grid F5 goes to the field grid.
        before = int(m.texts.size());
        m.steps << enterOnRow(QString::number(rpt::T2_amount));
        if (reach == Reach::Click) {
            clickOn(fields, 1, fTitle);
        } else {
            key(Qt::Key_F5);
            ASSERT_EQ(QApplication::focusWidget(), fields);
        }
        key(Qt::Key_Return);
        EXPECT_EQ(m.texts.size(), before + 1) << m.texts.join("\n").toStdString();
        EXPECT_EQ(fields->cell(1, fFieldId), QString::number(rpt::T2_amount));
        // Relations: F6 shows the panel; its grid is entered on its blank last row.
        f->findChild<QCheckBox*>("chkAuto")->setChecked(false);
        key(Qt::Key_F6);
        ReportDesignGrid* rel = f->relationGrid();
        ASSERT_TRUE(rel->isVisible());
        before = int(m.texts.size());
        m.steps << enterOnRow(QString::number(rpt::T1_code));
        if (reach == Reach::Click) {
            clickOn(rel, rel->dataRows(), rField1);
        } else {
            rel->setFocus(Qt::TabFocusReason);
        }
        const int row = rel->row();
        EXPECT_EQ(rel->col(), int(rField1));
        key(Qt::Key_Return);
        EXPECT_EQ(m.texts.size(), before + 1) << m.texts.join("\n").toStdString();
        EXPECT_EQ(rel->cell(row, rField1 + 4), QString::number(rpt::T1_code));
        m.steps << button("No");
        f->close();
    }
}

// The window keys of the advanced designer are its own from every area: the relation grid, a
// group box, the condition panel's buttons, the bottom panel and a cell being typed in.
TEST_P(DesignerKeysTest, TheAdvancedDesignersWindowKeysFromEveryArea)
{
    s.IsAdmin = false;
    ReportModals m(a());
    auto w = advanced();
    m.steps << enterOnRow(QString::number(rpt::kPerson));
    clickEntry(w->lbxInputFile, w->lbxInputFile->count() - 1);
    key(Qt::Key_Return);
    ASSERT_EQ(w->files().alias, QStringList{"[Person]"});
    m.steps << enterOnRow(QString::number(rpt::P_name));
    clickOn(w->stgFieldList, 1, afTitle);
    key(Qt::Key_Return);
    ASSERT_EQ(w->stgFieldList->cell(1, afFieldId), QString::number(rpt::P_name));

    QWidget* relation = w->pnlRelation;
    const QList<QWidget*> areas{
        w->stgRelation,  w->chkAuto, w->groupBoxes.first(), static_cast<QWidget*>(w->rdoLoadAll),
        w->cmbStoreMode, w->btnExit, w->stgCondition};
    for (QWidget* from : areas) {
        SCOPED_TRACE(from->objectName().toStdString());
        if (!from->isVisible()) key(Qt::Key_F6);
        ASSERT_TRUE(from->isVisible());
        reactivate();
        from->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), from);
        const bool shown = relation->isVisible();
        key(Qt::Key_F6);
        EXPECT_NE(relation->isVisible(), shown);
        if (!relation->isVisible()) key(Qt::Key_F6);
        // Ctrl+End: the quick save speaks (no number: its checks refuse).
        if (!from->isVisible()) key(Qt::Key_F6);
        reactivate();
        from->setFocus(Qt::OtherFocusReason);
        const int before = int(m.texts.size());
        key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_GT(m.texts.size(), before);
        if (relation->isVisible()) key(Qt::Key_F6);
    }
    // F5 from the condition grid goes on to the field grid, from there to the file list.
    clickOn(w->stgCondition, 1, acTitle);
    key(Qt::Key_F5);
    EXPECT_EQ(QApplication::focusWidget(), w->stgFieldList);
    key(Qt::Key_F5);
    EXPECT_EQ(QApplication::focusWidget(), w->lbxInputFile);
    // F6 from a box of the header.
    reactivate();
    w->txtComment->setFocus();
    const bool shown = relation->isVisible();
    key(Qt::Key_F6);
    EXPECT_NE(relation->isVisible(), shown);
    m.steps << button("No");
    w->close();
}

// Entering the advanced designer's relation grid makes a blank last row current in its first
// column; leaving it drops incomplete rows; Enter picks only when the rows above are complete,
// and a double click acts as Enter.
TEST_P(DesignerKeysTest, TheAdvancedRelationGridIsEnteredAndLeft)
{
    ReportModals m(a());
    auto w = advanced();
    for (int table : {rpt::kPerson, rpt::kUnit}) {
        m.steps << enterOnRow(QString::number(table));
        clickEntry(w->lbxInputFile, w->lbxInputFile->count() - 1);
        key(Qt::Key_Return);
    }
    ASSERT_EQ(w->files().alias, (QStringList{"[Person]", "[Unit]"}));
    ReportDesignGrid* rel = w->stgRelation;
    // The automatic relation, complete, on row 1.
    ASSERT_FALSE(rel->RowIncomplete(1));
    w->chkAuto->setChecked(false);
    key(Qt::Key_F6);
    ASSERT_TRUE(w->pnlRelation->isVisible());
    rel->setFocus(Qt::TabFocusReason);
    const int blank = rel->dataRows();
    EXPECT_EQ(blank, 2);
    EXPECT_EQ(rel->row(), blank);
    EXPECT_EQ(rel->col(), int(arField1));
    EXPECT_TRUE(rel->cell(blank, arFile1).isEmpty());
    // A first field picked on it: the row is incomplete; a row below it picks nothing.
    m.steps << enterOnRow(QString::number(rpt::P_h1));
    key(Qt::Key_Return);
    ASSERT_EQ(rel->cell(blank, arField1Id), QString::number(rpt::P_h1))
        << m.texts.join("\n").toStdString();
    rel->setDataRows(blank + 1);
    rel->selectCell(blank + 1, arField1);
    const int before = int(m.texts.size());
    key(Qt::Key_Return);
    EXPECT_EQ(m.texts.size(), before) << m.texts.join("\n").toStdString();
    // The second side by a double click.
    m.steps << enterOnRow(QString::number(rpt::U_id));
    doubleClickOn(rel, blank, arField2);
    EXPECT_EQ(rel->cell(blank, arField2Id), QString::number(rpt::U_id))
        << m.texts.join("\n").toStdString();
    EXPECT_FALSE(rel->RowIncomplete(blank));
    // Leaving: the blank row goes; entering again: a blank last row, current in column 1.
    reactivate();
    w->txtComment->setFocus();
    EXPECT_EQ(rel->dataRows(), blank);
    rel->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(rel->dataRows(), blank + 1);
    EXPECT_EQ(rel->row(), blank + 1);
    EXPECT_EQ(rel->col(), int(arField1));
    m.steps << button("No");
    w->close();
}

// A value typed into the condition grid of the advanced designer right after a click on its
// cell reaches the cell: the click's wait for a double click swallows no key. A click alone on
// the selected cell still opens its editor once that wait is over.
TEST_P(DesignerKeysTest, AValueTypedRightAfterAClickOnItsCellIsKept)
{
    ReportModals m(a());
    auto w = advanced();
    m.steps << enterOnRow(QString::number(rpt::kPerson));
    clickEntry(w->lbxInputFile, w->lbxInputFile->count() - 1);
    key(Qt::Key_Return);
    ASSERT_EQ(w->files().alias, QStringList{"[Person]"});
    ReportDesignGrid* c = w->stgCondition;
    m.steps << enterOnRow(QString::number(rpt::P_h1));
    clickOn(c, 1, acTitle);
    key(Qt::Key_Return);
    ASSERT_EQ(c->cell(1, acFieldId), QString::number(rpt::P_h1))
        << m.texts.join("\n").toStdString();
    m.steps << enterOnRow(QStringLiteral("1"));
    clickOn(c, 1, acOperatorName);
    key(Qt::Key_Return);
    ASSERT_EQ(c->cell(1, acOperator), QStringLiteral("1")) << m.texts.join("\n").toStdString();
    ASSERT_EQ(c->col(), int(acValue));

    clickOn(c, 1, acValue);
    for (int k : {Qt::Key_1, Qt::Key_2})
        key(k);
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->isEditingCell(); }, 2000));
    EXPECT_EQ(c->cell(1, acValue), QStringLiteral("12"));
    EXPECT_EQ(c->row(), 1);

    clickOn(c, 1, acValue);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->isEditingCell(); }, 3000));
    key(Qt::Key_3);
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->isEditingCell(); }, 2000));
    EXPECT_EQ(c->cell(1, acValue), QStringLiteral("3"));
    m.steps << button("No");
    w->close();
}

// Rows per page lie in the box's range: a stored 0 shows the default 100 and a report kept page
// by page saves at least that; a report loaded whole still saves 0.
TEST_P(DesignerKeysTest, RowsPerPageShowAndSaveWithinTheBoxesRange)
{
    struct Case {
        int storeMode, maxCount;
        QString shown;
        int saved;
    };
    const Case cases[] = {{1, 0, "100", 100}, {1, 500, "500", 500}, {0, 0, "100", 0}};
    int number = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storeMode * 1000 + c.maxCount);
        ReportModals m(a());
        auto f = std::make_unique<TfrmRpgDetails2>(a(), s, host->list);
        f->ReportRegionId = s.RegionIdText.toInt();
        f->InitialStoreMode = c.storeMode;
        f->InitialMaxCount = c.maxCount;
        f->show();
        QApplication::setActiveWindow(f.get());
        m_window = f.get();
        auto* box = f->findChild<QLineEdit*>("txtMaxCount");
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(box->isEnabled(), c.storeMode == 1);
        auto* files = f->findChild<QListWidget*>("lbxInputFile");
        clickEntry(files, files->count() - 1);
        m.steps << enterOnRow(QString::number(rpt::kT1));
        key(Qt::Key_Return);
        m.steps << enterOnRow(QString::number(rpt::T1_name));
        clickOn(f->fieldGrid(), 1, fTitle);
        key(Qt::Key_Return);
        clickInto(f->findChild<QLineEdit*>("txtRepID"));
        typeAsKeys(QApplication::focusWidget(), QString::number(++number));
        clickInto(f->findChild<QPlainTextEdit*>("mmoReportTitle"));
        typeAsKeys(QApplication::focusWidget(), QStringLiteral("صفحه"));
        m.steps << button("OK");
        QTest::mouseClick(f->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        ASSERT_NE(f->ReportId, 0) << m.texts.join("\n").toStdString();
        EXPECT_EQ(a().scalar("SELECT MaxCount FROM P_RPG WHERE ID = ?", {f->ReportId}).toInt(),
                  c.saved);
        EXPECT_EQ(a().scalar("SELECT StoreMode FROM P_RPG WHERE ID = ?", {f->ReportId}).toInt(),
                  c.storeMode);
        f->close();
    }
}

// Entering the relation grid hides the calendar button that a date condition shows.
TEST_P(DesignerKeysTest, EnteringTheRelationGridHidesTheCalendar)
{
    server::ReportRows r(a(), {81, QStringLiteral("تاريخ"), 7, 0, true, false});
    r.addFile(rpt::kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    r.addFile(rpt::kT2, QStringLiteral("AND"), QStringLiteral("[ب]"));
    r.addRelation(QStringLiteral("[الف]"), rpt::T1_code, QStringLiteral("[ب]"), rpt::T2_t1);
    r.addField(rpt::field(rpt::T1_name, u"[الف]", u"نام"));
    rpt::Condition born = rpt::condition(rpt::T1_born, u"[الف]", "0", QStringLiteral("2000-03-20"));
    born.dataType = QStringLiteral("datetime");
    r.addCondition(born);
    ReportModals m(a());
    auto f = std::make_unique<TfrmRpgDetails2>(a(), s, host->list);
    f->ReportId = r.id();
    f->OpenedRepNo = 81;
    f->OwnerId = s.UserId;
    f->EditMode = true;
    f->ReportRegionId = s.RegionIdText.toInt();
    f->show();
    QApplication::setActiveWindow(f.get());
    m_window = f.get();
    ReportDesignGrid* conds = f->conditionGrid();
    ASSERT_EQ(conds->cell(1, cFieldId), QString::number(rpt::T1_born));
    QToolButton* calendar = conds->cellButton(QStringLiteral("btnCalendar"));
    // The value cell, where the button sits, may lie past the grid's width.
    conds->scrollTo(conds->model()->index(0, cValue));
    ASSERT_TRUE(calendar->isVisible());
    ASSERT_NE(QApplication::focusWidget(), conds);
    key(Qt::Key_F6);
    ReportDesignGrid* rel = f->relationGrid();
    ASSERT_TRUE(rel->isVisible());
    clickOn(rel, rel->dataRows(), rField1);
    EXPECT_EQ(QApplication::focusWidget(), rel);
    EXPECT_FALSE(calendar->isVisible());
    f->close();
}

// In the standard designer, Enter on a cell that has nothing to do with it presses no button
// (no help of another area shows), and a level typed into a column is cleared with Delete.
TEST_P(DesignerKeysTest, EnterPressesNoButtonAndALevelIsCleared)
{
    ReportModals m(a());
    auto f = standard();
    twoFiles(*f, m);
    ReportDesignGrid* fields = f->fieldGrid();
    m.steps << enterOnRow(QString::number(rpt::T2_amount));
    clickOn(fields, 1, fTitle);
    key(Qt::Key_Return);
    ASSERT_EQ(fields->cell(1, fFieldId), QString::number(rpt::T2_amount));
    auto* help = f->findChild<QLabel*>(QStringLiteral("pnlHelp"));
    ASSERT_NE(help, nullptr);
    for (int cell : {int(fLevel), int(fWidth)}) {
        clickOn(fields, 1, cell);
        key(Qt::Key_Return);
        EXPECT_FALSE(help->isVisible()) << cell;
    }
    // a level given, then taken away by Delete on its cell
    fields->setCell(1, fLevel, QStringLiteral("1"));
    clickOn(fields, 1, fLevel);
    key(Qt::Key_Delete);
    EXPECT_TRUE(fields->cell(1, fLevel).trimmed().isEmpty());
    m.steps << button("No");
    f->close();
}

// Clicking into the advanced designer's condition grid from another area gives it its blank
// row to type into, as the standard designer's grid does.
TEST_P(DesignerKeysTest, TheAdvancedConditionGridGetsItsBlankRowOnAClick)
{
    auto w = advanced();
    ReportDesignGrid* conds = w->stgCondition;
    conds->setCell(1, acFile, QStringLiteral("[الف]"));
    conds->setCell(1, acTitle, QStringLiteral("نام"));
    conds->setCell(1, acFieldId, QString::number(rpt::T1_name));
    conds->setCell(1, acOperator, QStringLiteral("0"));
    conds->setCell(1, acOperatorName, QStringLiteral("مساوي"));
    conds->setCell(1, 3, QStringLiteral("علي"));
    conds->RemoveIncompleteRows(2);
    ASSERT_FALSE(conds->RowIncomplete(conds->dataRows()));
    const int rows = conds->dataRows();
    clickInto(w->stgFieldList);
    clickOn(conds, 1, acTitle);
    EXPECT_EQ(QApplication::focusWidget(), conds);
    EXPECT_EQ(conds->dataRows(), rows + 1);
    EXPECT_TRUE(conds->cell(rows + 1, acFile).trimmed().isEmpty());
}
