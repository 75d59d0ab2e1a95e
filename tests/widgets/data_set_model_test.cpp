/*
 * Drives DataSetModel and DataSetMapper over real tables, comparing what the view or widgets show
 * with what the database holds. Each test fills or opens a table, opens the DataSet and only then
 * attaches the model or mapper. Edits travel from the model or widget into the DataSet, and reach
 * the table only when the test posts. A refused change must come back as an actionFailed signal
 * carrying the message, so spies are attached before the first edit.
 */
#include "core/abort.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "db/values.h"
#include "support/db_fixture.h"
#include "widgets/data_set_mapper.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace rztest;

class DataSetModelTest : public DemoDbTest
{
protected:
    // Row i gets type T followed by i, a date i % 30 days after 2024-03-20, and online i % 2. Row
    // 7, for example, is T7, 2024-03-27, online 1; the tests below rely on this pattern.
    void fillLogs(int n)
    {
        db::Tx tx(a());
        for (int i = 0; i < n; ++i)
            a().exec(QStringLiteral("INSERT INTO al_logs (type, logdate, online) VALUES (?, ?, ?)"),
                     {QStringLiteral("T%1").arg(i), QDate(2024, 3, 20).addDays(i % 30), i % 2});
        tx.commit();
    }
};
RZ_INSTANTIATE_DB_TEST(DataSetModelTest);

TEST_P(DataSetModelTest, HandsRowsToTheViewInChunks)
{
    fillLogs(1000);
    DataSet ds(a(), QStringLiteral("SELECT * FROM al_logs ORDER BY id"), {}, 916);
    ds.open();
    DataSetModel model(&ds);
    EXPECT_EQ(model.rowCount(), DataSetModel::kChunk);
    EXPECT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 2 * DataSetModel::kChunk);
    // Jumping to row 999 makes the model load everything up to it without fetchMore, which is why
    // nothing is left to fetch afterwards.
    ds.last(); // the current row must be in the view
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_FALSE(model.canFetchMore({}));
    // Types run from T0 to T999 without repeats, so exactly one row matches and the model has to
    // shrink from 1000 rows.
    ds.setFilter(
        FilterConditions({{false, QStringLiteral("type"), FilterOp::Equal, QStringLiteral("T7")}}));
    ds.setFiltered(true);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_P(DataSetModelTest, DatesShowAsJalaliAndFlagsAsCheckBoxes)
{
    fillLogs(1);
    a().exec(QStringLiteral("INSERT INTO al_logs (type, logdate) VALUES ('timed', ?)"),
             {QDateTime(QDate(2024, 3, 20), QTime(14, 5))});
    DataSet ds(a(), QStringLiteral("SELECT * FROM al_logs ORDER BY id"), {}, 916);
    ds.setUpdateTable(QStringLiteral("al_logs"));
    ds.open();
    DataSetModel model(&ds);
    const int date = ds.fieldIndex(QStringLiteral("logdate"));
    const int online = ds.fieldIndex(QStringLiteral("online"));
    EXPECT_EQ(model.headerData(date, Qt::Horizontal).toString(), QStringLiteral("تاريخ"));
    // 2024-03-20 is the first day of Jalali year 1403. The display text is converted, while
    // ValueRole still yields the Gregorian value.
    EXPECT_EQ(model.index(0, date).data().toString(), QStringLiteral("1403/01/01"));
    EXPECT_EQ(model.index(0, date).data(DataSetModel::ValueRole).toDateTime(),
              QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
    // A time of day is shown with the date rather than hidden.
    EXPECT_EQ(model.index(1, date).data().toString(), QStringLiteral("1403/01/01 14:05"));
    // Row 0 was inserted with online = 0 % 2 = 0.
    EXPECT_EQ(model.index(0, online).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(model.flags(model.index(0, online)) & Qt::ItemIsUserCheckable);
}

TEST_P(DataSetModelTest, EditsRunTheDataSetEventsAndReportRefusals)
{
    DataSet ds(a());
    ds.setTable(QStringLiteral("b_regions"), 2);
    ds.open();
    DataSetModel model(&ds);
    QSignalSpy failed(&model, &DataSetModel::actionFailed);
    const int name = ds.fieldIndex(QStringLiteral("name"));
    // Writing to row 1 while row 0 is current must first move the data set there; recNo counts
    // from 0. The model leaves the row in Edit, so the caller has to post.
    EXPECT_TRUE(model.setData(model.index(1, name), QStringLiteral("ناحيه ۲")));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.recNo(), 1);
    ds.post();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_regions WHERE code = 1302")).toString(),
              QStringLiteral("ناحيه ۲"));

    // The Abort thrown by the event must not escape setData: it becomes a false result plus one
    // signal, and the data set stays in Browse.
    ds.beforeEdit = [](DataSet&) { throw Abort(QStringLiteral("ويرايش مجاز نيست")); };
    EXPECT_FALSE(model.setData(model.index(0, name), QStringLiteral("x")));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("ويرايش مجاز نيست"));
    EXPECT_EQ(ds.state(), DataSetState::Browse);
}

