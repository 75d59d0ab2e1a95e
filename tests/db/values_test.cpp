/*
 * Checks how dates and flags become bound values and how stored date texts become dates again,
 * with no database involved. toDateTime reads text loosely, toDateFromUtf8 must agree with it on
 * the day, and readCanonicalUtf8 takes a stricter form.
 */
#include "db/values.h"

#include <gtest/gtest.h>

namespace
{

TEST(DbValues, StoredDateTextsAreReadInEveryFormTheBackendsGive)
{
    const QDate d(2024, 7, 31);
    // The fraction is a decimal part of a second, so .5 is 500 ms. An impossible day makes the
    // whole value invalid, but an impossible time falls back to midnight of that day.
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"2024-07-31", QDateTime(d, QTime(0, 0))},
        {"2024-07-31T10:05:09", QDateTime(d, QTime(10, 5, 9))},
        {"2024-07-31 10:05:09", QDateTime(d, QTime(10, 5, 9))},
        {"2024-07-31T10:05:09.120", QDateTime(d, QTime(10, 5, 9, 120))},
        {"2024-07-31 10:05:09.5", QDateTime(d, QTime(10, 5, 9, 500))},
        {"  2024-07-31  ", QDateTime(d, QTime(0, 0))},
        {"2024-07-31T10:05", QDateTime(d, QTime(10, 5))},
        {"2024-02-30", QDateTime()},
        {"2024-07-31T25:00:00", QDateTime(d, QTime(0, 0))}, // the day is still read
        {"31/07/2024", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::toDateTime(QString::fromLatin1(c.text)), c.expected) << c.text;
        // read from UTF-8 in place, the day is the same
        EXPECT_EQ(db::toDateFromUtf8(QByteArrayView(c.text)), c.expected.date()) << c.text;
    }
    EXPECT_FALSE(db::toDateTime(QVariant()).isValid());
    EXPECT_EQ(db::toDateFromUtf8(QByteArrayView("\xc2\xa0"
                                                "2024-07-31")),
              d); // not ASCII space
    QDate day;
    QTime time;
    EXPECT_TRUE(db::readCanonicalUtf8(QByteArrayView("2024-07-31T10:05:09.120"), &day, &time));
    EXPECT_EQ(QDateTime(day, time), QDateTime(d, QTime(10, 5, 9, 120)));
    // The loose readers skip a leading blank; here it is enough to make the text not canonical.
    EXPECT_FALSE(db::readCanonicalUtf8(QByteArrayView(" 2024-07-31"), &day, &time));
    // The year is taken as it stands, with no change of calendar.
    EXPECT_EQ(db::toDate(QStringLiteral("1403-01-01T00:00:00.000")), QDate(1403, 1, 1));
}

TEST(DbValues, DatesAreBoundInOneCanonicalFormPerBackend)
{
    const QDateTime t(QDate(987, 3, 4), QTime(5, 6, 7, 8));
    // Year 987 is padded to four digits, which keeps the width fixed and lets the texts sort as
    // the times do. The backends differ in the T or the blank before the time.
    EXPECT_EQ(db::toDbValue(t, db::Driver::SQLite).toString(),
              QStringLiteral("0987-03-04T05:06:07.008"));
    EXPECT_EQ(db::toDbValue(t, db::Driver::PostgreSQL).toString(),
              QStringLiteral("0987-03-04 05:06:07.008"));
    EXPECT_EQ(db::toDbValue(QDate(2024, 12, 31), db::Driver::SQLite).toString(),
              QStringLiteral("2024-12-31T00:00:00.000"));
    // A UTC time is bound as local time. The expected text goes through toLocalTime() too, so the
    // check holds in any time zone.
    const QDateTime utc(QDate(2024, 7, 31), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(db::toDbValue(utc, db::Driver::SQLite).toString(),
              utc.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    // What is written is read back as it was.
    for (const QDateTime& v : {t, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))})
        EXPECT_EQ(db::toDateTime(db::toDbValue(v, db::Driver::SQLite)), v);
    EXPECT_TRUE(db::toDbValue(QDate(), db::Driver::SQLite).isNull());
    EXPECT_EQ(db::toDbValue(true, db::Driver::SQLite), QVariant(1));
}

} // namespace
