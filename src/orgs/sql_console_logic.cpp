/*
 * Prepares SQL texts for database objects and runs SQL typed into the console. Names of tables and
 * views come from the database's catalogue, those of functions and procedures from the program's
 * own registry, and the templates turn them into text without running it. runScript takes typed
 * text through the splitter, checks the pieces for transaction control, then runs them in order
 * inside one transaction and gathers the outcome in a ScriptResult. Nothing is kept between calls.
 */
#include "orgs/sql_console_logic.h"

#include "core/abort.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/one_statement.h"
#include "db/procedures.h"
#include "db/sql_tokenizer.h"
#include "db/transaction.h"
#include "orgs/table_structure.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace orgs
{

namespace
{

// The first word of a statement, upper-cased.
QString firstWord(const QString& statement, const db::Dialect& dialect)
{
    return db::firstSqlWord(statement, dialect.tokenDialect()).toString().toUpper();
}

// Expects the word upper-cased, as firstWord gives it, because the list is compared
// case-sensitively.
bool changesRows(const QString& word)
{
    // WITH is listed because a common table expression can head an INSERT, UPDATE or DELETE. One
    // that heads a SELECT does not get this far, since runScript asks isSelect() first.
    static const QStringList words = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                      QStringLiteral("DELETE"), QStringLiteral("REPLACE"),
                                      QStringLiteral("MERGE"),  QStringLiteral("WITH")};
    return words.contains(word);
}

// To be called while q still holds its failure. The driver's database text comes first; when that
// is blank, Qt's general text stands in for it.
db::DbError errorOf(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText().trimmed();
    if (text.isEmpty()) text = e.text().trimmed();
    return db::DbError(text, e.nativeErrorCode());
}

} // namespace

QStringList consoleObjects(db::Connection& a, ConsoleObject kind)
{
    switch (kind) {
    case ConsoleObject::Table:
        return catalogObjectNames(a, false);
    case ConsoleObject::View:
        return catalogObjectNames(a, true);
    case ConsoleObject::Function:
    case ConsoleObject::Procedure:
        break;
    }
    const bool functions = kind == ConsoleObject::Function;
    QStringList names;
    for (const QString& name : db::procedures().names()) {
        const db::Procedure* p = db::procedures().find(name);
        // A registered procedure with a return type counts as a function, one without as a
        // procedure. For functions == true the name passes when isEmpty() is false, so the two
        // booleans have to differ.
        if (p && p->returnType.isEmpty() != functions) names << name;
    }
    return names;
}

QString selectTemplate(const QString& name)
{
    return QStringLiteral("select * from ") + name;
}

// For a procedure p with an input @a and an output @b, the text declares @RETURN_VALUE, @a and @b,
// sets the three to NULL, then ends with "exec  @RETURN_VALUE = dbo.p @a,@b output " and "select
// @RETURN_VALUE as RETURN_VALUE ,@b as Returned_b".
QString callTemplate(const db::Procedure& procedure)
{
    struct ParamRow {
        QString name;
        QString type;
        int columnType; // 1 input, 2 output, 5 the value returned
    };
    // The return value leads the rows so that it is declared and set like a parameter. Its type 5
    // keeps it out of the argument list and the Returned_ columns.
    QList<ParamRow> rows{
        {QStringLiteral("@RETURN_VALUE"),
         procedure.returnType.isEmpty() ? QStringLiteral("int") : procedure.returnType, 5}};
    for (const db::ProcParam& p : procedure.params)
        rows << ParamRow{p.name, p.type, p.output ? 2 : 1};
    QStringList lines;
    QStringList sets;
    QString call = QStringLiteral("exec  @RETURN_VALUE = dbo.") + procedure.name + u' ';
    QString result = QStringLiteral("select @RETURN_VALUE as RETURN_VALUE ");
    for (const ParamRow& r : rows) {
        lines << QStringLiteral("declare ") + r.name + QStringLiteral(" as  ") + r.type;
        sets << QStringLiteral("SET ") + r.name + QStringLiteral("= NULL");
        if (r.columnType == 1) call += r.name + u',';
        if (r.columnType == 2) {
            call += r.name + QStringLiteral(" output ,");
            result += u',' + r.name + QStringLiteral(" as ") +
                      QString(r.name).replace(u'@', QStringLiteral("Returned_"));
        }
    }
    // Takes off the comma after the last argument, or the blank after the name when there are no
    // parameters.
    call.chop(1);
    lines << QString() << QStringLiteral("--Setting param values") << sets << QString()
          << QStringLiteral("--executing ") << call << result;
    return lines.join(u'\n');
}

