/*
 * Checks import layouts and maps loaded from the database against the demo personnel file, and the
 * storing of array fields in tables of their own. TImportFieldList loads a layout by its schema
 * id, and TImportMapList needs that list to pair layout fields with the columns of the target
 * table. The readers see the record chosen by the last SetRecordOffsets call, so that call must
 * come before the reads. The map and array tests first add the rows and tables they need.
 */
#include "db/connection.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_fields.h"
#include "exchange/files/import_maps.h"
#include "server/demo/demo_data_import.h"
#include "support/db_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace exchange;

namespace
{

class ImportLayoutTest : public rztest::DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(ImportLayoutTest);

// Writes the demo file into a directory of its own and keeps it open for reading. dir comes before
// file, so the file is closed before the directory is deleted.
struct DemoFile {
    QTemporaryDir dir;
    QFile file;
    DemoFile()
    {
        const QString path = dir.filePath(QLatin1String(kDemoPersonnelFileName));
        // EXPECT, not ASSERT: the ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(writeDemoPersonnelDat(path));
        file.setFileName(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    }
};

// Compares names exactly and returns the first match, or -1 when there is none.
int fieldIndex(const TImportFieldList& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return -1;
}

} // namespace

TEST_P(ImportLayoutTest, DemoLayoutReadsTheDemoFile)
{
    TImportFieldList fields(a(), server::kDemoPersonnelSchemaId);
    ASSERT_EQ(fields.size(), 11);
    EXPECT_EQ(fields.RecordLength, 95);
    EXPECT_EQ(fields.pkfieldname, QStringLiteral("f_cod"));
    EXPECT_EQ(fields[0].seq, 1);

    DemoFile demo;
    EXPECT_EQ(demo.file.size() % fields.RecordLength, 0);
    EXPECT_EQ(demo.file.size() / fields.RecordLength, 5);

    // Returns a reference into fields, so a later SetRecordOffsets also moves the field it refers
    // to. An unknown name fails the test, and qMax then turns -1 into 0 so that the list is not
    // indexed out of range.
    const auto at = [&](const char16_t* name) -> const TImportField& {
        const int i = fieldIndex(fields, QString::fromUtf16(name));
        EXPECT_GE(i, 0);
        return fields[qMax(i, 0)];
    };
    // Record 2 is the third person; the result is the end of that record, 285.
    EXPECT_EQ(fields.SetRecordOffsets(2), 3 * 95);
    EXPECT_EQ(ReadInt64(at(u"كد پرسنلي"), demo.file), 1004);
    EXPECT_EQ(ReadText(at(u"نام"), demo.file), QStringLiteral("پيمان"));
    // A final yeh brings its own space back beside the stored one.
    EXPECT_EQ(ReadText(at(u"نام خانوادگي"), demo.file), QStringLiteral("کاظمي  نيا"));
    EXPECT_EQ(ReadText(at(u"نام پدر"), demo.file), QStringLiteral("يوسف"));
    // Read as text because a number would lose the leading zeros.
    EXPECT_EQ(ReadText(at(u"شماره ملي"), demo.file), QStringLiteral("0034567890"));
    EXPECT_EQ(ReadText(at(u"شماره شناسنامه"), demo.file), QStringLiteral("90217"));
    EXPECT_EQ(ReadInteger(at(u"كد منطقه"), demo.file), 1302);
    EXPECT_EQ(ReadDate(at(u"تاريخ تولد"), demo.file), QDate(1988, 11, 30));
    EXPECT_EQ(ReadText(at(u"تاريخ تولد"), demo.file), QStringLiteral("1988/11/30"));
    EXPECT_EQ(ReadInteger(at(u"جنسيت"), demo.file), 1);
    EXPECT_TRUE(ReadBoolean(at(u"شاغل"), demo.file));
    EXPECT_EQ(ReadText(at(u"شاغل"), demo.file), QStringLiteral("1")); // 'Y' (0x59) is above 0
    EXPECT_EQ(ReadInteger(at(u"سنوات خدمت"), demo.file), 11);

    fields.SetRecordOffsets(3);
    EXPECT_FALSE(ReadBoolean(at(u"شاغل"), demo.file));
    EXPECT_EQ(ReadText(at(u"نام پدر"), demo.file), QStringLiteral("محمدعلي"));
    fields.SetRecordOffsets(4);
    // The ZWNJ became a space, and the space after the final heh comes back as well.
    EXPECT_EQ(ReadText(at(u"نام خانوادگي"), demo.file), QStringLiteral("ژاله  وند"));
}

TEST_P(ImportLayoutTest, DemoMapPairsEveryLayoutField)
{
    TImportFieldList fields(a(), server::kDemoPersonnelSchemaId);
    TImportMapList byIndex(a(), false, fields, server::kDemoPersonnelMapId);
    ASSERT_EQ(byIndex.size(), 11);
    for (int i = 0; i < byIndex.size(); ++i) {
        EXPECT_FALSE(byIndex[i].IsSequence);
        EXPECT_EQ(byIndex[i].SchemaField, i); // field i is paired in layout order
    }
    EXPECT_EQ(byIndex[0].field_name, QStringLiteral("f_cod"));
    EXPECT_EQ(byIndex[7].field_name, QStringLiteral("f_bdt"));
    // With true, SchemaField holds the id of the layout field instead of its position in the list.
    TImportMapList byId(a(), true, fields, server::kDemoPersonnelMapId);
    EXPECT_EQ(byId[7].SchemaField, fields[7].id);
}

TEST_P(ImportLayoutTest, MapRowsConditionsAndSequences)
{
    // A map onto the layout table itself, whose id column has a sequence.
    const qint64 table =
        a().scalar(
               QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'al_import_schemas'"))
            .toLongLong();
    const auto column = [&](const char* name) {
        return a().scalar(
            QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND field_name = ?"),
            {table, QString::fromLatin1(name)});
    };
    a().exec(
        QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, import_type) "
                       "VALUES (7, 'm', 1, ?, 1)"),
        {table});
    const QString pair = QStringLiteral(
        "INSERT INTO al_import_map_fields (id, map_id, field_id, schema_field_id, condition) "
        "VALUES (?, 7, ?, ?, ?)");
    a().exec(pair, {71, column("name"), 2, QVariant()});
    a().exec(pair, {72, column("active"), 0, QStringLiteral("DEFAULT=1")});
    a().exec(pair, {73, column("filename"), 0, QVariant()});      // nothing to load
    a().exec(pair, {74, column("pkfieldname"), 999, QVariant()}); // no such layout field

