/*
 * Drives the letter form against a database and checks what its saves and deletes leave in the
 * change log and in the archive tables. The tests act on the form through its navigators and data
 * sets, then read the tables with plain SQL, so they judge what was stored and not what the form
 * shows. The fixture's logs() turns the log table into short strings that the tests search or
 * compare with the last entry. The cases cover the log of a normal save and delete, a delete whose
 * log entry fails, and the archiving of a letter that already has a number.
 */
#include "db/db_error.h"
#include "db/procedures.h"
#include "letters/letter_form_fixture.h"
#include "widgets/data_navigator.h"

namespace
{

// The change log and the archive as the letter form writes them.
class LetterHistoryFormTest : public rztest::LetterFormDbTest
{
protected:
    // "table id type" of every log entry, in order.
    QStringList logs()
    {
        QStringList out;
        const db::Rows rows = a().query(
            QStringLiteral("SELECT table_name, table_id_name, table_id_val, log_type, user_id FROM "
                           "al_table_logs ORDER BY id"));
        // The two expectations in this loop make each call of logs() a check as well: an entry
        // that names another key column or another user than 3 fails the calling test, even if the
        // strings it returns are right.
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]["table_id_name"].toString(), QStringLiteral("id"));
            EXPECT_EQ(rows[i]["user_id"].toInt(), 3);
            out << QStringLiteral("%1 %2 %3")
                       .arg(rows[i]["table_name"].toString(), rows[i]["table_id_val"].toString(),
                            rows[i]["log_type"].toString());
        }
        return out;
    }
};

TEST_P(LetterHistoryFormTest, SavesAndDeletesAreLogged)
{
    auto form = openForm();
    DataSet& h = form->sets().header();
    DataSet& r = form->sets().rows();
    // The header is inserted before its row, and neither is saved by hand: the single save() below
    // has to store both.
    form->headerNavigator()->click(DataNavigator::Insert);
    h.set(QStringLiteral("personnel_id"), 9001);
    form->rowsNavigator()->click(DataNavigator::Insert);
    fillRow(r, 20);
    form->save();
    // The state is checked before the ids are read, since a row still being edited would mean that
    // the save did not go through and that the ids below prove nothing.
    ASSERT_EQ(r.state(), DataSetState::Browse);
    const QString hid = h.value(QStringLiteral("id")).toString();
    const QString rid = r.value(QStringLiteral("id")).toString();
    ASSERT_FALSE(hid.isEmpty());
    QStringList l = logs();
    // Both records are new, yet their first save is expected in the log as UPDATE, so do not look
    // for an insert type here.
    EXPECT_TRUE(l.contains(QStringLiteral("b_significations_head %1 UPDATE").arg(hid)));
    EXPECT_TRUE(l.contains(QStringLiteral("b_significations_detail %1 UPDATE").arg(rid)));
    // The row's entry is last, which fixes the order too: the header is logged before its row.
    EXPECT_EQ(l.last(), QStringLiteral("b_significations_detail %1 UPDATE").arg(rid));

    // The row goes first and the header second, so that after each click the last log entry can
    // belong only to the record just deleted.
    form->rowsNavigator()->click(DataNavigator::Delete);
    EXPECT_EQ(logs().last(), QStringLiteral("b_significations_detail %1 DELETE").arg(rid));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")).toInt(),
              0);

    form->headerNavigator()->click(DataNavigator::Delete);
    EXPECT_EQ(logs().last(), QStringLiteral("b_significations_head %1 DELETE").arg(hid));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head")).toInt(), 0);

    // the viewer lists the header's history oldest first
    const db::Rows shown =
        a().call(QStringLiteral("showTableLogs"), {{"@TableName", "b_significations_Head"},
                                                   {"@TableIdVal", hid.toLongLong()},
                                                   {"@FromDate", QVariant()},
                                                   {"@TrhuDate", QVariant()},
                                                   {"@UserId", 3}})
            .rows();
    // The header alone accounts for two entries, the UPDATE of the save and the DELETE of the
    // removal; the last one must be the DELETE.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[shown.size() - 1]["log_type"].toString(), QStringLiteral("DELETE"));
}

TEST_P(LetterHistoryFormTest, ALetterWhoseDeletionCannotBeLoggedStays)
{
    const qint64 hid = addHeader(9001);
    addRow(hid, 501, 1, 201, 2, 24);
    auto form = openForm();
    DataSet& h = form->sets().header();
    ASSERT_EQ(h.recordCount(), 1);

    // Taken by value, because the entry it is read from is replaced below and the original is
    // needed again at the end.
    const db::Procedure original = *db::procedures().find(QStringLiteral("RecTableLog"));
    // Copying the original keeps its name and the rest of its definition, so only the body differs
    // when it is added in its place.
    db::Procedure failing = original;
    failing.body = [](db::Connection&, db::ProcCall&) {
        throw db::DbError(QStringLiteral("log refused"));
    };
    db::procedures().add(failing);
    // EXPECT_THROW and not ASSERT_THROW: the test must go on after a failure here, or the failing
    // procedure would stay registered for the tests that run later.
    EXPECT_THROW(h.remove(), db::DbError);
    db::procedures().add(original);

    // Header and row are both still there, so a refused log entry must not leave the letter half
    // deleted.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head")).toInt(), 1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")).toInt(),
              1);
}

TEST_P(LetterHistoryFormTest, ChangingANumberedLetterArchivesItFirst)
{
    // The letter number "42 " is what makes this a numbered letter; the test expects the question
    // about archiving because of it.
    const qint64 hid = addHeader(9001, 1301, 6, QStringLiteral("42 "));
    addRow(hid, 501, 1, 201, 2, 24);
    auto form = openForm();
    DataSet& h = form->sets().header();
    ASSERT_EQ(h.recordCount(), 1);
    h.edit();
    h.set(QStringLiteral("letterdate"), QDate(2026, 10, 1));
    form->save();
    ASSERT_EQ(h.state(), DataSetState::Browse);
    EXPECT_TRUE(details.isEmpty());
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_EQ(questions.first(),
              QStringLiteral("ابلاغ فوق چاپ شده است آيا مايل به بايگاني ابلاغ هستيد؟ "));

    const db::Rows copy =
        a().query(QStringLiteral("SELECT id_num, id, letterno FROM b_significations_head_archive"));
    // One save gives one archived header. Its id is still that of the live header, while id_num
    // identifies the copy; the archived rows carry both, id_num for the copy and hid for the live
    // header.
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy[0]["id"].toLongLong(), hid);
    EXPECT_EQ(copy[0]["letterno"].toString(), QStringLiteral("42 "));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail_archive "
                                        "WHERE id_num = ? AND hid = ?"),
                         {copy[0]["id_num"], hid})
                  .toInt(),
              1);
    // the number and date are cleared on the header that was archived
    const db::Rows head = a().query(
        QStringLiteral("SELECT letterno, letterdate FROM b_significations_head WHERE id = ?"),
        {hid});
    // The edit set the date to 2026-10-01, but the saved header has none: clearing the number and
    // date wins over the date typed in the same save.
    EXPECT_TRUE(head[0]["letterno"].toString().isEmpty());
    EXPECT_TRUE(head[0]["letterdate"].isNull());
    EXPECT_TRUE(logs().contains(QStringLiteral("b_significations_head %1 UPDATE").arg(hid)));
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterHistoryFormTest);
