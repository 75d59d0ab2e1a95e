#include "core/inbound_gate.h"

#include "core/session.h"
#include "db/connection.h"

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

enum class Through { None, Unit, Person };

struct KnownRegional {
    const char* table;
    const char* column;
    Through through;
};

// The regional tables of the schema and the column that says each row's region: the region
// code itself, or a unit (b_orgs.id) or person (p_master_1.f_cod) of the region.
constexpr KnownRegional kRegional[] = {
    {"p_master_1", "f_mna", Through::None},
    {"b_orgs", "region_id", Through::None},
    {"b_balance", "region_id", Through::None},
    {"b_classifies", "region_id", Through::None},
    {"b_haghtad", "region_id", Through::None},
    {"b_haghtad_allowed", "region_id", Through::None},
    {"b_need", "region_id", Through::None},
    {"b_org_detail_form_fields", "region_id", Through::None},
    {"b_org_detail_forms", "region_id", Through::None},
    {"b_org_details", "region_id", Through::None},
    {"b_orgscapacitynorms", "region_id", Through::None},
    {"b_orgsclasscapacity", "region_id", Through::None},
    {"b_outsources", "region_id", Through::None},
    {"b_samandehi", "region_id", Through::None},
    {"b_samandehi_setad", "region_id", Through::None},
    {"b_signhoursrules", "region_id", Through::None},
    {"b_significations", "region_id", Through::None},
    {"b_significations_detail", "region_id", Through::None},
    {"b_significations_detail_archive", "region_id", Through::None},
    {"b_significations_detail_deleted", "region_id", Through::None},
    {"b_significations_head", "region_id", Through::None},
    {"b_significations_head_archive", "region_id", Through::None},
    {"b_significations_head_deleted", "region_id", Through::None},
    {"b_significations_license", "region_id", Through::None},
    {"b_significations_surplus", "region_id", Through::None},
    {"b_signrules", "region_id", Through::None},
    {"p_gharardari_mojavez", "region_id", Through::None},
    {"p_rule_version_responsibles", "region_id", Through::None},
    {"p_versionevents_signer", "region_id", Through::None},
    {"p_versionevents_version", "region_id", Through::None},
    {"b_mojtama_orgs", "id", Through::Unit},
    {"b_org_appends", "id", Through::Unit},
    {"b_org_cities", "org_id", Through::Unit},
    {"b_org_degrees", "org_id", Through::Unit},
    {"b_org_form_completed", "org_id", Through::Unit},
    {"b_org_histories", "org_id", Through::Unit},
    {"b_org_norm", "org_id", Through::Unit},
    {"b_org_properties_history", "org_id", Through::Unit},
    {"kx_org_properties", "org_id", Through::Unit},
    {"b_moragheb", "personnel_id", Through::Person},
    {"p_cor", "f_p_master_1_code", Through::Person},
    {"p_kar", "f_p_master_1_code", Through::Person},
    {"p_kpa", "f_p_master_1_code", Through::Person},
    {"p_mab", "f_p_master_1_code", Through::Person},
    {"p_mad", "f_p_master_1_code", Through::Person},
    {"p_mak", "f_p_master_1_code", Through::Person},
    {"p_sak", "f_p_master_1_code", Through::Person},
    {"p_master_1_kpa", "f_p_master_1_code", Through::Person},
    {"p_master_1_mad", "f_p_master_1_code", Through::Person},
    {"p_events", "f_prs", Through::Person},
    {"p_event_abets", "f_num", Through::Person},
    {"p_event_chastises", "f_num", Through::Person},
    {"p_event_co_duties", "f_num", Through::Person},
    {"p_event_org_histories", "f_num", Through::Person},
    {"p_personnel_photos", "f_cod", Through::Person},
};

std::optional<server::RegionReach> knownReach(const QString& name)
{
    for (const KnownRegional& k : kRegional) {
        if (name != QLatin1String(k.table)) continue;
        server::RegionReach r{QLatin1String(k.column), {}, {}, {}};
        if (k.through == Through::Unit)
            r = {r.column, QStringLiteral("b_orgs"), QStringLiteral("id"),
                 QStringLiteral("region_id")};
        else if (k.through == Through::Person)
            r = {r.column, QStringLiteral("p_master_1"), QStringLiteral("f_cod"),
                 QStringLiteral("f_mna")};
        return r;
    }
    return std::nullopt;
}

