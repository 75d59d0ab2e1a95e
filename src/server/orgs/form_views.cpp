/*
 * Generates database objects from stored definitions: one view per statistical form, and a trigger
 * on b_org_details that refuses rows breaking the stored error rules. Rules are read into Rule
 * values, with their condition rewritten by the typed-condition reader, probed against an empty
 * row source, and then written into trigger text for the connection's backend. PostgreSQL gets a
 * function holding the messages, while SQLite gets trigger bodies that pass rule ids to a C
 * function, which looks the messages up. Both triggers also mark the unit data as changed, and
 * formRuleRefusal later picks their message out of a database error.
 */
#include "server/orgs/form_views.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/sqlite_functions.h"
#include "db/transaction.h"
#include "server/common/condition_sql.h"
#include "server/common/typed_condition.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace server
{

namespace
{

const QString kTriggerName = QStringLiteral("trigger_b_org_details");
const QString kErrorStart = QStringLiteral("خطا : ");
// Longest refusal, in characters, that either backend raises. The cut may fall inside a message;
// formRuleRefusal then drops the piece after the last line mark.
constexpr int kErrorLimit = 390;

// Turns text into an SQL string literal, doubling each apostrophe so that one in a rule's message
// does not end the literal.
QString quoted(const QString& text)
{
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

// One stored error rule as read for a trigger. The sql may be used when refusal is empty;
// runnableRules and checkRuleText are the two places that test this.
struct Rule {
    qint64 id;
    int formId;
    QString text;
    QString sql;     // the condition written again from its reading, values written in
    QString refusal; // why the condition is not run, empty when it is
};

// A rule's condition over the row as `inserted`, read by the typed conditions' grammar with
// the units' sex check beside its functions; every row's rule, so no region.
ConditionRead readRuleCondition(db::Connection& a, const QString& errSql)
{
    ConditionGrammar grammar;
    // Named in lower case here and b_check_MatchSex where it is registered; SQLite matches
    // function names without regard to case.
    grammar.programFunctions.insert(QStringLiteral("b_check_matchsex"), 3);
    return readCondition(a, {{QStringLiteral("b_org_details"), QStringLiteral("inserted")}},
                         runnableRuleSql(errSql), 0, grammar);
}

// Returns the rules in ascending id, which the trigger builders walk backwards. A rule that could
// not be read stays in the list with its refusal, so that probeRules can name it.
QList<Rule> readRules(db::Connection& a)
{
    QList<Rule> rules;
    const db::Rows rows = a.query(QStringLiteral("SELECT id, b_org_detail_forms_id, err_text, "
                                                 "err_sql FROM b_org_detail_errors ORDER BY id"));
    for (int i = 0; i < rows.size(); ++i) {
        const QString typed = rows[i].text(QStringLiteral("err_sql"));
        if (runnableRuleSql(typed).trimmed().isEmpty())
            continue; // a rule not yet translated checks nothing
        Rule r{rows[i].integer(QStringLiteral("id")),
               int(rows[i].integer(QStringLiteral("b_org_detail_forms_id"))),
               rows[i].text(QStringLiteral("err_text")),
               {},
               {}};
        const ConditionRead read = readRuleCondition(a, typed);
        r.refusal = read.refusal;
        // The values stand inside the text because a trigger body cannot take bound parameters.
        r.sql = read.inlined();
        // The PostgreSQL trigger's body is quoted by this tag.
        if (r.refusal.isEmpty() && r.sql.contains(QStringLiteral("$rz$")))
            r.refusal = conditionSyntaxRefusal(QStringLiteral("$rz$"));
        rules << r;
    }
    return rules;
}

// The condition that is never true yields the column names without reading a row.
QStringList detailColumns(db::Connection& a)
{
    return a.query(QStringLiteral("SELECT * FROM b_org_details WHERE 1 = 0")).columns;
}

// "exists a row of the rule's form in `inserted` that meets the rule"; the line break ends a
// trailing comment of the rule.
QString ruleTest(const Rule& r, const QString& inserted)
{
    // The parentheses around the rule keep an OR inside it from escaping the form test: with "a OR
    // b" unbracketed, b would also match rows of other forms.
    return QStringLiteral("EXISTS (SELECT 1 FROM %1 AS inserted WHERE (inserted.form_id = %2) "
                          "AND (\n%3\n))")
        .arg(inserted)
        .arg(r.formId)
        .arg(r.sql);
}

// The message as an SQL literal for the PostgreSQL function. It must read the same as the plain
// text of the overload below, since formRuleRefusal looks for this opening word and the line mark
// on both backends.
QString ruleMessage(const Rule& r)
{
    return quoted(QStringLiteral("خطاي %1 = ").arg(r.id) + r.text + QStringLiteral("<br>"));
}

QString ruleMessage(qint64 id, const QString& text)
{
    return QStringLiteral("خطاي %1 = ").arg(id) + text + QStringLiteral("<br>");
}

// The reader's own refusal becomes the detail of the error, while the text names the rule by its
// id.
void checkRuleText(const Rule& r)
{
    if (!r.refusal.isEmpty())
        throw FormRuleError(QStringLiteral("قانون خطاي شماره %1 قابل اجرا نيست").arg(r.id),
                            r.refusal);
}

// Only the rules whose condition was read are put into a trigger.
QList<Rule> runnableRules(const QList<Rule>& rules)
{
    QList<Rule> out;
    for (const Rule& r : rules)
        if (r.refusal.isEmpty()) out << r;
    return out;
}

// Marks the unit data as changed for the unit's region and the row's year, unless marked.
QString markChangedSqlite()
{
    // SQLite triggers have no IF, so the work is an UPDATE that touches a row not yet '1',
    // followed by an INSERT guarded by NOT EXISTS. When the flag is already '1', neither writes
    // anything.
    const QString region = QStringLiteral("(SELECT region_id FROM b_orgs WHERE id = NEW.org_id)");
    return QStringLiteral(
               "UPDATE al_parameter_details SET paramvalue_detail = '1' WHERE paramname_detail = "
               "'CHANGEORGDETAILS' AND region_id = %1 AND year_id = NEW.year_id AND "
               "COALESCE(paramvalue_detail, '') <> '1';\n"
               "  INSERT INTO al_parameter_details (paramname_detail, paramvalue_detail, "
               "region_id, year_id) SELECT 'CHANGEORGDETAILS', '1', %1, NEW.year_id WHERE NOT "
               "EXISTS (SELECT 1 FROM al_parameter_details WHERE paramname_detail = "
               "'CHANGEORGDETAILS' AND region_id = %1 AND year_id = NEW.year_id);\n")
        .arg(region);
}

// Builds four statements: two drops, then one trigger for inserts and one for updates, because an
// SQLite trigger takes a single event.
QStringList sqliteTrigger(const QList<Rule>& rules, const QStringList& columns)
{
    QStringList picks;
    // SQLite has no NEW.*, so each column is named. The list is fixed when the trigger is built; a
    // column added to the table later is not visible to the rules until the trigger is built
    // again.
    for (const QString& c : columns)
        picks << QStringLiteral("NEW.%1 AS %1").arg(c);
    const QString inserted = QStringLiteral("(SELECT ") + picks.join(QStringLiteral(", ")) + u')';
    // The ids of the rules the row breaks, the last rule read first; the error function
    // builds the message from the stored rules.
    QStringList parts{QStringLiteral("''")};
    for (auto it = rules.crbegin(); it != rules.crend(); ++it)
        parts << QStringLiteral("CASE WHEN %1 THEN ',%2' ELSE '' END")
                     .arg(ruleTest(*it, inserted))
                     .arg(it->id);
    QString body;
    // Rows breaking rules 3 and 8 give ids ",8,3". When no rule fires ids is '' and the WHERE
    // keeps the raising function from being called. A raised error fails the statement before the
    // flag is touched.
    if (!rules.isEmpty())
        body = QStringLiteral("  SELECT b_raise_form_error(ids) FROM (SELECT %1 AS ids) "
                              "AS e WHERE ids <> '';\n")
                   .arg(parts.join(QStringLiteral("\n   || ")));
    body += QStringLiteral("  ") + markChangedSqlite();
    QStringList statements{QStringLiteral("DROP TRIGGER IF EXISTS %1_insert").arg(kTriggerName),
                           QStringLiteral("DROP TRIGGER IF EXISTS %1_update").arg(kTriggerName)};
    for (const char* event : {"insert", "update"})
        statements << QStringLiteral("CREATE TRIGGER %1_%2 AFTER %3 ON b_org_details FOR EACH ROW "
                                     "BEGIN\n%4END")
                          .arg(kTriggerName, QLatin1String(event),
                               QString::fromLatin1(event).toUpper(), body);
    return statements;
}

// Builds the function and its trigger. The messages are literals in the function body, so a
// changed err_text shows here after the next build, whereas the SQLite raiser reads the stored
// text each time.
QStringList postgresTrigger(const QList<Rule>& rules)
{
    QString body = QStringLiteral("DECLARE\n  error_msg TEXT := %1;\n  rules_ok INTEGER := 1;\n"
                                  "  unit_region INTEGER;\nBEGIN\n")
                       .arg(quoted(kErrorStart));
    // Every broken rule adds its message before anything is raised, so the user sees them
    // together, the highest id first.
    for (auto it = rules.crbegin(); it != rules.crend(); ++it)
        body += QStringLiteral("  IF %1 THEN\n    error_msg := error_msg || %2;\n"
                               "    rules_ok := 0;\n  END IF;\n")
                    .arg(ruleTest(*it, QStringLiteral("(SELECT NEW.*)")), ruleMessage(*it));
    // The exception comes before the flag is written. Returning NULL is fine because the result of
    // an AFTER row trigger is ignored.
    body +=
        QStringLiteral(
            "  IF rules_ok = 0 THEN\n    RAISE EXCEPTION USING MESSAGE = left(error_msg, %1);\n"
            "  END IF;\n"
            "  SELECT region_id INTO unit_region FROM b_orgs WHERE id = NEW.org_id;\n"
            "  IF NOT EXISTS (SELECT 1 FROM al_parameter_details WHERE paramname_detail = "
            "'CHANGEORGDETAILS' AND region_id = unit_region AND year_id = NEW.year_id AND "
            "paramvalue_detail = '1') THEN\n"
            "    UPDATE al_parameter_details SET paramvalue_detail = '1' WHERE paramname_detail = "
            "'CHANGEORGDETAILS' AND region_id = unit_region AND year_id = NEW.year_id;\n"
            "    IF NOT FOUND THEN\n"
            "      INSERT INTO al_parameter_details (paramname_detail, paramvalue_detail, "
            "region_id, "
            "year_id) VALUES ('CHANGEORGDETAILS', '1', unit_region, NEW.year_id);\n"
            "    END IF;\n  END IF;\n  RETURN NULL;\nEND")
            .arg(kErrorLimit);
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1_fn() RETURNS trigger LANGUAGE plpgsql "
                           "AS $rz$\n%2\n$rz$")
                .arg(kTriggerName, body),
            QStringLiteral("DROP TRIGGER IF EXISTS %1 ON b_org_details").arg(kTriggerName),
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE ON b_org_details FOR EACH "
                           "ROW EXECUTE FUNCTION %1_fn()")
                .arg(kTriggerName)};
}

