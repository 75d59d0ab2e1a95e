#include "server/sign_check.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/procedures.h"
#include "db/values.h"
#include "server/condition_sql.h"
#include "server/row_need.h"
#include "server/school_year.h"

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

struct Column {
    const char* name;
    const char* type;
    QVariant value;
};

bool subjectTablesExist(db::Connection& a)
{
    return a.dialect().isPostgres()
               ? a.scalarCached(
                      QStringLiteral("SELECT to_regclass('pg_temp.rz_check_sh') IS NOT NULL "
                                     "AND to_regclass('pg_temp.rz_check_sd') IS NOT NULL"))
                     .toBool()
               : a.scalarCached(
                      QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'table' "
                                     "AND name IN ('rz_check_sh', 'rz_check_sd')"))
                         .toInt() == 2;
}

// Fills a one-row session table with the given columns, creating it when asked.
void fillSubjectTable(db::Connection& a, const char* table, const QList<Column>& cols, bool create)
{
    QStringList defs, names, marks;
    QVariantList values;
    for (const Column& c : cols) {
        defs << QLatin1String(c.name) + u' ' + QLatin1String(c.type);
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
        values << c.value;
    }
    const QString t = QLatin1String(table);
    if (create)
        a.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2)")
                   .arg(t, defs.join(QStringLiteral(", "))));
    a.execCached(QStringLiteral("DELETE FROM %1").arg(t));
    a.execCached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(t, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 values);
}

// The row as the rule conditions see it: SH the header as it would be with the row, SD the
// row, P the person and O the unit. SH and SD are one-row session tables, so that every
// condition runs as a plain statement without parameters; the parts the procedure's
// parameters do not carry come from the stored row and header. Returns the statement's head.
QString prepareRuleSubject(db::Connection& a, const SignCheckInput& in)
{
    // The stored row, and its header or else the person's header of the year.
    const db::Rows stored = a.queryCached(
        QStringLiteral(
            "WITH r AS (SELECT d.hid, d.usenorms, d.region_id, d.status_id, d.licensecode, "
            "d.lastchangedate FROM (SELECT 1 AS one) x "
            "LEFT JOIN b_significations_detail d ON d.id = ?), "
            "k AS (SELECT COALESCE((SELECT hid FROM r), (SELECT MIN(id) FROM "
            "b_significations_head WHERE personnel_id = ? AND year_id = ? AND region_id = ?)) "
            "AS hid) "
            "SELECT r.*, h.id AS head_id, h.state_id AS head_state_id, "
            "h.status_id AS head_status_id, h.isconfirmed AS head_isconfirmed, "
            "h.lastchangedate AS head_lastchangedate FROM r CROSS JOIN k "
            "LEFT JOIN b_significations_head h ON h.id = k.hid"),
        {in.signId, in.personnelId, in.yearId, in.regionId});
    const auto row = [&](const char* col) { return stored.value(0, QLatin1String(col)); };
    const auto header = [&](const char* col) {
        return stored.value(0, QStringLiteral("head_") + QLatin1String(col));
    };
    const auto orZero = [](const QVariant& v) { return v.isNull() ? QVariant(0) : v; };
    const QVariant headId = header("id");
    const bool create = !subjectTablesExist(a);

    fillSubjectTable(a, "rz_check_sh",
                     {{"id", "BIGINT", headId},
                      {"personnel_id", "BIGINT", in.personnelId},
                      {"year_id", "INTEGER", in.yearId},
                      {"region_id", "INTEGER", in.regionId},
                      {"state_id", "INTEGER",
                       header("state_id").isNull() ? nullable(in.stateId) : header("state_id")},
                      {"letterno", "VARCHAR(50)", in.letterNo},
                      {"letterdate", "TIMESTAMP", dateValue(in.letterDate)},
                      {"hours", "INTEGER", in.hours},
                      {"mainorg_id", "BIGINT", in.mainOrgId},
                      {"maintrain_field_id", "INTEGER", in.mainTrainFieldId},
                      {"maintrain_type_id", "INTEGER", in.mainTrainTypeId},
                      {"maintrain_group_id", "INTEGER", in.mainTrainGroupId},
                      {"post_id", "INTEGER", in.postId},
                      {"post_date", "TIMESTAMP", dateValue(in.postDate)},
                      {"status_id", "INTEGER", header("status_id")},
                      {"isconfirmed", "INTEGER", orZero(header("isconfirmed"))},
                      {"lastchangedate", "TIMESTAMP", header("lastchangedate")},
                      {"lastuser", "INTEGER", in.userId}},
                     create);
    fillSubjectTable(a, "rz_check_sd",
                     {{"id", "BIGINT", in.signId},
                      {"hid", "BIGINT", headId},
                      {"org_id", "BIGINT", in.orgId},
                      {"post_id", "INTEGER", in.dPostId},
                      {"train_field_id", "INTEGER", in.trainFieldId},
                      {"train_group_id", "INTEGER", in.trainGroupId},
                      {"train_type_id", "INTEGER", in.trainTypeId},
                      {"hours", "INTEGER", in.dHours},
                      {"start_date", "TIMESTAMP", dateValue(in.startDate)},
                      {"end_date", "TIMESTAMP", dateValue(in.endDate)},
                      {"status_in_hokm", "INTEGER", in.statusInHokm},
                      {"status_in_personeli", "INTEGER", in.statusInPersoneli},
                      {"status_in_tovra", "INTEGER", in.statusInTovra},
                      {"taraz_group", "INTEGER", in.tarazGroup},
                      {"grp", "INTEGER", in.grp},
                      {"usenorms", "INTEGER", orZero(row("usenorms"))},
                      {"state_id", "INTEGER", nullable(in.stateId)},
                      {"region_id", "INTEGER", row("region_id")},
                      {"status_id", "INTEGER", row("status_id")},
                      {"isconfirmed", "INTEGER", in.isConfirmed ? 1 : 0},
                      {"licensecode", "VARCHAR(50)", row("licensecode")},
                      {"lastchangedate", "TIMESTAMP", row("lastchangedate")},
                      {"lastuser", "INTEGER", in.userId}},
                     create);
    return QStringLiteral("SELECT 1 FROM rz_check_sh SH CROSS JOIN rz_check_sd SD "
                          "LEFT JOIN p_master_1 P ON P.f_cod = SH.personnel_id "
                          "LEFT JOIN b_orgs O ON O.id = SD.org_id");
}

