#include "core/access.h"
#include "core/region_scope.h"
#include "db/db_error.h"
#include "logged_window.h"

#include <gtest/gtest.h>

using namespace rztest;

namespace
{

// After the real login the session's connection and every connection it opens (the import, the
// need run and reports clone it) refuse a write of another region's row, whatever writes it.
class RegionRuleSessionTest : public LoggedWindowTest
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Every unit but the administrator's own; 4105 too, which widens reports only.
        addRegionUser(QStringLiteral("همه كارها"), QStringLiteral("code NOT IN (?)"),
                      {foundation::AdminOnlyUnit});
    }
    static QString renameFailure(db::Connection& c, const QVariant& person)
    {
        try {
            c.exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x' WHERE f_cod = ?"), {person});
        } catch (const db::DbError& e) {
            return e.text();
        }
        return {};
    }
};
RZ_INSTANTIATE_DB_TEST(RegionRuleSessionTest);

} // namespace

TEST_P(RegionRuleSessionTest, TheLoggedSessionsConnectionsCarryTheRule)
{
    const QVariant person1301 =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"));
    const QVariant person1302 =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1302"));
    auto w = loggedWindow(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
    ASSERT_TRUE(foundation::HasAccess(w->a, w->s, foundation::AllRegionsUnit));
    EXPECT_EQ(foundation::dataRegionOf(w->a, w->s), 1302);
    EXPECT_EQ(foundation::reportRegionOf(w->a, w->s), 0);
    const std::unique_ptr<db::Connection> clone = w->a.clone();
    for (db::Connection* c : {&w->a, clone.get()}) {
        EXPECT_EQ(renameFailure(*c, person1301), db::regionRefusalText());
        EXPECT_EQ(renameFailure(*c, person1302), QString());
    }
    w.reset();
    // The administrator's session writes every region.
    auto admin = loggedWindow(QStringLiteral("admin"), QStringLiteral("admin"), 1301);
    EXPECT_EQ(renameFailure(admin->a, person1302), QString());
    EXPECT_EQ(renameFailure(*admin->a.clone(), person1302), QString());
}
