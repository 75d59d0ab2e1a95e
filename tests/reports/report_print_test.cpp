/*
 * Checks the printing side of the report builder, from stored field settings to finished PDF
 * pages. Reports are stored with queries that generate their own rows, then take one of two
 * routes: a quick print layout computed from the field widths, or a template file made in the
 * designer and loaded again. A layout is filled and written by the renderer, or shown and printed
 * by the viewer. The PDFs are read back as text, so the checks cover what lands on paper. Viewer
 * tests wait for loading to end before they count pages or print.
 */
#include "db/connection.h"
#include "report_modals.h"
#include "reports/report_form_designer.h"
#include "reports/report_layout_canvas.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_quick_print.h"
#include "reports/report_template.h"
#include "reports/report_viewer.h"
#include "screenshot.h"
#include "support/db_fixture.h"
#include "support/file_mode.h"
#include "support/pdf_text.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

using namespace rztest;
using namespace reports;

namespace
{

class ReportPrintTest : public DbTest
{
protected:
    // A stored report over generated rows: c1 the number, c2 a name, c3 a school; `widths`
    // gives f_width of the settings rows (titles "t1", ...).
    int addReport(int repNo, const QString& name, const QString& select, int rows,
                  const QList<std::pair<QString, QVariant>>& fields)
    {
        // The recursive part counts n from 1 up to `rows`, so 3 gives 1, 2, 3 without a data
        // table. The start row is there in any case, so the smallest report has one row. ORDER BY
        // n fixes which rows fall on the first and the last page.
        const QString sql = QStringLiteral("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + "
                                           "1 FROM g WHERE n < %1) SELECT %2 FROM g ORDER BY n")
                                .arg(rows)
                                .arg(select);
        a().exec(QStringLiteral("INSERT INTO P_RPG (RepNO, RepName, RepQuery, systemid, Region_Id, "
                                "StoreMode, MaxCount, IsAdvanced) VALUES (?, ?, ?, 7, 0, 0, 0, 1)"),
                 {repNo, name, sql});
        // Reads the new key back as the highest ID, so it has to follow the insert directly.
        const int id = a().scalar(QStringLiteral("SELECT MAX(ID) FROM P_RPG")).toInt();
        int serial = 1;
        // Select_Serial counts from 1 in the order of the list, which ties the first title to c1,
        // the second to c2 and so on. The titles must therefore be given in the order of the
        // select list.
        for (const auto& [title, width] : fields)
            a().exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_Tilte, Select_Serial, "
                                    "f_width) VALUES (?, ?, ?, ?)"),
                     {id, title, serial++, width});
        return id;
    }

    // The number inside c2 makes each row recognisable, so a test can look for the last row's text
    // in the PDF. Report number 501 is also what the template tests use for the file name 501.rtm.
    int staffReport(int rows)
    {
        return addReport(
            501, QStringLiteral("فهرست کارکنان آزمايشي"),
            QStringLiteral("n AS c1, 'کارمند شماره ' || n AS c2, 'دبستان فردوسي' AS c3"), rows,
            {{QStringLiteral("شماره"), 20},
             {QStringLiteral("نام و نام خانوادگي"), 60},
             {QStringLiteral("محل خدمت"), 50}});
    }

    QString pdfPath(const QString& name) const { return QDir(testTempDir()).filePath(name); }
};

using rztest::modeOf;
RZ_INSTANTIATE_DB_TEST(ReportPrintTest);

} // namespace

