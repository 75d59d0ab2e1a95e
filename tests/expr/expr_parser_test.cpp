// The evaluator's interface: compiling, the expression cache, bound variables, replacing words,
// evaluating as text and listing functions.

#include "expr_test_support.h"
#include "support/qstring_printer.h"

#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace exprtest;

// Exercises the evaluator as a calling program uses it: bind names to the caller's storage,
// compile text to an index, then evaluate that index as a number or as text. Compiled expressions
// stay linked to their words and read variables through their addresses, so a later change of
// value, or even replacing a word, shows up without compiling again. The remaining tests cover the
// numbering of cached expressions, words added by the caller, the listing of functions, and
// independence from the locale.
TEST(ExprParser, StatisticalFormCheck)
{
    // Every field of the row is a number variable; the check's value as text is compared with
    // the field's own text.
    double boys = 12, girls = 15, total = 27;
    TExpressionParser parser;
    parser.AddNumberVariable("Boys", &boys);
    parser.AddNumberVariable("Girls", &girls);
    parser.AddNumberVariable("Total", &total);
    const int check = parser.CompileExpression("boys + girls = total");
    const int sum = parser.CompileExpression("BOYS + GIRLS");
    EXPECT_EQ(parser.EvaluateAsText(check), "True");
    EXPECT_EQ(parser.EvaluateAsText(sum), "27");
    // Nothing is compiled again; both expressions pick up the new value through its address. 12 +
    // 16 = 28 no longer equals 27.
    girls = 16;
    EXPECT_EQ(parser.EvaluateAsText(check), "False");
    EXPECT_EQ(parser.EvaluateAsText(sum), "28");
    // A sum with a fraction is shown with a decimal point and without trailing zeros.
    boys = 0.5;
    EXPECT_EQ(parser.EvaluateAsText(sum), "16.5");
}

TEST(ExprParser, WritesGoToTheCallersStorage)
{
    // The parser is given the address of this variable, so assignments inside an expression change
    // it directly. The variable has to outlive every evaluation that uses it.
    double a = 1;
    TExpressionParser parser;
    parser.AddNumberVariable("a", &a);
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("a := 7")), 7);
    EXPECT_EQ(a, 7);
    // The postfix form also returns the changed value, 8, and not the old 7 as it would in C++.
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("a++")), 8);
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("++a")), 9);
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("--a")), 8);
    EXPECT_EQ(a, 8);
    // A compiled assignment runs again on every evaluation.
    const int step = parser.CompileExpression("a := a * 2");
    // Compiling alone must not run the assignment: a is still 8 here, and two evaluations take it
    // to 16 and then 32.
    parser.EvaluateExpression(step);
    parser.EvaluateExpression(step);
    EXPECT_EQ(a, 32);
}

TEST(ExprParser, GeneratedVariablesKeepTheirValue)
{
    TExpressionParser parser;
    // An unknown name creates a variable kept by the parser itself, starting at 0. It is shared by
    // later expressions, which is how x*2 below sees the 5 assigned before it.
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("unknown")), 0);
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("x := 5")), 5);
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("x*2")), 10);
    // The word was created as "x" and is found as "X", since lookup ignores case.
    ASSERT_NE(parser.findWord("X"), nullptr);
    // A failed compile still leaves the names it met.
    EXPECT_THROW(parser.CompileExpression("y z"), EParserException);
    EXPECT_NE(parser.findWord("y"), nullptr);
}

TEST(ExprParser, ExpressionCache)
{
    TExpressionParser parser;
    // Blank text is not an error but yields -1, and evaluating -1 gives NaN, so a caller can pass
    // an empty expression through without a special case.
    EXPECT_EQ(parser.CompileExpression(""), -1);
    EXPECT_EQ(parser.CurrentIndex(), -1);
    EXPECT_EQ(parser.CompileExpression("  \t"), -1);
    EXPECT_TRUE(std::isnan(parser.EvaluateExpression(-1)));

    // Indices are handed out from 0 in the order of compiling.
    EXPECT_EQ(parser.CompileExpression("A+1"), 0);
    EXPECT_EQ(parser.CompileExpression("2*3"), 1);
    EXPECT_EQ(parser.CurrentIndex(), 1);
    // A repeated text returns its existing index and makes that entry current again, without
    // growing the list.
    EXPECT_EQ(parser.CompileExpression("a+1"), 0); // same text without regard to case
    EXPECT_EQ(parser.CurrentIndex(), 0);
    // The stored text keeps the spelling of the first compile.
    EXPECT_EQ(parser.CurrentExpressionText(), "A+1");
    // Spaces count in the comparison, so the same formula spaced differently gets an entry of its
    // own.
    EXPECT_EQ(parser.CompileExpression("a + 1"), 2); // another text
    EXPECT_EQ(parser.expressionCount(), 3);

    // A failing compile adds nothing and keeps the current entry.
    EXPECT_THROW(parser.CompileExpression("(1"), EParserException);
    EXPECT_EQ(parser.expressionCount(), 3);
    EXPECT_EQ(parser.CurrentIndex(), 2);

    // Three entries have the indices 0 to 2, so 3 is the first one out of range.
    try {
        parser.EvaluateExpression(3);
        ADD_FAILURE() << "no index error";
    } catch (const ExpressionError& error) {
        EXPECT_EQ(error.message(), "List index out of bounds (3)");
    }

    // Clearing starts the numbering again at 0. An index kept from before may then name a
    // different expression.
    parser.ClearExpressions();
    EXPECT_EQ(parser.expressionCount(), 0);
    EXPECT_EQ(parser.CurrentIndex(), -1);
    EXPECT_EQ(parser.CurrentExpressionText(), "");
    EXPECT_EQ(parser.CompileExpression("2*3"), 0);
    EXPECT_EQ(parser.EvaluateExpression(0), 6);
}

