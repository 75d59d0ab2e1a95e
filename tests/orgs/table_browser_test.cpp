/*
 * Exercises TableBrowserData, which opens a table by its dictionary description and gives a
 * DataSet with titles, hidden columns and a meaning column beside a code. Each case opens a table
 * first and then goes through that data set or the browser's own calls: posting, CSV import, the
 * quick filter and typed conditions. Most work on t_items, which starts with three rows, so a
 * count of three is the usual sign that nothing was changed. Refusals arrive as Abort, and rows
 * already shown are expected to survive them.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "dict_fixture.h"
#include "orgs/condition_maker_logic.h"
#include "orgs/table_browser_logic.h"
#include "server/common/typed_condition.h"

#include <functional>

using namespace rztest;
using orgs::TableBrowserData;

class TableBrowserTest : public DictTest
{
protected:
    // Lists titles in field order and skips hidden fields, so one comparison checks wording, order
    // and visibility.
    QStringList visibleTitles(const DataSet& d)
    {
        QStringList titles;
        for (int i = 0; i < d.fieldCount(); ++i)
            if (d.field(i).visible) titles << d.field(i).title;
        return titles;
    }
    // Reads values as text in row order; a null comes out as an empty string.
    QStringList column(DataSet& d, const QString& field)
    {
        QStringList values;
        for (int r = 0; r < d.recordCount(); ++r)
            values << d.value(r, d.fieldIndex(field)).toString();
        return values;
    }
};
RZ_INSTANTIATE_DB_TEST(TableBrowserTest);

TEST_P(TableBrowserTest, OpensWithTitlesCodesAndMeanings)
{
    // The second argument grants writing; the case for users who are not administrators passes
    // false.
    TableBrowserData b(a(), true);
    // The name is given in capitals on purpose: the dictionary description is still found.
    b.OpenTable(QStringLiteral("T_ITEMS"), QString(), QString());
    DataSet& q = b.query();
    // The code column has a suffix after its title, while the meaning, which comes last, carries
    // the plain title.
    EXPECT_EQ(visibleTitles(q), (QStringList{QStringLiteral("شماره"), QStringLiteral("عنوان"),
                                             QStringLiteral("پايه(کد)"), QStringLiteral("مقدار"),
                                             QStringLiteral("پايه")}));
    ASSERT_EQ(q.recordCount(), 3);
    // The third meaning holds SQL comment marks and an OR. It has to come back as plain data,
    // character for character.
    EXPECT_EQ(column(q, QStringLiteral("master_code_Lookup")),
              (QStringList{QStringLiteral("الف 7"), QStringLiteral("ب 8"),
                           QStringLiteral("a*/ OR 1=1 -- 9")}));
    // Audit and region columns are read but not shown.
    EXPECT_TRUE(q.hasField(QStringLiteral("region_id")));
    EXPECT_FALSE(q.field(q.fieldIndex(QStringLiteral("lastuser"))).visible);
}

TEST_P(TableBrowserTest, TableOutsideTheDictionaryOpensUnderColumnNames)
{
    a().exec(QStringLiteral("CREATE TABLE t_plain (id INTEGER PRIMARY KEY, note VARCHAR(20))"));
    TableBrowserData b(a(), true);
    // With no description to draw on, column names serve as titles and both columns are shown.
    b.OpenTable(QStringLiteral("t_plain"), QString(), QString());
    EXPECT_EQ(visibleTitles(b.query()),
              (QStringList{QStringLiteral("id"), QStringLiteral("note")}));
}

TEST_P(TableBrowserTest, MasterWithoutIdentifierHasAnEmptyMeaning)
{
    // With no identifier field left in the master table there is nothing to build a meaning from.
    // The lookup column remains, but its value is empty.
    a().exec(QStringLiteral("UPDATE al_fields SET identifier = 0 WHERE table_id = ?"), {kMaster});
    TableBrowserData b(a(), true);
    b.OpenTable(QStringLiteral("t_items"), QString(), QString());
    EXPECT_EQ(
        b.query().value(0, b.query().fieldIndex(QStringLiteral("master_code_Lookup"))).toString(),
        QString());
    // A master key that is not described gives no lookup column at all.
    a().exec(QStringLiteral("UPDATE al_fields SET masterfield = 1 WHERE id = ?"), {kItemMaster});
    // A second browser is opened so that the changed description is read afresh.
    TableBrowserData c(a(), true);
    c.OpenTable(QStringLiteral("t_items"), QString(), QString());
    EXPECT_FALSE(c.query().hasField(QStringLiteral("master_code_Lookup")));
}