// Pins the switch to landscape at its edge: 20 + 60 + 520 is 600 and stays portrait, 20 + 60 + 521
// is 601 and turns the page. The wide column counts in that sum although it is not printed.
TEST_P(ReportPrintTest, QuickPrintWritesPortraitOrLandscapeWithTitlesValuesAndPageNumbers)
{
    struct Case {
        int secondWidth;
        bool landscape;
    };
    // A third column too wide for the page tips the total over 600 and is not placed.
    for (const Case c : {Case{520, false}, Case{521, true}}) {
        SCOPED_TRACE(c.secondWidth);
        // Both cases store into the same database, so the width is added to the report number to
        // keep them apart: 1120 and 1121.
        const int id =
            addReport(600 + c.secondWidth, QStringLiteral("فهرست کارکنان"),
                      QStringLiteral("n AS c1, 'کارمند شماره ' || n AS c2, 'x' AS c3"), 70,
                      {{QStringLiteral("شماره"), 20},
                       {QStringLiteral("نام و نام خانوادگي"), 60},
                       {QStringLiteral("ستون پهن"), c.secondWidth}});
        const ReportLayout layout = quickPrintLayoutFor(a(), id);
        EXPECT_EQ(layout.landscape, c.landscape);
        ReportLayoutRenderer full(layout);
        const QString sql =
            a().scalar(QStringLiteral("SELECT RepQuery FROM P_RPG WHERE ID = ?"), {id}).toString();
        // fillRenderer returns an error text; an empty one means the query ran.
        ASSERT_EQ(fillRenderer(full, a().settings(), sql), QString());
        EXPECT_EQ(full.rowCount(), 70);
        const QString pdf = pdfPath(QStringLiteral("quick%1.pdf").arg(c.secondWidth));
        ASSERT_TRUE(full.writePdf(pdf));
        // A4 in points, read from the finished file: the page itself must be turned, not just the
        // layout's flag.
        const QString size = pdfInfo(pdf, "Page size:");
        EXPECT_EQ(size, c.landscape ? QStringLiteral("842 x 595 pts (A4)")
                                    : QStringLiteral("595 x 842 pts (A4)"));
        // Columns stand right to left: in the page's visual lines the row number's title is
        // rightmost, then the number, then the name.
        const QString header =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-l"),
                                                  QStringLiteral("1"), pdf, QStringLiteral("-")});
        // Finds the heading line by the row number's title. Both sides go through plainPdfText, so
        // the extracted text and the literal are compared in the same form.
        QString line;
        for (const QString& l : header.split(u'\n'))
            if (plainPdfText(l).contains(plainPdfText(QStringLiteral("رديف"))))
                line = plainPdfText(l);
        const qsizetype number = line.indexOf(plainPdfText(QStringLiteral("رديف")));
        const qsizetype first = line.indexOf(plainPdfText(QStringLiteral("شماره")));
        const qsizetype second = line.indexOf(plainPdfText(QStringLiteral("نام و نام خانوادگي")));
        // indexOf gives -1 for a missing title. As the name must be at 0 or later and each next
        // title further right, this one condition also fails when any of the three is absent.
        EXPECT_TRUE(second >= 0 && second < first && first < number) << line.toStdString();
        EXPECT_FALSE(plainPdfText(header).contains(plainPdfText(QStringLiteral("ستون پهن"))));
        const QStringList pages = pdfPages(pdf);
        // The renderer's own page count must agree with the file, and at least two pages are
        // needed to show that the headings repeat.
        ASSERT_EQ(pages.size(), full.pageCount());
        ASSERT_GE(pages.size(), 2);
        for (int p = 0; p < pages.size(); ++p) {
            // Extraction of right to left text may put the number before or after the word, so
            // either order is accepted.
            EXPECT_TRUE(pages[p].contains(plainPdfText(QStringLiteral("صفحه %1").arg(p + 1))) ||
                        pages[p].contains(plainPdfText(QStringLiteral("%1صفحه").arg(p + 1))))
                << p;
            EXPECT_TRUE(pages[p].contains(plainPdfText(QStringLiteral("نام و نام خانوادگي"))));
            EXPECT_TRUE(pages[p].contains(plainPdfText(QStringLiteral("رديف"))));
            EXPECT_TRUE(pages[p].contains(plainPdfText(QStringLiteral("فهرست کارکنان"))));
        }
        EXPECT_TRUE(pages[0].contains(plainPdfText(QStringLiteral("کارمند شماره 1"))));
        // Row 70 on the last page shows that no rows were lost at the page breaks.
        EXPECT_TRUE(pages.last().contains(plainPdfText(QStringLiteral("کارمند شماره 70"))));
    }
}

