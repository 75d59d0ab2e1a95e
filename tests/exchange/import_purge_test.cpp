#include "core/region_scope.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_form.h"
#include "server/demo/demo_data_import.h"
#include "shell/region_clerk.h"
#include "support/modal_answers.h"
#include "support/shots.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace exchange;

namespace
{

constexpr int kRecord = kDemoPersonnelRecordLength;
constexpr int kRegionAt = 82; // the region's two bytes in a record of the demo layout

// The demo's personnel file imported through the import window, by the administrator and by a
// clerk of region 1302 (units 5 and 6), on the demo database.
class ImportPurgeTest : public rztest::RegionClerkTest
{
protected:
    void SetUp() override
    {
        RegionClerkTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        addRegionUser(QStringLiteral("انتقال داده"), QStringLiteral("code IN (5, 6)"));
    }
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
    int persons(int region)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ?"), {region});
    }
    int degrees() { return count(QStringLiteral("SELECT COUNT(*) FROM p_master_1_mad")); }
    void setMapType(int type)
    {
        a().exec(QStringLiteral("UPDATE al_import_maps SET import_type = ? WHERE id = ?"),
                 {type, server::kDemoPersonnelMapId});
    }
    QString write(const QByteArray& bytes, const QString& name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The user types the path into the window's file box and clicks "ورود داده ها"; every
    // question is answered from `answers` ("Yes" when none are left), every message noted.
    QStringList importThroughTheWindow(const foundation::Session& s, const QString& path,
                                       const QStringList& answers)
    {
        TImportFrm form(a(), s);
        form.OpenImportTables();
        form.show();
        QTest::mouseClick(form.btnNext, Qt::LeftButton); // one map: straight to the file
        EXPECT_EQ(form.pages->currentIndex(), 2);
        form.edFileName->setFocus();
        QTest::keyClicks(form.edFileName, path);
        rztest::ModalAnswers modal(form.connection());
        modal.answers = answers;
        modal.whileOpen = [&] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->grab().save(
                    rztest::shotsDir() +
                    QStringLiteral("import_purge_%1_%2.png")
                        .arg(QString::fromLatin1(
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .section(u'/', 0, 0))
                        .arg(++m_shots));
        };
        QTest::mouseClick(form.btnImport, Qt::LeftButton);
        EXPECT_EQ(modal.maxOpenTransactions(), 0);
        return modal.messages();
    }
    static int asked(const QStringList& seen)
    {
        return int(seen.filter(QStringLiteral("آيا اين پرسنل حذف شوند")).size());
    }

    QTemporaryDir dir;
    int m_shots = 0;
};
RZ_INSTANTIATE_DB_TEST(ImportPurgeTest);

// The second half of the records, damaged the given way.
QByteArray damaged(QByteArray file, const char* how)
{
    const qsizetype records = file.size() / kRecord;
    quint32 seed = 977;
    for (qsizetype r = records / 2; r < records; ++r) {
        char* at = file.data() + r * kRecord;
        if (qstrcmp(how, "region") == 0) {
            qToLittleEndian<qint16>(9999, at + kRegionAt);
        } else if (qstrcmp(how, "code") == 0) {
            qToLittleEndian<qint32>(0, at);
        } else {
            for (int i = 0; i < kRecord; ++i) {
                seed = seed * 1103515245u + 12345u;
                at[i] = char(seed >> 16);
            }
        }
    }
    return file;
}

} // namespace