    TImportFieldList fields(a(), server::kDemoPersonnelSchemaId);
    TImportMapList maps(a(), false, fields, 7);
    // Four rows went in and four entries come out, but not the same four. Row 74 is dropped
    // because no layout field has the id 999, and an entry for the id column is added at the end,
    // since its value comes from a sequence.
    ASSERT_EQ(maps.size(), 4);
    EXPECT_EQ(maps[0].field_name, QStringLiteral("name"));
    EXPECT_EQ(maps[0].SchemaField, 1); // layout field id 2 is the second field
    EXPECT_EQ(maps[1].field_name, QStringLiteral("active"));
    EXPECT_EQ(maps[1].SchemaField, 0);
    EXPECT_EQ(maps[1].condition, QStringLiteral("DEFAULT=1"));
    EXPECT_EQ(maps[2].SchemaField, 0);
    EXPECT_EQ(maps[3].field_name, QStringLiteral("id"));
    EXPECT_TRUE(maps[3].IsSequence);
    EXPECT_EQ(maps[3].sequence, QStringLiteral("ALSCHEMA"));

    // A map that names the sequence column itself gets no sequence entry.
    a().exec(pair, {75, column("id"), 1, QVariant()});
    // Rows 71, 72, 73 and 75 remain; row 75 supplies the id column, so no entry is added.
    TImportMapList named(a(), false, fields, 7);
    ASSERT_EQ(named.size(), 4);
    for (const TImportMap& m : named.maps)
        EXPECT_FALSE(m.IsSequence);
}

