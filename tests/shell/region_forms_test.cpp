/*
 * Checks, on the demo database, that a clerk's session stays inside its own region and that only
 * the code admin counts as the administrator. Each test logs in through the base fixture, passes
 * that session to a window or to the users logic, and then looks at what is offered, refused or
 * stored. Extra rights are inserted into the clerk's role before the login that is to use them.
 * Refusals arrive as Abort, whose message is compared word for word.
 */
#include "core/abort.h"
#include "core/access.h"
#include "core/data_set.h"
#include "letters/year_letters_form.h"
#include "need/outsource_form.h"
#include "region_clerk.h"
#include "shell/users_logic.h"

#include <QApplication>

using namespace rztest;

namespace
{

class RegionFormsTest : public RegionClerkTest
{
protected:
    // The refusal of a post, empty when the row was written.
    static QString post(DataSet& set)
    {
        try {
            set.post();
            return {};
        } catch (const Abort& e) {
            // Drops the refused row so that the same data set can take another append; the
            // purchased hours test posts a good row right after a refused one. Exceptions other
            // than Abort pass through and fail the test.
            set.cancel();
            return e.message();
        }
    }
    static QString remove(DataSet& set)
    {
        try {
            set.remove();
            return {};
        } catch (const Abort& e) {
            return e.message();
        }
    }
    qint64 unitOf(int region)
    {
        // MIN over no rows is null, which becomes 0, so callers can test for a region without
        // units by asking for a value above 0.
        return a()
            .scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = ?"), {region})
            .toLongLong();
    }
    // Reads any single integer, not only counts: the units loop uses it to fetch a region_id.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
};
RZ_INSTANTIATE_DB_TEST(RegionFormsTest);

} // namespace

// The clerk's purchased hours offer and take the units of region 1301 alone.
TEST_P(RegionFormsTest, PurchasedHoursTakeTheSessionRegionsUnitsOnly)
{
    const foundation::Session s = clerk();
    ASSERT_EQ(s.RegionId, 1301);
    ASSERT_GT(s.YearId, 0);
    auto* w = new need::TfrmOutSource(a(), s);
    // The unique_ptr owns the window, so closing must not delete it too.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<need::TfrmOutSource> owner(w);
    DataSet& units = *w->OrgQ();
    // With an empty list the loop below would pass without checking a single unit.
    ASSERT_GT(units.recordCount(), 0);
    EXPECT_EQ(units.recordCount(),
              count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1301")));
    for (units.first(); !units.eof(); units.next())
        EXPECT_EQ(count(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?"),
                        {units.value(QStringLiteral("id"))}),
                  1301);

    // A real unit of another region, so the refusal is about the region and not about an unknown
    // id.
    const qint64 other = unitOf(1302);
    ASSERT_GT(other, 0);
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM b_outsources"));
    DataSet& rows = *w->OutSourceQ();
    struct Case {
        qint64 unit;
        bool written;
    };
    // The refused unit goes first, which also shows that the data set still accepts a row after a
    // refusal.
    for (const Case& c : {Case{other, false}, Case{unitOf(1301), true}}) {
        SCOPED_TRACE(c.unit);
        rows.append();
        rows.set(QStringLiteral("org_id"), c.unit);
        rows.set(QStringLiteral("train_group_id"), 2);
        rows.set(QStringLiteral("hours"), 40);
        rows.set(QStringLiteral("cnt"), 1);
        const QString refusal = post(rows);
        if (c.written) {
            EXPECT_EQ(refusal, QString());
        } else {
            EXPECT_EQ(refusal, QStringLiteral("واحد انتخاب شده از واحدهاي منطقه جاري نيست"));
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_outsources WHERE org_id = ?"), {other}),
              0);
    // Two posts, one row more: only the unit of region 1301 was stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_outsources")), before + 1);
}

// The year letter table reads and writes the session's region only; unit 4105 widens what
// reports read, not this table.
TEST_P(RegionFormsTest, YearLetterTableWritesTheSessionRegionOnly)
{
    // The pass without the unit must come first, because the inserted right stays in the database
    // for the rest of the test.
    for (bool allRegions : {false, true}) {
        SCOPED_TRACE(allRegions ? "holds 4105" : "clerk");
        if (allRegions)
            a().exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) "
                                    "SELECT 1, id, 1 FROM al_units WHERE code = 4105"));
        const foundation::Session s = clerk();
        ASSERT_EQ(foundation::HasAccess(a(), s, 4105), allRegions);
        letters::TeblaghFrm form(a(), s);
        // The form lives on the stack, so it must never delete itself on close.
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.OpenYearLetters(QString::number(s.YearId));
        EXPECT_FALSE(form.regions().locate(QStringLiteral("code"), 1302));
        // Finding the session's own region shows that 1302 is absent from a filled table, not from
        // an empty one.
        EXPECT_TRUE(form.regions().locate(QStringLiteral("code"), s.RegionId));
    }
}