// A record that fails its check never makes its person look absent from the file: a damaged
// file removes no one unless the user says yes to a question that names how many persons of
// which region would go and how many records failed; the end message says what was not done.
// Every import type, the administrator and the region's clerk.
TEST_P(ImportPurgeTest, ADamagedFileRemovesNoPersonWhoseRecordFailed)
{
    const QByteArray file = personnelDatOf(a());
    const int records = int(file.size() / kRecord);
    const int failed = records - records / 2;
    const int of1301 = persons(1301), of1302 = persons(1302), degreeRows = degrees();
    ASSERT_GT(of1302, 0);
    ASSERT_GT(degreeRows, 0);
    const foundation::Session admin = this->admin();
    const foundation::Session clerk =
        login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
    ASSERT_EQ(foundation::dataRegionOf(a(), clerk), 1302);
    for (const char* how : {"region", "code", "bytes"}) {
        const QString path = write(damaged(file, how), QStringLiteral("damaged.dat"));
        for (const int type : {1, 2, 3}) {
            setMapType(type);
            for (const foundation::Session* who : {&admin, &clerk}) {
                const QString name = QStringLiteral("%1, type %2, %3")
                                         .arg(QLatin1String(how))
                                         .arg(type)
                                         .arg(who == &admin ? "admin" : "1302");
                // Type 2 asks first whether to clear the table: yes; then no to the purge.
                const QStringList answers =
                    type == 2 ? QStringList{QStringLiteral("Yes"), QStringLiteral("No")}
                              : QStringList{QStringLiteral("No")};
                const QStringList seen = importThroughTheWindow(*who, path, answers);
                ASSERT_FALSE(seen.isEmpty()) << name.toStdString();
                const QString done = seen.last();
                EXPECT_EQ(persons(1301), of1301) << name.toStdString();
                EXPECT_EQ(persons(1302), of1302) << name.toStdString();
                EXPECT_EQ(degrees(), degreeRows) << name.toStdString();
                EXPECT_TRUE(done.startsWith(QStringLiteral("ورود داده تمام شد")))
                    << name.toStdString() << done.toStdString();
                if (qstrcmp(how, "region") == 0) {
                    // Each failed record still names its person: no one is missing.
                    EXPECT_EQ(asked(seen), 0) << name.toStdString();
                    continue;
                }
                // The persons of the damaged records cannot be told: the user is asked, and
                // the question says how many of which region would go and why.
                ASSERT_EQ(asked(seen), 1) << name.toStdString() << seen.join(u'#').toStdString();
                const QString question =
                    seen.filter(QStringLiteral("آيا اين پرسنل حذف شوند")).first();
                EXPECT_TRUE(
                    question.contains(QStringLiteral("%1 رکورد فايل معتبر نبود").arg(failed)))
                    << name.toStdString() << question.toStdString();
                EXPECT_TRUE(question.contains(QStringLiteral("منطقه 1302 : ")))
                    << name.toStdString() << question.toStdString();
                EXPECT_EQ(question.contains(QStringLiteral("منطقه 1301 : ")), who == &admin)
                    << name.toStdString() << question.toStdString();
                EXPECT_TRUE(done.contains(QStringLiteral("پرسنل که در فايل نبودند حذف نشدند")))
                    << name.toStdString() << done.toStdString();
            }
        }
    }
}

// The region's clerk imports a file of one record of his region through the demo's update
// map: before anything changes he is asked, with the number of his region's persons that would
// go; "خير" imports the record and removes no one, "بلي" removes them with their degree rows.
TEST_P(ImportPurgeTest, ASmallFileAsksBeforeItRemovesTheRestOfTheRegion)
{
    setMapType(3);
    const QByteArray all = personnelDatOf(a());
    QByteArray one;
    for (qsizetype at = 0; at + kRecord <= all.size() && one.isEmpty(); at += kRecord)
        if (qFromLittleEndian<qint16>(all.constData() + at + kRegionAt) == 1302)
            one = all.mid(at, kRecord);
    ASSERT_FALSE(one.isEmpty());
    const qint64 code = qFromLittleEndian<qint32>(one.constData());
    const QString path = write(one, QStringLiteral("one.dat"));
    const int of1301 = persons(1301), of1302 = persons(1302);
    ASSERT_GT(of1302, 2);
    const int degreesOf1301 = count(QStringLiteral(
        "SELECT COUNT(*) FROM p_master_1_mad m JOIN p_master_1 p ON p.f_cod = m.f_p_master_1_code "
        "WHERE p.f_mna = 1301"));
    const int degreesOfHim = count(
        QStringLiteral("SELECT COUNT(*) FROM p_master_1_mad WHERE f_p_master_1_code = ?"), {code});
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x' WHERE f_cod = ?"), {code});
    const foundation::Session clerk =
        login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);

    QStringList seen = importThroughTheWindow(clerk, path, {QStringLiteral("No")});
    ASSERT_EQ(asked(seen), 1) << seen.join(u'#').toStdString();
    const QString question = seen.filter(QStringLiteral("آيا اين پرسنل حذف شوند")).first();
    EXPECT_TRUE(question.contains(QStringLiteral("منطقه 1302 : %1 نفر").arg(of1302 - 1)))
        << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("منطقه 1301"))) << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("معتبر نبود"))) << question.toStdString();
    EXPECT_TRUE(seen.last().contains(
        QStringLiteral("%1 پرسنل که در فايل نبودند حذف نشدند").arg(of1302 - 1)))
        << seen.last().toStdString();
    EXPECT_EQ(persons(1302), of1302);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod = ? AND f_nam = "
                                   "'x'"),
                    {code}),
              0)
        << "the file's record was written";

    seen = importThroughTheWindow(clerk, path, {QStringLiteral("Yes")});
    ASSERT_EQ(asked(seen), 1) << seen.join(u'#').toStdString();
    EXPECT_TRUE(
        seen.last().contains(QStringLiteral("%1 پرسنل که در فايل نبودند حذف شدند").arg(of1302 - 1)))
        << seen.last().toStdString();
    EXPECT_EQ(persons(1302), 1);
    EXPECT_EQ(persons(1301), of1301);
    EXPECT_EQ(degrees(), degreesOf1301 + degreesOfHim);
}

