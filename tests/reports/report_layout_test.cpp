/*
 * Checks the layout document format and the code around it without a database: writing and
 * reading, the search for template files, the page plan of a quick print and the renderer's page
 * breaks. ReportLayout is the value that joins these parts: quickPrintLayout makes one from a
 * plan, the renderer fills one with rows, and the writer and reader must carry one without a
 * change. Damaged or oversized input has to end in a ReportLayoutError with a Persian text.
 */
#include "reports/report_layout.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_quick_print.h"
#include "reports/report_template.h"
#include "support/db_fixture.h"
#include "support/pdf_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

using namespace reports;

namespace
{

// Makes a file whose name matters and whose content does not. A failed ASSERT_TRUE leaves this
// helper, while the calling test goes on.
void touch(const QString& dir, const QString& name, const QByteArray& content = "x")
{
    QFile f(QDir(dir).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

TEST(ReportLayoutFormat, ReadsBackWhatItWrites)
{
    ReportLayout layout = emptyReportLayout(QStringLiteral("فهرست کارکنان"));
    layout.landscape = true;
    layout.letter = true;
    layout.data.reportId = 12;
    LayoutElement field;
    field.kind = LayoutElementKind::Field;
    field.field = QStringLiteral("c2");
    // Two spaces must come back as they are; a reader that trimmed texts would make the comparison
    // fail.
    field.text = QStringLiteral("  ");
    field.right = 20;
    field.width = 50;
    field.wrap = true;
    field.frame = true;
    field.align = Qt::AlignHCenter | Qt::AlignVCenter;
    layout.detail.elements << field;
    const ReportLayout back = readReportLayout(writeReportLayout(layout));
    EXPECT_EQ(back, layout);
    EXPECT_EQ(back.fieldNames(), QStringList{QStringLiteral("c2")});
}

// A layout of many long texts: what is written reads back whole, up to the reader's size;
// beyond it the writer refuses in Persian instead of writing what would not be read.
TEST(ReportLayoutFormat, LargeLayoutsReadBackOrAreRefusedWhenWritten)
{
    // Each element holds 4000 letters of 2 bytes in UTF-8, so 1850 elements make 14.8 million
    // bytes of text, 2000 make 16.0 million and 2200 make 17.6 million, against a limit of
    // 16777216.
    const auto layoutOf = [](int elements) {
        ReportLayout layout = emptyReportLayout(QStringLiteral("بزرگ"));
        LayoutElement e;
        e.kind = LayoutElementKind::Text;
        e.text = QString(4000, u'ک');
        e.width = 40;
        for (int i = 0; i < elements; ++i)
            layout.detail.elements << e;
        return layout;
    };
    // about 15 MB of text, and the same past the size the indented form holds
    for (int elements : {1850, 2000}) {
        SCOPED_TRACE(elements);
        const ReportLayout layout = layoutOf(elements);
        QByteArray document;
        ASSERT_NO_THROW(document = writeReportLayout(layout));
        // At 2000 elements some 388 bytes per element remain for everything but the letters, which
        // is why indentation has to be given up there. The limit is the same for both forms.
        EXPECT_LE(document.size(), 16 * 1024 * 1024);
        EXPECT_EQ(readReportLayout(document), layout);
    }
    try {
        writeReportLayout(layoutOf(2200));
        ADD_FAILURE() << "written";
    } catch (const ReportLayoutError& e) {
        EXPECT_EQ(e.text(), reportLayoutTooLargeMessage());
    }
}

TEST(ReportLayoutFormat, RefusesDamagedAndForeignDocumentsInPersian)
{
    const QByteArray good = writeReportLayout(emptyReportLayout(QStringLiteral("عنوان")));
    // Damages a value in a good document. The patterns follow the writer's exact spelling, with
    // the space after the colon. If that spelling changed, replace would do nothing and a good
    // document would be tested as a bad one; EXPECT_NE catches this.
    const auto replaced = [&](const char* from, const char* to) {
        QByteArray d = good;
        d.replace(from, to);
        EXPECT_NE(d, good) << from;
        return d;
    };
    // The foreign template is given with its length of 16 because it contains a zero byte, at
    // which the array would otherwise end after 14 bytes.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("TPF0\x0bTppReport\x00\x01", 16), // a foreign binary template
        QByteArray("{\"format\": \"rezaroruzu-report-layout\", \"version\": 1, "),
        QByteArray("[1, 2, 3]"),
        replaced("rezaroruzu-report-layout", "other-layout"),
        replaced("\"version\": 1", "\"version\": 99"),
        replaced("\"kind\": \"page\"", "\"kind\": \"chart\""),
        replaced("\"width\": 18", "\"width\": 1e300"),
        replaced("\"width\": 18", "\"width\": -4"),
        replaced("\"width\": 18", "\"width\": \"wide\""),
        replaced("\"height\": 15", "\"height\": 5000"),
        replaced("\"font\": 9", "\"font\": 900"),
        replaced("\"A4\"", "\"A0\""),
        replaced("\"align\": \"left\"", "\"align\": \"justify\""),
    };
    for (const QByteArray& document : cases) {
        SCOPED_TRACE(document.left(80).toStdString());
        try {
            readReportLayout(document);
            ADD_FAILURE() << "accepted";
        } catch (const ReportLayoutError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("طرح گزارش"))) << e.text().toStdString();
        }
    }
}

