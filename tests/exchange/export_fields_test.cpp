/*
 * Checks exported records byte by byte at two levels: single values go through the field writers
 * into a buffer, and whole tables go through ExportTableToDat into a temporary file that is read
 * back. A fixture puts one export layout, one map and three persons into the database; a test then
 * adds the layout fields it needs, exports and compares the result as hex. Fields, conditions and
 * queries are rows in the database, so they have to be written before the export call that reads
 * them. The wizard test reaches the same export through the form's buttons, and the last test runs
 * it on the demo database's own layouts.
 */
#include "byte_helpers.h"
#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/rows.h"
#include "exchange/files/export_fields.h"
#include "exchange/files/export_form.h"
#include "exchange/files/import_fields.h"
#include "exchange/files/import_maps.h"
#include "exchange/files/iran_system.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace exchange;

using rztest::bytes;
using rztest::hex;

namespace
{

// One row of the table below. The text in `what` is printed when the row fails, and `expected`
// holds only the bytes the writer adds, without the marker byte the loop puts in front.
struct WriterCase {
    const char* what;
    TExportField field;
    QVariant value;
    QByteArray expected;
};

} // namespace

TEST(ExportWriters, EveryTypeWritesItsBytes)
{
    const QDate mehr1389(2010, 9, 23);        // Jalali 1389/07/01
    const QDate ordibehesht1401(2022, 4, 23); // Jalali 1401/02/03
    // A null that still carries the QDate type, as a date column would give it. The plain
    // QVariant() used in other rows has no type at all, so both kinds of null are covered.
    const QVariant none(QMetaType(QMetaType::QDate));
    // Binary numbers are stored low byte first and cut to their size: 70000 is 0x11170, so two
    // bytes hold 70 11, and 300 is 0x12C, so one byte holds 2C. Packed numbers put two decimal
    // digits in a byte, filled with zeros and cut on the left: 123456 in two bytes keeps 34 56.
    // Iran System letters are stored last letter first while digits keep their order, and lam with
    // alef shares one byte, so a four-letter word can take three bytes and is padded after
    // conversion.
    const QList<WriterCase> cases = {
        {"text right-aligned", exportField(exportText, 10), QStringLiteral("abc"),
         QByteArray("       abc")},
        {"text cut to its length", exportField(exportText, 10), QStringLiteral("abcdefghijkl"),
         QByteArray("abcdefghij")},
        {"null text is blank", exportField(exportText, 4), QVariant(), QByteArray("    ")},
        {"Persian text in Windows-1256", exportField(exportText, 4), QStringLiteral("سلام"),
         bytes({0xD3, 0xE1, 0xC7, 0xE3})},
        {"Persian yeh written as Arabic yeh", exportField(exportText, 2), QStringLiteral("کی"),
         bytes({0x98, 0xED})},
        {"Iran System text, shorter after conversion", exportField(exportText, 6, true),
         QStringLiteral("سلام"), bytes({' ', ' ', ' ', 0xF4, 0xF2, 0xA8})},
        {"cut before conversion", exportField(exportText, 4, true), QStringLiteral("سلام دنيا"),
         bytes({' ', 0xF4, 0xF2, 0xA8})},
        {"Iran System digits", exportField(exportText, 4, true), QStringLiteral("1390"),
         bytes({0x81, 0x83, 0x89, 0x80})},
        {"packed number", exportField(exportPacked, 3), 12345, bytes({0x01, 0x23, 0x45})},
        {"packed Boolean", exportField(exportPacked, 3), true, bytes({0x00, 0x00, 0x01})},
        {"packed loses leading digits", exportField(exportPacked, 2), 123456, bytes({0x34, 0x56})},
        {"packed sign counts as a zero", exportField(exportPacked, 2), -5, bytes({0x00, 0x05})},
        {"packed text digits", exportField(exportPacked, 2), QStringLiteral("0912"),
         bytes({0x09, 0x12})},
        {"packed null", exportField(exportPacked, 2), QVariant(), bytes({0x00, 0x00})},
        {"packed wider than sixteen digits", exportField(exportPacked, 10), 7,
         bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07})},
        {"int takes the low two bytes", exportField(exportInt, 2), 70000, bytes({0x70, 0x11})},
        {"unsigned int", exportField(exportUnsignedInt, 2), 65535, bytes({0xFF, 0xFF})},
        {"long", exportField(exportLong, 4), 0x01020304, bytes({0x04, 0x03, 0x02, 0x01})},
        {"long of minus one", exportField(exportUnsignedLong, 4), -1,
         bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"long from a number text", exportField(exportLong, 4), QStringLiteral(" 258 "),
         bytes({0x02, 0x01, 0x00, 0x00})},
        {"byte", exportField(exportByte, 1), 300, bytes({0x2C})},
        {"char number is one byte", exportField(exportCharNumber, 1), 7, bytes({0x07})},
        {"unsigned char of null", exportField(exportUnsignedChar, 1), QVariant(), bytes({0x00})},
        {"fixed size whatever the length", exportField(exportLong, 9), 1, bytes({1, 0, 0, 0})},
        {"float", exportField(exportFloat, 4), 1.5, bytes({0x00, 0x00, 0xC0, 0x3F})},
        {"long date", exportField(exportLongDate, 4), mehr1389, bytes({0x4D, 0x97, 0x0D, 0x00})},
        {"long date of a date-time text", exportField(exportLongDate, 4),
         QStringLiteral("2022-04-23T10:30:00"), bytes({0xDB, 0x27, 0x00, 0x00})},
        {"null long date", exportField(exportLongDate, 4), none, bytes({0, 0, 0, 0})},
        {"packed date", exportField(exportPackedDate, 3), QDateTime(mehr1389, QTime(8, 0)),
         bytes({0x89, 0x07, 0x01})},
        {"packed date keeps leading zeros", exportField(exportPackedDate, 3), ordibehesht1401,
         bytes({0x01, 0x02, 0x03})},
        {"null packed date", exportField(exportPackedDate, 3), none, bytes({0, 0, 0})},
        {"packed date before the Jalali table", exportField(exportPackedDate, 3), QDate(1900, 1, 1),
         bytes({0, 0, 0})},
        {"type without a writer", exportField(13, 4), 5, QByteArray()},
    };
    for (const WriterCase& c : cases) {
        // The buffer starts with a byte of its own because writers have to append: one that
        // cleared or overwrote the buffer would lose the X and fail. It also lets the type without
        // a writer be seen to add nothing.
        QByteArray out("X");
        WriteTypedField(c.field, out, c.value);
        EXPECT_EQ(hex(out), hex(QByteArray("X") + c.expected)) << c.what;
    }
    // 890701 and 10203 as numbers.
    EXPECT_EQ(0x0D974D, 890701);
    // A long date is the number made of two-digit Jalali year, month and day. 1401/02/03 gives 1 *
    // 10000 + 2 * 100 + 3 = 10203, stored low byte first as DB 27 00 00; the leading zero of the
    // year is lost here, while the packed date keeps it.
    EXPECT_EQ(0x27DB, 10203);

    // 907 has three digits and two bytes hold four, so it is filled to 0907 and written as 09 07.
    QByteArray packed;
    WritePackedNumber(exportField(exportPacked, 2), packed, 907);
    EXPECT_EQ(hex(packed), hex(bytes({0x09, 0x07})));
    // The field is 12 bytes long with 3 array elements, and one blank covers a single element: 12
    // / 3 = 4 bytes. A blank is made of zero bytes even for a text field, unlike a null text
    // value, which is written as spaces.
    QByteArray blank;
    WriteBlankField(exportField(exportText, 12, false, 3), blank);
    EXPECT_EQ(blank, QByteArray(4, '\0'));
}

