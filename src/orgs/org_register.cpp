/*
 * Holds the data sets behind the register of organisational units and runs the rules for browsing
 * and saving a unit. OpenOrgList opens the lookups and then the views; m_orgs is the editable set,
 * and m_list is a read-only list computed from its rows. Moving to another unit leads to
 * unitSelected, which reopens the annexes, the year's row, degrees and histories. A save passes
 * through orgsBeforePost, orgsWrite and orgsAfterPost, which share their decisions in m_plan. The
 * flags m_yearToOrgs and m_written keep the unit's set and the year's row from disturbing each
 * other, and messages are queued until no transaction is open.
 */
#include "orgs/org_register.h"

#include "core/abort.h"
#include "core/persian_match.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/transaction.h"
#include "db/values.h"
#include "orgs/org_register_values.h"
#include "platform/number_string.h"
#include "server/common/condition_sql.h"
#include "server/common/school_year.h"
#include "server/common/typed_condition.h"

#include <QTimer>

namespace orgs
{

using namespace registervalues;

namespace
{

// One row of the lookup table: the name is both the object name and the key in m_lookups. The
// table used for the tag may differ from the one the SQL reads, as with tajzie_regions, which
// reads b_regions and is tagged as b_orgs.
struct LookupDef {
    const char* name;
    const char* sql;
    const char* table; // the dictionary table of its search dialog
};

// The read-only lookups of the register, by the name of their data set.
const LookupDef kLookups[] = {
    {"b_village_miss_types", "SELECT id, name FROM b_village_miss_types", "b_village_miss_types"},
    {"b_covering_orgs", "SELECT * FROM b_covering_orgs", "b_covering_orgs"},
    {"b_regions", "SELECT * FROM b_regions", "b_regions"},
    {"tajzie_regions", "SELECT * FROM b_regions", "b_orgs"},
    {"qryDestroy_reason", "SELECT * FROM b_destroy_reasons", "b_destroy_reasons"},
    {"b_deploy_types", "SELECT * FROM b_deploy_types", "b_deploy_types"},
    {"b_shift_types", "SELECT * FROM b_shift_types", "b_shift_types"},
    {"b_school_states", "SELECT * FROM b_school_states", "b_school_states"},
    {"b_ownership_types", "SELECT * FROM b_ownership_types", "b_ownership_types"},
    {"b_building_types", "SELECT * FROM b_building_types", "b_building_types"},
    {"Kx_AL_TYPE_ORGAN", "SELECT * FROM kx_al_type_organ WHERE active = 1", "kx_al_type_organ"},
    {"b_religions", "SELECT * FROM b_religions WHERE id <> 1", "b_religions"},
    {"al_sections", "SELECT * FROM al_sections WHERE active = 1", "al_sections"},
    {"b_school_types", "SELECT * FROM b_school_types WHERE active = 1", "b_school_types"},
    {"b_sex_types", "SELECT * FROM b_sex_types", "b_sex_types"},
    {"b_orgunit_types", "SELECT * FROM b_orgunit_types WHERE active = 1", "b_orgunit_types"},
};

// Refuses to make a dissolved unit active again.
const QString kMsgReactivate = QStringLiteral("نمي توان واحدي که منحل شده را فعال کرد");
// Asked when a unit gets its first dissolution value; a no clears that value and the save goes on.
const QString kAskDissolve = QStringLiteral(
    "وضعيت انحلال اين واحد سازماني تغيير كرده . آيا مطمئن هستيد كه واحد سازماني موردنظر منحل "
    "گردد؟");
const QString kMsgNeedReason = QStringLiteral("براي واحدهاي منحله بايد علت انحلال مشخص شود ");
const QString kMsgNoReason = QStringLiteral("براي واحدهاي فعال نبايد علت انحلال پر شود ");
// Asks the user to empty the annex list before the unit leaves the state that has annexes.
const QString kMsgAnnexesFirst = QStringLiteral(
    "لطفا به منظور تغيير وضعيت واحد سازماني موردنظر، ابتدا ضميمه ها را ازليست حذف نماييد وسپس "
    "ادامه دهيد");
const QString kAskSave = QStringLiteral("آيا تغييرات شناسنامه واحد سازماني ثبت شود؟");
// A no here still saves the unit, without its changed properties.
const QString kAskProperties = QStringLiteral(
    "مشخصات اصلي واحد سازماني موردنظر نيز  تغيير کرده . ايا تغييرات وارده اعمال گردد؟");
// Says that the first floor's area is larger than the ground's.
const QString kMsgAreas = QStringLiteral(
    " مقدار فيلد \"مساحت طبقه اول\" بزرگتر از \"مساحت زمين\" ميباشد. لطفا اصلاح فرماييد");
// Refuses deletion and points to dissolving or deactivating the unit instead.
const QString kMsgDeleteRefused = QStringLiteral(
    "واحد سازماني را نمي توان حذف کرد . در صورت نياز مي توانيد آنرا منحل کرده يا غير فعال کنيد");

} // namespace

// Creates and names the sets and attaches the handlers; no query is opened until OpenOrgList. The
// wiring comes last because it hangs handlers on sets that must exist by then.
OrgRegister::OrgRegister(db::Connection& a, const foundation::Session& s, QObject* parent)
    : QObject(parent), m_a(a), m_s(s)
{
    auto make = [&](const char* name) {
        auto set = std::make_unique<DataSet>(a);
        set->setObjectName(QLatin1String(name));
        set->setUserId(s.UserId);
        return set;
    };
    m_orgs = make("orgs");
    m_list = make("qrySelectOrgs");
    m_candidates = make("code2_Orgs");
    m_unitNames = make("unitNames");
    m_appends = make("b_org_appends");
    m_year = make("org_property");
    m_degrees = make("qryDegrees");
    m_histories = make("qryHistories");
    m_cityHistory = make("qryOrgCities");
    m_cityList = make("qryCities");
    for (const LookupDef& l : kLookups) {
        auto set = make(l.name);
        set->setReadOnly(true);
        // The map holds plain pointers for finding a set by name, while m_ownedLookups owns it.
        // Moving the unique_ptr into the vector leaves the address unchanged.
        m_lookups.insert(QLatin1String(l.name), set.get());
        m_ownedLookups.push_back(std::move(set));
    }
    // Kept out of kLookups because its SQL takes the current year as a parameter.
    auto years = make("al_education_years");
    years->setReadOnly(true);
    m_lookups.insert(QStringLiteral("al_education_years"), years.get());
    m_ownedLookups.push_back(std::move(years));
    m_list->setReadOnly(true);
    m_candidates->setReadOnly(true);
    m_unitNames->setReadOnly(true);
    m_cityHistory->setReadOnly(true);
    m_cityList->setReadOnly(true);
    wireOrgs();
    wireAppends();
    wireSatellites();
}

OrgRegister::~OrgRegister() = default;

// An unknown name raises Abort with a message naming it, so callers never get a null set. The
// register keeps ownership of the returned set.
DataSet& OrgRegister::lookup(const QString& name)
{
    DataSet* set = m_lookups.value(name);
    if (!set) throw Abort(QStringLiteral("فهرست %1 در فرم واحدهاي سازماني يافت نشد").arg(name));
    return *set;
}

// Finds the dictionary id of a table and remembers it in m_tags, so each spelling is queried once.
// A table not in the dictionary is remembered as 0 too.
int OrgRegister::tag(const QString& table) const
{
    auto it = m_tags.constFind(table);
    if (it != m_tags.constEnd()) return *it;
    const int id =
        m_a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"),
                   {table.toLower()})
            .toInt();
    m_tags.insert(table, id);
    return id;
}

