/*
 * Loads and saves the rules of one of two letter rule tables, chosen by RuleKind, and guards what
 * may be written to them. The constructor builds the query, the lookups and the hooks; open() must
 * run before there are rows to work on. Picks and formula answers go through editCurrent, which
 * puts the current row into edit, and are then set in its columns. When the row is posted,
 * beforePost checks it, fills an empty region and province from the session and throws Abort to
 * refuse it.
 */
#include "letters/sign_rule_sets.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/rule_rows.h"
#include "core/session.h"
#include "db/connection.h"
#include "platform/trim.h"

namespace letters
{

namespace
{
// Dictionary ids of the rule tables and of the lists their lookups read.
constexpr int kSignRulesTable = 923;
constexpr int kSignHoursRulesTable = 924;
constexpr int kStatesTable = 73;
constexpr int kRegionsTable = 2;

// Puts the SQL column before the user text of each condition, so the result starts "signsqltext,
// signusertext, signdsqltext, signdusertext". The constructor places it in the SELECT, so a
// condition added to conditions() is read without touching the query.
QString conditionColumnList()
{
    QStringList cols;
    for (const RuleCondition& c : SignRuleSets::conditions())
        cols << c.sqlColumn << c.userColumn;
    return cols.join(QStringLiteral(", "));
}

// Text that trims to nothing counts as blank like a null, but a stored 0 does not, so a priority
// of 0 passes the save check.
bool blank(const DataSet& d, const QString& field)
{
    // a null number reads as "0"
    const QVariant v = d.value(field);
    return v.isNull() || trimText(v.toString()).isEmpty();
}
} // namespace

// Region 12 in province 3 gives {12, 3} at level 0, {0, 3} at level 1 and {1000, 0} at any other
// level, negative ones included.
RuleScope ruleScope(int installLevel, int sessionRegion, int sessionState)
{
    switch (installLevel) {
    case 0:
        return {sessionRegion, sessionState};
    case 1:
        return {0, sessionState};
    default:
        return {1000, 0};
    }
}

// The order must follow the Part enum, because setCondition picks its entry with at(part): Person
// is 2 and gives the p_master_1 entry. The list is built once, on the first call, and shared by
// later ones.
const QList<RuleCondition>& SignRuleSets::conditions()
{
    static const QList<RuleCondition> list = {
        {QStringLiteral("signusertext"), QStringLiteral("signsqltext"),
         QStringLiteral("dbo.b_significations_head"), QStringLiteral("SH"), 211, true},
        {QStringLiteral("signdusertext"), QStringLiteral("signdsqltext"),
         QStringLiteral("dbo.b_significations_Detail"), QStringLiteral("SD"), 212, true},
        // The rule check reads the person from the personnel master.
        {QStringLiteral("personelusertext"), QStringLiteral("personelsqltext"),
         QStringLiteral("dbo.p_master_1"), QStringLiteral("P"), 301, false},
        {QStringLiteral("orgusertext"), QStringLiteral("orgsqltext"), QStringLiteral("dbo.b_orgs"),
         QStringLiteral("O"), 39, false},
    };
    return list;
}

// The numbers fill insert, edit and remove in that order, so deleting asks for unit 113 with Edit
// rules and unit 144 with Hours rules.
RuleRightUnits SignRuleSets::rightUnits(RuleKind kind)
{
    return kind == RuleKind::Edit ? RuleRightUnits{111, 112, 113} : RuleRightUnits{142, 143, 144};
}

// The name goes into both the SELECT and the update table of the constructor. The duplicate check
// in beforePost spells out b_signrules itself, so a renamed table has to change there too.
QString SignRuleSets::tableName(RuleKind kind)
{
    return kind == RuleKind::Edit ? QStringLiteral("b_signrules")
                                  : QStringLiteral("b_signhoursrules");
}

// Each name must be a column of the constructor's query or one of its two lookup fields,
// state_name and region_name. The kinds differ in the leading columns and share the last four.
QList<SignRuleSets::Column> SignRuleSets::gridColumns(RuleKind kind)
{
    QList<Column> cols;
    if (kind == RuleKind::Edit) {
        cols = {{QStringLiteral("priority"), QStringLiteral("ترتيب")},
                {QStringLiteral("errorcode"), QStringLiteral("كد خطا")},
                {QStringLiteral("errormessage"), QStringLiteral("پيغام خطا")},
                {QStringLiteral("fromdate"), QStringLiteral("از تاريخ")},
                {QStringLiteral("thrudate"), QStringLiteral("تا تاريخ")},
                {QStringLiteral("errordescription"), QStringLiteral("شرح خطا")}};
    } else {
        cols = {{QStringLiteral("overload"), QStringLiteral("به بالا")},
                {QStringLiteral("taghlil"), QStringLiteral("تقليل؟")},
                {QStringLiteral("taghlil_taalogh_migidrad"), QStringLiteral("تقليل تعلق مي گيرد")},
                {QStringLiteral("trainhours"), QStringLiteral("ساعت موظف هفتگي")},
                {QStringLiteral("description"), QStringLiteral("توضيحات")},
                {QStringLiteral("fromdate"), QStringLiteral("از تاريخ")},
                {QStringLiteral("thrudate"), QStringLiteral("تا تاريخ")}};
    }
    cols += {{QStringLiteral("state_id"), QStringLiteral("كد استان")},
             {QStringLiteral("state_name"), QStringLiteral("نام استان")},
             {QStringLiteral("region_id"), QStringLiteral("كد منطقه")},
             {QStringLiteral("region_name"), QStringLiteral("نام منطقه")}};
    return cols;
}

// Only the rules become a child of `parent`; the two lists are owned by this object.
SignRuleSets::SignRuleSets(db::Connection& a, const foundation::Session& session, RuleKind kind,
                           QObject* parent)
    : QObject(parent), m_a(a), m_session(session), m_kind(kind), m_rules(new DataSet(a, parent)),
      m_states(new DataSet(a, this)), m_regions(new DataSet(a, this))
{
    m_rules->setObjectName(QStringLiteral("QRules"));
    m_states->setReadOnly(true);
    m_regions->setReadOnly(true);
    m_states->setTag(kStatesTable);
    m_regions->setTag(kRegionsTable);

    const QString table = tableName(kind);
    m_rules->setTag(kind == RuleKind::Edit ? kSignRulesTable : kSignHoursRulesTable);
    // Grid columns first, in their order; the province and region names follow as lookups.
    const QString own =
        kind == RuleKind::Edit
            ? QStringLiteral("priority, errorcode, errormessage, fromdate, thrudate, "
                             "errordescription")
            : QStringLiteral("overload, taghlil, taghlil_taalogh_migidrad, trainhours, "
                             "description, fromdate, thrudate");
    // The row filter comes as SQL text with its values apart: where() follows the table name
    // directly and values() fills its placeholders, so both must be taken from the same object.
    const foundation::RuleRows listed = foundation::ruleRowsOf(a, session);
    m_rules->setSql(QStringLiteral("SELECT %1, state_id, region_id, id, %2 FROM %3%4 ORDER BY id")
                        .arg(own, conditionColumnList(), table, listed.where()),
                    listed.values());
    // Writes find their row by id, which is why id is selected although gridColumns does not show
    // it. beforePost also needs it to tell a new rule from a stored one.
    m_rules->setUpdateTable(table, {QStringLiteral("id")});
    if (kind == RuleKind::Hours)
        for (const char* flag : {"overload", "taghlil", "taghlil_taalogh_migidrad"})
            m_rules->setFieldKind(QLatin1String(flag), FieldKind::Boolean);
    m_rules->addLookupField(
        QStringLiteral("state_name"), QStringLiteral("نام استان"),
        {QStringLiteral("state_id"), m_states, QStringLiteral("id"), QStringLiteral("name")});
    m_rules->addLookupField(
        QStringLiteral("region_name"), QStringLiteral("نام منطقه"),
        {QStringLiteral("region_id"), m_regions, QStringLiteral("code"), QStringLiteral("name")});
    m_rules->beforePost = [this](DataSet& d) { beforePost(d); };
    // Province and region are read-only in the grid, also after the rules are read again.
    connect(m_rules, &DataSet::rowsReset, this, [this] {
        for (const char* code : {"state_id", "region_id"}) {
            const int f = m_rules->fieldIndex(QLatin1String(code));
            if (f >= 0) m_rules->field(f).readOnly = true;
        }
    });
}

SignRuleSets::~SignRuleSets() = default;

// Can be called again to refresh, since each set is closed before it is opened. The lists open
// before the rules because the rules' lookup fields take their names from them.
void SignRuleSets::open()
{
    m_states->close();
    m_states->setSql(QStringLiteral("SELECT id, name FROM p_states ORDER BY id"));
    m_states->open();
    m_regions->close();
    m_regions->setSql(QStringLiteral("SELECT code, name, state_id FROM b_regions ORDER BY code"));
    m_regions->open();
    m_rules->close();
    m_rules->open();
}

// Only the pickers and the scope write the province and the region.
void SignRuleSets::setScopeColumn(const QString& field, const QVariant& value)
{
    // The column must exist in the open rule set, since its index goes straight to field(), and
    // the row must already be in edit. setState and setRegion see to that with editCurrent.
    Field& f = m_rules->field(m_rules->fieldIndex(field));
    f.readOnly = false;
    // set() may throw, so the lock is put back on that path too; otherwise one failed pick would
    // leave the column open to typing in the grid.
    try {
        m_rules->set(field, value);
    } catch (...) {
        f.readOnly = true;
        throw;
    }
    f.readOnly = true;
}

// An edit in progress is kept, so several picks and formulas gather in one pending row. With no
// rules at all there is nothing to edit and a new row is started.
void SignRuleSets::editCurrent()
{
    if (m_rules->isEditing()) return;
    if (m_rules->isEmpty())
        m_rules->insert();
    else
        m_rules->edit();
}

void SignRuleSets::setCondition(Part part, const QString& userText, const QString& sqlText)
{
    const RuleCondition& c = conditions().at(part);
    editCurrent();
    m_rules->set(c.userColumn, userText);
    m_rules->set(c.sqlColumn, sqlText);
}

// The key is tested before editCurrent, so an empty pick does not even put the row into edit.
void SignRuleSets::setState(const QString& key)
{
    if (key.isEmpty() || key == QLatin1String("0")) return;
    editCurrent();
    setScopeColumn(QStringLiteral("state_id"), key.toInt());
}

void SignRuleSets::setRegion(const QString& key)
{
    if (key.isEmpty() || key == QLatin1String("0")) return;
    editCurrent();
    setScopeColumn(QStringLiteral("region_id"), key.toInt());
}

// The first failing check ends the post with its message. Required fields come first, so a row
// refused there has no region or province filled in yet; a row refused by the later checks keeps
// the filled values, and the next post leaves them alone.
void SignRuleSets::beforePost(DataSet& d)
{
    if (m_kind == RuleKind::Edit) {
        if (blank(d, QStringLiteral("priority")))
            throw Abort(QStringLiteral("اولويت كنترل خطا را مشخص نماييد"));
        if (blank(d, QStringLiteral("errorcode")))
            throw Abort(QStringLiteral("كد خطا را وارد نماييد"));
        if (blank(d, QStringLiteral("errormessage")))
            throw Abort(QStringLiteral("پيغام خطا را وارد نماييد"));
    } else if (d.value(QStringLiteral("trainhours")).toInt() == 0) {
        // Null, 0 and text that is no number all convert to 0, so none of them can be saved as
        // weekly hours.
        throw Abort(QStringLiteral("مقدار ساعت موظف هفتگي را وارد نماييد"));
    }

    const RuleScope scope =
        ruleScope(m_session.InstallLevel, m_session.RegionId, m_session.StateId);
    // Only a null is filled, so a region or province picked earlier wins, and a stored 0 stays as
    // it is.
    if (d.isNull(QStringLiteral("region_id")))
        setScopeColumn(QStringLiteral("region_id"), scope.regionId);
    if (d.isNull(QStringLiteral("state_id")))
        setScopeColumn(QStringLiteral("state_id"), scope.stateId);
    // Hours rules have no error code to keep unique and may be saved without a condition.
    if (m_kind == RuleKind::Hours) return;

    // A new rule has no id yet: it gets one when it is written, and no stored rule is itself.
    const QVariant id = d.value(QStringLiteral("id"));
    const QVariant code = d.value(QStringLiteral("errorcode"));
    // A null id needs its own query: in SQL a comparison with null is never true, so the second
    // form would find no duplicate for a new rule. With code 57 held by rule 4, saving rule 4
    // again finds nothing, while rule 9 or a new rule with 57 is refused.
    const bool taken =
        id.isNull()
            ? !m_a.query(QStringLiteral("SELECT 1 FROM b_signrules WHERE errorcode = ?"), {code})
                   .isEmpty()
            : !m_a.query(QStringLiteral("SELECT 1 FROM b_signrules WHERE errorcode = ? "
                                        "AND id <> ?"),
                         {code, id})
                   .isEmpty();
    if (taken) throw Abort(QStringLiteral("كد خطا تكراري مي باشد"));

    bool anyCondition = false;
    // One user text that is not blank is enough. The SQL column is not looked at here;
    // setCondition writes it together with the user text.
    for (const RuleCondition& c : conditions())
        anyCondition = anyCondition || !blank(d, c.userColumn);
    if (!anyCondition) throw Abort(QStringLiteral("حداقل يك شرط معتبر براي خطا ثبت نماييد"));
}

} // namespace letters
