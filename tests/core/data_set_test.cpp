/*
 * Exercises DataSet against the demo database: opening, editing, posting, cancelling, deleting,
 * filtering, sorting and refreshing. A test usually changes the current row with set, which begins
 * an edit by itself, and ends it with post or cancel. The outcome is checked in the set and often
 * by a direct query on the fixture's connection as well. Callbacks such as beforePost may throw
 * Abort to stop an action, after which state and rows must be as they were before it. Expected
 * counts and ids depend on the demo rows.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/values.h"
#include "support/db_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <functional>

using namespace rztest;

namespace
{

// Ties the set to its dictionary entries. The hidden-column test spells the same 909 as table_id
// inside its SQL, so the two must change together.
constexpr int kUsersTag = 909;

// Asks the database rather than a set, so a new row that is still pending is not counted.
int countUsers(db::Connection& a)
{
    return a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_users")).toInt();
}

} // namespace

class DataSetTest : public DemoDbTest
{
protected:
    // al_users of the demo data: ids 1 and 3, described in the dictionary with sequence USERS.
    std::unique_ptr<DataSet> users()
    {
        auto ds = std::make_unique<DataSet>(a());
        ds->setTable(QStringLiteral("al_users"), kUsersTag);
        // A post writes this id to lastuser, which the audit test expects to be 1.
        ds->setUserId(1);
        ds->open();
        return ds;
    }
};
RZ_INSTANTIATE_DB_TEST(DataSetTest);

TEST_P(DataSetTest, OpensWithKindsTitlesAndKeysFromCatalogueAndDictionary)
{
    auto ds = users();
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->recNo(), 0);
    EXPECT_EQ(ds->keyFields(), QStringList{QStringLiteral("id")});
    EXPECT_EQ(ds->fieldByName(QStringLiteral("lastchangedate")).kind, FieldKind::DateTime);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("must_change_password")).kind, FieldKind::Boolean);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("usercode")).title, QStringLiteral("كد كاربري"));
    EXPECT_TRUE(ds->fieldByName(QStringLiteral("name")).visible);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("id")).sequenceName, QStringLiteral("USERS"));
    // locate also makes the found row current, so the values below belong to user 3 and not to row
    // 0.
    EXPECT_TRUE(ds->locate(QStringLiteral("usercode"), QStringLiteral("karbar1")));
    EXPECT_EQ(ds->value(QStringLiteral("must_change_password")).toBool(), true);
    EXPECT_EQ(ds->value(QStringLiteral("id")).toLongLong(), 3);
}

TEST_P(DataSetTest, HiddenDictionaryColumnsAreNotVisible)
{
    // Runs before users() opens the set, so the flag is in place when the dictionary is consulted.
    a().exec(QStringLiteral(
        "UPDATE al_fields SET hidden = 1 WHERE table_id = 909 AND field_name = 'name'"));
    auto ds = users();
    EXPECT_FALSE(ds->fieldByName(QStringLiteral("name")).visible);
    // An undescribed column keeps its own name as title.
    EXPECT_EQ(ds->fieldByName(QStringLiteral("password")).title, QStringLiteral("password"));
}

TEST_P(DataSetTest, AbortingBeforePostLeavesTheRowInInsertAndWritesNothing)
{
    auto ds = users();
    int afterPostCalls = 0;
    // Refuses the post while name is null. The first post therefore ends before any write, and the
    // second passes once name is filled in.
    ds->beforePost = [](DataSet& d) {
        if (d.isNull(QStringLiteral("name"))) throw Abort(QStringLiteral("نام كاربر را وارد كنيد"));
    };
    ds->afterPost = [&](DataSet&) { ++afterPostCalls; };
    ds->insert();
    ds->set(QStringLiteral("usercode"), QStringLiteral("u9"));
    try {
        ds->post();
        FAIL() << "post went through";
    } catch (const Abort& e) {
        EXPECT_EQ(e.message(), QStringLiteral("نام كاربر را وارد كنيد"));
    }
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_EQ(ds->value(QStringLiteral("usercode")).toString(), QStringLiteral("u9"));
    EXPECT_EQ(countUsers(a()), 2);
    EXPECT_EQ(afterPostCalls, 0);
    // Nothing of the sequence was taken either.
    EXPECT_TRUE(
        a().query(QStringLiteral("SELECT * FROM al_seqs WHERE seqname = 'USERS'")).isEmpty());

    // The refused row is still pending, so supplying the missing column and posting again is
    // enough; the table then goes from 2 users to 3.
    ds->set(QStringLiteral("name"), QStringLiteral("كاربر نه"));
    ds->post();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(countUsers(a()), 3);
    EXPECT_EQ(afterPostCalls, 1);
}

TEST_P(DataSetTest, AfterPostSeesTheNewIdFromTheSequenceAndAuditColumns)
{
    auto ds = users();
    QVariant seenId;
    // Records the id at the moment afterPost runs, which shows that the key is already in the row
    // by then and not only after post returns.
    ds->afterPost = [&](DataSet& d) { seenId = d.value(QStringLiteral("id")); };
    ds->append();
    ds->set(QStringLiteral("usercode"), QStringLiteral("new1"));
    // One second of slack covers a column that drops fractions: a post at 10:00:05.7 stored as
    // 10:00:05 is still later than 10:00:04.7.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ds->post();
    ASSERT_FALSE(seenId.isNull());
    // The highest demo id is 3, so a new key has to lie above it to avoid a clash.
    EXPECT_GT(seenId.toLongLong(), 3);
    const db::Rows row = a().query(
        QStringLiteral("SELECT id, lastuser, lastchangedate FROM al_users WHERE usercode = ?"),
        {QStringLiteral("new1")});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].integer(QStringLiteral("id")), seenId.toLongLong());
    EXPECT_EQ(row[0].integer(QStringLiteral("lastuser")), 1);
    EXPECT_GE(db::toDateTime(row[0][QStringLiteral("lastchangedate")]), before);
    // The row in the set was read back as stored.
    EXPECT_EQ(ds->value(QStringLiteral("lastuser")).toLongLong(), 1);
    EXPECT_TRUE(ds->value(QStringLiteral("lastchangedate")).toDateTime().isValid());
}

TEST_P(DataSetTest, GeneratedKeyOfAnIdentityTableComesBack)
{
    DataSet ds(a());
    ds.setTable(QStringLiteral("al_logs"));
    ds.open();
    ds.insert();
    ds.set(QStringLiteral("type"), QStringLiteral("LOGIN"));
    ds.set(QStringLiteral("logdate"), QDate(2024, 3, 20));
    ds.post();
    // The test never sets id, so a value here can only have come back through the post.
    const QVariant id = ds.value(QStringLiteral("id"));
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(
        db::toDate(a().scalar(QStringLiteral("SELECT logdate FROM al_logs WHERE id = ?"), {id})),
        QDate(2024, 3, 20));
    // The field holds a date with a time, so the plain QDate set above reads back as midnight of
    // that day.
    EXPECT_EQ(ds.value(QStringLiteral("logdate")).toDateTime(),
              QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
}

TEST_P(DataSetTest, EditWritesOnlyChangedColumnsByTheOriginalKey)
{
    auto ds = users();
    ASSERT_TRUE(ds->locate(QStringLiteral("id"), 3));
    // Another client changes the name meanwhile.
    auto other = database().connect();
    // The set has already read the row and still holds the old name. A post that wrote every
    // column would put that old name back over this one.
    other->exec(QStringLiteral("UPDATE al_users SET name = ? WHERE id = 3"),
                {QStringLiteral("ديگري")});
    ds->edit();
    ds->set(QStringLiteral("usercode"), QStringLiteral("karbar1b"));
    ds->post();
    const db::Rows row =
        a().query(QStringLiteral("SELECT id, usercode, name FROM al_users WHERE id = 3"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].text(QStringLiteral("usercode")), QStringLiteral("karbar1b"));
    EXPECT_EQ(row[0].text(QStringLiteral("name")), QStringLiteral("ديگري"));
}

TEST_P(DataSetTest, AChangedKeyFindsItsRowByTheOldKey)
{
    DataSet ds(a());
    ds.setTable(QStringLiteral("p_states"));
    ds.open();
    // No row has id 5 yet, so the post must search by the id that was read and write 5 as the new
    // value.
    ds.set(QStringLiteral("id"), 5);
    ds.post();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT id FROM p_states")).toInt(), 5);
    // A second post shows that the first one renewed the remembered key: searching by the former
    // id would now match nothing.
    ds.set(QStringLiteral("name"), QStringLiteral("استان پنج"));
    ds.post();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM p_states WHERE id = 5")).toString(),
              QStringLiteral("استان پنج"));
}

TEST_P(DataSetTest, UpdateOfAVanishedRowFailsAndKeepsTheEdit)
{
    auto ds = users();
    ASSERT_TRUE(ds->locate(QStringLiteral("id"), 3));
    // These two tables are emptied before the user is deleted, so that no row in them can still
    // refer to it.
    a().exec(QStringLiteral("DELETE FROM al_usersroles"));
    a().exec(QStringLiteral("DELETE FROM al_user_regions"));
    a().exec(QStringLiteral("DELETE FROM al_users WHERE id = 3"));
    ds->set(QStringLiteral("name"), QStringLiteral("x"));
    // An update that matches no row counts as an error, not as a silent success. The row stays in
    // Edit, so what was typed is not lost.
    EXPECT_THROW(ds->post(), db::DbError);
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    ds->cancel();
    // cancel restores the name from the set's own memory; the table no longer has this row to
    // read.
    EXPECT_EQ(ds->value(QStringLiteral("name")).toString(), QStringLiteral("كاربر ناحيه يك"));
}

TEST_P(DataSetTest, CancelDropsANewRowAndRestoresAnEditedOne)
{
    auto ds = users();
    ds->first();
    const QString name = ds->text(QStringLiteral("name"));
    ds->set(QStringLiteral("name"), QStringLiteral("تغيير"));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    ds->cancel();
    EXPECT_EQ(ds->text(QStringLiteral("name")), name);

    ds->insert();
    // A pending row counts in recordCount at once, while the table still has 2 users.
    EXPECT_EQ(ds->recordCount(), 3);
    ds->set(QStringLiteral("usercode"), QStringLiteral("x"));
    ds->cancel();
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(countUsers(a()), 2);
}

TEST_P(DataSetTest, ScrollingPostsAModifiedRowAndDropsAnUntouchedNewOne)
{
    auto ds = users();
    ds->first();
    ds->set(QStringLiteral("name"), QStringLiteral("نام تازه"));
    // Moving off a changed row posts it, so no explicit post is needed before the query below.
    ds->next();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM al_users WHERE id = 1")).toString(),
              QStringLiteral("نام تازه"));

    ds->first();
    // Taken before the insert shifts the rows. The second user goes from row 1 to row 2, and when
    // moveTo(2) drops the untouched new row it slides back to 1. The bookmark proves that the move
    // still ended on the same record.
    const Bookmark second = ds->bookmarkAt(1);
    ds->insert(); // at row 0, pushing the others down
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_TRUE(ds->moveTo(2)); // the second user's row before the new one is dropped
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->bookmark(), second);
}

TEST_P(DataSetTest, RefusedEventsStopTheirAction)
{
    auto ds = users();
    ds->beforeInsert = [](DataSet&) { throw Abort(); };
    EXPECT_THROW(ds->insert(), Abort);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recordCount(), 2);

    ds->beforeEdit = [](DataSet&) { throw Abort(QStringLiteral("قفل است")); };
    // set has to begin an edit first, so the refusal of beforeEdit comes out of set itself and the
    // state never leaves Browse.
    EXPECT_THROW(ds->set(QStringLiteral("name"), QStringLiteral("x")), Abort);
    EXPECT_EQ(ds->state(), DataSetState::Browse);

    ds->beforeDelete = [](DataSet&) { throw Abort(); };
    EXPECT_THROW(ds->remove(), Abort);
    // The refusal came before the delete reached the table, so both users are still stored.
    EXPECT_EQ(countUsers(a()), 2);
}

TEST_P(DataSetTest, DeleteRemovesTheRowAndRunsAfterDelete)
{
    DataSet ds(a());
    ds.setTable(QStringLiteral("al_user_regions"));
    ds.open();
    ASSERT_EQ(ds.recordCount(), 3);
    ds.moveTo(1);
    const QVariant removed = ds.value(QStringLiteral("id"));
    int after = 0;
    // Runs inside remove, when the row has already left the set, so the callback sees 2 rows
    // rather than 3.
    ds.afterDelete = [&](DataSet& d) {
        ++after;
        EXPECT_EQ(d.recordCount(), 2);
    };
    ds.remove();
    EXPECT_EQ(after, 1);
    // The row that followed the removed one moves up into index 1 and becomes current.
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_user_regions WHERE id = ?"), {removed})
            .toInt(),
        0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_user_regions")).toInt(), 2);
}

TEST_P(DataSetTest, FilterHidesRowsWithoutAQuery)
{
    DataSet ds(a(), QStringLiteral("SELECT * FROM b_regions ORDER BY code"));
    ds.open();
    ASSERT_EQ(ds.recordCount(), 2);
    // The database changes; the filter must work on the rows already read.
    a().exec(QStringLiteral("UPDATE b_regions SET name = 'x'"));
    ds.filterRecord = [](const Record& r) {
        return r.value(QStringLiteral("name")).toString().contains(QStringLiteral("دو"));
    };
    ds.setFiltered(true);
    // Had the filter caused a new read, each name would now be x and no row would match.
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.value(QStringLiteral("code")).toInt(), 1302);
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST_P(DataSetTest, RefreshReadsNewRowsAndStaysOnTheCurrentKey)
{
    DataSet ds(a(), QStringLiteral("SELECT id, usercode FROM al_users ORDER BY id"));
    ds.setUpdateTable(QStringLiteral("al_users"));
    ds.open();
    ASSERT_EQ(ds.recordCount(), 2);
    ds.last();
    ASSERT_EQ(ds.value(QStringLiteral("id")).toInt(), 3);
    // Id 2 sorts between 1 and 3, so the current user moves from index 1 to index 2. The checks
    // below need both: a new recNo and the same id.
    a().exec(QStringLiteral("INSERT INTO al_users (id, usercode) VALUES (2, 'u2')"));
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.value(QStringLiteral("id")).toInt(), 3);

    // Without its key among the columns the set keeps its position.
    DataSet codes(a(), QStringLiteral("SELECT usercode FROM al_users ORDER BY id"));
    // Names the table, and with it the key id, although the query does not select that column.
    // With no key value to search for, refresh can only return to row 1, whichever user is there
    // now.
    codes.setUpdateTable(QStringLiteral("al_users"));
    codes.open();
    ASSERT_EQ(codes.keyFields(), QStringList{QStringLiteral("id")});
    ASSERT_TRUE(codes.moveTo(1));
    codes.refresh();
    EXPECT_EQ(codes.recordCount(), 3);
    EXPECT_EQ(codes.recNo(), 1);
}

TEST_P(DataSetTest, ReadOnlyQueryRefusesChanges)
{
    DataSet ds(a(), QStringLiteral("SELECT code, name FROM b_regions"));
    ds.open();
    // The query has no update table, so there is nowhere to write changes and both set and insert
    // are refused.
    EXPECT_TRUE(ds.isReadOnly());
    EXPECT_THROW(ds.set(QStringLiteral("name"), QStringLiteral("x")), Abort);
    EXPECT_THROW(ds.insert(), Abort);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
}

TEST_P(DataSetTest, RefusalsSpeakPersian)
{
    DataSet view(a(), QStringLiteral("SELECT code, name FROM b_regions"));
    view.open();
    auto ds = users();
    // This set and the empty one below are plain queries like view, so they could be refused as
    // read-only too. Their expected texts fix the order of the checks: not being open, or having
    // no row, is reported first.
    DataSet closed(a(), QStringLiteral("SELECT code FROM b_regions"));
    DataSet empty(a(), QStringLiteral("SELECT code FROM b_regions WHERE code < 0"));
    empty.open();
    const struct {
        const char* what;
        std::function<void()> act;
        const char16_t* says;
    } cases[] = {
        {"insert into a query", [&] { view.insert(); }, u"فقط قابل مشاهده"},
        {"edit a query", [&] { view.set(QStringLiteral("name"), QStringLiteral("x")); },
         u"فقط قابل مشاهده"},
        {"delete from a query", [&] { view.remove(); }, u"فقط قابل مشاهده"},
        {"unknown column", [&] { ds->fieldByName(QStringLiteral("nosuch")); },
         u"«nosuch» در اطلاعات وجود ندارد"},
        {"bad value", [&] { ds->setText(QStringLiteral("lastchangedate"), QStringLiteral("x")); },
         u"مقدار معتبري براي"},
        {"closed", [&] { closed.insert(); }, u"باز نشده است"},
        {"empty", [&] { empty.remove(); }, u"ركوردي وجود ندارد"},
    };
    // A run of three Latin letters is taken as English text; shorter runs are let through.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{3,}"));
    for (const auto& c : cases) {
        try {
            // A missing refusal is recorded without leaving the test, so the remaining cases still
            // run.
            c.act();
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const Abort& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.says)))
                << c.what << ": " << e.message().toStdString();
            // The unknown column's message has to quote the name nosuch, so a message containing
            // it is exempt from the Latin check.
            EXPECT_FALSE(e.message().contains(latin) &&
                         !e.message().contains(QStringLiteral("nosuch")))
                << c.what << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(view.state(), DataSetState::Browse);
    // Ends any edit that the refused date value may have begun.
    ds->cancel();
}

TEST_P(DataSetTest, QueryWithParametersAndAnUpdateTable)
{
    DataSet ds(a(),
               QStringLiteral("SELECT r.*, t.name AS type_name FROM b_regions r "
                              "JOIN b_region_types t ON t.id = r.region_type_id WHERE r.code = ?"),
               {1302}, 2);
    // A join can be edited once one of its tables is named as the target; the key is then code,
    // from b_regions.
    ds.setUpdateTable(QStringLiteral("b_regions"));
    ds.setUserId(3);
    ds.open();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.keyFields(), QStringList{QStringLiteral("code")});
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("type_name")).inTable);
    ds.set(QStringLiteral("name"), QStringLiteral("ناحيه دوم"));
    // type_name comes from the joined table. The row accepts a value for it, but the post must
    // leave it out, since b_regions has no such column to update.
    ds.set(QStringLiteral("type_name"), QStringLiteral("نوشته نمي شود"));
    ds.post();
    const db::Rows row =
        a().query(QStringLiteral("SELECT name, lastuser FROM b_regions WHERE code = 1302"));
    EXPECT_EQ(row[0].text(QStringLiteral("name")), QStringLiteral("ناحيه دوم"));
    EXPECT_EQ(row[0].integer(QStringLiteral("lastuser")), 3);
}

TEST_P(DataSetTest, LookupFieldShowsTheMasterText)
{
    DataSet types(a(), QStringLiteral("SELECT * FROM b_region_types"));
    types.open();
    DataSet regions(a(), QStringLiteral("SELECT * FROM b_regions ORDER BY code"));
    // For each region, region_type_id is looked up in the id column of types and the name found
    // there is shown. The lookup refers to types by pointer, so types is declared first and
    // outlives regions.
    regions.addLookupField(
        QStringLiteral("type_name"), QStringLiteral("نوع"),
        {QStringLiteral("region_type_id"), &types, QStringLiteral("id"), QStringLiteral("name")});
    regions.open();
    EXPECT_EQ(regions.text(QStringLiteral("type_name")), QStringLiteral("ناحيه"));
    // A changed master shows at once.
    types.setUpdateTable(QStringLiteral("b_region_types"));
    // Opened again so that the set takes up its new update table; the edit below needs it.
    types.open();
    types.locate(QStringLiteral("id"), 1);
    types.set(QStringLiteral("name"), QStringLiteral("ناحيه نمونه"));
    types.post();
    // regions was neither refreshed nor reopened, so its text must be looked up in types on each
    // request and not stored at open.
    EXPECT_EQ(regions.text(QStringLiteral("type_name")), QStringLiteral("ناحيه نمونه"));
}

TEST_P(DataSetTest, SortFilterAndBookmarksWorkTogether)
{
    DataSet ds(a(), QStringLiteral("SELECT * FROM al_education_years"), {}, 36);
    ds.open();
    ASSERT_EQ(ds.recordCount(), 8); // the demo's seven years and the site's 1390
    ds.setSort(QStringLiteral("item_id"), Qt::DescendingOrder);
    EXPECT_EQ(ds.value(0, ds.fieldIndex(QStringLiteral("item_id"))).toInt(), 1406);
    ds.locate(QStringLiteral("id"), 4);
    const Bookmark mark = ds.bookmark();
    // Both bounds are included, so 1401 to 1404 leaves 4 of the 8 years. The sort is descending,
    // which puts 1404 in row 0.
    ds.setFilter(FilterConditions(
        {{false, QStringLiteral("item_id"), FilterOp::Between, QStringLiteral("1401,1404")}}));
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.bookmark(), mark); // the current row stayed
    EXPECT_EQ(ds.value(0, ds.fieldIndex(QStringLiteral("item_id"))).toInt(), 1404);
    ds.first();
    EXPECT_TRUE(ds.gotoBookmark(mark));
    EXPECT_EQ(ds.value(QStringLiteral("id")).toInt(), 4);
}

TEST_P(DataSetTest, SignalsFollowInsertsAndDeletes)
{
    DataSet ds(a());
    ds.setTable(QStringLiteral("p_states"));
    ds.open();
    // The spies are attached after open, so signals sent while opening do not enter the counts.
    QSignalSpy inserted(&ds, &DataSet::rowInserted);
    QSignalSpy removed(&ds, &DataSet::rowRemoved);
    QSignalSpy changed(&ds, &DataSet::rowChanged);
    ds.append();
    ds.set(QStringLiteral("id"), 2);
    ds.set(QStringLiteral("name"), QStringLiteral("استان دو"));
    ds.post();
    EXPECT_EQ(inserted.count(), 1);
    // The argument is the row's index: the one demo state is at 0, so the appended row is at 1.
    EXPECT_EQ(inserted.at(0).at(0).toInt(), 1);
    // A lower bound, because the two set calls account for two changes and the post may signal
    // more.
    EXPECT_GE(changed.count(), 2);
    // The appended row is still current after the post, so it is the one removed and the demo
    // state remains.
    ds.remove();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(ds.recordCount(), 1);
}
