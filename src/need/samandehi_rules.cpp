/*
 * Loads and keeps the organising hour rules: an editable set over b_samandehi, a read-only set
 * over b_samandehi_setad, and the teaching groups that give the rules their group names. open()
 * fills the groups and the rules, while openSiteRules() builds its query anew from the region and
 * province parameters at each call. A post of a rule passes through beforePost, which checks the
 * hours and takes the condition texts from a callback when one is set. The free functions at the
 * end work on b_samandehi_cond and share no state with the class.
 */
#include "need/samandehi_rules.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/rule_rows.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/parameters.h"
#include "db/transaction.h"

namespace need
{

namespace
{
constexpr int kRulesTable = 1225;
constexpr int kSiteRulesTable = 1227;

const char* choiceColumn(RuleChoice mode)
{
    switch (mode) {
    case RuleChoice::Course:
        return "course_id";
    case RuleChoice::Field:
        return "field_id";
    case RuleChoice::Grade:
        return "grade_id";
    }
    return "course_id";
}

// Blanks around a part are trimmed and a part that is no integer is dropped: "12, x,7" gives 12
// and 7. A text without a number gives just the fallback, so the list is never empty.
QList<int> parameterValues(db::Connection& a, const char* name, int fallback)
{
    QList<int> out;
    for (const QString& part : db::GetParameterValue(a, QLatin1String(name)).split(u','))
        if (bool ok = false; part.trimmed().toInt(&ok), ok) out << part.trimmed().toInt();
    if (out.isEmpty()) out << fallback;
    return out;
}

// One placeholder for each value: places(3) gives "?, ?, ?". Zero would leave the brackets of IN
// empty; the fallback in parameterValues rules that out.
QString places(int n)
{
    QStringList q;
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QStringLiteral(", "));
}
} // namespace

SamandehiRuleSets::SamandehiRuleSets(db::Connection& a, const foundation::Session& s,
                                     QObject* parent)
    : QObject(parent), m_a(a), m_s(s), m_rules(new DataSet(a, this)),
      m_groups(new DataSet(a, this)), m_site(new DataSet(a, this))
{
    m_rules->setObjectName(QStringLiteral("QSamandehi"));
    m_rules->setTag(kRulesTable);
    // where() and values() belong together, so both must come from the same RuleRows.
    const foundation::RuleRows listed = foundation::ruleRowsOf(a, s);
    m_rules->setSql(
        QStringLiteral(
            "SELECT id, grp, hours, number_employees, post_id, train_group_id, fromdate, "
            "thrudate, title, state_id, region_id, educational, hour_type, hour_type_zarib, vahed, "
            "orgusertext, orgsqltext, lastuser, lastchangedate FROM b_samandehi") +
            listed.where() + QStringLiteral(" ORDER BY id"),
        listed.values());
    m_rules->setUpdateTable(QStringLiteral("b_samandehi"), {QStringLiteral("id")});
    m_rules->setUserId(s.UserId);
    m_rules->setFieldKind(QStringLiteral("educational"), FieldKind::Boolean);
    m_rules->addLookupField(
        QStringLiteral("train_group_name"), QStringLiteral("گروه تدريس"),
        {QStringLiteral("train_group_id"), m_groups, QStringLiteral("id"), QStringLiteral("name")});
    m_rules->afterInsert = [](DataSet& d) {
        d.set(QStringLiteral("hour_type"), 1);
        d.set(QStringLiteral("vahed"), 2);
    };
    m_rules->beforePost = [this](DataSet& d) { beforePost(d); };
    m_groups->setReadOnly(true);
    m_site->setObjectName(QStringLiteral("QSamandehiSetad"));
    m_site->setTag(kSiteRulesTable);
    m_site->setReadOnly(true);
    m_site->setFieldKind(QStringLiteral("educational"), FieldKind::Boolean);
}

SamandehiRuleSets::~SamandehiRuleSets() = default;

void SamandehiRuleSets::open()
{
    // The groups open before the rules because train_group_name of each rule is looked up in them.
    m_groups->close();
    m_groups->setSql(QStringLiteral("SELECT id, name FROM al_train_groups ORDER BY id"));
    m_groups->open();
    m_rules->close();
    m_rules->open();
}

QList<int> SamandehiRuleSets::siteRegions() const
{
    return parameterValues(m_a, "THISREGION", m_s.RegionId);
}

QList<int> SamandehiRuleSets::siteStates() const
{
    return parameterValues(m_a, "THISSTATE", m_s.StateId);
}

