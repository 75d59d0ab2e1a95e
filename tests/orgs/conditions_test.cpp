/*
 * Checks conditions made in two ways: from rows of column, operator and value that are joined into
 * SQL, and from a user's text whose field titles and marked operator words are translated. The
 * first tests compare strings alone. Those on ConditionsDbTest use the tables that DictTest
 * creates and describes: the dictionary supplies fields and master values, and ValidateCondition
 * tries conditions on the database. The last test takes one text from its pieces through
 * translation and validation to the rows a table browser keeps.
 */
#include "core/data_set.h"
#include "core/formula_logic.h"
#include "dict_fixture.h"
#include "orgs/condition_maker_logic.h"
#include "orgs/table_browser_logic.h"

using namespace rztest;
using namespace orgs;

namespace
{
// Stands on both sides of a worded operator in the user's text and tells it from the same word
// typed by hand.
const QChar nb = kOperatorMark;

QString op(const char* caption)
{
    for (const FormulaOperator& o : formulaOperators())
        if (o.caption == QLatin1String(caption)) return operatorPiece(o);
    return {};
}

// amount and region_id carry the same title, so the expected I.amount for [مقدار] shows that the
// first match in the list wins.
QList<TRuleFields> itemFields()
{
    return {{QStringLiteral("title"), QStringLiteral("عنوان"), {}},
            {QStringLiteral("master_code"), QStringLiteral("پايه"), {}},
            {QStringLiteral("amount"), QStringLiteral("مقدار"), {}},
            {QStringLiteral("region_id"), QStringLiteral("مقدار"), {}}};
}
} // namespace

