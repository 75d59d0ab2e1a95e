/*
 * Checks that exports and imports of personnel and units stay within the region of the session
 * that runs them, both through the windows and by calling the engine directly. dataRegionOf turns
 * a session into the region to keep to, 1302 for the clerk and 0 for the administrator, who has no
 * limit; direct calls pass that number, while the windows are given the session. Export tests
 * compare record counts and file sizes with SQL counts. Most import tests write a file with
 * personnelDatOf first and then set names to 'x', so a name still 'x' after the import marks a row
 * that was not written.
 */
#include "core/access.h"
#include "core/data_set.h"
#include "core/region_scope.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/export_fields.h"
#include "exchange/files/export_form.h"
#include "exchange/files/import_form.h"
#include "exchange/files/import_run.h"
#include "server/demo/demo_data_import.h"
#include "shell/region_clerk.h"
#include "support/modal_answer.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace exchange;

namespace
{

// A clerk of region 1302 whose role may export and import (units 6 and 5), and the demo's
// administrator, both logged in through the real login.
class RegionExchangeTest : public rztest::RegionClerkTest
{
protected:
    void SetUp() override
    {
        RegionClerkTest::SetUp();
        // A skipped or failed base SetUp still returns here, and adding a user would then work on
        // a database that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        addRegionUser(QStringLiteral("انتقال داده"), QStringLiteral("code IN (5, 6)"));
    }
    // Logs the clerk in and checks the rights the tests rest on: units 5 and 6 are granted,
    // AllRegionsUnit is not. With that last right the clerk would no longer stand for a user bound
    // to one region.
    foundation::Session regionUser()
    {
        foundation::Session s = login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
        EXPECT_EQ(s.RegionId, 1302);
        EXPECT_TRUE(foundation::HasAccess(a(), s, 5));
        EXPECT_TRUE(foundation::HasAccess(a(), s, 6));
        EXPECT_FALSE(foundation::HasAccess(a(), s, foundation::AllRegionsUnit));
        return s;
    }
    // A null result, such as SUM over no rows, reads as 0.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
    // A record has no separators, so its size is the sum of the field lengths in the map's schema.
    // With 95 bytes per record, 10 persons make a file of 950 bytes, which is how the tests turn
    // counts into file sizes.
    int recordLength(qint64 map)
    {
        return count(QStringLiteral("SELECT SUM(f.length) FROM al_import_schema_fields f JOIN "
                                    "al_import_maps m ON m.schema_id = f.schema_id WHERE m.id = ?"),
                     {map});
    }
    void exportPersonsThroughTheWindow(const foundation::Session& s, int persons);
    // Joins the labels of a message box with nothing between them. A label without text, such as
    // one showing an icon, adds nothing, so the result can be compared with the message itself.
    static QString textOf(QWidget* box)
    {
        QString text;
        for (QLabel* l : box->findChildren<QLabel*>())
            text += l->text();
        return text;
    }

    // The directory and the files in it are removed when the fixture is destroyed, so tests may
    // reuse names such as persons.dat.
    QTemporaryDir dir;
};
RZ_INSTANTIATE_DB_TEST(RegionExchangeTest);

// These are ids of rows in al_import_maps; the first test rewrites the condition of both.
constexpr qint64 kPersonnelExportMap = 2;
constexpr qint64 kUnitsExportMap = 3;

} // namespace

