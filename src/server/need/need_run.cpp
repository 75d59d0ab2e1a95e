/*
 * Recomputes the need and balance of one region and year by calling a fixed list of stored
 * procedures, and keeps the statistics-change mark. runNeed fetches the effective date, then opens
 * one transaction in which it takes the lock, deletes the former results and calls the steps from
 * needRunSteps in order. The caller follows the work through the callbacks in NeedRunEvents, each
 * of which may be left empty. needChangeIndicator stands apart from the run and opens no
 * transaction of its own.
 */
#include "server/need/need_run.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/locks.h"
#include "db/transaction.h"
#include "server/need/need_balance.h"

#include <QElapsedTimer>

namespace server
{

// runNeed treats the last entry by its position: it refreshes the planner counts before it,
// commits after it and gives it an empty log line. A new step therefore goes before the balance.
QList<NeedRunStep> needRunSteps(const QString& day, int yearId, int regionId)
{
    return {
        {QStringLiteral("محاسبه درجه بندي : "),
         QStringLiteral("sp_tovra_samandehi_classify"),
         {{QStringLiteral("@date"), day}, {QStringLiteral("@region_id"), regionId}}},
        {QStringLiteral("محاسبه نياز ساماندهي: "),
         QStringLiteral("sp_tovra_samandehi_train_hours"),
         {{QStringLiteral("@region_id"), regionId}}},
        {QStringLiteral("محاسبه نياز ساماندهي منطقه اي: "),
         QStringLiteral("sp_tovra_samandehi_samandehi"),
         {{QStringLiteral("@date"), day}, {QStringLiteral("@region_id"), regionId}}},
        {QStringLiteral("محاسبه ساماندهي : "),
         QStringLiteral("sp_tovra_samandehi_samandehi_setad"),
         {{QStringLiteral("@date"), day}, {QStringLiteral("@region_id"), regionId}}},
        {QStringLiteral("محاسبه موارد ديگر: "),
         QStringLiteral("sp_tovra_samandehi_other"),
         {{QStringLiteral("@date"), day},
          {QStringLiteral("@year_id"), yearId},
          {QStringLiteral("@region_id"), regionId}}},
        {QString(),
         QStringLiteral("ComputeBalanceSP"),
         {{QStringLiteral("@deleteinsert"), 1}, {QStringLiteral("@ThisRegion_Multi"), regionId}}},
    };
}

// Cuts to whole seconds and does not wrap the hours: 3725900 ms gives 3725 s and "01:02:05", while
// 100 hours read "100:00:00".
QString needDurationText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void runNeed(db::Connection& a, int regionId, int yearId, const NeedRunEvents& events)
{
    // Calling an empty std::function throws, so each event is tested before its call.
    const auto progress = [&] {
        if (events.progress) events.progress();
    };
    const auto begins = [&](int step) {
        if (events.stepBegins) events.stepBegins(step);
    };
    const auto ends = [&](int step, const QString& line) {
        if (events.stepEnds) events.stepEnds(step, line);
    };
    begins(0);
    progress();

    // Runs before the transaction is opened, so a failure here has deleted nothing.
    const QString jalali = a.call(QStringLiteral("get_this_date_for_tovra_fns"),
                                  {{QStringLiteral("@region_id"), regionId}})
                               .returnValue.toString()
                               .trimmed();
    // Passed on before the check below, so the caller also gets a text that turns out to be no
    // date.
    if (events.effectiveDate) events.effectiveDate(jalali);
    const QDate day = jalaliInput(jalali);
    if (!day.isValid())
        throw db::DbError(QStringLiteral("تاريخ موثر در محاسبه درست نيست: %1").arg(jalali));
    const QString gregorian = day.toString(QStringLiteral("yyyy/MM/dd"));
    // Started once the date is known: the time logged for step 0 covers the wait for the lock and
    // both deletions.
    QElapsedTimer clock;
    clock.start();

    db::Tx tx(a);
    // Two runs of one region and year wait for each other (SQLite: the write lock).
    db::lockForTransaction(a, QStringLiteral("need_run:%1:%2").arg(regionId).arg(yearId));
    a.exec(QStringLiteral("DELETE FROM b_need WHERE region_id = ? AND year_id = ?"),
           {regionId, yearId});
    a.exec(QStringLiteral("DELETE FROM b_balance WHERE region_id = ? AND year_id = ?"),
           {regionId, yearId});
    ends(0, QStringLiteral("حذف تراز : ") + needDurationText(clock.restart()));
    progress();

    const QList<NeedRunStep> steps = needRunSteps(gregorian, yearId, regionId);
    for (int i = 0; i < steps.size(); ++i) {
        begins(i + 1);
        // PostgreSQL plans the balance on its counts of b_need, which still describe the need
        // before this run (the balance took 7-8 times as long): it counts them afresh first,
        // the run's own lines included.
        if (i + 1 == steps.size()) db::refreshPlannerCounts(a, QStringLiteral("b_need"));
        a.call(steps[i].procedure, steps[i].args);
        if (i + 1 < steps.size()) {
            ends(i + 1, steps[i].logPrefix + needDurationText(clock.restart()));
        } else {
            // Committed before the last event, so its receiver finds the result stored. An
            // exception from a callback after this point no longer undoes the run.
            tx.commit();
            ends(i + 1, QString());
        }
        progress();
    }
}

bool needChangeIndicator(db::Connection& a, int regionId, int yearId)
{
    const QString name = QStringLiteral("CHANGEORGDETAILS");
    if (a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"), {name})
            .isEmpty())
        a.exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, '1')"),
               {name});
    const QString read = QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details WHERE "
                                        "paramname_detail = ? AND region_id = ? AND year_id = ?");
    db::Rows rows = a.query(read, {name, regionId, yearId});
    // The row is read again after the insert, so the answer comes from what the table holds.
    if (rows.isEmpty()) {
        a.exec(QStringLiteral("INSERT INTO al_parameter_details (paramname_detail, "
                              "paramvalue_detail, region_id, year_id) VALUES (?, '1', ?, ?)"),
               {name, regionId, yearId});
        rows = a.query(read, {name, regionId, yearId});
    }
    // Only the region's row decides; the general parameter is created above but its value is not
    // used.
    return !rows.isEmpty() && rows.first().toString().trimmed() == QStringLiteral("1");
}

} // namespace server
