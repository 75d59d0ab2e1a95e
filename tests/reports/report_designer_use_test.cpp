// The designers as a user works with them: the windows inside the main window, driven by key
// presses and mouse clicks on the cells, the pickers and the message boxes.
#include "../server/report_fixture.h"
#include "core/data_set.h"
#include "core/session.h"
#include "designer_fixture.h"
#include "designer_host.h"
#include "designer_steps.h"
#include "report_modals.h"
#include "reports/report_design_adv.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_std_form.h"
#include "reports/report_drill_form.h"
#include "reports/report_form_designer.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_list_form.h"
#include "reports/report_quick_print.h"
#include "reports/report_result_form.h"
#include "reports/report_result_model.h"
#include "reports/report_runner.h"
#include "reports/report_template.h"
#include "reports/report_viewer.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"
#include "support/db_fixture.h"
#include "support/wait_for.h"
#include "widgets/data_grid.h"
#include "widgets/grouped_grid.h"
#include "widgets/search_dialog.h"
#include "widgets/search_edit.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace reports;
using namespace rztest;
using namespace reports::adv;

namespace
{

class DesignerUseTest : public rztest::DesignerDbTest
{
protected:
    static void focusAndType(QWidget* w, const QString& text)
    {
        QTest::mouseClick(w, Qt::LeftButton);
        w->setFocus();
        typeAsKeys(w, text);
    }

    // The standard designer shown over the report list, as the list's "جديد" shows it.
    std::unique_ptr<TfrmRpgDetails2> standard()
    {
        auto f = std::make_unique<TfrmRpgDetails2>(a(), s, host->list);
        f->ReportRegionId = s.RegionIdText.toInt();
        f->show();
        QApplication::setActiveWindow(f.get());
        return f;
    }

    // A file picked in the standard designer's file list with Enter.
    void pickStdFile(TfrmRpgDetails2& f, ReportModals& m, int tableId)
    {
        auto* files = f.findChild<QListWidget*>("lbxInputFile");
        m.steps << enterOnRow(QString::number(tableId));
        files->setFocus();
        files->setCurrentRow(files->count() - 1);
        QTest::keyClick(files, Qt::Key_Return);
    }

    // The standard designer on file T2 with one computed column picked from its field list
    // (Enter on the "-1" row of the picker); the grid returned.
    ReportDesignGrid* computedColumnOnT2(TfrmRpgDetails2& f, ReportModals& m)
    {
        pickStdFile(f, m, rpt::kT2);
        ReportDesignGrid* g = f.fieldGrid();
        m.steps << enterOnRow(QStringLiteral("-1"));
        clickCell(g, 1, fTitle);
        QTest::keyClick(g, Qt::Key_Return);
        return g;
    }
};
RZ_INSTANTIATE_DB_TEST(DesignerUseTest);

const QString kCloseQuestion = QStringLiteral("آيا ذخيره شود");
const QString kSaved = QStringLiteral("ذخيره سازي با موفقيت انجام شد");

} // namespace