// The system's current year from the THISYEAR parameter, read anew on each call; a text that is no
// number gives 0. It is separate from the session's YearId, which selects the year's row and the
// visibility of forms.
int OrgRegister::thisYear() const
{
    return db::ParameterValue(m_a, QStringLiteral("THISYEAR")).trimmed().toInt();
}

// ---- opening ----

void OrgRegister::openLookups()
{
    for (const LookupDef& l : kLookups) {
        DataSet& set = *m_lookups.value(QLatin1String(l.name));
        // Closed first so that a repeated OpenOrgList reads the table again.
        set.close();
        set.setSql(QLatin1String(l.sql));
        set.setTag(tag(QLatin1String(l.table)));
        set.open();
    }
    DataSet& years = *m_lookups.value(QStringLiteral("al_education_years"));
    years.close();
    years.setSql(QStringLiteral("SELECT * FROM al_education_years WHERE id <= ? ORDER BY id"),
                 {thisYear()});
    years.setTag(tag(QStringLiteral("al_education_years")));
    years.open();
    // names of the region's units with their sections, for the annex grid (read when a unit
    // with annexes is first shown)
    m_unitNames->close();
    // The COALESCE keeps units without a section: joining a null into the text would make the
    // whole name null. Such a unit shows as "name ()".
    m_unitNames->setSql(
        QStringLiteral("SELECT o.id, o.name || ' (' || COALESCE(s.name, '') || ')' AS name, "
                       "o.section_id, o.status_id FROM b_orgs o LEFT JOIN al_sections s ON "
                       "s.id = o.section_id WHERE o.region_id = ?"),
        {m_s.RegionId});
}

// The filter and its parameters are kept because chooseUnits rebuilds the views with them. The
// lookups open first, since listRows takes state and location names from them.
void OrgRegister::OpenOrgList(const QString& filter, const QVariantList& params)
{
    m_filter = filter;
    m_filterParams = params;
    openLookups();
    openViews();
}

// Index 1 shows all units and any other index the active ones. The lookups stay as they are; just
// the views are rebuilt.
void OrgRegister::chooseUnits(int index)
{
    m_choice = index == 1 ? 1 : 0;
    openViews();
}

