/*
 * Decides whether data copied in from outside may write a table and which of its rows the
 * session's region may touch. A table name is first judged, from the protected list, the data
 * dictionary and the program's own region map, and the verdict is kept per name in m_judged. The
 * other methods start from that verdict: some report the refusal text or the region columns,
 * rows() builds the condition for the region's rows, and admitsRow() and admitsValues() test a
 * single row. Region 0 stands for a session that reaches every region, so the row tests pass
 * everything for it once the table itself is accepted.
 */
#include "core/inbound_gate.h"

#include "core/session.h"
#include "db/connection.h"
#include "server/common/region_map.h"

#include <QRegularExpression>
#include <QSet>

namespace foundation
{

namespace
{

// Tables no copy from outside writes, whoever the user: the dictionary and what is built on it
// (report and table designs), security, parameters, counters, school years, periods, regions and
// the installation's own settings, logs and exchange setup.
const QSet<QString>& protectedTables()
{
    // Built once, on the first call. Lookups use trimmed, lowercased names, so an entry written
    // here with a capital letter would never match and its table would go unprotected.
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char* name :
             {// the dictionary and what is described through it
              "al_tables", "al_fields", "al_rpt_tables", "al_rpt_fields", "rb_table_personneli",
              "rb_field", "rb_join", "g_table", "g_field",
              // saved reports
              "p_rpg", "p_rpg_tables", "p_rpg_altables", "p_rpg_fields", "p_rpg_condition",
              "p_rpg_condition_group", "p_rpg_relation", "p_operand", "rb_folder", "rb_item",
              // security
              "al_users", "al_roles", "al_rolesunits", "al_usersroles", "al_user_regions",
              "al_units", "al_userrolesignreclimit", "al_onlineuser", "al_systems",
              // parameters and keys
              "al_parameters", "al_parameter_details", "al_param_control",
              // counters
              "al_seqs", "al_letter_mng",
              // school years and periods
              "al_education_years", "al_sections", "b_statistic_types",
              // regions
              "b_regions", "b_region_types",
              // the installation: versions, logs, exchange and import setup
              "rz_schema_version", "al_logs", "al_table_logs", "al_version_desc",
              "al_sync_versions", "al_sync_version_tables", "al_sendtable", "al_sync_schemas",
              "al_sync_schema_fields", "al_sync_schema_logs", "al_import_maps",
              "al_import_map_fields", "al_import_schemas", "al_import_schema_fields"})
            s.insert(QLatin1String(name));
        return s;
    }();
    return names;
}