// Runs stored conditions read-only, entering the read-only scope on first use.
class ConditionRunner
{
public:
    explicit ConditionRunner(db::Connection& a) : m_a(a) {}
    bool exists(const QString& sql, const QVariantList& params = {})
    {
        if (!m_scope) m_scope.emplace(m_a);
        return m_scope->exists(sql, params);
    }
    db::Rows query(const QString& sql)
    {
        if (!m_scope) m_scope.emplace(m_a);
        return m_scope->query(sql, {});
    }

private:
    db::Connection& m_a;
    std::optional<ReadOnlyScope> m_scope;
};

int provinceOf(db::Connection& a, const SignCheckInput& in)
{
    const QVariant st = a.scalarCached(
        QStringLiteral("SELECT state_id FROM b_regions WHERE code = ?"), {in.regionId});
    if (!st.isNull() && st.toInt() != 0) return st.toInt();
    if (in.stateId != 0) return in.stateId;
    return db::ParameterValue(a, QStringLiteral("THISSTATE")).toInt();
}

QString conditionFailedText(const QString& what, const QString& error)
{
    return QStringLiteral("%1 قابل اجرا نيست : %2").arg(what, error);
}

QString ruleName(int errorCode)
{
    return QStringLiteral("شرط قانون با كد خطاي %1").arg(errorCode);
}

