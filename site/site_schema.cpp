/*
 * Builds the site's database and brings it up to date, on SQLite or PostgreSQL. kUpgrades lists
 * numbered upgrades, each a function giving SQL with type markers; ensureSiteSchema runs those
 * above the recorded version, one transaction each, then sees to the per-province statistics
 * tables. Statements go through run(), which throws on failure, so that an error inside a
 * transaction reaches the rollback. On PostgreSQL, ensureSiteRole makes the restricted role the
 * site logs in with, and grantTables gives it row rights on tables that exist. ensureSiteDemoData
 * fills a database whose schema is already complete.
 */
#include "site_schema.h"

#include "exchanged_schema.h"
#include "send_region_schema.h"
#include "site_catalog.h"
#include "site_features_schema.h"
#include "sync_schema.h"
#include "unit_exchange_schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <stdexcept>

namespace site
{

// Any driver other than QPSQL is treated as SQLite, so a further database needs its own case here
// before the rest of the code can tell it apart.
SqlDialect dialectOf(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL") ? SqlDialect::PostgreSQL : SqlDialect::SQLite;
}

namespace
{

// Turns a failed statement into an exception that carries the SQL and the driver's message.
// Callers with an open transaction count on that throw to reach their rollback.
void run(QSqlDatabase& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db);
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql); // PostgreSQL prepares no DDL
    } else {
        // Values fill the ? marks in list order. When prepare fails, ok stays false and exec is
        // skipped, so the error reported is the one from prepare.
        ok = q.prepare(sql);
        for (const QVariant& p : params)
            q.addBindValue(p);
        ok = ok && q.exec();
    }
    if (!ok)
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Column types written once per dialect: %ID% a generated key, %DT% a date-time.
QString typed(const QString& sql, SqlDialect d)
{
    // Text without a marker comes back unchanged. For example "tajzie_date %DT%" becomes
    // "tajzie_date DATETIME" on SQLite and "tajzie_date TIMESTAMP" on PostgreSQL.
    QString s = sql;
    s.replace(QStringLiteral("%ID%"), d == SqlDialect::SQLite
                                          ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                          : QStringLiteral("BIGSERIAL PRIMARY KEY"));
    s.replace(QStringLiteral("%DT%"),
              d == SqlDialect::SQLite ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP"));
    // Binary columns have a marker too, %BIN%, because PostgreSQL has no BLOB type.
    s.replace(QStringLiteral("%BIN%"),
              d == SqlDialect::SQLite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA"));
    return s;
}

// No key is declared, as one unit has several rows: the demo data gives unit 130101 one row for
// base_id 1 and another for base_id 2.
const char* const kOrgDetailColumns =
    "org_id BIGINT, state_id INTEGER, form_id INTEGER, field_id INTEGER, group_id INTEGER, base_id "
    "INTEGER, "
    "course_id INTEGER, year_id INTEGER, statistic_id INTEGER, class_count INTEGER, boyclass_count "
    "INTEGER, "
    "girlclass_count INTEGER, coeducationalclass_count INTEGER, sumclass_count INTEGER, "
    "boystudent_count INTEGER, girlstudent_count INTEGER, sumstudent_count INTEGER, student_count "
    "INTEGER, "
    "sync_region_id INTEGER";

// Version 1: the tables the exchange features read and write at the site.
QStringList upgrade1()
{
    // The list runs from top to bottom, so b_orgs has to stand before its index and the view that
    // selects from it. A CREATE is not skipped when the table is there already; it fails and
    // undoes the whole upgrade.
    return {
        QStringLiteral("CREATE TABLE who (base_name VARCHAR(200) NOT NULL, base_code INTEGER, "
                       "description VARCHAR(400))"),
        QStringLiteral("CREATE TABLE al_parameters (paramname VARCHAR(50) NOT NULL PRIMARY KEY, "
                       "paramvalue VARCHAR(400))"),
        QStringLiteral(
            "CREATE TABLE al_parameter_details (id %ID%, paramname_detail VARCHAR(100) NOT NULL, "
            "paramvalue_detail VARCHAR(400), region_id INTEGER, year_id INTEGER)"),
        QStringLiteral("CREATE TABLE al_seqs (seqname VARCHAR(50) NOT NULL PRIMARY KEY, nextval "
                       "BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE al_tables (id INTEGER NOT NULL PRIMARY KEY, table_name "
                       "VARCHAR(100) NOT NULL, "
                       "table_title VARCHAR(200))"),
        QStringLiteral("CREATE TABLE al_rangesendtable (regionid INTEGER NOT NULL PRIMARY KEY, "
                       "startday INTEGER, "
                       "endday INTEGER, outsidetimestart VARCHAR(10), outsidetimeend VARCHAR(10))"),
        QStringLiteral(
            "CREATE TABLE paygah_logs (id %ID%, region_id INTEGER NOT NULL, logdate %DT% NOT NULL, "
            "table_name VARCHAR(100) NOT NULL, username VARCHAR(50), recordcount INTEGER)"),
        QStringLiteral(
            "CREATE TABLE b_orgs (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(200), region_id "
            "INTEGER, "
            "state_id INTEGER, section_id INTEGER, organ_type_id INTEGER, org_types_id INTEGER, "
            "sex_id INTEGER, address_type_id INTEGER, status_id INTEGER, active INTEGER, "
            "found_year INTEGER, destroy_types_id INTEGER, destroy_reason VARCHAR(400), tajzie "
            "INTEGER, "
            "tajzie_region_id INTEGER, tajzie_date %DT%, degree INTEGER, pass VARCHAR(400), "
            "sync_region_id INTEGER, lastuser INTEGER, lastchangedate %DT%)"),
        QStringLiteral("CREATE INDEX ix_site_b_orgs_region ON b_orgs (region_id)"),
        QStringLiteral(
            "CREATE VIEW v_b_orgs_codes AS SELECT id, name, region_id, tajzie FROM b_orgs"),
        QStringLiteral(
            "CREATE TABLE b_org_appends (id BIGINT NOT NULL PRIMARY KEY, org_id BIGINT NOT NULL, "
            "name VARCHAR(200), region_id INTEGER, year_id INTEGER, sync_region_id INTEGER)"),
        QStringLiteral("CREATE TABLE b_org_details (") + QLatin1String(kOrgDetailColumns) +
            QLatin1Char(')'),
        QStringLiteral(
            "CREATE TABLE b_org_form_completed (org_id BIGINT NOT NULL, form_id INTEGER NOT NULL, "
            "year_id INTEGER NOT NULL, statistic_id INTEGER NOT NULL, completed INTEGER)"),
        QStringLiteral(
            "CREATE TABLE kx_new_orgs (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(200), "
            "region_id INTEGER, address_type_id INTEGER, admin_confirmed INTEGER DEFAULT 0, "
            "proceed INTEGER, downloads_date %DT%, request_date %DT%)"),
        QStringLiteral(
            "CREATE TABLE kx_org_properties (org_id BIGINT NOT NULL, type VARCHAR(20) NOT NULL, "
            "master_id INTEGER, description VARCHAR(200))"),
        QStringLiteral("CREATE TABLE b_new_orgs (id BIGINT NOT NULL PRIMARY KEY, region_id "
                       "INTEGER, name VARCHAR(200))"),
        QStringLiteral(
            "CREATE TABLE b_monhal_orgs (id BIGINT NOT NULL PRIMARY KEY, section_id INTEGER, "
            "region_id INTEGER, name VARCHAR(200), confirmed INTEGER, processed INTEGER, "
            "user_name VARCHAR(50), process_date VARCHAR(10), request_date VARCHAR(10))"),
        QStringLiteral(
            "CREATE TABLE p_master_1 (f_cod BIGINT NOT NULL PRIMARY KEY, f_nam VARCHAR(50), "
            "f_fam VARCHAR(80), f_fat VARCHAR(50), f_shm VARCHAR(10), f_mna INTEGER, "
            "sync_region_id INTEGER)"),
        QStringLiteral("CREATE TABLE p_master_1_region (f_cod BIGINT NOT NULL, sync_region_id "
                       "INTEGER NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE b_samandehi_setad (id BIGINT NOT NULL PRIMARY KEY, state_id INTEGER, "
            "region_id INTEGER, name VARCHAR(200), sync_region_id INTEGER)"),
        QStringLiteral(
            "CREATE TABLE b_haghtad_allowed (id BIGINT NOT NULL PRIMARY KEY, region_id INTEGER, "
            "year_id INTEGER, personnel_id BIGINT, allowed_hours INTEGER, sync_region_id INTEGER)"),
    };
}

// Version 12: the organising rules of the site carry every column of the clients' copy.
QStringList samandehiSetadUpgrade()
{
    QStringList out;
    // Each column gets a statement of its own, such as "ALTER TABLE b_samandehi_setad ADD COLUMN
    // grp INTEGER", so that columnExists can pass over one column and still let the others be
    // added.
    for (const char* column :
         {"title VARCHAR(200)", "grp INTEGER", "hours INTEGER", "number_employees INTEGER",
          "post_id INTEGER", "train_group_id INTEGER", "fromdate %DT%", "thrudate %DT%",
          "educational INTEGER", "hour_type INTEGER", "hour_type_zarib DOUBLE PRECISION",
          "vahed INTEGER", "orgusertext VARCHAR(1000)", "orgsqltext VARCHAR(1000)",
          "lastuser INTEGER", "lastchangedate %DT%", "mojavez_no VARCHAR(200)",
          "mojavez_date %DT%"})
        out << QStringLiteral("ALTER TABLE b_samandehi_setad ADD COLUMN ") + QLatin1String(column);
    return out;
}

// Declared ahead because kUpgrades needs its address, while its body walks kUpgrades.
QStringList exchangedUpgrade();

// One step of the schema. A step that databases have already recorded is not run on them again, so
// a later change to the schema needs a new entry with a higher version.
struct Upgrade {
    // Entries must stand in ascending order: the upgrade loop runs them as listed, and
    // latestSiteSchemaVersion takes the last one.
    int version;
    // A function rather than a ready list, so the statements are built on demand and version 16
    // can be derived from the entries before it.
    QStringList (*statements)();
};
// Table copies of the clients (sync_schema.cpp) take version 11.
const Upgrade kUpgrades[] = {{1, upgrade1},
                             {11, syncTablesUpgrade},
                             {12, samandehiSetadUpgrade},
                             {13, unitExchangeUpgrade},
                             {14, siteFeaturesUpgrade},
                             {15, sendRegionUpgrade},
                             {16, exchangedUpgrade}};

// Version 16: the program's exchanged tables and columns (exchanged_schema.cpp).
QStringList exchangedUpgrade()
{
    // Built once, on the first call, and shared by later ones.
    static const QStringList statements = [] {
        QStringList earlier;
        // The limit keeps this function from calling itself through its own entry, which would
        // re-enter the initialisation of the static above. An entry numbered above 16 is left out
        // as well.
        for (const Upgrade& u : kUpgrades)
            if (u.version < 16) earlier += u.statements();
        // The input is the statements of versions 1 and 11 to 15, in the order they run and with
        // their type markers still in place.
        return exchangedTablesUpgrade(earlier);
    }();
    return statements;
}

// A column an upgrade adds that the database has already (a site made before the column came
// from the program's schema) is passed over.
bool columnExists(QSqlDatabase& db, const QString& statement)
{
    // Matches a bare or double-quoted table and column name. "ALTER TABLE b_samandehi_setad ADD
    // COLUMN grp INTEGER" yields b_samandehi_setad and grp; a CREATE statement does not match, so
    // it is run.
    static const QRegularExpression add(
        QStringLiteral("^ALTER TABLE \"?([a-z0-9_]+)\"? ADD COLUMN \"?([a-z0-9_]+)\"?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = add.match(statement);
    // A table that does not exist gives an empty record, so the answer is false and the ALTER
    // itself then reports the error. Lower case fits the way PostgreSQL stores unquoted names.
    return m.hasMatch() && db.record(m.captured(1).toLower()).contains(m.captured(2).toLower());
}

// The rights of the site's role on tables: reading and writing rows of tables, reading views.
void grantTables(QSqlDatabase& db, const QString& role, const QList<const CatalogTable*>& tables)
{
    for (const CatalogTable* t : tables) {
        QSqlQuery exists(db);
        // to_regclass gives null for an unknown name instead of an error; an error here would
        // spoil the transaction the caller may have open.
        exists.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
        exists.addBindValue(QStringLiteral("public.") + t->name);
        if (!exists.exec() || !exists.next())
            throw std::runtime_error(exists.lastError().text().toStdString());
        // A catalogue entry whose table is not in the database is passed over, since a GRANT on it
        // would fail.
        if (!exists.value(0).toBool()) continue;
        // Identifiers cannot be bound as values, so the names go into the text between double
        // quotes. The role must have passed isSiteRoleName before it gets here, as it does in the
        // callers.
        run(db, QStringLiteral("GRANT %1 ON \"%2\" TO \"%3\"")
                    .arg(t->view ? QStringLiteral("SELECT")
                                 : QStringLiteral("SELECT, INSERT, UPDATE, DELETE"),
                         t->name, role));
    }
    // An insert into a BIGSERIAL table draws from its sequence, which needs a right of its own.
    // The grant reaches just the sequences existing at this moment, so it is repeated whenever
    // tables are granted.
    run(db, QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO \"%1\"")
                .arg(role));
}

// The schema version is read by the site when it starts, and only read.
const CatalogTable kVersionTable{
    QStringLiteral("site_schema_version"), {QStringLiteral("version")}, true, {}, {}};

} // namespace

// Gives the statements of the whole history in version order, whatever a database has recorded.
// The %ID%, %DT% and %BIN% markers are still in them; typed() replaces these when a statement is
// run.
QStringList siteUpgradeStatements()
{
    QStringList all;
    for (const Upgrade& u : kUpgrades)
        all += u.statements();
    return all;
}

// Reads the last entry of kUpgrades, which is the highest version as long as the table stays in
// ascending order; at present 16.
int latestSiteSchemaVersion()
{
    return std::end(kUpgrades)[-1].version;
}

// Guards the places where a role name is put into SQL text: quotes, spaces and capitals are
// refused. "site_app" passes, while "Site", "1site" and an empty name do not.
bool isSiteRoleName(const QString& role)
{
    // One leading character and up to 62 more make 63, the longest identifier PostgreSQL keeps by
    // default.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return plain.match(role).hasMatch();
}

// Gives 0 when the version table is absent, empty or cannot be read. As versions start at 1, a
// result of 0 makes every upgrade due.
int siteSchemaVersion(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // Looking for the table first lets a new database answer 0 without a failing query.
    if (!db.tables().contains(QStringLiteral("site_schema_version"))) return 0;
    if (q.exec(QStringLiteral("SELECT version FROM site_schema_version")) && q.next())
        return q.value(0).toInt();
    return 0;
}

void ensureProvinceStatistics(QSqlDatabase& db, int stateId, const QString& role);

// Can be called at each start: what is recorded is not run again. A database at version 12 runs 13
// to 16; if 15 fails, 14 stays recorded and the next call goes on from 15.
void ensureSiteSchema(QSqlDatabase& db, const QString& role)
{
    const SqlDialect d = dialectOf(db);
    // SQLite has no roles, and an empty role name means that no rights are given.
    const bool grant = d == SqlDialect::PostgreSQL && !role.isEmpty();
    // Checked before the first change, so a bad name leaves the database untouched.
    if (grant && !isSiteRoleName(role)) throw std::runtime_error("bad role name");
    // The new table is empty, which siteSchemaVersion reads as version 0.
    if (!db.tables().contains(QStringLiteral("site_schema_version")))
        run(db, QStringLiteral("CREATE TABLE site_schema_version (version INTEGER NOT NULL)"));
    int version = siteSchemaVersion(db);
    for (const Upgrade& u : kUpgrades) {
        if (u.version <= version) continue;
        // The upgrade's tables, its grants and the new version number are committed together. Both
        // databases can roll back DDL, so a failed upgrade leaves no half-made tables behind.
        if (!db.transaction()) throw std::runtime_error(db.lastError().text().toStdString());
        try {
            const QStringList statements = u.statements();
            // The check comes right before each statement, so a column added earlier in the same
            // upgrade counts as present. It needs no type, so it works on the text before the
            // markers are replaced.
            for (const QString& s : statements)
                if (!columnExists(db, s)) run(db, typed(s, d));
            // Grants cover this upgrade's tables and the version table; the tables of earlier
            // upgrades are not granted again here. The temporary catalogue lives until the call
            // returns, so pointers into it stay valid meanwhile.
            if (grant)
                grantTables(db, role,
                            SiteCatalog::fromStatements(statements).tables() << &kVersionTable);
            // Deleting before inserting keeps a single row, which siteSchemaVersion relies on as
            // it reads just the first.
            run(db, QStringLiteral("DELETE FROM site_schema_version"));
            run(db, QStringLiteral("INSERT INTO site_schema_version (version) VALUES (?)"),
                {u.version});
            db.commit();
        } catch (...) {
            db.rollback();
            throw;
        }
        version = u.version;
    }
    // Every province of the catalogue has its statistics table, so that a province's first
    // download finds it (the site's own role makes no tables).
    if (!db.transaction()) throw std::runtime_error(db.lastError().text().toStdString());
    // This part runs on every call, even with no upgrade due, so that a column new in the
    // catalogue reaches province tables made long ago. One failing table undoes the changes to all
    // of them.
    try {
        for (int state = 1; state <= kProvinceTables; ++state)
            ensureProvinceStatistics(db, state, role);
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

// The per-province statistics table of a province: b_org_details followed by its id, with
// every column the catalogue gives b_org_details (a table made before a column came gets it).
void ensureProvinceStatistics(QSqlDatabase& db, int stateId, const QString& role)
{
    // Opens no transaction itself; both callers in this code wrap it in theirs. A second call with
    // the same catalogue changes nothing.
    const QString table = provinceTableName(stateId);
    // The catalogue must know b_org_details, because its columns are the pattern for the province
    // table.
    const CatalogTable* base = siteCatalog().table(QStringLiteral("b_org_details"));
    const SqlDialect d = dialectOf(db);
    // Catalogue types that read DATETIME or BLOB are turned back into markers, so that typed() can
    // choose the dialect's word: DATETIME becomes %DT% and then TIMESTAMP on PostgreSQL.
    const auto definition = [&](qsizetype i) {
        QString type = base->types.value(i);
        if (type == QLatin1String("DATETIME")) type = QStringLiteral("%DT%");
        if (type == QLatin1String("BLOB")) type = QStringLiteral("%BIN%");
        return QLatin1Char('"') + base->columns[i] + QStringLiteral("\" ") + typed(type, d);
    };
    if (!db.tables().contains(table)) {
        QStringList columns;
        for (qsizetype i = 0; i < base->columns.size(); ++i)
            columns << definition(i);
        run(db, QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") +
                    columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
        // Rights are given when the table is made. Adding columns further down needs no new grant,
        // since a table-wide right in PostgreSQL covers later columns. An empty role fails the
        // name check and gets none.
        if (d == SqlDialect::PostgreSQL && isSiteRoleName(role))
            grantTables(db, role, {siteCatalog().table(table)});
        return;
    }
    // Compares by column name alone: a missing column is added, while extra columns and differing
    // types stay as they are.
    const QSqlRecord has = db.record(table);
    for (qsizetype i = 0; i < base->columns.size(); ++i)
        if (!has.contains(base->columns[i]))
            run(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") +
                        definition(i));
}

// For PostgreSQL only, over a connection allowed to manage roles. It opens no transaction, so a
// failure midway can leave the role already made; a repeated call then finds it and alters it.
void ensureSiteRole(QSqlDatabase& admin, const QString& role, const QString& password)
{
    if (!isSiteRoleName(role)) throw std::runtime_error("bad role name");
    QSqlQuery q(admin);
    q.prepare(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = ?"));
    q.addBindValue(role);
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
    const bool exists = q.next();
    // An existing superuser is refused rather than altered, because the ALTER ROLE below would
    // strip its rights and replace its password.
    if (exists && q.value(0).toBool()) throw std::runtime_error("the site role is a superuser");
    q.finish();
    // The statement is made by the server's own quoting (format %I and %L), not by hand.
    QSqlQuery make(admin);
    // Role statements accept no bound values, so the server first returns the finished text and
    // run() then executes it. The casts tell it the type of the arguments, which format() leaves
    // open.
    make.prepare(QStringLiteral("SELECT format(?, ?::text, ?::text)"));
    make.addBindValue(
        exists ? QStringLiteral("ALTER ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE "
                                "NOREPLICATION NOBYPASSRLS PASSWORD %L")
               : QStringLiteral("CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE "
                                "NOREPLICATION NOBYPASSRLS PASSWORD %L"));
    make.addBindValue(role);
    // An empty password is bound as null, which %L writes as the bare word NULL; PASSWORD NULL
    // leaves the role without a password.
    make.addBindValue(password.isEmpty() ? QVariant() : QVariant(password));
    if (!make.exec() || !make.next())
        throw std::runtime_error(make.lastError().text().toStdString());
    run(admin, make.value(0).toString());
    make.finish();
    // Temporary tables are no site table: the database's default right to make them goes.
    QSqlQuery revoke(admin);
    // Takes the right from every role that has it just through PUBLIC, not from the site's role
    // alone. The database name is an identifier, so it needs the same quoting by the server.
    if (!revoke.exec(QStringLiteral("SELECT format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', "
                                    "current_database())")) ||
        !revoke.next())
        throw std::runtime_error(revoke.lastError().text().toStdString());
    run(admin, revoke.value(0).toString());
    // Tables that do not exist yet are skipped, so this may run before ensureSiteSchema, which
    // grants them as it makes them if it is given the role.
    grantTables(admin, role, siteCatalog().tables() << &kVersionTable);
}

bool isSuperuser(QSqlDatabase& db)
{
    if (dialectOf(db) != SqlDialect::PostgreSQL) return false;
    QSqlQuery q(db);
    // Only a clear "off" counts as not a superuser: a failed query, an empty result or another
    // value gives true.
    return !q.exec(QStringLiteral("SELECT current_setting('is_superuser')")) || !q.next() ||
           q.value(0).toString() != QLatin1String("off");
}

void ensureSiteDemoData(QSqlDatabase& db, const QString& role)
{
    QSqlQuery probe(db);
    // One row in who marks the database as filled, and nothing is added then, even if other tables
    // are empty.
    if (probe.exec(QStringLiteral("SELECT COUNT(*) FROM who")) && probe.next() &&
        probe.value(0).toInt() > 0)
        return;
    probe.finish();
    const SqlDialect d = dialectOf(db);
    // This is SQL text for midnight of the current day, evaluated by the database, so it has to be
    // joined into a statement and cannot be bound as a value.
    const QString today = d == SqlDialect::SQLite
                              ? QStringLiteral("datetime('now','localtime','start of day')")
                              : QStringLiteral("CAST(current_date AS timestamp)");
    // who is filled first, so without a transaction a later failure would leave a row there, and
    // the next call would take the demo data for complete.
    if (!db.transaction()) throw std::runtime_error(db.lastError().text().toStdString());
    try {
        // Province 1's table must exist before the statistics rows below are written to
        // b_org_details1.
        ensureProvinceStatistics(db, 1, role);
        // Runs the statement once for each inner list, which must hold as many values as the
        // statement has ? marks; columns equal in all rows are written as literals.
        auto rows = [&](const QString& sql, const QList<QVariantList>& values) {
            for (const QVariantList& v : values)
                run(db, sql, v);
        };
        rows(QStringLiteral("INSERT INTO who (base_name, base_code, description) VALUES (?, ?, ?)"),
             {{QStringLiteral("پايگاه مرکزي استان نمونه"), 1,
               QStringLiteral("پايگاه آزمايشي روي همين رايانه")}});
        rows(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
             {{QStringLiteral("THISYEAR"), QStringLiteral("6")},
              {QStringLiteral("THISYEARSTATISTIC"), QStringLiteral("1")}});
        // The sequence starts one above 9000000, the id used by the demo request in kx_new_orgs.
        rows(QStringLiteral("INSERT INTO al_seqs (seqname, nextval) VALUES (?, ?)"),
             {{QStringLiteral("NEWORG"), 9000001}});
        rows(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title) VALUES (?, ?, ?)"),
             {{1, QStringLiteral("b_orgs"), QStringLiteral("واحدهاي سازماني")},
              {2, QStringLiteral("b_org_details"), QStringLiteral("آمار واحدهاي سازماني")},
              {3, QStringLiteral("p_master_1"), QStringLiteral("مشخصات پرسنل")}});
        rows(QStringLiteral(
                 "INSERT INTO al_rangesendtable (regionid, startday, endday, outsidetimestart, "
                 "outsidetimeend) VALUES (?, ?, ?, ?, ?)"),
             {{1301, 1, 10, QStringLiteral("08:00"), QStringLiteral("14:00")},
              {1302, 0, 0, QStringLiteral("08:00"), QStringLiteral("14:00")}});
        // Five values meet ten columns. For 130103 they give region_id 1301, section_id 2 and
        // org_types_id 35, while state_id, organ_type_id, active and found_year are 1 and tajzie
        // is 0.
        rows(QStringLiteral(
                 "INSERT INTO b_orgs (id, name, region_id, state_id, section_id, organ_type_id, "
                 "org_types_id, active, found_year, tajzie) VALUES (?, ?, ?, 1, ?, 1, ?, 1, 1, 0)"),
             {{130101, QStringLiteral("دبستان شهيد رجايي"), 1301, 1, 1},
              {130102, QStringLiteral("دبيرستان فردوسي"), 1301, 3, 1},
              {130103, QStringLiteral("مجتمع آموزشي سعدي"), 1301, 2, 35},
              {130201, QStringLiteral("دبستان حافظ"), 1302, 1, 1}});
        rows(QStringLiteral("INSERT INTO b_org_appends (id, org_id, name, region_id, year_id) "
                            "VALUES (?, ?, ?, ?, 6)"),
             {{1, 130101, QStringLiteral("ضميمه دبستان شهيد رجايي"), 1301}});
        // The same rows go to the common table and to province 1's, so both give the same figures.
        // The first row reads: unit 130101, base_id 1, 4 classes, all boys' classes, and 110
        // students, all boys. Year 6 and statistic 1 match THISYEAR and THISYEARSTATISTIC above.
        for (const QString& table :
             {QStringLiteral("b_org_details"), QStringLiteral("b_org_details1")})
            rows(QStringLiteral("INSERT INTO ") + table +
                     QStringLiteral(" (org_id, state_id, form_id, field_id, group_id, base_id, "
                                    "course_id, year_id, "
                                    "statistic_id, class_count, boyclass_count, girlclass_count, "
                                    "coeducationalclass_count, sumclass_count, boystudent_count, "
                                    "girlstudent_count, "
                                    "sumstudent_count, student_count) VALUES (?, 1, 1, 1, 1, ?, 1, "
                                    "6, 1, ?, ?, 0, 0, "
                                    "?, ?, 0, ?, ?)"),
                 {{130101, 1, 4, 4, 4, 110, 110, 110},
                  {130101, 2, 3, 3, 3, 95, 95, 95},
                  {130102, 1, 5, 5, 5, 150, 150, 150}});
        rows(QStringLiteral("INSERT INTO b_org_form_completed (org_id, form_id, year_id, "
                            "statistic_id, completed) "
                            "VALUES (?, ?, 6, 1, ?)"),
             {{130101, 1, 1}, {130102, 1, 0}});
        // Calls run() directly because the date is an expression inside the statement; bound as a
        // value it would be stored as plain text or refused.
        run(db,
            QStringLiteral(
                "INSERT INTO kx_new_orgs (id, name, region_id, address_type_id, admin_confirmed, "
                "proceed, request_date) VALUES (?, ?, ?, ?, 1, 0, ") +
                today + QLatin1Char(')'),
            {9000000, QStringLiteral("هنرستان کار و دانش نمونه"), 1301, 1});
        // These rows belong to the request 9000000 above. No foreign key ties them, so the ids
        // must be kept equal by hand.
        rows(QStringLiteral(
                 "INSERT INTO kx_org_properties (org_id, type, master_id) VALUES (?, ?, ?)"),
             {{9000000, QStringLiteral("section"), 3}, {9000000, QStringLiteral("sex"), 1}});
        // The dates here are text of at most ten characters, which "1405/02/10" fills exactly.
        rows(
            QStringLiteral(
                "INSERT INTO b_monhal_orgs (id, section_id, region_id, name, confirmed, processed, "
                "user_name, request_date) VALUES (?, ?, ?, ?, ?, 0, ?, ?)"),
            {{130199, 1, 1301, QStringLiteral("دبستان منحله نمونه"), 1, QStringLiteral("admin"),
              QStringLiteral("1405/02/10")}});
        rows(QStringLiteral(
                 "INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_fat, f_mna, sync_region_id) "
                 "VALUES (?, ?, ?, ?, ?, ?)"),
             {{5001, QStringLiteral("علي"), QStringLiteral("احمدي"), QStringLiteral("حسن"), 1302,
               1302},
              {5002, QStringLiteral("مريم"), QStringLiteral("کريمي"), QStringLiteral("رضا"), 1302,
               1302}});
        // Columns from title onwards came with version 12, so the upgrades must have run first.
        // orgsqltext holds a condition as SQL on the alias O, and orgusertext holds the same
        // condition in readable words.
        rows(
            QStringLiteral(
                "INSERT INTO b_samandehi_setad (id, state_id, region_id, name, title, grp, hours, "
                "number_employees, train_group_id, hour_type, hour_type_zarib, vahed, orgusertext, "
                "orgsqltext, mojavez_no) VALUES (?, 1, ?, ?, ?, 1, ?, 0, 83, 2, 1, 2, ?, ?, ?)"),
            {{1, 1301, QStringLiteral("قاعده ساعت موظف دبستان"), QStringLiteral("مشاوره دبستانها"),
              4, QStringLiteral("[مقطع] = ابتدايي"), QStringLiteral("O.section_id = 1"),
              QStringLiteral("1405/12")},
             {2, 1302, QStringLiteral("قاعده ساعت موظف دبيرستان"),
              QStringLiteral("مشاوره دبيرستانها"), 6, QStringLiteral("[مقطع] <> ابتدايي"),
              QStringLiteral("O.section_id <> 1"), QStringLiteral("1405/13")}});
        // Just 5001 gets a row here, so the demo data has a person with a region entry and one,
        // 5002, without.
        rows(QStringLiteral("INSERT INTO p_master_1_region (f_cod, sync_region_id) VALUES (?, ?)"),
             {{5001, 1302}});
        run(db,
            QStringLiteral(
                "INSERT INTO paygah_logs (region_id, logdate, table_name, username, recordcount) "
                "VALUES (1301, ") +
                today + QStringLiteral(", 'b_orgs', 'admin', 3)"));
        // These four calls come before the commit, so an exception from one of them also undoes
        // the rows inserted above.
        addSyncDemoData(db);         // rows of the copied tables (sync_schema.cpp)
        addUnitExchangeDemoData(db); // unit_exchange_schema.cpp
        addSiteFeatureDemoData(db);
        addSendRegionDemoData(db);
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace site
