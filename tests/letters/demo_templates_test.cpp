/*
 * Checks that the demo database offers at least three templates to issue letters from, and that
 * each has a name, rows, and posts whose names can be looked up.
 */
#include "db/connection.h"
#include "letters/sign_wizard_logic.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace
{

class DemoTemplatesTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(DemoTemplatesTest);

TEST_P(DemoTemplatesTest, TheWizardHasTemplatesToIssueFrom)
{
    const db::Rows templates =
        a().query(QStringLiteral("SELECT id, name FROM b_sign_templates ORDER BY id"));
    ASSERT_GE(templates.size(), 3);
    for (int i = 0; i < templates.size(); ++i) {
        SCOPED_TRACE(templates[i].text(QStringLiteral("name")).toStdString());
        EXPECT_FALSE(templates[i].text(QStringLiteral("name")).isEmpty());
        const QList<letters::WizardRow> rows =
            letters::templateRows(a(), templates[i][QStringLiteral("id")], 6);
        ASSERT_FALSE(rows.isEmpty());
        // A row counts as usable only if its post id resolves to a name in the posts list.
        for (const letters::WizardRow& r : rows)
            EXPECT_FALSE(
                letters::wizardCodeName(a(), letters::WizardList::Posts, r.postId).isEmpty());
    }
}

} // namespace
