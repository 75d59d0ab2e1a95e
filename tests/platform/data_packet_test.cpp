/*
 * Round trips and refusals for a text format that carries a table of typed rows. writeDataPacket
 * turns fields and rows into bytes, readDataPacket reads them whole into a ResultSet, and
 * DataPacketRows reads such bytes a block at a time from memory or a file. Tests of good data
 * write, read back and compare, while packetOf builds by hand the texts the writer does not
 * produce, damaged ones among them. A stream is opened first and then asked for blocks until one
 * comes empty, a loop that readBlocks holds. Date-times are in the process's local zone, which
 * LocalZone changes for one test.
 */
#include "platform/data_packet.h"
#include "support/db_fixture.h"

#include <QDateTime>
#include <QFile>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace
{

// The process's local zone for the life of the object.
class LocalZone
{
public:
    // The old state is taken in the initialiser list, before the body overwrites the variable. The
    // zone belongs to the whole process, so two overlapping objects must end in reverse order of
    // their making.
    explicit LocalZone(const char* zone)
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library works from the zone it parsed last, so a changed TZ counts for certain
        // only after this call.
        tzset();
    }
    ~LocalZone()
    {
        // An unset TZ means the system's zone and an empty one does not, so a variable that was
        // not there is removed rather than set to an empty text.
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Whether TZ existed at construction; old_ has a meaning only when this is true.
    bool had_;
    QByteArray old_;
};

// Joins the texts as they are, with no check and no escaping, so a test can put broken tokens in.
// With rows "[1]" the end of the packet reads "rows":[[1]]}. Key order and spacing are those of
// the writer: the skipped-hour test compares the two byte for byte.
QByteArray packetOf(const char* fields, const char* rows)
{
    return QByteArray("{\"packet\":1,\"fields\":[") + fields + "],\"rows\":[" + rows + "]}";
}

// Every value of every row, as QVariants.
QList<QVariantList> valuesOf(const ResultSet& set)
{
    QList<QVariantList> rows;
    for (int r = 0; r < set.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < set.fieldCount(); ++c)
            row << set.value(r, c);
        rows << row;
    }
    return rows;
}

// Reads an open packet's rows in blocks of `block`; false when a block fails. The rows of the
// blocks that were read stand in *rows either way.
bool readBlocks(DataPacketRows& packet, int block, QList<QVariantList>* rows, QString* error)
{
    // One set serves all the blocks, so its rows are copied out before the next call fills it
    // again.
    ResultSet set;
    for (;;) {
        if (!packet.next(block, &set, error)) return false;
        // A block may be shorter than asked but not longer; this failure leaves *error as it was.
        if (set.rowCount() > block) return false;
        // An empty block is the sign to stop, and it counts as success only when the packet agrees
        // that it is at its end. Without the atEnd check, a reader that stopped early would pass
        // for one that finished.
        if (set.isEmpty()) return packet.atEnd();
        *rows += valuesOf(set);
    }
}

} // namespace

