/*
 * Tests the change log and the archive of letters through their procedures. RecTableLog writes an
 * entry for a table, key column, id and type, and showTableLogs lists the entries of one id,
 * optionally between two dates; both must refuse names outside a fixed list.
 * SP_CopySignificationsToArchive copies a header with its rows and returns the number of the copy,
 * which the tests use to read it back and compare it with the source. The fixture's log(),
 * history() and count() wrap the calls, and the letters come from LettersDbTest.
 */
#include "db/db_error.h"
#include "letters_fixture.h"
#include "platform/jalali.h"
#include "server/letters/proc_letter_history.h"

using namespace rztest;

namespace
{

// The same list is selected from the source table and from its archive, so the two results can be
// compared value by value. A column left out here is not compared.
const QString kHeadColumns = QStringLiteral(
    "id, personnel_id, year_id, region_id, state_id, letterno, letterdate, hours, mainorg_id, "
    "maintrain_field_id, maintrain_type_id, maintrain_group_id, post_id, post_date, status_id, "
    "isconfirmed, lastchangedate, lastuser");
// Holds id and hid too: archived rows must keep the ids of the rows they were copied from.
const QString kDetailColumns = QStringLiteral(
    "id, hid, org_id, post_id, train_field_id, train_group_id, train_type_id, hours, "
    "start_date, end_date, status_in_hokm, status_in_personeli, status_in_tovra, taraz_group, "
    "grp, usenorms, state_id, region_id, status_id, isconfirmed, licensecode, lastchangedate, "
    "lastuser");

} // namespace