// Whatever the reader takes, the writer writes in a form the reader takes again, unchanged.
TEST(ReportLayoutFormat, WhatIsReadIsWrittenAndReadBackUnchanged)
{
    // A refused document passes here silently, since random input may be bad; what must be refused
    // needs a check of its own. The writer is called outside the try blocks, so an exception from
    // it fails the test: it has to take whatever the reader took.
    const auto roundTrip = [](const QByteArray& document) {
        ReportLayout first;
        try {
            first = readReportLayout(document);
        } catch (const ReportLayoutError&) {
            return; // refused: nothing to write
        }
        const QByteArray written = writeReportLayout(first);
        try {
            EXPECT_EQ(readReportLayout(written), first);
        } catch (const ReportLayoutError& e) {
            ADD_FAILURE() << e.text().toStdString() << "\n" << written.toStdString();
        }
    };
    const auto doc = [](const QString& size, const QString& orientation, const QString& bands,
                        const QString& data = QString()) {
        // With margins of 0 the bands may use the whole page height. The four values are filled in
        // with data before bands, unlike the order of the parameters.
        return QStringLiteral("{\"format\":\"rezaroruzu-report-layout\",\"version\":1,"
                              "\"page\":{\"size\":\"%1\",\"orientation\":\"%2\","
                              "\"margins\":[0,0,0,0]},\"data\":{%3},\"bands\":{%4}}")
            .arg(size, orientation, data, bands)
            .toUtf8();
    };
    // A tall band alone: the bands it leaves out are written with their heights.
    roundTrip(doc("Letter", "landscape", "\"detail\":{\"height\":212}"));
    roundTrip(doc("A4", "portrait", "\"header\":{\"height\":290}"));
    roundTrip(doc("A4", "portrait", "\"footer\":{\"height\":0}"));
    roundTrip(doc("A4", "landscape", "\"detail\":{\"height\":1}", "\"report\":-5"));
    // Letter in landscape is 215.9 mm high, so a detail band of 212 leaves 3.9 mm for the header
    // and footer. These are not named in the document but still take their own heights, and the
    // page is too short.
    EXPECT_THROW(readReportLayout(doc("Letter", "landscape", "\"detail\":{\"height\":212}")),
                 ReportLayoutError);

    // Documents made at random around the page's limits.
    QRandomGenerator random(20260321);
    const QStringList kinds{"text", "field", "page", "pages", "row", "line", "frame"};
    for (int i = 0; i < 3000; ++i) {
        const bool letter = random.bounded(2);
        const bool landscape = random.bounded(2);
        const double pageHeight = (landscape ? (letter ? 215.9 : 210) : (letter ? 279.4 : 297));
        QStringList bands;
        for (const char* name : {"header", "detail", "footer"}) {
            if (random.bounded(3) == 0) continue;
            // About one band in three may take up to the full page height, which tests the limit.
            // The others get 1 to 40 mm, so that three of them need at most 120 of the 210 mm of
            // the lowest page.
            const double h = random.bounded(3) == 0 ? pageHeight * random.generateDouble()
                                                    : random.bounded(40) + 1;
            QStringList elements;
            // Makes up to three elements, with e counting down from c3 to c1. right and width add
            // up to 198 at most, and top and height are each less than half the band, so an
            // element stays within its band's height apart from rounding.
            for (int e = random.bounded(4); e > 0; --e)
                elements << QStringLiteral("{\"kind\":\"%1\",\"right\":%2,\"width\":%3,"
                                           "\"top\":%4,\"height\":%5,\"field\":\"c%6\"}")
                                .arg(kinds.at(random.bounded(int(kinds.size()))))
                                .arg(random.bounded(100))
                                .arg(random.bounded(100))
                                .arg(h * random.generateDouble() / 2)
                                .arg(h * random.generateDouble() / 2)
                                .arg(e);
            // 17 significant digits carry a double without loss, so a height close to the limit is
            // read exactly as it was drawn.
            bands << QStringLiteral("\"%1\":{\"height\":%2,\"elements\":[%3]}")
                         .arg(QLatin1String(name))
                         .arg(h, 0, 'g', 17)
                         .arg(elements.join(u','));
        }
        SCOPED_TRACE(i);
        roundTrip(doc(letter ? "Letter" : "A4", landscape ? "landscape" : "portrait",
                      bands.join(u','),
                      QStringLiteral("\"report\":%1").arg(int(random.bounded(20)) - 10)));
        if (HasFailure()) break;
    }
}

