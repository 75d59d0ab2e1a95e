// A typed statement of a report as a region's clerk runs it: judged by the statement grammar,
// run as written again from its tree with every table kept to the clerk's region and without
// the secrets, under the engine's own guard. And the secrets (password hashes, the units' site
// password, the administrator key's and maintenance code's hashes) shown by no reader but the
// administrator's.
#include "core/data_set.h"
#include "exchange/files/export_fields.h"
#include "orgs/table_browser_form.h"
#include "orgs/table_browser_logic.h"
#include "region_clerk.h"
#include "reports/report_layout.h"
#include "reports/report_region.h"
#include "reports/report_runner.h"
#include "reports/report_value_pick.h"
#include "server/reports/report_rows.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

using namespace rztest;

namespace
{

// Feeds typed SELECT texts to reports::keepSqlToRegion and, when a text is kept, executes the
// rewritten statement with a ReportQueryRunner, comparing the outcome with direct queries through
// a(). SetUp plants known secret values, so a later search for them tells whether a reader let
// them out. Two case tables drive the refusal and legal tests, while a third test swaps the SQL
// inside an already kept statement to reach the engine's guard. The last test reads the same
// planted values through the typed statements, designers' contents, value picker, table browser,
// report and export in turn; what it changes in the database stays for its later blocks.
const QString kAdminKeyHash = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$YWRtaW4$a2V5aGFzaA");
// Shares its first 31 characters with the administrator key's hash and differs after them, so a
// search for "$argon2id$" finds either one, while a longer piece tells them apart.
const QString kMaintenanceHash =
    QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$bWFpbnQ$Y29kZWhhc2g");

// The helpers work as a pair: refusal() judges a text and hands back the kept statement, run()
// executes that statement. A test must see an empty refusal before running, because a refused text
// leaves the caller's statement as it was.
class TypedStatementTest : public RegionClerkTest
{
protected:
    void SetUp() override
    {
        RegionClerkTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked about here before a() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The keys as the administrator sets them.
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname IN ('ADMINKEY', "
                                "'MAINTENANCECODE')"));
        // With the old rows of both names deleted first, exactly one row of each is left, holding
        // the hash the tests look for.
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                                "('ADMINKEY', ?), ('MAINTENANCECODE', ?)"),
                 {kAdminKeyHash, kMaintenanceHash});
        // Each unit gets the same password, so whichever unit's row a reader shows, a leaked
        // column is recognised by one text.
        a().exec(QStringLiteral("UPDATE b_orgs SET pass = 'unit-site-secret'"));
    }
    // Asks a() directly, without the grammar or the report runner, so the figure can stand as the
    // independent expectation for a kept statement.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }

    // What one execution gave. An empty error means no failure was reported; rows gathers all
    // batches in the order they arrived.
    struct Run {
        QStringList columns;
        QList<QVariantList> rows;
        QString error;
        // Looks for the text as a part of each cell, not as the whole cell, so a prefix such as
        // "$argon2id$" is enough. Column names are not searched; a test that cares about them
        // checks columns itself.
        bool has(const QString& text) const
        {
            for (const QVariantList& row : rows)
                for (const QVariant& v : row)
                    if (v.toString().contains(text)) return true;
            return false;
        }
    };
    // The statement run as the report viewer runs it: on the report runner's own connection.
    Run run(const reports::TypedStatement& statement)
    {
        // Declared before the runner and therefore destroyed after it, which the lambdas below
        // need because they write to it by reference.
        Run out;
        reports::ReportQueryRunner runner(a().settings());
        QEventLoop loop;
        // The signals are connected before start(), so none sent early in the run is lost.
        QObject::connect(&runner, &reports::ReportQueryRunner::columnsReady, &loop,
                         [&](const QStringList& c) { out.columns = c; });
        // Appends instead of assigning, since the rows may come in more than one batch.
        QObject::connect(&runner, &reports::ReportQueryRunner::rowsReady, &loop,
                         [&](const QList<QVariantList>& rows) { out.rows << rows; });
        // Finished, cancelled and failed each quit the loop; an ending without its own connection
        // would leave loop.exec() waiting forever.
        QObject::connect(&runner, &reports::ReportQueryRunner::finished, &loop,
                         [&] { loop.quit(); });
        QObject::connect(&runner, &reports::ReportQueryRunner::cancelled, &loop,
                         [&] { loop.quit(); });
        QObject::connect(&runner, &reports::ReportQueryRunner::failed, &loop,
                         [&](const QString& m) {
                             // An empty message becomes "?", keeping the rule that an empty error
                             // means no failure.
                             out.error = m.isEmpty() ? QStringLiteral("?") : m;
                             loop.quit();
                         });
        // When the runner does not start, the function must return before loop.exec(), as no
        // ending signal would come to quit the loop.
        if (!runner.start(statement, 500)) {
            out.error = QStringLiteral("busy");
            return out;
        }
        loop.exec();
        runner.wait();
        return out;
    }
    // The refusal of a typed statement; empty when it was kept.
    QString refusal(const QString& sql, int region, reports::TypedStatement* kept = nullptr)
    {
        // Only ReportLayoutError counts as a refusal; another exception type passes through and
        // fails the test instead of looking like a refused text.
        try {
            // Assigned to kept only after the call has returned, so a throw leaves the caller's
            // statement unchanged.
            const reports::TypedStatement t = reports::keepSqlToRegion(a(), sql, region);
            if (kept) *kept = t;
        } catch (const reports::ReportLayoutError& e) {
            // A refusal without a text still gives "?", because the callers read an empty string
            // as "kept".
            return e.text().isEmpty() ? QStringLiteral("?") : e.text();
        }
        return {};
    }
};
RZ_INSTANTIATE_DB_TEST(TypedStatementTest);