TEST(ExprParser, EvaluateAsText)
{
    // "True" and "False" appear only if the expression ends in a logical word or comparison and
    // its value is 1 or 0. "2 and 3" therefore shows 2, and a plain "1" stays a number. 0.1 + 0.2
    // differs from 0.3 by about 5.6e-17, far more than the tolerance of 1e-30.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"1+1=2", "True"},        {"1+1=3", "False"},
        {"1 and 3", "True"},      {"2 and 3", "2"},
        {"not 0", "True"},        {"not 2", "3"},
        {"0.1+0.2=0.3", "False"}, // the tolerance is 1e-30
        {"1/3", "0.3333333333"},  {"2/3", "0.6666666667"},
        {"10/4", "2.5"},          {"1", "1"},
        {"if(1, 1, 0)", "1"}, // not a logical word
        {"1e10", "1e+10"},        {"-1/8", "-0.125"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluateText(c.text), c.result) << c.text;

    // A logical chain ending in a variable's value near, but not at, 0 and 1.
    double v = 0.95;
    TExpressionParser parser;
    parser.AddNumberVariable("v", &v);
    const int index = parser.CompileExpression("v and v"); // Round(0.95) = 1
    EXPECT_EQ(parser.EvaluateAsText(index), "True");
    EXPECT_EQ(parser.EvaluateAsText(-1), "nan");
}

TEST(ExprParser, ReplacingWords)
{
    TExpressionParser parser;
    double v = 4;

    // "max" takes two arguments and a variable takes none. Expressions already linked to the word
    // would no longer fit, so the replacement is refused. The expected message is matched letter
    // by letter.
    try {
        parser.AddNumberVariable("max", &v);
        ADD_FAILURE() << "max replaced";
    } catch (const ExpressionError& error) {
        EXPECT_EQ(error.message(), "Error in math expression: Cannot replace variable/function "
                                   "NFuntionArg doesn't match");
    }
    // The refused replacement has left the built-in function working.
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("max(1, 2)")), 2);

    // Chains compiled before the replacement follow the new word.
    const int pi = parser.CompileExpression("pi");
    // Both operands are constants, so this is reduced to a number at once and loses its link to
    // the word "pi". The lone "pi" compiled before it keeps the link.
    const int twoPi = parser.CompileExpression("pi * 2");
    // x is not bound yet, so this compiles against a variable generated by the parser, which the
    // later call replaces.
    const int x = parser.CompileExpression("x * 2 + x");
    const int random = parser.CompileExpression("random + 1");
    // All three names now share the storage of v, so the results below follow from 4: x * 2 + x is
    // 12 and random + 1 is 5.
    parser.AddNumberVariable("PI", &v);
    parser.AddNumberVariable("x", &v);
    parser.AddNumberVariable("random", &v);
    EXPECT_EQ(parser.EvaluateExpression(pi), 4);
    EXPECT_DOUBLE_EQ(parser.EvaluateExpression(twoPi), 2 * M_PI); // folded when compiled
    EXPECT_EQ(parser.EvaluateExpression(x), 12);
    EXPECT_EQ(parser.EvaluateExpression(random), 5);

    // And a variable replaced by another one bound elsewhere.
    double w = 10;
    // Only x moves to the new storage: 10 * 2 + 10 = 30. The other two words must still follow v,
    // which the change to 1 confirms.
    parser.AddNumberVariable("x", &w);
    EXPECT_EQ(parser.EvaluateExpression(x), 30);
    v = 1;
    EXPECT_EQ(parser.EvaluateExpression(random), 2);
    EXPECT_EQ(parser.EvaluateExpression(pi), 1);
}