// A file of many new persons is written to its end on both backends, whatever the import type,
// and the window tells how many it wrote.
TEST_P(ImportPurgeTest, ManyNewPersonsAreWrittenToTheEnd)
{
    constexpr int kNew = 2500;
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1"));
    // New persons first, then the persons present, who are updated.
    const QString path = write(generatedPersonnelDat(8000000, kNew) + personnelDatOf(a()),
                               QStringLiteral("many.dat"));
    const foundation::Session admin = this->admin();
    for (const int type : {1, 2, 3}) {
        setMapType(type);
        a().exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod >= 8000000"));
        const QStringList seen = importThroughTheWindow(admin, path, {});
        ASSERT_FALSE(seen.isEmpty()) << type;
        EXPECT_TRUE(seen.last().startsWith(
            QStringLiteral("ورود داده تمام شد . تعداد رکورد اعمال شده : %1 از %1 رکورد")
                .arg(before + kNew)))
            << type << seen.last().toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1")), before + kNew) << type;
    }
}

// The demo installation's file writes a national code shorter than its field right-aligned,
// with no blank after its digits, and the import keeps no blank of a field's filling: the
// codes come back as they were.
TEST_P(ImportPurgeTest, NationalCodesComeBackWithoutTheFieldsBlanks)
{
    constexpr int kNationalAt = 4 + 20 + 25 + 20;
    const db::Rows short9 = a().query(QStringLiteral(
        "SELECT f_cod, f_shm FROM p_master_1 WHERE LENGTH(f_shm) = 9 ORDER BY f_cod"));
    ASSERT_EQ(short9.size(), 3);
    QByteArray file = personnelDatOf(a());
    QByteArray padded = file; // as a file written with the blank after the digits
    for (qsizetype at = 0; at + kRecord <= file.size(); at += kRecord) {
        const qint64 code = qFromLittleEndian<qint32>(file.constData() + at);
        for (int i = 0; i < short9.size(); ++i) {
            if (short9[i].integer(QStringLiteral("f_cod")) != code) continue;
            const QByteArray digits = short9[i].text(QStringLiteral("f_shm")).toLatin1();
            EXPECT_EQ(file.mid(at + kNationalAt, 10), " " + digits) << code;
            padded.replace(at + kNationalAt, 10, digits + " ");
        }
    }
    const foundation::Session admin = this->admin();
    for (const QByteArray& bytes : {file, padded}) {
        a().exec(QStringLiteral("UPDATE p_master_1 SET f_shm = 'x' WHERE LENGTH(f_shm) = 9"));
        const QStringList seen =
            importThroughTheWindow(admin, write(bytes, QStringLiteral("codes.dat")), {});
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_TRUE(seen.last().startsWith(QStringLiteral("ورود داده تمام شد")))
            << seen.last().toStdString();
        for (int i = 0; i < short9.size(); ++i)
            EXPECT_EQ(a().scalar(QStringLiteral("SELECT f_shm FROM p_master_1 WHERE f_cod = ?"),
                                 {short9[i][QStringLiteral("f_cod")]})
                          .toString(),
                      short9[i].text(QStringLiteral("f_shm")));
    }
}
