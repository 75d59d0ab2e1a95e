#include "server/letters/sign_check.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/rows_table.h"
#include "db/sqlite_direct.h"
#include "db/statement_limit.h"
#include "db/values.h"
#include "server/common/condition_sql.h"
#include "server/common/lookup_memo.h"
#include "server/common/school_year.h"
#include "server/common/typed_condition.h"
#include "server/need/row_need.h"

#include <QHash>
#include <QSet>
#include <iterator>
#include <optional>
#include <vector>

namespace server
{

namespace
{

qint64 integer(const QVariant& v)
{
    if (v.isNull()) return 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qRound64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : qRound64(v.toString().trimmed().toDouble());
}

QVariant nullable(qint64 v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QVariant dateValue(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// The rows as the rule conditions see them: SH the header as it would be with the row, SD the
// row, P the person and O the unit. SH and SD are built by the statement's own WITH clause
// from bound values and the stored row and header (the row's header, else the person's
// header of the year), so that a rule runs as one read-only statement over every row of a
// chunk and returns the keys (places in the chunk) of the rows it fires for. The conditions
// themselves carry no parameters.
struct RuleSubject {
    QString with; // "WITH ... " defining SH and SD
    QString from; // " FROM SH ... " before a condition's WHERE; SD.rz_key is the row's place
    QVariantList params;
};

// The words of the conditions that can name a column (lower case); "*" and "natural" stand for
// every column.
QSet<QString> conditionWords(const QStringList& conditions)
{
    QSet<QString> words;
    for (const QString& c : conditions) {
        QString word;
        for (const QChar ch : c + QLatin1Char(' ')) {
            if (ch.isLetterOrNumber() || ch == u'_') {
                word += ch.toLower();
                continue;
            }
            if (!word.isEmpty()) words.insert(word);
            word.clear();
            if (ch == u'*') words.insert(QStringLiteral("*"));
        }
    }
    if (words.contains(QStringLiteral("natural"))) words.insert(QStringLiteral("*"));
    return words;
}

RuleSubject ruleSubject(db::Connection& a, const QList<const SignCheckInput*>& rows,
                        const QList<int>& keys, const QSet<QString>& words)
{
    const db::Dialect& dialect = a.dialect();
    // Each value of rz_in: its column, type, the SH or SD column it becomes (empty for the keys
    // the statement itself reads) and where it comes from. A value whose column no condition
    // names is not handed over: its column is null, which no condition can tell.
    using Value = QVariant (*)(const SignCheckInput&);
    struct Column {
        const char* name;
        const char* type;
        const char* shown;
        Value value;
    };
    static const Column columns[] = {
        {"sign_id", "BIGINT", "", [](const SignCheckInput& in) { return QVariant(in.signId); }},
        {"personnel_id", "BIGINT", "",
         [](const SignCheckInput& in) { return QVariant(in.personnelId); }},
        {"year_id", "INTEGER", "", [](const SignCheckInput& in) { return QVariant(in.yearId); }},
        {"region_id", "INTEGER", "",
         [](const SignCheckInput& in) { return QVariant(in.regionId); }},
        {"state_id", "INTEGER", "state_id",
         [](const SignCheckInput& in) { return nullable(in.stateId); }},
        {"letterno", "TEXT", "letterno",
         [](const SignCheckInput& in) { return QVariant(in.letterNo); }},
        {"letterdate", "TIMESTAMP", "letterdate",
         [](const SignCheckInput& in) { return dateValue(in.letterDate); }},
        {"hours", "INTEGER", "hours", [](const SignCheckInput& in) { return QVariant(in.hours); }},
        {"mainorg_id", "BIGINT", "mainorg_id",
         [](const SignCheckInput& in) { return QVariant(in.mainOrgId); }},
        {"maintrain_field_id", "INTEGER", "maintrain_field_id",
         [](const SignCheckInput& in) { return QVariant(in.mainTrainFieldId); }},
        {"maintrain_type_id", "INTEGER", "maintrain_type_id",
         [](const SignCheckInput& in) { return QVariant(in.mainTrainTypeId); }},
        {"maintrain_group_id", "INTEGER", "maintrain_group_id",
         [](const SignCheckInput& in) { return QVariant(in.mainTrainGroupId); }},
        {"post_id", "INTEGER", "post_id",
         [](const SignCheckInput& in) { return QVariant(in.postId); }},
        {"post_date", "TIMESTAMP", "post_date",
         [](const SignCheckInput& in) { return dateValue(in.postDate); }},
        {"lastuser", "INTEGER", "lastuser",
         [](const SignCheckInput& in) { return QVariant(in.userId); }},
        {"org_id", "BIGINT", "", [](const SignCheckInput& in) { return QVariant(in.orgId); }},
        {"d_post_id", "INTEGER", "post_id",
         [](const SignCheckInput& in) { return QVariant(in.dPostId); }},
        {"train_field_id", "INTEGER", "train_field_id",
         [](const SignCheckInput& in) { return QVariant(in.trainFieldId); }},
        {"train_group_id", "INTEGER", "train_group_id",
         [](const SignCheckInput& in) { return QVariant(in.trainGroupId); }},
        {"train_type_id", "INTEGER", "train_type_id",
         [](const SignCheckInput& in) { return QVariant(in.trainTypeId); }},
        {"d_hours", "INTEGER", "hours",
         [](const SignCheckInput& in) { return QVariant(in.dHours); }},
        {"start_date", "TIMESTAMP", "start_date",
         [](const SignCheckInput& in) { return dateValue(in.startDate); }},
        {"end_date", "TIMESTAMP", "end_date",
         [](const SignCheckInput& in) { return dateValue(in.endDate); }},
        {"status_in_hokm", "INTEGER", "status_in_hokm",
         [](const SignCheckInput& in) { return QVariant(in.statusInHokm); }},
        {"status_in_personeli", "INTEGER", "status_in_personeli",
         [](const SignCheckInput& in) { return QVariant(in.statusInPersoneli); }},
        {"status_in_tovra", "INTEGER", "status_in_tovra",
         [](const SignCheckInput& in) { return QVariant(in.statusInTovra); }},
        {"taraz_group", "INTEGER", "taraz_group",
         [](const SignCheckInput& in) { return QVariant(in.tarazGroup); }},
        {"grp", "INTEGER", "grp", [](const SignCheckInput& in) { return QVariant(in.grp); }},
        {"isconfirmed", "INTEGER", "isconfirmed",
         [](const SignCheckInput& in) { return QVariant(in.isConfirmed ? 1 : 0); }},
    };
    const bool all = words.contains(QStringLiteral("*"));
    QList<std::pair<const char*, const char*>> handed = {{"rz_key", "INTEGER"}};
    QList<Value> values;
    // Each column of rz_t from rz_in, and from rz_rows(?) read in place (cN is rz_in's N-th).
    QStringList fields = {QStringLiteral("i.rz_key")};
    QStringList placed = {QStringLiteral("c0 AS rz_key")};
    for (const Column& c : columns) {
        const QLatin1String shown(c.shown);
        if (shown.isEmpty() || all || words.contains(QString(shown))) {
            placed << QStringLiteral("c%1 AS ").arg(handed.size()) + QLatin1String(c.name);
            handed << std::pair{c.name, c.type};
            values << c.value;
            fields << QStringLiteral("i.") + QLatin1String(c.name);
        } else {
            const QString none = dialect.typedNull(QLatin1String(c.type)) + QStringLiteral(" AS ") +
                                 QLatin1String(c.name);
            placed << none;
            fields << none;
        }
    }
    RuleSubject s;
    QVariantList bound;
    bound.reserve(rows.size() * handed.size());
    for (int k = 0; k < rows.size(); ++k) {
        bound << keys[k];
        for (const Value v : values)
            bound << v(*rows[k]);
    }
    // The stored row and header give what the values do not; they are read only when a
    // condition may name a column taken from them.
    bool stored = all;
    for (const char* word : {"id", "hid", "usenorms", "region_id", "status_id", "licensecode",
                             "lastchangedate", "isconfirmed", "state_id"})
        stored = stored || words.contains(QLatin1String(word));
    static const QString shColumns = QStringLiteral(
        "rz_key, h_id AS id, personnel_id, year_id, region_id, COALESCE(h_state_id, state_id) AS "
        "state_id, letterno, letterdate, hours, mainorg_id, maintrain_field_id, "
        "maintrain_type_id, maintrain_group_id, post_id, post_date, h_status_id AS status_id, "
        "COALESCE(h_isconfirmed, 0) AS isconfirmed, h_lastchangedate AS lastchangedate, "
        "lastuser");
    static const QString sdColumns = QStringLiteral(
        "rz_key, sign_id AS id, h_id AS hid, org_id, d_post_id AS post_id, train_field_id, "
        "train_group_id, train_type_id, d_hours AS hours, start_date, end_date, status_in_hokm, "
        "status_in_personeli, status_in_tovra, taraz_group, grp, COALESCE(r_usenorms, 0) AS "
        "usenorms, state_id, r_region_id AS region_id, r_status_id AS status_id, isconfirmed, "
        "r_licensecode AS licensecode, r_lastchangedate AS lastchangedate, lastuser");
    static const QString joins = QStringLiteral(" LEFT JOIN p_master_1 P ON P.f_cod = "
                                                "SH.personnel_id LEFT JOIN b_orgs O ON O.id = "
                                                "SD.org_id");
    QStringList nulls;
    for (const auto& [name, type] : {std::pair{"r_hid", "BIGINT"},
                                     {"r_usenorms", "INTEGER"},
                                     {"r_region_id", "INTEGER"},
                                     {"r_status_id", "INTEGER"},
                                     {"r_licensecode", "VARCHAR(50)"},
                                     {"r_lastchangedate", "TIMESTAMP"},
                                     {"h_id", "BIGINT"},
                                     {"h_state_id", "INTEGER"},
                                     {"h_status_id", "INTEGER"},
                                     {"h_isconfirmed", "INTEGER"},
                                     {"h_lastchangedate", "TIMESTAMP"}})
        nulls << dialect.typedNull(QLatin1String(type)) + QStringLiteral(" AS ") +
                     QLatin1String(name);
    if (!stored && !dialect.isPostgres() && handed.size() <= db::kSqliteRowsColumns) {
        // SH and SD each read the rows in place, a row joined to itself by its place, instead
        // of a copy of the rows joined to itself by key.
        const QVariant rowsValue = db::sqliteRowsValue({int(handed.size()), bound});
        const QString source = QStringLiteral(" FROM (SELECT rowid AS rz_pos, ") +
                               placed.join(QStringLiteral(", ")) + QStringLiteral(", ") +
                               nulls.join(QStringLiteral(", ")) +
                               QStringLiteral(" FROM rz_rows(?)) rz_t)");
        s.params = {rowsValue, rowsValue};
        s.with = QStringLiteral("WITH SH AS (SELECT rz_pos, ") + shColumns + source +
                 QStringLiteral(", SD AS (SELECT rz_pos, ") + sdColumns + source + u' ';
        s.from = QStringLiteral(" FROM SH INNER JOIN SD ON SD.rz_pos = SH.rz_pos") + joins;
        return s;
    }
    // One row of rz_in per checked row, with the stored row and header or nulls for them.
    const db::RowsTable in = db::rowsTable(dialect, QStringLiteral("rz_in"), handed, bound);
    s.params = in.params;
    const QString storedPart =
        stored ? QStringLiteral(
                     "d.hid AS r_hid, d.usenorms AS r_usenorms, "
                     "d.region_id AS r_region_id, d.status_id AS r_status_id, d.licensecode AS "
                     "r_licensecode, d.lastchangedate AS r_lastchangedate, h.id AS h_id, "
                     "h.state_id AS h_state_id, h.status_id AS h_status_id, h.isconfirmed AS "
                     "h_isconfirmed, h.lastchangedate AS h_lastchangedate FROM rz_in i "
                     "LEFT JOIN b_significations_detail d ON d.id = i.sign_id "
                     "LEFT JOIN b_significations_head h ON h.id = COALESCE(d.hid, (SELECT "
                     "MIN(x.id) FROM b_significations_head x WHERE x.personnel_id = "
                     "i.personnel_id AND x.year_id = i.year_id AND x.region_id = i.region_id))")
               : nulls.join(QStringLiteral(", ")) + QStringLiteral(" FROM rz_in i");
    s.with = QStringLiteral("WITH ") + in.sql + QStringLiteral(", rz_t AS MATERIALIZED (SELECT ") +
             fields.join(QStringLiteral(", ")) + QStringLiteral(", ") + storedPart +
             QStringLiteral("), SH AS (SELECT ") + shColumns +
             QStringLiteral(" FROM rz_t), SD AS (SELECT ") + sdColumns +
             QStringLiteral(" FROM rz_t) ");
    s.from = QStringLiteral(" FROM SH INNER JOIN SD ON SD.rz_key = SH.rz_key") + joins;
    return s;
}

// Runs stored conditions read-only, entering the read-only scope on first use.
class ConditionRunner
{
public:
    explicit ConditionRunner(db::Connection& a) : m_a(a) {}
    bool exists(const QString& sql, const QVariantList& params = {})
    {
        if (!m_scope) m_scope.emplace(m_a, kConditionTimeoutMs);
        return m_scope->exists(sql, params);
    }
    db::Rows query(const QString& sql, const QVariantList& params)
    {
        if (!m_scope) m_scope.emplace(m_a, kConditionTimeoutMs);
        return m_scope->query(sql, params);
    }

private:
    db::Connection& m_a;
    std::optional<db::ReadOnlyRun> m_scope;
};

int provinceOf(db::Connection& a, const SignCheckInput& in, LookupMemo* memo)
{
    const QVariant st =
        lookup(a, memo, QStringLiteral("SELECT state_id FROM b_regions WHERE code = ?"),
               {in.regionId})
            .first();
    if (!st.isNull() && st.toInt() != 0) return st.toInt();
    if (in.stateId != 0) return in.stateId;
    return lookup(a, memo,
                  QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                  {QStringLiteral("THISSTATE")})
        .first()
        .toInt();
}

QString conditionFailedText(const QString& what, const QString& error)
{
    return QStringLiteral("%1 قابل اجرا نيست : %2").arg(what, error);
}

QString conditionFailedText(const QString& what, const db::DbError& error)
{
    // a condition stopped by the time limit says so alike on both backends; the engine's own
    // text may carry values, and is not shown
    return conditionFailedText(what,
                               db::isStatementTimeLimit(error)
                                   ? QStringLiteral("اجراي شرط بيش از %1 ثانيه طول كشيد و متوقف شد")
                                         .arg(kConditionTimeoutMs / 1000)
                                   : conditionRunFailure());
}

// The tables a rule's conditions see: the header and row as they would be with the row, the
// person and the unit.
const QList<ConditionTable>& ruleConditionTables()
{
    static const QList<ConditionTable> tables = {
        {QStringLiteral("b_significations_head"), QStringLiteral("SH")},
        {QStringLiteral("b_significations_detail"), QStringLiteral("SD")},
        {QStringLiteral("p_master_1"), QStringLiteral("P")},
        {QStringLiteral("b_orgs"), QStringLiteral("O")}};
    return tables;
}

// SH and SD are rows of the check's own statement, which a nested query may read too.
const ConditionGrammar& ruleConditionGrammar()
{
    static const ConditionGrammar grammar = [] {
        ConditionGrammar g;
        g.rowSets = {{QStringLiteral("SH"),
                      QStringLiteral("b_significations_head"),
                      {QStringLiteral("rz_key")}},
                     {QStringLiteral("SD"),
                      QStringLiteral("b_significations_detail"),
                      {QStringLiteral("rz_key")}}};
        return g;
    }();
    return grammar;
}

// The condition as readCondition() reads it, once for the batch when there is one.
LookupMemo::ReadCondition readOnce(db::Connection& a, LookupMemo* memo,
                                   const QList<ConditionTable>& over, const QString& typed,
                                   int region, const ConditionGrammar& grammar = {})
{
    const auto read = [&] {
        const ConditionRead r = readCondition(a, over, typed, region, grammar);
        return LookupMemo::ReadCondition{r.refusal, r.inlined()};
    };
    if (!memo) return read();
    QString key = QString::number(region);
    for (const ConditionTable& t : over)
        key += QChar(0x1f) + t.table + u' ' + t.alias;
    for (const ConditionGrammar::RowSet& r : grammar.rowSets)
        key += QChar(0x1d) + r.name;
    key += QChar(0x1e) + typed;
    QHash<QString, LookupMemo::ReadCondition>& kept = memo->readConditions();
    auto it = kept.constFind(key);
    if (it == kept.constEnd()) it = kept.insert(key, read());
    return *it;
}

QString ruleName(int errorCode)
{
    return QStringLiteral("شرط قانون با كد خطاي %1").arg(errorCode);
}

// The errors of each row of a chunk, by kind, in the order they are listed.
using ChunkErrors = QList<QList<SignCheckError>>;

// (1) The user rules of b_SignRules that apply to each row, in order of priority and code.
// Rows with the same rules are checked together: each rule's condition runs once over their
// rows (self-contained ones a few dozen to a statement) and returns the rows it fires for.
// When such a statement fails, the rules run one by one, and a rule that fails alone runs
// row by row, so that the failing rule is named for each row it fails on.
void checkUserRules(db::Connection& a, ConditionRunner& runner, const QList<SignCheckInput>& rows,
                    ChunkErrors& out, LookupMemo* memo)
{
    // The rules to run, in order; a rule that cannot run keeps its place with its error.
    struct Item {
        int code = 0;
        QString message;
        QString condition; // every condition of the rule, parenthesised and joined by AND
        QString where;
        bool mergeable = false;
        std::optional<SignCheckError> error;
    };
    struct Group {
        QList<Item> items;
        QList<int> rows;
    };
    QList<Group> groups;
    // Rows are grouped by what picks their rules: region, province and start day.
    using Values = std::pair<qint64, qint64>;
    QHash<Values, int> byValues;
    QHash<QString, int> byRules;
    QHash<std::pair<int, int>, int> provinces; // by region and the row's own province
    for (int r = 0; r < rows.size(); ++r) {
        const SignCheckInput& in = rows[r];
        const std::pair<int, int> where{in.regionId, in.stateId};
        auto p = provinces.constFind(where);
        if (p == provinces.constEnd()) p = provinces.insert(where, provinceOf(a, in, memo));
        const int province = *p;
        const Values values{(qint64(in.regionId) << 32) | quint32(province),
                            in.startDate.isValid() ? in.startDate.toJulianDay() : -1};
        auto known = byValues.constFind(values);
        if (known != byValues.constEnd()) {
            groups[*known].rows << r;
            continue;
        }
        const db::Rows rules = lookup(
            a, memo,
            QStringLiteral(
                "SELECT errorcode, errormessage, signsqltext, signdsqltext, personelsqltext, "
                "orgsqltext FROM b_signrules "
                "WHERE (region_id IS NULL OR region_id IN (0, 1000) OR region_id = ?) "
                "AND (state_id IS NULL OR state_id = 0 OR state_id = ?) "
                "AND (fromdate IS NULL OR fromdate <= ?) AND (thrudate IS NULL OR thrudate >= ?) "
                "ORDER BY priority, errorcode"),
            {in.regionId, province, dateValue(in.startDate), dateValue(in.startDate)});
        QString signature;
        for (const QVariantList& v : rules.values)
            for (const QVariant& x : v)
                signature += x.toString() + QChar(0x1f);
        auto same = byRules.constFind(signature);
        if (same != byRules.constEnd()) {
            byValues.insert(values, *same);
            groups[*same].rows << r;
            continue;
        }
        Group g;
        g.rows << r;
        for (int i = 0; i < rules.size(); ++i) {
            const db::Row rule = rules[i];
            Item item;
            item.code = int(rule.integer(QStringLiteral("errorcode")));
            QStringList conditions;
            QString refusal;
            for (const char* col :
                 {"signsqltext", "signdsqltext", "personelsqltext", "orgsqltext"}) {
                const QString typed = rule.text(QLatin1String(col)).trimmed();
                if (typed.isEmpty()) continue;
                // What runs is the condition as read, kept to the rows' region.
                const LookupMemo::ReadCondition read = readOnce(
                    a, memo, ruleConditionTables(), typed, in.regionId, ruleConditionGrammar());
                if (!read.refusal.isEmpty() && refusal.isEmpty()) refusal = read.refusal;
                conditions << read.inlined;
            }
            if (conditions.isEmpty()) continue; // a rule without a condition selects nothing
            item.mergeable = true;
            for (const QString& c : conditions)
                item.mergeable = item.mergeable && isSelfContainedCondition(c);
            if (!refusal.isEmpty()) {
                item.error = SignCheckError{conditionFailedText(ruleName(item.code), refusal),
                                            ConditionFailed};
                g.items << item;
                continue;
            }
            // A line break ends a trailing "--" comment inside the parentheses.
            item.condition = QStringLiteral("(") + conditions.join(QStringLiteral("\n) AND (")) +
                             QStringLiteral("\n)");
            item.where = QStringLiteral(" WHERE ") + item.condition;
            item.message = rule.text(QStringLiteral("errormessage"));
            g.items << item;
        }
        const int index = int(groups.size());
        groups << g;
        byValues.insert(values, index);
        byRules.insert(signature, index);
    }

    for (const Group& g : groups) {
        const int n = int(g.items.size());
        if (n == 0) continue;
        QList<const SignCheckInput*> members;
        QList<int> keys;
        for (int m = 0; m < g.rows.size(); ++m) {
            members << &rows[g.rows[m]];
            keys << m;
        }
        QStringList conditions;
        for (const Item& item : g.items)
            conditions << item.where;
        const QSet<QString> words = conditionWords(conditions);
        std::optional<RuleSubject> subject;
        const auto all = [&]() -> const RuleSubject& {
            if (!subject) subject = ruleSubject(a, members, keys, words);
            return *subject;
        };
        // fired[k] holds the places of the rows rule k fires for; failed[k] the rows it could
        // not run on.
        std::vector<QSet<int>> fired(n);
        std::vector<QHash<int, SignCheckError>> failed(n);
        std::vector<bool> done(n, false);
        const auto take = [&](int k, const db::Rows& result, int column) {
            for (int i = 0; i < result.size(); ++i)
                fired[k].insert(result.value(i, column).toInt());
        };

        constexpr int kRulesPerStatement = 50;
        QList<int> batch;
        const auto runBatch = [&] {
            if (batch.size() < 2) return;
            // One pass over the rows: a row is returned when any rule fires for it, with a flag
            // for each rule. Every condition stays in the WHERE clause too, so that one that
            // cannot stand there fails here as it does alone.
            QStringList flags, any;
            for (int j = 0; j < batch.size(); ++j) {
                const QString& condition = g.items[batch[j]].condition;
                flags << QStringLiteral("CASE WHEN ") + condition +
                             QStringLiteral(" THEN 1 ELSE 0 END");
                any << condition;
            }
            try {
                const db::Rows result =
                    runner.query(all().with + QStringLiteral("SELECT SD.rz_key, ") +
                                     flags.join(QStringLiteral(", ")) + all().from +
                                     QStringLiteral(" WHERE ") + any.join(QStringLiteral(" OR ")),
                                 all().params);
                for (int i = 0; i < result.size(); ++i) {
                    const int key = result.value(i, 0).toInt();
                    for (int j = 0; j < batch.size(); ++j)
                        if (result.value(i, j + 1).toInt() == 1) fired[batch[j]].insert(key);
                }
                for (int k : batch)
                    done[k] = true;
            } catch (const db::DbError&) {
                // Run one by one below.
            }
        };
        for (int k = 0; k < n; ++k) {
            if (g.items[k].error || !g.items[k].mergeable) continue;
            batch << k;
            if (batch.size() == kRulesPerStatement) {
                runBatch();
                batch.clear();
            }
        }
        runBatch();

        for (int k = 0; k < n; ++k) {
            const Item& item = g.items[k];
            if (item.error || done[k]) continue;
            const QString select = QStringLiteral("SELECT SD.rz_key");
            try {
                take(k, runner.query(all().with + select + all().from + item.where, all().params),
                     0);
                continue;
            } catch (const db::DbError& e) {
                if (members.size() == 1) {
                    failed[k].insert(
                        0, {conditionFailedText(ruleName(item.code), e), ConditionFailed});
                    continue;
                }
            }
            for (int m = 0; m < members.size(); ++m) {
                const RuleSubject one = ruleSubject(a, {members[m]}, {m}, words);
                try {
                    take(k, runner.query(one.with + select + one.from + item.where, one.params), 0);
                } catch (const db::DbError& e) {
                    failed[k].insert(
                        m, {conditionFailedText(ruleName(item.code), e), ConditionFailed});
                }
            }
        }

        for (int m = 0; m < g.rows.size(); ++m) {
            QList<SignCheckError>& errors = out[g.rows[m]];
            for (int k = 0; k < n; ++k) {
                const Item& item = g.items[k];
                if (item.error)
                    errors << *item.error;
                else if (auto f = failed[k].constFind(m); f != failed[k].constEnd())
                    errors << *f;
                else if (fired[k].contains(m))
                    errors << SignCheckError{item.message, RuleBroken};
            }
        }
    }
}

// Verdicts kept for one limit condition in a run.
constexpr qsizetype kMaxLimitVerdicts = 65536;

// (3) The user's letter limits: the post, unit and person must meet the user's conditions.
// Each condition runs once over the distinct values of the rows; when that fails, once for
// each value, so that the rows it cannot run on are told.
void checkUserLimits(db::Connection& a, ConditionRunner& runner, const QList<SignCheckInput>& rows,
                     ChunkErrors& out, LookupMemo* memo)
{
    struct Limit {
        const char* column;
        const char* table;
        const char* alias;
        const char* key;
        qint64 (*value)(const SignCheckInput&);
        QString outside;
        QString what;
    };
    static const Limit checks[] = {
        {"postsqlstr", "al_organ_posts", "OP", "id",
         [](const SignCheckInput& in) { return qint64(in.dPostId); },
         QStringLiteral("پست اين سطر ابلاغ خارج از محدوده مجاز كاربر است"),
         QStringLiteral("شرط پستهاي مجاز كاربر")},
        {"orgsqlstr", "b_orgs", "O", "id", [](const SignCheckInput& in) { return in.orgId; },
         QStringLiteral("واحد سازماني اين سطر ابلاغ خارج از محدوده مجاز كاربر است"),
         QStringLiteral("شرط واحدهاي مجاز كاربر")},
        {"personnelsqlstr", "p_master_1", "P", "f_cod",
         [](const SignCheckInput& in) { return in.personnelId; },
         QStringLiteral("پرسنل اين ابلاغ خارج از محدوده مجاز كاربر است"),
         QStringLiteral("شرط پرسنل مجاز كاربر")},
    };
    QHash<int, QList<int>> byUser;
    QList<int> users;
    for (int r = 0; r < rows.size(); ++r) {
        if (!byUser.contains(rows[r].userId)) users << rows[r].userId;
        byUser[rows[r].userId] << r;
    }
    for (int user : users) {
        const QList<int>& members = byUser[user];
        const db::Rows limits =
            lookup(a, memo,
                   QStringLiteral("SELECT postsqlstr, orgsqlstr, personnelsqlstr "
                                  "FROM al_userrolesignreclimit WHERE user_id = ?"),
                   {user});
        if (limits.isEmpty()) continue;
        for (const Limit& l : checks) {
            const QString typed = limits[0].text(QLatin1String(l.column)).trimmed();
            if (typed.isEmpty()) continue;
            // The rows' region when they share one; the condition as read is what runs.
            int region = rows[members.first()].regionId;
            for (int r : members)
                if (rows[r].regionId != region) region = 0;
            const LookupMemo::ReadCondition read = readOnce(
                a, memo, {{QLatin1String(l.table), QLatin1String(l.alias)}}, typed, region);
            if (!read.refusal.isEmpty()) {
                const SignCheckError e{conditionFailedText(l.what, read.refusal), ConditionFailed};
                for (int r : members)
                    out[r] << e;
                continue;
            }
            const QString condition = read.inlined;
            const QString head =
                QStringLiteral("SELECT %2.%3 FROM %1 %2 WHERE %2.%3 ")
                    .arg(QLatin1String(l.table), QLatin1String(l.alias), QLatin1String(l.key));
            const QString tail = QStringLiteral(" AND (%1\n)").arg(condition);
            // A condition without a subquery reads the one row of its table, which the run does
            // not change: its verdict on a value is kept for the run.
            const QSet<QString> words = conditionWords({condition});
            QHash<qint64, bool>* verdicts = memo && !words.contains(QStringLiteral("select")) &&
                                                    !words.contains(QStringLiteral("table"))
                                                ? &memo->limitVerdicts()[head + tail]
                                                : nullptr;
            if (verdicts && verdicts->size() > kMaxLimitVerdicts) verdicts->clear();
            QList<qint64> values;
            QSet<qint64> seen;
            QSet<qint64> inside;
            for (int r : members)
                if (const qint64 v = l.value(rows[r]); !seen.contains(v)) {
                    seen.insert(v);
                    if (verdicts && verdicts->contains(v)) {
                        if (verdicts->value(v)) inside.insert(v);
                        continue;
                    }
                    values << v;
                }
            QHash<qint64, SignCheckError> failed;
            const auto runOne = [&](qint64 v) {
                try {
                    if (runner.exists(head + QStringLiteral("= ?") + tail, {v})) inside.insert(v);
                } catch (const db::DbError& e) {
                    failed.insert(v, {conditionFailedText(l.what, e), ConditionFailed});
                }
            };
            if (values.size() == 1) {
                runOne(values[0]);
            } else if (values.size() > 1) {
                QVariantList params;
                for (qint64 v : values)
                    params << v;
                try {
                    const db::Rows found = runner.query(
                        QStringLiteral("WITH ") +
                            db::jsonTable(a.dialect(), QStringLiteral("rz_v"), {{"v", "BIGINT"}}) +
                            u' ' + head + QStringLiteral("IN (SELECT v FROM rz_v)") + tail,
                        {db::jsonRows(a.dialect(), params, 1)});
                    for (int i = 0; i < found.size(); ++i)
                        inside.insert(found.value(i, 0).toLongLong());
                } catch (const db::DbError&) {
                    for (qint64 v : values)
                        runOne(v);
                }
            }
            if (verdicts)
                for (qint64 v : values)
                    if (!failed.contains(v)) verdicts->insert(v, inside.contains(v));
            for (int r : members) {
                const qint64 v = l.value(rows[r]);
                if (auto f = failed.constFind(v); f != failed.constEnd())
                    out[r] << *f;
                else if (!inside.contains(v))
                    out[r] << SignCheckError{l.outside, OutsideUserLimits};
            }
        }
    }
}

// (2) The unit's need, as the row need trace computes it.
void checkNeed(db::Connection& a, const QList<SignCheckInput>& rows, ChunkErrors& out,
               LookupMemo* memo)
{
    QList<RowNeedInput> inputs;
    QList<int> places;
    for (int r = 0; r < rows.size(); ++r) {
        const SignCheckInput& in = rows[r];
        if (in.orgId <= 0) continue;
        RowNeedInput n;
        n.rowId = in.signId;
        n.orgId = in.orgId;
        n.postId = in.dPostId;
        n.trainFieldId = in.trainFieldId;
        n.startDate = in.startDate;
        n.endDate = in.endDate;
        n.hours = in.dHours;
        n.statusInTovra = in.statusInTovra;
        n.yearId = in.yearId;
        n.regionId = in.regionId;
        inputs << n;
        places << r;
    }
    if (inputs.isEmpty()) return;
    const QList<RowNeed> needs = computeRowNeeds(a, inputs, memo);
    for (int i = 0; i < needs.size(); ++i)
        if (needs[i].exceeded())
            out[places[i]] << SignCheckError{
                QStringLiteral("عدم نياز : نياز واحد (پست) در اين گروه تدريس با احتساب "
                               "اين سطر ابلاغ %1 ساعت مي شود")
                    .arg(needs[i].remaining),
                NeedExceeded};
}

// (4) The row's period lies inside its school year.
void checkSchoolYear(db::Connection& a, const SignCheckInput& in, QList<SignCheckError>& out,
                     LookupMemo* memo)
{
    std::optional<SchoolYearBounds> year = schoolYearBoundsOf(a, in.yearId, memo);
    if (!year && in.startDateYear.isValid() && in.endDateYear.isValid())
        year = SchoolYearBounds{in.startDateYear, in.endDateYear};
    if (!year) {
        out << SignCheckError{QStringLiteral("سال تحصيلي ابلاغ مشخص نيست"), OutsideSchoolYear};
        return;
    }
    if (!in.startDate.isValid() || !in.endDate.isValid() || !year->contains(in.startDate) ||
        !year->contains(in.endDate))
        out << SignCheckError{
            QStringLiteral("تاريخ شروع و پايان سطر ابلاغ بايد در محدوده سال تحصيلي باشد"),
            OutsideSchoolYear};
}

} // namespace

QDate dateFromText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return db::toDate(value);
    QString text = value.toString().trimmed();
    if (text.size() < 10) return {};
    text = text.left(10);
    text.replace(u'/', u'-');
    return QDate::fromString(text, Qt::ISODate);
}

SignCheckInput signCheckInput(const db::ProcCall& call)
{
    const auto i = [&](const QString& name) { return integer(call[name]); };
    const auto date = [&](const QString& name) { return dateFromText(call[name]); };
    SignCheckInput in;
    in.letterNo = call[QStringLiteral("@letterNo")].toString();
    in.letterDate = date(QStringLiteral("@letterDate"));
    in.yearId = int(i(QStringLiteral("@Year_id")));
    in.regionId = int(i(QStringLiteral("@region_id")));
    in.personnelId = i(QStringLiteral("@personnel_id"));
    in.hours = int(i(QStringLiteral("@hours")));
    in.mainOrgId = i(QStringLiteral("@mainOrg_id"));
    in.mainTrainFieldId = int(i(QStringLiteral("@mainTrain_Field_id")));
    in.mainTrainTypeId = int(i(QStringLiteral("@mainTrain_Type_id")));
    in.mainTrainGroupId = int(i(QStringLiteral("@mainTrain_Group_id")));
    in.postId = int(i(QStringLiteral("@post_id")));
    in.postDate = date(QStringLiteral("@post_date"));
    in.orgId = i(QStringLiteral("@org_id"));
    in.trainFieldId = int(i(QStringLiteral("@train_field_id")));
    in.trainTypeId = int(i(QStringLiteral("@train_type_id")));
    in.startDate = date(QStringLiteral("@start_date"));
    in.endDate = date(QStringLiteral("@end_date"));
    in.trainGroupId = int(i(QStringLiteral("@train_group_id")));
    in.dHours = int(i(QStringLiteral("@Dhours")));
    in.statusInHokm = int(i(QStringLiteral("@status_in_hokm")));
    in.dPostId = int(i(QStringLiteral("@Dpost_id")));
    in.statusInPersoneli = int(i(QStringLiteral("@status_in_personeli")));
    in.statusInTovra = int(i(QStringLiteral("@status_in_tovra")));
    in.tarazGroup = int(i(QStringLiteral("@taraz_group")));
    in.isConfirmed = i(QStringLiteral("@isconfirmed")) != 0;
    in.stateId = int(i(QStringLiteral("@state_id")));
    in.grp = int(i(QStringLiteral("@grp")));
    in.signDqState = int(i(QStringLiteral("@SignDQ_State")));
    in.signId = i(QStringLiteral("@SignId"));
    in.userId = int(i(QStringLiteral("@User_id")));
    in.startDateYear = date(QStringLiteral("@StartDateYear"));
    in.endDateYear = date(QStringLiteral("@EndDateYear"));
    in.mode = int(i(QStringLiteral("@SignificationForm")));
    in.thisRegion = int(i(QStringLiteral("@ThisRegion_multi")));
    if (in.regionId == 0) in.regionId = in.thisRegion;
    return in;
}

QList<QList<SignCheckError>> checkSignRows(db::Connection& a, const QList<SignCheckInput>& rows,
                                           LookupMemo* memo)
{
    ChunkErrors rules(rows.size()), need(rows.size()), limits(rows.size());
    ConditionRunner runner(a);
    checkUserRules(a, runner, rows, rules, memo);
    checkNeed(a, rows, need, memo);
    checkUserLimits(a, runner, rows, limits, memo);
    ChunkErrors out(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        QList<SignCheckError> year;
        checkSchoolYear(a, rows[r], year, memo);
        out[r] = rules[r] + need[r] + limits[r] + year;
    }
    return out;
}

QList<SignCheckError> checkSignRow(db::Connection& a, const SignCheckInput& row, LookupMemo* memo)
{
    return checkSignRows(a, {row}, memo).first();
}

bool failsRow(const QList<SignCheckError>& errors)
{
    for (const SignCheckError& e : errors)
        if (e.type != Warning) return true;
    return false;
}

} // namespace server