bool sameReach(const server::RegionReach& a, const server::RegionReach& b)
{
    const auto same = [](const QString& x, const QString& y) {
        return x.compare(y, Qt::CaseInsensitive) == 0;
    };
    return same(a.column, b.column) && same(a.throughTable, b.throughTable) &&
           same(a.throughKey, b.throughKey) && same(a.throughRegion, b.throughRegion);
}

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

int InboundGate::region() const
{
    return m_region;
}

bool InboundGate::isProtected(const QString& table)
{
    return protectedTables().contains(plainName(table));
}

InboundGate::Judgement InboundGate::judgeNow(const QString& name) const
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        return {QStringLiteral("نام جدول «%1» پذيرفته نيست").arg(name), std::nullopt};
    if (protectedTables().contains(name))
        return {QStringLiteral("جدول «%1» از جداول سيستم است و از سايت يا فايل نوشته نمي شود")
                    .arg(name),
                std::nullopt};
    const QVariant id =
        m_a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"), {name});
    if (id.isNull())
        return {QStringLiteral("جدول «%1» در فرهنگ داده ها نيست و نوشته نمي شود").arg(name),
                std::nullopt};
    const std::optional<server::RegionReach> described = server::regionReachOf(m_a, id.toInt());
    const std::optional<server::RegionReach> known = knownReach(name);
    if (known) {
        // The dictionary says where every region limit looks: it must still say what the
        // program knows of the table.
        if (!described || !sameReach(*described, *known))
            return {QStringLiteral("ستون منطقه جدول «%1» در فرهنگ داده ها درست نيست و جدول "
                                   "نوشته نمي شود")
                        .arg(name),
                    known};
        return {{}, known};
    }
    if (described) return {{}, described};
    if (m_region != 0)
        return {QStringLiteral("جدول «%1» مشترك همه مناطق است و فقط كاربري كه به همه مناطق "
                               "دسترسي دارد آن را دريافت مي كند")
                    .arg(name),
                std::nullopt};
    return {};
}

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

QString InboundGate::regionColumn(const QString& table) const
{
    const Judgement& j = judge(table);
    return j.refusal.isEmpty() && j.reach ? j.reach->column : QString();
}

bool InboundGate::regionColumnHoldsCode(const QString& table) const
{
    const Judgement& j = judge(table);
    return j.refusal.isEmpty() && j.reach && j.reach->throughTable.isEmpty();
}

RegionRows InboundGate::rows(const QString& table) const
{
    const Judgement& j = judge(table);
    if (j.reach) return RegionRows(m_a, *j.reach, m_region);
    return {};
}

QString InboundGate::regionOf(const server::RegionReach& reach, const QVariant& value) const
{
    if (reach.throughTable.isEmpty()) return keyText(value);
    const QString key = keyText(value);
    if (key.isEmpty()) return {};
    const bool unit = reach.throughTable == QLatin1String("b_orgs");
    const QString sql = unit ? QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?")
                             : QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?");
    bool number = false;
    const qint64 n = key.toLongLong(&number);
    if (!number) return {};
    return keyText(m_a.scalarCached(sql, {n}));
}

bool InboundGate::admitsRow(const QString& table, const QVariant& incomingRegion, bool localExists,
                            const QVariant& localRegion) const
{
    const Judgement& j = judge(table);
    if (!j.refusal.isEmpty()) return false;
    if (!j.reach) return true; // a shared list, for a session of every region
    const QString incoming = regionOf(*j.reach, incomingRegion);
    if (localExists) {
        if (incoming != regionOf(*j.reach, localRegion)) return false;
        // A row that refers to a unit or person keeps to it.
        if (!j.reach->throughTable.isEmpty() && keyText(incomingRegion) != keyText(localRegion))
            return false;
    }
    return m_region == 0 || incoming == QString::number(m_region);
}

QString replaceQuestion(const QString& tableTitle, qint64 notBroughtBack)
{
    return QStringLiteral("با اين دريافت %1 رديف از «%2» حذف مي شود و به جاي آنها رديفي "
                          "نمي آيد. ادامه مي دهيد؟")
        .arg(notBroughtBack)
        .arg(tableTitle);
}

} // namespace foundation
