// SP_CheckRules in batch mode over 10,000 letter rows with 20 user rules, beside the same
// number of plain single-row selects, on each backend (a plain timed run).
#include "db/connection.h"
#include "db/values.h"
#include "letters/check_signs_run.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

namespace
{

// Each inner array holds the four conditions of one rule in the order of the last four columns of
// the INSERT: signsqltext, signdsqltext, personelsqltext, orgsqltext. A text moved to another slot
// lands in another column, where its alias (SH, SD, P or O) may not fit.
void addRules(db::Connection& a)
{
    // Conditions over the header, the row, the person and the unit, as users write them.
    const char* const conditions[][4] = {
        {"SH.hours > 60", "", "", ""},
        {"", "SD.hours > 40", "", ""},
        {"", "SD.post_id = 2", "", "O.section_id <> 1"},
        {"", "", "P.f_jnc = 3", ""},
        {"SH.maintrain_group_id = 99", "", "", ""},
        {"", "SD.start_date > SD.end_date", "", ""},
        {"", "SD.train_type_id = 3 AND SD.hours > 12", "", ""},
        {"", "", "P.f_sdc > 40", ""},
        {"", "", "", "O.active = 0"},
        {"SH.hours < SD.hours", "", "", ""},
        {"", "SD.status_in_tovra = 9", "", ""},
        {"", "SD.post_id IN (3, 4, 5) AND SD.hours < 6", "", ""},
        {"", "", "P.f_hes = 0", ""},
        {"", "", "", "O.tajzie = 1"},
        {"SH.post_id = 10", "SD.org_id IS NOT NULL", "", ""},
        {"", "SD.train_field_id = 601 AND SD.post_id = 1", "", ""},
        {"", "", "P.f_bdt > SD.start_date", ""},
        {"", "SD.hours > 0", "P.f_ctb = 9", "O.section_id = 3"},
        {"", "SD.org_id IN (SELECT id FROM b_orgs WHERE destroy_types_id IS NOT NULL)", "", ""},
        {"SH.hours > 50", "SD.grp > 3", "", ""},
    };
    int id = 1;
    for (const auto& c : conditions) {
        // Ids count from 1, so the first rule gets id 1, priority 1 and error code 101, and the
        // twentieth 20, 20 and 120. Region 1301 is the one main() generates its letters for; the
        // two have to change together.
        QVariantList values{id, id, 100 + id, QStringLiteral("قانون %1").arg(id), 1301, 1};
        // An empty text is bound as NULL, not as an empty string. The four values follow the six
        // above, which makes up the ten placeholders.
        for (const char* text : c)
            values << (*text ? QVariant(QString::fromUtf8(text)) : QVariant());
        a.exec(QStringLiteral(
                   "INSERT INTO b_signrules (id, priority, errorcode, errormessage, region_id, "
                   "state_id, signsqltext, signdsqltext, personelsqltext, orgsqltext) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               values);
        ++id;
    }
}

db::ProcArgs batchArgs(const db::Row& r)
{
    return letters::batchCheckArgs(r, 1, int(r.integer("region_id")), QVariant(), QVariant());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the backends are run, as the timed loop calls SP_CheckRules by name.
    server::registerProcedures();
    const int rowCount = argc > 1 ? atoi(argv[1]) : 10000;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        server::RegionOptions o;
        // Nothing is generated as confirmed, so the confirmed count printed at the end comes from
        // the calls.
        o.confirmedShare = 0;
        o.rowsPerLetter = 2;
        // Half the rows, rounded up, at two rows a letter: 9999 rows asks for 5000 letters, and
        // the LIMIT below cuts the surplus row.
        server::generateRegion(*a, 1301, (rowCount + 1) / 2, 1, o);
        addRules(*a);
        // Read before the clock starts, so that both timed loops work from the same rows in
        // memory.
        const db::Rows rows = a->query(
            QStringLiteral("SELECT * FROM b_significations_v WHERE COALESCE(disconfirmed, 0) = 0 "
                           "ORDER BY did LIMIT ?"),
            {rowCount});
        const int n = rows.size();

        QElapsedTimer t;
        t.start();
        int failed = 0;
        // A reply with rows counts as one refusal, however many rows it has.
        for (int i = 0; i < n; ++i)
            failed += a->call(QStringLiteral("SP_CheckRules"), batchArgs(rows[i])).rows().isEmpty()
                          ? 0
                          : 1;
        const double check = t.nsecsElapsed() / 1e9;
        // Runs after the first time is taken and before the restart, so neither figure includes
        // it.
        const int confirmed =
            a->scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM b_significations_detail WHERE isconfirmed = 1"))
                .toInt();

        t.restart();
        for (int i = 0; i < n; ++i)
            a->query(QStringLiteral("SELECT * FROM b_significations_detail WHERE id = ?"),
                     {rows[i]["did"]});
        const double plain = t.nsecsElapsed() / 1e9;

        const std::string name = rztest::backendName(backend);
        std::printf("%-10s SP_CheckRules (batch, 20 rules): %d rows in %.2f s = %.0f rows/s "
                    "(%d refused, %d confirmed)\n",
                    name.c_str(), n, check, n / check, failed, confirmed);
        // Both times cover the same n rows, so their quotient is the cost per row: 2 s against 0.5
        // s prints 4.0 selects.
        std::printf("%-10s plain single-row select:        %d rows in %.2f s = %.0f rows/s "
                    "(the check costs %.1f selects)\n",
                    name.c_str(), n, plain, n / plain, check / plain);
    });
    return 0;
}