// A value that can't be read as the field's type raises ExportValueError instead of being written
// as zero, which lets the table export tell a bad value from a null one.
TEST(ExportWriters, ValuesThatAreNoNumberOrDateAreRefused)
{
    // The three refused writes share this buffer, so the emptiness check at the end covers them
    // all: a writer has to convert the value before it appends anything.
    QByteArray out;
    EXPECT_THROW(WriteTypedField(exportField(exportLong, 4), out, QStringLiteral("x12")),
                 ExportValueError);
    EXPECT_THROW(WriteTypedField(exportField(exportFloat, 4), out, QStringLiteral("abc")),
                 ExportValueError);
    EXPECT_THROW(WriteTypedField(exportField(exportPackedDate, 3), out, QStringLiteral("دیروز")),
                 ExportValueError);
    EXPECT_TRUE(out.isEmpty()); // nothing half-written
}

namespace
{

// An export layout and map of the personnel master, written into the database.
class ExportTableTest : public rztest::DbTest
{
protected:
    // Fixed ids let the inserts below and the tests name the same layout and map without reading
    // ids back from the database.
    static constexpr qint64 kLayout = 7001;
    static constexpr qint64 kMap = 7101;

    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns only from that function, not
        // from this one. Without this check the inserts below would run on a connection that may
        // not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        // A map names its table by the id of the dictionary row in al_tables, so the id is looked
        // up by table name.
        table =
            a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'p_master_1'"))
                .toLongLong();
        // The value 2 in import_export marks an export layout. The column in pkfieldname supplies
        // the key that identifies a record in problem messages and that replaces the code marker
        // in array queries.
        a().exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export, "
                                "pkfieldname, active) VALUES (?, 'خروجي پرسنل', 2, 'f_cod', 1)"),
                 {kLayout});
        // The map's own condition keeps region 77, which selects two of the three persons added
        // below.
        a().exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, "
                                "condition) VALUES (?, 'خروجي', ?, ?, 'f_mna = 77')"),
                 {kMap, kLayout, table});
        // The three persons cover a full row, a row with a null birth date, and a row of region 78
        // that the map's condition must keep out of the file.
        addPerson(990001, QStringLiteral("علي"), QDate(2010, 9, 23), 12, 77);
        addPerson(990002, QStringLiteral("مريم"), QDate(), 3, 77);
        addPerson(990003, QStringLiteral("ديگري"), QDate(), 3, 78);
    }
    // An invalid QDate is stored as SQL NULL, which is how the tests get a person without a birth
    // date. A valid one is stored as midnight of that day.
    void addPerson(qint64 code, const QString& name, const QDate& born, int years, int region)
    {
        a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_bdt, f_sdc, f_mna) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {code, name, born.isValid() ? QVariant(QDateTime(born, QTime(0, 0))) : QVariant(),
                  years, region});
    }
    // A layout field; `column` pairs it in the map when given.
    void addField(qint64 id, int seq, int type, int length, const char* column = nullptr,
                  bool convert = false, int arrlen = 0, const QString& query = QString())
    {
        // The optional SELECT text of an array field is stored in weak_table_name, and a null
        // QString stores NULL there. For arrays the length is that of all elements together, not
        // of one.
        a().exec(QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, "
                                "length, ex_datatype, convertdata, arrlen, weak_table_name) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, kLayout, seq, QStringLiteral("field%1").arg(seq), length, type,
                  convert ? 1 : 0, arrlen, query.isNull() ? QVariant() : QVariant(query)});
        // Without a pairing row the export has no column to read for this field, so the field is
        // written blank unless it has a query of its own.
        if (!column) return;
        // The pairing row reuses the field's id as its own id, so one id per field is enough as
        // long as a test doesn't repeat it. The column is found by its name within the fixture's
        // table.
        a().exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                                "schema_field_id) VALUES (?, ?, (SELECT id FROM al_fields WHERE "
                                "table_id = ? AND field_name = ?), ?)"),
                 {id, kMap, table, QString::fromLatin1(column), id});
    }
    // Runs the export on the fixture's map and returns the whole file. Repeated calls in one test
    // write to the same path, so the returned bytes are those of the latest run. An Abort from the
    // export passes through to the caller, which the test of refused conditions relies on.
    QByteArray exportBytes(ExportResult* result = nullptr, const QString& extra = QString())
    {
        const QString path = dir.filePath(QStringLiteral("out.dat"));
        const ExportResult r = ExportTableToDat(a(), 5, kMap, extra, path, 0);
        if (result) *result = r;
        QFile f(path);
        // ASSERT_TRUE can't be used here, because it returns without a value and this function
        // returns a QByteArray.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Dictionary id of p_master_1, set in SetUp and needed by addField to find columns.
    qint64 table = 0;
    QTemporaryDir dir;
};
RZ_INSTANTIATE_DB_TEST(ExportTableTest);

} // namespace

