/*
 * Fills tables with units, posts and fields, has writeCodeFile turn them into fixed-length binary
 * records, and compares the bytes at known offsets. A query picks the rows and a layout places
 * their columns; both are chosen by the same number, a school level for exam files or a kind for
 * payroll files, and must match. One extra record comes before the data, so n rows take n + 1
 * records and the first row starts one record length in. The last test does the same work through
 * the dialog.
 */
#include "byte_helpers.h"
#include "core/abort.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/rows.h"
#include "exchange/files/code_file_form.h"
#include "exchange/files/code_files.h"
#include "exchange/files/iran_system.h"
#include "support/db_fixture.h"
#include "support/modal_answer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace exchange;

using rztest::bytes;
using rztest::hex;

namespace
{

// A file that cannot be opened gives an empty array, which the size checks then report.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CodeFiles, RecordsHaveTheirFixedLengths)
{
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(recordLength(examLayout(level)), 173) << level;
    const int payroll[] = {130, 66, 36, 46};
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ(recordLength(payrollLayout(kind)), payroll[kind]) << kind;
    // In both numbers the leading 123 gives way to 95: 123456789 becomes 95 followed by 456789.
    // Its eight digits then fill the four code bytes of an exam record.
    EXPECT_EQ(ExamUnitCode(123456789), 95456789);
    EXPECT_EQ(ExamUnitCode(1234567890), 954567890);
}

namespace
{

class CodeFilesTest : public rztest::DbTest
{
protected:
    static constexpr int kRegion = 9999;
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp() returns from that function alone. Without
        // this check the insert would run on a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        a().exec(
            QStringLiteral("INSERT INTO al_education_years (id, name) VALUES (1401, '1401-1402')"));
    }
    // Extra columns come by name in more. Name and value are appended together, so each ? meets
    // its own value. The names go into the SQL text as given, while the values are bound.
    void addUnit(qint64 id, int section, const QString& name, const QVariantMap& more = {})
    {
        QStringList columns{QStringLiteral("id"), QStringLiteral("section_id"),
                            QStringLiteral("name"), QStringLiteral("region_id")};
        QVariantList values{id, section, name, kRegion};
        for (auto it = more.begin(); it != more.end(); ++it) {
            columns << it.key();
            values << it.value();
        }
        a().exec(QStringLiteral("INSERT INTO b_orgs (%1) VALUES (%2)")
                     .arg(columns.join(u','),
                          QStringList(columns.size(), QStringLiteral("?")).join(u',')),
                 values);
    }
    // Each call writes to the same path, so the bytes of one file have to be read before the next
    // call.
    CodeFileResult exam(int level)
    {
        return writeCodeFile(a(), examQuery(level), {kRegion}, examLayout(level), path);
    }
    QTemporaryDir dir;
    // The initializer uses dir, so this member has to stay declared after it.
    QString path = dir.filePath(QStringLiteral("scol.dat"));
};
RZ_INSTANTIATE_DB_TEST(CodeFilesTest);

} // namespace

