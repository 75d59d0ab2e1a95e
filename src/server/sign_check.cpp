/*
 * Checks one row of a letter against stored user rules, the unit's need, the user's limits and the
 * school year, and returns what it finds as a list of errors. signCheckInput turns a procedure
 * call into the input, checkSignRow runs the four checks on it, and failsRow judges the list.
 * Rules and limits are SQL conditions kept in the database, run through one shared
 * ConditionRunner; a condition that cannot run becomes an error of its own, so the remaining
 * checks still take place. The optional memo is handed down to the lookups.
 */
#include "server/sign_check.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/statement_limit.h"
#include "db/values.h"
#include "server/condition_sql.h"
#include "server/lookup_memo.h"
#include "server/row_need.h"
#include "server/school_year.h"

#include <optional>
#include <vector>

namespace server
{

namespace
{

// Null and unreadable text both become 0. Text with a fraction fails the integer conversion and is
// rounded through double, so "12.0" gives 12.
qint64 integer(const QVariant& v)
{
    if (v.isNull()) return 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qRound64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : qRound64(v.toString().trimmed().toDouble());
}

// Zero stands for "not given" here; binding null instead lets a condition's IS NULL test and the
// COALESCE on the header's state_id treat it as absent.
QVariant nullable(qint64 v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QVariant dateValue(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// The row as the rule conditions see it: SH the header as it would be with the row, SD the
// row, P the person and O the unit. SH and SD are built by the statement's own WITH clause
// from bound values and the stored row and header (the row's header, else the person's
// header of the year), so a rule runs as one read-only statement. The conditions themselves
// carry no parameters.
struct RuleSubject {
    // The placeholders all sit in this part, so params is bound once however many conditions
    // follow it.
    QString with;   // "WITH ... " defining SH and SD
    QString select; // "SELECT 1 FROM SH ... " before a condition's WHERE
    QVariantList params;
};

// Fills the values of the subject and, when asked, writes its text: one pass over the
// columns for both, so that the values are in the order of their places in the text.
void buildRuleSubject(bool pg, const SignCheckInput& in, RuleSubject& s, bool withText)
{
    // A bound value typed as the column is (PostgreSQL cannot infer a bare parameter's type).
    const auto value = [&](const char* type, const QVariant& v) {
        // The value is appended even when no text is wanted. Both passes therefore walk through
        // the same calls, and the order of these calls is the order of the placeholders.
        s.params << v;
        if (!withText) return QString();
        return pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
    };
    QStringList sh, sd;
    // The expression is an argument, so its value() call has already added the parameter by the
    // time this runs; without text there is nothing left to do.
    const auto col = [withText](QStringList& list, const char* name, const QString& expr) {
        if (withText) list << expr + QStringLiteral(" AS ") + QLatin1String(name);
    };
    // Parameters are numbered by their place in the text, so the values are added in order.
    const QString rowId = value("BIGINT", in.signId);
    // These four calls stay separate statements because C++ leaves the evaluation order of
    // function arguments open; inside the arg() call below, the parameters could be appended in
    // another order than their placeholders.
    const QString person = value("BIGINT", in.personnelId);
    const QString year = value("INTEGER", in.yearId);
    const QString region = value("INTEGER", in.regionId);
    QString stored = QStringLiteral(
        "WITH rz_r AS %5(SELECT d.hid, d.usenorms, d.region_id, d.status_id, d.licensecode, "
        "d.lastchangedate FROM (SELECT 1 AS one) x LEFT JOIN b_significations_detail d "
        "ON d.id = %1), "
        "rz_k AS %5(SELECT COALESCE((SELECT hid FROM rz_r), (SELECT MIN(id) FROM "
        "b_significations_head WHERE personnel_id = %2 AND year_id = %3 AND region_id = %4)) "
        "AS hid), "
        "rz_h AS %5(SELECT h.id, h.state_id, h.status_id, h.isconfirmed, h.lastchangedate "
        "FROM rz_k LEFT JOIN b_significations_head h ON h.id = rz_k.hid), ");
    // SQLite runs the statement fastest with the parts folded into it, PostgreSQL with each
    // part computed once.
    const QString inlined = pg ? QString() : QStringLiteral("NOT MATERIALIZED ");
    // The LEFT JOINs in this text start from a single row, so a row or header not yet stored still
    // yields one line of nulls. SH and SD then exist for a new row as well, and its conditions can
    // be judged.
    if (withText) stored = stored.arg(rowId, person, year, region, inlined);

    // From here the header's columns come first and the row's second, as SH precedes SD in the
    // finished text. A column moved between the lists, or a reordered value, must keep that
    // agreement.
    col(sh, "id", QStringLiteral("rz_h.id"));
    col(sh, "personnel_id", value("BIGINT", in.personnelId));
    col(sh, "year_id", value("INTEGER", in.yearId));
    col(sh, "region_id", value("INTEGER", in.regionId));
    // A state stored in the header wins; the input's state is used only when the header has none
    // or does not exist.
    col(sh, "state_id",
        QStringLiteral("COALESCE(rz_h.state_id, %1)").arg(value("INTEGER", nullable(in.stateId))));
    col(sh, "letterno", value("TEXT", in.letterNo));
    col(sh, "letterdate", value("TIMESTAMP", dateValue(in.letterDate)));
    col(sh, "hours", value("INTEGER", in.hours));
    col(sh, "mainorg_id", value("BIGINT", in.mainOrgId));
    col(sh, "maintrain_field_id", value("INTEGER", in.mainTrainFieldId));
    col(sh, "maintrain_type_id", value("INTEGER", in.mainTrainTypeId));
    col(sh, "maintrain_group_id", value("INTEGER", in.mainTrainGroupId));
    col(sh, "post_id", value("INTEGER", in.postId));
    col(sh, "post_date", value("TIMESTAMP", dateValue(in.postDate)));
    col(sh, "status_id", QStringLiteral("rz_h.status_id"));
    col(sh, "isconfirmed", QStringLiteral("COALESCE(rz_h.isconfirmed, 0)"));
    col(sh, "lastchangedate", QStringLiteral("rz_h.lastchangedate"));
    col(sh, "lastuser", value("INTEGER", in.userId));

    col(sd, "id", value("BIGINT", in.signId));
    col(sd, "hid", QStringLiteral("rz_h.id"));
    // Header and row each have their own post and hours: SH takes postId and hours, SD takes
    // dPostId and dHours.
    col(sd, "org_id", value("BIGINT", in.orgId));
    col(sd, "post_id", value("INTEGER", in.dPostId));
    col(sd, "train_field_id", value("INTEGER", in.trainFieldId));
    col(sd, "train_group_id", value("INTEGER", in.trainGroupId));
    col(sd, "train_type_id", value("INTEGER", in.trainTypeId));
    col(sd, "hours", value("INTEGER", in.dHours));
    col(sd, "start_date", value("TIMESTAMP", dateValue(in.startDate)));
    col(sd, "end_date", value("TIMESTAMP", dateValue(in.endDate)));
    col(sd, "status_in_hokm", value("INTEGER", in.statusInHokm));
    col(sd, "status_in_personeli", value("INTEGER", in.statusInPersoneli));
    col(sd, "status_in_tovra", value("INTEGER", in.statusInTovra));
    col(sd, "taraz_group", value("INTEGER", in.tarazGroup));
    col(sd, "grp", value("INTEGER", in.grp));
    // Columns taken from rz_r, like this one, are not part of the input, so a condition sees their
    // stored values.
    col(sd, "usenorms", QStringLiteral("COALESCE(rz_r.usenorms, 0)"));
    col(sd, "state_id", value("INTEGER", nullable(in.stateId)));
    col(sd, "region_id", QStringLiteral("rz_r.region_id"));
    col(sd, "status_id", QStringLiteral("rz_r.status_id"));
    col(sd, "isconfirmed", value("INTEGER", in.isConfirmed ? 1 : 0));
    col(sd, "licensecode", QStringLiteral("rz_r.licensecode"));
    col(sd, "lastchangedate", QStringLiteral("rz_r.lastchangedate"));
    col(sd, "lastuser", value("INTEGER", in.userId));

    if (!withText) return;
    s.with = stored + QStringLiteral("SH AS ") + inlined + QStringLiteral("(SELECT ") +
             sh.join(QStringLiteral(", ")) + QStringLiteral(" FROM rz_h), SD AS ") + inlined +
             QStringLiteral("(SELECT ") + sd.join(QStringLiteral(", ")) +
             QStringLiteral(" FROM rz_r CROSS JOIN rz_h) ");
    // Person and unit are joined with LEFT JOIN, so a rule can still select a row whose person or
    // unit is not found; the columns of P or O are then null.
    s.select = QStringLiteral("SELECT 1 FROM SH CROSS JOIN SD "
                              "LEFT JOIN p_master_1 P ON P.f_cod = SH.personnel_id "
                              "LEFT JOIN b_orgs O ON O.id = SD.org_id");
}

// The subject's text alone: it depends only on the backend.
RuleSubject subjectText(bool pg)
{
    // The default input supplies placeholder values that are thrown away again; only the text is
    // kept.
    RuleSubject t;
    buildRuleSubject(pg, {}, t, true);
    t.params.clear();
    return t;
}

RuleSubject ruleSubject(db::Connection& a, const SignCheckInput& in)
{
    const bool pg = a.dialect().isPostgres();
    // Both texts are built once per process. A call copies the one for its backend and runs the
    // second pass for the values alone, which spares assembling the long statement for each row.
    static const RuleSubject texts[2] = {subjectText(false), subjectText(true)};
    RuleSubject s = texts[pg ? 1 : 0];
    buildRuleSubject(pg, in, s, false);
    return s;
}

// Runs stored conditions read-only, entering the read-only scope on first use.
class ConditionRunner
{
public:
    explicit ConditionRunner(db::Connection& a) : m_a(a) {}
    bool exists(const QString& sql, const QVariantList& params = {})
    {
        // The scope opens with the first condition and stays open as long as the runner lives,
        // that is until checkSignRow returns. A row with no condition to run never opens it.
        if (!m_scope) m_scope.emplace(m_a);
        return m_scope->exists(sql, params);
    }
    db::Rows query(const QString& sql, const QVariantList& params)
    {
        if (!m_scope) m_scope.emplace(m_a);
        return m_scope->query(sql, params);
    }

private:
    db::Connection& m_a;
    std::optional<ReadOnlyScope> m_scope;
};

int provinceOf(db::Connection& a, const SignCheckInput& in, LookupMemo* memo)
{
    // The region's own state comes first, then the state given with the row, then the THISSTATE
    // parameter; null and 0 in the region count as not set.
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
    // Both texts go into one arg() call, which replaces the markers in a single pass, so a "%1"
    // inside the database's error message stays as it is.
    return QStringLiteral("%1 قابل اجرا نيست : %2").arg(what, error);
}

QString conditionFailedText(const QString& what, const db::DbError& error)
{
    // a condition stopped by the time limit says so alike on both backends
    return conditionFailedText(
        what, db::isStatementTimeLimit(error)
                  ? QStringLiteral("اجراي شرط بيش از %1 ثانيه طول كشيد و متوقف شد")
                        .arg(kConditionTimeoutMs / 1000)
                  : error.text());
}

QString ruleName(int errorCode)
{
    return QStringLiteral("شرط قانون با كد خطاي %1").arg(errorCode);
}

// (1) The user rules of b_SignRules that apply to the row, in order of priority and code.
void checkUserRules(db::Connection& a, ConditionRunner& runner, const SignCheckInput& in,
                    QList<SignCheckError>& out, LookupMemo* memo)
{
    // A rule whose region is null, 0 or 1000 applies to rows of any region, and one whose state is
    // null or 0 to any state. Both date limits are compared with the row's start date. Without a
    // valid start date that value is null and the comparisons fail, which leaves only rules
    // without date limits.
    const db::Rows rules = lookup(
        a, memo,
        QStringLiteral(
            "SELECT errorcode, errormessage, signsqltext, signdsqltext, personelsqltext, "
            "orgsqltext FROM b_signrules "
            "WHERE (region_id IS NULL OR region_id IN (0, 1000) OR region_id = ?) "
            "AND (state_id IS NULL OR state_id = 0 OR state_id = ?) "
            "AND (fromdate IS NULL OR fromdate <= ?) AND (thrudate IS NULL OR thrudate >= ?) "
            "ORDER BY priority, errorcode"),
        {in.regionId, provinceOf(a, in, memo), dateValue(in.startDate), dateValue(in.startDate)});
    // The rules to run, in order; a rule that cannot run keeps its place with its error.
    struct Item {
        int code = 0;
        QString message;
        QString sql;
        bool mergeable = false;
        std::optional<SignCheckError> error;
    };
    // Items keep the order of the query, and the errors are reported in that order, although the
    // batches below run before the single rules.
    QList<Item> items;
    std::optional<RuleSubject> subject;
    for (int i = 0; i < rules.size(); ++i) {
        const db::Row r = rules[i];
        Item item;
        item.code = int(r.integer(QStringLiteral("errorcode")));
        QStringList conditions;
        // A rule may fill any of the four texts. Those present are joined with AND, so a rule is
        // broken only when all its conditions hold for the row.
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
        // A text that is not a plain condition is never sent to the database. It could hold a
        // second statement, or a placeholder that would shift the bound values.
        if (!plain) {
            item.error = SignCheckError{
                conditionFailedText(ruleName(item.code),
                                    QStringLiteral("بيش از يك دستور يا پارامتر دارد")),
                ConditionFailed};
            items << item;
            continue;
        }
        // Built only when the first runnable rule appears. An item without an error therefore
        // implies that the subject is set, which the batches and the last loop rely on.
        if (!subject) subject = ruleSubject(a, in);
        // A line break ends a trailing "--" comment inside the parentheses.
        item.sql = subject->select + QStringLiteral(" WHERE (") +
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
        // A single rule gains nothing from a batch and is left to the last loop.
        if (batch.size() < 2) return;
        QStringList columns;
        // Each rule becomes one column of a single result row, so column j belongs to the item at
        // batch[j].
        for (int k : batch)
            columns << QStringLiteral("CASE WHEN EXISTS (") + items[k].sql +
                           QStringLiteral("\n) THEN 1 ELSE 0 END");
        try {
            const db::Rows result = runner.query(subject->with + QStringLiteral("SELECT ") +
                                                     columns.join(QStringLiteral(", ")),
                                                 subject->params);
            for (int j = 0; j < batch.size(); ++j)
                fired[batch[j]] = result.value(0, j).toInt() != 0;
        } catch (const db::DbError&) {
            // Run one by one below.
        }
    };
    for (int k = 0; k < items.size(); ++k) {
        if (items[k].error || !items[k].mergeable) continue;
        batch << k;
        // With 120 mergeable rules the statements hold 50, 50 and 20. The batch must be emptied
        // after each run, or its rules would be sent again with the next ones.
        if (batch.size() == kRulesPerStatement) {
            runBatch();
            batch.clear();
        }
    }
    // Runs the remainder; when the count was an exact multiple of 50 the batch is empty and
    // nothing happens.
    runBatch();

    for (int k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        if (item.error) {
            out << *item.error;
            continue;
        }
        try {
            // The test selects offending rows, so a match means the rule is broken, the reverse of
            // the limits in checkUserLimits.
            if (fired[k] ? *fired[k] : runner.exists(subject->with + item.sql, subject->params))
                out << SignCheckError{item.message, RuleBroken};
        } catch (const db::DbError& e) {
            out << SignCheckError{conditionFailedText(ruleName(item.code), e),
                                  ConditionFailed};
        }
    }
}

// (3) The user's letter limits: the post, unit and person must meet the user's conditions.
void checkUserLimits(db::Connection& a, ConditionRunner& runner, const SignCheckInput& in,
                     QList<SignCheckError>& out, LookupMemo* memo)
{
    const db::Rows limits = lookup(a, memo,
                                   QStringLiteral("SELECT postsqlstr, orgsqlstr, personnelsqlstr "
                                                  "FROM al_userrolesignreclimit WHERE user_id = ?"),
                                   {in.userId});
    // A user without a limit row is not restricted at all; otherwise only the first row found is
    // used.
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
        // An empty condition leaves that one kind of object unrestricted; the other two are still
        // checked.
        if (condition.isEmpty()) continue;
        if (!isPlainConditionText(condition)) {
            out << SignCheckError{
                conditionFailedText(l.what, QStringLiteral("بيش از يك دستور يا پارامتر دارد")),
                ConditionFailed};
            continue;
        }
        // The values are filled in by one arg() call, so a condition such as LIKE '%1%' is not
        // mistaken for a marker. The line break closes a trailing "--" comment before the
        // parenthesis.
        const QString sql = QStringLiteral("SELECT 1 FROM %1 %2 WHERE %2.%3 = ? AND (%4\n)")
                                .arg(QLatin1String(l.table), QLatin1String(l.alias),
                                     QLatin1String(l.key), condition);
        try {
            // The condition describes what is allowed, so finding nothing is the error. That also
            // holds when no record has the given id, even if the condition itself would accept
            // anything.
            if (!runner.exists(sql, {l.value})) out << SignCheckError{l.outside, OutsideUserLimits};
        } catch (const db::DbError& e) {
            out << SignCheckError{conditionFailedText(l.what, e), ConditionFailed};
        }
    }
}

// (2) The unit's need, as the row need trace computes it.
void checkNeed(db::Connection& a, const SignCheckInput& in, QList<SignCheckError>& out,
               LookupMemo* memo)
{
    // Need is counted per unit, so a row without one has nothing to check.
    if (in.orgId <= 0) return;
    RowNeedInput n;
    // The row's own id goes along with its new values, so the calculation can tell which stored
    // row they belong to.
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
    const RowNeed need = computeRowNeed(a, n, false, memo);
    if (need.exceeded())
        out << SignCheckError{
            QStringLiteral("عدم نياز : نياز واحد (پست) در اين گروه تدريس با احتساب "
                           "اين سطر ابلاغ %1 ساعت مي شود")
                .arg(need.remaining),
            NeedExceeded};
}

// (4) The row's period lies inside its school year.
void checkSchoolYear(db::Connection& a, const SignCheckInput& in, QList<SignCheckError>& out,
                     LookupMemo* memo)
{
    std::optional<SchoolYearBounds> year = schoolYearBoundsOf(a, in.yearId, memo);
    // The stored school year takes precedence; the dates sent with the call serve only when it
    // gives no bounds, and only if both are valid.
    if (!year && in.startDateYear.isValid() && in.endDateYear.isValid())
        year = SchoolYearBounds{in.startDateYear, in.endDateYear};
    if (!year) {
        out << SignCheckError{QStringLiteral("سال تحصيلي ابلاغ مشخص نيست"), OutsideSchoolYear};
        return;
    }
    // A missing start or end date is reported like a date outside the year, so a row with an open
    // period does not pass.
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
    // Only the first ten characters count: "2024/03/20 08:30" is read as 2024-03-20. Shorter text,
    // including empty text, gives an invalid date, which later binds as null.
    if (text.size() < 10) return {};
    text = text.left(10);
    text.replace(u'/', u'-');
    return QDate::fromString(text, Qt::ISODate);
}

SignCheckInput signCheckInput(const db::ProcCall& call)
{
    // These two helpers bring all numbers and dates of the call through integer() and
    // dateFromText(), so a missing number is 0 and a missing date is invalid.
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
    // This has to follow both assignments above. The region found here then selects the rules, the
    // province and the person's header.
    if (in.regionId == 0) in.regionId = in.thisRegion;
    return in;
}

QList<SignCheckError> checkSignRow(db::Connection& a, const SignCheckInput& row, LookupMemo* memo)
{
    // Each check fills its own list and none stops the others, so the user sees all problems at
    // once. Database errors outside the stored conditions, for instance in a lookup, are not
    // caught here and reach the caller.
    QList<SignCheckError> rules, need, limits, year;
    ConditionRunner runner(a);
    checkUserRules(a, runner, row, rules, memo);
    checkNeed(a, row, need, memo);
    checkUserLimits(a, runner, row, limits, memo);
    checkSchoolYear(a, row, year, memo);
    return rules + need + limits + year;
}

bool failsRow(const QList<SignCheckError>& errors)
{
    // Anything but a warning fails the row, including a condition that could not be run; an empty
    // list passes.
    for (const SignCheckError& e : errors)
        if (e.type != Warning) return true;
    return false;
}

} // namespace server