// The region clerk's export holds the rows of 1302 alone, whatever the map's stored condition;
// the administrator's export follows the condition over every region.
TEST_P(RegionExchangeTest, ExportHoldsTheSessionRegionsRowsOnly)
{
    const foundation::Session clerk2 = regionUser();
    const foundation::Session admin = this->admin();
    ASSERT_EQ(foundation::dataRegionOf(a(), clerk2), 1302);
    ASSERT_EQ(foundation::dataRegionOf(a(), admin), 0);
    // The region column has a different name in each table, so it travels with the table's name
    // and its map.
    struct Table {
        qint64 map;
        const char* table;
        const char* region;
    };
    const Table tables[] = {{kPersonnelExportMap, "p_master_1", "f_mna"},
                            {kUnitsExportMap, "b_orgs", "region_id"}};
    for (const Table& t : tables) {
        const QString all = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t.table));
        const QString of = all + QStringLiteral(" WHERE %1 = ?").arg(QLatin1String(t.region));
        // Both regions need rows. Otherwise a count of 0 could mean that there was nothing to
        // export rather than that the region limit worked.
        ASSERT_GT(count(of, {1301}), 0);
        ASSERT_GT(count(of, {1302}), 0);
        struct Case {
            const foundation::Session* who;
            bool stored; // a stored condition naming region 1301
            int expected;
        };
        // The stored condition and the session's region both have to hold. For the clerk, region
        // 1301 and region 1302 together match no row, hence 0. The administrator has only the
        // condition, so gets 1301's rows with it and the whole table without it.
        const Case cases[] = {
            {&clerk2, true, 0},
            {&admin, true, count(of, {1301})},
            {&clerk2, false, count(of, {1302})},
            {&admin, false, count(all)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                             .arg(QLatin1String(t.table), c.who->UserCode,
                                  c.stored ? QStringLiteral("stored") : QStringLiteral("none"))
                             .toStdString());
            // For personnel the stored text is "f_mna = 1301", for units "region_id = 1301". The
            // empty QVariant writes NULL, which removes the condition left by the case before.
            a().exec(QStringLiteral("UPDATE al_import_maps SET condition = ? WHERE id = ?"),
                     {c.stored ? QVariant(QStringLiteral("%1 = 1301").arg(QLatin1String(t.region)))
                               : QVariant(),
                      t.map});
            // The cases share one path, so the size check also shows that each export replaces the
            // previous file instead of adding to it.
            const QString path = dir.filePath(QStringLiteral("out.dat"));
            const ExportResult r = ExportTableToDat(a(), c.who->RegionId, t.map, QString(), path,
                                                    foundation::dataRegionOf(a(), *c.who));
            EXPECT_EQ(r.records, c.expected);
            EXPECT_EQ(QFileInfo(path).size(), qint64(c.expected) * recordLength(t.map));
        }
    }
}

// The export window writes, through the demo's map as shipped, the region clerk's persons of
// 1302 and the administrator's persons of every region: the user walks to the file and saves it.
TEST_P(RegionExchangeTest, ExportWindowWritesTheSessionsRegionsThroughTheDemoMap)
{
    struct Case {
        foundation::Session who;
        QString persons;
    };
    const Case cases[] = {
        {regionUser(), QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302")},
        {admin(), QStringLiteral("SELECT COUNT(*) FROM p_master_1")},
    };
    // The expected number is counted by SQL before the window opens, apart from anything the
    // export reports.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who.UserCode.toStdString());
        exportPersonsThroughTheWindow(c.who, count(c.persons));
    }
}