// The dictionary's region field of a mapped table must still be the one the map knows of it.
bool dictionaryAgrees(const server::RegionalTable& t,
                      const std::optional<server::RegionReach>& described)
{
    // An empty field means the map expects the dictionary to describe no region for the table, so
    // a described one is a disagreement.
    const QString field = QLatin1String(t.dictionaryField);
    if (field.isEmpty()) return !described;
    if (!described || described->column.compare(field, Qt::CaseInsensitive) != 0) return false;
    // The column name alone is not enough: the dictionary must also reach the region through the
    // same table as the map's reference of that column. A field that matches none of the
    // references ends in false.
    for (const server::RegionRef& ref : t.references()) {
        if (field.compare(QLatin1String(ref.column), Qt::CaseInsensitive) != 0) continue;
        return described->throughTable.compare(server::regionThrough(ref.kind).table,
                                               Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Brings keys from different sources to one spelling so they can be compared as text: 7, "007" and
// " 7 " all give "7". Text that is no 64-bit whole number is only trimmed, and null gives an empty
// string, which callers read as no key.
QString keyText(const QVariant& v)
{
    if (v.isNull()) return {};
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : v.toString().trimmed();
}

QString plainName(const QString& table)
{
    return table.trimmed().toLower();
}

} // namespace

InboundGate::InboundGate(db::Connection& a, const Session& s) : m_a(a), m_region(dataRegionOf(a, s))
{
}

InboundGate::InboundGate(db::Connection& a, const Session& s, int region) : InboundGate(a, s)
{
    // The given region can only narrow a session that reaches everything: region 0 given 7 becomes
    // 7, while a session of region 5 given 7 stays at 5. This happens before any table is judged,
    // as the cached verdicts depend on m_region.
    if (m_region == 0 && region > 0) m_region = region;
}

int InboundGate::region() const
{
    return m_region;
}

int InboundGate::province() const
{
    // Looked up on first need and then kept. The -1 for an unknown province is kept too, so the
    // query is not repeated.
    if (!m_province) {
        const QVariant state =
            m_a.scalar(QStringLiteral("SELECT state_id FROM b_regions WHERE code = ?"), {m_region});
        // A region of no known province reaches no province's rows.
        m_province = state.isNull() ? -1 : state.toInt();
    }
    return *m_province;
}

bool InboundGate::isProtected(const QString& table)
{
    return protectedTables().contains(plainName(table));
}

// Expects the name as plainName() leaves it. An empty refusal means the table is accepted; the
// mapped table or the dictionary's reach then says how its rows find their region. The checks run
// from cheap to costly, so a malformed or protected name is turned away before any query.
InboundGate::Judgement InboundGate::judgeNow(const QString& name) const
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        return {QStringLiteral("نام جدول «%1» پذيرفته نيست").arg(name), nullptr, std::nullopt};
    if (protectedTables().contains(name))
        return {QStringLiteral("جدول «%1» از جداول سيستم است و از سايت يا فايل نوشته نمي شود")
                    .arg(name),
                nullptr, std::nullopt};
    const QVariant id =
        m_a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"), {name});
    if (id.isNull())
        return {QStringLiteral("جدول «%1» در فرهنگ داده ها نيست و نوشته نمي شود").arg(name),
                nullptr, std::nullopt};
    const std::optional<server::RegionReach> described = server::regionReachOf(m_a, id.toInt());
    if (const server::RegionalTable* mapped = server::regionalTable(name)) {
        // The dictionary says where every region limit looks: it must still say what the
        // program knows of the table.
        if (!dictionaryAgrees(*mapped, described))
            return {QStringLiteral("ستون منطقه جدول «%1» در فرهنگ داده ها درست نيست و جدول "
                                   "نوشته نمي شود")
                        .arg(name),
                    mapped, std::nullopt};
        return {{}, mapped, std::nullopt};
    }
    // A table the map does not know but the dictionary gives a region field is accepted on the
    // dictionary's word, and its rows are tested through that reach.
    if (described) return {{}, nullptr, described};
    // With neither a mapping nor a reach there is no way to tell whose a row is, so only region 0
    // gets past this point.
    if (m_region != 0)
        return {QStringLiteral("جدول «%1» مشترك همه مناطق است و فقط كاربري كه به همه مناطق "
                               "دسترسي دارد آن را دريافت مي كند")
                    .arg(name),
                nullptr, std::nullopt};
    return {};
}

// The first verdict on a name is reused by later calls, so a dictionary change made in between is
// not seen for that table. " AL_Users" and "al_users" share one entry.
const InboundGate::Judgement& InboundGate::judge(const QString& table) const
{
    const QString name = plainName(table);
    auto it = m_judged.constFind(name);
    if (it == m_judged.constEnd()) it = m_judged.insert(name, judgeNow(name));
    return *it;
}

QString InboundGate::tableRefusal(const QString& table) const
{
    return judge(table).refusal;
}

// Gives the column that names a row's owner, which for a mapped table is its first reference. It
// is empty for a refused table and for one shared by all regions.
QString InboundGate::regionColumn(const QString& table) const
{
    const Judgement& j = judge(table);
    if (!j.refusal.isEmpty()) return {};
    if (j.mapped) return QLatin1String(j.mapped->refs[0].column);
    return j.reach ? j.reach->column : QString();
}

QStringList InboundGate::referenceColumns(const QString& table) const
{
    const Judgement& j = judge(table);
    if (!j.refusal.isEmpty()) return {};
    QStringList out;
    if (j.mapped)
        for (const server::RegionRef& ref : j.mapped->references())
            out << QLatin1String(ref.column);
    else if (j.reach)
        out << j.reach->column;
    return out;
}

// True when the column holds the region code itself, false when it holds a key that leads to the
// region through another table.
bool InboundGate::regionColumnHoldsCode(const QString& table) const
{
    const Judgement& j = judge(table);
    if (!j.refusal.isEmpty()) return false;
    if (j.mapped) return j.mapped->refs[0].kind == server::RegionRefKind::Code;
    return j.reach && j.reach->throughTable.isEmpty();
}

RegionRows InboundGate::rows(const QString& table) const
{
    const Judgement& j = judge(table);
    if (j.mapped) {
        if (m_region == 0) return {};
        const server::RegionRef& first = j.mapped->refs[0];
        const QString column = QLatin1String(first.column);
        // Rows owned by a province are matched by the province of the session's region, so the
        // bound value is province() and not m_region.
        if (j.mapped->ownership == server::RegionOwnership::Province)
            return RegionRows(m_a, column, server::regionsOfProvince(), province());
        // A reach with only its column filled in says that the column holds the region code
        // directly.
        if (first.kind == server::RegionRefKind::Code)
            return RegionRows(m_a, server::RegionReach{column, {}, {}, {}}, m_region);
        return RegionRows(m_a, column, server::keysOfRegion(first), m_region);
    }
    if (j.reach) return RegionRows(m_a, *j.reach, m_region);
    return {};
}

// Turns a reference's value into a region code in keyText() form. An empty result means the region
// is unknown, either because the value is empty or not a number, or because the lookup found
// nothing; ofSession() refuses it.
QString InboundGate::regionOf(const server::RegionRef& ref, const QVariant& value) const
{
    const QString key = keyText(value);
    if (ref.kind == server::RegionRefKind::Code || key.isEmpty()) return key;
    bool number = false;
    const qint64 n = key.toLongLong(&number);
    if (!number) return {};
    return keyText(m_a.scalarCached(
        QStringLiteral("SELECT ") + server::regionExpression(ref, QStringLiteral("?")), {n}));
}

QString InboundGate::regionOf(const server::RegionReach& reach, const QVariant& value) const
{
    if (reach.throughTable.isEmpty()) return keyText(value);
    const QString key = keyText(value);
    if (key.isEmpty()) return {};
    // A reach through b_orgs reads the unit's region; any other through table is looked up in
    // p_master_1, so a further kind of reach needs its own query here.
    const bool unit = reach.throughTable == QLatin1String("b_orgs");
    const QString sql = unit ? QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?")
                             : QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?");
    bool number = false;
    const qint64 n = key.toLongLong(&number);
    if (!number) return {};
    return keyText(m_a.scalarCached(sql, {n}));
}

// Called only for a session limited to one region. Unless the table is owned by province, the
// codes must be equal; for a province's table, any region of the same province will do.
bool InboundGate::ofSession(const server::RegionalTable& t, const QString& region) const
{
    if (region.isEmpty()) return false;
    if (t.ownership != server::RegionOwnership::Province)
        return region == QString::number(m_region);
    const int code = region.toInt();
    // The codes for the whole country and a whole province are refused before the province
    // comparison, whatever b_regions holds for them.
    if (code == server::kCountryWideRegion || code == server::kProvinceWideRegion) return false;
    const QVariant state =
        m_a.scalarCached(QStringLiteral("SELECT state_id FROM b_regions WHERE code = ?"), {code});
    return !state.isNull() && state.toInt() == province();
}

bool InboundGate::admitsRow(const QString& table, const QVariant& incomingRegion, bool localExists,
                            const QVariant& localRegion) const
{
    const Judgement& j = judge(table);
    if (!j.refusal.isEmpty()) return false;
    // A session that reaches every region writes every row, and may move one between regions.
    if (m_region == 0) return true;
    if (j.mapped) {
        // Only the first reference, the row's owner, is judged here; admitsValues() weighs the
        // others as well.
        const server::RegionRef& first = j.mapped->refs[0];
        const QString incoming = regionOf(first, incomingRegion);
        if (!ofSession(*j.mapped, incoming)) return false;
        if (!localExists) return true;
        // A region session never moves a row, nor from one unit or person to another.
        return keyText(incomingRegion) == keyText(localRegion) &&
               ofSession(*j.mapped, regionOf(first, localRegion));
    }
    if (!j.reach) return false;
    const QString incoming = regionOf(*j.reach, incomingRegion);
    // Once the two keys are equal, both lead to the same region, so testing the incoming one also
    // covers the stored row.
    if (localExists && keyText(incomingRegion) != keyText(localRegion)) return false;
    return incoming == QString::number(m_region);
}

// Judges a row by all its region references. The hashes are keyed by column name, and for a table
// outside the map the column is looked up in lowercase.
bool InboundGate::admitsValues(const QString& table, const QVariantHash& incoming, bool localExists,
                               const QVariantHash& local) const
{
    const Judgement& j = judge(table);
    if (!j.refusal.isEmpty()) return false;
    if (m_region == 0) return true;
    if (!j.mapped) {
        const QString column = regionColumn(table).toLower();
        return admitsRow(table, incoming.value(column), localExists, local.value(column));
    }
    // Sums up one row's references in three flags. With references leading to regions 5 and 7 and
    // a session of region 5, `any` is true and `every` is false: the row passes where ownership is
    // Any and is refused otherwise.
    const auto judged = [&](const QVariantHash& row) {
        bool any = false;
        bool every = true;
        bool known = false;
        for (const server::RegionRef& ref : j.mapped->references()) {
            const QString column = QLatin1String(ref.column);
            if (!row.contains(column)) continue;
            const QString region = regionOf(ref, row.value(column));
            if (region.isEmpty()) {
                // The row's owner must be known; other references may be left empty.
                if (&ref == &j.mapped->refs[0]) every = false;
                continue;
            }
            known = true;
            const bool of = ofSession(*j.mapped, region);
            any = any || of;
            every = every && of;
        }
        if (j.mapped->ownership == server::RegionOwnership::Any) return any;
        // `every` starts out true, so without `known` a row with no resolvable reference would
        // pass.
        return known && every;
    };
    if (!judged(incoming)) return false;
    if (!localExists) return true;
    // An empty stored code may still be filled in, and a code column missing from the incoming row
    // changes nothing; only replacing one code by another is refused.
    for (const server::RegionRef& ref : j.mapped->references()) {
        const QString column = QLatin1String(ref.column);
        // The row's region code never changes for a region session.
        if (ref.kind == server::RegionRefKind::Code && incoming.contains(column) &&
            !keyText(local.value(column)).isEmpty() &&
            keyText(incoming.value(column)) != keyText(local.value(column)))
            return false;
    }
    // The stored row must pass the same test, or a row of another region could be taken over by
    // sending values that name the session's own.
    return judged(local);
}

QString replaceQuestion(const QString& tableTitle, qint64 notBroughtBack)
{
    // The title goes in last, so a percent sign followed by a digit inside it is not taken for a
    // placeholder.
    return QStringLiteral("با اين دريافت %1 رديف از «%2» حذف مي شود و به جاي آنها رديفي "
                          "نمي آيد. ادامه مي دهيد؟")
        .arg(notBroughtBack)
        .arg(tableTitle);
}

} // namespace foundation