// (1) The user rules of b_SignRules that apply to the row, in order of priority and code.
void checkUserRules(db::Connection& a, ConditionRunner& runner, const SignCheckInput& in,
                    QList<SignCheckError>& out)
{
    const db::Rows rules = a.queryCached(
        QStringLiteral(
            "SELECT errorcode, errormessage, signsqltext, signdsqltext, personelsqltext, "
            "orgsqltext FROM b_signrules "
            "WHERE (region_id IS NULL OR region_id IN (0, 1000) OR region_id = ?) "
            "AND (state_id IS NULL OR state_id = 0 OR state_id = ?) "
            "AND (fromdate IS NULL OR fromdate <= ?) AND (thrudate IS NULL OR thrudate >= ?) "
            "ORDER BY priority, errorcode"),
        {in.regionId, provinceOf(a, in), dateValue(in.startDate), dateValue(in.startDate)});
    // The rules to run, in order; a rule that cannot run keeps its place with its error.
    struct Item {
        int code = 0;
        QString message;
        QString sql;
        bool mergeable = false;
        std::optional<SignCheckError> error;
    };
    QList<Item> items;
    QString subject;
    for (int i = 0; i < rules.size(); ++i) {
        const db::Row r = rules[i];
        Item item;
        item.code = int(r.integer(QStringLiteral("errorcode")));
        QStringList conditions;
        for (const char* col : {"signsqltext", "signdsqltext", "personelsqltext", "orgsqltext"}) {
            const QString c = r.text(QLatin1String(col)).trimmed();
            if (!c.isEmpty()) conditions << c;
        }
        if (conditions.isEmpty()) continue; // a rule without a condition selects nothing
        bool plain = true;
        item.mergeable = true;
        for (const QString& c : conditions) {
            plain = plain && isPlainConditionText(c);
            item.mergeable = item.mergeable && isSelfContainedCondition(c);
        }
        if (!plain) {
            item.error = SignCheckError{
                conditionFailedText(ruleName(item.code),
                                    QStringLiteral("بيش از يك دستور يا پارامتر دارد")),
                ConditionFailed};
            items << item;
            continue;
        }
        if (subject.isEmpty()) subject = prepareRuleSubject(a, in); // before the read-only scope
        // A line break ends a trailing "--" comment inside the parentheses.
        item.sql = subject + QStringLiteral(" WHERE (") +
                   conditions.join(QStringLiteral("\n) AND (")) + QStringLiteral("\n)");
        item.message = r.text(QStringLiteral("errormessage"));
        items << item;
    }

    // Self-contained conditions run together, a few dozen to a statement; when such a
    // statement fails, its rules run one by one so that the failing rule is named.
    std::vector<std::optional<bool>> fired(items.size());
    constexpr int kRulesPerStatement = 50;
    QList<int> batch;
    const auto runBatch = [&] {
        if (batch.size() < 2) return;
        QStringList columns;
        for (int k : batch)
            columns << QStringLiteral("CASE WHEN EXISTS (") + items[k].sql +
                           QStringLiteral("\n) THEN 1 ELSE 0 END");
        try {
            const db::Rows result =
                runner.query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")));
            for (int j = 0; j < batch.size(); ++j)
                fired[batch[j]] = result.value(0, j).toInt() != 0;
        } catch (const db::DbError&) {
            // Run one by one below.
        }
    };
    for (int k = 0; k < items.size(); ++k) {
        if (items[k].error || !items[k].mergeable) continue;
        batch << k;
        if (batch.size() == kRulesPerStatement) {
            runBatch();
            batch.clear();
        }
    }
    runBatch();

    for (int k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        if (item.error) {
            out << *item.error;
            continue;
        }
        try {
            if (fired[k] ? *fired[k] : runner.exists(item.sql))
                out << SignCheckError{item.message, RuleBroken};
        } catch (const db::DbError& e) {
            out << SignCheckError{conditionFailedText(ruleName(item.code), e.text()),
                                  ConditionFailed};
        }
    }
}

// (3) The user's letter limits: the post, unit and person must meet the user's conditions.
void checkUserLimits(db::Connection& a, ConditionRunner& runner, const SignCheckInput& in,
                     QList<SignCheckError>& out)
{
    const db::Rows limits =
        a.queryCached(QStringLiteral("SELECT postsqlstr, orgsqlstr, personnelsqlstr "
                                     "FROM al_userrolesignreclimit WHERE user_id = ?"),
                      {in.userId});
    if (limits.isEmpty()) return;
    struct Limit {
        const char* column;
        const char* table;
        const char* alias;
        const char* key;
        QVariant value;
        QString outside;
        QString what;
    };
    const Limit checks[] = {
        {"postsqlstr", "al_organ_posts", "OP", "id", in.dPostId,
         QStringLiteral("پست اين سطر ابلاغ خارج از محدوده مجاز كاربر است"),
         QStringLiteral("شرط پستهاي مجاز كاربر")},
        {"orgsqlstr", "b_orgs", "O", "id", in.orgId,
         QStringLiteral("واحد سازماني اين سطر ابلاغ خارج از محدوده مجاز كاربر است"),
         QStringLiteral("شرط واحدهاي مجاز كاربر")},
        {"personnelsqlstr", "p_master_1", "P", "f_cod", in.personnelId,
         QStringLiteral("پرسنل اين ابلاغ خارج از محدوده مجاز كاربر است"),
         QStringLiteral("شرط پرسنل مجاز كاربر")},
    };
    for (const Limit& l : checks) {
        const QString condition = limits[0].text(QLatin1String(l.column)).trimmed();
        if (condition.isEmpty()) continue;
        if (!isPlainConditionText(condition)) {
            out << SignCheckError{
                conditionFailedText(l.what, QStringLiteral("بيش از يك دستور يا پارامتر دارد")),
                ConditionFailed};
            continue;
        }
        const QString sql = QStringLiteral("SELECT 1 FROM %1 %2 WHERE %2.%3 = ? AND (%4\n)")
                                .arg(QLatin1String(l.table), QLatin1String(l.alias),
                                     QLatin1String(l.key), condition);
        try {
            if (!runner.exists(sql, {l.value})) out << SignCheckError{l.outside, OutsideUserLimits};
        } catch (const db::DbError& e) {
            out << SignCheckError{conditionFailedText(l.what, e.text()), ConditionFailed};
        }
    }
}