TEST_P(DataSetModelTest, TickedRowsSurviveFilteringInReadOrder)
{
    fillLogs(10);
    DataSet ds(a(), QStringLiteral("SELECT * FROM al_logs ORDER BY id"));
    ds.open();
    DataSetModel model(&ds);
    model.setCheckable(true);
    // Ticked in reverse order on purpose, so that the order of the result below cannot come from
    // the order of ticking.
    model.setChecked(7, true);
    model.setChecked(2, true);
    EXPECT_TRUE(model.headerData(2, Qt::Vertical).toString().startsWith(QStringLiteral("✓")));
    // Only odd rows have online set: row 7 stays visible, row 2 drops out and must still be ticked
    // when the filter goes.
    ds.filterRecord = [](const Record& r) { return r.value(QStringLiteral("online")).toBool(); };
    ds.setFiltered(true);
    ds.setFiltered(false);
    const QList<Bookmark> ticked = model.checkedBookmarks();
    ASSERT_EQ(ticked.size(), 2);
    EXPECT_EQ(ds.rowOfBookmark(ticked[0]), 2);
    EXPECT_EQ(ds.rowOfBookmark(ticked[1]), 7);
}

TEST_P(DataSetModelTest, MapperShowsAndStoresJalaliDatesAndRefusesBadOnes)
{
    fillLogs(1);
    DataSet ds(a());
    ds.setTable(QStringLiteral("al_logs"), 916);
    ds.open();
    QLineEdit date;
    QLineEdit type;
    QCheckBox online;
    DataSetMapper mapper(&ds);
    QSignalSpy failed(&mapper, &DataSetMapper::actionFailed);
    mapper.addMapping(&date, QStringLiteral("logdate"));
    mapper.addMapping(&type, QStringLiteral("type"));
    mapper.addMapping(&online, QStringLiteral("online"));
    EXPECT_EQ(date.text(), QStringLiteral("1403/01/01"));
    EXPECT_EQ(type.text(), QStringLiteral("T0"));

    date.setText(QStringLiteral("1403/01/15"));
    EXPECT_EQ(ds.state(), DataSetState::Edit); // typing starts the edit
    online.setChecked(true);
    ds.post();
    const QVariant id = ds.value(QStringLiteral("id"));
    EXPECT_EQ(
        db::toDate(a().scalar(QStringLiteral("SELECT logdate FROM al_logs WHERE id = ?"), {id})),
        QDate(2024, 4, 3));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT online FROM al_logs WHERE id = ?"), {id}).toInt(),
              1);

    // There is no month 13, so post throws before anything is stored. The row stays in Edit with
    // the bad text, letting the user correct it.
    date.setText(QStringLiteral("1403/13/01"));
    EXPECT_THROW(ds.post(), Abort);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("تاريخ وارد شده صحيح نمي باشد"));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(
        db::toDate(a().scalar(QStringLiteral("SELECT logdate FROM al_logs WHERE id = ?"), {id})),
        QDate(2024, 4, 3));
    // Cancelling reloads the widget from the last posted value, replacing the rejected text.
    ds.cancel();
    EXPECT_EQ(date.text(), QStringLiteral("1403/01/15"));

    date.setText(QString()); // an emptied date clears the field
    ds.post();
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT logdate FROM al_logs WHERE id = ?"), {id}).isNull());
}