// Row source of m_list. It takes the units from m_orgs in memory, then appends two looked-up names
// and four columns of joined property names.
db::Rows OrgRegister::listRows()
{
    // The editable set's units (while the alive ones are chosen, only the active ones: a unit
    // made inactive leaves the list at once) with the names of their state and location.
    db::Rows rows;
    // Positions matter: 2 (active), 6 (status_id) and 7 (address_type_id) are read by number
    // below, so new columns must not shift them.
    rows.columns = {kId,
                    QStringLiteral("name"),
                    QStringLiteral("active"),
                    QStringLiteral("destroy_types_id"),
                    QStringLiteral("student_count"),
                    QStringLiteral("degree"),
                    QStringLiteral("status_id"),
                    QStringLiteral("address_type_id")};
    const DataSet& o = *m_orgs;
    QList<int> from;
    for (const QString& c : rows.columns)
        from << o.fieldIndex(c);
    const int active = from.at(2);
    if (o.isActive()) {
        rows.values.reserve(o.recordCount());
        for (int r = 0; r < o.recordCount(); ++r) {
            const QVariant on = o.value(r, active);
            if (m_choice == 0 && (on.isNull() || on.toInt() != 1)) continue;
            QVariantList values;
            // Room for the six columns appended later: two names and four property types.
            values.reserve(from.size() + 6);
            for (int f : from)
                values << (f < 0 ? QVariant() : o.value(r, f));
            rows.values << values;
        }
    }
    // state and location names from their lookups
    const auto namesOf = [this](const char* lookupName) {
        QHash<qint64, QString> byId;
        const DataSet& l = *m_lookups.value(QLatin1String(lookupName));
        const int id = l.fieldIndex(kId);
        const int name = l.fieldIndex(QStringLiteral("name"));
        for (int r = 0; l.isActive() && id >= 0 && name >= 0 && r < l.recordCount(); ++r)
            byId.insert(l.value(r, id).toLongLong(), l.value(r, name).toString());
        return byId;
    };
    const QHash<qint64, QString> states = namesOf("b_school_states");
    const QHash<qint64, QString> places = namesOf("b_deploy_types");
    rows.columns << QStringLiteral("stts_name") << QStringLiteral("address_name");
    for (QVariantList& r : rows.values) {
        const QVariant state = r.at(6), place = r.at(7);
        // A unit without a state keeps a null cell, while a state id missing from the lookup gives
        // an empty text.
        r << (state.isNull() ? QVariant() : QVariant(states.value(state.toLongLong())));
        r << (place.isNull() ? QVariant() : QVariant(places.value(place.toLongLong())));
    }
    // The names of each unit's properties, joined by type.
    const db::Rows props = m_a.query(
        QStringLiteral(
            "SELECT p.org_id, p.type, COALESCE(sc.name, st.name, sx.name, nb.name) AS name "
            "FROM kx_org_properties p "
            "LEFT JOIN kx_al_sections sc ON p.type = 'section' AND sc.id = p.master_id "
            "LEFT JOIN kx_school_types st ON p.type = 'organ' AND st.id = p.master_id "
            "LEFT JOIN kx_sex_types sx ON p.type = 'sex' AND sx.id = p.master_id "
            "LEFT JOIN kx_nobat_types nb ON p.type = 'nobat' AND nb.id = p.master_id "
            "WHERE p.org_id IN (SELECT id FROM b_orgs WHERE region_id = ?) "
            "ORDER BY p.org_id, p.type, p.master_id"),
        {m_s.RegionId});
    // Unit id, then property type, then the names in the order of master_id that the query set.
    QHash<qint64, QHash<QString, QStringList>> names;
    for (int i = 0; i < props.size(); ++i)
        names[props[i].integer(QStringLiteral("org_id"))][props[i].text(QStringLiteral("type"))]
            << props[i].text(QStringLiteral("name"));
    // These texts are at once the type values in kx_org_properties and the names of the new
    // columns. The cells below are appended in the same order.
    const QStringList types = {QStringLiteral("nobat"), QStringLiteral("section"),
                               QStringLiteral("organ"), QStringLiteral("sex")};
    rows.columns += types;
    const int idColumn = rows.columnIndex(kId);
    for (QVariantList& r : rows.values) {
        const auto& unit = names.value(r.at(idColumn).toLongLong());
        // Sections A and B of a unit give "A, B"; a unit without a property of that type gets an
        // empty text.
        for (const QString& t : types)
            r << unit.value(t).join(QStringLiteral(", "));
    }
    return rows;
}

// Rebuilds the editable set and the list from the chosen units and the stored filter, and tries to
// return to the unit shown before.
void OrgRegister::openViews()
{
    // Taken before the sets close, as the current row is gone afterwards.
    const QVariant keep =
        m_orgs->isActive() && !m_orgs->isEmpty() ? m_orgs->value(kId) : QVariant();
    m_orgs->close();
    m_list->close();
    QString sql = QStringLiteral("SELECT * FROM b_orgs o WHERE o.region_id = ?");
    QVariantList params = {m_s.RegionId};
    // the active units alone while those are chosen: the navigator walks the units the list
    // shows
    if (m_choice == 0) {
        // A null destroy_types_id counts as 1000, so a unit never dissolved passes while THISYEAR
        // is below 1000. With THISYEAR 89 a unit holding 89 drops out and one holding 90 stays.
        sql += QStringLiteral(" AND COALESCE(o.tajzie, 0) = 0 AND COALESCE(o.destroy_types_id, "
                              "1000) > ? AND o.active = 1");
        params << thisYear();
    }
    if (!m_filter.isEmpty()) {
        // The brackets keep an OR inside the filter from widening the region condition. Its
        // parameters go last because the placeholders are filled by position.
        sql += QStringLiteral(" AND (") + m_filter + u')';
        params += m_filterParams;
    }
    m_orgs->setSql(sql + QStringLiteral(" ORDER BY o.id"), params);
    m_orgs->setUpdateTable(QStringLiteral("b_orgs"), {kId});
    m_orgs->setTag(tag(QStringLiteral("b_orgs")));
    // openViews runs again on every new choice or filter, and the flag keeps these fields from
    // being added twice.
    if (!m_orgLookupsAdded) {
        m_orgLookupsAdded = true;
        // Regions are matched by their code, unlike the other lookups here, which match by id.
        m_orgs->addLookupField(QStringLiteral("region_name"), QStringLiteral("منطقه"),
                               {QStringLiteral("region_id"), &lookup(QStringLiteral("b_regions")),
                                QStringLiteral("code"), QStringLiteral("name")});
        m_orgs->addLookupField(QStringLiteral("section_name"), QStringLiteral("دوره تحصيلي"),
                               {QStringLiteral("section_id"),
                                &lookup(QStringLiteral("al_sections")), kId,
                                QStringLiteral("name")});
        m_orgs->addLookupField(QStringLiteral("org_type_name"), QStringLiteral("نوع واحد سازماني"),
                               {QStringLiteral("org_types_id"),
                                &lookup(QStringLiteral("b_orgunit_types")), kId,
                                QStringLiteral("name")});
        m_orgs->addLookupField(QStringLiteral("school_type_name"), QStringLiteral("نوع اداره"),
                               {QStringLiteral("organ_type_id"),
                                &lookup(QStringLiteral("b_school_types")), kId,
                                QStringLiteral("name")});
    }
    // Forgets the last selection, so that the same unit is selected afresh after reopening and its
    // details are read again.
    m_selected = -1;
    m_orgs->open();
    // These columns cannot be edited through the unit's set.
    for (const char* f :
         {"region_id", "section_id", "organ_type_id", "sex_id", "name", "org_types_id"}) {
        const int i = m_orgs->fieldIndex(QLatin1String(f));
        if (i >= 0) m_orgs->field(i).readOnly = true;
    }
    if (!keep.isNull()) m_orgs->locate(kId, keep);
    // The list opens after m_orgs because listRows reads that set's rows.
    m_list->setRowSource([this] { return listRows(); });
    m_list->open();
    // Scrolling during open or locate may already have selected the unit. The list was closed at
    // that time and could not follow, so it is still moved to the unit here.
    if (m_selected != unitId())
        unitSelected();
    else
        locateListFromOrgs();
}