TEST_P(ExportTableTest, RecordsHoldEveryFieldInLayoutOrder)
{
    // The fields are inserted out of order on purpose: the file has to follow the layout's order,
    // not the order of insertion.
    addField(7203, 3, exportPackedDate, 3, "f_bdt");
    addField(7201, 1, exportLong, 4, "f_cod");
    addField(7202, 2, exportText, 6, "f_nam", true);
    addField(7204, 4, exportInt, 2, "f_sdc");
    addField(7205, 5, exportInt, 2); // no column: blank
    // Two elements from the person's own row: the first is its years, the second is missing.
    addField(7206, 6, exportInt, 4, nullptr, false, 2,
             QStringLiteral(
                 "SELECT f_sdc FROM p_master_1 WHERE f_cod = '@code@' AND f_mna <> @REGIONID@"));
    // The array field above is 4 bytes for 2 elements, so each takes 2 bytes. Its query returns
    // one row, which leaves the second element zero. It also shows that a marker may be lower case
    // and stand in quotes, while the other marker is upper case and bare.
    ExportResult result;
    const QByteArray file = exportBytes(&result);
    EXPECT_EQ(result.records, 2);
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(u'\n').toStdString();
    // One record is 4 + 6 + 3 + 2 + 2 + 4 = 21 bytes with nothing between fields or records.
    // 990001 is 0xF1B31, stored low byte first as 31 1B 0F 00.
    const QByteArray first = bytes({0x31, 0x1B, 0x0F, 0x00})            // 990001
                             + bytes({' ', ' ', ' ', 0xFC, 0xF3, 0xE4}) // "علي" in Iran System
                             + bytes({0x89, 0x07, 0x01}) + bytes({12, 0}) + bytes({0, 0}) +
                             bytes({12, 0, 0, 0});
    // The null birth date becomes three zero bytes instead of shortening the record, and the
    // four-byte name is filled with two spaces on the left.
    const QByteArray second =
        bytes({0x32, 0x1B, 0x0F, 0x00}) + bytes({' ', ' ', 0xF4, 0xFE, 0xA4, 0xF5}) // "مريم"
        + bytes({0, 0, 0}) + bytes({3, 0}) + bytes({0, 0}) + bytes({3, 0, 0, 0});
    EXPECT_EQ(hex(file), hex(first + second));

    // An extra condition narrows the map's own.
    EXPECT_EQ(hex(exportBytes(&result, QStringLiteral("f_cod = 990002"))), hex(second));
    // The extra condition is combined with the map's own, so only the person meeting both is left.
    EXPECT_EQ(result.records, 1);
}

