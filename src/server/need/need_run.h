#pragma once

#include "db/procedures.h"

#include <QList>
#include <QString>
#include <functional>

namespace db
{
class Connection;
}

namespace server
{

// One procedure of the need run: what its log line begins with, and the call.
struct NeedRunStep {
    QString logPrefix; // empty for the balance, which writes no log line
    QString procedure;
    db::ProcArgs args;
};

// The procedures of the run in their order, for the Gregorian day text D ("yyyy/MM/dd").
QList<NeedRunStep> needRunSteps(const QString& day, int yearId, int regionId);

// What the run tells its window; each is called on the run's own thread.
struct NeedRunEvents {
    std::function<void()> progress;
    std::function<void(const QString& jalali)> effectiveDate;
    std::function<void(int step)> stepBegins;                       // 0 to 6
    std::function<void(int step, const QString& logLine)> stepEnds; // empty line for the last
};

// A duration as "hh:mm:ss".
QString needDurationText(qint64 ms);

// Runs the need computation of the region and year: the effective date, the removal of the
// region's need and balance, the procedures of needRunSteps() and the balance, in one
// transaction under a lock of the region and year, so that a failure leaves the previous need
// as it was and two runs of one region never interleave. Throws DbError when a step fails.
void runNeed(db::Connection& a, int regionId, int yearId, const NeedRunEvents& events);

// The statistics-change mark after a run: CHANGEORGDETAILS of the parameters and of the region
// and year, each written as 1 when missing; true when the region's mark is "1".
bool needChangeIndicator(db::Connection& a, int regionId, int yearId);

} // namespace server
