/*
 * Holds the ordered list of schema steps and brings a database up to the last of them.
 * ensureSchema compares the highest number stored in rz_schema_version with the list, runs the
 * steps above it and records each with a row of its own. schemaRefusal makes the same comparison
 * without writing, so a caller can turn a database away before working on it. Both read the stored
 * number through schemaVersion and the program's number from the last entry of the list.
 */
#include "server/schema/schema.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/locks.h"
#include "db/transaction.h"
#include "server/need/need_second.h"
#include "server/schema/upgrades.h"

namespace server
{

// The declarations up to step 375 must match their definitions in this namespace exactly. A
// different parameter type would only declare another overload and show up when the program is
// linked.
void upgrade330SendRegion(db::Connection& a);        // upgrade_330_send_region.cpp
void upgrade340NeedUnitIndex(db::Connection& a);     // upgrade_340_need_unit_index.cpp
void upgrade350RegionFields(db::Connection& a);      // upgrade_350_region_fields.cpp
void upgrade360PersonPanel(db::Connection& a);       // upgrade_360_person_panel.cpp
void upgrade361LetterNumberForm(db::Connection& a);  // upgrade_361_letter_number_form.cpp
void upgrade362AccessUnitClashes(db::Connection& a); // upgrade_362_access_unit_clashes.cpp
void upgrade363PersonBackground(db::Connection& a);  // upgrade_363_personnel_background.cpp
void upgrade370RegionEngine(db::Connection& a);      // upgrade_370_region_engine.cpp
void upgrade371SyncSchemaSavers(db::Connection& a);  // upgrade_371_sync_schema_savers.cpp
void upgrade372RegionRuleUpdates(db::Connection& a); // upgrade_372_region_rule_updates.cpp
void upgrade373RegionRuleLookups(db::Connection& a); // upgrade_373_region_rule_lookups.cpp
void upgrade374CapacityRegions(db::Connection& a);   // upgrade_374_capacity_regions.cpp
void upgrade375RegionRuleInserts(db::Connection& a); // upgrade_375_region_rule_inserts.cpp

const std::vector<Upgrade>& upgrades()
{
    // Built on the first call and shared afterwards. Versions must ascend, because ensureSchema
    // skips whatever is not above the version reached so far. Gaps are harmless, as only the
    // comparison counts. A new step belongs at the end with a higher number: a step 365 put
    // between 363 and 370 would never run on a database already at 375. Numbers in use must stay,
    // since databases have them stored.
    static const std::vector<Upgrade> list = {
        {1, "shell and foundation tables", upgrade001Foundation},
        {2, "data dictionary", upgrade002Dictionary},
        {3, "unit register and letter lookups", upgrade003Units},
        {4, "letters, numbers, rules and need", upgrade004Letters},
        {20, "report menu and version notes", upgrade020MainWindow},
        {30, "users: personnel and role dates", upgrade030Users},
        {40, "change log of letters", upgrade040TableLogs},
        {50, "data dictionary of every table", upgrade050Dictionary},
        {60, "employment types and statuses", upgrade060EmployeeTypes},
        {70, "import and export layouts and maps", upgrade070ImportLayouts},
        {75, "fields of study and job fields", upgrade075PayrollCodes},
        {80, "unit register: annexes, properties, histories, divisions", upgrade080UnitRegister},
        {90, "signers, copy recipients and degrees of letters", upgrade090LetterSigners},
        {100, "table builder designs", upgrade100TableBuilder},
        {110, "statistical forms: fields, rules, statistics rows, capacities",
         upgrade110StatisticalForms},
        {120, "letter templates", upgrade120SignTemplates},
        {130, "deleted letters, weekday hours and personnel details", upgrade130LetterSideTables},
        {140, "next-year letters, letter groups and the year letter table", upgrade140NextYear},
        {150, "import engine: relations, personnel staging tables", upgrade150ImportEngine},
        {160, "letter rows of a unit and year by index", upgrade160LetterRowIndex},
        {170, "access units of the commands and of the letter forms", upgrade170AccessUnits},
        {171, "fixed dictionary ids, person details view, weekly teaching hours",
         upgrade171FixedTableIds},
        {172, "personnel details: last statement, duties, encouragements, code lists",
         upgrade172PersonnelDetails},
        {180, "need persons and the balance of need against letters", upgrade180NeedBalance},
        {190, "report definitions, operators, report files and Jalali dates",
         upgrade190ReportStore},
        {200, "sync schema columns and runs", upgrade200SyncSchemas},
        {210, "purchased-hour persons, optional needs and caregivers", upgrade210NeedSecond},
        {220, "need rules: unit classes, teaching-group charts, organising hour rules",
         upgrade220NeedRules},
        {270, "sync schemas and data versions", upgrade270SyncVersions},
        {300, "report dictionary of the stored templates", upgrade300ReportDictionary},
        {320, "site windows: form ticks, teaching-fee personnel, surplus letters, permits",
         upgrade320SiteFeatures},
        {330, "checks before a send and the tables a send carries", upgrade330SendRegion},
        {340, "need lines of a unit by index", upgrade340NeedUnitIndex},
        {350, "the region column of each dictionary table", upgrade350RegionFields},
        {360, "every value of the person panels in the person views", upgrade360PersonPanel},
        {361, "letter numbers in the form of drawn numbers", upgrade361LetterNumberForm},
        {362, "access units whose id another element held, signers' rights",
         upgrade362AccessUnitClashes},
        {363, "address, phones, aligned grade and background of a person",
         upgrade363PersonBackground},
        {370, "the region rule in the database: triggers of the regional tables",
         upgrade370RegionEngine},
        {371, "who saved each sync schema and the region he reached", upgrade371SyncSchemaSavers},
        {372, "the region rule reads an updated row's region once when its references stay",
         upgrade372RegionRuleUpdates},
        {373, "the region rule lets a row plainly of the region through without a query",
         upgrade373RegionRuleLookups},
        {374, "class capacity rows take their unit's region", upgrade374CapacityRegions},
        {375, "the region rule checks an inserted row after it, so that COPY writes in bulk",
         upgrade375RegionRuleInserts},
    };
    return list;
}

int programSchemaVersion()
{
    // The last entry is the highest version only because the list ascends; it gives 375 with the
    // list above.
    return upgrades().back().version;
}

void execAll(db::Connection& a, const QStringList& statements)
{
    // Statements run in list order, so a table has to stand before the index, view or reference
    // that needs it. No transaction is opened here; during an upgrade the one around the step
    // covers the whole list.
    for (const QString& s : statements)
        a.exec(s);
}

namespace
{
bool hasVersionTable(db::Connection& a)
{
    return db::tableExists(a, QStringLiteral("rz_schema_version"));
}
} // namespace

int schemaVersion(db::Connection& a)
{
    // The query below would fail on a database without the table, so its absence is answered
    // first, as version 0.
    if (!hasVersionTable(a)) return 0;
    // Each applied step leaves its own row, so the highest number is the version reached.
    return a.scalar(QStringLiteral("SELECT MAX(version) FROM rz_schema_version")).toInt();
}

namespace
{
QString newerRefusal(int current)
{
    // The first arg fills %1 with the database's version, the second fills %2 with the program's.
    return QStringLiteral(
               "نسخه پايگاه داده (%1) از نسخه برنامه (%2) جديدتر است. لطفا برنامه را به روز کنيد")
        .arg(current)
        .arg(programSchemaVersion());
}
} // namespace

QString schemaRefusal(db::Connection& a)
{
    const int current = schemaVersion(a);
    // Tested before the comparison with the program, so a foreign database gets its own message.
    if (current <= 0)
        return QStringLiteral("پايگاه داده انتخاب شده متعلق به اين سامانه نيست. لطفا پايگاه داده "
                              "ديگري را انتخاب کنيد");
    if (current > programSchemaVersion()) return newerRefusal(current);
    // An older database passes as well: version 300 against a program at 375 gives an empty text,
    // although ensureSchema still has steps to run on it.
    return {};
}

void ensureSchema(db::Connection& a)
{
    // This outer transaction spans the whole run, so the lock taken next covers every step up to
    // the last commit.
    db::Tx lock(a);
    db::lockForTransaction(a, qint64(0x727a736368656d61));
    // Read only after the lock is held. Another program may have upgraded the database during the
    // wait, and a version read earlier would run its steps again on tables that already exist.
    int current = schemaVersion(a);
    if (current > programSchemaVersion()) throw db::DbError(newerRefusal(current));
    // Asks for the table itself instead of testing current for 0, because a table without rows
    // also gives no version.
    if (!hasVersionTable(a))
        a.exec(QStringLiteral(
            "CREATE TABLE rz_schema_version (version INTEGER NOT NULL, applied TIMESTAMP)"));
    for (const Upgrade& u : upgrades()) {
        // A database at 363 skips everything up to 363 and runs 370 to 375; a new one starts at 0
        // and runs the whole list.
        if (u.version <= current) continue;
        // The step's changes and its version row share this transaction, so a version is never
        // recorded without the tables it stands for.
        db::Tx step(a);
        u.apply(a);
        a.exec(QStringLiteral("INSERT INTO rz_schema_version (version, applied) VALUES (?, ?)"),
               {u.version, QDateTime::currentDateTime()});
        step.commit();
        // The check after the loop reads this value, so a new database passes 210 in the same run.
        // One already at the last version passes it too, which is why the purchased-hours key is
        // tried again on each call and not only during an upgrade.
        current = u.version;
    }
    // The key of purchased hours waits until no duplicate is left.
    if (current >= 210) ensureOutsourceKey(a);
    lock.commit();
}

} // namespace server