TEST_P(ExportTableTest, AValueThatCannotBeWrittenLeavesItsFieldBlankAndIsReported)
{
    addField(7201, 1, exportLong, 4, "f_cod");
    addField(7202, 2, exportLong, 4, "f_nam"); // a name is no number
    ExportResult result;
    const QByteArray file = exportBytes(&result);
    // Two records of two 4-byte fields make 16 bytes. The refused name still takes up its four
    // bytes; otherwise the fields after it would move and the file could no longer be read by
    // position.
    EXPECT_EQ(file.size(), 16);
    EXPECT_EQ(hex(file.mid(4, 4)), hex(QByteArray(4, '\0')));
    // One problem is reported for each of the two persons. The check is fatal because the lines
    // below index into the list.
    ASSERT_EQ(result.problems.size(), 2);
    // The record is named by the value of the layout's key column, here f_cod, and the field by
    // its layout name.
    EXPECT_TRUE(result.problems[0].contains(QStringLiteral("رکورد : 990001")))
        << result.problems[0].toStdString();
    EXPECT_TRUE(result.problems[0].contains(QStringLiteral("field2")));
}

TEST_P(ExportTableTest, ArrayQueryMarkersAreBoundNotPasted)
{
    // A key that is text with a quote reaches the query as a value.
    a().exec(QStringLiteral("UPDATE al_import_schemas SET pkfieldname = 'f_nam' WHERE id = ?"),
             {kLayout});
    // The doubled quote is SQL's way to write one quote, so the stored name is O'Neil. Pasted into
    // the array query as it is, that quote would end the text early and the query would fail.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'O''Neil' WHERE f_cod = 990002"));
    addField(7201, 1, exportInt, 2, nullptr, false, 1,
             QStringLiteral("SELECT f_sdc FROM p_master_1 WHERE f_nam = @CODE@"));
    ExportResult result;
    // Both persons are found by name: 12 years for the first, 3 for the one with the quote, each
    // in a 2-byte element.
    EXPECT_EQ(hex(exportBytes(&result)), hex(bytes({12, 0, 3, 0})));
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(u'\n').toStdString();

    // A query that fails writes blank elements and says so.
    a().exec(QStringLiteral("UPDATE al_import_schema_fields SET weak_table_name = 'SELECT nothing "
                            "FROM nowhere' WHERE id = 7201"));
    // A failing query doesn't stop the export: both records are written with their 2 bytes blank,
    // and each one adds a problem.
    EXPECT_EQ(hex(exportBytes(&result)), hex(QByteArray(4, '\0')));
    EXPECT_EQ(result.problems.size(), 2);
}