// Sets the list's filter: tag 0 searches the code, any other tag the name. An empty text removes
// the filter. False means a code search with a text that is no number, and then the filter is
// removed as well.
bool OrgRegister::setListFilter(int tag, const QString& text)
{
    if (text.isEmpty()) {
        m_list->filterRecord = nullptr;
        m_list->setFiltered(false);
        return true;
    }
    if (tag == 0) {
        // the integer form: the code's digits contain the typed digits
        bool ok = false;
        // The number is used just to validate the text; the search compares characters, so "12"
        // finds both 3120 and 1245.
        text.toLongLong(&ok);
        if (!ok) {
            m_list->filterRecord = nullptr;
            m_list->setFiltered(false);
            return false;
        }
        m_list->filterRecord = [text](const Record& r) {
            return r.value(kId).toString().contains(text);
        };
    } else {
        m_list->filterRecord = [text](const Record& r) {
            return searchTextMatches(r.value(QStringLiteral("name")).toString(), text);
        };
    }
    m_list->setFiltered(true);
    // The predicate may have been replaced while filtering was already on, so the rows are run
    // through the new one.
    m_list->refilter();
    return true;
}

// Moves the editable set to the unit chosen in the list. The id comparison ends the circle: the
// move selects the unit, which calls locateListFromOrgs, and that finds the list already in place.
void OrgRegister::locateOrgsFromList()
{
    if (!m_orgs->isActive() || !m_list->isActive() || m_list->isEmpty()) return;
    const QVariant id = m_list->value(kId);
    if (m_orgs->isEmpty() || m_orgs->value(kId).toLongLong() != id.toLongLong())
        m_orgs->locate(kId, id);
}

// The opposite direction, for moves made in the editable set. The unit may be absent from the list
// when a list filter hides it.
void OrgRegister::locateListFromOrgs()
{
    if (!m_orgs->isActive() || !m_list->isActive() || m_orgs->isEmpty()) return;
    const QVariant id = m_orgs->value(kId);
    if (m_list->isEmpty() || m_list->value(kId).toLongLong() != id.toLongLong())
        m_list->locate(kId, id);
}

// ---- the current unit ----

bool OrgRegister::hasUnit() const
{
    return m_orgs->isActive() && !m_orgs->isEmpty();
}

// 0 stands for no current unit, and the callers below rely on that to skip their queries.
qint64 OrgRegister::unitId() const
{
    return hasUnit() ? m_orgs->value(kId).toLongLong() : 0;
}

bool OrgRegister::showsAnnexes() const
{
    return hasUnit() && unitId() > 0 &&
           intOf(m_orgs->value(QStringLiteral("status_id"))) == kStateHasAnnexes;
}

bool OrgRegister::siteUnitButtons() const
{
    return hasUnit() && intOf(m_orgs->value(QStringLiteral("tajzie"))) == 0;
}

// Needs tajzie to be 0 as well as the annex state, a condition showsAnnexes does not have.
bool OrgRegister::siteAnnexButtons() const
{
    return siteUnitButtons() &&
           intOf(m_orgs->value(QStringLiteral("status_id"))) == kStateHasAnnexes;
}

// Switches everything that depends on the current unit. Property changes not yet saved are
// dropped, and the signal comes last so that listeners find the detail sets already opened.
void OrgRegister::unitSelected()
{
    m_changed.clear();
    m_properties.clear();
    locateListFromOrgs();
    // Set before the detail sets open: the scroll and row handlers of m_orgs compare against it to
    // tell whether the selection is up to date.
    m_selected = unitId();
    // Remembered so that the rowChanged handler can recognise a changed division.
    m_cities = hasUnit() ? m_orgs->value(QStringLiteral("cities_id")) : QVariant();
    openAnnexes();
    openSatellites();
    emit unitChanged();
}

// Finds the unit this one is annexed to. The result stays invisible for a unit in neither annex
// state; an annex without a parent gets a text saying so.
ParentUnit OrgRegister::parentUnit()
{
    ParentUnit p;
    if (unitId() < 1) return p;
    const int state = intOf(m_orgs->value(QStringLiteral("status_id")));
    if (state != kStateAnnex && state != kStateAnnexToo) return p;
    p.visible = true;
    // In b_org_appends id is the annex and org_id its parent: a row with id 57 and org_id 12 gives
    // 12 as the parent of 57. Should there be several parents, the one with the lowest id is
    // shown.
    const db::Rows rows = m_a.query(
        QStringLiteral("SELECT o.id, o.name || '(' || s.name || ')' AS name FROM b_orgs o "
                       "INNER JOIN al_sections s ON s.id = o.section_id "
                       "INNER JOIN b_org_appends a ON a.org_id = o.id AND a.id = ? "
                       "AND o.region_id = ? ORDER BY o.id"),
        {unitId(), m_s.RegionId});
    if (rows.isEmpty()) {
        p.name = QStringLiteral("(اين واحد ضميمه واحد ديگري نيست)");
    } else {
        p.code = rows[0].text(kId);
        p.name = rows[0].text(QStringLiteral("name"));
    }
    return p;
}