// Every type through the writer and back: the value, its type, and nulls apart from empty
// texts, empty blobs and zeros.
TEST(DataPacket, ValuesComeBackWithTheirTypesAndNulls)
{
    // The 250 milliseconds are there so that a lost fraction of a second shows.
    const QDateTime stamp(QDate(2025, 2, 28), QTime(13, 45, 7, 250));
    // The two values differ where the reader settles on one type: an int is read back as
    // qlonglong, and a plain QDate as the date-time at the start of that day.
    struct Case {
        const char* name;
        FieldType type;
        QVariant written;
        QVariant expected; // invalid for a null
    } cases[] = {
        {"zero", FieldType::Integer, 0, qlonglong(0)},
        {"negative", FieldType::Integer, -1, qlonglong(-1)},
        {"largest 64-bit", FieldType::Integer, std::numeric_limits<qint64>::max(),
         qlonglong(std::numeric_limits<qint64>::max())},
        {"smallest 64-bit", FieldType::Integer, std::numeric_limits<qint64>::min(),
         qlonglong(std::numeric_limits<qint64>::min())},
        {"null integer", FieldType::Integer, QVariant(), QVariant()},
        {"fraction", FieldType::Float, 4.5, 4.5},
        {"large float", FieldType::Float, 1e300, 1e300},
        {"float zero", FieldType::Float, 0.0, 0.0},
        {"null float", FieldType::Float, QVariant(), QVariant()},
        {"empty text", FieldType::Text, QString(""), QString("")},
        {"null text", FieldType::Text, QVariant(), QVariant()},
        {"Persian text", FieldType::Text, QStringLiteral("واحد آموزشي شماره ۱۲"),
         QStringLiteral("واحد آموزشي شماره ۱۲")},
        {"escaped text", FieldType::Text, QStringLiteral("a\"b\\c\td\ne\rf/g\x01h"),
         QStringLiteral("a\"b\\c\td\ne\rf/g\x01h")},
        {"text beyond the basic plane", FieldType::Text, QStringLiteral("x😀y"),
         QStringLiteral("x😀y")},
        {"date-time", FieldType::DateTime, stamp, stamp},
        {"date", FieldType::DateTime, QDate(2024, 1, 1), QDate(2024, 1, 1).startOfDay()},
        {"null date-time", FieldType::DateTime, QVariant(), QVariant()},
        {"true", FieldType::Boolean, true, true},
        {"false", FieldType::Boolean, false, false},
        {"null boolean", FieldType::Boolean, QVariant(), QVariant()},
        {"blob", FieldType::Blob, QByteArray("a\0b\xff", 4), QByteArray("a\0b\xff", 4)},
        {"empty blob", FieldType::Blob, QByteArray(""), QByteArray("")},
        {"null blob", FieldType::Blob, QVariant(), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value between two rows of others, so a column's places stay in step.
        const QByteArray packet = writeDataPacket(
            {{QStringLiteral("v"), c.type}, {QStringLiteral("n"), FieldType::Integer}},
            {{QVariant(), 1}, {c.written, 2}, {c.written, 3}});
        ResultSet rows;
        QString error;
        ASSERT_TRUE(readDataPacket(packet, &rows, &error)) << error.toStdString();
        ASSERT_TRUE(rows.isOpen());
        ASSERT_EQ(rows.rowCount(), 3);
        EXPECT_EQ(rows.fields()[0].type, c.type);
        // The first row's null stands before the value in the same column, so a value that slid up
        // by one place would show here.
        EXPECT_TRUE(rows.value(0, 0).isNull());
        for (int r = 1; r < 3; ++r) {
            const QVariant got = rows.value(r, 0);
            // Nulls are compared before values: an empty text, an empty blob and a zero must come
            // back as not null.
            EXPECT_EQ(got.isNull(), !c.expected.isValid());
            if (c.expected.isValid()) {
                // QVariant's equality converts between number types, so an int 0 would equal a
                // qlonglong 0; the type needs a check of its own.
                EXPECT_EQ(got.metaType(), c.expected.metaType());
                EXPECT_EQ(got, c.expected);
            }
            // The second column holds 1, 2 and 3, that is r + 1. A first value that took too much
            // or too little of the text would upset it.
            EXPECT_EQ(rows.value(r, 1), QVariant(qlonglong(r + 1)));
        }
        // Places outside the table give an invalid QVariant: row 3 of rows 0 to 2 here, column 2
        // of columns 0 and 1 in the next line.
        EXPECT_FALSE(rows.value(3, 0).isValid());
        EXPECT_FALSE(rows.value(1, 2).isValid());
    }
}

// Texts that need escaping at every place of a long run of plain bytes, Persian letters
// beside them: each comes back as it was written.
TEST(DataPacket, EscapedCharactersAreFoundAtEveryPlace)
{
    // JSON asks for an escape on the quote, the backslash and codes below 0x20. 0x7f and the slash
    // need none and must come back just the same.
    const QString specials = QStringLiteral("\"\\\n\r\t\x01\x1f\x7f/");
    QList<QVariantList> written;
    for (const QChar special : specials)
        for (int at = 0; at <= 24; ++at) {
            QString text = QStringLiteral("abcdefghijklmnop") + QStringLiteral("واحدی");
            // The text has 21 characters, 16 Latin and 5 Persian. For at = 22 to 24 the place is
            // past its end, and QString::insert fills the gap with spaces, so the special
            // character then stands last.
            text.insert(at, special);
            written.append({text});
            // Runs of 1 to 10 equal characters, so that one escape follows straight on another: at
            // = 24 gives 24 % 10 + 1 = 5 of them.
            written.append({QString(special).repeated(at % 10 + 1)});
        }
    const QByteArray packet = writeDataPacket({{QStringLiteral("t"), FieldType::Text}}, written);
    // No raw control code may stand in the packet. The line break is looked for in the whole
    // packet too, so the writer may not put one between rows either.
    EXPECT_EQ(packet.indexOf('\x01'), -1);
    EXPECT_EQ(packet.indexOf('\n'), -1);
    ResultSet rows;
    QString error;
    ASSERT_TRUE(readDataPacket(packet, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.rowCount(), written.size());
    for (int i = 0; i < rows.rowCount(); ++i)
        ASSERT_EQ(rows.value(i, 0).toString(), written[i][0].toString()) << i;
}

// Rows of any number and of sizes that change along the reply, nulls among them.
TEST(DataPacket, RowsOfChangingSizesAllComeBack)
{
    // Zero gives a packet with an empty row list. Texts grow long from row 64 on, so 64 rows hold
    // short texts only and 65 rows end with the first long one.
    for (const int count : {0, 1, 63, 64, 65, 300}) {
        SCOPED_TRACE(count);
        QList<QVariantList> written;
        // The columns repeat with periods 7, 5, 2 and 3, so the nulls fall in changing
        // combinations. Row 3 is null, one letter, 1.5, false; row 64 has a text of 64 * 40 = 2560
        // letters. The shift by 33 takes the integers beyond 32 bits from row 1 on.
        for (int i = 0; i < count; ++i)
            written.append({i % 7 == 3 ? QVariant() : QVariant(qlonglong(i) << 33),
                            i % 5 == 1
                                ? QVariant()
                                : QVariant(QStringLiteral("ب").repeated(i < 64 ? 1 : i * 40)),
                            i % 2 ? QVariant(i * 0.5) : QVariant(), bool(i % 3)});
        const QByteArray packet = writeDataPacket({{QStringLiteral("i"), FieldType::Integer},
                                                   {QStringLiteral("t"), FieldType::Text},
                                                   {QStringLiteral("f"), FieldType::Float},
                                                   {QStringLiteral("b"), FieldType::Boolean}},
                                                  written);
        ResultSet rows;
        QString error;
        ASSERT_TRUE(readDataPacket(packet, &rows, &error)) << error.toStdString();
        ASSERT_EQ(rows.rowCount(), count);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) {
                const QVariant want = written[i][c];
                const QVariant got = rows.value(i, c);
                ASSERT_EQ(got.isNull(), want.isNull()) << i << ":" << c;
                if (!want.isNull()) {
                    // Compared as texts, since types are the matter of the first test; halves such
                    // as 1.5 have an exact form in binary and print alike on both sides.
                    ASSERT_EQ(got.toString(), want.toString()) << i << ":" << c;
                }
            }
    }
}

// Forms a peer may write that our writer does not: escapes, blanks between tokens, the
// shorter date-time forms.
TEST(DataPacket, OtherFormsOfAPeerAreRead)
{
    const QByteArray packet =
        packetOf("{\"name\":\"t\",\"type\":\"text\"}, {\"type\":\"datetime\",\"name\":\"d\"}",
                 "[\"\\u0648\\u0627\\/\\ud83d\\ude00\\b\\f\", \"2024-03-20\"],\n"
                 " [ \"\" , \"2024-03-20 08:30:00\" ],"
                 "[null,\"2024-03-20T08:30:00.125\"],"
                 "[\"x\",\"2024-03-20 08:30:00.125\"]");
    ResultSet rows;
    QString error;
    ASSERT_TRUE(readDataPacket(packet, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("وا/😀\b\f"));
    // The field is named "d" and asked for as "D": names are matched without regard to case. A
    // date with no time is read as the start of that day.
    EXPECT_EQ(rows.value(0, QStringLiteral("D")).toDateTime(), QDate(2024, 3, 20).startOfDay());
    // An empty text between blanks is still a text; only the word null, two lines further on in
    // the packet, gives a null.
    EXPECT_FALSE(rows.value(1, 0).isNull());
    EXPECT_TRUE(rows.value(1, 0).toString().isEmpty());
    EXPECT_EQ(rows.value(1, 1).toDateTime(), QDateTime(QDate(2024, 3, 20), QTime(8, 30)));
    EXPECT_TRUE(rows.value(2, 0).isNull());
    // Both separators, T and a blank, may be followed by a fraction; .125 is 125 milliseconds.
    const QDateTime withFraction(QDate(2024, 3, 20), QTime(8, 30, 0, 125));
    EXPECT_EQ(rows.value(2, 1).toDateTime(), withFraction);
    EXPECT_EQ(rows.value(3, 1).toDateTime(), withFraction);
}

// Tehran's clocks went from 00:00 to 01:00 on 2022-03-22: a time of that hour, as a site
// stores a plain date, is read past the jump and does not fail the reply.
TEST(DataPacket, TimesTheLocalClocksSkipAreReadPastTheSkip)
{
    // Set up before the first QDateTime, as local times are worked out by the zone in force, and
    // undone after the last one is gone.
    const LocalZone zone("Asia/Tehran");
    // A time that the clocks skip makes an invalid QDateTime. If this one is valid, the zone rules
    // at hand lack the jump and there is nothing to test.
    if (QDateTime(QDate(2022, 3, 22), QTime(0, 0)).isValid())
        GTEST_SKIP() << "no zone data with the skipped hour";
    const QDateTime one(QDate(2022, 3, 22), QTime(1, 0));
    ASSERT_TRUE(one.isValid());
    const QByteArray packet =
        packetOf("{\"name\":\"d\",\"type\":\"datetime\"}",
                 "[\"2022-03-22T00:00:00.000\"],[\"2022-03-22 00:30:00\"],[\"2022-03-22\"],"
                 "[\"2022-03-21T23:59:59.999\"],[\"2022-03-22T01:00:00.000\"]");
    ResultSet rows;
    QString error;
    ASSERT_TRUE(readDataPacket(packet, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.value(0, 0).toDateTime(), one);
    // Equality of date-times compares instants, so the clock time is checked by itself as well.
    EXPECT_EQ(rows.value(0, 0).toDateTime().time(), QTime(1, 0));
    // A skipped time keeps its distance from the start of the gap: 00:30 becomes 01:30, half an
    // hour after one.
    EXPECT_EQ(rows.value(1, 0).toDateTime(), one.addSecs(1800));
    EXPECT_EQ(rows.value(2, 0).toDateTime(), one);
    // The last millisecond before the jump is the instant right before 01:00, although the clock
    // texts lie more than an hour apart.
    EXPECT_EQ(rows.value(3, 0).toDateTime(), one.addMSecs(-1));
    EXPECT_EQ(rows.value(4, 0).toDateTime(), one);
    // The writer reads such a text the same way.
    EXPECT_EQ(writeDataPacket({{QStringLiteral("d"), FieldType::DateTime}},
                              {{QStringLiteral("2022-03-22 00:30:00")}}),
              packetOf("{\"name\":\"d\",\"type\":\"datetime\"}", "[\"2022-03-22T01:30:00.000\"]"));
}

// Many date-times in one reply, each repeated out of order: each comes back as itself.
TEST(DataPacket, ManyRepeatedDateTimesEachComeBackAsThemselves)
{
    const QDateTime first(QDate(2023, 1, 1), QTime(0, 0));
    // 997 and 5 have no common factor, so a stamp recurs only after 4985 numbers. Number 1000 is 3
    // days on with no offset, 2023-01-04 00:00; number 1001 is 4 days and one step of an hour and
    // 7 ms on, 2023-01-05 01:00:00.007.
    const auto stampOf = [&](int i) {
        return first.addDays(i % 997).addMSecs(qint64(i % 5) * 3600007);
    };
    QList<QVariantList> written;
    // 7919 and 5000 have no common factor, so the first 5000 rows meet each number once in mixed
    // order (0, 2919, 838, ...) and the last 1000 rows repeat the first 1000.
    for (int i = 0; i < 6000; ++i)
        written.append({stampOf((i * 7919) % 5000)});
    const QByteArray packet =
        writeDataPacket({{QStringLiteral("d"), FieldType::DateTime}}, written);
    ResultSet rows;
    QString error;
    ASSERT_TRUE(readDataPacket(packet, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.rowCount(), written.size());
    for (int i = 0; i < rows.rowCount(); ++i)
        ASSERT_EQ(rows.value(i, 0).toDateTime(), written[i][0].toDateTime()) << i;
}

// A value under an unknown key is read and passed over, here eight lists deep. Together with the
// test of damaged packets this brackets the limits: 8 levels and 1000 fields are taken, 100 levels
// and 5001 fields are refused.
TEST(DataPacket, NestingAndCountsWithinTheLimitsAreRead)
{
    const QByteArray nested = QByteArray(8, '[') + QByteArray(8, ']');
    // 999 fields with a comma after them and one without make 1000. All have the same name, which
    // is no reason for refusal.
    const QByteArray packet = "{\"packet\":1,\"extra\":" + nested + ",\"fields\":[" +
                              (QByteArray("{\"name\":\"a\",\"type\":\"integer\"},").repeated(999)) +
                              "{\"name\":\"a\",\"type\":\"integer\"}],\"rows\":[]}";
    ResultSet rows;
    QString error;
    ASSERT_TRUE(readDataPacket(packet, &rows, &error)) << error.toStdString();
    EXPECT_EQ(rows.fieldCount(), 1000);
    EXPECT_TRUE(rows.isEmpty());
}

TEST(DataPacket, DamagedPacketsAreRefusedAndLeaveTheSetClosed)
{
    // The six field texts differ only in the type, so a refusal comes from how the row's value
    // fits that type.
    const char* integer = "{\"name\":\"a\",\"type\":\"integer\"}";
    const char* number = "{\"name\":\"a\",\"type\":\"float\"}";
    const char* text = "{\"name\":\"a\",\"type\":\"text\"}";
    const char* date = "{\"name\":\"a\",\"type\":\"datetime\"}";
    const char* flag = "{\"name\":\"a\",\"type\":\"boolean\"}";
    const char* blob = "{\"name\":\"a\",\"type\":\"blob\"}";
    // Each packet has one thing wrong and is otherwise well formed. 9223372036854775808 is one
    // more than the largest qint64. Where keys are added after the rows, chopped(1) first takes
    // off the closing brace.
    struct Case {
        const char* name;
        QByteArray packet;
    } cases[] = {
        {"text in an integer field", packetOf(integer, "[\"1\"]")},
        {"fraction in an integer field", packetOf(integer, "[1.5]")},
        {"integer beyond 64 bits", packetOf(integer, "[9223372036854775808]")},
        {"two signs", packetOf(integer, "[1-2]")},
        {"infinity", packetOf(number, "[inf]")},
        {"number in a text field", packetOf(text, "[1]")},
        {"unclosed text", packetOf(text, "[\"abc]")},
        {"unknown escape", packetOf(text, "[\"a\\qb\"]")},
        {"escape cut off", QByteArray("{\"packet\":1,\"fields\":[") + text + "],\"rows\":[[\"a\\"},
        {"no such month", packetOf(date, "[\"2024-13-01T00:00:00.000\"]")},
        {"not a date", packetOf(date, "[\"2024-01-01X00:00:00.000\"]")},
        {"word in a boolean field", packetOf(flag, "[yes]")},
        {"damaged base64", packetOf(blob, "[\"@@@\"]")},
        {"row too short", packetOf("{\"name\":\"a\",\"type\":\"integer\"},{\"name\":\"b\","
                                   "\"type\":\"integer\"}",
                                   "[1]")},
        {"row too long", packetOf(integer, "[1,2]")},
        {"rows before fields", QByteArray("{\"rows\":[[1]],\"fields\":[") + integer + "]}"},
        {"fields again after rows",
         packetOf(integer, "[1]").chopped(1) + ",\"fields\":[" + integer + "]}"},
        {"text after the packet", packetOf(integer, "[1]") + "x"},
        {"no rows", QByteArray("{\"packet\":1,\"fields\":[") + integer + "]}"},
        {"lone high surrogate", packetOf(text, "[\"\\ud800\"]")},
        {"high surrogate and no low one", packetOf(text, "[\"\\ud800\\u0041\"]")},
        {"sign in an escape", packetOf(text, "[\"\\u+041\"]")},
        {"a million lists deep in an unknown key",
         "{\"packet\":1,\"x\":" + QByteArray(1000000, '[') + QByteArray(1000000, ']') +
             ",\"fields\":[" + integer + "],\"rows\":[]}"},
        {"objects nested deep", "{\"packet\":1,\"x\":" + QByteArray("{\"a\":").repeated(100) + "1" +
                                    QByteArray(100, '}') + ",\"fields\":[" + integer +
                                    "],\"rows\":[]}"},
        {"a million lists deep in a row", packetOf(integer, QByteArray(1000000, '[').constData())},
        {"more fields than a reply may have", "{\"packet\":1,\"fields\":[" +
                                                  (QByteArray(integer) + ",").repeated(5000) +
                                                  integer + "],\"rows\":[]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read a row at a time, the damage is found too, and the packet is closed.
        DataPacketRows stream;
        QString streamError;
        QList<QVariantList> got;
        // Damage ahead of the rows may be told at opening, and damage in or after them while
        // reading. The test takes either, and so checks the error text after the branch.
        if (stream.openBytes(c.packet, &streamError)) {
            EXPECT_FALSE(readBlocks(stream, 1, &got, &streamError));
            EXPECT_FALSE(stream.isOpen());
        }
        EXPECT_FALSE(streamError.isEmpty());

        ResultSet rows;
        // The set is filled with a good packet first. Otherwise the checks for a closed and empty
        // set below would pass on a set that the failed read had not touched.
        ASSERT_TRUE(readDataPacket(packetOf(integer, "[7]"), &rows, nullptr));
        QString error;
        EXPECT_FALSE(readDataPacket(c.packet, &rows, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(rows.isOpen());
        // A failed read may not leave the rows that came before the damage, nor the fields.
        EXPECT_EQ(rows.rowCount(), 0);
        EXPECT_EQ(rows.fieldCount(), 0);
        EXPECT_FALSE(rows.value(0, 0).isValid());
    }
}

// Rows read a block at a time, from memory or from the file, are the rows read whole, however
// large the blocks; what follows the rows in the packet is read too.
TEST(DataPacketRows, BlocksGiveTheRowsOfAWholeRead)
{
    const QList<ResultField> fields = {{QStringLiteral("id"), FieldType::Integer},
                                       {QStringLiteral("name"), FieldType::Text},
                                       {QStringLiteral("at"), FieldType::DateTime},
                                       {QStringLiteral("rate"), FieldType::Float},
                                       {QStringLiteral("on"), FieldType::Boolean}};
    QList<QVariantList> written;
    // Row 9 is 9, null, 2024-01-10 08:00, 2.25, false. The other names hold quotes, which need
    // escaping, and characters of several bytes, so a block's end can fall close to either.
    for (int i = 0; i < 1000; ++i)
        written << QVariantList{
            i, i % 9 == 0 ? QVariant() : QVariant(QStringLiteral("واحد \"%1\" 😀").arg(i)),
            QDateTime(QDate(2024, 1, 1).addDays(i % 40), QTime(8, 0)), i * 0.25, i % 2 == 0};
    const QByteArray many = writeDataPacket(fields, written);
    // The packet with a key after the rows loses its closing brace and gets a list holding the
    // text "]". A reader that only counted brackets would take that text for the end of the list.
    struct Case {
        const char* name;
        QByteArray packet;
    } cases[] = {
        {"a thousand rows", many},
        {"no rows", writeDataPacket(fields, {})},
        {"a key after the rows", many.chopped(1) + ",\"more\":[1,{\"a\":\"]\"}]}"},
        {"blanks between the parts",
         packetOf("{\"name\":\"a\",\"type\":\"integer\"}", " [1] ,\n[2]\t, [3] ") + "\n"},
    };
    const QString path = rztest::testTempDir() + QStringLiteral("/packet_rows.json");
    for (const Case& c : cases) {
        ResultSet whole;
        // The whole read is the reference that each way of streaming is compared with.
        ASSERT_TRUE(readDataPacket(c.packet, &whole, nullptr)) << c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.packet);
        // The stream opens the file by its path, so the bytes must have left this object's buffer
        // before that.
        file.close();
        // 7 does not divide 1000, so the last block is short: 142 blocks of 7 and one of 6. A
        // block of 5000 takes all rows at once, and the next call must then give an empty one.
        for (const bool fromFile : {false, true})
            for (const int block : {1, 7, 256, 5000}) {
                SCOPED_TRACE(testing::Message() << c.name << (fromFile ? " from the file" : "")
                                                << ", blocks of " << block);
                DataPacketRows stream;
                QString error;
                ASSERT_TRUE(fromFile ? stream.openFile(path, &error)
                                     : stream.openBytes(c.packet, &error))
                    << error.toStdString();
                // The fields are known as soon as the packet is open, before the first block.
                ASSERT_EQ(stream.fields().size(), whole.fieldCount());
                EXPECT_EQ(stream.size(), c.packet.size());
                QList<QVariantList> got;
                EXPECT_TRUE(readBlocks(stream, block, &got, &error)) << error.toStdString();
                EXPECT_EQ(got, valuesOf(whole));
                EXPECT_EQ(stream.rowsRead(), whole.rowCount());
                // At the end the position is the full size, so the extra key and the closing line
                // break were consumed as well.
                EXPECT_EQ(stream.position(), c.packet.size());
            }
    }
    QFile::remove(path);
}

// A damage past the first rows is found at the block that holds it: the blocks before it come
// whole, and the packet is then closed.
TEST(DataPacketRows, ADamageFarInIsFoundWhereItStands)
{
    const QList<ResultField> fields = {{QStringLiteral("id"), FieldType::Integer},
                                       {QStringLiteral("name"), FieldType::Text}};
    QList<QVariantList> written;
    for (int i = 0; i < 1000; ++i)
        written << QVariantList{i, QStringLiteral("سطر %1").arg(i)};
    const QByteArray good = writeDataPacket(fields, written);
    // Finds the start of the row by its id. This rests on the writer putting no blank after the
    // bracket; the names hold no bracket, so the match is a row.
    const qsizetype row700 = good.indexOf("[700,");
    ASSERT_GT(row700, 0);
    // The 5 bytes replaced in the first case are "[700,". Cutting at row700 - 1 also drops the
    // comma, so that text ends with the whole of row 699. The last case lacks only the closing
    // brace, after all 1000 rows.
    struct Case {
        const char* name;
        QByteArray packet;
    } cases[] = {
        {"a text where a number belongs", good.left(row700) + "[\"x\"," + good.mid(row700 + 5)},
        {"cut off in a row", good.left(row700 + 8)},
        {"cut off between rows", good.left(row700 - 1)},
        {"a row too long",
         good.left(row700) + "[700,\"a\",1]" + good.mid(good.indexOf(']', row700) + 1)},
        {"no end of the packet", good.chopped(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataPacketRows stream;
        QString error;
        // Opening succeeds although the packet is damaged: the rows have not been looked at by
        // then.
        ASSERT_TRUE(stream.openBytes(c.packet, &error)) << error.toStdString();
        QList<QVariantList> got;
        EXPECT_FALSE(readBlocks(stream, 100, &got, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(stream.isOpen());
        // With blocks of 100, a fault at row 700 stops the block of rows 700 to 799, or the one
        // before it if the reader looks ahead past row 699. At least the rows 0 to 599 have come
        // by then.
        EXPECT_GE(got.size(), 600);
        // What came is an unbroken beginning of the rows written. The ids went in as int and come
        // back as qlonglong, which QVariant's equality treats as equal.
        EXPECT_EQ(got, written.mid(0, got.size()));
    }
}