TEST_P(ExportTableTest, SecondFormMapCountsRowsPerPerson)
{
    // The second form's map numbers each person's rows; its new-person field carries 2.
    a().exec(
        QStringLiteral("CREATE TABLE t_form_two (id INTEGER NOT NULL PRIMARY KEY, f_cod INTEGER)"));
    // The table has to be entered in the dictionary as well as created, because the map refers to
    // it by its al_tables id.
    a().exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title) VALUES (9701, "
                            "'t_form_two', 'فرم دو')"));
    a().exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export) VALUES (7002, "
                            "'فرم دو', 2)"));
    a().exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id) VALUES (?, "
                            "'فرم دو', 7002, 9701)"),
             {kFormTwoMapId});
    // Neither field is paired with a column. Their values come from the export itself, which knows
    // the map and both fields by these fixed ids, so other ids would not give the counter.
    a().exec(QStringLiteral(
                 "INSERT INTO al_import_schema_fields (id, schema_id, seq, name, length, "
                 "ex_datatype) VALUES (?, 7002, 1, 'counter', 1, 6), (?, 7002, 2, 'new', 1, 6)"),
             {kPersonCounterFieldId, kNewPersonFieldId});
    const QString path = dir.filePath(QStringLiteral("form2.dat"));
    ExportResult result = ExportTableToDat(a(), 5, kFormTwoMapId, QString(), path, 0);
    // A second form without rows is reported through its own flag, not by an Abort.
    EXPECT_TRUE(result.emptyFormTwo);
    EXPECT_EQ(QFile(path).size(), 0);

    // Inserted out of order: the export reads them by person, then id.
    a().exec(QStringLiteral(
        "INSERT INTO t_form_two (id, f_cod) VALUES (5, 8), (1, 7), (3, 7), (2, 7), (9, 9)"));
    result = ExportTableToDat(a(), 5, kFormTwoMapId, QString(), path, 0);
    EXPECT_FALSE(result.emptyFormTwo);
    EXPECT_EQ(result.records, 5);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each row gives two bytes, the counter and then 2. Person 7 has rows 1, 2 and 3 and gives 1
    // 2, 2 2, 3 2; the counter then starts again at 1 for person 8 and for person 9. Without
    // sorting by person the count would break on the mixed insert order.
    EXPECT_EQ(hex(f.readAll()), hex(bytes({1, 2, 2, 2, 3, 2, 1, 2, 1, 2})));
}

