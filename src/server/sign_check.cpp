#include "server/sign_check.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/procedures.h"
#include "db/values.h"
#include "server/condition_sql.h"
#include "server/row_need.h"
#include "server/school_year.h"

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

enum class Kind { Int, Text, Date };

// A bound value typed as the column it stands for.
QString typed(const db::Dialect& d, Kind kind)
{
    switch (kind) {
    case Kind::Int:
        return QStringLiteral("CAST(? AS BIGINT)");
    case Kind::Text:
        return QStringLiteral("CAST(? AS VARCHAR(200))");
    case Kind::Date:
        // SQLite keeps dates as ISO text, which the binding already gives.
        return d.isPostgres() ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?");
    }
    return QStringLiteral("?");
}

struct Column {
    const char* name;
    Kind kind;
    QVariant value;
};

// "(SELECT ? AS a, ? AS b ...) alias" over the given values.
QString valuesTable(const db::Dialect& d, const QList<Column>& cols, const char* alias,
                    QVariantList& params)
{
    QStringList parts;
    for (const Column& c : cols) {
        parts << typed(d, c.kind) + QStringLiteral(" AS ") + QLatin1String(c.name);
        params << c.value;
    }
    return QStringLiteral("(SELECT ") + parts.join(QStringLiteral(", ")) + QStringLiteral(") ") +
           QLatin1String(alias);
}

