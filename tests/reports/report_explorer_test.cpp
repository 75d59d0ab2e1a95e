/*
 * Runs stored report templates from end to end against a demo database reached through a(): they
 * are read, designed, shown, printed, attached to a report and built from the table dictionary.
 * Modal windows are answered by ReportModals, whose steps must be queued before the call that
 * opens a window, because that call returns once the window has closed. Results are then judged by
 * rereading the stored rows as well as by what the windows showed.
 */
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "report_modals.h"
#include "reports/report_explorer.h"
#include "reports/report_form_designer.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_list_form.h"
#include "reports/report_template_store.h"
#include "screenshot.h"
#include "support/db_fixture.h"
#include "support/pdf_text.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>

using namespace rztest;
using namespace reports;

namespace
{

// Adds to the database fixture a place for printed files in the temporary test folder.
class StoredReportTest : public DemoDbTest
{
protected:
    QString pdfPath(const QString& name) const { return QDir(testTempDir()).filePath(name); }
};
RZ_INSTANTIATE_DB_TEST(StoredReportTest);

} // namespace

TEST_P(StoredReportTest, DemoItemsHoldTemplatesThatRun)
{
    // The ids are fixed, so the demo data must hold items 1 to 4, with titles equal to their item
    // names.
    for (int id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        const ReportLayout layout = loadStoredTemplate(a(), id);
        EXPECT_EQ(layout.title, storedItemName(a(), id));
        ReportLayoutRenderer r(layout);
        // An empty string means that the statement ran. Missing fields are checked after it, since
        // they depend on the columns it returned.
        EXPECT_EQ(fillRenderer(r, a().settings(), layout.data.sql), QString());
        EXPECT_TRUE(r.missingFields().isEmpty()) << r.missingFields().join(u',').toStdString();
    }
    ReportLayoutRenderer staff(loadStoredTemplate(a(), 1));
    fillRenderer(staff, a().settings(), staff.layout().data.sql);
    EXPECT_GT(staff.rowCount(), 0);
}

// The tree is two folders deep with an item at the bottom. It serves both the moves that would
// form a loop and the delete at the end, which has to reach the item through the child folder.
TEST_P(StoredReportTest, FoldersAndItemsRefuseWhatWouldBreakTheTree)
{
    const int top = createStoredFolder(a(), 0, QStringLiteral("گزارشات من"));
    const int child = createStoredFolder(a(), top, QStringLiteral("زير پوشه"));
    const int item = createStoredItem(a(), child, QStringLiteral("گزارش آزمايشي"),
                                      emptyReportLayout(QStringLiteral("آزمايش")));
    EXPECT_NE(top, child);
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    // The last case creates its item in folder 0 while the first item of that name lies in child,
    // so item names are unique over the whole tree and not per folder. A name of two spaces counts
    // as empty.
    const Case refused[] = {
        {"a folder into its own child", [&] { moveStoredFolder(a(), top, child); }},
        {"a folder into itself", [&] { moveStoredFolder(a(), top, top); }},
        {"a taken item name",
         [&] { renameStoredItem(a(), item, QStringLiteral("فهرست پرسنل منطقه")); }},
        {"an empty name", [&] { renameStoredFolder(a(), top, QStringLiteral("  ")); }},
        {"an unknown folder", [&] { moveStoredItem(a(), item, 999999); }},
        {"a second item of a name",
         [&] { createStoredItem(a(), 0, QStringLiteral("گزارش آزمايشي"), emptyReportLayout()); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.action(), ReportLayoutError);
    }
    // A refused call leaves no trace: child still holds one item, under the name it was created
    // with.
    EXPECT_EQ(loadStoredItems(a(), child).size(), 1);
    EXPECT_EQ(storedItemName(a(), item), QStringLiteral("گزارش آزمايشي"));

    // A damaged blob is refused in Persian, not shown.
    a().exec(QStringLiteral("UPDATE rb_item SET template = ? WHERE item_id = ?"),
             {QByteArray("TPF0 foreign"), item});
    EXPECT_THROW(loadStoredTemplate(a(), item), ReportLayoutError);

    // The item still carries the damaged template here, so deleting must not depend on a readable
    // one.
    deleteStoredFolder(a(), top);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rb_item WHERE item_id = ?"), {item})
                  .toInt(),
              0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rb_folder WHERE folder_id IN (?, ?)"),
                         {top, child})
                  .toInt(),
              0);
}