TEST_P(ExportTableTest, UnknownMapAndUnwritableFileAreRefused)
{
    addField(7201, 1, exportLong, 4, "f_cod");
    EXPECT_THROW(
        ExportTableToDat(a(), 5, 424242, QString(), dir.filePath(QStringLiteral("x.dat")), 0),
        Abort);
    // The folder is missing, and opening a file for writing doesn't create folders, so the export
    // has to stop with an Abort.
    EXPECT_THROW(
        ExportTableToDat(a(), 5, kMap, QString(), dir.filePath(QStringLiteral("no/such/x.dat")), 0),
        Abort);
}

TEST_P(ExportTableTest, AConditionHidingMoreStatementsIsRefusedAndLeavesTheRows)
{
    addField(7201, 1, exportLong, 4, "f_cod");
    // The second condition has a semicolon inside quotes before the real one. The check has to
    // tell a quoted character from a statement separator and still find the separator that follows
    // it.
    for (const QString& condition :
         {QStringLiteral("1=1; COMMIT; DELETE FROM p_master_1; SELECT * FROM p_master_1 WHERE 1=1"),
          QStringLiteral("f_mna = 77 AND f_nam <> ';' ; DELETE FROM p_master_1")}) {
        a().exec(QStringLiteral("UPDATE al_import_maps SET condition = ? WHERE id = ?"),
                 {condition, kMap});
        // The message is checked as well as the type, so that an Abort raised for some other
        // reason doesn't count as the refusal meant here.
        try {
            exportBytes();
            ADD_FAILURE() << "exported: " << condition.toStdString();
        } catch (const Abort& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("بيش از يک دستور")))
                << e.message().toStdString();
        }
        // All three persons are still there, so neither DELETE was carried out before the refusal.
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_master_1")).toInt(), 3);
    }
    // A trailing comment of a condition ends at its line.
    a().exec(QStringLiteral("UPDATE al_import_maps SET condition = ? WHERE id = ?"),
             {QStringLiteral("f_mna = 77 -- the region's persons"), kMap});
    // The stored condition ends in a line comment. If the extra condition were joined to it on the
    // same line, it would become part of the comment and two records would come out instead of
    // one.
    ExportResult result;
    exportBytes(&result, QStringLiteral("f_cod = 990002"));
    EXPECT_EQ(result.records, 1);
}

TEST_P(ExportTableTest, EveryInexactTextIsListedAndItsBytesStayAsTheCodePageGivesThem)
{
    addField(7201, 1, exportLong, 4, "f_cod");
    addField(7202, 2, exportText, 12, "f_nam", true); // Iran System
    addField(7203, 3, exportText, 6, "f_fam", false); // Windows-1256
    const QString first = QStringLiteral("مؤسسه تأمین");
    const QString second = QStringLiteral("إبراهیم «؟»");
    // Of these two characters only the Greek letter has no place in Windows-1256, so the report
    // for this field names it alone.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = ?, f_fam = ? WHERE f_cod = 990001"),
             {first, QStringLiteral("ΩA")});
    // Seven digits go into a field of six, so this line of the report is about the cut and not
    // about a character.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = ?, f_fam = ? WHERE f_cod = 990002"),
             {second, QStringLiteral("۱۲۳۴۵۶۷")});
    ExportResult result;
    const QByteArray file = exportBytes(&result);
    // A record is 4 + 12 + 6 = 22 bytes. The offsets below depend on it: the first name starts at
    // 4 and the second at 22 + 4 = 26.
    ASSERT_EQ(file.size(), 2 * 22);
    // The bytes are the code page's, whatever the report says.
    EXPECT_EQ(hex(file.mid(4, 12)), hex(textToIranSystem(first).rightJustified(12, ' ')));
    EXPECT_EQ(hex(file.mid(26, 12)), hex(textToIranSystem(second).rightJustified(12, ' ')));
    const QString report = result.problems.join(u'\n');
    // The expected report in its order: by record, then by field. `says` lists the fragments one
    // line has to contain, because a field's doubtful characters are gathered in a single line; a
    // replaced character is named together with what is written in its place.
    struct Line {
        const char* record;
        const char* field;
        QStringList says;
    } const lines[] = {
        {"990001", "field2", {QStringLiteral("«ؤ»"), QStringLiteral("«أ»")}},
        {"990001", "field3", {QStringLiteral("«Ω»")}},
        {"990002",
         "field2",
         {QStringLiteral("«إ»"), QStringLiteral("«؟»"), QStringLiteral("««» به صورت «ص»")}},
        {"990002", "field3", {QStringLiteral("پس از 6 نويسه بريده شد")}},
    };
    ASSERT_EQ(result.problems.size(), int(std::size(lines))) << report.toStdString();
    for (int i = 0; i < result.problems.size(); ++i) {
        const QString& line = result.problems[i];
        EXPECT_TRUE(line.contains(QLatin1String(lines[i].record))) << line.toStdString();
        // The field's name stands in parentheses in the message, so the match includes them.
        EXPECT_TRUE(line.contains(QStringLiteral("(%1)").arg(QLatin1String(lines[i].field))))
            << line.toStdString();
        for (const QString& s : lines[i].says)
            EXPECT_TRUE(line.contains(s)) << line.toStdString() << " lacks " << s.toStdString();
    }
}