TEST(ReportTemplateFiles, CandidatesKeepTheMainNameFirst)
{
    struct Case {
        QStringList files;
        QStringList expected;
    };
    // 25.rtm leads the list even where no such file exists. Variant numbers count in the form that
    // padding to two digits gives: 09, 10 and 100 are taken, 3 and 010 are not. 26_01 belongs to
    // another report.
    const Case cases[] = {
        {{"25.rtm"}, {"25.rtm"}},
        {{"25.rtm", "25_03.rtm"}, {"25.rtm", "25_03.rtm"}},
        {{"25_03.rtm"}, {"25.rtm", "25_03.rtm"}},
        {{"25_100.rtm", "25_10.rtm", "25_09.rtm", "25_010.rtm", "25_3.rtm", "26_01.rtm"},
         {"25.rtm", "25_09.rtm", "25_10.rtm", "25_100.rtm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(u' ').toStdString());
        const QString dir = QDir(rztest::testTempDir()).filePath(QStringLiteral("cand"));
        // The cases share this folder, so files left from the case before would turn up among the
        // candidates.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (const QString& f : c.files)
            touch(dir, f);
        EXPECT_EQ(reportTemplateCandidates({dir}, 25), c.expected);
    }
    // Read also from the second folder; a path where it is found, else in the first one.
    const QString user = QDir(rztest::testTempDir()).filePath(QStringLiteral("user"));
    const QString program = QDir(rztest::testTempDir()).filePath(QStringLiteral("program"));
    QDir().mkpath(user);
    QDir().mkpath(program);
    touch(program, QStringLiteral("7_01.rtm"));
    EXPECT_EQ(reportTemplateCandidates({user, program}, 7),
              (QStringList{QStringLiteral("7.rtm"), QStringLiteral("7_01.rtm")}));
    EXPECT_EQ(reportTemplatePath({user, program}, QStringLiteral("7_01.rtm")),
              QDir(program).filePath(QStringLiteral("7_01.rtm")));
    EXPECT_EQ(reportTemplatePath({user, program}, QStringLiteral("7.rtm")),
              QDir(user).filePath(QStringLiteral("7.rtm")));
}

TEST(ReportTemplateFiles, PicksOnlyWhenVariantsExist)
{
    const QString dir = QDir(rztest::testTempDir()).filePath(QStringLiteral("pick"));
    QDir().mkpath(dir);
    touch(dir, QStringLiteral("25.rtm"));
    // One file: no picker.
    EXPECT_EQ(FindReportTemplate(nullptr, {dir}, 25), QDir(dir).filePath(QStringLiteral("25.rtm")));

    touch(dir, QStringLiteral("25_03.rtm"));
    struct Case {
        int row;
        const char* button;
        QString expected;
    };
    const Case cases[] = {{0, "btnOk", QDir(dir).filePath(QStringLiteral("25.rtm"))},
                          {1, "btnOk", QDir(dir).filePath(QStringLiteral("25_03.rtm"))},
                          {1, "btnCancel", QString()}};
    for (const Case& c : cases) {
        QStringList shown;
        QString caption;
        QTimer timer;
        // FindReportTemplate blocks while the picker is open, so a timer answers it. It looks
        // every 10 ms until the picker is the active modal widget, and stops before the click so
        // that it does not answer twice.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* picker = qobject_cast<TFrmSelectReportFile*>(QApplication::activeModalWidget());
            if (!picker) return;
            timer.stop();
            caption = picker->windowTitle();
            for (int i = 0; i < picker->list()->count(); ++i)
                shown << picker->list()->item(i)->text();
            picker->list()->setCurrentRow(c.row);
            picker->findChild<QPushButton*>(QLatin1String(c.button))->click();
        });
        timer.start(10);
        EXPECT_EQ(FindReportTemplate(nullptr, {dir}, 25), c.expected);
        EXPECT_EQ(caption, QStringLiteral("انتخاب فايل گزارش"));
        EXPECT_EQ(shown, (QStringList{QStringLiteral("25.rtm"), QStringLiteral("25_03.rtm")}));
    }
}