// Thirty columns of 21 add up to 630, over the limit of 600, so the page is landscape; widths of
// 20 would have stopped exactly at 600. Even then only the first eight columns fit.
TEST_P(ReportPrintTest, QuickPrintOfThirtyNarrowColumnsPlacesEight)
{
    QStringList select;
    QList<std::pair<QString, QVariant>> fields;
    for (int i = 1; i <= 30; ++i) {
        // The marker occurs twice and arg() replaces both, so column c5 holds the value ending in
        // 5 and can be told from its neighbours in the PDF.
        select << QStringLiteral("'مقدار%1' AS c%1").arg(i);
        fields.append({QStringLiteral("ستون %1").arg(i), 21});
    }
    const int id =
        addReport(530, QStringLiteral("سي ستون"), select.join(QStringLiteral(", ")), 3, fields);
    const ReportLayout layout = quickPrintLayoutFor(a(), id);
    EXPECT_TRUE(layout.landscape);
    EXPECT_EQ(layout.fieldNames().size(), 8);
    ReportLayoutRenderer r(layout);
    ASSERT_EQ(
        fillRenderer(
            r, a().settings(),
            a().scalar(QStringLiteral("SELECT RepQuery FROM P_RPG WHERE ID = ?"), {id}).toString()),
        QString());
    const QString pdf = pdfPath(QStringLiteral("thirty.pdf"));
    ASSERT_TRUE(r.writePdf(pdf));
    const QString text = pdfPages(pdf).join(QString());
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(text.contains(plainPdfText(QStringLiteral("مقدار%1").arg(i)))) << i;
    // The ninth column is the first one left out. No other of the thirty values starts with a 9,
    // so the search cannot hit a different column.
    EXPECT_FALSE(text.contains(plainPdfText(QStringLiteral("مقدار9"))));
}

// An apostrophe would end a quoted SQL literal, so the title has to travel as a bound value in
// both directions. The stored width 40 comes back as 200, five times as much.
TEST_P(ReportPrintTest, QuickPrintBindsATitleWithAQuote)
{
    const int id = addReport(531, QStringLiteral("گزارش"), QStringLiteral("n AS c1"), 2,
                             {{QStringLiteral("O'Brien's"), 40}});
    const QList<QuickPrintColumn> columns = quickPrintColumns(a(), id, {QStringLiteral("c1")});
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns[0].title, QStringLiteral("O'Brien's"));
    EXPECT_EQ(columns[0].width, std::optional<int>(200));
}

