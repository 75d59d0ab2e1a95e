#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// The working tables of one send window: #Param_, #Error, #SendTable and #Serverdate become
// session temporary tables named tmp_param_<n>, tmp_error_<n>, tmp_sendtable_<n> and
// tmp_serverdate_<n>.
enum class SendTable { Param, Error, Send, ServerDate };

// The table's name as given, checked against its kind's pattern; throws DbError otherwise.
QString checkedSendTable(SendTable kind, const QString& name);
// Creates the table on the connection when it is missing.
void createSendTable(db::Connection& a, SendTable kind, const QString& name);

// A ten-digit national code with its check digit.
bool validNationalCode(const QString& code);
// ValidateNIN(code) on the connection: 1 valid, 0 not, null for null. SQLite connections get
// it from the program; PostgreSQL gets a function of the schema (installValidateNin).
void registerValidateNin();
void installValidateNin(db::Connection& a);

// One run of a check of al_Param_Control: the row it runs for, the numbers that follow its name
// in Param_Sql, and the window's tables.
struct SendCheckCall {
    int paramId = 0;
    int messagesType = 0; // the Type of its findings: 0 blocking, other values warnings
    QList<qint64> args;
    int regionId = 0;
    QString siteDate; // yyyy/MM/dd
    QString errorTable;
    QString serverDateTable;
};

// A check procedure that al_Param_Control.Param_Sql may name; it writes its findings into
// the error table.
struct SendCheck {
    QString name;
    int argCount = 0;
    std::function<void(db::Connection&, const SendCheckCall&)> run;
};

// The registered check of the name (any case); null when there is none.
const SendCheck* findSendCheck(const QString& name);

// Param_Sql read as "<check name> [number [, number ...]]" after "#SystemID#" became 7.
struct ParamSqlCall {
    QString name;
    QList<qint64> args;
    QString error; // Persian, when the text is not such a call of a registered check
};
ParamSqlCall parseParamSql(const QString& paramSql);

// Stp_GetSendLog, Stp_AccessSendData.
void registerSendRegionProcedures(db::ProcedureRegistry& registry);

// Whether a send is allowed on the day and at the time (see the design notes).
bool sendAccessAllowed(const QDate& day, const QTime& time, int startDay, int endDay,
                       const QString& outsideStart, const QString& outsideEnd);

} // namespace server