TEST(QuickPrintPlan, ChoosesThePageAndPlacesColumnsFromTheRight)
{
    const auto columns = [](int count, std::optional<int> width) {
        QList<QuickPrintColumn> list;
        for (int i = 0; i < count; ++i)
            list << QuickPrintColumn{QStringLiteral("c%1").arg(i + 1), QStringLiteral("t%1").arg(i),
                                     width};
        return list;
    };
    struct Case {
        int total;
        QList<QuickPrintColumn> columns;
        bool landscape;
        QList<int> xs;
        int boxWidth;
    };
    // The total chooses the page: 600 is still portrait, 601 is landscape. Columns run left from
    // 677 or 1005 in steps of the box width plus 10, so 677 - 110 = 567, then 457 and 347. A
    // column that would pass the left edge is dropped: at width 105 the ninth would stand at 85 -
    // 115 = -30, so 8 of the 30 are placed.
    const Case cases[] = {
        {600, columns(3, 100), false, {567, 457, 347}, 100},
        {601, columns(3, 100), true, {895, 785, 675}, 100},
        {0, columns(2, std::nullopt), false, {567, 457}, 100}, // no settings row: 110 and 100
        {630, columns(30, 105), true, {890, 775, 660, 545, 430, 315, 200, 85}, 105},
        {600, columns(7, 90), false, {577, 477, 377, 277, 177, 77}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const QuickPrintPlan plan = planQuickPrint(c.total, c.columns);
        EXPECT_EQ(plan.landscape, c.landscape);
        EXPECT_EQ(plan.start, c.landscape ? 1005 : 677);
        QList<int> xs;
        for (const QuickPrintColumn& p : plan.placed) {
            xs << p.x;
            EXPECT_EQ(p.boxWidth, c.boxWidth);
        }
        EXPECT_EQ(xs, c.xs);
        // The layout's boxes stand where the plan put them, in units of 1/96 inch.
        const ReportLayout layout = quickPrintLayout(QStringLiteral("عنوان"), plan);
        EXPECT_EQ(layout.landscape, c.landscape);
        const double band = plan.bandWidth * kQuickUnitMm;
        EXPECT_LE(band, layout.contentWidth() + 0.01);
        for (int i = 0; i < plan.placed.size(); ++i) {
            // The detail band has one element ahead of the column values, so column i is element i
            // + 1.
            const LayoutElement& value = layout.detail.elements.at(i + 1);
            EXPECT_EQ(value.field, plan.placed.at(i).field);
            // The plan measures x from the left and an element measures right from the right edge,
            // so both sizes are taken off the band to get x. A box of 100 at x 567 has its right
            // at bandWidth - 667 units.
            EXPECT_NEAR((band - value.right - value.width) / kQuickUnitMm, plan.placed.at(i).x,
                        1e-6);
            EXPECT_EQ(value.text, QStringLiteral("  "));
        }
        EXPECT_NO_THROW(readReportLayout(writeReportLayout(layout)));
    }
}

TEST(ReportLayoutRenderer, BreaksPagesOnceAndKeepsTheRowsOfEachPage)
{
    ReportLayout layout = emptyReportLayout(QStringLiteral("آزمايش"));
    LayoutElement value;
    value.kind = LayoutElementKind::Field;
    value.field = QStringLiteral("name");
    value.width = 40;
    value.height = 6;
    value.wrap = true;
    layout.detail.height = 6;
    layout.detail.elements << value;
    ReportLayoutRenderer r(layout);
    // The layout asks for name and the data offer NAME, so columns are matched without regard to
    // case.
    r.setColumns({QStringLiteral("NAME")});
    EXPECT_TRUE(r.missingFields().isEmpty());
    const double room = layout.contentHeight() - layout.header.height - layout.footer.height;
    // The number of whole rows between header and footer; the cast drops a part of a row. A room
    // of 250 mm would hold 41 rows of 6 mm, and the one row more that is added below opens the
    // second page.
    const int perPage = int(room / 6);
    QList<QVariantList> rows;
    for (int i = 0; i < perPage + 1; ++i)
        rows << QVariantList{QStringLiteral("رديف %1").arg(i)};
    r.appendRows(rows);
    EXPECT_EQ(r.pageCount(), 2);
    // Page 0 is ready because a row has already gone past it. Page 1 is counted but not ready, as
    // later rows may still land on it.
    EXPECT_TRUE(r.pageReady(0));
    EXPECT_FALSE(r.pageReady(1));
    // A long text wraps and makes its row taller.
    r.appendRows({{QString(QStringLiteral("متن بلند ")).repeated(40)}});
    // finish makes the last page ready, since no more rows follow. The long text is 360 characters
    // in a box 40 mm wide; its taller row still fits on the second page, so the count stays at 2.
    r.finish();
    EXPECT_TRUE(r.pageReady(1));
    EXPECT_EQ(r.pageCount(), 2);

    ReportLayoutRenderer other(layout);
    other.setColumns({QStringLiteral("code")});
    EXPECT_EQ(other.missingFields(), QStringList{QStringLiteral("name")});
}