TEST_P(CodeFilesTest, ExamFileOfPrimaryUnits)
{
    addUnit(12345678, 2, QStringLiteral("دبستان"),
            {{QStringLiteral("f_ted"), 3},
             {QStringLiteral("postal_code"), 1234567890},
             {QStringLiteral("phone"), 12345678},
             {QStringLiteral("found_year"), 1385},
             {QStringLiteral("a_ground"), 70000},
             {QStringLiteral("degree"), 2},
             {QStringLiteral("org_types_id"), 4}});
    addUnit(123456789, 3, QStringLiteral("دبستان دخترانه شهيد رجايي شماره يك"));
    addUnit(5000, 2, QStringLiteral("كد كوتاه"));     // not a school of the site
    addUnit(12345680, 5, QStringLiteral("دبيرستان")); // another level
    addUnit(12345681, 2, QStringLiteral("ويران"), {{QStringLiteral("destroy_types_id"), 1500}});
    // Level 0 takes sections 2 and 3, and of the five units above two remain.
    const CodeFileResult r = exam(0);
    EXPECT_TRUE(r.written);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.records, 2);
    const QByteArray file = readFile(path);
    ASSERT_EQ(file.size(), 173 * 3);
    EXPECT_EQ(file.left(173), QByteArray(173, '\0'));
    const QByteArray first = file.mid(173, 173);
    EXPECT_EQ(hex(first.left(4)), hex(QByteArray(4, '\0')));
    // Codes and years are packed two decimal digits to a byte, so 12345678 reads 12 34 56 78 in
    // hex.
    EXPECT_EQ(hex(first.mid(4, 4)), hex(bytes({0x12, 0x34, 0x56, 0x78})));
    EXPECT_EQ(hex(first.mid(8, 2)), hex(bytes({0x99, 0x99})));
    EXPECT_EQ(hex(first.mid(10, 2)), hex(bytes({0x02, 0x03})));
    // "دبستان" in Iran System, right-aligned in 30 bytes.
    EXPECT_EQ(hex(first.mid(15, 30)),
              hex(QByteArray(24, ' ') + bytes({0xF6, 0x91, 0x97, 0xA8, 0x93, 0xA2})));
    EXPECT_EQ(hex(first.mid(45, 2)), hex(bytes({0x13, 0x85})));
    EXPECT_EQ(first.mid(48, 50), QByteArray(50, ' ')); // no address
    // Of the postal code 1234567890 the last six digits are kept.
    EXPECT_EQ(hex(first.mid(98, 3)), hex(bytes({0x56, 0x78, 0x90})));
    EXPECT_EQ(hex(first.mid(101, 4)), hex(bytes({0x12, 0x34, 0x56, 0x78})));
    EXPECT_EQ(first.mid(105, 39), QByteArray(39, '\0'));
    EXPECT_EQ(hex(first.mid(144, 1)), hex(bytes({0x04})));
    // Areas are plain binary with the lowest byte first: 70000 is 0x11170, hence 70 11 01 00.
    EXPECT_EQ(hex(first.mid(147, 4)), hex(bytes({0x70, 0x11, 0x01, 0x00})));
    EXPECT_EQ(hex(first.mid(160, 2)), hex(bytes({0x02, 0x00})));
    EXPECT_EQ(first.mid(163, 10), QByteArray(10, '\0'));
    const QByteArray second = file.mid(2 * 173, 173);
    // The nine-digit code 123456789 is written as 95456789, as ExamUnitCode gives it.
    EXPECT_EQ(hex(second.mid(4, 4)), hex(bytes({0x95, 0x45, 0x67, 0x89})));
    // A long name is cut to 30 characters before the conversion, which shortens it further.
    const QString longName = QStringLiteral("دبستان دخترانه شهيد رجايي شماره يك");
    const QByteArray converted = textToIranSystem(longName.left(30));
    // The padding below is 30 less this size, which must not be negative.
    ASSERT_LT(converted.size(), 30);
    EXPECT_EQ(hex(second.mid(15, 30)), hex(QByteArray(30 - converted.size(), ' ') + converted));

    // No unit of the level: the old file goes and no new one is written.
    const CodeFileResult none = exam(1);
    EXPECT_FALSE(none.written);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_P(CodeFilesTest, UpperSecondaryAndPreCollegeLayoutsDifferByTheActiveByte)
{
    // Both units get the same values, so a difference in the bytes comes from the layouts.
    const QVariantMap tail{{QStringLiteral("org_types_id"), 4},
                           {QStringLiteral("generate_year"), 1390},
                           {QStringLiteral("code1_id"), 11},
                           {QStringLiteral("code2_id"), 22},
                           {QStringLiteral("f_mah"), 7},
                           {QStringLiteral("organ_type_id"), 5},
                           {QStringLiteral("f_ted"), 6},
                           {QStringLiteral("c_classrooms"), 9},
                           {QStringLiteral("a_otherrooms"), 258.4},
                           {QStringLiteral("a_first_floor"), 300}};
    addUnit(20000001, 5, QStringLiteral("دبيرستان"), tail);
    addUnit(20000002, 26, QStringLiteral("پيش دانشگاهي"), tail);
    ASSERT_EQ(exam(2).records, 1);
    const QByteArray b = readFile(path).mid(173);
    ASSERT_EQ(b.size(), 173);
    EXPECT_EQ(hex(b.mid(11, 1)), hex(bytes({0x05}))); // organ_type_id
    EXPECT_EQ(hex(b.mid(105, 1)), hex(bytes({9})));
    // 258 is 0x0102, written with the low byte first.
    EXPECT_EQ(hex(b.mid(142, 2)), hex(bytes({0x02, 0x01}))); // a_otherrooms, rounded
    EXPECT_EQ(hex(b.mid(144, 3)), hex(bytes({0x04, 0x13, 0x90})));
    EXPECT_EQ(hex(b.mid(160, 2)), hex(bytes({0x2C, 0x01})));
    EXPECT_EQ(hex(b.mid(163, 10)), hex(bytes({0, 0, 0, 0x11, 0, 0, 0, 0x22, 7, 0})));

    ASSERT_EQ(exam(3).records, 1);
    const QByteArray c = readFile(path).mid(173);
    ASSERT_EQ(c.size(), 173);
    EXPECT_EQ(hex(c.mid(11, 1)), hex(bytes({0x06})));                    // f_ted
    // The extra 1 after the organisation type moves the year, and the 300 further on, by one byte.
    // The record still has 173 bytes because its tail has nine bytes instead of ten: the 0x22 of
    // code2_id is not in it.
    EXPECT_EQ(hex(c.mid(144, 4)), hex(bytes({0x04, 0x01, 0x13, 0x90}))); // active 1
    EXPECT_EQ(hex(c.mid(161, 2)), hex(bytes({0x2C, 0x01})));
    EXPECT_EQ(hex(c.mid(164, 9)), hex(bytes({0, 0, 0, 0x11, 0, 0, 0, 7, 0})));
}