// The operator's index holds both the comparison and the joining word: 0 joins with and, 6 and 9
// with or, while 0 and 6 both compare with =. The first row that counts loses its joining word,
// which is why operator 11 alone gives alias.kind >= '3' with no or before it.
TEST(ConditionMakerText, JoinsRowsInOrderWithTheLaterRowsWord)
{
    const QHash<int, QString> names = {
        {1, QStringLiteral("code")}, {2, QStringLiteral("name")}, {3, QStringLiteral("kind")}};
    const auto name = [&](int id) { return names.value(id); };
    struct Case {
        QList<ConditionRow> rows;
        QString text;
    } cases[] = {
        {{{1, {}, 0, QStringLiteral("5")}, {2, {}, 6, QStringLiteral("X")}},
         QStringLiteral("alias.code = '5' or alias.name = 'X'")},
        {{{1, {}, 0, QStringLiteral("1")},
          {2, {}, 0, QStringLiteral("2")},
          {3, {}, 6, QStringLiteral("3")}},
         QStringLiteral("alias.code = '1' and alias.name = '2' or alias.kind = '3'")},
        // A row without an operator or without a column adds nothing.
        {{{1, {}, -1, QStringLiteral("1")},
          {0, {}, 4, QStringLiteral("2")},
          {3, {}, 11, QStringLiteral("3")}},
         QStringLiteral("alias.kind >= '3'")},
        {{{2, {}, 2, QStringLiteral("it's")}, {1, {}, 9, QString()}},
         QStringLiteral("alias.name < 'it''s' or alias.code <= ''")},
        {{}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildConditionText(QStringLiteral("alias"), c.rows, name), c.text);
    EXPECT_EQ(conditionOperators().size(), 12);
    // item is what the user picks from, sql is what goes into the statement, with its own blanks;
    // the sign in one need not be the sign in the other.
    EXPECT_EQ(conditionOperators()[5].item, QStringLiteral("< بزرگتر مساوي"));
    EXPECT_EQ(conditionOperators()[5].sql, QStringLiteral(" >= "));
    EXPECT_EQ(conditionAlias(QStringLiteral("  "), QStringLiteral("b_regionnorms")),
              QStringLiteral("b_regionnorms"));
}

TEST(FormulaText, TranslatesTitlesAndMarkedWords)
{
    const QString user = fieldPiece(QStringLiteral("مقدار")) + op(">") + QStringLiteral("5") +
                         op("and") + fieldPiece(QStringLiteral("پايه")) + op("=") +
                         valuePiece(1, QStringLiteral("الف"));
    EXPECT_EQ(user, QStringLiteral(" [مقدار]  > 5 ") + nb + QStringLiteral("و") + nb +
                        QStringLiteral("  [پايه]  = 1 /*الف*/"));
    // The alias is trimmed. A title becomes alias and column with a blank on both sides, and a
    // mark becomes one blank. Before I.master_code there are thus four blanks: one from the mark,
    // two from the pieces that meet there, one from the title.
    EXPECT_EQ(TranslateCondition(user, itemFields(), QStringLiteral(" I ")),
              QStringLiteral("  I.amount   > 5  and    I.master_code   = 1 /*الف*/"));

    struct Case {
        QString text;
        QList<TRuleFields> fields;
        QString sql;
    } cases[] = {
        // A title outside the list stays as it is.
        {QStringLiteral("[نام] = 1"), itemFields(), QStringLiteral("[نام] = 1")},
        // Words typed by hand carry no mark and stay.
        {QStringLiteral("[عنوان] و 1"), itemFields(), QStringLiteral(" I.title  و 1")},
        // Without fields the marked words and marks are still translated.
        {nb + QStringLiteral("نقيض") + nb + QStringLiteral(" x") + nb + QStringLiteral("موجود در") +
             nb + QStringLiteral("(1") + nb + u',' + nb + QStringLiteral("2)") + nb,
         {},
         QStringLiteral(" Not  x in (1 , 2) ")},
        {QStringLiteral("   "), itemFields(), QString()},
    };
    // In the third case the marks around the comma enclose no operator word and still become
    // blanks, which gives (1 , 2).
    for (const Case& c : cases)
        EXPECT_EQ(TranslateCondition(c.text, c.fields, QStringLiteral("I")), c.sql)
            << c.text.toStdString();
    // A text holding "select" is taken as SQL.
    EXPECT_EQ(
        conditionSql(QStringLiteral("[عنوان] in (SeLeCt 1)"), itemFields(), QStringLiteral("I")),
        QStringLiteral("[عنوان] in (SeLeCt 1)"));
}

TEST(FormulaText, PiecesGoInAtTheCaretWhichEndsAtTheEnd)
{
    // The caret lands at 3, the end of the whole text, and not at 2 behind the inserted X.
    const TextInsertion r = insertAtCaret(QStringLiteral("ab"), 1, QStringLiteral("X"));
    EXPECT_EQ(r.text, QStringLiteral("aXb"));
    EXPECT_EQ(r.caret, 3);
    // Values: numbers as they are, texts quoted, a comment that cannot close or nest.
    EXPECT_EQ(valuePiece(12, QStringLiteral("a*/b/*c")), QStringLiteral("12 /*a* /b/ *c*/"));
    EXPECT_EQ(valuePiece(QStringLiteral("k'1"), QStringLiteral("x")),
              QStringLiteral("'k''1' /*x*/"));
    EXPECT_EQ(runnableTableName(QStringLiteral("dbo.b_Orgs")), QStringLiteral("b_Orgs"));
}

class ConditionsDbTest : public DictTest
{
};
RZ_INSTANTIATE_DB_TEST(ConditionsDbTest);

TEST_P(ConditionsDbTest, FormulaFieldsComeFromTheDictionaryWithMasterValues)
{
    const QList<TRuleFields> all = loadRuleFields(a(), kItems, false);
    QStringList titles;
    for (const TRuleFields& f : all)
        titles << f.FieldTitle;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("شماره"), QStringLiteral("عنوان"),
                                   QStringLiteral("پايه"), QStringLiteral("مقدار"),
                                   QStringLiteral("منطقه"), QStringLiteral("كاربر")}));
    // With true the list is one field shorter; the test fixes the count, not which field is left
    // out.
    EXPECT_EQ(loadRuleFields(a(), kItems, true).size(), 5);
    const TRuleFields master = all[2];
    ASSERT_FALSE(master.ValuesSql.isEmpty());
    // Convert with a type is SQL Server's way to cast and would not run on SQLite or PostgreSQL.
    EXPECT_FALSE(master.ValuesSql.contains(QLatin1String("Convert"), Qt::CaseInsensitive));
    const db::Rows values = a().query(master.ValuesSql + QStringLiteral(" ORDER BY 1"));
    ASSERT_EQ(values.size(), 3);
    // Several identifier columns are glued without a separator.
    EXPECT_EQ(values[0].text(QStringLiteral("name")), QStringLiteral("الف7"));
    EXPECT_EQ(values[0].integer(QStringLiteral("id")), 1);
}

TEST_P(ConditionsDbTest, ConditionMakerOffersMasterValuesByKey)
{
    const MasterValues v = masterValuesOf(a(), kItemMaster);
    EXPECT_TRUE(v.hasMaster);
    // texts and keys run in parallel. The text here is ب alone, while the values of a formula
    // field glue name and kind together into ب8.
    const int b = int(v.texts.indexOf(QStringLiteral("ب")));
    ASSERT_GE(b, 0);
    EXPECT_EQ(v.keys[b], QStringLiteral("2"));
    EXPECT_FALSE(masterValuesOf(a(), kItemAmount).hasMaster);
    // Both strings are in and out: the table is found although its name is in capitals, the name
    // comes back in the dictionary's spelling, and the empty id is filled.
    QString id, name = QStringLiteral("T_ITEMS");
    ASSERT_TRUE(resolveConditionTable(a(), id, name));
    EXPECT_EQ(id, QStringLiteral("9002"));
    EXPECT_EQ(name, QStringLiteral("t_items"));
}