void OrgRegister::openAnnexes()
{
    m_appends->close();
    m_candidates->close();
    // the candidates and the grid serve a unit with annexes only
    if (!showsAnnexes()) return;
    const qint64 p = unitId();
    // Offers undissolved units of the region in state 2 that are not annexed to another unit. This
    // unit's own annexes stay among them because of the org_id <> ? test.
    m_candidates->setSql(
        QStringLiteral(
            "SELECT id, name || ' (' || COALESCE((SELECT name FROM al_sections WHERE id = "
            "b_orgs.section_id), '') || ')' AS name, section_id, status_id FROM b_orgs "
            "WHERE status_id = 2 AND COALESCE(destroy_types_id, 1000) > ? AND id NOT IN "
            "(SELECT id FROM b_org_appends WHERE org_id <> ?) AND region_id = ? ORDER BY id"),
        {thisYear(), p, m_s.RegionId});
    m_candidates->setTag(tag(QStringLiteral("b_orgs")));
    m_candidates->open();
    // Opened once and then shared by the units that follow, until openLookups closes it.
    if (!m_unitNames->isActive()) m_unitNames->open();
    m_appends->setSql(QStringLiteral("SELECT id, org_id FROM b_org_appends WHERE org_id = ? AND "
                                     "org_id IN (SELECT id FROM b_orgs WHERE region_id = ?) "
                                     "ORDER BY id"),
                      {p, m_s.RegionId});
    // The key needs both columns: the annex's id and the parent's org_id together name the row to
    // write.
    m_appends->setUpdateTable(QStringLiteral("b_org_appends"), {kId, QStringLiteral("org_id")});
    m_appends->setTag(tag(QStringLiteral("b_org_appends")));
    if (!m_appendLookupAdded)
        m_appends->addLookupField(QStringLiteral("annex_name"), QStringLiteral("نام واحد ضميمه"),
                                  {kId, m_unitNames.get(), kId, QStringLiteral("name")});
    m_appendLookupAdded = true;
    m_appends->open();
}

// Reopens the year's row, the degrees and the histories of the current unit. Without a positive id
// the three sets stay closed.
void OrgRegister::openSatellites()
{
    m_year->close();
    m_degrees->close();
    m_histories->close();
    const qint64 id = unitId();
    if (id <= 0) return;
    // read on every selection: kept statements
    const auto rowsOf = [this](const QString& sql, const QVariantList& params) {
        // The SQL and parameters are captured by value, so a later reread of a set still asks for
        // the unit it was opened for.
        return [this, sql, params] { return m_a.queryCached(sql, params); };
    };
    m_year->setRowSource(rowsOf(QStringLiteral("SELECT * FROM b_org_properties_history WHERE "
                                               "org_id = ? AND year_id = ?"),
                                {id, m_s.YearId}));
    m_year->setUpdateTable(QStringLiteral("b_org_properties_history"),
                           {QStringLiteral("org_id"), QStringLiteral("year_id")});
    m_year->setTag(tag(QStringLiteral("b_org_properties_history")));
    // Switched off while the set opens, so that its state changes cannot put the unit into edit
    // mode.
    m_yearToOrgs = false;
    m_year->open();
    m_yearToOrgs = true;
    m_degrees->setRowSource(rowsOf(
        QStringLiteral("SELECT * FROM b_org_degrees WHERE org_id = ? ORDER BY from_date, id"),
        {id}));
    m_degrees->setUpdateTable(QStringLiteral("b_org_degrees"), {kId});
    m_degrees->setTag(tag(QStringLiteral("b_org_degrees")));
    m_degrees->open();
    m_histories->setRowSource(rowsOf(
        QStringLiteral("SELECT * FROM b_org_histories WHERE org_id = ? ORDER BY from_date, id"),
        {id}));
    m_histories->setUpdateTable(QStringLiteral("b_org_histories"), {kId});
    m_histories->setTag(tag(QStringLiteral("b_org_histories")));
    m_histories->open();
}

// Makes the year's row editable, inserting it when the unit has none for the session's year. A row
// already being edited is left alone and keeps what was typed.
void OrgRegister::prepareYearRow()
{
    if (!m_year->isActive() || !m_orgs->isActive() || m_year->isEditing()) return;
    if (m_year->isEmpty()) {
        // The change of state also puts the unit into edit mode through the handler in
        // wireSatellites, unless m_yearToOrgs is off.
        m_year->insert();
        m_year->set(QStringLiteral("org_id"), unitId());
        m_year->set(QStringLiteral("year_id"), m_s.YearId);
    } else {
        m_year->edit();
    }
}

// The user name is the unit's id, and the pass column is decoded for display. Anyone but an
// administrator gets an empty text, as does a call without a unit; credentialsRefusal holds the
// wording for the first case.
QString OrgRegister::credentials() const
{
    if (!m_s.IsAdmin || !hasUnit()) return {};
    return QStringLiteral("User = ") + m_orgs->value(kId).toString() + u'\n' +
           QStringLiteral("Pass = ") +
           platform::DecodeNumberString(m_orgs->value(QStringLiteral("pass")).toString());
}

QString OrgRegister::credentialsRefusal() const
{
    return QStringLiteral("نام كاربري و رمز سايت واحدها را فقط مدير سيستم مي بيند");
}

// ---- the unit's save ----

