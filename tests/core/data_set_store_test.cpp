// The rows of a data set as it keeps them: typed columns read straight from the query, values
// the kind does not take kept as read, rows of their own after a change, bookmarks per read.
#include "core/data_set.h"
#include "db/connection.h"
#include "support/db_fixture.h"

#include <QDateTime>

using namespace rztest;

class DataSetStoreTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(DataSetStoreTest);

TEST_P(DataSetStoreTest, ValuesComeBackWithTheirKindsNullsAndEmptyTexts)
{
    a().exec(
        QStringLiteral("CREATE TABLE t_store (id INTEGER PRIMARY KEY, n INTEGER, f NUMERIC(10,2), "
                       "t VARCHAR(50), d TIMESTAMP, b INTEGER)"));
    const QDateTime day(QDate(2025, 3, 21), QTime(8, 30));
    const QVariantList rows[] = {
        {1, 42, 2.5, QStringLiteral("نام يک"), day, 1},
        {2, QVariant(), QVariant(), QString(QLatin1String("")), QVariant(), 0},
        {3, -7, 0.25, QStringLiteral("Latin and فارسي"), day.addDays(400), QVariant()},
    };
    for (const QVariantList& r : rows)
        a().exec(
            QStringLiteral("INSERT INTO t_store (id, n, f, t, d, b) VALUES (?, ?, ?, ?, ?, ?)"), r);
    DataSet ds(
        a(), QStringLiteral("SELECT id, n, f, t, d, b, t AS t_as_number FROM t_store ORDER BY id"));
    ds.setUpdateTable(QStringLiteral("t_store")); // kinds from the catalogue
    ds.setFieldKind(QStringLiteral("b"), FieldKind::Boolean);
    ds.setFieldKind(QStringLiteral("t_as_number"), FieldKind::Integer);
    ds.open();
    ASSERT_EQ(ds.recordCount(), 3);
    const auto at = [&](int row, const char* field) {
        return ds.value(row, ds.fieldIndex(QLatin1String(field)));
    };

    EXPECT_EQ(at(0, "n"), QVariant(qlonglong(42)));
    EXPECT_EQ(at(0, "f").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(at(0, "f").toDouble(), 2.5);
    EXPECT_EQ(at(0, "t"), QVariant(QStringLiteral("نام يک")));
    EXPECT_EQ(at(0, "d").toDateTime(), day);
    EXPECT_EQ(at(0, "b"), QVariant(true));
    EXPECT_EQ(at(2, "n"), QVariant(qlonglong(-7)));
    EXPECT_EQ(at(2, "d").toDateTime(), day.addDays(400));
    EXPECT_EQ(at(2, "t"), QVariant(QStringLiteral("Latin and فارسي")));

    // Nulls are nulls of the column's kind; an empty text is empty, not null.
    for (const char* field : {"n", "f", "d"}) {
        EXPECT_TRUE(at(1, field).isNull()) << field;
        EXPECT_TRUE(at(1, field).isValid()) << field;
    }
    EXPECT_TRUE(at(2, "b").isNull());
    EXPECT_EQ(at(1, "n").typeId(), QMetaType::LongLong);
    EXPECT_FALSE(at(1, "t").isNull());
    EXPECT_EQ(at(1, "t").toString(), QString());

    // A text in a number column is kept as it was read.
    EXPECT_EQ(at(0, "t_as_number"), QVariant(QStringLiteral("نام يک")));
    EXPECT_TRUE(at(1, "t_as_number").isNull());

    // Sorting and locating read the same values.
    ds.setSort(QStringLiteral("n"));
    EXPECT_TRUE(ds.value(0, ds.fieldIndex(QStringLiteral("n"))).isNull());
    EXPECT_EQ(ds.value(1, ds.fieldIndex(QStringLiteral("n"))).toLongLong(), -7);
    EXPECT_TRUE(ds.locate(QStringLiteral("t"), QStringLiteral("Latin and فارسي")));
    EXPECT_EQ(ds.value(QStringLiteral("id")).toInt(), 3);
}

TEST_P(DataSetStoreTest, ChangedRowsKeepTheirValuesAndBookmarksBelongToOneRead)
{
    DataSet ds(a());
    ds.setTable(QStringLiteral("p_states"));
    ds.open();
    const int before = ds.recordCount();
    ASSERT_GE(before, 1);
    const Bookmark first = ds.bookmark();

    ds.append();
    ds.set(QStringLiteral("id"), 9001);
    ds.set(QStringLiteral("name"), QStringLiteral("استان آزمون"));
    ds.post();
    const Bookmark added = ds.bookmark();
    EXPECT_EQ(ds.value(QStringLiteral("name")).toString(), QStringLiteral("استان آزمون"));

    // An edit that is cancelled leaves the row as posted.
    ds.set(QStringLiteral("name"), QStringLiteral("نام ديگر"));
    ds.cancel();
    EXPECT_EQ(ds.value(QStringLiteral("name")).toString(), QStringLiteral("استان آزمون"));

    // A removed row is gone; the other rows keep their bookmarks.
    ASSERT_TRUE(ds.gotoBookmark(first));
    const QVariant firstId = ds.value(QStringLiteral("id"));
    ASSERT_TRUE(ds.gotoBookmark(added));
    ds.remove();
    EXPECT_EQ(ds.recordCount(), before);
    EXPECT_EQ(ds.rowOfBookmark(added), -1);
    ASSERT_TRUE(ds.gotoBookmark(first));
    EXPECT_EQ(ds.value(QStringLiteral("id")), firstId);

    // A new read makes new bookmarks.
    ds.refresh();
    EXPECT_EQ(ds.rowOfBookmark(first), -1);
    EXPECT_EQ(ds.value(QStringLiteral("id")), firstId);
    EXPECT_NE(ds.bookmark(), 0u);
}

TEST_P(DataSetStoreTest, RowsOfARowSourceAreKeptAlike)
{
    DataSet ds(a());
    ds.setRowSource([] {
        db::Rows rows;
        rows.columns = {QStringLiteral("code"), QStringLiteral("title")};
        rows.values = {{qlonglong(5), QStringLiteral("پنج")}, {QVariant(), QVariant()}};
        return rows;
    });
    ds.setFieldKind(QStringLiteral("code"), FieldKind::Integer);
    ds.open();
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.value(0, 0), QVariant(qlonglong(5)));
    EXPECT_EQ(ds.value(0, 1), QVariant(QStringLiteral("پنج")));
    EXPECT_TRUE(ds.value(1, 0).isNull());
    EXPECT_TRUE(ds.value(1, 1).isNull());
}
