/*
 * Declares schema steps that share one signature, so that a list can hold them as plain function
 * pointers. A step works on the connection it is handed and returns nothing, which leaves an
 * exception as its way to report failure to the caller.
 */
#pragma once

namespace db
{
// A forward declaration is enough, since the steps take the connection by reference; a source file
// that calls its members includes db/connection.h itself.
class Connection;
}

namespace server
{

// Schema steps, one function each, listed in order in schema.cpp.
void upgrade001Foundation(db::Connection& a);
void upgrade002Dictionary(db::Connection& a);
void upgrade003Units(db::Connection& a);
void upgrade004Letters(db::Connection& a);
void upgrade020MainWindow(db::Connection& a);
void upgrade030Users(db::Connection& a);
void upgrade040TableLogs(db::Connection& a);
void upgrade050Dictionary(db::Connection& a);
void upgrade060EmployeeTypes(db::Connection& a);
void upgrade070ImportLayouts(db::Connection& a);
void upgrade075PayrollCodes(db::Connection& a);
void upgrade080UnitRegister(db::Connection& a);
void upgrade090LetterSigners(db::Connection& a);
void upgrade100TableBuilder(db::Connection& a);
void upgrade110StatisticalForms(db::Connection& a);
void upgrade120SignTemplates(db::Connection& a);
void upgrade130LetterSideTables(db::Connection& a);
void upgrade140NextYear(db::Connection& a);
void upgrade150ImportEngine(db::Connection& a);
void upgrade160LetterRowIndex(db::Connection& a);
void upgrade170AccessUnits(db::Connection& a);
void upgrade171FixedTableIds(db::Connection& a);
void upgrade172PersonnelDetails(db::Connection& a);
void upgrade180NeedBalance(db::Connection& a);
void upgrade190ReportStore(db::Connection& a);
void upgrade200SyncSchemas(db::Connection& a);
void upgrade210NeedSecond(db::Connection& a);
void upgrade220NeedRules(db::Connection& a);
void upgrade270SyncVersions(db::Connection& a);
void upgrade300ReportDictionary(db::Connection& a);
void upgrade320SiteFeatures(db::Connection& a);

} // namespace server