TEST_P(CodeFilesTest, PayrollUnitAndPostFiles)
{
    addUnit(12345678, 2, QStringLiteral("دبستان"),
            {{QStringLiteral("state_id"), 300},
             {QStringLiteral("f_mar"), 1},
             {QStringLiteral("f_tej"), 1},
             {QStringLiteral("cities_id"), 513},
             {QStringLiteral("organ_type_id"), 8}});
    addUnit(12345679, 3, QStringLiteral("مدرسه"));
    const QString unitPath = dir.filePath(payrollFileName(0));
    CodeFileResult r = writeCodeFile(a(), payrollQuery(0), {kRegion}, payrollLayout(0), unitPath);
    EXPECT_EQ(r.records, 2);
    const QByteArray units = readFile(unitPath);
    ASSERT_EQ(units.size(), 130 * 3);
    const QByteArray u = units.mid(130, 130);
    // Payroll codes are binary and not packed digits: 12345678 is 0xBC614E, written with the low
    // byte first.
    EXPECT_EQ(hex(u.mid(0, 8)), hex(bytes({0, 0, 0, 0, 0x4E, 0x61, 0xBC, 0x00})));
    EXPECT_EQ(hex(u.mid(62, 6)), hex(bytes({0xF6, 0x91, 0x97, 0xA8, 0x93, 0xA2})));
    // Region 9999 is 0x270F, and the section follows it as one byte.
    EXPECT_EQ(hex(u.mid(68, 3)), hex(bytes({0x0F, 0x27, 0x02})));
    EXPECT_EQ(hex(u.mid(75, 1)), hex(bytes({1})));
    EXPECT_EQ(hex(u.mid(79, 3)), hex(bytes({0, 0x2C, 0x01})));
    // The city 513 is 0x0201, hence 01 02; the last byte is organ_type_id.
    EXPECT_EQ(hex(u.mid(83, 5)), hex(bytes({0x01, 0x02, 0x01, 0x00, 0x08})));
    EXPECT_EQ(u.mid(88, 42), QByteArray(42, '\0'));

    a().exec(QStringLiteral(
        "INSERT INTO al_organ_posts (id, name) VALUES (70000, 'آموزگار'), (3, 'O''Neil')"));
    const QString postPath = dir.filePath(payrollFileName(1));
    r = writeCodeFile(a(), payrollQuery(1), {}, payrollLayout(1), postPath);
    EXPECT_EQ(r.records, 2);
    const QByteArray posts = readFile(postPath);
    ASSERT_EQ(posts.size(), 66 * 3);
    // Post 3 comes first although 70000 was inserted before it.
    EXPECT_EQ(hex(posts.mid(66 + 4, 2)), hex(bytes({0x03, 0x00})));
    // Letters are stored last to first, Latin ones too: O'Neil becomes lieN'O behind 54 blanks, 60
    // bytes in all. replace() turns the ) into the apostrophe.
    EXPECT_EQ(posts.mid(66 + 6, 60), QByteArray(54, ' ') + QByteArray("lieN)O").replace(')', '\''));
    // The id has two bytes here, so 70000 keeps its low 16 bits: 70000 - 65536 = 4464, which is
    // 0x1170.
    EXPECT_EQ(hex(posts.mid(132 + 4, 2)), hex(bytes({0x70, 0x11})));
}