// Drives the viewer as a user would: zoom modes, page buttons, then printing. The 400 rows give at
// least three pages, so there is a page between the first and the last to step through.
TEST_P(ReportPrintTest, ViewerZoomsPagesAndPrintsToPdf)
{
    const int id = staffReport(400);
    ReportLayout layout = quickPrintLayoutFor(a(), id);
    ReportViewer viewer(a(), layout, {});
    viewer.resize(1000, 760);
    viewer.show();
    // The viewer opens fitted to the page width. Panel 0 shows the zoom and panel 1 the report's
    // name.
    EXPECT_EQ(viewer.zoomMode(), ReportViewer::ZoomMode::PageWidth);
    EXPECT_EQ(viewer.statusPanel(0)->text(), QStringLiteral("نمايش باندازه پهناي صفحه"));
    EXPECT_EQ(viewer.statusPanel(1)->text(), QStringLiteral("فهرست کارکنان آزمايشي"));
    auto* zoomIn = viewer.findChild<QPushButton*>(QStringLiteral("btnZoomIn"));
    // Zoom steps belong to the percent mode, so the button is off while the page is fitted to the
    // window.
    EXPECT_FALSE(zoomIn->isEnabled());
    // The page count is final only when all rows are loaded; the button checks below depend on it.
    ASSERT_TRUE(viewer.waitLoaded());
    ASSERT_GE(viewer.pageCount(), 3);
    rztest::saveScreenshot(&viewer, QStringLiteral("report-viewer.png"));

    viewer.findChild<QPushButton*>(QStringLiteral("btnPercent"))->click();
    EXPECT_TRUE(zoomIn->isEnabled());
    EXPECT_EQ(viewer.statusPanel(0)->text(), QStringLiteral("100%"));
    // Each step is ten points: one up from 100 gives 110, two down from there give 90.
    zoomIn->click();
    EXPECT_EQ(viewer.statusPanel(0)->text(), QStringLiteral("110%"));
    viewer.findChild<QPushButton*>(QStringLiteral("btnZoomOut"))->click();
    viewer.findChild<QPushButton*>(QStringLiteral("btnZoomOut"))->click();
    EXPECT_EQ(viewer.statusPanel(0)->text(), QStringLiteral("90%"));
    viewer.findChild<QPushButton*>(QStringLiteral("btnWholePage"))->click();
    EXPECT_EQ(viewer.statusPanel(0)->text(), QStringLiteral("نمايش تمام صفحه"));
    EXPECT_FALSE(zoomIn->isEnabled());

    // Looks the button up by name on each call. The result is used without a check, so the name
    // must exist in the viewer.
    const auto enabled = [&](const char* name) {
        return viewer.findChild<QPushButton*>(QLatin1String(name))->isEnabled();
    };
    const auto click = [&](const char* name) {
        viewer.findChild<QPushButton*>(QLatin1String(name))->click();
    };
    // Page 1: back disabled; forward on.
    EXPECT_FALSE(enabled("btnFirst"));
    EXPECT_FALSE(enabled("btnPrior"));
    EXPECT_TRUE(enabled("btnNext"));
    click("btnNext");
    // Pages count from zero, so 1 is the second page.
    EXPECT_EQ(viewer.page(), 1);
    EXPECT_TRUE(enabled("btnFirst"));
    EXPECT_TRUE(enabled("btnPrior"));
    // Jumping to the end turns both forward buttons off at once, unlike reaching the end by single
    // steps, as checked further down.
    click("btnLast");
    EXPECT_EQ(viewer.page(), viewer.pageCount() - 1);
    EXPECT_FALSE(enabled("btnNext"));
    EXPECT_FALSE(enabled("btnLast"));
    click("btnPrior");
    EXPECT_TRUE(enabled("btnNext"));
    EXPECT_TRUE(enabled("btnLast"));
    // With three pages the walk is: last is 2, back to 1, forward to 2 with Next still on, then
    // forward again. That last click cannot move, and only then does Next go off.
    click("btnNext");
    EXPECT_TRUE(enabled("btnNext")); // the step moved on
    click("btnNext");
    EXPECT_EQ(viewer.page(), viewer.pageCount() - 1);
    EXPECT_FALSE(enabled("btnNext")); // a step that left the page unchanged
    click("btnFirst");
    EXPECT_EQ(viewer.page(), 0);
    EXPECT_TRUE(enabled("btnNext"));

    // A printer set to PDF output takes the same path as a real one, so the test needs no device.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = pdfPath(QStringLiteral("viewer.pdf"));
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(viewer.printTo(printer));
    // The paper must have the pages the screen showed, with row 400 on the last of them.
    EXPECT_EQ(pdfPageCount(pdf), viewer.pageCount());
    EXPECT_TRUE(pdfPages(pdf).last().contains(plainPdfText(QStringLiteral("کارمند شماره 400"))));
}

// Under the usual umask a template, its folder (also one an earlier version left open) and a
// report printed to a PDF file (also one written over) are the user's alone.
TEST_P(ReportPrintTest, TemplatesAndPrintedReportsAreTheUsersAlone)
{
    // Fixes the mask so that the starting modes do not depend on the machine: new folders get 0755
    // and new files 0644. The old mask is kept to be put back at the end.
    const mode_t umaskBefore = ::umask(022);
    const int id = staffReport(30);
    const QString dir =
        QDir(testTempDir()).filePath(QStringLiteral("open-templates-%1").arg(int(backend())));
    // A folder left by an earlier run could already have tight permissions, so it is removed and
    // made anew; the check for 0755 confirms the open starting point.
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_EQ(modeOf(dir), 0755);
    {
        ReportModals modals(a());
        // Queued before the designer opens, because DesignReportTemplate does not return until the
        // designer is closed. The step places the second field, saves and closes.
        modals.steps << ReportModals::Step{
            {}, [](QDialog* d) {
                auto* designer = qobject_cast<TFrmRPGFormDesigner*>(d);
                ASSERT_NE(designer, nullptr);
                designer->fieldList()->setCurrentRow(1);
                designer->findChild<QPushButton*>(QStringLiteral("btnAddField"))->click();
                designer->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
                designer->close();
            }};
        TFrmRPGFormDesigner::DesignReportTemplate(nullptr, a(), id, 501, {dir});
    }
    const QString file = QDir(dir).filePath(QStringLiteral("501.rtm"));
    ASSERT_TRUE(QFile::exists(file));
    // The file is created private, and the folder, which was there before with 0755, has been
    // tightened by the save.
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(dir), 0700);

    const QString fresh = pdfPath(QStringLiteral("private-%1.pdf").arg(int(backend())));
    // Of the two targets one is removed so that printing creates it, and the other is created
    // first with the open mode 0644.
    const QString over = pdfPath(QStringLiteral("written-over-%1.pdf").arg(int(backend())));
    QFile::remove(fresh);
    {
        QFile f(over);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(modeOf(over), 0644);
    ReportLayout layout = loadReportTemplate(file);
    // The loaded template gives the design; the report id set here tells the viewer whose rows to
    // fetch.
    layout.data = LayoutData{id, {}, {}};
    ReportViewer viewer(a(), layout, {});
    viewer.resize(900, 700);
    viewer.show();
    ASSERT_TRUE(viewer.waitLoaded());
    // Writing into an existing file does not change its mode by itself, so the second path checks
    // a step that the first could pass without.
    for (const QString& pdf : {fresh, over}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(viewer.printTo(printer));
        EXPECT_EQ(modeOf(pdf), 0600) << pdf.toStdString();
        EXPECT_GE(pdfPageCount(pdf), 1);
    }
    ::umask(umaskBefore);
}