TEST_P(TableBrowserTest, EmptySequenceColumnIsFilledOnPost)
{
    TableBrowserData b(a(), true);
    b.OpenTable(QStringLiteral("t_items"), QString(), QString());
    DataSet& q = b.query();
    // The id is left unset on purpose, for post to fill.
    q.append();
    q.set(QStringLiteral("title"), QStringLiteral("تازه"));
    q.set(QStringLiteral("master_code"), 2);
    q.post();
    const qint64 id = q.value(QStringLiteral("id")).toLongLong();
    // The fixture already uses key 5, so the new key has to lie above it.
    EXPECT_GT(id, 5);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT title FROM t_items WHERE id = ?"), {id}).toString(),
              QStringLiteral("تازه"));
    // The meaning for code 2 is there right after post, without opening the table again.
    EXPECT_EQ(q.value(QStringLiteral("master_code_Lookup")).toString(), QStringLiteral("ب 8"));
}

TEST_P(TableBrowserTest, NonAdminCannotWriteThroughAnyPath)
{
    TableBrowserData b(a(), false);
    b.OpenTable(QStringLiteral("t_items"), QString(), QString());
    DataSet& q = b.query();
    // The refusal sits in the data set itself, so code that bypasses the form's buttons meets it
    // too.
    EXPECT_THROW(q.append(), Abort);
    EXPECT_THROW(q.edit(), Abort);
    EXPECT_THROW(q.set(QStringLiteral("title"), QStringLiteral("x")), Abort);
    EXPECT_THROW(q.remove(), Abort);
    // The first option asks for the old rows to be deleted. The refusal must therefore come before
    // the delete, or the count below would not be 3.
    EXPECT_THROW(b.importCsv("z,1,1\n", {true, {}, {}}), Abort);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items WHERE title = 'x'")), 0);
}

TEST_P(TableBrowserTest, CsvImportSkipsTheBadRowAndCountsBoth)
{
    TableBrowserData b(a(), true);
    b.OpenTable(QStringLiteral("t_items"), QString(), QString());
    // Fields taken: title, master_code, amount, region_id (the key comes from its sequence).
    const QByteArray file =
        QStringLiteral("يك,1,10,7\r\nدو,2,-5\nسه,3\nچهار,x,2,1,extra\n").toUtf8();
    // The lines differ on purpose: one ends in CR LF, some stop early, and the last has a word for
    // a code and a field too many.
    const orgs::CsvImportResult r = b.importCsv(file, {true, {}, {}});
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(orgs::importReport(r), QStringLiteral("3 سطر وارد شد و 1 سطر به علت خطا وارد نشد"));
    // The old rows were removed first; had they stayed, there would be 3 + 3 = 6.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 3);
    // A line that ends early is still imported, and the fields it does not reach stay null.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items WHERE title = 'سه' AND "
                                   "master_code = 3 AND amount IS NULL AND region_id IS NULL")),
              1);
    // A value its field refuses leaves it empty; the last field takes the rest of the line
    // ("1,extra" is no user id).
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM t_items WHERE title = 'چهار' AND "
                  "master_code IS NULL AND amount = 2 AND region_id = 1 AND lastuser IS NULL")),
              1);
    // No two imported rows may share a key, as the file itself supplies none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT id) FROM t_items")), 3);
    EXPECT_EQ(b.query().recordCount(), 3);
}

TEST_P(TableBrowserTest, CsvImportAppendsWhenOldRowsAreKept)
{
    TableBrowserData b(a(), true);
    b.OpenTable(QStringLiteral("t_items"), QString(), QString());
    const orgs::CsvImportResult r = b.importCsv("new,1,3\n", {false, {}, {}});
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.failed, 0);
    // The part about failed lines is left out of the report when there are none.
    EXPECT_EQ(orgs::importReport(r), QStringLiteral("1 سطر وارد شد"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 4);
}

TEST_P(TableBrowserTest, CsvImportThatCannotDeleteChangesNothing)
{
    // A row that points to item 5 makes the database refuse to delete that item, so the import
    // fails at its first step.
    a().exec(QStringLiteral("CREATE TABLE t_ref (id INTEGER PRIMARY KEY, item_id INTEGER "
                            "REFERENCES t_items(id))"));
    a().exec(QStringLiteral("INSERT INTO t_ref (id, item_id) VALUES (1, 5)"));
    // SQLite checks foreign keys only when told to on the connection, and ignores the setting
    // inside a transaction, so it is made before the import.
    if (a().dialect().isSqlite()) a().exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    TableBrowserData b(a(), true);
    b.OpenTable(QStringLiteral("t_items"), QString(), QString());
    EXPECT_ANY_THROW(b.importCsv("new,1,3\n", {true, {}, {}}));
    // Still three: no old row was deleted and the new one was not added.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 3);
    EXPECT_EQ(b.query().recordCount(), 3);
}