TEST_P(CodeFilesTest, StoppedRunKeepsWhatItWrote)
{
    for (int i = 0; i < 3; ++i)
        addUnit(12345670 + i, 2, QStringLiteral("دبستان"));
    // The callback answers whether to go on. It says no once two records are done, so the third
    // unit is not written and the file holds the leading record and two more.
    const CodeFileResult r = writeCodeFile(a(), examQuery(0), {kRegion}, examLayout(0), path,
                                           [](int done, int) { return done < 2; });
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(readFile(path).size(), 173 * 3);
}

TEST_P(CodeFilesTest, FieldsOfStudyAndJobFieldsHaveTheirTables)
{
    a().exec(QStringLiteral("INSERT INTO al_educational_fields (id, name) VALUES (12, 'رياضي')"));
    a().exec(QStringLiteral("INSERT INTO b_employee_fields (id, name) VALUES (40, 'دبير')"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_tables WHERE table_name IN "
                                        "('al_educational_fields', 'b_employee_fields')"))
                  .toInt(),
              2);
    // Record lengths of kinds 2 and 3, found by kind - 2.
    const int sizes[] = {36, 46};
    for (int kind = 2; kind <= 3; ++kind) {
        const QString file = dir.filePath(payrollFileName(kind));
        const CodeFileResult r =
            writeCodeFile(a(), payrollQuery(kind), {}, payrollLayout(kind), file);
        EXPECT_EQ(r.records, 1);
        const QByteArray b = readFile(file);
        ASSERT_EQ(b.size(), 2 * sizes[kind - 2]);
        EXPECT_EQ(hex(b.mid(sizes[kind - 2] + 4, 2)), hex(bytes({kind == 2 ? 12 : 40, 0})));
    }
}

TEST_P(CodeFilesTest, ExamDialogWritesTheFileAndSaysSo)
{
    addUnit(12345678, 4, QStringLiteral("راهنمايي"));
    foundation::Session s;
    s.RegionId = kRegion;
    // Level 1 takes section 4, the section of the unit added above.
    TfrmSendExams dialog(a(), s, 1);
    EXPECT_EQ(dialog.windowTitle(),
              QStringLiteral("ساخت فايل scol.dat سيستم هاي امتحانات مقطع راهنمايي"));
    EXPECT_TRUE(dialog.edFileName->text().endsWith(QStringLiteral("/scol.dat")));
    // The offered path is replaced, so the test writes into its own temporary folder.
    dialog.edFileName->setText(path);
    dialog.show();
    // A picture of the dialog is saved only when this variable is set; the checks do not depend on
    // it.
    const auto shootTo = QString::fromLocal8Bit(qgetenv("REZ_SCREENSHOT_DIR"));
    if (!shootTo.isEmpty()) {
        QDir().mkpath(shootTo);
        dialog.grab().save(QDir(shootTo).filePath(QStringLiteral("exam_file_form.png")));
    }
    QString said;
    // This has to be set up before the click: the message box opens during mouseClick, which does
    // not return until Escape has closed the box.
    answerNextModal([&](QWidget* box) {
        for (QLabel* l : box->findChildren<QLabel*>())
            said += l->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(dialog.btnMake, Qt::LeftButton);
    EXPECT_EQ(said, QStringLiteral("فايل ساخته شد"));
    EXPECT_EQ(dialog.lblTotal->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.btnMake->isEnabled());
    EXPECT_EQ(readFile(path).size(), 2 * 173);

    // This dialog is neither shown nor run. Its title and offered file name are enough to show
    // that kind 1 is the post file.
    TfrmSendPayment payroll(a(), s, 1);
    EXPECT_EQ(payroll.windowTitle(), QStringLiteral("ساخت فايل sazpost.dat پست سازماني"));
    EXPECT_TRUE(payroll.edFileName->text().endsWith(QStringLiteral("/sazpost.dat")));
}