// Uses 20000 rows so that loading takes long enough for the first page to matter, and checks that
// a page appears and that the rest still arrives.
TEST_P(ReportPrintTest, ViewerShowsTheFirstPageBeforeTheLastRow)
{
    const int id = staffReport(20000);
    ReportViewer viewer(a(), quickPrintLayoutFor(a(), id), {});
    viewer.resize(900, 700);
    viewer.show();
    QElapsedTimer t;
    t.start();
    // Runs the event loop in short slices so that the viewer can load and paint. The loop ends
    // with the first picture or after 30 seconds; the check after it tells the two apart.
    while (viewer.pageView()->pixmap().isNull() && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(viewer.pageView()->pixmap().isNull());
    ASSERT_TRUE(viewer.waitLoaded());
    // Showing a page early must not cut the report short: all rows are counted once loading has
    // ended.
    EXPECT_EQ(viewer.renderer().rowCount(), 20000);
}

// Follows one template through its life: missing, designed, saved, loaded, printed and finally
// replaced by foreign bytes. The blocks build on each other, so their order matters.
TEST_P(ReportPrintTest, FileTemplateIsCreatedDesignedSavedRunAndPrinted)
{
    const int id = staffReport(30);
    // The folder is not created by the test, and the first block relies on 501.rtm being absent
    // from it. The backend number keeps the runs apart.
    const QString dir =
        QDir(testTempDir()).filePath(QStringLiteral("templates-%1").arg(int(backend())));
    const QString file = QDir(dir).filePath(QStringLiteral("501.rtm"));

    // Running a missing template says so and prints nothing.
    {
        ReportModals modals(a());
        TFrmRPGFormDesigner::RunReportTemplate(nullptr, a(), id, 501, {dir});
        // With no step queued the message gets the default OK. A single text means that no viewer
        // was opened after it.
        ASSERT_EQ(modals.texts.size(), 1);
        EXPECT_TRUE(modals.texts[0].contains(templateNotFoundMessage(QStringLiteral("501.rtm"))));
    }

    // The design opens the designer on an empty layout; the save writes the file.
    {
        ReportModals modals(a());
        modals.steps << ReportModals::Step{
            {}, [](QDialog* d) {
                auto* designer = qobject_cast<TFrmRPGFormDesigner*>(d);
                ASSERT_NE(designer, nullptr);
                EXPECT_EQ(designer->windowTitle(), QStringLiteral("طراحي گزارش"));
                ASSERT_EQ(designer->fieldList()->count(), 3);
                // Fields are shown by their titles, not by the result's column names.
                EXPECT_EQ(designer->fieldList()->item(1)->text(),
                          QStringLiteral("نام و نام خانوادگي"));
                designer->fieldList()->setCurrentRow(1);
                designer->findChild<QPushButton*>(QStringLiteral("btnAddField"))->click();
                // A row number is an element but not a field, so it does not show up among the
                // field names read back later.
                designer->addElement(LayoutElementKind::RowNumber, LayoutBandKind::Detail);
                // The report has no column of this name. The element is kept and reported as
                // missing, which the run further down needs.
                designer->addElement(LayoutElementKind::Field, LayoutBandKind::Detail,
                                     QStringLiteral("gone"));
                EXPECT_TRUE(designer->missingLabel()->text().contains(QStringLiteral("gone")));
                // Arrow keys move the selected element a millimetre.
                const double right = designer->canvas()->selected()->right;
                // The key press must reach the canvas, not the field list or a button.
                designer->canvas()->setFocus();
                QTest::keyClick(designer->canvas(), Qt::Key_Left);
                // The position is measured from the right edge, so moving left makes `right` grow
                // by 1.
                EXPECT_NEAR(designer->canvas()->selected()->right, right + 1, 1e-9);
                rztest::saveScreenshot(designer, QStringLiteral("report-designer.png"));
                designer->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
                EXPECT_FALSE(designer->isModified());
                designer->close();
            }};
        TFrmRPGFormDesigner::DesignReportTemplate(nullptr, a(), id, 501, {dir});
        // The checks above sit inside the step, so they count only if it ran; an empty queue shows
        // that the designer was opened.
        EXPECT_EQ(modals.steps.size(), 0);
    }
    const ReportLayout saved = loadReportTemplate(file);
    // The field is stored by its column's title, which a reorder of the columns keeps.
    EXPECT_EQ(saved.fieldNames(),
              (QStringList{QStringLiteral("نام و نام خانوادگي"), QStringLiteral("gone")}));
    EXPECT_TRUE(saved.letter); // made from nothing on the template host's Letter paper

    // Run: the vanished field is named, then the viewer over the report's rows prints it empty.
    {
        // Two dialogs come in turn: the message about the vanished field, answered with OK, and
        // then the viewer, which the second step prints and closes.
        ReportModals modals(a());
        const QString pdf = pdfPath(QStringLiteral("template.pdf"));
        modals.steps << ReportModals::Step{QStringLiteral("OK"), {}};
        modals.steps << ReportModals::Step{{}, [pdf](QDialog* d) {
                                               auto* viewer = qobject_cast<ReportViewer*>(d);
                                               ASSERT_NE(viewer, nullptr);
                                               // Printing waits for the rows; otherwise row 30,
                                               // looked for below, might not be in the file yet.
                                               ASSERT_TRUE(viewer->waitLoaded());
                                               QPrinter printer(QPrinter::HighResolution);
                                               printer.setOutputFormat(QPrinter::PdfFormat);
                                               printer.setOutputFileName(pdf);
                                               EXPECT_TRUE(viewer->printTo(printer));
                                               viewer->close();
                                           }};
        TFrmRPGFormDesigner::RunReportTemplate(nullptr, a(), id, 501, {dir});
        ASSERT_FALSE(modals.texts.isEmpty());
        EXPECT_TRUE(modals.texts[0].contains(QStringLiteral("gone")))
            << modals.texts[0].toStdString();
        const QString text = pdfPages(pdf).join(QString());
        // The missing field does not stop the others: the last row's name and the report's title
        // are both printed.
        EXPECT_TRUE(text.contains(plainPdfText(QStringLiteral("کارمند شماره 30"))));
        EXPECT_TRUE(text.contains(plainPdfText(QStringLiteral("فهرست کارکنان آزمايشي"))));
    }

    // A foreign or damaged file is refused with a message; the file stays as it was.
    {
        // Opening for writing empties the saved template, so just the foreign bytes remain. The
        // file is closed before the run so that they are on disk when it is read.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TPF0\x0bTppReport");
        f.close();
        ReportModals modals(a());
        TFrmRPGFormDesigner::RunReportTemplate(nullptr, a(), id, 501, {dir});
        ASSERT_EQ(modals.texts.size(), 1);
        EXPECT_TRUE(modals.texts[0].contains(QStringLiteral("قالب برنامه نيست")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Reading back the same bytes shows that the refusal neither repaired nor replaced the
        // file.
        EXPECT_EQ(f.readAll(), QByteArray("TPF0\x0bTppReport"));
    }
}