void OrgRegister::wireOrgs()
{
    // These three run in the order of a save: checks and questions, the write inside a
    // transaction, then the follow-up work.
    m_orgs->beforePost = [this](DataSet& o) { orgsBeforePost(o); };
    m_orgs->aroundWrite = [this](DataSet& o, const std::function<void()>& write) {
        orgsWrite(o, write);
    };
    m_orgs->afterPost = [this](DataSet& o) { orgsAfterPost(o); };
    // Units are never deleted through this set; the message points to dissolving or deactivating.
    m_orgs->beforeDelete = [](DataSet&) { throw Abort(kMsgDeleteRefused); };
    m_orgs->afterScroll = [this](DataSet&) {
        // A scroll that ends on the same unit leaves the details and their pending edits alone.
        if (unitId() != m_selected) unitSelected();
    };
    // A changed division (cities_id) of the unit runs the selection steps again.
    connect(m_orgs.get(), &DataSet::rowChanged, this, [this] {
        // When the row belongs to a unit not yet selected, the scroll handler does the work.
        if (!hasUnit() || unitId() != m_selected) return;
        const QVariant now = m_orgs->value(QStringLiteral("cities_id"));
        // Null equals just null here, so going from no division to division 0 counts as a change.
        const bool same = now.isNull() == m_cities.isNull() &&
                          (now.isNull() || now.toLongLong() == m_cities.toLongLong());
        if (same) return;
        if (!m_orgs->isEditing()) {
            // cancelled or read back: nothing was changed here
            m_cities = now;
            return;
        }
        unitSelected();
    });
    // Cancelling the unit's edits cancels the year's row too; a save posts it after the unit.
    connect(m_orgs.get(), &DataSet::stateChanged, this, [this](DataSetState state) {
        // A save returns to Browse too, but orgsWrite has set m_written by then, and the year's
        // edits survive for orgsAfterPost. After a cancel the flag is false and they are dropped.
        if (state == DataSetState::Browse && !m_written && m_year->isEditing()) {
            m_yearToOrgs = false;
            m_year->cancel();
            m_yearToOrgs = true;
        }
    });
}

// Checks the unit, asks the user and fills m_plan. An Abort ends the save before anything is
// written; the refusals come before the general save question, so nobody confirms a save that
// cannot happen.
void OrgRegister::orgsBeforePost(DataSet& o)
{
    // Clears what an earlier, aborted save may have left.
    m_plan = SavePlan{};
    const QString destroy = QStringLiteral("destroy_types_id");
    const QVariant oldDestroy = o.oldValue(destroy);
    // A unit that held a dissolution value cannot lose it.
    if (!emptyOrZero(oldDestroy) && emptyValue(o.value(destroy))) throw Abort(kMsgReactivate);
    // Newly dissolved: without a yes, or without anyone to ask, the value is emptied. The reason
    // check below then sees a live unit and refuses if a reason was filled in.
    if (emptyOrZero(oldDestroy) && !emptyValue(o.value(destroy)) &&
        !(prompts.ask && prompts.ask(kAskDissolve, MsgDlgType::Warning)))
        o.set(destroy, QVariant());
    const bool dissolved = !emptyValue(o.value(destroy));
    const bool hasReason = !emptyValue(o.value(QStringLiteral("destroy_reason")));
    if (dissolved && !hasReason) throw Abort(kMsgNeedReason);
    if (!dissolved && hasReason) throw Abort(kMsgNoReason);

    const int oldState = intOf(o.oldValue(QStringLiteral("status_id")));
    const int newState = intOf(o.value(QStringLiteral("status_id")));
    const bool complex = intOf(o.value(QStringLiteral("org_types_id"))) == kTypeComplex;
    const bool annexesListed = m_appends->isActive() && !m_appends->isEmpty();
    // A unit with listed annexes may not leave that state, except for a complex.
    if (oldState == kStateHasAnnexes && newState != kStateHasAnnexes && !complex && annexesListed)
        throw Abort(kMsgAnnexesFirst);
    // The area check comes before any question and any write.
    if (wholeArea(o.value(QStringLiteral("a_first_floor"))) >
        wholeArea(o.value(QStringLiteral("a_ground"))))
        throw Abort(kMsgAreas);
    // With no prompt connected nothing is saved; the Abort carries no message, since the user has
    // just declined.
    if (!prompts.ask || !prompts.ask(kAskSave, MsgDlgType::Confirmation)) throw Abort();
    if (anyPropertyChanged())
        m_plan.writeProperties =
            prompts.ask && prompts.ask(kAskProperties, MsgDlgType::Information);

    const qint64 k = o.value(kId).toLongLong();
    // Decided now, while the old state can still be compared with the new one; orgsWrite acts on
    // it.
    m_plan.leavingAnnex = oldState == kStateAnnex && newState != kStateAnnex;
    // The query stands last, so it runs only when the unit changes from having annexes to being
    // one. It asks whether a complex lists the unit.
    m_plan.annexToo =
        oldState == kStateHasAnnexes && !complex && !annexesListed && newState == kStateAnnex &&
        !m_a.query(QStringLiteral("SELECT 1 FROM b_mojtama_orgs WHERE id = ?"), {k}).isEmpty();
}

