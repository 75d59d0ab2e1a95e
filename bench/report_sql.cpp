// A report over 200,000 rows (two files, two coded columns, a date, three conditions) built
// from its definition rows and run through the report runner, against the same statement
// written by hand and run bare on a connection of its own; then a cancel in the middle of
// the run. Ratios are the bare time divided by the program's (higher is faster).
#include "server/reports/report_sql.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "reports/report_runner.h"
#include "server/common/procedures.h"
#include "server/reports/report_rows.h"
#include "server/schema/dictionary_rows.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <cstdio>

namespace
{

// These ids tie the fixture together: makeFixture registers the tables in the dictionary under
// them, and makeReport finds its fields through them.
constexpr int kMain = 9801, kSide = 9802, kKind = 9803;

// Creates, describes and fills three tables: 10 kinds, 100 side records and the requested number
// of main records. The values of br_main are computed from the row number, so two runs of the same
// size query the same data.
void makeFixture(db::Connection& a, int rows)
{
    // One transaction spans the tables, their dictionary rows and the data. It has to be committed
    // before any timing, because runBare opens a second connection that cannot see uncommitted
    // rows.
    db::Tx tx(a);
    a.exec(QStringLiteral("CREATE TABLE br_main (id INTEGER, name VARCHAR(50), kind INTEGER, "
                          "kind2 INTEGER, day TIMESTAMP, amount INTEGER, side_id INTEGER)"));
    a.exec(QStringLiteral("CREATE TABLE br_side (id INTEGER, title VARCHAR(50), flag INTEGER)"));
    a.exec(QStringLiteral("CREATE TABLE br_kind (id INTEGER, title VARCHAR(50))"));
    // kind and kind2 both refer to br_kind.id, so a report that shows both titles has to join the
    // same lookup table twice, as k and k2 do in bareStatement.
    server::describeTables(
        a, {{kKind,
             u"br_kind",
             u"نوع",
             {{u"id", u"كد", u"int"}, {u"title", u"عنوان", u"string", 50, u"", true}}},
            {kSide,
             u"br_side",
             u"فرعي",
             {{u"id", u"كد", u"int"},
              {u"title", u"عنوان", u"string", 50, u"", true},
              {u"flag", u"فعال", u"int"}}},
            {kMain,
             u"br_main",
             u"اصلي",
             {{u"id", u"كد", u"int"},
              {u"name", u"نام", u"string", 50},
              {u"kind", u"نوع", u"int", 0, u"br_kind.id"},
              {u"kind2", u"نوع دوم", u"int", 0, u"br_kind.id"},
              {u"day", u"تاريخ", u"datetime"},
              {u"amount", u"مبلغ", u"int"},
              {u"side_id", u"فرعي", u"int", 0, u"br_side.id"}}}});
    for (int k = 0; k < 10; ++k)
        a.exec(QStringLiteral("INSERT INTO br_kind (id, title) VALUES (?, ?)"),
               {k, QStringLiteral("نوع شماره %1").arg(k)});
    // Sides 0, 10, 20 up to 90 get flag 0, the other ninety get 1. The report's condition on flag
    // therefore drops a tenth of the main rows: of 200,000 rows, 180,000 remain.
    for (int s = 0; s < 100; ++s)
        a.exec(QStringLiteral("INSERT INTO br_side (id, title, flag) VALUES (?, ?, ?)"),
               {s, QStringLiteral("فرعي %1").arg(s), s % 10 ? 1 : 0});
    // Both branches generate the same rows, and the INSERT names no columns, so the select list
    // must keep the order of the CREATE TABLE. Row n = 1234 gets kind 4, kind2 3 (1234 / 10 = 123
    // in whole numbers), amount 234, side 34 and the day 1234 days after 2020-01-01. SQLite has no
    // timestamp type, so there the day is stored as ISO text.
    if (a.dialect().isPostgres())
        a.exec(QStringLiteral(
                   "INSERT INTO br_main SELECT n, 'نام شماره ' || n, n % 10, (n / 10) % 10, "
                   "TIMESTAMP '2020-01-01' + (n % 2000) * INTERVAL '1 day', n % 1000, n % 100 "
                   "FROM generate_series(1, ?) n"),
               {rows});
    else
        a.exec(QStringLiteral(
                   "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < ?) "
                   "INSERT INTO br_main SELECT n, 'نام شماره ' || n, n % 10, (n / 10) % 10, "
                   "strftime('%Y-%m-%dT%H:%M:%f', '2020-01-01', '+' || (n % 2000) || ' days'), "
                   "n % 1000, n % 100 FROM s"),
               {rows});
    tx.commit();
}

// Writes the report's definition rows and returns its id for buildReportStatement. It needs
// makeFixture to have run, since the field ids come from the dictionary. The bracketed aliases m
// and s link each field, condition and relation to its file.
int makeReport(db::Connection& a)
{
    const auto id = [&a](int table, const char* name) {
        return a
            .scalar(
                QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND field_name = ?"),
                {table, QString::fromLatin1(name)})
            .toInt();
    };
    const QString m = QStringLiteral("[اصلي]"), s = QStringLiteral("[فرعي]");
    server::ReportRows r(a, {1, QStringLiteral("سنجش"), 7, 0, true});
    r.addFile(kMain, QStringLiteral("اصلي"), m);
    r.addFile(kSide, QStringLiteral("AND"), s);
    r.addRelation(m, id(kMain, "side_id"), s, id(kSide, "id"));
    const auto field = [&](int fieldId, const QString& alias, const char16_t* title,
                           const char* type) {
        server::ReportRows::Field f;
        f.fieldId = fieldId;
        f.alias = alias;
        f.title = QString::fromUtf16(title);
        f.type = QString::fromLatin1(type);
        r.addField(f);
    };
    // The calls follow the select list of bareStatement. Its matching expressions show what each
    // type asks for: "d" is the title of the code alone, "H" the code, a space and the title, and
    // "dte" the day passed through persian_date.
    field(id(kMain, "name"), m, u"نام", "A");
    field(id(kMain, "kind"), m, u"نوع", "d");
    field(id(kMain, "kind2"), m, u"نوع دوم", "H");
    field(id(kMain, "day"), m, u"تاريخ", "dte");
    field(id(kMain, "amount"), m, u"مبلغ", "N");
    field(id(kSide, "title"), s, u"فرعي", "A");
    const auto condition = [&](int fieldId, const QString& alias, const char* op,
                               const char* value) {
        server::ReportRows::Condition c;
        c.fieldId = fieldId;
        c.alias = alias;
        c.operand = QString::fromLatin1(op);
        c.value = QString::fromLatin1(value);
        r.addCondition(c);
    };
    // In bareStatement these are amount >= 0, name IS NOT NULL and flag = 1. The first two hold
    // for each generated row, so they cost evaluation time without removing anything; the flag
    // alone reduces the result.
    condition(id(kMain, "amount"), m, "3", "0");
    condition(id(kMain, "name"), m, "15", "IS NOT NULL");
    condition(id(kSide, "flag"), s, "0", "1");
    return r.id();
}

// Must be kept in step with makeReport, or the ratio compares different work. COALESCE keeps a
// missing kind from turning the whole joined text null, and the cast is needed because an integer
// cannot share a COALESCE with '' on PostgreSQL.
QString bareStatement()
{
    return QStringLiteral(
        "SELECT a.name, k.title, COALESCE(CAST(a.kind2 AS TEXT), '') || ' ' || COALESCE(k2.title, "
        "''), "
        "persian_date(a.day), a.amount, b.title FROM br_main a INNER JOIN br_side b ON b.id = "
        "a.side_id "
        "LEFT JOIN br_kind k ON k.id = a.kind LEFT JOIN br_kind k2 ON k2.id = a.kind2 "
        "WHERE a.amount >= 0 AND a.name IS NOT NULL AND b.flag = 1");
}

qint64 runBare(const db::ConnectionSettings& settings)
{
    db::Connection c;
    c.open(settings);
    QSqlQuery q(c.database());
    // Has to be set before the query runs. It spares the driver from keeping fetched rows for
    // backward moves, which would burden the baseline.
    q.setForwardOnly(true);
    q.prepare(bareStatement());
    q.exec();
    const int columns = q.record().count();
    qint64 n = 0;
    while (q.next()) {
        // The row is built and dropped on purpose: the baseline then pays for fetching and boxing
        // each value, like the QVariantList rows that rowsReady delivers.
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        ++n;
    }
    return n;
}

// Makes the signal-driven runner look like a blocking call: the slots are connected before the
// start, and the local loop holds the function until the run finishes or fails. On failure the
// message is printed and the rows counted so far are returned.
qint64 runProgram(db::Connection& a, const db::ConnectionSettings& settings, int reportId)
{
    reports::ReportQueryRunner runner(settings);
    qint64 n = 0;
    QEventLoop loop;
    QObject::connect(&runner, &reports::ReportQueryRunner::rowsReady,
                     [&n](const QList<QVariantList>& rows) { n += rows.size(); });
    QObject::connect(&runner, &reports::ReportQueryRunner::finished, &loop, &QEventLoop::quit);
    QObject::connect(&runner, &reports::ReportQueryRunner::failed, [&loop](const QString& e) {
        std::printf("failed: %s\n", qPrintable(e));
        loop.quit();
    });
    // The statement is built from the definition rows here, inside the timed span, so each round
    // also pays for that step.
    runner.start(server::buildReportStatement(a, reportId));
    loop.exec();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int rows = argc > 1 ? atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    QStringList last;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        const QString name = QString::fromStdString(rztest::backendName(backend));
        auto a = database.connect();
        makeFixture(*a, rows);
        const int report = makeReport(*a);
        // Starting values in nanoseconds, about 31 years, so the first round replaces them.
        double bare = 1e18, program = 1e18;
        qint64 bareRows = 0, programRows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            bareRows = runBare(database.settings());
            bare = std::min(bare, double(t.nsecsElapsed()));
            t.restart();
            programRows = runProgram(*a, database.settings(), report);
            program = std::min(program, double(t.nsecsElapsed()));
        }
        std::printf("%s: %lld rows bare in %.1f ms, %lld rows through the runner in %.1f ms\n",
                    qPrintable(name), bareRows, bare / 1e6, programRows, program / 1e6);

