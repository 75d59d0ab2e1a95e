// What a schema's condition runs, at the site and here, is what was read: the reading written
// again for each side, with and without the alias, never the typed text edited.
#include "exchange/site/sync_schemas.h"
#include "exchange/site/sync_where.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace
{

class SchemaConditionTextTest : public DemoDbTest
{
protected:
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
};

// Comments that the two backends end at different places are refused on both.
TEST_P(SchemaConditionTextTest, CommentsReadTwoWaysAreRefused)
{
    for (const QString& text :
         {QStringLiteral("F.f_cod = 5001 /* /* */ AND (F.f_cod = 5001 -- */\n) OR (F.f_cod > 0 "
                         "/* /* */ ) -- */"),
          QStringLiteral("F.f_cod > 0 /* /* */ AND F.f_cod < 10 -- */")}) {
        SCOPED_TRACE(text.toStdString());
        QString error;
        const exchange::SyncWhere w =
            exchange::syncSchemaCondition(a(), QStringLiteral("p_master_1"), text, 0, &error);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(w.isEmpty());
    }
}

// Each side's text selects the rows the reading selects: with the alias, without it (a nested
// query keeps its own alias), at the site's text with the values written in.
TEST_P(SchemaConditionTextTest, EverySideRunsTheConditionRead)
{
    struct Case {
        const char* text;
        int region;
        QString expected; // the rows the condition selects, over p_master_1 F
    };
    const Case cases[] = {
        {"NOT EXISTS (SELECT 1 FROM p_master_1 X WHERE X.f_cod < F.f_cod)", 0,
         QStringLiteral("SELECT COUNT(*) FROM p_master_1 F WHERE f_cod = (SELECT MIN(f_cod) FROM "
                        "p_master_1)")},
        {"NOT EXISTS (SELECT 1 FROM p_master_1 X WHERE X.f_cod < F.f_cod)", 1302,
         QStringLiteral("SELECT COUNT(*) FROM p_master_1 F WHERE f_cod <= (SELECT MIN(f_cod) FROM "
                        "p_master_1 WHERE f_mna = 1302)")},
        {"F.f_mna = 1302 and F.f_nam like N'%ا%' /* a note */", 1302,
         QStringLiteral("SELECT COUNT(*) FROM p_master_1 F WHERE f_mna = 1302 AND f_nam LIKE "
                        "'%ا%'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const exchange::SyncWhere w = exchange::syncSchemaCondition(
            a(), QStringLiteral("p_master_1"), QString::fromUtf8(c.text), c.region, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const int expected = count(c.expected);
        EXPECT_GT(expected, 0);
        const exchange::SyncWhere bare = w.withoutAlias();
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 F WHERE ") + w.local(), w.values),
            expected);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE ") + bare.local(),
                        bare.values),
                  expected);
        if (c.region == 0) {
            // Without a region the site's texts run here as they would there.
            EXPECT_EQ(
                count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 F WHERE ") + w.siteText()),
                expected);
            EXPECT_EQ(
                count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE ") + bare.siteText()),
                expected);
        }
        EXPECT_FALSE(w.siteText().contains(QStringLiteral("note")));
    }
}

// A nested query that names the table itself or the alias would take the bare columns as its
// own: refused.
TEST_P(SchemaConditionTextTest, ANestedQueryOverTheTableItselfNeedsAnotherAlias)
{
    for (const char* text : {"EXISTS (SELECT 1 FROM p_master_1 WHERE f_cod < F.f_cod)",
                             "EXISTS (SELECT 1 FROM p_master_1 f WHERE f.f_cod < 5)"}) {
        SCOPED_TRACE(text);
        QString error;
        exchange::syncSchemaCondition(a(), QStringLiteral("p_master_1"), QString::fromUtf8(text), 0,
                                      &error);
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace

RZ_INSTANTIATE_DB_TEST(SchemaConditionTextTest);