// Writes the properties, the memberships that no longer fit and the unit's own row in one
// transaction, so they are stored together or not at all.
void OrgRegister::orgsWrite(DataSet& o, const std::function<void()>& write)
{
    const qint64 k = o.value(kId).toLongLong();
    QStringList notices;
    db::Tx tx(m_a);
    if (m_plan.writeProperties) SaveUnitProperties(k);
    // Turns a database error into an Abort that puts the failed step's text before the server's
    // message. The exception leaves the function before the commit.
    auto step = [&](const QString& failure, const std::function<bool()> run) {
        try {
            return run();
        } catch (const db::DbError& e) {
            throw Abort(failure + u'\n' + QString::fromUtf8(e.what()));
        }
    };
    if (m_plan.leavingAnnex) {
        const bool fromComplex = step(
            QStringLiteral("متاسفانه واحد سازماني مورد نظر از ليست تحت پوشش مجتمع حذف نشد"), [&] {
                // Whether a row was deleted just selects the notice below; a unit that belonged to
                // no complex is no error.
                return m_a.exec(QStringLiteral("DELETE FROM b_mojtama_orgs WHERE id = ?"), {k}) > 0;
            });
        const bool fromParent = step(
            QStringLiteral("متاسفانه واحد سازماني موردنظر از ليست ضميمه دارد خويش حذف نشد"), [&] {
                // Matches by id, so the unit's own link to a parent goes; links in which it is the
                // parent hold its number in org_id.
                return m_a.exec(QStringLiteral("DELETE FROM b_org_appends WHERE id = ?"), {k}) > 0;
            });
        if (fromComplex && fromParent)
            notices << QStringLiteral(
                "واحد سازماني موردنظر از ليست ضميمه دارد و ليست تحت پوشش مجتمع حذف شد");
        else if (fromComplex)
            notices << QStringLiteral("واحد سازماني موردنظر از ليست تحت پوشش مجتمع خود حذف شد");
        else if (fromParent)
            notices << QStringLiteral("واحد سازماني موردنظر از ليست ضميمه دارد خود حذف شد");
    }
    if (m_plan.annexToo) {
        m_a.exec(QStringLiteral("DELETE FROM b_mojtama_orgs WHERE id = ?"), {k});
        notices << QStringLiteral(
            "واحد سازماني ضميمه دارد موردنظر، عضو مجتمع ميباشد و بدليل اينكه به وضعيت ضميمه "
            "تغيير وضعيت داد از تحت پوشش مجتمع خارج شد");
    }
    // The data set's own write of the row, run inside the transaction opened above.
    write();
    tx.commit();
    // Set after the commit, so the stateChanged handler can tell the end of this save from a
    // cancel.
    m_written = true;
    // Stored after the commit, so that a failed save announces no removal.
    m_plan.notices = notices;
    // The property changes count as saved only when they were written; after a no they are still
    // pending here.
    if (m_plan.writeProperties) m_changed.clear();
}

// Sets the flag for the session's region and year. The update comes first and the insert follows
// when it hit no row; the transaction joins both.
void OrgRegister::markOrgDetailsChanged()
{
    const QString name = QStringLiteral("CHANGEORGDETAILS");
    db::Tx tx(m_a);
    if (m_a.exec(QStringLiteral("UPDATE al_parameter_details SET paramvalue_detail = '1' WHERE "
                                "paramname_detail = ? AND region_id = ? AND year_id = ?"),
                 {name, m_s.RegionId, m_s.YearId}) <= 0)
        m_a.exec(QStringLiteral("INSERT INTO al_parameter_details (paramname_detail, "
                                "paramvalue_detail, region_id, year_id) VALUES (?, '1', ?, ?)"),
                 {name, m_s.RegionId, m_s.YearId});
    tx.commit();
}

void OrgRegister::orgsAfterPost(DataSet&)
{
    // Copied out before the plan is reset for the next save.
    const QStringList notices = m_plan.notices;
    m_plan = SavePlan{};
    m_written = false;
    for (const QString& n : notices)
        notify(false, n);
    loadCities();
    markOrgDetailsChanged();
    if (m_year->isActive()) {
        // Without this, opening the year's row for editing would put the unit just saved back into
        // edit mode.
        m_yearToOrgs = false;
        try {
            // The year's row is posted with every save while its set is open, even when nobody
            // touched it, and is created if missing.
            if (!m_year->isEditing()) prepareYearRow();
            m_year->set(QStringLiteral("org_id"), unitId());
            m_year->set(QStringLiteral("year_id"), m_s.YearId);
            m_year->post();
            m_yearToOrgs = true;
        } catch (...) {
            m_yearToOrgs = true;
            notify(true, QStringLiteral("متاسفانه ساير مشخصات واحد سازماني موردنظر با مشکل روبرو "
                                        "شده . لطفا مجدد انجام دهيد"));
        }
    }
    if (refreshOrgChangeIndicator) refreshOrgChangeIndicator();
    // Reads the details afresh. The notices follow, when the register is already up to date.
    unitSelected();
    flushNotices();
}

void OrgRegister::wireSatellites()
{
    // Any edit or insert of the year's row puts the unit into edit mode.
    connect(m_year.get(), &DataSet::stateChanged, this, [this](DataSetState state) {
        // The flag is off where the register itself opens, cancels or posts the year's row, so
        // that just other edits reach the unit.
        if (!m_yearToOrgs || !m_orgs->isActive() || m_orgs->isEmpty()) return;
        if ((state == DataSetState::Edit || state == DataSetState::Insert) && !m_orgs->isEditing())
            m_orgs->edit();
    });
    m_degrees->beforePost = [this](DataSet& d) { degreesBeforePost(d); };
    m_histories->beforePost = [this](DataSet& h) { historiesBeforePost(h); };
}