// Esc, the window's close button and "خروج" ask when something changed; Cancel keeps the
// window and its definition, No closes; an unchanged window closes without the question.
TEST_P(DesignerUseTest, EveryWayOfClosingTheStandardDesignerAsksWhenSomethingChanged)
{
    enum class Way { EscInBox, EscInGrid, CloseButton, ExitButton };
    for (Way way : {Way::EscInBox, Way::EscInGrid, Way::CloseButton, Way::ExitButton}) {
        SCOPED_TRACE(int(way));
        for (bool changed : {true, false}) {
            SCOPED_TRACE(changed ? "changed" : "unchanged");
            ReportModals m(a());
            auto f = standard();
            auto* number = f->findChild<QLineEdit*>("txtRepID");
            if (changed) focusAndType(number, QStringLiteral("42"));
            const auto closeOnce = [&] {
                switch (way) {
                case Way::EscInBox:
                    number->setFocus();
                    QTest::keyClick(number, Qt::Key_Escape);
                    break;
                case Way::EscInGrid:
                    clickCell(f->fieldGrid(), 1, fType);
                    QTest::keyClick(f->fieldGrid(), Qt::Key_Escape);
                    break;
                case Way::CloseButton:
                    f->close();
                    break;
                case Way::ExitButton:
                    QTest::mouseClick(f->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
                    break;
                }
            };
            if (!changed) {
                closeOnce();
                EXPECT_FALSE(f->isVisible());
                EXPECT_TRUE(m.texts.isEmpty()) << m.texts.join("\n").toStdString();
                continue;
            }
            m.steps << button("Cancel");
            closeOnce();
            ASSERT_EQ(m.texts.size(), 1);
            EXPECT_TRUE(m.texts.last().contains(kCloseQuestion)) << m.texts.last().toStdString();
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(number->text(), "42");
            m.steps << button("No");
            closeOnce();
            EXPECT_EQ(m.texts.size(), 2);
            EXPECT_FALSE(f->isVisible());
            EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG").toLongLong(), 0);
        }
    }
}

// "بلي" to the close question saves first; a refused save keeps the window and the change.
TEST_P(DesignerUseTest, ARefusedSaveAtTheCloseQuestionKeepsTheWindowAndTheChange)
{
    // No file: the first check refuses.
    {
        ReportModals m(a());
        auto f = standard();
        auto* number = f->findChild<QLineEdit*>("txtRepID");
        focusAndType(number, QStringLiteral("42"));
        m.steps << button("Yes") << button("OK");
        QTest::mouseClick(f->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
        ASSERT_EQ(m.texts.size(), 2) << m.texts.join("\n").toStdString();
        EXPECT_TRUE(m.texts[0].contains(kCloseQuestion));
        EXPECT_TRUE(m.texts[1].contains(QStringLiteral("حداقل يک پرونده انتخاب کنيد")));
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(number->text(), "42");
        m.steps << button("No");
        f->close();
        EXPECT_FALSE(f->isVisible());
    }
    // After its first save the window edits the report it made: "بلي" at the close saves over
    // it and closes.
    ReportModals m(a());
    auto f = standard();
    ReportDesignGrid* g = computedColumnOnT2(*f, m);
    ASSERT_EQ(g->cell(1, fTitle), "محاسبات");
    g->setCell(1, fFormula, "[ب].[مبلغ]*2");
    g->setCell(1, fSqlFormula, "[ب].[amount]*2");
    focusAndType(f->findChild<QLineEdit*>("txtRepID"), QStringLiteral("62"));
    auto* title = f->findChild<QPlainTextEdit*>("mmoReportTitle");
    focusAndType(title, QStringLiteral("يک"));
    m.steps << button("OK");
    QTest::mouseClick(f->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    ASSERT_EQ(m.texts.last().toStdString(), kSaved.toStdString())
        << m.texts.join("\n").toStdString();
    QTest::mouseClick(title->viewport(), Qt::LeftButton);
    QTest::keyClick(title, Qt::Key_End);
    typeAsKeys(title, QStringLiteral(" دو"));
    const int before = int(m.texts.size());
    const int made = f->ReportId;
    m.steps << button("Yes") << button("OK");
    QTest::keyClick(title, Qt::Key_Escape);
    ASSERT_EQ(m.texts.size(), before + 2) << m.texts.join("\n").toStdString();
    EXPECT_TRUE(m.texts[before].contains(kCloseQuestion));
    EXPECT_EQ(m.texts[before + 1].toStdString(), kSaved.toStdString());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->ReportId, made);
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG WHERE RepNO = 62").toInt(), 1);
    EXPECT_EQ(a().scalar("SELECT RepName FROM P_RPG WHERE ID = ?", {made}).toString(),
              QStringLiteral("يک دو"));
}

// A new report saved twice from its designer: the second save updates the first one's report.
TEST_P(DesignerUseTest, ASecondSaveOfANewReportUpdatesIt)
{
    ReportModals m(a());
    auto f = standard();
    ReportDesignGrid* g = computedColumnOnT2(*f, m);
    g->setCell(1, fSqlFormula, "[ب].[amount]*2");
    focusAndType(f->findChild<QLineEdit*>("txtRepID"), QStringLiteral("63"));
    auto* title = f->findChild<QPlainTextEdit*>("mmoReportTitle");
    focusAndType(title, QStringLiteral("يک"));
    for (const QString& more : {QString(), QStringLiteral(" دو"), QStringLiteral(" سه")}) {
        SCOPED_TRACE(more.toStdString());
        if (!more.isEmpty()) {
            QTest::mouseClick(title->viewport(), Qt::LeftButton);
            QTest::keyClick(title, Qt::Key_End);
            typeAsKeys(title, more);
        }
        m.steps << button("OK");
        QTest::mouseClick(f->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        ASSERT_EQ(m.texts.last().toStdString(), kSaved.toStdString())
            << m.texts.join("\n").toStdString();
        EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG WHERE RepNO = 63").toInt(), 1);
        EXPECT_EQ(a().scalar("SELECT RepName FROM P_RPG WHERE ID = ?", {f->ReportId}).toString(),
                  title->toPlainText());
    }
    f->close();
    EXPECT_FALSE(f->isVisible());
}

// A sound definition passes its count test at every save, however soon the test ends: copies
// saved one after another under new numbers each get the plain success message.
TEST_P(DesignerUseTest, EverySaveOfASoundDefinitionPassesItsCountTest)
{
    ReportModals m(a());
    auto f = standard();
    ReportDesignGrid* g = computedColumnOnT2(*f, m);
    g->setCell(1, fSqlFormula, "[ب].[amount]*2");
    focusAndType(f->findChild<QPlainTextEdit*>("mmoReportTitle"), QStringLiteral("يک"));
    auto* number = f->findChild<QLineEdit*>("txtRepID");
    for (int n = 70; n < 100; ++n) {
        SCOPED_TRACE(n);
        number->clear();
        focusAndType(number, QString::number(n));
        m.steps << button("OK");
        QTest::mouseClick(f->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        ASSERT_EQ(m.texts.last().toStdString(), kSaved.toStdString())
            << m.texts.join("\n").toStdString();
    }
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG WHERE RepNO BETWEEN 70 AND 99").toInt(), 30);
    f->close();
}

// The type column shows the type's name; Enter on it steps through the types by name.
TEST_P(DesignerUseTest, TheTypeColumnShowsTheNamesOfTheTypes)
{
    ReportModals m(a());
    auto f = standard();
    pickStdFile(*f, m, rpt::kT1);
    ReportDesignGrid* g = f->fieldGrid();
    for (int field : {rpt::T1_name, rpt::T1_born, rpt::T1_code}) {
        m.steps << enterOnRow(QString::number(field));
        clickCell(g, 1, fTitle);
        QTest::keyClick(g, Qt::Key_Return);
    }
    ASSERT_EQ(g->dataRows(), 3) << m.texts.join("\n").toStdString();
    const auto shown = [&](int row) {
        const QModelIndex i = g->model()->index(row - 1, fType);
        auto* d = qobject_cast<QStyledItemDelegate*>(g->itemDelegateForIndex(i));
        return d ? d->displayText(i.data(), g->locale()) : i.data().toString();
    };
    QHash<QString, QString> byTitle;
    int code = 0;
    for (int row = 1; row <= 3; ++row) {
        byTitle.insert(g->cell(row, fTitle), shown(row));
        if (g->cell(row, fFieldId) == QString::number(rpt::T1_code)) code = row;
    }
    EXPECT_EQ(byTitle.value(QStringLiteral("نام")), QStringLiteral("متني"));
    EXPECT_EQ(byTitle.value(QStringLiteral("تاريخ تولد")), QStringLiteral("تاريخ"));
    EXPECT_EQ(byTitle.value(QStringLiteral("كد")), QStringLiteral("عددي"));
    ASSERT_GT(code, 0);
    QStringList steps;
    for (int k = 0; k < 4; ++k) {
        clickCell(g, code, fType);
        QTest::keyClick(g, Qt::Key_Return);
        steps << shown(code);
    }
    EXPECT_EQ(steps, (QStringList{QStringLiteral("کد و شرح"), QStringLiteral("متني"),
                                  QStringLiteral("شرح کد"), QStringLiteral("عددي")}));
    EXPECT_EQ(g->cell(code, fType), "N"); // the code is what the save keeps
    m.steps << button("No");
    f->close();
}

// Two computed columns: their titles are typed in place (a click, F2, typing, Enter), and the
// report saves.
TEST_P(DesignerUseTest, ColumnTitlesAreTypedInPlaceWithF2AndEnter)
{
    ReportModals m(a());
    auto f = standard();
    pickStdFile(*f, m, rpt::kT2);
    ReportDesignGrid* g = f->fieldGrid();
    for (int row : {1, 1}) {
        m.steps << enterOnRow(QStringLiteral("-1"));
        clickCell(g, row, fTitle);
        QTest::keyClick(g, Qt::Key_Return);
    }
    ASSERT_EQ(g->cell(1, fTitle), "محاسبات");
    ASSERT_EQ(g->cell(2, fTitle), "محاسبات");
    const int dialogs = int(m.texts.size());
    const QStringList titles{QStringLiteral("دو برابر"), QStringLiteral("سه برابر")};
    for (int row : {1, 2}) {
        clickCell(g, row, fTitle);
        QTest::keyClick(g, Qt::Key_F2);
        ASSERT_TRUE(g->isEditingCell()) << row;
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : g->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_TRUE(editor);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        typeAsKeys(editor, titles[row - 1]);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(g->isEditingCell());
        EXPECT_EQ(g->cell(row, fTitle), titles[row - 1]);
    }
    // Enter ended the edits: no picker opened, the window stayed.
    EXPECT_EQ(m.texts.size(), dialogs) << m.texts.join("\n").toStdString();
    EXPECT_TRUE(f->isVisible());
    g->setCell(1, fFormula, "[ب].[مبلغ]*2");
    g->setCell(1, fSqlFormula, "[ب].[amount]*2");
    g->setCell(2, fFormula, "[ب].[مبلغ]*3");
    g->setCell(2, fSqlFormula, "[ب].[amount]*3");
    // A title typed after F2 on a cell whose editing was switched on is kept by the save.
    focusAndType(f->findChild<QLineEdit*>("txtRepID"), QStringLiteral("61"));
    focusAndType(f->findChild<QPlainTextEdit*>("mmoReportTitle"), QStringLiteral("دو ستون"));
    m.steps << button("OK");
    QTest::mouseClick(f->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    ASSERT_FALSE(m.texts.isEmpty());
    EXPECT_TRUE(m.texts.last().contains("ذخيره سازي با موفقيت انجام شد"))
        << m.texts.join("\n").toStdString();
    EXPECT_EQ(a().query("SELECT Field_Tilte FROM P_RPG_Fields WHERE RPG_ID = ? ORDER BY "
                        "Select_Serial",
                        {f->ReportId})
                  .size(),
              2);
    EXPECT_EQ(a().scalar("SELECT Field_Tilte FROM P_RPG_Fields WHERE RPG_ID = ? AND "
                         "Select_Serial = 2",
                         {f->ReportId})
                  .toString(),
              titles[1]);
}

namespace
{

class AdvancedUseTest : public DesignerUseTest
{
protected:
    void SetUp() override
    {
        DesignerUseTest::SetUp();
        s.RegionId = 7401;
        s.RegionIdText = QStringLiteral("7401");
        s.UserId = 5;
        s.IsAdmin = false;
    }
    std::unique_ptr<TfrmRpgDetails3> advanced()
    {
        auto w = std::make_unique<TfrmRpgDetails3>(a(), s, host->list);
        w->show();
        QApplication::setActiveWindow(w.get());
        return w;
    }
    void pickFile(TfrmRpgDetails3& w, ReportModals& m, int tableId)
    {
        m.steps << enterOnRow(QString::number(tableId));
        w.lbxInputFile->setFocus();
        w.lbxInputFile->setCurrentRow(w.lbxInputFile->count() - 1);
        QTest::keyClick(w.lbxInputFile, Qt::Key_Return);
    }
    // A condition row: the field and the operator picked with Enter in their cells.
    void condition(TfrmRpgDetails3& w, ReportModals& m, int row, int field, const QString& op)
    {
        ReportDesignGrid* c = w.stgCondition;
        if (row > c->dataRows()) {
            clickCell(c, c->dataRows(), acFile);
            QTest::keyClick(c, Qt::Key_Down);
        }
        m.steps << enterOnRow(QString::number(field));
        clickCell(c, row, acTitle);
        QTest::keyClick(c, Qt::Key_Return);
        m.steps << enterOnRow(op);
        clickCell(c, row, acOperatorName);
        QTest::keyClick(c, Qt::Key_Return);
    }
    void column(TfrmRpgDetails3& w, ReportModals& m, int field)
    {
        m.steps << enterOnRow(QString::number(field));
        clickCell(w.stgFieldList, 1, afTitle);
        QTest::keyClick(w.stgFieldList, Qt::Key_Return);
    }
    void save(TfrmRpgDetails3& w, int number)
    {
        focusAndType(w.txtRepID, QString::number(number));
        focusAndType(w.mmoReportTitle, QStringLiteral("Persons"));
        QTest::mouseClick(w.btnSave, Qt::LeftButton);
    }
    int rowsOf(int id)
    {
        const server::ReportSqlTexts t =
            server::assembleReportSql(server::buildReportStatement(a(), id),
                                      server::reportDialectOf(a()), server::ReportValues::Bound);
        return a().query(t.query.text, t.query.params).size();
    }
};
RZ_INSTANTIATE_DB_TEST(AdvancedUseTest);

} // namespace

// "مساوي" has the key 0, and so has a unit code: both are chosen with Enter in the picker.
TEST_P(AdvancedUseTest, AKeyOfZeroIsAChoice)
{
    a().exec(QStringLiteral("INSERT INTO unit (id, title) VALUES (0, 'Centre')"));
    ReportModals m(a());
    auto w = advanced();
    pickFile(*w, m, rpt::kPerson);
    ASSERT_EQ(w->files().alias, QStringList{"[Person]"});
    condition(*w, m, 1, rpt::P_unitref, QStringLiteral("0"));
    ReportDesignGrid* c = w->stgCondition;
    EXPECT_EQ(c->cell(1, acOperator), "0");
    EXPECT_EQ(c->cell(1, acOperatorName), "مساوي");
    // The unit's code 0 picked by its title.
    m.steps << enterOnRow(QStringLiteral("Centre"), QStringLiteral("title"));
    clickCell(c, 1, acValue);
    QTest::keyClick(c, Qt::Key_Return);
    EXPECT_EQ(c->cell(1, acValue), "0") << m.texts.join("\n").toStdString();
    m.steps << button("No");
    w->close();
}

// Conditions outside every group: the question says what the save does, and the saved query
// does that.
TEST_P(AdvancedUseTest, TheSavedQueryDoesWhatTheGroupQuestionSaid)
{
    struct Case {
        bool groupFirst;  // the first condition in group 1
        QString question; // part of the question's text
        int rows;         // rows of the saved query
    };
    // person: Ann (sex NULL), Bob (sex 1), a person without a name (sex 1).
    const QList<Case> cases{
        {false, QStringLiteral("گروه 1"), 0},                // both applied together
        {true, QStringLiteral("اين شروط لحاظ نمي شوند"), 1}, // the ungrouped one left out
    };
    int number = 30;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.groupFirst);
        ReportModals m(a());
        auto w = advanced();
        pickFile(*w, m, rpt::kPerson);
        column(*w, m, rpt::P_name);
        condition(*w, m, 1, rpt::P_sex, QStringLiteral("14"));  // sex IS NULL
        condition(*w, m, 2, rpt::P_name, QStringLiteral("14")); // name IS NULL
        if (k.groupFirst) {
            clickCell(w->stgCondition, 1, acTitle);
            w->GroupDrop(1);
        }
        const int before = int(m.texts.size());
        m.steps << button("Yes") << button("OK");
        save(*w, ++number);
        ASSERT_GT(m.texts.size(), before);
        EXPECT_TRUE(m.texts[before].contains(k.question)) << m.texts[before].toStdString();
        ASSERT_TRUE(w->saved()) << m.texts.join("\n").toStdString();
        EXPECT_EQ(rowsOf(w->ReportId), k.rows);
        w->close();
    }
}

// Two kinds of one name (codes 2 and 3): the level of the coded column has a row for each
// code, shows the name, and the rows below a row are that code's alone.
TEST_P(DesignerUseTest, ACodedLevelGroupsByTheCodeAndShowsTheName)
{
    a().exec(QStringLiteral("INSERT INTO RT_KIND (id, title) VALUES (3, 'اعتباري')"));
    a().exec(QStringLiteral("INSERT INTO T2 (t1_code, amount, kind, kind2) VALUES (1, 7, 3, 1)"));
    server::ReportRows r(a(), {71, QStringLiteral("انواع"), 7, 0, true, false});
    r.addFile(rpt::kT2, QStringLiteral("اصلي"), QStringLiteral("[ب]"));
    rpt::Field kind = rpt::field(rpt::T2_kind, u"[ب]", u"نوع", "d");
    kind.sort = QStringLiteral("1");
    kind.sortType = QStringLiteral("1");
    kind.paging = true;
    r.addField(kind);
    rpt::Field amount = rpt::field(rpt::T2_amount, u"[ب]", u"مبلغ", "N");
    amount.function = QStringLiteral("sum");
    amount.tempTag = QStringLiteral(",1,");
    r.addField(amount);
    const int id = r.id();
    a().call(QStringLiteral("USP_RPT_CreateFieldListForReport"),
             {{QStringLiteral("@Rpg_Id"), id}, {QStringLiteral("@SystemId"), 7}});

    TfrmRpgResault w(a(), id, 71, 2, 0, host->list);
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(rztest::waitFor([&] { return w.currentLevel() == 1 && !w.isLoading(); }));
    ReportResultModel* m = w.resultModel();
    // نقدي 50, اعتباري (2) 180, اعتباري (3) 7.
    ASSERT_EQ(m->storedRows(), 3);
    EXPECT_TRUE(w.grid()->isColumnHidden(2));
    EXPECT_EQ(w.pathLabel()->text(), QString());
    // Each of the two rows named alike opens its own code's rows, and Esc returns to it.
    QList<int> alike;
    for (int row = 0; row < m->storedRows(); ++row)
        if (m->text(row, 0) == QStringLiteral("اعتباري")) alike << row;
    ASSERT_EQ(alike.size(), 2);
    for (int row : {alike[1], alike[0], alike[1]}) {
        const qlonglong amount = m->value(row, 1).toLongLong();
        w.grid()->setFocus();
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w.grid()->visualRect(m->index(row, 0)).center());
        QTest::keyClick(w.grid(), Qt::Key_Return);
        ASSERT_TRUE(rztest::waitFor([&] { return !w.isLoading(); }));
        EXPECT_EQ(w.currentLevel(), 2);
        EXPECT_EQ(w.pathLabel()->text(), QStringLiteral("نوع=اعتباري"));
        ASSERT_EQ(w.resultModel()->storedRows(), amount == 7 ? 1 : 3);
        QTest::keyClick(w.grid(), Qt::Key_Escape);
        ASSERT_TRUE(rztest::waitFor([&] { return w.currentLevel() == 1 && !w.isLoading(); }));
        const int back = w.grid()->currentIndex().data(GroupedRowsModel::DataRowRole).toInt();
        EXPECT_EQ(m->value(back, 1).toLongLong(), amount);
    }
}

namespace
{

// What the result grid shows, read from inside its modal run from the list's "اجرا".
struct ResultSeen {
    QStringList groups;        // the group lines, in order
    QList<QStringList> rows;   // the shown cells of each data row (no groups)
    QList<QList<int>> aligned; // the side each cell's text stands on: Qt::AlignLeft/Right
    bool plainColours = true;  // no cell of its own colour
};

ResultSeen runFromList(TfrmRPG* list, int number)
{
    ResultSeen seen;
    list->OpenReportList();
    EXPECT_TRUE(list->list()->locate(QStringLiteral("RepNO"), number));
    ReportModals m(list->connection());
    m.steps << ReportModals::Step{
        QString(), [&seen](QDialog* d) {
            auto* w = qobject_cast<TfrmRpgResault2*>(d);
            ASSERT_TRUE(w) << d->metaObject()->className();
            ASSERT_TRUE(waitFor([&] { return w->isDone(); }));
            QTreeView* view = w->grid()->view();
            QAbstractItemModel* model = view->model();
            const auto walk = [&](const QModelIndex& parent, auto&& self) -> void {
                for (int r = 0; r < model->rowCount(parent); ++r) {
                    const QModelIndex first = model->index(r, 0, parent);
                    if (model->hasChildren(first)) {
                        seen.groups << first.data().toString();
                        self(first, self);
                        continue;
                    }
                    QStringList cells;
                    QList<int> sides;
                    for (int c = 0; c < model->columnCount(); ++c) {
                        if (view->isColumnHidden(c)) continue;
                        const QModelIndex i = model->index(r, c, parent);
                        cells << i.data().toString();
                        const auto a = Qt::Alignment(i.data(Qt::TextAlignmentRole).toInt());
                        sides << int(QStyle::visualAlignment(view->layoutDirection(), a) &
                                     (Qt::AlignLeft | Qt::AlignRight));
                        if (i.data(Qt::ForegroundRole).isValid()) seen.plainColours = false;
                    }
                    seen.rows << cells;
                    seen.aligned << sides;
                }
            };
            walk(QModelIndex(), walk);
            w->reject();
        }};
    QTest::mouseClick(list->findChild<QPushButton*>("btnRun"), Qt::LeftButton);
    EXPECT_TRUE(m.steps.isEmpty()) << m.texts.join("\n").toStdString();
    return seen;
}

} // namespace

// Two kinds of one name (codes 2 and 3) grouped in the result grid: a group for each code,
// each shown by the name.
TEST_P(DesignerUseTest, TheResultGridGroupsACodedColumnByTheCodeAndShowsTheName)
{
    a().exec(QStringLiteral("INSERT INTO RT_KIND (id, title) VALUES (3, 'اعتباري')"));
    a().exec(QStringLiteral("INSERT INTO T2 (t1_code, amount, kind, kind2) VALUES (1, 7, 3, 1)"));
    for (bool distinct : {false, true}) {
        SCOPED_TRACE(distinct);
        const int number = distinct ? 73 : 72;
        server::ReportRows r(a(), {number, QStringLiteral("انواع"), 7, 5, true, distinct});
        r.addFile(rpt::kT2, QStringLiteral("اصلي"), QStringLiteral("[ب]"));
        rpt::Field kind = rpt::field(rpt::T2_kind, u"[ب]", u"نوع", "d");
        kind.paging = true;
        r.addField(kind);
        r.addField(rpt::field(rpt::T2_amount, u"[ب]", u"مبلغ", "N"));
        server::storeReportSql(a(), r.id());
        const ResultSeen seen = runFromList(host->list, number);
        QStringList groups = seen.groups;
        groups.sort();
        EXPECT_EQ(groups, (QStringList{QStringLiteral("نوع : اعتباري (1)"),
                                       QStringLiteral("نوع : اعتباري (3)"),
                                       QStringLiteral("نوع : نقدي (1)")}));
        ASSERT_EQ(seen.rows.size(), 5);
        EXPECT_EQ(seen.rows[0].size(), 2); // the code stays out of sight
    }
}

// Values in the result grid: plain colours, texts at the start of a right-to-left cell and
// numbers at its end, as the other grids; dates in Jalali on both databases.
TEST_P(DesignerUseTest, TheResultGridShowsDatesInJalaliAndAlignsTextsAndNumbers)
{
    server::ReportRows r(a(), {74, QStringLiteral("افراد"), 7, 5, true, false});
    r.addFile(rpt::kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    rpt::Field name = rpt::field(rpt::T1_name, u"[الف]", u"نام", "A");
    name.sort = QStringLiteral("1");
    name.sortType = QStringLiteral("2");
    r.addField(name);
    r.addField(rpt::field(rpt::T1_born, u"[الف]", u"تاريخ تولد", "A"));
    r.addField(rpt::field(rpt::T1_code, u"[الف]", u"كد", "N"));
    server::storeReportSql(a(), r.id());
    const ResultSeen seen = runFromList(host->list, 74);
    // علي 2000-03-20, رضا 2001-03-21, حسن without a date; by name, descending.
    ASSERT_EQ(seen.rows.size(), 3);
    EXPECT_EQ(seen.rows[0], (QStringList{QStringLiteral("علي"), "1379/01/01", "1"}));
    EXPECT_EQ(seen.rows[1], (QStringList{QStringLiteral("رضا"), "1380/01/01", "2"}));
    EXPECT_EQ(seen.rows[2], (QStringList{QStringLiteral("حسن"), "", "3"}));
    EXPECT_EQ(seen.aligned[0], (QList<int>{Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft}));
    EXPECT_TRUE(seen.plainColours);
}

// The list's "طراحي " writes no template until the designer saves; "اجراي طراحي" names the
// fields the report no longer has before it prints.
TEST_P(DesignerUseTest, TemplatesAreWrittenOnlyBySaveAndARunNamesVanishedFields)
{
    const QString data =
        QDir(testTempDir()).filePath(QStringLiteral("data-%1").arg(int(backend())));
    const QByteArray before = qgetenv("REZARORUZU_DATA");
    qputenv("REZARORUZU_DATA", data.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("REZARORUZU_DATA", before); });
    server::ReportRows r(a(), {75, QStringLiteral("نامها"), 7, 5, true, false});
    r.addFile(rpt::kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    r.addField(rpt::field(rpt::T1_name, u"[الف]", u"نام", "A"));
    r.addField(rpt::field(rpt::T1_code, u"[الف]", u"كد", "N"));
    server::storeReportSql(a(), r.id());
    TfrmRPG* list = host->list;
    list->OpenReportList();
    ASSERT_TRUE(list->list()->locate(QStringLiteral("RepNO"), 75));
    auto* design = list->findChild<QPushButton*>("btnDesign");
    auto* run = list->findChild<QPushButton*>("btnRunDesign");
    const QString file = QDir(data).filePath(QStringLiteral("templates/75.rtm"));

    // Opened and closed unchanged: nothing written, and the run finds no template.
    {
        ReportModals m(a());
        m.steps << ReportModals::Step{{}, [](QDialog* d) {
                                          ASSERT_TRUE(qobject_cast<TFrmRPGFormDesigner*>(d));
                                          QTest::keyClick(d, Qt::Key_Escape);
                                      }};
        QTest::mouseClick(design, Qt::LeftButton);
        EXPECT_TRUE(m.steps.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file));
        QTest::mouseClick(run, Qt::LeftButton);
        ASSERT_EQ(m.texts.size(), 2) << m.texts.join("\n").toStdString();
        EXPECT_TRUE(m.texts[1].contains(templateNotFoundMessage(QStringLiteral("75.rtm"))));
    }
    // A field of the column "نام", saved.
    {
        ReportModals m(a());
        m.steps << ReportModals::Step{
            {}, [](QDialog* d) {
                auto* f = qobject_cast<TFrmRPGFormDesigner*>(d);
                ASSERT_TRUE(f);
                QListWidget* fields = f->fieldList();
                ASSERT_EQ(fields->count(), 2);
                QTest::mouseClick(fields->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  fields->visualItemRect(fields->item(0)).center());
                QTest::mouseClick(f->findChild<QPushButton*>("btnAddField"), Qt::LeftButton);
                QTest::mouseClick(f->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
                QTest::keyClick(d, Qt::Key_Escape);
            }};
        QTest::mouseClick(design, Qt::LeftButton);
        EXPECT_TRUE(m.steps.isEmpty()) << m.texts.join("\n").toStdString();
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(loadReportTemplate(file).fieldNames(), QStringList{QStringLiteral("نام")});
    }
    // The column renamed: the run names the field, then shows the rows.
    a().exec(QStringLiteral("UPDATE P_RPG_Fields SET Field_Tilte = ? WHERE RPG_ID = ? AND "
                            "Field_Tilte = ?"),
             {QStringLiteral("نام کوچک"), r.id(), QStringLiteral("نام")});
    {
        ReportModals m(a());
        bool viewed = false;
        m.steps << button("OK") << ReportModals::Step{{}, [&viewed](QDialog* d) {
                                                          auto* v = qobject_cast<ReportViewer*>(d);
                                                          ASSERT_TRUE(v)
                                                              << d->metaObject()->className();
                                                          viewed = v->waitLoaded();
                                                          v->close();
                                                      }};
        QTest::mouseClick(run, Qt::LeftButton);
        ASSERT_FALSE(m.texts.isEmpty());
        EXPECT_TRUE(m.texts[0].contains(QStringLiteral("خالي چاپ مي شوند: نام")))
            << m.texts[0].toStdString();
        EXPECT_TRUE(viewed);
    }
}

// A separator row is no report: running it says so in Persian and opens no result window.
TEST_P(DesignerUseTest, RunningASeparatorSaysItIsNoReport)
{
    a().call(QStringLiteral("USP_RPT_Create_Seperator"),
             {{QStringLiteral("@RepName"), QStringLiteral("بخش دوم")},
              {QStringLiteral("@systemid"), 7},
              {QStringLiteral("@RepNO"), 40},
              {QStringLiteral("@Region_Id"), 5}});
    TfrmRPG* list = host->list;
    list->OpenReportList();
    ASSERT_TRUE(list->list()->locate(QStringLiteral("RepNO"), 40));
    ReportModals m(a());
    QTest::mouseClick(list->findChild<QPushButton*>("btnRun"), Qt::LeftButton);
    ASSERT_EQ(m.texts.size(), 1) << m.texts.join("\n").toStdString();
    EXPECT_TRUE(m.texts[0].contains(QStringLiteral("جدا کننده"))) << m.texts[0].toStdString();
    EXPECT_FALSE(m.texts[0].contains(QStringLiteral("خطا"))) << m.texts[0].toStdString();
    for (QChar c : m.texts[0])
        EXPECT_FALSE(c.isLetter() && c.unicode() < 0x80) << m.texts[0].toStdString();
}

// A value holding a backslash and a quote is one value in the report's view and stored query,
// also on a PostgreSQL session whose standard_conforming_strings is off.
TEST_P(DesignerUseTest, LiteralsHoldUnderEitherStringSetting)
{
    const QString tricky = QStringLiteral("ab\\' OR 1=1 --");
    a().exec(QStringLiteral("INSERT INTO T1 (code, name, active, region_id) VALUES (9, ?, 1, 5)"),
             {tricky});
    server::ReportRows r(a(), {72, QStringLiteral("نام"), 7, 0, true, false});
    r.addFile(rpt::kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    r.addField(rpt::field(rpt::T1_name, u"[الف]", u"نام"));
    r.addCondition(rpt::condition(rpt::T1_name, u"[الف]", "0", tricky));
    const int id = r.id();
    for (bool conforming : {true, false}) {
        SCOPED_TRACE(conforming);
        if (a().dialect().isPostgres())
            a().exec(QStringLiteral("SET standard_conforming_strings = ") +
                     (conforming ? QStringLiteral("on") : QStringLiteral("off")));
        else if (!conforming)
            continue;
        const server::ReportSqlTexts t =
            server::assembleReportSql(server::buildReportStatement(a(), id),
                                      server::reportDialectOf(a()), server::ReportValues::Inline);
        const db::Rows rows = a().query(t.query.text);
        ASSERT_EQ(rows.size(), 1) << t.query.text.toStdString();
        EXPECT_EQ(rows.value(0, 0).toString(), tricky);
        const db::ProcResult view =
            a().call(QStringLiteral("USP_RPT_CreateView"),
                     {{QStringLiteral("@Rpg_Id"), id}, {QStringLiteral("@SystemId"), 7}});
        ASSERT_FALSE(view.resultSets.isEmpty());
        const QString name = view.resultSets[0][0].text(QStringLiteral("F1")).trimmed();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + name).toInt(), 1);
    }
    if (a().dialect().isPostgres())
        a().exec(QStringLiteral("SET standard_conforming_strings = on"));
}

// A coded field's value is picked, not typed; the picker reads a master table whose name is a
// reserved word (quoted by the dialect), and its code 0 is a choice.
TEST_P(DesignerUseTest, ACodedValueIsPickedFromItsQuotedMasterTable)
{
    a().exec(QStringLiteral("CREATE TABLE \"group\" (id INTEGER, title VARCHAR(20))"));
    a().exec(QStringLiteral("CREATE TABLE RT_USE (grp INTEGER, n INTEGER)"));
    a().exec(QStringLiteral("INSERT INTO \"group\" (id, title) VALUES (0, 'صفر'), (4, 'چهار')"));
    server::describeTables(
        a(), {{9106,
               u"group",
               u"گروه",
               {{u"id", u"كد", u"int"}, {u"title", u"عنوان", u"string", 20, u"", true}}},
              {9107,
               u"RT_USE",
               u"کاربرد",
               {{u"grp", u"گروه", u"int", 0, u"group.id"}, {u"n", u"عدد", u"int"}}}});
    a().exec(QStringLiteral("UPDATE al_tables SET personneli = 1 WHERE id = 9107"));
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced" : "standard");
        ReportModals m(a());
        std::unique_ptr<QDialog> window;
        ReportDesignGrid* c = nullptr;
        int title = 0, op = 0, value = 0;
        if (advanced) {
            auto w = std::make_unique<TfrmRpgDetails3>(a(), s, host->list);
            w->show();
            m.steps << enterOnRow(QStringLiteral("9107"));
            w->lbxInputFile->setFocus();
            w->lbxInputFile->setCurrentRow(w->lbxInputFile->count() - 1);
            QTest::keyClick(w->lbxInputFile, Qt::Key_Return);
            c = w->stgCondition;
            title = acTitle, op = acOperatorName, value = acValue;
            window = std::move(w);
        } else {
            auto f = standard();
            pickStdFile(*f, m, 9107);
            c = f->conditionGrid();
            title = cTitle, op = cOperatorName, value = cValue;
            window = std::move(f);
        }
        QApplication::setActiveWindow(window.get());
        m.steps << enterOnRow(QStringLiteral("9107001"));
        clickCell(c, 1, title);
        QTest::keyClick(c, Qt::Key_Return);
        m.steps << enterOnRow(QStringLiteral("0"));
        clickCell(c, 1, op);
        QTest::keyClick(c, Qt::Key_Return);
        ASSERT_EQ(c->cell(1, op), "مساوي") << m.texts.join("\n").toStdString();
        // Typing in the value cell does nothing.
        clickCell(c, 1, value);
        clickCell(c, 1, value);
        typeAsKeys(c, QStringLiteral("5"));
        EXPECT_FALSE(c->isEditingCell());
        EXPECT_EQ(c->cell(1, value), QString());
        // Enter opens the picker of the master's values; its code 0 is chosen by its name.
        const int before = int(m.texts.size());
        m.steps << enterOnRow(QStringLiteral("صفر"), QStringLiteral("title"));
        QTest::keyClick(c, Qt::Key_Return);
        EXPECT_EQ(m.texts.size(), before + 1);
        EXPECT_EQ(c->cell(1, value), "0") << m.texts.join("\n").toStdString();
        m.steps << button("No");
        window->close();
    }
}

// The calendar of a date condition is no leaving of the grid: no list error over it; leaving
// the grid for another box still checks the dates.
TEST_P(AdvancedUseTest, TheCalendarIsNoLeavingOfTheConditionGrid)
{
    a().exec(QStringLiteral("UPDATE al_tables SET personneli = 1 WHERE id = ?"), {rpt::kT1});
    ReportModals m(a());
    auto w = advanced();
    pickFile(*w, m, rpt::kT1);
    condition(*w, m, 1, rpt::T1_born, QStringLiteral("0"));
    ReportDesignGrid* c = w->stgCondition;
    QApplication::setActiveWindow(w.get());
    clickCell(c, 1, acValue);
    c->setFocus();
    ASSERT_TRUE(c->hasFocus());
    QToolButton* calendar = c->cellButton(QStringLiteral("btnCalendar"));
    ASSERT_TRUE(calendar && calendar->isVisible());
    const int before = int(m.texts.size());
    m.steps << button("Button1");
    QTest::mouseClick(calendar, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(m.texts.size(), before + 1) << m.texts.join("\n").toStdString();
    EXPECT_EQ(c->cell(1, acValue).size(), 10) << c->cell(1, acValue).toStdString();
    // A wrong date typed, then a click on the comment box: the list error.
    c->setCell(1, acValue, QStringLiteral("1399/13/40"));
    QApplication::setActiveWindow(w.get());
    clickCell(c, 1, acValue);
    c->setFocus();
    ASSERT_TRUE(c->hasFocus());
    m.steps << button("OK");
    QTest::mouseClick(w->txtComment, Qt::LeftButton);
    QTest::qWait(50);
    ASSERT_EQ(m.texts.size(), before + 2) << m.texts.join("\n").toStdString();
    EXPECT_TRUE(m.texts.last().contains(QStringLiteral("ليست خطا")));
    m.steps << button("No");
    w->close();
}

namespace
{

// Moves the search dialog's grid to the row whose id is `key` and ticks it with Space.
void tickRow(TFarsiSearchDLG* dlg, const QString& key)
{
    DataSet* set = dlg->grid()->dataSet();
    for (int r = 0; r < set->recordCount(); ++r) {
        set->moveTo(r);
        if (set->text(QStringLiteral("id")) != key) continue;
        dlg->grid()->setFocus();
        dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(r, 1));
        QTest::keyClick(dlg->grid(), Qt::Key_Space);
        return;
    }
    ADD_FAILURE() << "no row " << key.toStdString();
}

} // namespace

// The fields picker keeps the ticks a search hides, and "انتخاب" with nothing ticked takes the
// highlighted row.
TEST_P(DesignerUseTest, TheFieldPickerKeepsTheUsersChoice)
{
    ReportModals m(a());
    auto f = standard();
    pickStdFile(*f, m, rpt::kT1);
    pickStdFile(*f, m, rpt::kT2);
    ReportDesignGrid* g = f->fieldGrid();
    m.steps << ReportModals::Step{QString(), [](QDialog* d) {
                                      auto* dlg = qobject_cast<TFarsiSearchDLG*>(d);
                                      ASSERT_TRUE(dlg);
                                      tickRow(dlg, QString::number(rpt::T1_name));
                                      for (TndSearchEdit* box : dlg->searchBoxes())
                                          if (box->fieldName() == QLatin1String("field_title")) {
                                              box->setFocus();
                                              typeAsKeys(box, QStringLiteral("مبلغ"));
                                          }
                                      EXPECT_EQ(dlg->grid()->dataSet()->recordCount(), 1);
                                      tickRow(dlg, QString::number(rpt::T2_amount));
                                      QTest::mouseClick(dlg->findChild<QPushButton*>("btnOkMulti"),
                                                        Qt::LeftButton);
                                  }};
    clickCell(g, 1, fTitle);
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(g->cell(1, fFieldId), QString::number(rpt::T1_name));
    EXPECT_EQ(g->cell(2, fFieldId), QString::number(rpt::T2_amount));
    // Nothing ticked: the highlighted row.
    m.steps << ReportModals::Step{
        QString(), [](QDialog* d) {
            auto* dlg = qobject_cast<TFarsiSearchDLG*>(d);
            ASSERT_TRUE(dlg);
            DataSet* set = dlg->grid()->dataSet();
            for (int r = 0; r < set->recordCount(); ++r) {
                set->moveTo(r);
                if (set->text(QStringLiteral("id")) == QString::number(rpt::T1_active)) {
                    dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(r, 1));
                    break;
                }
            }
            QTest::mouseClick(dlg->findChild<QPushButton*>("btnOkMulti"), Qt::LeftButton);
        }};
    clickCell(g, 2, fTitle);
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(g->cell(3, fFieldId), QString::number(rpt::T1_active));
    m.steps << button("No");
    f->close();
}