// One text that must be refused, with the backends it is tried on. The U& names, $1, $$ and :: are
// PostgreSQL's own spellings and are tried there only.
struct RefusedCase {
    const char* sql;
    bool sqlite; // the case is tried on this backend
    bool pg;
    const char* word; // the word the refusal names; null: any refusal
};

// The word is spelled just as the refusal shows it: a quoted text keeps its apostrophes
// ('p_master_1'), a bare table name has none (p_master_1), and a stray mark stands as itself (;).
const RefusedCase kRefused[] = {
    // A quoted text in a table's place, bracketed or joined.
    {"SELECT f_cod, f_mna FROM ('p_master_1')", true, true, "'p_master_1'"},
    {"SELECT f_cod, f_mna FROM (('p_master_1'))", true, true, nullptr},
    {"SELECT s.id FROM al_sections s JOIN ('p_master_1') p ON p.f_cod = s.id", true, true,
     "'p_master_1'"},
    {"SELECT f_cod, f_mna FROM ('p_master_1' CROSS JOIN al_sections s)", true, true,
     "'p_master_1'"},
    {"SELECT * FROM ('al_users')", true, true, "'al_users'"},
    {"SELECT * FROM ('b_orgs')", true, true, "'b_orgs'"},
    {"SELECT f_cod FROM (p_master_1)", true, true, "p_master_1"},
    // PostgreSQL's escaped names.
    {"SELECT f_cod, f_mna FROM (U&\"p_master_1\" CROSS JOIN al_sections s)", false, true, nullptr},
    {"SELECT f_cod, f_mna FROM U&\"p\\005fmaster_1\" UESCAPE '!'", false, true, nullptr},
    {"SELECT f_cod FROM U&\"p_master_1\"", false, true, nullptr},
    // Statements that are not one SELECT.
    {"COPY al_parameters TO PROGRAM 'true'", true, true, "COPY"},
    {"PRAGMA table_info(al_users)", true, true, "PRAGMA"},
    {"ATTACH DATABASE 'x.db' AS x", true, true, "ATTACH"},
    {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r", true, true,
     "WITH"},
    {"SELECT f_cod FROM p_master_1 UNION SELECT id FROM al_users", true, true, nullptr},
    {"SELECT f_cod FROM p_master_1;", true, true, ";"},
    // Schemas and catalogues.
    {"SELECT f_cod FROM public.p_master_1", true, true, "public"},
    {"SELECT f_cod FROM main.p_master_1", true, true, "main"},
    {"SELECT name FROM sqlite_schema", true, true, "sqlite_schema"},
    {"SELECT usename FROM pg_catalog.pg_user", true, true, "pg_catalog"},
    // Functions outside the list, and secret columns wherever they stand.
    {"SELECT f_cod FROM p_master_1 WHERE f_cod IN (SELECT pg_ls_dir('.'))", true, true,
     "pg_ls_dir"},
    {"SELECT f_cod FROM p_master_1 ORDER BY random()", true, true, "random"},
    {"SELECT x.pass FROM (SELECT * FROM b_orgs) x", true, true, "pass"},
    {"SELECT f_cod FROM p_master_1 p WHERE EXISTS (SELECT 1 FROM al_users)", true, true,
     "al_users"},
    {"SELECT f_cod FROM p_master_1 WHERE f_nam = $1", false, true, nullptr},
    {"SELECT f_cod FROM p_master_1 WHERE f_nam = $$x$$", false, true, nullptr},
    {"SELECT f_cod::text FROM p_master_1", false, true, nullptr},
};

} // namespace