// The parts build on each other: the viewer has rows to show and print because the designer saved
// a statement into the template that was created empty.
TEST_P(StoredReportTest, TemplateDesignedInTheExplorerIsShownFromTheMenuAndPrinted)
{
    const int folder = createStoredFolder(a(), 0, QStringLiteral("گزارشات واحدها"));
    const int item = createStoredItem(a(), folder, QStringLiteral("فهرست واحدها"),
                                      emptyReportLayout(QStringLiteral("فهرست واحدها")));
    TReportDesignerFrm management(a());
    ASSERT_TRUE(management.OpenReportDictionary());
    {
        // Both steps are queued before showExplorer blocks. The Design click in the first opens
        // the designer for the second, and the Exit click follows once the designer has closed.
        ReportModals modals(a());
        modals.steps << ReportModals::Step{
            {}, [folder, item](QDialog* d) {
                auto* explorer = qobject_cast<ReportExplorer*>(d);
                ASSERT_NE(explorer, nullptr);
                EXPECT_EQ(explorer->windowTitle(), QStringLiteral("گزارش ساز"));
                explorer->selectFolder(folder);
                explorer->selectItem(item);
                ASSERT_EQ(explorer->currentItem(), item);
                rztest::saveScreenshot(explorer, QStringLiteral("report-explorer.png"));
                explorer->findChild<QPushButton*>(QStringLiteral("btnDesign"))->click();
                explorer->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
            }};
        // The designer: a statement typed here (report management only), fields from it.
        modals.steps << ReportModals::Step{
            {}, [](QDialog* d) {
                auto* designer = qobject_cast<TFrmRPGFormDesigner*>(d);
                ASSERT_NE(designer, nullptr);
                ASSERT_NE(designer->sqlEdit(), nullptr);
                // Dictionary tables offer their fields by title.
                ASSERT_NE(designer->tableList(), nullptr);
                ASSERT_GE(designer->tableList()->count(), 3);
                // The table is found by the name kept in Qt::UserRole. Checking, unchecking and
                // checking again must end with its 4 fields: 8 would mean that they were added
                // twice, 0 that the last check was lost.
                for (int i = 0; i < designer->tableList()->count(); ++i)
                    if (designer->tableList()->item(i)->data(Qt::UserRole).toString() ==
                        QLatin1String("p_master_1")) {
                        designer->tableList()->item(i)->setCheckState(Qt::Checked);
                        designer->tableList()->item(i)->setCheckState(Qt::Unchecked);
                        designer->tableList()->item(i)->setCheckState(Qt::Checked);
                    }
                ASSERT_EQ(designer->fieldList()->count(), 4);
                EXPECT_TRUE(designer->fieldList()->item(1)->text().contains(
                    QStringLiteral("نام خانوادگي")));
                designer->sqlEdit()->setPlainText(
                    QStringLiteral("SELECT id, name FROM b_orgs ORDER BY id"));
                // Reading the typed statement replaces the 4 dictionary fields with its own 2, id
                // and name, which the elements below refer to.
                designer->findChild<QPushButton*>(QStringLiteral("btnReadFields"))->click();
                ASSERT_EQ(designer->fieldList()->count(), 2);
                designer->addElement(LayoutElementKind::RowNumber, LayoutBandKind::Detail);
                designer->addElement(LayoutElementKind::Field, LayoutBandKind::Detail,
                                     QStringLiteral("name"));
                designer->addElement(LayoutElementKind::Field, LayoutBandKind::Detail,
                                     QStringLiteral("id"));
                rztest::saveScreenshot(designer, QStringLiteral("report-designer-stored.png"));
                // Saving comes before close, and no step is queued to answer a question there, so
                // nothing may count as unsaved by then.
                designer->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
                designer->close();
            }};
        management.showExplorer(nullptr);
        EXPECT_TRUE(modals.steps.isEmpty());
    }
    const ReportLayout saved = loadStoredTemplate(a(), item);
    EXPECT_EQ(saved.data.sql, QStringLiteral("SELECT id, name FROM b_orgs ORDER BY id"));

    // From the report menu: the caption's "&" is not part of the name.
    ReportViewer* viewer =
        TReportShowFrm::ShowStoredReport(nullptr, a(), QStringLiteral("&فهرست واحدها"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("نمايش گزارش"));
    ASSERT_TRUE(viewer->waitLoaded());
    EXPECT_EQ(viewer->statusPanel(0)->text(), QStringLiteral("نمايش باندازه پهناي صفحه"));
    // The first click leaves the fit to page width for 100%, and one zoom step then gives 110%.
    viewer->findChild<QPushButton*>(QStringLiteral("btnPercent"))->click();
    viewer->findChild<QPushButton*>(QStringLiteral("btnZoomIn"))->click();
    EXPECT_EQ(viewer->statusPanel(0)->text(), QStringLiteral("110%"));
    // Prior is disabled because the first page is shown. Next needs a second page, so the demo
    // data must have enough units to fill more than one.
    EXPECT_FALSE(viewer->findChild<QPushButton*>(QStringLiteral("btnPrior"))->isEnabled());
    EXPECT_TRUE(viewer->findChild<QPushButton*>(QStringLiteral("btnNext"))->isEnabled());
    EXPECT_TRUE(viewer->findChild<QPushButton*>(QStringLiteral("btnDesign"))->isVisible());
    rztest::saveScreenshot(viewer, QStringLiteral("report-viewer-stored.png"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = pdfPath(QStringLiteral("stored.pdf"));
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(viewer->printTo(printer));
    const QString text = pdfPages(pdf).join(QString());
    // Read in the order of the saved statement, so this is the name in the first detail row,
    // whatever the demo data call it.
    const QString firstUnit =
        a().scalar(QStringLiteral("SELECT name FROM b_orgs ORDER BY id")).toString();
    EXPECT_TRUE(text.contains(plainPdfText(firstUnit))) << firstUnit.toStdString();
    viewer->close();

    // A name the table lacks: a message, no viewer.
    ReportModals modals(a());
    EXPECT_EQ(TReportShowFrm::ShowStoredReport(nullptr, a(), QStringLiteral("گزارش ناموجود")),
              nullptr);
    ASSERT_EQ(modals.texts.size(), 1);
    EXPECT_TRUE(modals.texts[0].contains(QStringLiteral("گزارش ناموجود")));
}

TEST_P(StoredReportTest, DefinePrintFormStoresTheChosenItem)
{
    foundation::Session s;
    s.RegionIdText = QStringLiteral("0");
    s.UserCode = QStringLiteral("ADMIN");
    s.IsAdmin = true;
    s.UserId = 1;
    TfrmRPG form(a(), s);
    form.setSystemId(7);
    form.OpenReportList();
    ASSERT_FALSE(form.list()->isEmpty());
    const int reportId = form.list()->value(QStringLiteral("ID")).toInt();
    int created = 0;
    ReportModals modals(a());
    modals.steps << ReportModals::Step{
        {}, [&](QDialog* d) {
            auto* explorer = qobject_cast<ReportExplorer*>(d);
            ASSERT_NE(explorer, nullptr);
            // No statement is typed for a report's template.
            EXPECT_EQ(explorer->findChild<QPushButton*>(QStringLiteral("btnDictionary")), nullptr);
            // The item is created while the explorer is already open. The folder is selected after
            // that, so its items are asked for when the new row exists.
            created =
                createStoredItem(a(), 0, QStringLiteral("فرم چاپ گزارش"), emptyReportLayout());
            explorer->selectFolder(0);
            explorer->selectItem(created);
            explorer->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
        }};
    form.findChild<QPushButton*>(QStringLiteral("btnPrintForm"))->click();
    // Proves that the step ran. Without this check a NULL Print_ID would read as 0, equal the
    // initial value of created and let the last check pass with nothing stored.
    ASSERT_GT(created, 0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT Print_ID FROM P_RPG WHERE ID = ?"), {reportId}).toInt(),
        created);
}

TEST_P(StoredReportTest, DictionaryTablesJoinAsTheDictionarySaysAndNothingElse)
{
    const DictionaryQuery q = dictionaryQuery(
        a(), {QStringLiteral("b_significations_head"), QStringLiteral("p_master_1")});
    EXPECT_TRUE(q.columns.contains(QStringLiteral("letterno")));
    EXPECT_TRUE(q.columns.contains(QStringLiteral("f_fam")));
    // columns and titles run in parallel: the index of f_fam in one finds its title in the other.
    EXPECT_EQ(q.titles.at(q.columns.indexOf(QStringLiteral("f_fam"))),
              QStringLiteral("نام خانوادگي"));
    ReportLayout layout = emptyReportLayout(QStringLiteral("ابلاغها"));
    // The layout has tables and no statement of its own, so layoutStatement builds the SQL. Its
    // rows are counted against a join written by hand, where a lost join condition would show as a
    // different number.
    layout.data.tables = {QStringLiteral("b_significations_head"), QStringLiteral("p_master_1")};
    ReportLayoutRenderer r(layout);
    EXPECT_EQ(fillRenderer(r, a().settings(), layoutStatement(a(), layout.data)), QString());
    EXPECT_EQ(r.rowCount(),
              a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head h JOIN "
                                        "p_master_1 p ON p.f_cod = h.personnel_id"))
                  .toLongLong());

    // Makes al_users a dictionary table, so that its refusal below is not due to an unknown name.
    // Put between the two id columns, the operator text would read id = 1 OR 1 = id, which no
    // longer compares them with each other.
    a().exec(QStringLiteral("INSERT INTO rb_table_personneli (table_name, table_alias) VALUES "
                            "('al_users', 'کاربران')"));
    a().exec(QStringLiteral("INSERT INTO rb_join (table_name1, table_name2, join_type, "
                            "field_names1, field_names2, operators) VALUES ('al_users', 'b_orgs', "
                            "'INNER', 'id', 'id', '= 1 OR 1 =')"));
    const QStringList refused[] = {
        {QStringLiteral("no_such_table")},
        {QStringLiteral("p_master_1; DELETE FROM al_users")},
        {QStringLiteral("p_master_1"), QStringLiteral("b_orgs")}, // no join between them
        {QStringLiteral("b_orgs"), QStringLiteral("al_users")},   // a join with a foreign operator
        {QStringLiteral("p_master_1"), QStringLiteral("p_master_1")},
    };
    for (const QStringList& tables : refused) {
        SCOPED_TRACE(tables.join(u',').toStdString());
        EXPECT_THROW(dictionaryQuery(a(), tables), ReportLayoutError);
    }
}

// A stored template grown past the size a layout may have: the designer's save says so in
// Persian and the stored template stays as it was; one of about 15 MB is saved and reads back.
TEST_P(StoredReportTest, ALayoutTooLargeToReadBackIsRefusedAtSave)
{
    const int item = createStoredItem(a(), 0, QStringLiteral("طرح بزرگ"),
                                      emptyReportLayout(QStringLiteral("طرح بزرگ")));
    // Kept as raw bytes, so that even a rewrite which reads back as the same layout would be
    // noticed.
    const QByteArray before =
        a().scalar(QStringLiteral("SELECT template FROM rb_item WHERE item_id = ?"), {item})
            .toByteArray();
    struct Case {
        const char* what;
        int characters; // of the statement pasted into the designer
        bool saved;
    };
    // The letter takes 2 bytes in UTF-8: 9437184 characters make about 18.9 million bytes, above
    // the 16777216 a document may have, and 7647232 make about 15.3 million, below it. The refused
    // case must run first, because the saved one replaces the template that is compared with
    // before.
    for (const Case c : {Case{"past the size", 9 * 1024 * 1024, false},
                         Case{"about 15 MB", 7 * 1024 * 1024 + 300 * 1024, true}}) {
        SCOPED_TRACE(c.what);
        // in lines of a hundred characters, as a long statement is pasted
        QString sql = QStringLiteral("SELECT id, name FROM b_orgs WHERE name <> '");
        const QString line = QString(99, u'گ') + u'\n';
        // The loop ends at most 99 characters past the target and the closing quote adds one, so
        // 100 spare characters are enough.
        sql.reserve(c.characters + 100);
        while (sql.size() < c.characters)
            sql += line;
        sql += u'\'';
        ReportModals modals(a());
        modals.steps << ReportModals::Step{
            {}, [&sql](QDialog* d) {
                auto* designer = qobject_cast<TFrmRPGFormDesigner*>(d);
                ASSERT_NE(designer, nullptr);
                ASSERT_NE(designer->sqlEdit(), nullptr);
                designer->sqlEdit()->setPlainText(sql);
                QTest::mouseClick(designer->findChild<QPushButton*>(QStringLiteral("btnSave")),
                                  Qt::LeftButton);
                designer->close();
            }};
        // refused: the message, then No to the close question
        if (!c.saved)
            modals.steps << ReportModals::Step{QStringLiteral("OK"), {}}
                         << ReportModals::Step{QStringLiteral("No"), {}};
        ReportLayout layout = loadStoredTemplate(a(), item);
        // storedTemplateDesigner returns a function. Calling it with the layout opens the
        // designer, and the queued steps have run when it returns.
        storedTemplateDesigner(a(), item, true, nullptr)(layout);
        const QString all = modals.texts.join(u'\n');
        // The text looked for says that something is not valid. It may appear in neither case:
        // excess size has its own message, and a layout that fits must be accepted.
        EXPECT_FALSE(all.contains(QStringLiteral("معتبر نيست"))) << all.left(400).toStdString();
        if (c.saved) {
            EXPECT_EQ(loadStoredTemplate(a(), item).data.sql, sql);
        } else {
            EXPECT_TRUE(all.contains(reportLayoutTooLargeMessage())) << all.left(400).toStdString();
            EXPECT_EQ(
                a().scalar(QStringLiteral("SELECT template FROM rb_item WHERE item_id = ?"), {item})
                    .toByteArray(),
                before);
        }
    }
}
