// The one helper that shows only some columns of a set, under their titles.
#include "core/data_set.h"
#include "core/shown_columns.h"
#include "support/db_fixture.h"

using namespace rztest;

class ShownColumnsTest : public DbTest
{
protected:
    // An open set of four columns.
    void open(DataSet& ds)
    {
        // The rows come from a function instead of a table, so the test needs no schema. It is set
        // before open(), which needs a source to read from.
        ds.setRowSource([] {
            db::Rows rows;
            rows.columns = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("code"),
                            QStringLiteral("note")};
            rows.values = {{qlonglong(1), QStringLiteral("يک"), QStringLiteral("a"), QVariant()}};
            return rows;
        });
        ds.open();
    }
    // Joins name and title of each visible column, so one comparison covers both visibility and
    // title. The list follows the field order of the set.
    static QStringList shown(const DataSet& ds)
    {
        QStringList out;
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.field(i).visible) out << ds.field(i).name + u'=' + ds.field(i).title;
        return out;
    }
};
RZ_INSTANTIATE_DB_TEST(ShownColumnsTest);

TEST_P(ShownColumnsTest, OnlyTheListedColumnsShowUnderTheirTitlesAndUnknownNamesAreLeftOut)
{
    // The order of the list does not count: name is listed before id, yet id comes first in the
    // result because the columns keep their places.
    struct Case {
        const char* what;
        QList<ShownColumn> columns;
        QStringList expected;
    } const cases[] = {
        {"two of four",
         {{QStringLiteral("name"), QStringLiteral("نام")},
          {QStringLiteral("id"), QStringLiteral("كد")}},
         {QStringLiteral("id=كد"), QStringLiteral("name=نام")}},
        {"a name the set lacks", {{QStringLiteral("missing"), QStringLiteral("x")}}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        // A new set for each case, since showOnlyColumns changes the visibility and titles of the
        // one it is given.
        DataSet ds(a());
        open(ds);
        showOnlyColumns(ds, c.columns);
        EXPECT_EQ(shown(ds), c.expected) << c.what;
    }
    // the literal forms give the same
    DataSet literal(a());
    open(literal);
    showOnlyColumns(literal, shownColumns({{"code", u"رمز"}}));
    EXPECT_EQ(shown(literal), QStringList{QStringLiteral("code=رمز")});
    DataSet utf8(a());
    open(utf8);
    // The same helper with a plain char literal for the title, which must be decoded as UTF-8.
    showOnlyColumns(utf8, shownColumns({{"note", "توضيح"}}));
    EXPECT_EQ(shown(utf8), QStringList{QStringLiteral("note=توضيح")});
}