// Checks the dates of a degree and ties it to the current unit. The user code MANAGER, in any
// letter case, passes the first and the last check but not the range check.
void OrgRegister::degreesBeforePost(DataSet& d)
{
    const bool manager = m_s.UserCode.toUpper() == QLatin1String("MANAGER");
    const QDate from = db::toDate(d.value(QStringLiteral("from_date")));
    const QDate to = db::toDate(d.value(QStringLiteral("to_date")));
    // In a KoluRegion session, degrees starting on 1389/7/1 or later are closed to change because
    // they are computed automatically; one starting the day before is let through. Units of type
    // kTypeDegreesEditable are exempt.
    if (m_s.KoluRegion &&
        intOf(m_orgs->value(QStringLiteral("org_types_id"))) != kTypeDegreesEditable && !manager &&
        from.isValid() && from >= server::jalaliDay(1389, 7, 1))
        throw Abort(QStringLiteral("درجه واحد سازماني سال تحصيلي 89-90 به بعد به خاطر محاسبه "
                                   "اتوماتيک . قابل تغيير نمي باشد"));
    const auto year = server::schoolYearBoundsOf(m_a, m_s.YearId);
    // Both dates are needed, and the end must fall after the start, so equal dates are refused.
    // The limit at the school year's last day applies when that year's bounds are known.
    if (!from.isValid() || !to.isValid() || (year && to > year->last) || to <= from)
        throw Abort(QStringLiteral("محدوده تاريخ وارد شده اشتباه ميباشد . لطفا اصلاح فرماييد"));
    // Dates are fixed once stored; a new row is in Insert state and is not affected.
    if (d.state() == DataSetState::Edit && !manager &&
        (from != db::toDate(d.oldValue(QStringLiteral("from_date"))) ||
         to != db::toDate(d.oldValue(QStringLiteral("to_date")))))
        throw Abort(QStringLiteral("امكان تغيير تاريخ وجود ندارد"));
    d.set(QStringLiteral("org_id"), unitId());
}

// A history row needs a unit to belong to; without one the post stops silently.
void OrgRegister::historiesBeforePost(DataSet& h)
{
    if (unitId() == 0) throw Abort();
    h.set(QStringLiteral("org_id"), unitId());
}

// ---- statistical forms ----

bool OrgRegister::formsVisible() const
{
    // Without a unit the answer is yes, yet unitForms still returns an empty list.
    if (!hasUnit()) return true;
    const QVariant destroy = m_orgs->value(QStringLiteral("destroy_types_id"));
    // Hidden from the year of dissolution on: with the value 89 the forms are gone for session
    // year 89 and still there for 88.
    if (!emptyValue(destroy) && destroy.toInt() <= m_s.YearId) return false;
    return intOf(m_orgs->value(QStringLiteral("tajzie"))) == 0;
}

// Lists the statistical forms of the current period whose condition holds for the current unit. A
// form whose condition cannot be read or run is left out and reported, and the others are still
// tried.
QList<UnitForm> OrgRegister::unitForms()
{
    QList<UnitForm> forms;
    if (!formsVisible() || unitId() == 0) return forms;
    const int period =
        db::ParameterValue(m_a, QStringLiteral("THISYEARSTATISTIC")).trimmed().toInt();
    const db::Rows rows = m_a.query(
        QStringLiteral("SELECT * FROM b_org_detail_forms WHERE id IN (SELECT form_id FROM "
                       "b_org_detail_form_statistics WHERE statistic_id = ?) ORDER BY id"),
        {period});
    QStringList failed;
    {
        const int region = foundation::dataRegionOf(m_a, m_s);
        // The conditions run read-only and under a time limit. The surrounding block ends this run
        // before the notices are flushed.
        db::ReadOnlyRun scope(m_a, server::kConditionTimeoutMs);
        for (int i = 0; i < rows.size(); ++i) {
            const QString condition = rows[i].text(QStringLiteral("condition_sql")).trimmed();
            // The alias O is the one the conditions are read against. A form with a blank
            // condition needs just the unit to exist in the region.
            QString sql = QStringLiteral("SELECT 1 FROM b_orgs O WHERE id = ? AND region_id = ?");
            QVariantList values{unitId(), m_s.RegionId};
            if (!condition.isEmpty()) {
                // What runs is the condition as read, kept to the session's region.
                const server::ConditionRead read = server::readCondition(
                    m_a, {{QStringLiteral("b_orgs"), QStringLiteral("O")}}, condition, region);
                if (!read.ok()) {
                    failed << rows[i].text(QStringLiteral("name"));
                    continue;
                }
                // The line break keeps a condition that ends in a "--" comment from swallowing the
                // closing bracket.
                sql += QStringLiteral(" AND (") + read.sql + QStringLiteral("\n)");
                // Appended after the id and region, matching the order of the placeholders.
                values += read.values;
            }
            try {
                if (scope.exists(sql, values))
                    forms << UnitForm{int(rows[i].integer(kId)),
                                      rows[i].text(QStringLiteral("code")),
                                      rows[i].text(QStringLiteral("name"))};
            } catch (const db::DbError&) {
                failed << rows[i].text(QStringLiteral("name"));
            }
        }
    }
    for (const QString& name : failed)
        notify(true, QStringLiteral("شرط فرم \"%1\" قابل اجرا نيست").arg(name));
    flushNotices();
    return forms;
}

// ---- messages ----

void OrgRegister::notify(bool warning, const QString& text)
{
    // Messages are queued and not shown at once, because callers may still be in the middle of
    // their work.
    m_notices << qMakePair(warning, text);
}

void OrgRegister::flushNotices()
{
    // nobody waits for a message while a transaction is open
    if (m_a.transactionDepth() > 0) {
        // Tries again from the event loop, as often as needed until the transaction has ended.
        // Passing this as context drops the call if the register is destroyed first.
        QTimer::singleShot(0, this, [this] { flushNotices(); });
        return;
    }
    // The queue is emptied before the first message appears, so a nested flush during a prompt
    // cannot show the same messages again.
    const auto notices = std::exchange(m_notices, {});
    for (const auto& n : notices) {
        // A notice whose prompt is not connected is dropped.
        if (n.first && prompts.warn)
            prompts.warn(n.second);
        else if (!n.first && prompts.inform)
            prompts.inform(n.second);
    }
}

} // namespace orgs