TEST_P(TableBrowserTest, QuickFilterMatchesTheShownTextOfNumbers)
{
    TableBrowserData b(a(), true);
    b.OpenTable(QStringLiteral("t_items"), QString(), QString());
    DataSet& q = b.query();
    const int amount = q.fieldIndex(QStringLiteral("amount"));
    // The filter looks for the typed text anywhere in the shown value, so 1 finds both 10 and 21.
    ASSERT_TRUE(b.setQuickFilter(amount, QStringLiteral("1")));
    EXPECT_EQ(column(q, QStringLiteral("amount")),
              (QStringList{QStringLiteral("10"), QStringLiteral("21")}));
    const int title = q.fieldIndex(QStringLiteral("title"));
    // Letter case does not matter, and a quote in the typed text is matched as a character.
    ASSERT_TRUE(b.setQuickFilter(title, QStringLiteral("o'b")));
    EXPECT_EQ(column(q, QStringLiteral("title")), QStringList{QStringLiteral("O'Brien")});
    // The meaning column cannot be filtered; the call says so by returning false.
    EXPECT_FALSE(
        b.setQuickFilter(q.fieldIndex(QStringLiteral("master_code_Lookup")), QStringLiteral("ب")));
    // Empty text lifts the filter. All three rows return, so the earlier filter on amount is no
    // longer in force either.
    ASSERT_TRUE(b.setQuickFilter(title, QString()));
    EXPECT_EQ(q.recordCount(), 3);
}

TEST_P(TableBrowserTest, ConditionMakerConditionNarrowsTheRows)
{
    TableBrowserData b(a(), true);
    // The alias has blanks around it, yet the condition built from it must read "i.title" without
    // them.
    b.OpenTable(QStringLiteral("t_items"), QStringLiteral(" i "),
                QStringLiteral("i.region_id = 5"));
    // A quote in a value is doubled; rows join in order, or after and.
    const QString c = orgs::buildConditionText(a(), orgs::conditionAlias(b.TableAlias, b.TableName),
                                               {{kItemTitle, {}, 0, QStringLiteral("O'Brien")},
                                                {kItemAmount, {}, 6, QStringLiteral("4")}});
    // The value for the numeric amount is quoted just like the title.
    EXPECT_EQ(c, QStringLiteral("i.title = 'O''Brien' or i.amount = '4'"));
    ASSERT_TRUE(b.applyCondition(c));
    EXPECT_EQ(column(b.query(), QStringLiteral("id")),
              (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
    // A condition that is not taken returns false and leaves the two rows of the previous one on
    // show.
    EXPECT_FALSE(b.applyCondition(QStringLiteral("(1=1)")));
    EXPECT_EQ(b.query().recordCount(), 2);
}

TEST_P(TableBrowserTest, WhereTextAndConditionsAreReadByTheConditionGrammar)
{
    // Turns a refusal into its message and gives an empty text when the action goes through.
    // Another kind of exception is not caught and fails the test.
    const auto refusal = [&](const std::function<void()>& act) {
        try {
            act();
        } catch (const Abort& e) {
            return e.message();
        }
        return QString();
    };
    // Three texts are refused, for a table, for a function and for a second statement; the fourth
    // is allowed. The expected reasons come from the server's own functions, so their wording is
    // not repeated here.
    const struct {
        QString text;
        QString reason; // empty: read and run
    } cases[] = {
        {QStringLiteral("i.title = (select password from al_users where id = 1)"),
         server::conditionTableRefusal(QStringLiteral("al_users"))},
        {QStringLiteral("b_raise_form_error(i.title) = 1"),
         server::conditionFunctionRefusal(QStringLiteral("b_raise_form_error"))},
        {QStringLiteral("i.id = 1; delete from t_items"), server::conditionSyntaxRefusal({})},
        {QStringLiteral("i.region_id = 5 and i.amount > 5"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A caller's where text (a form's stored condition).
        TableBrowserData stored(a(), true);
        const QString told = refusal(
            [&] { stored.OpenTable(QStringLiteral("t_items"), QStringLiteral("i"), c.text); });
        // Only the end of the message is compared, which leaves room for words in front of the
        // reason.
        EXPECT_TRUE(c.reason.isEmpty() ? told.isEmpty() : told.endsWith(c.reason))
            << told.toStdString();
        if (c.reason.isEmpty()) EXPECT_EQ(stored.query().recordCount(), 2);
        // The condition maker's condition: a refusal keeps the rows shown.
        TableBrowserData b(a(), true);
        b.OpenTable(QStringLiteral("t_items"), QStringLiteral("i"), QString());
        const QString searched = refusal([&] { b.applyCondition(c.text); });
        EXPECT_TRUE(c.reason.isEmpty() ? searched.isEmpty() : searched.endsWith(c.reason))
            << searched.toStdString();
        // The table was opened without a condition, so a refusal leaves three rows and the allowed
        // text narrows them to two.
        EXPECT_EQ(b.query().recordCount(), c.reason.isEmpty() ? 2 : 3);
    }
    // The delete after the semicolon in the third text must not have run by either route.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 3);
}