class LetterHistoryTest : public LettersDbTest
{
public:
    db::ProcResult log(const QString& table, const QString& key, qint64 id, const QString& type)
    {
        return a().call(QStringLiteral("RecTableLog"), {{"@TableName", table},
                                                        {"@TableIdName", key},
                                                        {"@TableIdVal", id},
                                                        {"@LogType", type},
                                                        {"@UserId", 3}});
    }
    // Both dates are optional, and an empty QVariant leaves that side open. An entry made on
    // either date itself is included.
    db::Rows history(const QString& table, qint64 id, const QVariant& from = {},
                     const QVariant& thru = {})
    {
        return a()
            .call(QStringLiteral("showTableLogs"), {{"@TableName", table},
                                                    {"@TableIdVal", id},
                                                    {"@FromDate", from},
                                                    {"@TrhuDate", thru},
                                                    {"@UserId", 3}})
            .rows();
    }
    qint64 count(const QString& table)
    {
        // A table name cannot be a bound value, so it is joined into the SQL; callers pass
        // literals only.
        return a().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
};

TEST_P(LetterHistoryTest, LogsEntriesAndListsOneRowsHistory)
{
    // No letter is inserted in this test: an entry is kept without the row it names. Id 11 is used
    // in both tables and id 12 in one, so a listing that ignored the table or the id would return
    // too many entries.
    log(QStringLiteral("b_significations_head"), QStringLiteral("id"), 11,
        QStringLiteral("UPDATE"));
    log(QStringLiteral("b_significations_detail"), QStringLiteral("id"), 11,
        QStringLiteral("UPDATE"));
    log(QStringLiteral("b_significations_head"), QStringLiteral("id"), 12,
        QStringLiteral("UPDATE"));
    log(QStringLiteral("b_significations_head"), QStringLiteral("id"), 11,
        QStringLiteral("DELETE"));

    // the viewer's callers spell the table with capitals
    const db::Rows rows = history(QStringLiteral("b_significations_Head"), 11);
    // Two of the four entries belong to header 11, and the older one comes first.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["log_type"].toString(), QStringLiteral("UPDATE"));
    EXPECT_EQ(rows[1]["log_type"].toString(), QStringLiteral("DELETE"));
    EXPECT_EQ(rows[0]["user_id"].toInt(), 3);
    EXPECT_EQ(rows[0]["table_id_val"].toLongLong(), 11);
    const QDateTime at = db::toDateTime(rows[0]["log_date"]);
    // The stamp is only compared with the clock to within a minute, which leaves room for a slow
    // database.
    EXPECT_LE(qAbs(at.secsTo(QDateTime::currentDateTime())), 60);

    EXPECT_EQ(history(QStringLiteral("b_significations_Detail"), 11).size(), 1);
    const QDate today = QDate::currentDate();
    // With today as both bounds, the entries made a moment ago still count, so the last date
    // covers its whole day and not just its midnight.
    EXPECT_EQ(history(QStringLiteral("b_significations_head"), 11, today, today).size(), 2);
    EXPECT_EQ(history(QStringLiteral("b_significations_head"), 11, today.addDays(1)).size(), 0);
    EXPECT_EQ(history(QStringLiteral("b_significations_head"), 11, {}, today.addDays(-1)).size(),
              0);
    // Null texts in place of dates mean no bound, just as empty QVariants do.
    EXPECT_EQ(history(QStringLiteral("b_significations_head"), 11, QString(), QString()).size(), 2);
}

TEST_P(LetterHistoryTest, RefusesTablesColumnsAndTypesOutsideTheList)
{
    // Most cases spoil one of the three names and leave the others valid, so each check has to
    // refuse by itself. Names that carry further SQL must fail like unknown ones.
    struct Case {
        const char* table;
        const char* key;
        const char* type;
    } const cases[] = {
        {"p_master_1", "id", "UPDATE"},
        {"al_users", "id", "DELETE"},
        {"b_significations_head", "personnel_id", "UPDATE"},
        {"b_significations_head; DROP TABLE al_users", "id", "UPDATE"},
        {"b_significations_head", "id; DELETE FROM al_users", "UPDATE"},
        {"b_significations_head", "id", "INSERT"},
        {"b_significations_head", "id", "UPDATE'); DELETE FROM al_users; --"},
        {"", "id", "UPDATE"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(
            log(QString::fromUtf8(c.table), QString::fromUtf8(c.key), 1, QString::fromUtf8(c.type)),
            db::DbError)
            << c.table << " " << c.key << " " << c.type;
    }
    EXPECT_THROW(history(QStringLiteral("al_users"), 1), db::DbError);
    EXPECT_THROW(history(QStringLiteral("b_significations_head --"), 1), db::DbError);
    // A refused call must leave no entry behind and no transaction open.
    EXPECT_EQ(count(QStringLiteral("al_table_logs")), 0);
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(LetterHistoryTest, ArchiveCopyEqualsTheHeaderAndItsRows)
{
    // The letter number has a Persian letter and a blank at its end, both of which must survive
    // the copy unchanged.
    const qint64 hid = addHeader(9001, 1301, 6, QStringLiteral("ب/1301 42 "));
    // Fills columns that addHeader() leaves out, so that a column forgotten by the copy shows up
    // as a difference.
    a().exec(QStringLiteral("UPDATE b_significations_head SET letterdate = ?, isconfirmed = 1, "
                            "status_id = 1, hours = 28, mainorg_id = 501, lastuser = 3, "
                            "lastchangedate = ? WHERE id = ?"),
             {QDate(2026, 10, 1), QDate(2026, 10, 2), hid});
    addRow(hid, 501, 1, 201, 2, 24);
    addRow(hid, 502, 2, 101, 1, 4, QDate(2026, 9, 23), QDate(2027, 3, 20), 17, true);
    // The row of a second letter must not get into the copy.
    const qint64 other = addHeader(9002);
    addRow(other, 501, 1, 201, 2, 10);

    // The second taken off lets a stamp cut to whole seconds still pass.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const db::ProcResult r =
        a().call(QStringLiteral("SP_CopySignificationsToArchive"), {{"@ID", hid}});
    // The return value is the id_num shared by the archived header and its rows; zero would mean
    // that nothing was copied.
    const qint64 idNum = r.returnValue.toLongLong();
    ASSERT_NE(idNum, 0);

    const db::Rows head = a().query(
        QStringLiteral("SELECT %1 FROM b_significations_head WHERE id = ?").arg(kHeadColumns),
        {hid});
    const db::Rows copy =
        a().query(QStringLiteral("SELECT %1 FROM b_significations_head_archive WHERE id_num = ?")
                      .arg(kHeadColumns),
                  {idNum});
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy.values, head.values);

    // Ordering by id puts source and copy in the same sequence, which the comparison of whole
    // value lists needs.
    const QString rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id");
    const db::Rows rows =
        a().query(rowSql.arg(kDetailColumns, QStringLiteral("b_significations_detail"),
                             QStringLiteral("hid = ?")),
                  {hid});
    const db::Rows copied =
        a().query(rowSql.arg(kDetailColumns, QStringLiteral("b_significations_detail_archive"),
                             QStringLiteral("id_num = ?")),
                  {idNum});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(copied.values, rows.values);

    const db::Rows stamp =
        a().query(QStringLiteral("SELECT registerdatetime, registerdatetime_fa, registertime FROM "
                                 "b_significations_head_archive WHERE id_num = ?"),
                  {idNum});
    const QDateTime at = db::toDateTime(stamp[0]["registerdatetime"]);
    EXPECT_GE(at, before);
    // All three stamp columns must describe one moment: the Jalali date and the time of day are
    // worked out again from registerdatetime.
    EXPECT_EQ(stamp[0]["registerdatetime_fa"].toString(), DateTimeToJalali(at.date()));
    EXPECT_EQ(stamp[0]["registertime"].toString(), at.time().toString(QStringLiteral("HH:mm:ss")));

    // a second copy is a new entry with its own rows; the source stays as it was
    const qint64 second = a().call(QStringLiteral("SP_CopySignificationsToArchive"), {{"@ID", hid}})
                              .returnValue.toLongLong();
    EXPECT_NE(second, idNum);
    // Two copies of two rows make 4; the source still holds 3, two of this letter and one of the
    // other.
    EXPECT_EQ(count(QStringLiteral("b_significations_detail_archive")), 4);
    EXPECT_EQ(count(QStringLiteral("b_significations_detail")), 3);
}

TEST_P(LetterHistoryTest, ArchiveOfAMissingHeaderReturnsZeroAndWritesNothing)
{
    // A real letter is present, so a copy that failed to filter by id would be noticed.
    const qint64 hid = addHeader(9001);
    addRow(hid, 501, 1, 201, 2, 24);
    const db::ProcResult r =
        a().call(QStringLiteral("SP_CopySignificationsToArchive"), {{"@ID", hid + 1000}});
    EXPECT_EQ(r.returnValue.toLongLong(), 0);
    EXPECT_EQ(count(QStringLiteral("b_significations_head_archive")), 0);
    EXPECT_EQ(count(QStringLiteral("b_significations_detail_archive")), 0);
    EXPECT_EQ(a().transactionDepth(), 0);
}

// TEST_P bodies run only once the suite is instantiated.
RZ_INSTANTIATE_DB_TEST(LetterHistoryTest);