// Only "admin" itself is the administrator; a look-alike code is neither logged in as it nor
// created.
TEST_P(RegionFormsTest, TheAdministratorIsAdminExactly)
{
    struct Case {
        const char16_t* code;
        bool admin;
    };
    // Letter case is ignored, but a dotless or dotted Turkish i, a Cyrillic a or a trailing
    // zero-width non-joiner makes a different code. The escapes keep these visible in the source.
    const Case cases[] = {
        {u"admin", true},        {u"ADMIN", true},       {u"Admin", true},
        {u"adm\u0131n", false},  {u"\u0430dmin", false}, {u"adm\u0130n", false},
        {u"admin\u200c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        EXPECT_EQ(shell::isNamedUser(QString::fromUtf16(c.code), QLatin1String("admin")), c.admin);
        // The administrator's region text is "0" whatever region is passed; for others 1301 gives
        // "1301".
        EXPECT_EQ(shell::regionIdText(QString::fromUtf16(c.code), 1301),
                  c.admin ? QStringLiteral("0") : QStringLiteral("1301"));
    }

    // A user whose code looks like admin, as an older database may hold one, logs in as itself.
    const QString lookAlike = QString::fromUtf16(u"adm\u0131n");
    a().exec(
        QStringLiteral("INSERT INTO al_users (id, usercode, name, password, must_change_password) "
                       "VALUES (77, ?, ?, ?, 0)"),
        {lookAlike, QStringLiteral("همانند"),
         foundation::PasswordService::hash(QStringLiteral("pw77"))});
    a().exec(QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (77, 1301)"));
    const foundation::Session s = login(lookAlike, QStringLiteral("pw77"), 1301);
    EXPECT_EQ(s.UserId, 77);
    EXPECT_FALSE(s.IsAdmin);
    EXPECT_EQ(s.RegionIdText, QStringLiteral("1301"));
    // User 77 was given no role, so access here could only come from being taken for the
    // administrator.
    EXPECT_FALSE(foundation::HasAccess(a(), s, 66));

    // The users window refuses a new code that differs from another only by case or such letters
    // (the clerk given the window's unit).
    a().exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT 1, id, "
                            "1 FROM al_units WHERE code = 11"));
    const foundation::Session clerkSession = clerk();
    shell::UsersAdmin users(a(), m_passwords, clerkSession);
    const QString refused = QStringLiteral("كد كاربر تكراري مي باشد");
    // Each code collides with a stored one: the first with admin or the look-alike user added
    // above, KARBAR1 with karbar1 by case alone, the last with the look-alike.
    for (const char16_t* code : {u"adm\u0130n", u"KARBAR1", u"ADM\u0131N"}) {
        SCOPED_TRACE(QString::fromUtf16(code).toStdString());
        try {
            users.saveUser({{}, QString::fromUtf16(code), QStringLiteral("كاربر تازه"), {}}, {});
            ADD_FAILURE() << "accepted";
        } catch (const Abort& e) {
            EXPECT_EQ(e.message(), refused);
        }
    }
    // An unused code passes with the same session, so the refusals above come from the codes
    // themselves.
    EXPECT_NO_THROW(
        users.saveUser({{}, QStringLiteral("karbar9"), QStringLiteral("كاربر نه"), {}}, {}));
}