// (2) The unit's need, as the row need trace computes it.
void checkNeed(db::Connection& a, const SignCheckInput& in, QList<SignCheckError>& out)
{
    if (in.orgId <= 0) return;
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
    const RowNeed need = computeRowNeed(a, n);
    if (need.exceeded())
        out << SignCheckError{
            QStringLiteral("عدم نياز : نياز واحد (پست) در اين گروه تدريس با احتساب "
                           "اين سطر ابلاغ %1 ساعت مي شود")
                .arg(need.remaining),
            NeedExceeded};
}

// (4) The row's period lies inside its school year.
void checkSchoolYear(db::Connection& a, const SignCheckInput& in, QList<SignCheckError>& out)
{
    std::optional<SchoolYearBounds> year = schoolYearBoundsOf(a, in.yearId);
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
    const auto i = [&](const char* name) { return integer(call[QLatin1String(name)]); };
    const auto date = [&](const char* name) { return dateFromText(call[QLatin1String(name)]); };
    SignCheckInput in;
    in.letterNo = call[QStringLiteral("@letterNo")].toString();
    in.letterDate = date("@letterDate");
    in.yearId = int(i("@Year_id"));
    in.regionId = int(i("@region_id"));
    in.personnelId = i("@personnel_id");
    in.hours = int(i("@hours"));
    in.mainOrgId = i("@mainOrg_id");
    in.mainTrainFieldId = int(i("@mainTrain_Field_id"));
    in.mainTrainTypeId = int(i("@mainTrain_Type_id"));
    in.mainTrainGroupId = int(i("@mainTrain_Group_id"));
    in.postId = int(i("@post_id"));
    in.postDate = date("@post_date");
    in.orgId = i("@org_id");
    in.trainFieldId = int(i("@train_field_id"));
    in.trainTypeId = int(i("@train_type_id"));
    in.startDate = date("@start_date");
    in.endDate = date("@end_date");
    in.trainGroupId = int(i("@train_group_id"));
    in.dHours = int(i("@Dhours"));
    in.statusInHokm = int(i("@status_in_hokm"));
    in.dPostId = int(i("@Dpost_id"));
    in.statusInPersoneli = int(i("@status_in_personeli"));
    in.statusInTovra = int(i("@status_in_tovra"));
    in.tarazGroup = int(i("@taraz_group"));
    in.isConfirmed = i("@isconfirmed") != 0;
    in.stateId = int(i("@state_id"));
    in.grp = int(i("@grp"));
    in.signDqState = int(i("@SignDQ_State"));
    in.signId = i("@SignId");
    in.userId = int(i("@User_id"));
    in.startDateYear = date("@StartDateYear");
    in.endDateYear = date("@EndDateYear");
    in.mode = int(i("@SignificationForm"));
    in.thisRegion = int(i("@ThisRegion_multi"));
    if (in.regionId == 0) in.regionId = in.thisRegion;
    return in;
}

QList<SignCheckError> checkSignRow(db::Connection& a, const SignCheckInput& row)
{
    QList<SignCheckError> rules, need, limits, year;
    ConditionRunner runner(a);
    checkUserRules(a, runner, row, rules);
    checkNeed(a, row, need);
    checkUserLimits(a, runner, row, limits);
    checkSchoolYear(a, row, year);
    return rules + need + limits + year;
}

bool failsRow(const QList<SignCheckError>& errors)
{
    for (const SignCheckError& e : errors)
        if (e.type != Warning) return true;
    return false;
}

} // namespace server