TEST(ExprParser, ReplacingTextWords)
{
    // The parser works with the addresses of these byte arrays, and replacing the word moves
    // compiled expressions from one to the other.
    QByteArray first("ab"), second("cd");
    TExpressionParser parser;
    parser.AddStringVariable("InputStr", &first);
    const int equal = parser.CompileExpression("InputStr = 'cd'");
    const int position = parser.CompileExpression("pos('d', InputStr)");
    EXPECT_EQ(parser.EvaluateAsText(equal), "False");
    parser.AddStringVariable("inputstr", &second); // the first word is freed
    EXPECT_EQ(parser.EvaluateAsText(equal), "True");
    // Positions count from 1, so 'd' in "cd" is at 2.
    EXPECT_EQ(parser.EvaluateExpression(position), 2);

    // A text cannot stand where a number was, nor a function where a number leaf was.
    double n = 0;
    // Compiling this creates y as a number variable, which gives the attempts below something of
    // the wrong kind to replace.
    parser.CompileExpression("y + 1");
    EXPECT_THROW(parser.AddStringVariable("y", &second), ExpressionError);
    EXPECT_THROW(parser.AddNumberVariable("inputstr", &n), ExpressionError);
    EXPECT_THROW(
        parser.AddTextFunction("y", "y", [](QByteArrayView, QByteArrayView) { return 1.0; }),
        ExpressionError);
    // After the refused replacements y is still a number with the value 0.
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("y + 1")), 1);
}

TEST(ExprParser, OwnTextFunction)
{
    TExpressionParser parser;
    // The callback receives two texts even when the expression passes one, so a function of a
    // single text ignores the second parameter.
    parser.AddTextFunction("Len", "length of a text",
                           [](QByteArrayView a, QByteArrayView) { return double(a.size()); });
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("len('abc') * 2")), 6);
    QStringList names;
    parser.ListFunctions(names);
    // The name was registered as "Len" but is listed in lower case.
    EXPECT_TRUE(names.contains("len"));
}

TEST(ExprParser, OwnFunctionWord)
{
    TExpressionParser parser;
    // The parser takes ownership of the word. Its function reads the operands through pointers and
    // writes the answer to the step's result: hypot(3, 4) + 1 = 6.
    parser.AddWord(std::make_unique<TFunction>("Hyp", "hypotenuse", 0, false, 2, [](EvalStep& s) {
        s.result = std::hypot(*s.args[0], *s.args[1]);
    }));
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("hyp(3, 4) + 1")), 6);
    QStringList names;
    parser.ListFunctions(names);
    // A listed function shows its number of arguments through commas, one fewer than the
    // arguments.
    EXPECT_TRUE(names.contains("hyp(,)"));

    try {
        // The constructor itself refuses the count, so the null function is never reached.
        TFunction tooMany("seven", "", 0, false, 7, nullptr);
        ADD_FAILURE() << "seven arguments accepted";
    } catch (const ExpressionError& error) {
        EXPECT_EQ(error.message(), "Too many arguments");
    }
}

TEST(ExprParser, ListFunctions)
{
    TExpressionParser parser;
    double v = 0;
    parser.AddNumberVariable("field1", &v);
    QStringList names;
    parser.ListFunctions(names);
    // Words without arguments and text functions are listed without brackets, numeric functions
    // with them.
    for (const char* listed : {"abs()", "if(,,)", "max(,)", "min(,)", "logn(,)", "randg(,)", "pi",
                               "random", "pos", "hhalf", "lhalf", "arctan2(,)", "exp()"})
        EXPECT_TRUE(names.contains(listed)) << listed;
    // Each name is tested both alone and followed by a bracket, so a hidden word is caught in
    // either form. Variables bound by the caller, such as field1, must not appear either.
    for (const char* hidden : {"byteval", "converthalfdigit", "longtodate", "threebytetodate",
                               "field1", "+", "not", "and", ":=", "in", "-@", "^@", "(", ","})
        for (const QString& name : names)
            EXPECT_FALSE(name == hidden || name.startsWith(QString(hidden) + u'(')) << hidden;
    // In name order, without regard to case.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(names, sorted);
    // The total is fixed as well, so adding or removing a listed word means updating this number.
    EXPECT_EQ(names.size(), 36);
}

TEST(ExprParser, NoFoldingWithoutOptimize)
{
    TExpressionParser parser;
    // With optimizing off, constants are no longer computed while compiling, and the division by
    // zero moves from the compile to the evaluation. Correct expressions give the same result
    // either way.
    parser.setOptimize(false);
    const int index = parser.CompileExpression("1/0"); // compiles; fails when run
    EXPECT_THROW(parser.EvaluateExpression(index), ExpressionMathError);
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("2*3+1")), 7);
}

TEST(ExprParser, LocaleIsNeitherUsedNorChanged)
{
    // Passing a null pointer only asks for the current setting. The result is copied because later
    // calls may overwrite the returned storage.
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    const QLocale saved;
    // German writes a comma as the decimal sign, so any use of the default locale would alter the
    // reading of 1.25 or the text "2.5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        TExpressionParser parser;
        EXPECT_EQ(parser.EvaluateAsText(parser.CompileExpression("1.25 * 2")), "2.5");
        EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("max(1.5, 2.5)")), 2.5);
        EXPECT_EQ(parser.EvaluateAsText(parser.CompileExpression("1/3")), "0.3333333333");
    }
    // The parser is already destroyed at this point, so the checks cover its whole lifetime, from
    // construction to cleanup.
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), cLocale);
    // The default locale applies to the whole process and would otherwise affect the tests that
    // follow.
    QLocale::setDefault(saved);
}