QVariant nullable(qint64 v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QVariant dateValue(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// The row as the rule conditions see it: SH the header as it would be with the row, SD the
// row, P the person and O the unit. The parts the parameters do not carry come from the
// stored row and header.
struct RuleSubject {
    QString from;
    QVariantList params;
};

RuleSubject ruleSubject(db::Connection& a, const SignCheckInput& in)
{
    db::Rows storedRow;
    if (in.signId > 0)
        storedRow =
            a.query(QStringLiteral("SELECT hid, usenorms, region_id, status_id, licensecode, "
                                   "lastchangedate FROM b_significations_detail WHERE id = ?"),
                    {in.signId});
    const auto stored = [&](const char* col) {
        return storedRow.isEmpty() ? QVariant() : storedRow.value(0, QLatin1String(col));
    };
    db::Rows storedHead;
    if (!stored("hid").isNull())
        storedHead =
            a.query(QStringLiteral("SELECT id, state_id, status_id, isconfirmed, lastchangedate "
                                   "FROM b_significations_head WHERE id = ?"),
                    {stored("hid")});
    else
        storedHead =
            a.query(QStringLiteral("SELECT id, state_id, status_id, isconfirmed, lastchangedate "
                                   "FROM b_significations_head WHERE personnel_id = ? "
                                   "AND year_id = ? AND region_id = ? ORDER BY id LIMIT 1"),
                    {in.personnelId, in.yearId, in.regionId});
    const auto head = [&](const char* col) {
        return storedHead.isEmpty() ? QVariant() : storedHead.value(0, QLatin1String(col));
    };
    const QVariant headId = head("id");
    const QVariant headState = head("state_id").isNull() ? nullable(in.stateId) : head("state_id");

    const db::Dialect& d = a.dialect();
    RuleSubject s;
    const QString sh =
        valuesTable(d,
                    {{"id", Kind::Int, headId},
                     {"personnel_id", Kind::Int, in.personnelId},
                     {"year_id", Kind::Int, in.yearId},
                     {"region_id", Kind::Int, in.regionId},
                     {"state_id", Kind::Int, headState},
                     {"letterno", Kind::Text, in.letterNo},
                     {"letterdate", Kind::Date, dateValue(in.letterDate)},
                     {"hours", Kind::Int, in.hours},
                     {"mainorg_id", Kind::Int, in.mainOrgId},
                     {"maintrain_field_id", Kind::Int, in.mainTrainFieldId},
                     {"maintrain_type_id", Kind::Int, in.mainTrainTypeId},
                     {"maintrain_group_id", Kind::Int, in.mainTrainGroupId},
                     {"post_id", Kind::Int, in.postId},
                     {"post_date", Kind::Date, dateValue(in.postDate)},
                     {"status_id", Kind::Int, head("status_id")},
                     {"isconfirmed", Kind::Int,
                      head("isconfirmed").isNull() ? QVariant(0) : head("isconfirmed")},
                     {"lastchangedate", Kind::Date, head("lastchangedate")},
                     {"lastuser", Kind::Int, in.userId}},
                    "SH", s.params);
    const QString sd = valuesTable(
        d,
        {{"id", Kind::Int, in.signId},
         {"hid", Kind::Int, headId},
         {"org_id", Kind::Int, in.orgId},
         {"post_id", Kind::Int, in.dPostId},
         {"train_field_id", Kind::Int, in.trainFieldId},
         {"train_group_id", Kind::Int, in.trainGroupId},
         {"train_type_id", Kind::Int, in.trainTypeId},
         {"hours", Kind::Int, in.dHours},
         {"start_date", Kind::Date, dateValue(in.startDate)},
         {"end_date", Kind::Date, dateValue(in.endDate)},
         {"status_in_hokm", Kind::Int, in.statusInHokm},
         {"status_in_personeli", Kind::Int, in.statusInPersoneli},
         {"status_in_tovra", Kind::Int, in.statusInTovra},
         {"taraz_group", Kind::Int, in.tarazGroup},
         {"grp", Kind::Int, in.grp},
         {"usenorms", Kind::Int, stored("usenorms").isNull() ? QVariant(0) : stored("usenorms")},
         {"state_id", Kind::Int, nullable(in.stateId)},
         {"region_id", Kind::Int, stored("region_id")},
         {"status_id", Kind::Int, stored("status_id")},
         {"isconfirmed", Kind::Int, in.isConfirmed ? 1 : 0},
         {"licensecode", Kind::Text, stored("licensecode")},
         {"lastchangedate", Kind::Date, stored("lastchangedate")},
         {"lastuser", Kind::Int, in.userId}},
        "SD", s.params);
    s.from =
        QStringLiteral("SELECT 1 FROM ") + sh + QStringLiteral(" CROSS JOIN ") + sd +
        QStringLiteral(" LEFT JOIN p_master_1 P ON P.f_cod = ? LEFT JOIN b_orgs O ON O.id = ?");
    s.params << in.personnelId << in.orgId;
    return s;
}

int provinceOf(db::Connection& a, const SignCheckInput& in)
{
    const QVariant st =
        a.scalar(QStringLiteral("SELECT state_id FROM b_regions WHERE code = ?"), {in.regionId});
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
void checkUserRules(db::Connection& a, ReadOnlyScope& scope, const SignCheckInput& in,
                    QList<SignCheckError>& out)
{
    const db::Rows rules = a.query(
        QStringLiteral(
            "SELECT errorcode, errormessage, signsqltext, signdsqltext, personelsqltext, "
            "orgsqltext FROM b_signrules "
            "WHERE (region_id IS NULL OR region_id IN (0, 1000) OR region_id = ?) "
            "AND (state_id IS NULL OR state_id = 0 OR state_id = ?) "
            "AND (fromdate IS NULL OR fromdate <= ?) AND (thrudate IS NULL OR thrudate >= ?) "
            "ORDER BY priority, errorcode"),
        {in.regionId, provinceOf(a, in), dateValue(in.startDate), dateValue(in.startDate)});
    std::optional<RuleSubject> subject;
    for (int i = 0; i < rules.size(); ++i) {
        const db::Row r = rules[i];
        const int code = int(r.integer(QStringLiteral("errorcode")));
        QStringList conditions;
        for (const char* col : {"signsqltext", "signdsqltext", "personelsqltext", "orgsqltext"}) {
            const QString c = r.text(QLatin1String(col)).trimmed();
            if (!c.isEmpty()) conditions << c;
        }
        if (conditions.isEmpty()) continue; // a rule without a condition selects nothing
        bool plain = true;
        for (const QString& c : conditions)
            plain = plain && isPlainConditionText(c);
        if (!plain) {
            out << SignCheckError{
                conditionFailedText(ruleName(code),
                                    QStringLiteral("بيش از يك دستور يا پارامتر دارد")),
                ConditionFailed};
            continue;
        }
        if (!subject) subject = ruleSubject(a, in);
        // A line break ends a trailing "--" comment inside the parentheses.
        const QString sql = subject->from + QStringLiteral(" WHERE (") +
                            conditions.join(QStringLiteral("\n) AND (")) + QStringLiteral("\n)");
        try {
            if (scope.exists(sql, subject->params))
                out << SignCheckError{r.text(QStringLiteral("errormessage")), RuleBroken};
        } catch (const db::DbError& e) {
            out << SignCheckError{conditionFailedText(ruleName(code), e.text()), ConditionFailed};
        }
    }
}

// (3) The user's letter limits: the post, unit and person must meet the user's conditions.
void checkUserLimits(db::Connection& a, ReadOnlyScope& scope, const SignCheckInput& in,
                     QList<SignCheckError>& out)
{
    const db::Rows limits =
        a.query(QStringLiteral("SELECT postsqlstr, orgsqlstr, personnelsqlstr "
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
            if (!scope.exists(sql, {l.value})) out << SignCheckError{l.outside, OutsideUserLimits};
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
    ReadOnlyScope scope(a);
    checkUserRules(a, scope, row, rules);
    checkNeed(a, row, need);
    checkUserLimits(a, scope, row, limits);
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