// Runs each rule over an empty selection, so unknown columns, functions and syntax come out
// without any row being tested. The first rule that fails ends the probe with a FormRuleError.
void probeRules(db::Connection& a, const QList<Rule>& rules)
{
    db::ReadOnlyRun scope(a, kConditionTimeoutMs);
    for (const Rule& r : rules) {
        // Kept outside the try: FormRuleError is itself a DbError, and the catch below would
        // replace the reader's detail with the general one.
        checkRuleText(r);
        try {
            scope.query(
                QStringLiteral("SELECT 1 WHERE ") +
                    ruleTest(r, QStringLiteral("(SELECT * FROM b_org_details WHERE 1 = 0)")),
                {});
        } catch (const db::DbError&) {
            throw FormRuleError(QStringLiteral("قانون خطاي شماره %1 قابل اجرا نيست").arg(r.id),
                                conditionRunFailure());
        }
    }
}

// b_check_MatchSex(unit, sex, value): 0 when the unit has the sex and the value is filled.
void matchSex(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // An empty or zero value passes without a lookup. For a unit 12 of sex 1, the arguments (12,
    // 1, 30) give 0, while (12, 2, 30) and (12, 1, 0) give 1.
    const int type = sqlite3_value_type(argv[2]);
    if (type == SQLITE_NULL || sqlite3_value_double(argv[2]) == 0.0) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    // The lookup runs on the calling connection, so it sees that connection's uncommitted units.
    sqlite3* handle = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT 1 FROM b_orgs WHERE id = ?1 AND sex_id = ?2", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, sqlite3_errmsg(handle), -1);
        return;
    }
    sqlite3_bind_value(stmt, 1, argv[0]);
    sqlite3_bind_value(stmt, 2, argv[1]);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW)
        sqlite3_result_int(ctx, 0);
    else if (rc == SQLITE_DONE)
        sqlite3_result_int(ctx, 1);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(handle), -1);
}