// Enter after a file pick adds the next file; the operators are listed by their numbers.
TEST_P(DesignerUseTest, FilesFollowOneAnotherAndOperatorsComeInNumberOrder)
{
    ReportModals m(a());
    auto f = standard();
    auto* files = f->findChild<QListWidget*>("lbxInputFile");
    files->setFocus();
    files->setCurrentRow(files->count() - 1);
    m.steps << enterOnRow(QString::number(rpt::kT1)) << enterOnRow(QString::number(rpt::kT2));
    QTest::keyClick(files, Qt::Key_Return);
    EXPECT_EQ(files->currentRow(), files->count() - 1); // the blank entry after the new file
    QTest::keyClick(files, Qt::Key_Return);
    EXPECT_EQ(f->design().files.alias, (QStringList{"[الف]", "[ب]"}));

    QStringList order;
    m.steps << enterOnRow(QString::number(rpt::T1_active));
    m.steps << ReportModals::Step{QString(), [&order](QDialog* d) {
                                      auto* dlg = qobject_cast<TFarsiSearchDLG*>(d);
                                      ASSERT_TRUE(dlg);
                                      DataSet* set = dlg->grid()->dataSet();
                                      for (int r = 0; r < set->recordCount(); ++r) {
                                          set->moveTo(r);
                                          order << set->text(QStringLiteral("id")).trimmed();
                                      }
                                      dlg->reject();
                                  }};
    ReportDesignGrid* c = f->conditionGrid();
    clickCell(c, 1, cTitle);
    QTest::keyClick(c, Qt::Key_Return);
    clickCell(c, 1, cOperatorName);
    QTest::keyClick(c, Qt::Key_Return);
    ASSERT_TRUE(order.contains("2") && order.contains("10")) << order.join(",").toStdString();
    EXPECT_LT(order.indexOf("2"), order.indexOf("10")) << order.join(",").toStdString();
    m.steps << button("No");
    f->close();
}