TEST_P(ImportLayoutTest, ArrayFieldsAreStoredBoundAndKeyed)
{
    a().exec(
        QStringLiteral("CREATE TABLE t_weak_items (inx INTEGER, prs_id BIGINT, val VARCHAR(50))"));
    a().exec(
        QStringLiteral("CREATE TABLE t_weak_texts (inx INTEGER, prs_id BIGINT, val VARCHAR(50))"));
    TImportFieldList fields;
    TImportField plain;
    plain.length = 2;
    plain.in_datatype = inInt;
    plain.ex_datatype = exInt;
    fields.append(plain);
    TImportField array;
    // The length covers the whole array: 12 bytes in 3 elements make 4 bytes each. The quoted
    // field below has 6 / 2 = 3 bytes for each text.
    array.length = 12;
    array.arrLen = 3;
    array.in_datatype = inInt;
    array.ex_datatype = exLong;
    array.weak_table_name = QStringLiteral("t_weak_items");
    array.weak_table_pk = QStringLiteral("prs_id");
    array.weak_table_value = QStringLiteral("val");
    fields.append(array);
    TImportField quoted = array; // text elements holding a quote
    quoted.length = 6;
    quoted.arrLen = 2;
    quoted.in_datatype = inString;
    quoted.ex_datatype = exChar;
    quoted.weak_table_name = QStringLiteral("t_weak_texts");
    fields.append(quoted);
    TImportField broken = array; // names that are no identifiers are never used
    broken.weak_table_name = QStringLiteral("t_weak_items; DELETE FROM al_users");
    fields.append(broken);
    TImportField missing = array; // a table that does not exist: ignored
    missing.weak_table_name = QStringLiteral("t_no_such_table");
    fields.append(missing);

    QByteArray record("\x01\x00", 2);
    // Three elements, low byte first: 7, 0 and 9. The explicit length keeps the NUL bytes, at
    // which a plain literal would end.
    record += QByteArray("\x07\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00", 12);
    record += QByteArray("a'b0  ", 6);
    // The bytes for the two unusable tables are not zero, so their elements are not skipped merely
    // for being 0.
    record += QByteArray(12, '\x05');
    record += QByteArray(12, '\x05');
    // The buffer reads record itself, not a copy, so the byte changed further down is seen by the
    // later calls.
    QBuffer buffer(&record);
    buffer.open(QIODevice::ReadOnly);
    fields.SetRecordOffsets(0);

    const auto stored = [&](const QString& table = QStringLiteral("t_weak_items")) {
        db::Rows rows = a().query(
            QStringLiteral("SELECT inx, prs_id, val FROM %1 ORDER BY prs_id, inx").arg(table));
        QStringList out;
        for (int i = 0; i < rows.size(); ++i)
            out << rows[i].text(QStringLiteral("inx")) + u'|' +
                       rows[i].text(QStringLiteral("prs_id")) + u'|' +
                       rows[i].text(QStringLiteral("val"));
        return out;
    };
    // Counted before and after, as the broken table name would empty al_users if it ever reached
    // the database as SQL.
    const qint64 users = a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_users")).toLongLong();
    {
        // The table that does not exist must not spoil the transaction: the rows of the other
        // fields have to be there after the commit.
        db::Tx tx(a());
        EXPECT_EQ(ReadArrayFields(fields, buffer, a(), QStringLiteral("p_master_2"),
                                  QStringLiteral("1004")),
                  4);
        tx.commit();
    }
    // The 0 element is not stored; "0  " is no 0.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1|1004|7"), QStringLiteral("3|1004|9")}));
    EXPECT_EQ(stored(QStringLiteral("t_weak_texts")),
              (QStringList{QStringLiteral("1|1004|a'b"), QStringLiteral("2|1004|0  ")}));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_users")).toLongLong(), users);

    // Again for another table: the elements are updated in place, not added twice.
    record[2] = '\x08';
    // Bytes 0 and 1 belong to the plain field, so byte 2 is the low byte of the first element,
    // which goes from 7 to 8. Its row is found again by inx and prs_id.
    EXPECT_EQ(
        ReadArrayFields(fields, buffer, a(), QStringLiteral("p_master_2"), QStringLiteral("1004")),
        4);
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1|1004|8"), QStringLiteral("3|1004|9")}));
    EXPECT_EQ(stored(QStringLiteral("t_weak_texts")).size(), 2);

    // The personnel master's elements are always inserted.
    EXPECT_EQ(
        ReadArrayFields(fields, buffer, a(), QStringLiteral("P_MASTER_1"), QStringLiteral("1005")),
        4);
    // 1005 is a new owner, so its two rows join the two of 1004 in both tables.
    EXPECT_EQ(stored().size(), 4);
    EXPECT_EQ(stored(QStringLiteral("t_weak_texts")).size(), 4);
}