// b_raise_form_error(ids): fails the statement with the messages of the form rules whose ids it
// is given (",id,id..."), read from the stored rules; nothing of its argument is shown but ids
// of stored rules.
void raiseFormError(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString ids = QString::fromUtf8(raw ? raw : "");
    // At most 18 digits per id, so toLongLong cannot overflow. An argument of another shape still
    // fails the statement, with the bare opening text.
    static const QRegularExpression shape(QStringLiteral("^(,[0-9]{1,18})+$"));
    QString message = kErrorStart;
    sqlite3* handle = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* stmt = nullptr;
    if (shape.match(ids).hasMatch() &&
        sqlite3_prepare_v2(handle, "SELECT err_text FROM b_org_detail_errors WHERE id = ?1", -1,
                           &stmt, nullptr) == SQLITE_OK) {
        for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
            // A statement that has been stepped must be reset before it takes a new value.
            sqlite3_reset(stmt);
            sqlite3_bind_int64(stmt, 1, id.toLongLong());
            // A rule deleted since the trigger was built adds no message, but the row is refused
            // all the same.
            if (sqlite3_step(stmt) != SQLITE_ROW) continue;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            message += ruleMessage(id.toLongLong(), QString::fromUtf8(text ? text : ""));
        }
    }
    // Finalizing a null statement does nothing, so this also covers the case where none was
    // prepared.
    sqlite3_finalize(stmt);
    const QByteArray utf8 = message.left(kErrorLimit).toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