void SamandehiRuleSets::openSiteRules()
{
    // The values must follow the order of the placeholders, regions first. Regions 12 and 13 with
    // state 4 give "region_id IN (?, ?) AND state_id IN (?)" and the values 12, 13, 4.
    const QList<int> regions = siteRegions(), states = siteStates();
    QVariantList params;
    for (int r : regions)
        params << r;
    for (int s : states)
        params << s;
    m_site->close();
    m_site->setSql(QStringLiteral("SELECT id, title, mojavez_no, mojavez_date, grp, hours, "
                                  "number_employees, post_id, train_group_id, fromdate, thrudate, "
                                  "educational, hour_type, hour_type_zarib, vahed, state_id, "
                                  "region_id, orgusertext, orgsqltext FROM b_samandehi_setad WHERE "
                                  "region_id IN (%1) AND state_id IN (%2) ORDER BY id")
                       .arg(places(int(regions.size())), places(int(states.size()))),
                   params);
    m_site->open();
}

void SamandehiRuleSets::editCurrent()
{
    // A rule already in editing is left alone, so its pending changes stay.
    if (m_rules->isEditing()) return;
    if (m_rules->isEmpty())
        m_rules->insert();
    else
        m_rules->edit();
}

void SamandehiRuleSets::beforePost(DataSet& d)
{
    // The check comes before the defaults below, so a rule refused for null or zero hours leaves
    // here with its fields unchanged.
    if (d.isNull(QStringLiteral("hours")) || d.value(QStringLiteral("hours")).toDouble() == 0)
        throw Abort(QStringLiteral("مقدار ساعت را وارد نماييد"));
    if (d.isNull(QStringLiteral("region_id"))) d.set(QStringLiteral("region_id"), 1000);
    if (d.isNull(QStringLiteral("state_id"))) d.set(QStringLiteral("state_id"), 0);
    // The callback may be unset; the two texts then keep what the record holds. It returns the
    // user text first and the SQL second.
    if (conditionTexts) {
        const auto [user, sql] = conditionTexts();
        d.set(QStringLiteral("orgsqltext"), sql);
        d.set(QStringLiteral("orgusertext"), user);
    }
}

QList<ChoiceItem> ruleChoiceItems(db::Connection& a, RuleChoice mode)
{
    QString sql;
    switch (mode) {
    case RuleChoice::Course:
        sql = QStringLiteral("SELECT id, name FROM al_courses WHERE id IN (SELECT course_id FROM "
                             "b_train_hours) ORDER BY id");
        break;
    case RuleChoice::Field:
        sql = QStringLiteral("SELECT id, name FROM al_course_fields WHERE id IN (SELECT "
                             "course_field_id FROM b_train_hours) ORDER BY id");
        break;
    case RuleChoice::Grade:
        sql = QStringLiteral("SELECT id, name FROM al_grades WHERE id <= 6 ORDER BY id");
        break;
    }
    QList<ChoiceItem> out;
    // The columns are read by position, so each query above has to select the id first and the
    // name second.
    for (const QVariantList& v : a.query(sql).values)
        out << ChoiceItem{v.at(0).toInt(),
                          v.at(0).toString() + QStringLiteral("          ") + v.at(1).toString()};
    return out;
}

QList<int> chosenItems(db::Connection& a, RuleChoice mode, qint64 ruleId)
{
    QList<int> out;
    // A row of b_samandehi_cond can hold a choice of another kind, with this kind's column null;
    // the null test leaves such rows out.
    for (const QVariantList& v :
         a.query(QStringLiteral("SELECT DISTINCT %1 FROM b_samandehi_cond WHERE samandehi_id = ? "
                                "AND %1 IS NOT NULL ORDER BY 1")
                     .arg(QLatin1String(choiceColumn(mode))),
                 {ruleId})
             .values)
        out << v.at(0).toInt();
    return out;
}

void saveChosenItems(db::Connection& a, RuleChoice mode, qint64 ruleId, const QList<int>& ids)
{
    const QString column = QLatin1String(choiceColumn(mode));
    // The old choices go and the new ones come in one transaction, committed only after the last
    // insert. The delete touches only rows where this kind's column is filled, so saving grades
    // keeps the rule's courses. An empty `ids` clears the kind.
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM b_samandehi_cond WHERE %1 IS NOT NULL AND samandehi_id = ?")
               .arg(column),
           {ruleId});
    for (int id : ids)
        a.exec(QStringLiteral("INSERT INTO b_samandehi_cond (samandehi_id, %1) VALUES (?, ?)")
                   .arg(column),
               {ruleId, id});
    tx.commit();
}

} // namespace need
