/*
 * Builds personnel records of one fixed layout and saves them, from three sources: the built-in
 * sample people, numbered variations of them, and the rows of p_master_1. The three paths meet in
 * appendRecord, which fixes the order and widths of the fields, so a change of layout is made
 * there and in kDemoPersonnelRecordLength together. The builders return the bytes in memory; the
 * write functions put them into a PrivateSaveFile and report success from commit().
 */
#include "exchange/files/demo_personnel_file.h"

#include "db/connection.h"
#include "db/rows.h"
#include "db/values.h"
#include "exchange/files/iran_system.h"
#include "platform/private_files.h"

#include <QDate>

namespace exchange
{

namespace
{

struct Person {
    qint32 code;
    const char16_t* name;
    const char16_t* family;
    const char16_t* father;
    const char* nationalNo;
    int certificateNo;
    qint16 region;
    const char* birth; // yyyyMMdd
    quint8 sex;
    char employed;
    quint8 years;
};

// The names mix Arabic and Persian forms of yeh and kaf, and one holds a zero-width non-joiner, so
// the table takes these variants through textToIranSystem.
const Person kPeople[] = {
    {1001, u"علي", u"احمدي", u"حسن", "0012345678", 4521, 1301, "19750321", 1, 'Y', 24},
    {1002, u"زهرا", u"كريمي", u"رضا", "0023456789", 318, 1301, "19800612", 2, 'Y', 19},
    {1004, u"پیمان", u"کاظمی نیا", u"یوسف", "0034567890", 90217, 1302, "19881130", 1, 'Y', 11},
    {1005, u"فاطمه", u"شکوهی", u"محمدعلی", "0045678901", 12, 1301, "19920107", 2, 'N', 6},
    {1006, u"مهدی", u"ژاله‌وند", u"عباس", "0056789012", 700, 1302, "19690915", 1, 'Y', 29},
};

// Writes the low `length` bytes, lowest first, and drops the rest: 1301 is 0x0515 and gives 15 05
// in two bytes.
void appendNumber(QByteArray& out, qint64 value, int length)
{
    for (int i = 0; i < length; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void appendPadded(QByteArray& out, const QByteArray& bytes, int length)
{
    out += bytes.left(length).leftJustified(length, ' ');
}

// A text right-aligned and space-filled, as the file writers write texts: a short number keeps
// no blank after its last digit.
void appendRightAligned(QByteArray& out, const QByteArray& bytes, int length)
{
    out += bytes.trimmed().left(length).rightJustified(length, ' ');
}

// Two decimal digits a byte, high half first.
void appendPackedDigits(QByteArray& out, int value, int length)
{
    QByteArray packed(length, '\0');
    // Filled from the last byte back, so a short number gets leading zeros: 4521 in three bytes
    // becomes 00 45 21.
    for (int i = length - 1; i >= 0; --i) {
        const int pair = value % 100;
        value /= 100;
        packed[i] = char(((pair / 10) << 4) | (pair % 10));
    }
    out += packed;
}

// One record; the texts as the person's row holds them.
void appendRecord(QByteArray& out, qint64 code, QStringView name, QStringView family,
                  QStringView father, const QByteArray& nationalNo, int certificateNo,
                  qint64 region, const QByteArray& birth, int sex, bool employed, int years)
{
    // The widths add up to the record length: 4 + 20 + 25 + 20 + 10 + 3 + 2 + 8 + 1 + 1 + 1 = 95.
    appendNumber(out, code, 4);
    appendPadded(out, textToIranSystem(name), 20);
    appendPadded(out, textToIranSystem(family), 25);
    appendPadded(out, textToIranSystem(father), 20);
    appendRightAligned(out, nationalNo, 10);
    appendPackedDigits(out, certificateNo, 3);
    appendNumber(out, region, 2);
    appendPadded(out, birth, 8);
    appendNumber(out, sex, 1);
    out += employed ? 'Y' : 'N';
    appendNumber(out, years, 1);
}

void appendPerson(QByteArray& out, const Person& p)
{
    appendRecord(out, p.code, p.name, p.family, p.father, p.nationalNo, p.certificateNo, p.region,
                 p.birth, p.sex, p.employed == 'Y', p.years);
}

} // namespace

QByteArray demoPersonnelDat()
{
    QByteArray out;
    for (const Person& p : kPeople)
        appendPerson(out, p);
    return out;
}

QByteArray generatedPersonnelDat(qint64 firstCode, qint64 count)
{
    QByteArray out;
    out.reserve(count * kDemoPersonnelRecordLength);
    for (qint64 i = 0; i < count; ++i) {
        // Names, birth dates and national numbers repeat after five records within a call; the
        // code, region and certificate number are replaced below.
        Person p = kPeople[i % std::size(kPeople)];
        p.code = qint32(firstCode + i);
        p.region = qint16(1301 + i % 2);
        // Kept below 100000 so that it fits the six packed digits: code 123456 gives 23456.
        p.certificateNo = int((firstCode + i) % 100000);
        appendPerson(out, p);
    }
    return out;
}

bool writeGeneratedPersonnelDat(const QString& path, qint64 firstCode, qint64 count)
{
    platform::PrivateSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    constexpr qint64 kChunk = 4096;
    // Chunks bound the records held at once to 4096 * 95 = 389,120 bytes; 10,000 persons go out as
    // 4096, 4096 and 1808. The cycle of people starts again with each chunk, while the codes run
    // on.
    for (qint64 done = 0; done < count; done += kChunk)
        if (file.write(generatedPersonnelDat(firstCode + done, qMin(kChunk, count - done))) < 0)
            return false;
    return file.commit();
}

bool writeDemoPersonnelDat(const QString& path)
{
    platform::PrivateSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(demoPersonnelDat());
    return file.commit();
}

QByteArray personnelDatOf(db::Connection& a)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT f_cod, f_nam, f_fam, f_fat, f_shm, f_shn, f_mna, f_bdt, f_jnc, "
                       "f_hes, f_sdc FROM p_master_1 WHERE f_cod IS NOT NULL ORDER BY f_cod"));
    QByteArray out;
    out.reserve(qsizetype(rows.size()) * kDemoPersonnelRecordLength);
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        const QDate born = db::toDate(r[QStringLiteral("f_bdt")]);
        bool number = false;
        // Text that is no whole number is written as 0, and a longer number keeps its last six
        // digits, the room of the packed field: 1234567 becomes 234567.
        const int certificate = r.text(QStringLiteral("f_shn")).trimmed().toInt(&number);
        appendRecord(
            out, r.integer(QStringLiteral("f_cod")), r.text(QStringLiteral("f_nam")),
            r.text(QStringLiteral("f_fam")), r.text(QStringLiteral("f_fat")),
            r.text(QStringLiteral("f_shm")).trimmed().toLatin1(),
            number ? certificate % 1000000 : 0, r.integer(QStringLiteral("f_mna")),
            born.isValid() ? born.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(),
            int(r.integer(QStringLiteral("f_jnc"))), r.integer(QStringLiteral("f_hes")) != 0,
            int(r.integer(QStringLiteral("f_sdc"))));
    }
    return out;
}

bool writePersonnelDatOf(db::Connection& a, const QString& path)
{
    // Read before the file is opened, so an exception from the query leaves the target untouched.
    const QByteArray records = personnelDatOf(a);
    platform::PrivateSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(records);
    return file.commit();
}

} // namespace exchange