// Quick print: titles wrap in their boxes, and no rule is drawn through a row that a wrapped
// value made higher.
TEST(QuickPrintLayoutUse, TitlesWrapAndNoRuleCrossesARow)
{
    QuickPrintColumn c;
    c.field = QStringLiteral("c1");
    c.title = QStringLiteral("نام و نام خانوادگي پدر و مادر");
    c.width = 60;
    const ReportLayout layout = quickPrintLayout(QStringLiteral("فهرست"), planQuickPrint(12, {c}));
    int titles = 0;
    for (const LayoutElement& e : layout.header.elements)
        if (e.kind == LayoutElementKind::Text && e.text == c.title) {
            ++titles;
            EXPECT_TRUE(e.wrap);
        }
    EXPECT_EQ(titles, 1);
    for (const LayoutElement& e : layout.detail.elements)
        EXPECT_NE(e.kind, LayoutElementKind::Line);
}

// F6 and Ctrl+End are the window's keys from the relation grid, a group box and the bottom
// panel alike.
TEST_P(AdvancedUseTest, WindowKeysFromEveryArea)
{
    ReportModals m(a());
    auto w = advanced();
    QWidget* relation = w->pnlRelation;
    for (QWidget* from :
         {static_cast<QWidget*>(w->groupBoxes.first()), static_cast<QWidget*>(w->btnExit)}) {
        const bool before = relation->isVisible();
        from->setFocus();
        QTest::keyClick(from, Qt::Key_F6);
        EXPECT_NE(relation->isVisible(), before) << from->objectName().toStdString();
    }
    if (!relation->isVisible()) QTest::keyClick(w->btnExit, Qt::Key_F6);
    ASSERT_TRUE(relation->isVisible());
    w->stgRelation->setFocus();
    QTest::keyClick(w->stgRelation, Qt::Key_F6);
    EXPECT_FALSE(relation->isVisible());
    // Ctrl+End from a group box: the quick save's checks speak.
    const int before = int(m.texts.size());
    w->groupBoxes.first()->setFocus();
    QTest::keyClick(w->groupBoxes.first(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(m.texts.size(), before);
    m.steps << button("No");
    w->close();
}

// A coded column saved by either designer keeps its lookup's rows: TableName_2, F_name_2 and
// the alias row (w 2) after the report's files.
TEST_P(AdvancedUseTest, BothDesignersStoreTheLookupRowsOfACodedColumn)
{
    struct Case {
        bool advanced;
        int table, field, number;
        QString lookup, describing;
        int masterTable;
    };
    const QList<Case> cases{
        {false, rpt::kT2, rpt::T2_kind, 81, "[RT_KIND]", "title", rpt::kKind},
        {true, rpt::kPerson, rpt::P_unitref, 82, "[unit]", "title", rpt::kUnit}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.advanced);
        ReportModals m(a());
        int id = 0;
        if (k.advanced) {
            auto w = advanced();
            pickFile(*w, m, k.table);
            column(*w, m, k.field);
            EXPECT_EQ(w->stgFieldList->cell(1, afType), "d");
            m.steps << button("OK");
            save(*w, k.number);
            ASSERT_TRUE(w->saved()) << m.texts.join("\n").toStdString();
            id = w->ReportId;
            w->close();
        } else {
            s.IsAdmin = true;
            auto f = standard();
            pickStdFile(*f, m, k.table);
            m.steps << enterOnRow(QString::number(k.field));
            clickCell(f->fieldGrid(), 1, fTitle);
            QTest::keyClick(f->fieldGrid(), Qt::Key_Return);
            EXPECT_EQ(f->fieldGrid()->cell(1, fType), "d");
            focusAndType(f->findChild<QLineEdit*>("txtRepID"), QString::number(k.number));
            focusAndType(f->findChild<QPlainTextEdit*>("mmoReportTitle"), QStringLiteral("کد"));
            m.steps << button("OK");
            QTest::mouseClick(f->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
            id = f->ReportId;
            ASSERT_GT(id, 0) << m.texts.join("\n").toStdString();
            f->close();
        }
        const db::Rows field = a().query(
            QStringLiteral("SELECT TableName_2, F_name_2 FROM P_RPG_Fields WHERE RPG_ID = ?"),
            {id});
        ASSERT_EQ(field.size(), 1);
        EXPECT_EQ(field[0].text(QStringLiteral("TableName_2")).toLower(), k.lookup.toLower());
        EXPECT_EQ(field[0].text(QStringLiteral("F_name_2")).toLower(), k.describing);
        const db::Rows alias = a().query(
            QStringLiteral("SELECT Tableid, AliasName, ListNo FROM P_RPG_AlTables WHERE RPG_ID = ? "
                           "AND w = 2"),
            {id});
        ASSERT_EQ(alias.size(), 1);
        EXPECT_EQ(alias[0].integer(QStringLiteral("Tableid")), k.masterTable);
        EXPECT_EQ(alias[0].text(QStringLiteral("AliasName")).toLower(), k.lookup.toLower());
        EXPECT_EQ(alias[0].integer(QStringLiteral("ListNo")), 1);
    }
}

// The preview finds a text: the page that holds it is shown; a text nowhere says so.
TEST_P(DesignerUseTest, ThePreviewFindsAText)
{
    ReportLayout layout = emptyReportLayout(QStringLiteral("فهرست"));
    LayoutElement value;
    value.kind = LayoutElementKind::Field;
    value.field = QStringLiteral("c1");
    value.width = 60;
    layout.detail.elements << value;
    layout.data.sql = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                                     "n WHERE x < 300) SELECT 'سطر ' || CAST(x AS VARCHAR(10)) "
                                     "AS c1 FROM n");
    // The administrator's statement runs as typed.
    ReportViewer viewer(a(), layout, {}, host->list, 0, true);
    viewer.resize(1000, 700);
    viewer.show();
    ASSERT_TRUE(viewer.waitLoaded());
    ASSERT_GT(viewer.pageCount(), 3);
    auto* box = viewer.findChild<QLineEdit*>("txtFind");
    ASSERT_TRUE(box);
    ReportModals m(a());
    focusAndType(box, QStringLiteral("سطر 250"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_GT(viewer.page(), 0);
    EXPECT_TRUE(m.texts.isEmpty());
    const int found = viewer.page();
    EXPECT_EQ(viewer.renderer().findText(QStringLiteral("سطر 250"), 0), found);
    box->clear();
    focusAndType(box, QStringLiteral("نيست"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(viewer.page(), found);
    ASSERT_EQ(m.texts.size(), 1);
    EXPECT_TRUE(m.texts[0].contains(QStringLiteral("يافت نشد")));
}

// A statement of more rows than the viewer keeps: it reads as many as it keeps and says so in
// Persian; the pages the user goes to show those rows, the last one the last row kept.
TEST_P(DesignerUseTest, TheViewerKeepsABoundedNumberOfRowsAndSaysSo)
{
    const qint64 limitBefore = reportRowLimit();
    setReportRowLimit(700);
    const auto restore = qScopeGuard([limitBefore] { setReportRowLimit(limitBefore); });
    ReportLayout layout = emptyReportLayout(QStringLiteral("فهرست بلند"));
    LayoutElement value;
    value.kind = LayoutElementKind::Field;
    value.field = QStringLiteral("c1");
    value.width = 60;
    layout.detail.elements << value;
    layout.data.sql = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                                     "n WHERE x < 5000) SELECT 'سطر ' || CAST(x AS VARCHAR(10)) "
                                     "AS c1 FROM n");
    ReportModals m(a());
    // The administrator's statement runs as typed.
    ReportViewer viewer(a(), layout, {}, host->list, 0, true);
    viewer.resize(1000, 700);
    viewer.show();
    ASSERT_TRUE(viewer.waitLoaded());
    EXPECT_EQ(viewer.renderer().rowCount(), 700);
    ASSERT_TRUE(waitFor([&] { return !m.texts.isEmpty(); }, 10000));
    ASSERT_EQ(m.texts.size(), 1);
    EXPECT_TRUE(m.texts[0].contains(QStringLiteral("بيش از 700 رديف"))) << m.texts[0].toStdString();
    EXPECT_TRUE(m.texts[0].contains(QStringLiteral("فقط 700 رديف نخست")));
    EXPECT_TRUE(viewer.statusPanel(2)->text().contains(QStringLiteral("فقط 700 رديف نخست")))
        << viewer.statusPanel(2)->text().toStdString();
    // The user goes forward a page, then to the last: each shows its rows.
    auto* next = viewer.findChild<QPushButton*>(QStringLiteral("btnNext"));
    auto* last = viewer.findChild<QPushButton*>(QStringLiteral("btnLast"));
    ASSERT_TRUE(next && last);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(viewer.page(), 1);
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_GT(viewer.pageCount(), 2);
    EXPECT_EQ(viewer.page(), viewer.pageCount() - 1);
    EXPECT_EQ(viewer.renderer().findText(QStringLiteral("سطر 700"), 0), viewer.page());
    EXPECT_EQ(viewer.renderer().findText(QStringLiteral("سطر 701"), 0), -1);
    EXPECT_EQ(m.texts.size(), 1) << "told once";
}

// A typed statement the viewer refuses, one its time limit ends (a cross join) and one that
// builds too large a value are each told in a Persian message over the empty page.
TEST_P(DesignerUseTest, TheViewerTellsARefusedOrStoppedTypedStatement)
{
    const int limitBefore = typedStatementLimitMs();
    setTypedStatementLimitMs(1500);
    const auto restore = qScopeGuard([limitBefore] { setTypedStatementLimitMs(limitBefore); });
    const bool lite = backend() == rztest::Backend::SQLite;
    a().exec(
        QStringLiteral("INSERT INTO unit (id, title) WITH RECURSIVE g(n) AS (SELECT 1 UNION "
                       "ALL SELECT n + 1 FROM g WHERE n < 300) SELECT n + 1000, 'واحد' FROM g"));
    struct Case {
        QString sql;
        int region; // 0 with the administrator's rights
        QString said;
    };
    const QList<Case> cases = {
        {QStringLiteral("SELECT usercode AS c1 FROM al_users"), 5, QStringLiteral("مجاز نيست")},
        {QStringLiteral("SELECT COUNT(*) AS c1 FROM unit a, unit b, unit c, unit d, unit e"), 5,
         QStringLiteral("ثانيه طول کشيد و متوقف شد")},
        {QStringLiteral("SELECT COUNT(*) AS c1 FROM al_fields a, al_fields b, al_fields c, "
                        "al_fields d"),
         0, QStringLiteral("ثانيه طول کشيد و متوقف شد")},
        {lite ? QStringLiteral("SELECT length(replace(hex(zeroblob(9000000)), '0', '00')) AS c1")
              : QStringLiteral("SELECT length(repeat(repeat('x', 100000), 100000)) AS c1"),
         0, QStringLiteral("بزرگتر از حد مجاز")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        ReportLayout layout = emptyReportLayout(QStringLiteral("دستور"));
        LayoutElement value;
        value.kind = LayoutElementKind::Field;
        value.field = QStringLiteral("c1");
        layout.detail.elements << value;
        layout.data.sql = c.sql;
        ReportModals m(a());
        ReportViewer viewer(a(), layout, {}, host->list, c.region, c.region == 0);
        viewer.resize(1000, 700);
        viewer.show();
        EXPECT_TRUE(waitFor([&] { return !m.texts.isEmpty(); }, 30000));
        ASSERT_EQ(m.texts.size(), 1);
        EXPECT_TRUE(m.texts[0].contains(c.said)) << m.texts[0].toStdString();
        EXPECT_EQ(viewer.renderer().rowCount(), 0);
    }
}

// A template names its field by the column's title: after the report's columns are reordered
// the box still prints that column; a title no longer in the report is a missing field.
TEST_P(DesignerUseTest, ATemplateFieldFollowsItsColumnThroughAReorder)
{
    a().exec(QStringLiteral("INSERT INTO P_RPG (RepNO, RepName, RepQuery, systemid, Region_Id, "
                            "StoreMode, MaxCount, IsAdvanced) VALUES (91, 'ترتيب', "
                            "'SELECT ''کد-1'' AS c1, ''نام-1'' AS c2', 7, 0, 0, 0, 1)"));
    const int id = a().scalar(QStringLiteral("SELECT ID FROM P_RPG WHERE RepNO = 91")).toInt();
    for (const auto& [title, serial] : {std::pair{"کد", 1}, std::pair{"نام", 2}})
        a().exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_Tilte, Select_Serial, "
                                "f_width) VALUES (?, ?, ?, 20)"),
                 {id, QString::fromUtf8(title), serial});
    ReportLayout layout = emptyReportLayout(QStringLiteral("ترتيب"));
    LayoutElement value;
    value.kind = LayoutElementKind::Field;
    value.field = QStringLiteral("نام");
    layout.detail.elements << value;
    layout.data.reportId = id;
    const auto printed = [&] {
        ReportViewer viewer(a(), layout, {}, host->list);
        viewer.show();
        EXPECT_TRUE(viewer.waitLoaded());
        EXPECT_TRUE(viewer.renderer().missingFields().isEmpty());
        return std::pair{viewer.renderer().findText(QStringLiteral("نام-1"), 0),
                         viewer.renderer().findText(QStringLiteral("کد-1"), 0)};
    };
    EXPECT_EQ(printed(), (std::pair{0, -1}));
    // The columns change places.
    a().exec(QStringLiteral("UPDATE P_RPG SET RepQuery = 'SELECT ''نام-1'' AS c1, ''کد-1'' AS c2' "
                            "WHERE ID = ?"),
             {id});
    a().exec(QStringLiteral("UPDATE P_RPG_Fields SET Select_Serial = 3 - Select_Serial WHERE "
                            "RPG_ID = ?"),
             {id});
    EXPECT_EQ(printed(), (std::pair{0, -1}));
}
