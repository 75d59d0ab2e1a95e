/*
 * Builds fixed-length binary records of made-up people and writes them to a file. Each field is
 * appended at its own width by a small helper, so the position of a field depends on all those
 * before it. The fixed demo data and the generated bulk data share the same five people and the
 * same record writer. Files are written through QSaveFile, which replaces the target only on
 * commit.
 */
#include "exchange/demo_personnel_file.h"

#include "exchange/iran_system.h"

#include <QSaveFile>

namespace exchange
{

namespace
{

// One person before encoding. Names are UTF-16 and are converted when written; the national number
// and birth date are plain digits copied as text.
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

const Person kPeople[] = {
    {1001, u"علي", u"احمدي", u"حسن", "0012345678", 4521, 1301, "19750321", 1, 'Y', 24},
    {1002, u"زهرا", u"كريمي", u"رضا", "0023456789", 318, 1301, "19800612", 2, 'Y', 19},
    {1004, u"پیمان", u"کاظمی نیا", u"یوسف", "0034567890", 90217, 1302, "19881130", 1, 'Y', 11},
    {1005, u"فاطمه", u"شکوهی", u"محمدعلی", "0045678901", 12, 1301, "19920107", 2, 'N', 6},
    {1006, u"مهدی", u"ژاله‌وند", u"عباس", "0056789012", 700, 1302, "19690915", 1, 'Y', 29},
};

// Low byte first: 1301 in two bytes becomes 15 05 in hex.
void appendNumber(QByteArray& out, qint64 value, int length)
{
    for (int i = 0; i < length; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Cuts what is too long and fills what is too short with spaces, so the field width holds for any
// input.
void appendPadded(QByteArray& out, const QByteArray& bytes, int length)
{
    out += bytes.left(length).leftJustified(length, ' ');
}

// Two decimal digits a byte, high half first.
void appendPackedDigits(QByteArray& out, int value, int length)
{
    // Filled from the last byte back: 90217 in three bytes becomes 09 02 17 in hex. Digits that do
    // not fit are dropped from the left.
    QByteArray packed(length, '\0');
    for (int i = length - 1; i >= 0; --i) {
        const int pair = value % 100;
        value /= 100;
        packed[i] = char(((pair / 10) << 4) | (pair % 10));
    }
    out += packed;
}

// The widths add up to kDemoPersonnelRecordLength: 4+20+25+20+10+3+2+8+1+1+1 = 95. Change both
// together.
void appendPerson(QByteArray& out, const Person& p)
{
    appendNumber(out, p.code, 4);
    appendPadded(out, textToIranSystem(QStringView(p.name)), 20);
    appendPadded(out, textToIranSystem(QStringView(p.family)), 25);
    appendPadded(out, textToIranSystem(QStringView(p.father)), 20);
    appendPadded(out, p.nationalNo, 10);
    appendPackedDigits(out, p.certificateNo, 3);
    appendNumber(out, p.region, 2);
    appendPadded(out, p.birth, 8);
    appendNumber(out, p.sex, 1);
    out += p.employed;
    appendNumber(out, p.years, 1);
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
        // The person and region follow i and start over with each call; the code and certificate
        // number follow firstCode + i and run on from chunk to chunk.
        Person p = kPeople[i % std::size(kPeople)];
        p.code = qint32(firstCode + i);
        p.region = qint16(1301 + i % 2);
        // At most five digits remain, which fit the six of the packed field.
        p.certificateNo = int((firstCode + i) % 100000);
        appendPerson(out, p);
    }
    return out;
}

bool writeGeneratedPersonnelDat(const QString& path, qint64 firstCode, qint64 count)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    constexpr qint64 kChunk = 4096;
    // A count of 10000 goes out as 4096, 4096 and 1808 records. Returning early skips the commit,
    // so a file already at the path stays as it was.
    for (qint64 done = 0; done < count; done += kChunk)
        if (file.write(generatedPersonnelDat(firstCode + done, qMin(kChunk, count - done))) < 0)
            return false;
    return file.commit();
}

bool writeDemoPersonnelDat(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(demoPersonnelDat());
    // commit() also returns false when the write before it failed.
    return file.commit();
}

} // namespace exchange
