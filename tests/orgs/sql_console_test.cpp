/*
 * Covers the path from console text to executed SQL: building an exec template from a procedure's
 * parameters, splitting a script into statements by the rules of a dialect, and running those
 * statements as one transaction that is kept or undone as a whole. The plain TEST cases check the
 * text functions without a database. The TEST_P cases use a live connection, first through
 * orgs::runScript and then through the TSQLFrm window, where editor text goes to execution, is
 * logged, and ends in a result grid or a report box. They share the table t_console and the view
 * v_console, which the fixture creates before each case.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "db/db_error.h"
#include "db/dialect.h"
#include "db/procedures.h"
#include "dict_fixture.h"
#include "orgs/sql_console_form.h"
#include "orgs/sql_console_logic.h"
#include "support/shots.h"
#include "widgets/data_grid.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>

using namespace rztest;
using orgs::ConsoleObject;

TEST(SqlConsoleText, CallTemplateOfOneInputAndOneOutput)
{
    db::Procedure p;
    p.name = QStringLiteral("Usp_Test");
    db::ProcParam region;
    region.name = QStringLiteral("@region_id");
    region.type = QStringLiteral("int");
    db::ProcParam result;
    result.name = QStringLiteral("@result");
    result.type = QStringLiteral("bigint");
    result.output = true;
    p.params = {region, result};
    // The match is exact, spaces included. @RETURN_VALUE is declared and set first although it is
    // not among the parameters; the parameters follow in list order. Being an output, @result gets
    // the word output in the exec line and a Returned_ column in the closing select, while the
    // input @region_id gets neither.
    EXPECT_EQ(orgs::callTemplate(p),
              QStringLiteral("declare @RETURN_VALUE as  int\n"
                             "declare @region_id as  int\n"
                             "declare @result as  bigint\n"
                             "\n"
                             "--Setting param values\n"
                             "SET @RETURN_VALUE= NULL\n"
                             "SET @region_id= NULL\n"
                             "SET @result= NULL\n"
                             "\n"
                             "--executing \n"
                             "exec  @RETURN_VALUE = dbo.Usp_Test @region_id,@result output \n"
                             "select @RETURN_VALUE as RETURN_VALUE ,@result as Returned_result"));
    // Without parameters the exec line ends right after the name. The space that follows the
    // argument list in the longer template must not appear here.
    db::Procedure bare;
    bare.name = QStringLiteral("Usp_Bare");
    EXPECT_TRUE(orgs::callTemplate(bare).contains(
        QStringLiteral("\n--executing \nexec  @RETURN_VALUE = dbo.Usp_Bare\nselect")));
}

TEST(SqlConsoleText, AffectedText)
{
    // -1 stands for a statement that has no row count and gives a plain success text. Zero is a
    // real count, so it is reported as a number of rows like 12 is.
    EXPECT_EQ(orgs::affectedText(-1), QStringLiteral("با موفقيت اجرا شد"));
    EXPECT_EQ(orgs::affectedText(0), QStringLiteral("0 رديف تغيير كرد"));
    EXPECT_EQ(orgs::affectedText(12), QStringLiteral("12 رديف تغيير كرد"));
}

TEST(SqlConsoleText, ScriptsSplitAtTheSemicolonsThatEndStatements)
{
    // Splitting needs only the dialect's rules for quoting, so both dialects are built from a
    // driver name with no connection behind them.
    const db::Dialect sqlite(db::Driver::SQLite);
    const db::Dialect postgres(db::Driver::PostgreSQL);
    struct Case {
        QString script;
        QStringList statements;
    };
    // Scripts that both dialects must split alike. In the third one there are four semicolons, but
    // those in the line comment, the block comment and the string are text, so only the second one
    // separates. The separator and the blanks around a statement are dropped, while comments stay
    // with their statement. A piece made of blanks and comments alone yields nothing, which is why
    // the fourth script gives an empty list.
    const QList<Case> both = {
        {QStringLiteral("select 1; select 2;"),
         {QStringLiteral("select 1"), QStringLiteral("select 2")}},
        {QStringLiteral("select 'a;b'; select \"x;y\" from t"),
         {QStringLiteral("select 'a;b'"), QStringLiteral("select \"x;y\" from t")}},
        {QStringLiteral("select 1 -- one; two\n; /* a; b */ select 'it''s;'"),
         {QStringLiteral("select 1 -- one; two"), QStringLiteral("/* a; b */ select 'it''s;'")}},
        {QStringLiteral(" ; -- nothing\n ;; "), {}},
        {QStringLiteral("select 1 -- no semicolon at the end"),
         {QStringLiteral("select 1 -- no semicolon at the end")}},
    };
    for (const Case& c : both) {
        EXPECT_EQ(orgs::splitStatements(c.script, sqlite), c.statements) << c.script.toStdString();
        EXPECT_EQ(orgs::splitStatements(c.script, postgres), c.statements)
            << c.script.toStdString();
    }
    // A trigger body holds its own semicolons between BEGIN and END. The ones after "a = 1" and
    // "FROM u" must stay inside the statement; the one after END closes it. Cutting earlier would
    // send the server half a trigger.
    const QString trigger = QStringLiteral(
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END; "
        "select 3");
    EXPECT_EQ(orgs::splitStatements(trigger, sqlite),
              (QStringList{QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET "
                                          "a = 1; DELETE FROM u; END"),
                           QStringLiteral("select 3")}));
    // PostgreSQL has two more ways to hide a semicolon: dollar quotes, with a tag as in $body$ or
    // without one as in $$, and E'' strings, where a backslash keeps the next quote from ending
    // the string. In E'a\';b' the string therefore runs on to the last quote.
    const QString function = QStringLiteral(
        "CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END; $body$ LANGUAGE plpgsql; "
        "select E'a\\';b', $$x;y$$");
    EXPECT_EQ(orgs::splitStatements(function, postgres),
              (QStringList{QStringLiteral("CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN "
                                          "1; END; $body$ LANGUAGE plpgsql"),
                           QStringLiteral("select E'a\\';b', $$x;y$$")}));
}