void installFormFunctions(void* handle)
{
    auto* db = static_cast<sqlite3*>(handle);
    // SQLITE_INNOCUOUS lets triggers call the function even when the connection does not trust its
    // schema.
    sqlite3_create_function_v2(db, "b_check_MatchSex", 3, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                               matchSex, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "b_raise_form_error", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                               raiseFormError, nullptr, nullptr, nullptr);
}

} // namespace

QString formRuleRefusal(const QString& databaseText)
{
    // The driver may put its own words around the message, so the search is for the opening
    // followed by the first rule's word, not for the start of the text.
    const int start = databaseText.indexOf(kErrorStart + QStringLiteral("خطاي "));
    if (start < 0) return {};
    QString text = databaseText.mid(start);
    // Cuts off a half message and whatever follows it. With no line mark at all, the text is kept
    // to its end.
    const int end = text.lastIndexOf(QStringLiteral("<br>"));
    if (end >= 0) text.truncate(end);
    return text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
}

// "dbo.b_orgs" and "DBO . b_orgs" both become "b_orgs"; the word boundary leaves a name such as
// "xdbo." alone.
QString runnableRuleSql(const QString& errSql)
{
    static const QRegularExpression owner(QStringLiteral("\\bdbo\\s*\\.\\s*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString sql = errSql;
    return sql.replace(owner, QString());
}

// A missing breakdown id counts as 0, so such rows stay in the view. For form 5 with byField
// alone, a row with field_id 9979 is kept and one with 9980 is not.
QString formViewSql(int formId, bool byField, bool byBase, bool byCourse)
{
    QString sql =
        QStringLiteral("CREATE VIEW form_v_%1 AS SELECT * FROM b_org_details WHERE form_id = %1")
            .arg(formId);
    if (byField) sql += QStringLiteral("\n AND COALESCE(field_id, 0) < 9980");
    if (byBase) sql += QStringLiteral("\n AND COALESCE(base_id, 0) < 999");
    if (byCourse) sql += QStringLiteral("\n AND COALESCE(course_id, 0) < 99999");
    return sql;
}

QString RebuildFormViews(db::Connection& a, QStringList* failed)
{
    const db::Rows forms = a.query(QStringLiteral(
        "SELECT id, COALESCE(field_id, 0) AS field_id, COALESCE(base_id, 0) AS base_id, "
        "COALESCE(course_id, 0) AS course_id FROM b_org_detail_forms ORDER BY id"));
    QString script;
    for (int i = 0; i < forms.size(); ++i) {
        const int id = int(forms[i].integer(QStringLiteral("id")));
        const QString drop = QStringLiteral("DROP VIEW IF EXISTS form_v_%1").arg(id);
        // A non-zero breakdown id on the form switches on the matching limit.
        const QString create = formViewSql(id, forms[i].integer(QStringLiteral("field_id")) != 0,
                                           forms[i].integer(QStringLiteral("base_id")) != 0,
                                           forms[i].integer(QStringLiteral("course_id")) != 0);
        // Added before the run, so the returned script also holds the statements of forms the
        // database refuses. GO is a separator for the script and is not sent by the calls below.
        script += drop + QStringLiteral(";\nGO\n") + create + QStringLiteral(";\nGO\n");
        try {
            // One transaction per form, so a refused view ends its own drop and create without
            // undoing the forms before it.
            db::Tx tx(a);
            a.exec(drop);
            a.exec(create);
            tx.commit();
        } catch (const db::DbError&) {
            if (failed) *failed << QString::number(id);
        }
    }
    return script;
}

namespace
{

// The trigger's statements on the connection's backend: a PL/pgSQL function on PostgreSQL,
// trigger bodies of plain statements on SQLite (different languages, not different texts of
// one statement).
QStringList triggerStatements(db::Connection& a, const QList<Rule>& all)
{
    // After BuildFormTrigger's probe nothing is left to filter; for formTriggerStatements, which
    // does not probe, this leaves unreadable rules out.
    const QList<Rule> rules = runnableRules(all);
    if (a.dialect().isPostgres()) return postgresTrigger(rules);
    return sqliteTrigger(rules, detailColumns(a));
}

} // namespace

QStringList formTriggerStatements(db::Connection& a)
{
    return triggerStatements(a, readRules(a));
}

// Rules are read, probed and written out before the transaction opens, so a bad rule throws while
// the present trigger is still untouched.
QString BuildFormTrigger(db::Connection& a)
{
    const QList<Rule> rules = readRules(a);
    probeRules(a, rules);
    const QStringList statements = triggerStatements(a, rules);
    db::Tx tx(a);
    for (const QString& s : statements)
        a.exec(s);
    tx.commit();
    return statements.join(QStringLiteral(";\n\n")) + QStringLiteral(";\n");
}

// Must run before the SQLite connections that write b_org_details are opened: a statement firing
// the trigger does not compile where its functions are unknown, even for a row that meets the
// rules.
void registerFormFunctions()
{
    db::addSqliteFunctions(&installFormFunctions);
}

} // namespace server