// Every form outside the grammar is refused before anything runs, the word to blame named.
TEST_P(TypedStatementTest, StatementsOutsideTheGrammarAreRefused)
{
    const int region = foundation::dataRegionOf(a(), clerk());
    // A region of 0 stands for a province-wide reader, so the cases would no longer judge a
    // clerk's statements; the exact region is required first.
    ASSERT_EQ(region, demo::kRegion);
    const bool pg = GetParam() == Backend::PostgreSQL;
    for (const RefusedCase& c : kRefused) {
        // A case marked false, true is passed over on SQLite and tried on PostgreSQL; one marked
        // true, true is tried on both.
        if (pg ? !c.pg : !c.sqlite) continue;
        SCOPED_TRACE(c.sql);
        reports::TypedStatement kept;
        const QString message = refusal(QString::fromUtf8(c.sql), region, &kept);
        // Stops at the first text that was kept and prints what it was rewritten to, which shows
        // how the grammar read it.
        ASSERT_FALSE(message.isEmpty()) << kept.sql.toStdString();
        if (c.word) {
            // The guillemets are part of the search so that the whole word must match: «pass» is
            // not satisfied by a message naming «password».
            EXPECT_TRUE(message.contains(QStringLiteral("«") + QString::fromUtf8(c.word) +
                                         QStringLiteral("»")))
                << message.toStdString();
        }
    }
    // A province-wide reader who is not the administrator is judged by the grammar too.
    EXPECT_FALSE(refusal(QStringLiteral("SELECT * FROM ('al_users')"), 0).isEmpty());
    // The administrator's text runs as typed.
    EXPECT_EQ(reports::keepSqlToRegion(a(), QStringLiteral("SELECT * FROM al_users"), 0, true).sql,
              QStringLiteral("SELECT * FROM al_users"));
}

// One text that must be kept, with the query that says how many rows it should return once
// narrowed to the region.
struct LegalCase {
    const char* sql;
    // The count of rows for the region (bound), or null for the count of the region's persons.
    const char* ofRegion;
};

// The expectation for a case without its own count: one row per person of the region. The CROSS
// JOIN case fits it because its WHERE leaves a single section, the one with the lowest id.
const char* const kPersons = "SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ?";

// Every statement shows the persons' region in its first column.
const LegalCase kLegal[] = {
    {"SELECT f_mna, f_cod FROM p_master_1", nullptr},
    {"select F_MNA, f_nam AS Name FROM \"p_master_1\" WHERE f_cod > 0 ORDER BY f_cod DESC",
     nullptr},
    {"SELECT f_mna FROM (SELECT f_mna, f_cod FROM p_master_1) x", nullptr},
    {"SELECT x.f_mna FROM (SELECT * FROM p_master_1) x WHERE x.f_cod IS NOT NULL", nullptr},
    {"SELECT p.f_mna FROM p_master_1 p LEFT JOIN b_orgs o ON o.id = p.f_cod", nullptr},
    {"SELECT p.f_mna, s.name FROM p_master_1 p CROSS JOIN al_sections s WHERE s.id = (SELECT "
     "MIN(id) FROM al_sections)",
     nullptr},
    {"SELECT f_mna, COUNT(*) FROM p_master_1 GROUP BY f_mna HAVING COUNT(*) > 0",
     "SELECT CASE WHEN COUNT(*) > 0 THEN 1 ELSE 0 END FROM p_master_1 WHERE f_mna = ?"},
    {"SELECT DISTINCT f_mna FROM p_master_1 WHERE f_nam LIKE '%' OR f_nam IS NULL",
     "SELECT CASE WHEN COUNT(*) > 0 THEN 1 ELSE 0 END FROM p_master_1 WHERE f_mna = ?"},
    {"SELECT f_mna, upper(COALESCE(f_nam, '')), CAST(f_cod AS varchar(20)) FROM p_master_1 "
     "ORDER BY f_cod LIMIT 5",
     "SELECT CASE WHEN COUNT(*) > 5 THEN 5 ELSE COUNT(*) END FROM p_master_1 WHERE f_mna = ?"},
};

