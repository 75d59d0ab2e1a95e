/*
 * Builds the statements that prepare the site tables for exchanging units and fills demo rows that
 * refer to one another by id. unitExchangeUpgrade ends with the statements unitDetailColumns makes
 * for b_org_details; the helper takes the table name, so another statistics table can get the same
 * columns. The demo rows go through runSiteStatement, which throws on the first failure. They use
 * a table and columns that the upgrade creates, so its statements must have run before
 * addUnitExchangeDemoData.
 */
#include "unit_exchange_schema.h"

#include "server/schema/stat_columns.h"
#include "sync_schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace site
{

namespace
{

// The statistics columns of the first site schema; the regions' table has more.
constexpr int kFirstSiteStatColumns = 9;

} // namespace

// Only returns statements and runs none. Four fixed columns come first, then the names in
// server::kStatColumns from index 9 on, because indexes 0 to 8 count as already in the table. The
// order of that array therefore matters: a name moved across index 9 would be added twice or left
// out.
QStringList unitDetailColumns(const QString& table)
{
    QStringList out;
    const QString add = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ");
    // The %DT% mark stays in the text, so it has to be replaced before the statement is run.
    for (const char* column :
         {"id BIGINT", "region_id INTEGER", "lastuser INTEGER", "lastchangedate %DT%"})
        out << add + QLatin1String(column);
    // With 12 entries in the array, i would run over 9, 10 and 11 and give three statements; with
    // nine or fewer it gives none.
    for (int i = kFirstSiteStatColumns; i < int(std::size(server::kStatColumns)); ++i)
        out << add + QString::fromUtf16(server::kStatColumns[i].name) + QStringLiteral(" INTEGER");
    return out;
}

QStringList unitExchangeUpgrade()
{
    QStringList out;
    // The primary key allows one row for a unit in a year, so a second insert with the same org_id
    // and year_id fails.
    out << QStringLiteral(
               "CREATE TABLE b_org_properties_history (org_id BIGINT NOT NULL, year_id INTEGER NOT "
               "NULL, "
               "c_computers INTEGER, shahed INTEGER, c_books INTEGER, c_minority_students INTEGER, "
               "c_foreign_students INTEGER, c_particular_students INTEGER, "
               "c_bedroom_studetns INTEGER, c_lazem_students INTEGER, covered_org INTEGER, "
               "sabtenamrayegan INTEGER, shahriye INTEGER, sync_region_id INTEGER, "
               "PRIMARY KEY (org_id, year_id))")
        << QStringLiteral("ALTER TABLE b_org_appends ADD COLUMN is_master INTEGER")
        << QStringLiteral("CREATE INDEX ix_site_b_org_appends_org ON b_org_appends (org_id)")
        << QStringLiteral("CREATE INDEX ix_site_kx_org_properties ON kx_org_properties (org_id)")
        << QStringLiteral("CREATE INDEX ix_site_b_new_orgs ON b_new_orgs (region_id, name)")
        << QStringLiteral("CREATE INDEX ix_site_b_monhal_orgs ON b_monhal_orgs (region_id)");
    out << unitDetailColumns(QStringLiteral("b_org_details"));
    return out;
}

void addUnitExchangeDemoData(QSqlDatabase& db)
{
    // Counted back from the day of the run, so the demo requests are dated in the past whenever
    // they are made.
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(10, 0));
    // An approved unit besides the one of the first demo data, and one still waiting.
    runSiteStatement(
        db,
        QStringLiteral(
            "INSERT INTO kx_new_orgs (id, name, region_id, address_type_id, admin_confirmed, "
            "proceed, request_date) VALUES (?, ?, ?, ?, ?, 0, ?)"),
        {9000002, QStringLiteral("دبيرستان دخترانه 'فرزانگان'"), 1301, 1, 1, yesterday});
    // Differs in state from the row before it by admin_confirmed, 0 here and 1 there; proceed is 0
    // in both.
    runSiteStatement(
        db,
        QStringLiteral(
            "INSERT INTO kx_new_orgs (id, name, region_id, address_type_id, admin_confirmed, "
            "proceed, request_date) VALUES (?, ?, ?, ?, ?, 0, ?)"),
        {9000003, QStringLiteral("آموزشگاه در انتظار تاييد"), 1301, 1, 0, yesterday});
    // 9000002 and 9000003 repeat the id, region and name of the kx_new_orgs rows inserted above,
    // so a changed name must be changed in both places. 9000000 gets no kx_new_orgs row in this
    // function.
    for (const QVariantList& v :
         {QVariantList{9000000, 1301, QStringLiteral("هنرستان کار و دانش نمونه")},
          QVariantList{9000002, 1301, QStringLiteral("دبيرستان دخترانه 'فرزانگان'")},
          QVariantList{9000003, 1301, QStringLiteral("آموزشگاه در انتظار تاييد")}})
        runSiteStatement(
            db, QStringLiteral("INSERT INTO b_new_orgs (id, region_id, name) VALUES (?, ?, ?)"), v);
    // One row for each property of unit 9000002, told apart by the type word; the waiting unit
    // 9000003 gets none.
    for (const QVariantList& v : {QVariantList{9000002, QStringLiteral("section"), 3},
                                  QVariantList{9000002, QStringLiteral("sex"), 2},
                                  QVariantList{9000002, QStringLiteral("organ"), 1},
                                  QVariantList{9000002, QStringLiteral("nobat"), 1}})
        runSiteStatement(
            db,
            QStringLiteral(
                "INSERT INTO kx_org_properties (org_id, type, master_id) VALUES (?, ?, ?)"),
            v);
    // A request the province has not confirmed yet.
    runSiteStatement(
        db,
        QStringLiteral(
            "INSERT INTO b_monhal_orgs (id, section_id, region_id, name, confirmed, processed, "
            "request_date) VALUES (?, ?, ?, ?, 0, 0, ?)"),
        {130198, 2, 1301, QStringLiteral("مدرسه راهنمايي منحله"), QStringLiteral("1405/08/01")});
    // The year 6 and covered_org 0 are fixed in the SQL; the columns not named here stay null.
    runSiteStatement(
        db,
        QStringLiteral(
            "INSERT INTO b_org_properties_history (org_id, year_id, c_computers, c_books, "
            "covered_org) VALUES (?, 6, ?, ?, 0)"),
        {130101, 12, 850});
    // ADD COLUMN without a default leaves null in the rows that already exist; with no WHERE, this
    // sets the flag to 0 in every one of them.
    runSiteStatement(db, QStringLiteral("UPDATE b_org_appends SET is_master = 0"), {});
    // The highest id used above is 9000003, so the sequence goes on at 9000004; a lower value
    // could hand out an id that a demo row already has.
    runSiteStatement(
        db, QStringLiteral("UPDATE al_seqs SET nextval = 9000004 WHERE seqname = 'NEWORG'"), {});
    // The statistics rows of the first demo data get the keys the regions' table needs.
    for (const QString& table : {QStringLiteral("b_org_details"), QStringLiteral("b_org_details1")})
        for (const QVariantList& v :
             {QVariantList{13010001, 130101, 1}, QVariantList{13010002, 130101, 2},
              QVariantList{13010003, 130102, 1}})
            runSiteStatement(
                db,
                QStringLiteral("UPDATE ") + table +
                    QStringLiteral(
                        " SET id = ?, region_id = 1301 WHERE org_id = ? AND base_id = ?"),
                v);
}

} // namespace site