// Goes through the export window with clicks alone, then checks both the message and the file. The
// caller supplies the number of persons, so the same walk serves a limited and an unlimited
// session.
void RegionExchangeTest::exportPersonsThroughTheWindow(const foundation::Session& s, int persons)
{
    TExportFrm form(a(), s);
    const QString path = dir.filePath(s.UserCode + QStringLiteral("_persons.dat"));
    // Stands in for the file dialog, so that the choose button gets this path without waiting for
    // a user.
    form.chooseFile = [&] { return path; };
    form.OpenExportTables();
    form.show();
    // Picks the table by name, as its place in the list may differ. The test stops here if the
    // session is not offered p_master_1.
    ASSERT_TRUE(form.QTables->locate(QStringLiteral("table_name"), QStringLiteral("p_master_1")));
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
    QString said;
    // Has to be set up before the save click, because the message box is modal and the click does
    // not return until it is closed. Escape closes it once its text is copied.
    answerNextModal([&](QWidget* box) {
        said = textOf(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    EXPECT_EQ(said, QStringLiteral("تعداد رکورد ذخيره شده : %1").arg(persons));
    EXPECT_EQ(QFileInfo(path).size(), qint64(persons) * recordLength(kPersonnelExportMap));
}

// The region clerk's import writes the records of 1302 alone and counts the others as refused;
// a record that moves a person of 1301 into 1302 changes nothing. The administrator's import of
// the same file writes every region's.
TEST_P(RegionExchangeTest, ImportWritesTheSessionRegionsRecordsOnly)
{
    // The file holds every person, one of 1301 as though of 1302.
    const qint64 moved =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"))
            .toLongLong();
    // The person is moved only while the file is being built and is put back afterwards. The file
    // then says 1302 while the table says 1301, which is the conflict the import has to settle.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1302 WHERE f_cod = ?"), {moved});
    QFile file(dir.filePath(QStringLiteral("persons.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(personnelDatOf(a()));
    file.close();
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1301 WHERE f_cod = ?"), {moved});
    // Every name is marked, so that a person the import writes is seen.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x'"));
    // Counted after the person was put back, so the moved one is among those of 1301. Both numbers
    // serve as expected values below.
    const int of1301 = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301"));
    const int of1302 = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302"));
    // Counts a region's rows the import has not rewritten, since a written row gets its real name
    // back from the file.
    const auto marked = [&](int region) {
        return count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ? AND f_nam = "
                                    "'x'"),
                     {region});
    };

    // The clerk imports through the window, as a user clicks.
    {
        const foundation::Session s = regionUser();
        TImportFrm form(a(), s);
        form.OpenImportTables();
        form.show();
        form.chooseFile = [&](const QString&) { return file.fileName(); };
        QTest::mouseClick(form.btnNext, Qt::LeftButton);
        // A single Next leads to the page with index 2, where the file is chosen.
        ASSERT_EQ(form.pages->currentIndex(), 2);
        QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
        QString done;
        answerNextModal([&](QWidget* box) {
            done = textOf(box);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QTest::mouseClick(form.btnImport, Qt::LeftButton);
        // The person of 1301 the file names as of 1302 is told as another region's record.
        EXPECT_TRUE(
            done.contains(QStringLiteral("%1 رکورد از منطقه ديگر بود و ثبت نشد .").arg(of1301)))
            << done.toStdString();
        EXPECT_FALSE(done.contains(QStringLiteral("پذيرفته نشد"))) << done.toStdString();
    }
    // Together these four checks show that 1301 kept its marks, that 1302 was fully rewritten, and
    // that nobody changed region. The moved person would otherwise turn up as one fewer in 1301
    // and one more in 1302.
    EXPECT_EQ(marked(1301), of1301) << "no person of 1301 was written";
    EXPECT_EQ(marked(1302), 0) << "every person of 1302 was written";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301")), of1301);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302")), of1302);

    // The administrator's import of the same file writes every record.
    const foundation::Session admin = this->admin();
    Timport engine;
    // The 0 stands where the next test passes a person's code, and here it means every person. The
    // last argument is 0 too, the administrator's lack of a region limit.
    const ImportResult r = engine.RunImport(
        a(), QStringLiteral("p_master_1"), importMapRow(a(), server::kDemoPersonnelMapId),
        file.fileName(), -1, -1, 0, admin.YearId, foundation::dataRegionOf(a(), admin));
    EXPECT_EQ(r.outcome, ImportOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.otherRegion, 0);
    // With no limit nothing is refused, so the count is the whole file. The moved person's record
    // is applied as well, which is why that person ends in 1302.
    EXPECT_EQ(r.applied, of1301 + of1302);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_nam = 'x'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {moved}), 1302);
}

// One person of another region is not imported by the region clerk, nor are that person's
// rows deleted.
TEST_P(RegionExchangeTest, ImportOfOnePersonOfAnotherRegionIsRefused)
{
    const qint64 person =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"))
            .toLongLong();
    QFile file(dir.filePath(QStringLiteral("persons.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(personnelDatOf(a()));
    file.close();
    // Only this person is marked. The file holds the real name, so the mark would vanish if the
    // record were applied or the row deleted.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x' WHERE f_cod = ?"), {person});
    const foundation::Session s = regionUser();
    Timport engine;
    // The person's code narrows the import to one record, and the clerk's region is passed beside
    // it. The two disagree, and the outcome is Refused rather than Done with nothing applied.
    const ImportResult r = engine.RunImport(
        a(), QStringLiteral("p_master_1"), importMapRow(a(), server::kDemoPersonnelMapId),
        file.fileName(), -1, -1, int(person), s.YearId, foundation::dataRegionOf(a(), s));
    EXPECT_EQ(r.outcome, ImportOutcome::Refused);
    EXPECT_EQ(r.message,
              QStringLiteral("پرسنل %1 از منطقه ديگري است و داده هاي او وارد نمي شود").arg(person));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod = ? AND f_nam = "
                                   "'x'"),
                    {person}),
              1);
}

// An import that clears its table first clears the region's rows alone for the region clerk.
TEST_P(RegionExchangeTest, AClearingImportOfTheRegionClerkClearsItsRegionOnly)
{
    QFile file(dir.filePath(QStringLiteral("persons.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(personnelDatOf(a()));
    file.close();
    // Type 2 makes the import clear the table before it writes. The change has to come before
    // importMapRow reads the map for the run.
    a().exec(QStringLiteral("UPDATE al_import_maps SET import_type = 2 WHERE id = ?"),
             {server::kDemoPersonnelMapId});
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x'"));
    const int of1301 = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301"));
    const int of1302 = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302"));
    const foundation::Session s = regionUser();
    Timport engine;
    bool asked = false;
    // The assignment does two things: it records that the question was put, and its value, true,
    // answers yes so that the run goes on.
    engine.hooks.confirmClear = [&] { return asked = true; };
    const ImportResult r = engine.RunImport(
        a(), QStringLiteral("p_master_1"), importMapRow(a(), server::kDemoPersonnelMapId),
        file.fileName(), -1, -1, 0, s.YearId, foundation::dataRegionOf(a(), s));
    EXPECT_TRUE(asked);
    EXPECT_EQ(r.outcome, ImportOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.applied, of1302);
    EXPECT_EQ(r.otherRegion, of1301);
    // The names tell the regions apart. Those of 1301 are all still 'x', so the clearing passed
    // them by, and those of 1302 all came back from the file. A clearing of the whole table would
    // leave the first count at 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301 AND f_nam "
                                   "= 'x'")),
              of1301);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302 AND f_nam "
                                   "<> 'x'")),
              of1302);
}