class SqlConsoleTest : public DictTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the statements below already use its
        // connection.
        DictTest::SetUp();
        a().exec(
            QStringLiteral("CREATE TABLE t_console (id INTEGER PRIMARY KEY, name VARCHAR(20))"));
        a().exec(QStringLiteral("CREATE VIEW v_console AS SELECT id, name FROM t_console"));
    }
    // Returns the item texts in list order and keeps duplicates, so a test can also check that a
    // name is listed just once.
    QStringList items(QListWidget* list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
};
// GoogleTest runs TEST_P bodies only for an instantiated suite, so removing this would leave the
// cases below without a run.
RZ_INSTANTIATE_DB_TEST(SqlConsoleTest);

TEST_P(SqlConsoleTest, AThreeStatementScriptRunsWholeAndReportsEachStatement)
{
    const orgs::ScriptResult r = orgs::runScript(
        a(), QStringLiteral("CREATE TABLE t_three (id INTEGER, note VARCHAR(10));\n"
                            "INSERT INTO t_three (id, note) VALUES (1, 'a;b'), (2, 'c');\n"
                            "UPDATE t_three SET note = 'x' WHERE id = 2;"));
    // Stops here on a wrong split: the semicolon inside 'a;b' belongs to the value and must not
    // produce a fourth statement.
    ASSERT_EQ(r.statements.size(), 3);
    // One line per statement in script order: CREATE TABLE has no row count, the INSERT adds two
    // rows and the UPDATE changes one.
    EXPECT_EQ(r.report(), QStringLiteral("با موفقيت اجرا شد\n2 رديف تغيير كرد\n1 رديف تغيير كرد"));
    EXPECT_FALSE(r.hasRows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_three WHERE note IN ('a;b', 'x')")), 2);
    // Depth zero means the transaction opened for the script was closed again.
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(SqlConsoleTest, AFailingStatementUndoesTheWholeScript)
{
    // The first INSERT is valid and only the second names a missing table, so a row left behind
    // would show that statements were kept one by one. The database error reaches the caller.
    EXPECT_THROW(orgs::runScript(a(), QStringLiteral("INSERT INTO t_console VALUES (1, 'a');\n"
                                                     "INSERT INTO t_nowhere VALUES (2);")),
                 db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_console")), 0);
    EXPECT_EQ(a().transactionDepth(), 0);
    // The connection is free for the next script.
    orgs::runScript(a(), QStringLiteral("INSERT INTO t_console VALUES (1, 'a')"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_console")), 1);
}

TEST_P(SqlConsoleTest, TransactionStatementsAreRefusedBeforeAnythingRuns)
{
    // The scripts vary the case, the place in the script and a comment in front of the keyword.
    // Abort, not DbError, marks a refusal by the console itself.
    for (const QString& script :
         {QStringLiteral("INSERT INTO t_console VALUES (1, 'a'); BEGIN"),
          QStringLiteral("begin transaction; INSERT INTO t_console VALUES (1, 'a'); commit"),
          QStringLiteral("/* c */ COMMIT"), QStringLiteral("rollback")}) {
        EXPECT_THROW(orgs::runScript(a(), script), Abort) << script.toStdString();
    }
    // In the first script the INSERT comes before BEGIN, so an empty table also shows that no
    // earlier part was kept.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_console")), 0);
    // A script without a single statement is refused too, instead of passing as a success with an
    // empty report.
    EXPECT_THROW(orgs::runScript(a(), QStringLiteral(" -- nothing\n")), Abort);
}

TEST_P(SqlConsoleTest, HiddenTransactionStatementsCannotSplitTheScript)
{
    // This row is the witness: each script below begins by deleting it, so a count of 1 proves
    // that the DELETE did not last.
    orgs::runScript(a(), QStringLiteral("INSERT INTO t_console VALUES (1, 'a')"));
    // Each script tries to make the splitter overlook a transaction word. Dollar signs at the end
    // of a name such as x$$$ open no quote, so COMMIT is still seen. The doubled quote in 'a'';'
    // keeps the string open until the last quote, and ROLLBACK follows it. END after a comment
    // counts as well, since it ends a transaction just as COMMIT does.
    for (const QString& script :
         {QStringLiteral("DELETE FROM t_console; SELECT 1 AS x$$$; COMMIT; SELECT 1 AS y$$$; "
                         "SELECT 1/0 FROM t_missing"),
          QStringLiteral("DELETE FROM t_console; SELECT 'a'';'; ROLLBACK; DELETE FROM t_console;"),
          QStringLiteral("DELETE FROM t_console; SELECT 1 /* ; */; /* x */ END")}) {
        // The first script also reads a missing table. Had it been run, that would give a DbError,
        // so Abort shows that the check came first.
        EXPECT_THROW(orgs::runScript(a(), script), Abort) << script.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_console")), 1)
            << script.toStdString();
    }
    // A failure after a statement ending in a name with '$' still undoes the script.
    EXPECT_THROW(orgs::runScript(a(), QStringLiteral("DELETE FROM t_console; SELECT 1 AS x$$$; "
                                                     "SELECT 1 AS y$$$; SELECT 1 FROM t_missing")),
                 db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_console")), 1);
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(SqlConsoleTest, ListsComeFromTheCatalogueAndTheServerProcedures)
{
    orgs::TSQLFrm form(a());
    const QStringList tables = items(form.list(ConsoleObject::Table));
    EXPECT_TRUE(tables.contains(QStringLiteral("t_console")));
    EXPECT_TRUE(tables.contains(QStringLiteral("al_tables")));
    // A view must not appear among the tables, and the next check wants it exactly once in its own
    // list.
    EXPECT_FALSE(tables.contains(QStringLiteral("v_console")));
    EXPECT_EQ(items(form.list(ConsoleObject::View)).count(QStringLiteral("v_console")), 1);
    EXPECT_TRUE(items(form.list(ConsoleObject::Function)).contains(QStringLiteral("getErrorDesc")));
    const QStringList procs = items(form.list(ConsoleObject::Procedure));
    EXPECT_TRUE(procs.contains(QStringLiteral("SP_CheckRules")));
    EXPECT_FALSE(procs.contains(QStringLiteral("getErrorDesc")));

    // Objects made later are listed by the next console.
    a().exec(QStringLiteral("CREATE TABLE t_later (id INTEGER)"));
    // Editing text does not reload the lists: the open window keeps what it read, and a new window
    // sees t_later.
    form.Editor->setPlainText(QStringLiteral("select 1"));
    EXPECT_FALSE(items(form.list(ConsoleObject::Table)).contains(QStringLiteral("t_later")));
    orgs::TSQLFrm next(a());
    EXPECT_TRUE(items(next.list(ConsoleObject::Table)).contains(QStringLiteral("t_later")));
}

TEST_P(SqlConsoleTest, ClicksPrepareTextsAndAViewComesInItsReplaceForm)
{
    orgs::TSQLFrm form(a());
    // The click handlers are called directly. A single click prepares a statement to run, a double
    // click brings the object's definition, and both replace the editor's text.
    form.objectClicked(ConsoleObject::Table, QStringLiteral("t_console"));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("select * from t_console"));
    form.objectClicked(ConsoleObject::Procedure, QStringLiteral("Usp_ImportHeadSign"));
    EXPECT_TRUE(form.Editor->toPlainText().contains(
        QStringLiteral("exec  @RETURN_VALUE = dbo.Usp_ImportHeadSign ")));
    form.objectDoubleClicked(ConsoleObject::Function, QStringLiteral("getErrorDesc"));
    EXPECT_EQ(form.Editor->toPlainText(),
              QStringLiteral("FUNCTION getErrorDesc (\n    @message text\n)\nRETURNS text"));

    form.objectDoubleClicked(ConsoleObject::View, QStringLiteral("v_console"));
    const QString text = form.Editor->toPlainText();
    // SQLite has no CREATE OR REPLACE VIEW, so its text is a DROP followed by a CREATE, two
    // statements in one script. PostgreSQL replaces the view in one statement, which allows new
    // columns only at the end; next_id is therefore added after name.
    if (backend() == Backend::SQLite)
        EXPECT_TRUE(text.startsWith(QStringLiteral("DROP VIEW IF EXISTS v_console;\nCREATE VIEW")))
            << text.toStdString();
    else
        EXPECT_TRUE(text.startsWith(QStringLiteral("CREATE OR REPLACE VIEW v_console AS\n")))
            << text.toStdString();
    // The text alters the view when it runs.
    form.Editor->setPlainText(
        QString(text).replace(QStringLiteral("name"), QStringLiteral("name, id + 1 AS next_id")));
    // The answer is queued before Execute, because the report box is modal and would hold up the
    // test.
    const auto seen = answerInOrder({QStringLiteral("تاييد")});
    form.Execute();
    ASSERT_EQ(seen->size(), 1);
    a().exec(QStringLiteral("INSERT INTO t_console VALUES (4, 'd')"));
    // The row with id 4 gives 4 + 1 = 5, so the view was really altered and not just accepted as
    // text.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT next_id FROM v_console")).toInt(), 5);
}

TEST_P(SqlConsoleTest, RunExecutesOnlyTheSelectionIntoTheResultGrid)
{
    a().exec(QStringLiteral("INSERT INTO t_console VALUES (1, 'a'), (2, 'b')"));
    orgs::TSQLFrm form(a());
    form.Editor->setPlainText(QStringLiteral("DELETE FROM t_console;\nSELECT name FROM t_console "
                                             "ORDER BY id"));
    // Selects from SELECT to the end. The index in the plain text also serves as a cursor
    // position, since a line break counts as one character in both.
    QTextCursor cursor = form.Editor->textCursor();
    cursor.setPosition(int(form.Editor->toPlainText().indexOf(QStringLiteral("SELECT"))));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    form.Editor->setTextCursor(cursor);
    form.ActRun->trigger();
    // Had the whole text run, the DELETE would have left no rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_console")), 2)
        << "only the selection runs";
    ASSERT_TRUE(form.Query->isActive());
    ASSERT_EQ(form.Query->recordCount(), 2);
    EXPECT_EQ(form.Query->value(1, 0).toString(), QStringLiteral("b"));
    EXPECT_TRUE(
        form.Log->toPlainText().endsWith(QStringLiteral("SELECT name FROM t_console ORDER BY id")));
    EXPECT_FALSE(form.Log->toPlainText().contains(QStringLiteral("DELETE")));

    // A failing query: the error shows after the rollback and the log keeps the text.
    form.Editor->setPlainText(QStringLiteral("SELECT nothing FROM t_console"));
    // Starts at -1, so the check for 0 fails if no box is shown at all.
    int depthWhileShown = -1;
    // The handler runs while the box is open, which is the moment to read the depth: a transaction
    // held behind an open box would last until the user answers.
    answerNextModal([&](QWidget* dlg) {
        depthWhileShown = a().transactionDepth();
        dlg->close();
    });
    form.Run();
    EXPECT_EQ(depthWhileShown, 0);
    EXPECT_TRUE(form.Log->toPlainText().endsWith(QStringLiteral("SELECT nothing FROM t_console")));
    // The two rows of the earlier query must not stay in the grid after a failure.
    EXPECT_EQ(form.Query->recordCount(), 0);
}

TEST_P(SqlConsoleTest, ExecuteShowsTheReportOnceTheWritesAreCommitted)
{
    orgs::TSQLFrm form(a());
    form.Editor->setPlainText(QStringLiteral("INSERT INTO t_console VALUES (1, 'a');\n"
                                             "INSERT INTO t_console VALUES (2, 'b');\n"
                                             "DELETE FROM t_console WHERE id = 1"));
    // A second connection sees only committed rows, which makes it a judge of whether the commit
    // came before the box.
    auto other = database().connect();
    int seenByOther = -1;
    QString shown;
    answerNextModal([&](QWidget* dlg) {
        // Another client reads the rows while the box shows: nothing is held open.
        seenByOther = other->scalar(QStringLiteral("SELECT COUNT(*) FROM t_console")).toInt();
        // The box is searched for the label with the row count phrase, so the check does not
        // depend on its layout.
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("رديف تغيير كرد"))) shown = l->text();
        dlg->close();
    });
    form.ActExecute->trigger();
    // Two inserts less one delete leave one row.
    EXPECT_EQ(seenByOther, 1);
    EXPECT_EQ(shown, QStringLiteral("1 رديف تغيير كرد\n1 رديف تغيير كرد\n1 رديف تغيير كرد"));
    EXPECT_TRUE(
        form.Log->toPlainText().contains(QStringLiteral("DELETE FROM t_console WHERE id = 1")));
}

// The object tabs read whole, and a result column named by SQL reads as written.
TEST_P(SqlConsoleTest, TabsAndResultTitlesReadWhole)
{
    a().exec(QStringLiteral("INSERT INTO t_console VALUES (1, 'a'), (2, 'b')"));
    orgs::TSQLFrm form(a());
    // The window gets a fixed size and is shown first, so the tabs are laid out before their
    // rectangles are measured.
    form.resize(1058, 600);
    form.show();
    QTabBar* tabs = form.ObjectTabs->tabBar();
    EXPECT_EQ(tabs->elideMode(), Qt::ElideNone);
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        // Text that is not elided could still be lost by scrolling a tab out of the bar or by
        // cutting it off, so place and width are both checked.
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i)));
        EXPECT_GE(tabs->tabRect(i).width(),
                  tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)));
    }
    form.Editor->setPlainText(QStringLiteral("SELECT COUNT(*) FROM t_console"));
    form.Run();
    ASSERT_EQ(form.Query->fieldCount(), 1);
    const QString title = form.ResultGrid->model()->headerData(0, Qt::Horizontal).toString();
    // drawn as one left-to-right run inside the right-to-left header
    EXPECT_EQ(title.front(), QChar(0x2066));
    // U+2069 closes the isolate that U+2066 opens. Only these marks are checked, because databases
    // name a COUNT(*) column differently.
    EXPECT_EQ(title.back(), QChar(0x2069));
    EXPECT_TRUE(form.grab().save(shotsDir() + QStringLiteral("sql_console_titles.png")));
}
