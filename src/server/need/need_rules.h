#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// A day given to a need procedure: a date, or Gregorian or Jalali text ("yyyy/MM/dd" or
// "yyyy-MM-dd"; a year below 1500 is Jalali); invalid for anything else.
QDate needDayArgument(const QVariant& value);

// The class in force on the day for the unit: of its region or 1000 and its province or 0,
// whose unit condition holds; region classes first, then the latest start, then the lowest id.
// 0 when none. A condition that cannot run throws DbError naming the class.
int classifyId(db::Connection& a, qint64 orgId, const QDate& day);

// The teaching-group chart table of one window (tmp_need_chart or tmp_need_chart_<n>), checked;
// throws DbError for any other name.
QString checkedChartTable(const QString& name);
// Drops and creates the chart table on the connection (a session temporary table).
void createChartTable(db::Connection& a, const QString& name);

// Replaces the class's stored chart by the chart table's nodes other than the root, in one
// transaction.
void saveTrainGroupsChart(db::Connection& a, int classId, const QString& chartTable);

// The evaluators of the need run. Each writes need lines (`b_need`) of the region and the
// school year THISYEAR, with persons and a trace naming the rule, and returns their number.
int evaluateClassify(db::Connection& a, const QDate& day, int regionId);
int evaluateTrainHours(db::Connection& a, int regionId);
// Organising rules of the region (`b_samandehi`) or of the central site (`b_samandehi_setad`).
int evaluateSamandehi(db::Connection& a, const QDate& day, int regionId, bool site);

// GetClassifyID, SP_Save_TrainGroupsChart, get_this_date_for_tovra_fns and the five
// sp_tovra_samandehi_* procedures.
void registerNeedRuleProcedures(db::ProcedureRegistry& registry);

} // namespace server
