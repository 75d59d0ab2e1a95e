#pragma once

#include <QList>
#include <QString>

namespace server
{

// Tables that the site windows copy, with the same columns locally and at the site (the site
// adds sync_region_id). %DT% stands for the date-time type of the database.
struct SiteFeatureTable {
    const char* name;
    const char* columns;  // the shared columns
    const char* localKey; // the local table's key clause, or ""
};

inline constexpr const char* kLetterCopyColumns =
    "id BIGINT NOT NULL, hid BIGINT, personnel_id BIGINT, year_id INTEGER, region_id INTEGER, "
    "state_id INTEGER, letterno VARCHAR(50), letterdate %DT%, mainorg_id BIGINT, "
    "maintrain_field_id INTEGER, maintrain_group_id INTEGER, org_id BIGINT, post_id INTEGER, "
    "train_field_id INTEGER, train_group_id INTEGER, train_type_id INTEGER, hours INTEGER, "
    "start_date %DT%, end_date %DT%, status_in_personeli INTEGER, status_in_tovra INTEGER, "
    "isconfirmed INTEGER";

inline QList<SiteFeatureTable> siteFeatureTableList()
{
    return {
        {"b_org_form_completed",
         "form_id INTEGER, statistic_id INTEGER, org_id BIGINT, year_id INTEGER, completed INTEGER",
         ""},
        {"p_events_pays",
         "event_id BIGINT NOT NULL, pay_type_id INTEGER NOT NULL, amount NUMERIC(18,0)",
         ", PRIMARY KEY (event_id, pay_type_id)"},
        {"b_haghtad",
         "id BIGINT NOT NULL, region_id INTEGER, year_id INTEGER, personnel_id BIGINT, "
         "f_nam VARCHAR(100), f_fam VARCHAR(100), f_shm VARCHAR(20), madrak VARCHAR(100), "
         "field_name VARCHAR(100), hours INTEGER, admin_confirmed INTEGER, admin_confirmed_89 "
         "INTEGER",
         ", PRIMARY KEY (id)"},
        {"p_gharardari_mojavez",
         "id BIGINT NOT NULL, region_id INTEGER, year_id INTEGER, personnel_id BIGINT, "
         "f_nam VARCHAR(100), f_fam VARCHAR(100), f_shm VARCHAR(20), mojavez_no VARCHAR(50), "
         "mojavez_date %DT%, description VARCHAR(400)",
         ", PRIMARY KEY (id)"},
        // Rows of other regions' letters come with their own ids: the key holds the region.
        {"b_significations_surplus", kLetterCopyColumns, ", PRIMARY KEY (region_id, id)"},
        {"b_significations_license",
         "id BIGINT NOT NULL, hid BIGINT, personnel_id BIGINT, year_id INTEGER, region_id INTEGER, "
         "state_id INTEGER, letterno VARCHAR(50), letterdate %DT%, mainorg_id BIGINT, "
         "maintrain_field_id INTEGER, maintrain_group_id INTEGER, org_id BIGINT, post_id INTEGER, "
         "train_field_id INTEGER, train_group_id INTEGER, train_type_id INTEGER, hours INTEGER, "
         "start_date %DT%, end_date %DT%, status_in_personeli INTEGER, status_in_tovra INTEGER, "
         "isconfirmed INTEGER, license_no VARCHAR(50), license_date %DT%, description VARCHAR(400)",
         ", PRIMARY KEY (region_id, id)"},
    };
}

// The local CREATE TABLE statement of a table of the list.
inline QString localFeatureTableSql(const SiteFeatureTable& t)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2%3)")
        .arg(QLatin1String(t.name),
             QString::fromLatin1(t.columns).replace(QStringLiteral("%DT%"),
                                                    QStringLiteral("TIMESTAMP")),
             QLatin1String(t.localKey));
}

} // namespace server