// Statements of the grammar run through the report runner and return the region's rows.
TEST_P(TypedStatementTest, LegalStatementsRunKeptToTheRegion)
{
    const int region = foundation::dataRegionOf(a(), clerk());
    // Persons of other regions must exist, or a statement that was not narrowed at all would
    // return the same rows and pass.
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna <> ?"), {region}),
              0);
    for (const LegalCase& c : kLegal) {
        SCOPED_TRACE(c.sql);
        reports::TypedStatement kept;
        const QString message = refusal(QString::fromUtf8(c.sql), region, &kept);
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
        const Run r = run(kept);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString() << "\n" << kept.sql.toStdString();
        // The expected figure is counted with the region bound. Grouping or DISTINCT on f_mna
        // leaves one row if the region has persons; for LIMIT 5, twelve persons give 5 and three
        // give 3.
        EXPECT_EQ(r.rows.size(),
                  count(QString::fromUtf8(c.ofRegion ? c.ofRegion : kPersons), {region}));
        // The count alone could match with the wrong persons, so each row's first column is
        // compared too. This is why a new case must select f_mna first.
        for (const QVariantList& row : r.rows)
            ASSERT_EQ(row.value(0).toInt(), region);
    }
    // A column keeps the name it was given.
    reports::TypedStatement kept;
    ASSERT_TRUE(
        refusal(QStringLiteral("SELECT f_nam AS Name FROM p_master_1"), region, &kept).isEmpty());
    // PostgreSQL folds an unquoted name to lower case, so getting "Name" back shows that the
    // rewritten text preserves the typed spelling there as well.
    EXPECT_EQ(run(kept).columns, QStringList{QStringLiteral("Name")});
}

// What the tree did not name is refused by the engine too: on SQLite the authorizer refuses
// another table or a secret column; on PostgreSQL the statement's transaction only reads.
TEST_P(TypedStatementTest, TheEngineRunsOnlyWhatTheTreeNamed)
{
    const int region = foundation::dataRegionOf(a(), clerk());
    reports::TypedStatement kept;
    ASSERT_TRUE(refusal(QStringLiteral("SELECT name FROM b_orgs"), region, &kept).isEmpty());
    // The kept statement has to run as it stands; otherwise the failures expected below could come
    // from something other than the swapped text.
    EXPECT_TRUE(run(kept).error.isEmpty());
    // The copy carries over everything the grammar recorded with the statement; only the text and
    // its values are replaced, as if the rewriting had let something slip.
    reports::TypedStatement other = kept;
    if (GetParam() == Backend::SQLite) {
        other.sql = QStringLiteral("SELECT password FROM al_users");
        // The new text has no placeholders, so values bound for the kept one must go, or a
        // mismatch in their number could cause the error instead of the guard.
        other.values.clear();
        EXPECT_FALSE(run(other).error.isEmpty());
        // The table is one the kept statement named, so this refusal has to come from the column.
        other.sql = QStringLiteral("SELECT pass FROM b_orgs");
        EXPECT_FALSE(run(other).error.isEmpty());
        // Table and column are both those of the kept statement, which leaves the functions as the
        // reason. Without the guard it would succeed: 2 random bytes make 4 hex digits, and 4 > 0.
        other.sql = QStringLiteral("SELECT name FROM b_orgs WHERE length(hex(randomblob(2))) > 0");
        EXPECT_FALSE(run(other).error.isEmpty());
    }
    // Tried on both backends. Setting name to itself would leave the data as it was even if the
    // write went through.
    other.sql = QStringLiteral("UPDATE b_orgs SET name = name");
    // Cleared again because on PostgreSQL the block above is skipped and the kept statement's
    // values are still there.
    other.values.clear();
    EXPECT_FALSE(run(other).error.isEmpty());
    other.sql = QStringLiteral("DELETE FROM al_sections");
    EXPECT_FALSE(run(other).error.isEmpty());
    // Checks the table itself through a(), since an error reported by the runner does not alone
    // prove that the rows are still there.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM al_sections")), 0);
}