TEST_P(ExportTableTest, WizardWalksToTheFileAndWritesIt)
{
    addField(7201, 1, exportLong, 4, "f_cod");
    addField(7202, 2, exportInt, 2, "f_sdc");
    foundation::Session s;
    s.RegionId = 5;
    s.UserId = 1;
    s.IsAdmin = true; // the province's export, every region's rows
    TExportFrm form(a(), s);
    const QString path = dir.filePath(QStringLiteral("wizard.dat"));
    // Stands in for the file dialog, which would otherwise wait for a user; it has to be set
    // before the choose button is clicked.
    form.chooseFile = [&] { return path; };
    form.OpenExportTables();
    form.show();
    ASSERT_EQ(form.QTables->recordCount(), 1);
    EXPECT_EQ(form.QTables->value(QStringLiteral("table_name")).toString(),
              QStringLiteral("p_master_1"));
    EXPECT_FALSE(form.btnBack->isEnabled());
    // Screenshots are taken only when this environment variable names a folder, so an ordinary run
    // writes none.
    const auto shootTo = QString::fromLocal8Bit(qgetenv("REZ_SCREENSHOT_DIR"));
    const auto shoot = [&](const char* name) {
        if (shootTo.isEmpty()) return;
        QDir().mkpath(shootTo);
        form.grab().save(QDir(shootTo).filePath(QLatin1String(name)));
    };
    shoot("export_form_tables.png");
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    EXPECT_EQ(form.pages->currentIndex(), 1);
    shoot("export_form_maps.png");
    ASSERT_EQ(form.QMaps->recordCount(), 1);
    EXPECT_EQ(form.QMaps->value(QStringLiteral("schema_name")).toString(),
              QStringLiteral("خروجي پرسنل"));
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    EXPECT_EQ(form.pages->currentIndex(), 2);
    // The third page is the last one: there is nothing to go on to, and saving takes the place of
    // Next.
    EXPECT_FALSE(form.btnNext->isEnabled());
    EXPECT_TRUE(form.btnBack->isEnabled());
    EXPECT_TRUE(form.btnSave->isEnabled());
    QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
    EXPECT_EQ(form.edFileName->text(), path);
    shoot("export_form.png");

    // An existing file is kept unless the user agrees to replace it.
    {
        // The block closes the file before the export looks at it, so the old contents are on disk
        // by then.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QString asked;
    // The answer has to be arranged before the click, since the click doesn't return while the
    // message box is open. Escape counts as declining.
    answerNextModal([&](QWidget* box) {
        for (QLabel* l : box->findChildren<QLabel*>())
            asked += l->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    EXPECT_EQ(asked, QStringLiteral("فايل وجود دارد . آيا جايگزين شود"));
    EXPECT_TRUE(form.isVisible());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old"));
    // The same QFile is opened again after the second save, and opening one that is already open
    // fails.
    file.close();

    QStringList seen;
    // Held in a std::function so that it can pass itself on for a second box: the first asks about
    // replacing the file, the second tells the number of records.
    const std::function<void(QWidget*)> answer = [&](QWidget* box) {
        QString text;
        for (QLabel* l : box->findChildren<QLabel*>())
            text += l->text();
        seen << text;
        // Buttons are found by caption; the ampersand that marks the shortcut key is removed
        // before comparing.
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text().remove(u'&') == QStringLiteral("بلي")) b->click();
        // Arranged while the first box is still being handled, because the second one opens before
        // the save click returns. Escape then closes a box that the button did not.
        if (seen.size() == 1) answerNextModal(answer);
        if (box->isVisible()) QTest::keyClick(box, Qt::Key_Escape);
    };
    answerNextModal(answer);
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1], QStringLiteral("تعداد رکورد ذخيره شده : 2"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two records of 4 + 2 bytes. An administrator's export still keeps to the map's condition, so
    // the person of region 78 is missing here too.
    EXPECT_EQ(hex(file.readAll()),
              hex(bytes({0x31, 0x1B, 0x0F, 0x00, 12, 0, 0x32, 0x1B, 0x0F, 0x00, 3, 0})));
    EXPECT_EQ(form.progress->value(), 2);
}

namespace
{
class DemoExportTest : public rztest::DemoDbTest
{
};
} // namespace
RZ_INSTANTIATE_DB_TEST(DemoExportTest);

TEST_P(DemoExportTest, TheDemoDatabaseExportsItsPersonnelAndUnits)
{
    foundation::Session s;
    s.RegionId = rztest::demo::kRegion;
    TExportFrm form(a(), s);
    form.OpenExportTables();
    form.show();
    ASSERT_EQ(form.QTables->recordCount(), 2) << "the personnel master and the units";
    QTemporaryDir dir;
    int types = 0;
    // Ids of the demo's two export maps. The query below checks that each belongs to a layout with
    // import_export 2 before it is exported.
    for (const qint64 map : {2, 3}) {
        const QString path = dir.filePath(QStringLiteral("demo%1.dat").arg(map));
        const db::Rows m =
            a().query(QStringLiteral("SELECT m.table_id, s.pkfieldname FROM al_import_maps m JOIN "
                                     "al_import_schemas s ON s.id = m.schema_id WHERE m.id = ? AND "
                                     "s.import_export = 2"),
                      {map});
        ASSERT_EQ(m.size(), 1) << map;
        // The record length is worked out from the layout, so the check still holds when a demo
        // field is added or resized.
        const int record =
            a().scalar(QStringLiteral("SELECT SUM(f.length) FROM al_import_schema_fields f "
                                      "JOIN al_import_maps m ON m.schema_id = f.schema_id "
                                      "WHERE m.id = ?"),
                       {map})
                .toInt();
        const ExportResult result = ExportTableToDat(a(), 1301, map, QString(), path, 0);
        EXPECT_GT(result.records, 0) << map;
        EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(u'\n').toStdString();
        // The size has to be an exact multiple: the file has no header and no separators, and each
        // record is written in full even when values are null.
        EXPECT_EQ(QFileInfo(path).size(), qint64(result.records) * record) << map;
    }
    types =
        a().scalar(QStringLiteral(
                       "SELECT COUNT(DISTINCT f.ex_datatype) FROM al_import_schema_fields f "
                       "JOIN al_import_schemas s ON s.id = f.schema_id WHERE s.import_export = 2"))
            .toInt();
    EXPECT_EQ(types, 12) << "every export type is shown by the demo layouts";

    // The wizard: a table, its map and the save button.
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    EXPECT_EQ(form.QMaps->recordCount(), 1);
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    EXPECT_TRUE(form.btnSave->isEnabled());
    if (const QString shot = qEnvironmentVariable("REZ_SCREENSHOT_DIR"); !shot.isEmpty())
        form.grab().save(shot + QStringLiteral("/export_demo.png"));
}