        // A cancel in the middle of the run.
        reports::ReportQueryRunner runner(database.settings());
        QEventLoop loop;
        QElapsedTimer t;
        double cancelMs = 0;
        bool ended = false; // a small run may end before the cancel reaches it
        // Serves all three outcomes, since a run can finish or fail before the cancel takes
        // effect. If it ends before the timer was started, the timer is invalid and the time is
        // reported as 0.
        const auto end = [&] {
            cancelMs = t.isValid() ? t.nsecsElapsed() / 1e6 : 0;
            ended = true;
            loop.quit();
        };
        QObject::connect(&runner, &reports::ReportQueryRunner::cancelled, end);
        QObject::connect(&runner, &reports::ReportQueryRunner::finished, end);
        QObject::connect(&runner, &reports::ReportQueryRunner::failed, end);
        runner.start(server::buildReportStatement(*a, report), 1000);
        // Gives the run 30 ms to get under way, so that the cancel meets a query in progress.
        QThread::msleep(30);
        t.start();
        runner.cancel();
        // A quit sent to a loop that is not yet running is lost, so entering the loop after the
        // end was already reported would wait forever.
        if (!ended) loop.exec();
        // The loop, the timer and the flag are declared after the runner and destroyed before it,
        // so no signal may still reach the end handler when this block closes.
        runner.wait();
        std::printf("cancel-ms %s %.1f (until the run reports its end)\n", qPrintable(name),
                    cancelMs);
        // A bare time of 400 ms against 500 ms through the runner gives 0.800.
        last << QStringLiteral("report-ratio %1 %2 %3 (baseline: the statement written by hand, "
                               "through a plain QSqlQuery)")
                    .arg(name)
                    .arg(rows)
                    .arg(bare / program, 0, 'f', 3);
    });
    for (const QString& line : last)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