TEST_P(ConditionsDbTest, ValidationRunsReadOnlyAndReportsTheCondition)
{
    const FormulaTables items{QStringLiteral("dbo.t_items"), QStringLiteral("I"), {}, {}};
    // The line comment at the end must not swallow whatever the statement puts after the
    // condition.
    EXPECT_EQ(ValidateCondition(a(), items, QStringLiteral(" I.amount > 5 -- a note"), 0),
              QString());
    EXPECT_EQ(ValidateCondition(a(), items, QStringLiteral("  "), 0), QString());
    // With no table given there is nothing to run the condition against, so even nonsense passes.
    EXPECT_EQ(ValidateCondition(a(), {}, QStringLiteral("nonsense"), 0), QString());
    const QString bad = ValidateCondition(a(), items, QStringLiteral("[نام] = 1"), 0);
    EXPECT_TRUE(bad.endsWith(QStringLiteral("\r\n[نام] = 1"))) << bad.toStdString();
    // Two tables are both in the from list.
    EXPECT_EQ(ValidateCondition(a(),
                                {QStringLiteral("dbo.t_items"), QStringLiteral("I"),
                                 QStringLiteral("dbo.t_master"), QStringLiteral("m")},
                                QStringLiteral("I.master_code = m.code"), 0),
              QString());
    // A subquery over a table of the dictionary is a value of the condition.
    EXPECT_EQ(ValidateCondition(a(), items,
                                QStringLiteral("I.master_code in (select code from t_master)"), 0),
              QString());
    // A whole query is no condition; nothing that writes gets through.
    for (const QString& c :
         {QStringLiteral("select * from t_items where id = 1"),
          QStringLiteral("WITH d AS (DELETE FROM t_items RETURNING id) SELECT * FROM d"),
          QStringLiteral("1=1; DELETE FROM t_items"),
          QStringLiteral("select 1; delete from t_items")})
        EXPECT_FALSE(ValidateCondition(a(), items, c, 0).isEmpty()) << c.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_items")), 3);
    // An alias that is no plain name never reaches the statement, and the user is told so.
    const QString alias =
        ValidateCondition(a(), {QStringLiteral("t_items"), QStringLiteral("I; DELETE"), {}, {}},
                          QStringLiteral("1=1"), 0);
    EXPECT_TRUE(alias.startsWith(QStringLiteral("نام مستعار جدول معتبر نيست")))
        << alias.toStdString();
    // The connection is usable afterwards.
    a().exec(QStringLiteral("UPDATE t_items SET amount = 11 WHERE id = 1"));
    // PostgreSQL refuses further statements in a transaction in which one has failed. The update
    // would throw if one of the refused conditions had left such a transaction open, or the
    // connection read-only.
    EXPECT_EQ(count(QStringLiteral("SELECT amount FROM t_items WHERE id = 1")), 11);
}

TEST_P(ConditionsDbTest, TranslatedConditionRunsAsAFilter)
{
    const QList<TRuleFields> fields = loadRuleFields(a(), kItems, false);
    // The master row whose text would close the comment early.
    const QString user = fieldPiece(QStringLiteral("پايه")) + op("=") +
                         valuePiece(3, QStringLiteral("a*/ OR 1=1 --")) + op("or") +
                         fieldPiece(QStringLiteral("عنوان")) + op("like") + QStringLiteral("'O%'");
    // The condition keeps the rows with master_code 3 or a title beginning with O. Row 5 meets the
    // first part, row 3 (O'Brien) the second, and row 1 neither. If the master's text closed the
    // comment early, its OR 1=1 would let row 1 through as well.
    const QString sql = conditionSql(user, fields, QStringLiteral("I"));
    EXPECT_EQ(ValidateCondition(a(), {QStringLiteral("dbo.t_items"), QStringLiteral("I"), {}, {}},
                                sql, 0),
              QString());
    TableBrowserData b(a(), true);
    b.OpenTable(QStringLiteral("t_items"), QStringLiteral("I"), QString());
    ASSERT_TRUE(b.applyCondition(sql));
    QStringList ids;
    for (int r = 0; r < b.query().recordCount(); ++r)
        ids << b.query().value(r, b.query().fieldIndex(QStringLiteral("id"))).toString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
}