QString objectText(db::Connection& a, ConsoleObject kind, const QString& name)
{
    if (kind == ConsoleObject::Table) return {};
    if (kind == ConsoleObject::View) {
        return db::viewScript(a, name);
    }
    const db::Procedure* p = db::procedures().find(name);
    if (!p) return {};
    QStringList params;
    for (const db::ProcParam& param : p->params) {
        QString text = param.name + u' ' + param.type;
        // A default is written for an optional parameter that has one; a required parameter shows
        // none even if one is stored.
        if (!param.required && !param.defaultValue.isNull())
            text += QStringLiteral(" = ") + param.defaultValue.toString();
        if (param.output) text += QStringLiteral(" OUTPUT");
        params << text;
    }
    const QString list = params.isEmpty() ? QString()
                                          : QStringLiteral("\n    ") +
                                                params.join(QStringLiteral(",\n    ")) + u'\n';
    // The arg() with several texts fills the markers in one pass, so a "%2" inside a parameter's
    // default is not taken for a marker.
    if (p->returnType.isEmpty()) return QStringLiteral("PROCEDURE %1 (%2)").arg(p->name, list);
    return QStringLiteral("FUNCTION %1 (%2)\nRETURNS %3").arg(p->name, list, p->returnType);
}

QStringList splitStatements(const QString& script, const db::Dialect& dialect)
{
    QStringList statements;
    for (const db::SqlStatementRange& r : db::splitSqlStatements(script, dialect.tokenDialect()))
        statements << r.text(script).toString();
    return statements;
}

QString affectedText(qint64 affected)
{
    // Negative stands for a statement that changes no rows or for a count the driver could not
    // give; both are reported as plain success.
    if (affected < 0) return QStringLiteral("با موفقيت اجرا شد");
    return QString::number(affected) + QStringLiteral(" رديف تغيير كرد");
}

QString ScriptResult::report() const
{
    QStringList lines;
    for (const StatementResult& s : statements)
        lines << affectedText(s.affected);
    return lines.join(u'\n');
}

ScriptResult runScript(db::Connection& a, const QString& text)
{
    const QStringList statements = splitStatements(text, a.dialect());
    if (statements.isEmpty()) throw Abort(QStringLiteral("دستوري براي اجرا وجود ندارد"));
    // A pass of its own over the whole script, so a COMMIT in the last statement refuses the text
    // before the first one has run.
    for (const QString& s : statements)
        if (db::isTransactionControlSql(s, a.dialect().tokenDialect()))
            throw Abort(QStringLiteral(
                "هر متن در يك تراكنش اجرا مي شود؛ دستورهاي شروع و پايان تراكنش را از آن حذف كنيد"));
    ScriptResult result;
    // Leaving the function without commit() rolls back, which the throws below rely on.
    db::Tx tx(a);
    for (const QString& s : statements) {
        // Each piece must be one statement by the server's own parser too, so a text that
        // fooled the splitter cannot end the script's transaction.
        db::requireOneStatement(a, s);
        a.passWriteGate(s);
        QSqlQuery q(a.database());
        // The rows are read once from first to last, so the driver need not cache them.
        q.setForwardOnly(true);
        if (!q.exec(s)) throw errorOf(q);
        StatementResult r;
        r.statement = s;
        if (q.isSelect()) {
            db::Rows rows;
            // Taken before the first next(), so a result set without rows still hands on its
            // column names.
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                rows.columns << rec.fieldName(i);
            while (q.next()) {
                QVariantList values;
                for (int i = 0; i < rec.count(); ++i)
                    values << q.value(i);
                rows.values << values;
            }
            // next() gives false both at the end of the rows and on a read error; lastError()
            // tells them apart.
            if (q.lastError().isValid()) throw errorOf(q);
            r.hasRows = true;
            // A later result set replaces an earlier one: after "select 1; select 2" the rows of
            // the second remain, while both statements have hasRows set.
            result.rows = rows;
            result.hasRows = true;
        } else if (changesRows(firstWord(s, a.dialect()))) {
            r.affected = q.numRowsAffected();
        }
        result.statements << r;
    }
    tx.commit();
    return result;
}

} // namespace orgs