namespace
{

// Runs the import wizard over the file as a user clicks, and returns the end message.
QString importThroughTheWindow(db::Connection& a, const foundation::Session& s,
                               const QString& fileName)
{
    // The session passed in decides whose records are applied, so the same walk serves the clerk
    // and the administrator.
    TImportFrm form(a, s);
    form.OpenImportTables();
    form.show();
    form.chooseFile = [&](const QString&) { return fileName; };
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    EXPECT_EQ(form.pages->currentIndex(), 2);
    QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
    EXPECT_EQ(form.edFileName->text(), fileName);
    QString done;
    // The box appears during the import click below, so the answer is prepared first. It fills the
    // text by reference, and the text is complete by the time the click returns.
    answerNextModal([&](QWidget* box) {
        for (QLabel* l : box->findChildren<QLabel*>())
            done += l->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(form.btnImport, Qt::LeftButton);
    return done;
}

} // namespace

// A file with no record the region clerk may apply (empty, damaged, or of another region only)
// is refused before anything is deleted: the region's persons, their degree rows and letters
// stay as they were, and the message says so.
TEST_P(RegionExchangeTest, AFileWithNoRecordToApplyDeletesNothing)
{
    const int length = recordLength(server::kDemoPersonnelMapId);
    // The slicing and the noise below rely on this length, so a changed layout stops the test
    // here.
    ASSERT_EQ(length, 95);
    // The file of every person, and the records of 1301 alone.
    const QByteArray all = personnelDatOf(a());
    QByteArray of1301;
    // Steps through whole records only: the third starts at byte 190 and needs 285 bytes in the
    // file. A shorter rest at the end is left out.
    for (qsizetype at = 0; at + length <= all.size(); at += length) {
        const QByteArray record = all.mid(at, length);
        // A record opens with the person's code as four bytes, lowest first. The region is then
        // looked up in the table, so the record's other fields need not be decoded.
        const qint64 code = qFromLittleEndian<qint32>(record.constData());
        if (count(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {code}) == 1301)
            of1301 += record;
    }
    ASSERT_GT(of1301.size(), 0);
    // 950 bytes are exactly ten records of 95, so the file has a valid length and must be turned
    // down for its content. The fixed seed gives the same bytes in every run, and the unsigned
    // arithmetic wraps without harm.
    QByteArray noise;
    quint32 seed = 12345;
    for (int i = 0; i < 950; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += char(seed >> 16);
    }
    // Counts what a clearing import would take away: persons, degree rows, and letters whose
    // person still exists. The count of filled f_emt would also fall if persons of 1302 were
    // deleted and written again without that value.
    const auto snapshot = [&] {
        return QStringList{
            QString::number(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1"))),
            QString::number(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = "
                                                 "1302 AND f_emt IS NOT NULL"))),
            QString::number(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1_mad"))),
            QString::number(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head h "
                                                 "WHERE EXISTS (SELECT 1 FROM p_master_1 p WHERE "
                                                 "p.f_cod = h.personnel_id)")))};
    };
    const QStringList before = snapshot();
    // The region needs degree rows to lose, or an unchanged count would prove nothing for it.
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1_mad m JOIN p_master_1 p ON "
                                   "p.f_cod = m.f_p_master_1_code WHERE p.f_mna = 1302")),
              0);
    const foundation::Session s = regionUser();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    };
    // Each file has its own reason in the message. For the last one the number is the file's size
    // divided by the record length, so 285 bytes would read as 3 records.
    const Case cases[] = {
        {"empty.dat", QByteArray(), QStringLiteral("فايل هيچ رکوردي ندارد .")},
        {"noise.dat", noise, QStringLiteral("در اين فايل رکوردي که بتوان وارد کرد نيست .")},
        {"of1301.dat", of1301,
         QStringLiteral("%1 رکورد از منطقه ديگر بود و ثبت نشد .").arg(of1301.size() / length)},
    };
    // Each case is compared with the one snapshot taken before the loop, so the cases must leave
    // the data as it was for the next one too.
    for (const Case& c : cases) {
        QFile f(dir.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const QString done = importThroughTheWindow(a(), s, f.fileName());
        EXPECT_TRUE(done.contains(c.reason)) << c.name << ": " << done.toStdString();
        EXPECT_TRUE(done.contains(QStringLiteral("هيچ تغييري در جدول ها داده نشد")))
            << c.name << ": " << done.toStdString();
        EXPECT_FALSE(done.contains(QStringLiteral("ورود داده تمام شد"))) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

// The administrator's import of the demo file with the demo map keeps every person, every
// value the layout does not carry and every degree row the file does not bring.
TEST_P(RegionExchangeTest, TheDemoImportKeepsWhatTheFileDoesNotCarry)
{
    // f_nam is not in this list because the test overwrites it on purpose; it has its own check at
    // the end.
    const QString columns = QStringLiteral("f_cod, f_emt, f_vsh, f_vah, f_par, f_ctb, f_tah");
    // Makes one line per person with the cells joined by "|". The order by code lets two readings
    // be compared as plain lists.
    const auto persons = [&] {
        QStringList out;
        const db::Rows rows =
            a().query(QStringLiteral("SELECT %1 FROM p_master_1 ORDER BY f_cod").arg(columns));
        for (const QVariantList& r : rows.values) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << v.toString();
            out << cells.join(u'|');
        }
        return out;
    };
    // Ordered by person and then by inx, so that the same rows give the same list before and after
    // the import.
    const auto degrees = [&] {
        QStringList out;
        for (const QVariantList& r :
             a().query(QStringLiteral("SELECT f_p_master_1_code, inx, f_mad, f_cor FROM "
                                      "p_master_1_mad ORDER BY f_p_master_1_code, inx"))
                 .values)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return out;
    };
    const QStringList before = persons();
    const QStringList degreesBefore = degrees();
    // These three make sure there are degree rows and filled f_emt and f_vah values to lose. On
    // empty data the comparisons at the end would pass without testing anything.
    ASSERT_GT(degreesBefore.size(), 0);
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_emt IS NOT NULL")), 0);
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_vah IS NOT NULL")), 0);
    QFile f(dir.filePath(QStringLiteral("persons.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(personnelDatOf(a()));
    f.close();
    // A name changed here is written back by the file.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x'"));
    const QString done = importThroughTheWindow(a(), admin(), f.fileName());
    // The one argument fills both places of %1, so with 40 persons the message has to say 40 of
    // 40: none refused and none skipped.
    EXPECT_TRUE(done.contains(
        QStringLiteral("ورود داده تمام شد . تعداد رکورد اعمال شده : %1 از %1").arg(before.size())))
        << done.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_nam = 'x'")), 0);
    EXPECT_EQ(persons(), before);
    EXPECT_EQ(degrees(), degreesBefore);
}
