#pragma once

#include "core/data_set.h"
#include "core/persian_dialog_layout.h"
#include "server/orgs/unit_register.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

namespace foundation
{
struct Session;
}

namespace orgs
{

// What the register asks of its window: questions first, messages after every write.
struct OrgPrompts {
    std::function<bool(const QString&, MsgDlgType)> ask; // Yes/No; true on Yes
    std::function<void(const QString&)> inform;          // information
    std::function<void(const QString&)> warn;            // warning
};

// Unit states and types the register relies on.
constexpr int kStateAnnex = 2;
constexpr int kStateHasAnnexes = 3;
constexpr int kStateAnnexToo = 4;
constexpr int kTypeComplex = 35;
constexpr int kTypeDegreesEditable = 24;

// A statistical form of the current period whose condition the unit meets.
struct UnitForm {
    int id = 0;
    QString code;
    QString name;
};

// The unit an annex belongs to, for the parent panel.
struct ParentUnit {
    bool visible = false;
    QString code;
    QString name;
};

// The property lists of a unit: the four types, in the order the page shows them.
const QStringList& propertyTypes();
QString propertyCaption(const QString& type);

// The unit register below its window: the region's units (the editable set and the grouped
// list), the lookups, and what hangs off the current unit (annexes, yearly properties,
// property lists, degree and location histories, administrative division, statistical
// forms), with the save rules of each. The register's parts have their own files beside
// org_register.cpp: the annexes (org_register_annexes.cpp), the property lists
// (org_register_properties.cpp) and the administrative division (org_register_division.cpp).
class OrgRegister : public QObject
{
    Q_OBJECT

public:
    OrgRegister(db::Connection& a, const foundation::Session& s, QObject* parent = nullptr);
    ~OrgRegister() override;

    OrgPrompts prompts;
    // The main window's change indicator of unit data.
    std::function<void()> refreshOrgChangeIndicator;

    DataSet& orgs() { return *m_orgs; }
    DataSet& list() { return *m_list; }
    DataSet& lookup(const QString& name);
    DataSet& candidates() { return *m_candidates; }
    DataSet& unitNames() { return *m_unitNames; }
    DataSet& appends() { return *m_appends; }
    DataSet& yearProperties() { return *m_year; }
    DataSet& degrees() { return *m_degrees; }
    DataSet& histories() { return *m_histories; }
    DataSet& cityHistory() { return *m_cityHistory; }
    DataSet& cityList() { return *m_cityList; }

    // ---- the two views ----
    // Loads the lookups and both views; the condition (with its values) narrows both.
    void OpenOrgList(const QString& filter = {}, const QVariantList& params = {});
    // 0: only the alive, not split-off units (the list also only the active ones); 1: all.
    void chooseUnits(int index);
    int unitChoice() const { return m_choice; }
    // The list filter of the code edit (tag 0) or the name edit (tag 1); an empty text
    // removes it. False when the text is refused (the list then stays unfiltered).
    bool setListFilter(int tag, const QString& text);
    // Keeps the list and the editable set on one unit.
    void locateOrgsFromList();
    void locateListFromOrgs();

    // ---- the current unit ----
    // The selection steps: change marks cleared, the list located, annexes and satellites
    // reopened.
    void unitSelected();
    bool hasUnit() const;
    qint64 unitId() const;
    bool showsAnnexes() const;
    ParentUnit parentUnit();
    bool siteUnitButtons() const;
    bool siteAnnexButtons() const;
    // The year's property row in insert or edit mode (page of the main description).
    void prepareYearRow();
    // Ctrl+Q: the unit's site user and password, for the admin only.
    QString credentials() const;
    QString credentialsRefusal() const;

    // ---- property lists ----
    void loadProperties();
    const QList<server::PropertyItem>& properties(const QString& type) const;
    void setPropertyChecked(const QString& type, int index, bool checked);
    bool propertyChanged(const QString& type) const { return m_changed.value(type); }
    bool anyPropertyChanged() const;
    // Rewrites the changed lists of the unit, in the order section, organ, sex, shift; runs in
    // the unit's save, after its question was answered Yes.
    void SaveUnitProperties(qint64 unitId);
    // The four lists may be changed only by the manager and the admin.
    bool listsEditable() const;
    bool agricultural();

    // ---- administrative division ----
    void loadCities();
    QVariant cityId() const { return m_cityId; }
    QDate cityDate() const { return m_cityDate; }
    QDate rememberedCityDate() const { return m_rememberedDate; }
    void setCity(const QVariant& cityId);
    // A date left in the date box: another date clears the names and reopens the city list.
    void setCityDate(const QDate& day);
    bool canSaveCity() const;
    // District, county and province of the row's city and date.
    QStringList cityNames();
    // Records the division; the text to show and whether it is a warning.
    QPair<QString, bool> saveCity();

    // ---- statistical forms ----
    // False when the page is hidden (a dissolved or split-off unit).
    bool formsVisible() const;
    QList<UnitForm> unitForms();

    // The messages of the after-post steps and the annex grid, shown once nothing is open.
    void flushNotices();

signals:
    // A unit was selected (or the selection was refreshed): what hangs off it is open.
    void unitChanged();

private:
    void openLookups();
    void openViews();
    db::Rows listRows();
    void wireOrgs();
    void wireAppends();
    void wireSatellites();
    void openAnnexes();
    void openSatellites();
    void openCityList(const QDate& day);
    int thisYear() const;
    int tag(const QString& table) const;
    void notify(bool warning, const QString& text);

    void orgsBeforePost(DataSet& o);
    void orgsWrite(DataSet& o, const std::function<void()>& write);
    void orgsAfterPost(DataSet& o);
    void markOrgDetailsChanged();
    void appendsBeforePost(DataSet& r);
    void appendsAfterPost(DataSet& r);
    void appendsBeforeDelete(DataSet& r);
    void appendsAfterDelete(DataSet& r);
    void degreesBeforePost(DataSet& d);
    void historiesBeforePost(DataSet& h);

    db::Connection& m_a;
    const foundation::Session& m_s;
    QString m_filter;
    QVariantList m_filterParams;
    int m_choice = 0;
    std::unique_ptr<DataSet> m_orgs, m_list, m_candidates, m_unitNames, m_appends, m_year,
        m_degrees, m_histories, m_cityHistory, m_cityList;
    QHash<QString, DataSet*> m_lookups;
    std::vector<std::unique_ptr<DataSet>> m_ownedLookups;
    mutable QHash<QString, int> m_tags;

    qint64 m_selected = -1;
    QVariant m_cities; // the unit's cities_id as the selection steps last saw it
    QHash<QString, QList<server::PropertyItem>> m_properties;
    QHash<QString, bool> m_changed;

    // what the unit's save decided before it writes
    struct SavePlan {
        bool writeProperties = false;
        bool leavingAnnex = false;
        bool annexToo = false;
        QStringList notices;
    } m_plan;
    bool m_yearToOrgs = true;
    bool m_written = false;
    bool m_orgLookupsAdded = false;
    bool m_appendLookupAdded = false;

    qint64 m_deletedAnnex = 0;
    QVariant m_cityId;
    QDate m_cityDate;
    QDate m_rememberedDate;
    QList<QPair<bool, QString>> m_notices;
};

} // namespace orgs