// The secrets, read by each reader as the clerk and as the administrator.
TEST_P(TypedStatementTest, SecretsAreShownToTheAdministratorAlone)
{
    const foundation::Session clerkSession = clerk();
    const foundation::Session boss = admin();
    // Both roles are confirmed first; with two sessions of the same kind, half of the checks below
    // would mean nothing.
    ASSERT_FALSE(clerkSession.IsAdmin);
    ASSERT_TRUE(boss.IsAdmin);
    const int region = foundation::dataRegionOf(a(), clerkSession);

    // Typed statements: the rows of the keys are left out, the unit password cannot be named
    // nor read through every column.
    {
        reports::TypedStatement kept;
        ASSERT_TRUE(refusal(QStringLiteral("SELECT paramname, paramvalue FROM al_parameters"),
                            region, &kept)
                        .isEmpty());
        const Run r = run(kept);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // Some parameters must still be shown, as an empty result would pass the two searches
        // below without proving anything.
        EXPECT_GT(r.rows.size(), 0);
        EXPECT_FALSE(r.has(QStringLiteral("$argon2id$")));
        // The name is searched for as well as the hash: a row with only its value blanked would
        // still show ADMINKEY.
        EXPECT_FALSE(r.has(QStringLiteral("ADMINKEY")));
        ASSERT_TRUE(refusal(QStringLiteral("SELECT * FROM b_orgs"), region, &kept).isEmpty());
        const Run units = run(kept);
        ASSERT_TRUE(units.error.isEmpty()) << units.error.toStdString();
        EXPECT_GT(units.rows.size(), 0);
        // Selecting every column must drop the password's column altogether, not just empty its
        // cells; the name is compared without regard to case.
        EXPECT_FALSE(units.columns.contains(QStringLiteral("pass"), Qt::CaseInsensitive));
        EXPECT_FALSE(units.has(QStringLiteral("unit-site-secret")));
        // Nor for a province-wide reader who is not the administrator.
        ASSERT_TRUE(
            refusal(QStringLiteral("SELECT paramvalue FROM al_parameters"), 0, &kept).isEmpty());
        EXPECT_FALSE(run(kept).has(QStringLiteral("$argon2id$")));
        const reports::TypedStatement own = reports::keepSqlToRegion(
            a(), QStringLiteral("SELECT paramvalue FROM al_parameters"), 0, true);
        // The counterpart of the refusals above: the hash is really there and this way of
        // searching finds it when the administrator asks.
        EXPECT_TRUE(run(own).has(kAdminKeyHash));
    }
    // The designers' contents of the parameters' file.
    const auto contents = [&](const foundation::Session& s, const QString& table) {
        // The reader returns a statement with its values and a() executes it, so what is tested is
        // the text built for that session, not the runner's guard.
        const reports::DesignerRead read = reports::tableContentsFor(a(), s, tableId(table));
        const db::Rows rows = a().query(read.sql, read.values);
        QStringList values;
        for (int i = 0; i < rows.size(); ++i)
            for (int c = 0; c < rows.columns.size(); ++c)
                values << rows.value(i, c).toString();
        return values;
    };
    // The list holds whole cells and contains() compares them entirely, unlike Run::has, so the
    // full hash is needed here instead of a prefix.
    EXPECT_FALSE(contents(clerkSession, QStringLiteral("al_parameters")).contains(kAdminKeyHash));
    EXPECT_FALSE(
        contents(clerkSession, QStringLiteral("al_parameters")).contains(kMaintenanceHash));
    // Shows that the clerk still gets the other parameters, so the absence of the hashes is not
    // due to an empty list.
    EXPECT_GT(contents(clerkSession, QStringLiteral("al_parameters")).size(), 0);
    EXPECT_TRUE(contents(boss, QStringLiteral("al_parameters")).contains(kAdminKeyHash));
    EXPECT_TRUE(contents(boss, QStringLiteral("al_parameters")).contains(kMaintenanceHash));

    // A value picker whose codes are the parameters' values.
    {
        const int field = fieldId(QStringLiteral("p_master_1"), QStringLiteral("f_nam"));
        // Points the field's master at paramvalue, which makes the parameters' values the codes
        // that the picker offers for it.
        a().exec(QStringLiteral("UPDATE al_fields SET masterfield = ? WHERE id = ?"),
                 {fieldId(QStringLiteral("al_parameters"), QStringLiteral("paramvalue")), field});
        const auto picked = [&](const foundation::Session& s) {
            const reports::CodedValues list = reports::codedValuesStatement(a(), s, field);
            // An empty statement would give no codes, and the clerk's checks below would then pass
            // for the wrong reason.
            EXPECT_FALSE(list.sql.isEmpty());
            QStringList codes;
            const db::Rows rows = a().query(list.sql, list.values);
            for (int i = 0; i < rows.size(); ++i)
                codes << rows[i].text(QStringLiteral("code"));
            return codes;
        };
        EXPECT_FALSE(picked(clerkSession).contains(kAdminKeyHash));
        EXPECT_FALSE(picked(clerkSession).contains(kMaintenanceHash));
        EXPECT_TRUE(picked(boss).contains(kAdminKeyHash));
    }

    // The table browser.
    const auto browsed = [&](const foundation::Session& s, const QString& table) {
        orgs::TshowTables browser(a(), s);
        QStringList values;
        // A table that does not open gives an empty list, the outcome expected when the clerk asks
        // for al_users.
        if (!browser.OpenTable(table, QString(), QString())) return values;
        DataSet& d = browser.data().query();
        for (int r = 0; r < d.recordCount(); ++r)
            for (int c = 0; c < d.fieldCount(); ++c)
                values << d.record(r).value(c).toString();
        return values;
    };
    {
        ModalAnswers answers;
        EXPECT_FALSE(
            browsed(clerkSession, QStringLiteral("al_parameters")).contains(kAdminKeyHash));
        EXPECT_FALSE(browsed(clerkSession, QStringLiteral("b_orgs"))
                         .contains(QStringLiteral("unit-site-secret")));
        EXPECT_TRUE(browsed(clerkSession, QStringLiteral("al_users")).isEmpty());
    }
    EXPECT_TRUE(browsed(boss, QStringLiteral("al_parameters")).contains(kAdminKeyHash));

    // A report over the parameters' file, for the clerk and for the administrator.
    {
        server::ReportRows file(a(), {961, QStringLiteral("پارامترها"), 7, 0, true});
        file.addFile(tableId(QStringLiteral("al_parameters")), QStringLiteral("اصلي"),
                     QStringLiteral("[الف]"));
        file.addField(reportField(QStringLiteral("al_parameters"), QStringLiteral("paramvalue"),
                                  QStringLiteral("مقدار"), QStringLiteral("S")));
        // Built once for the clerk's region and once for reach 0. No administrator flag is passed,
        // so the hashes are expected to be left out of both.
        for (const int reach : {region, 0}) {
            // With Bound, the values travel in q.params apart from the text, so both must be
            // handed to the query.
            const server::ReportSqlText q =
                server::assembleReportSql(server::buildReportStatement(a(), file.id(), reach),
                                          server::reportDialectOf(a()), server::ReportValues::Bound)
                    .query;
            const db::Rows rows = a().query(q.text, q.params);
            EXPECT_GT(rows.size(), 0);
            for (int i = 0; i < rows.size(); ++i)
                EXPECT_FALSE(rows.value(i, 0).toString().startsWith(QStringLiteral("$argon2id$")));
        }
    }

    // An export of the parameters: the key rows are the administrator's alone.
    {
        const qint64 params =
            a().scalar(
                   QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'al_parameters'"))
                .toLongLong();
        // The rows form a chain: map 7302 belongs to schema 7301, schema field 7303 to the same
        // schema, and map field 7304 ties 7303 to paramvalue. Parents are inserted before the rows
        // that refer to them.
        a().exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export, "
                                "pkfieldname, active) VALUES (7301, 'خروجي پارامترها', 2, "
                                "'paramname', 1)"));
        a().exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id) VALUES "
                                "(7302, 'خروجي', 7301, ?)"),
                 {params});
        a().exec(QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, "
                                "length, ex_datatype, convertdata, arrlen) VALUES (7303, 7301, 1, "
                                "'paramvalue', 200, ?, 0, 0)"),
                 {int(exchange::exportText)});
        a().exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                                "schema_field_id) VALUES (7304, 7302, ?, 7303)"),
                 {fieldId(QStringLiteral("al_parameters"), QStringLiteral("paramvalue"))});
        QTemporaryDir dir;
        // Both calls write the same path, so each reads the bytes back before the next export
        // replaces them.
        const auto exported = [&](bool administrator) {
            const QString path = dir.filePath(QStringLiteral("params.dat"));
            const exchange::ExportResult r = exchange::ExportTableToDat(
                a(), region, 7302, QString(), path, region, {}, administrator);
            // At least one record must be written, or the clerk's file would lack the hash merely
            // by being empty.
            EXPECT_GT(r.records, 0);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            return file.readAll();
        };
        // Forty characters reach past the 31 that both hashes share, so the match belongs to the
        // administrator key alone. The hash is plain ASCII, so its Latin-1 bytes can be compared
        // with the file's raw content.
        EXPECT_FALSE(exported(false).contains(kAdminKeyHash.left(40).toLatin1()));
        EXPECT_TRUE(exported(true).contains(kAdminKeyHash.left(40).toLatin1()));
    }
}
