#pragma once

#include "exchange/site/sync_class.h"
#include "exchange/site/sync_where.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace exchange
{

// The level of the site a send goes to ("ارسال به").
enum class SendTarget { DataCenter, State, Setad };
QString targetName(SendTarget target);    // "DataCenter", "State", "Setad"
quint8 targetEndpoint(SendTarget target); // 4, 2, 1
QString lastSendParam(SendTarget target); // LastSendData, LastSendData_State, _Setad

QString checkStatusText(int status);
QString sendStatusText(int status);

// A row of the checks.
struct ParamRow {
    int id = 0;
    QString param;
    QString paramName;
    QString paramSql;
    int status = 0;
    int type = 0;
    int systemId = 0;
};

// A finding of a check.
struct ErrorRow {
    int paramId = 0;
    QVariant orgId;
    QString orgName;
    int type = 0;
    QString messages;
    QString messHelp;
};

// A table to send.
struct SendRow {
    int id = 0;
    QString tableName;
    QString description;
    bool dateCondition = false;
    QString dateCond;
    int updateType = 0;
    QString whereCond;
    QString masterFields[3];
    QString offsetColumns; // Field_That_Increase_Replicate, one per line
    QString replicateIncrease;
    QString sendMethod;
    int sended = 0;
    int status = 0;
    QString dateValue; // Jalali yyyy/MM/dd
    QString sendDate;  // Jalali yyyy/MM/dd
    bool retrySend = false;
    QString log;
    int connectType = 0;
    bool syncRegionId = false;
    bool unfinished = false; // its last send, in an earlier run, did not finish
};

// A row is sent when it is still to send, sent before and ticked for a retry, or failed in an
// earlier run whose send did not finish.
bool shouldSend(int status, bool retrySend, bool unfinished = false);
// The name of the mark (in al_parameter_details) of a table whose send began and has not
// finished.
QString unfinishedSendParam(SendTarget target, const QString& table);

// The row's condition: WhereCond, and DateCond with its date when DateCondition is set, joined
// by " AND ", with #YEAR#, #REGION#, #STATISTIC# and #DATEVALUE# as bound values. `error` is
// the Persian reason when the condition cannot be used.
struct SendCondition {
    SyncWhere where;
    QString error;
};
SendCondition sendCondition(const SendRow& row, int yearId, int regionId, int statisticId);

// The offset of the row's key columns: its Replicate_Increase, an integer expression of numbers
// and + - * / ( ), computed by the database; 0 when empty. False with a reason otherwise.
bool replicateOffset(db::Connection& a, const QString& expression, qint64* offset, QString* error);

// The refusal of a send when the local clock's day or hour differs from the site's; empty
// when they agree.
QString clockRefusal(const QDateTime& local, const QString& siteDate, const QString& siteTime);

// The checks and the send of the region's tables ("ارسال اطلاعات"), on the session connection:
// its working tables, the checks of al_Param_Control and the send of al_SendTable's rows. The
// window shows its rows and messages.
class SendRegion
{
public:
    SendRegion(db::Connection& a, foundation::Session& session);

    const QString& paramTable() const { return m_param; }
    const QString& errorTable() const { return m_error; }
    const QString& sendTable() const { return m_send; }
    const QString& serverDateTable() const { return m_serverDate; }

    // Makes the working tables, empties the region's rows and lists the active checks of
    // systems 0 and 7.
    void open();
    // Lists the tables the target sends.
    void fillSendTable(SendTarget target);

    QList<ParamRow> params() const;
    QList<ErrorRow> errorsOf(int paramId) const;
    QList<SendRow> sendRows() const;
    void saveSendRow(const SendRow& row);

    // The site's date and time (headquarters) into SiteDate and SiteTime; when the site does
    // not answer, the local server's, and the Persian notice is returned.
    QString readSiteDateTime();
    // The local server's date and time.
    QDateTime localNow();
    // #Serverdate for the region with SiteDate and SiteTime.
    void refreshServerDate();

    // Before the checks: the data centre's clock when the target is the data centre (the
    // refusal text when it does not answer), the site date, #Serverdate, #Error emptied.
    QString prepareChecks(SendTarget target, QString* notice);
    // Runs one check and stores and returns its status (2, 3 or 4). Throws DbError when the
    // check fails in the database.
    int runCheck(ParamRow& row);
    void setParamStatus(int id, int status);
    bool hasBlockingErrors() const;
    bool hasErrorsOf(int paramId) const;
    // Removes the log marks of the failed steps 1 to 4, so that they must be done again.
    void forgetFailedSteps();
    // " تعداد كاربر فعال:  " with the site's count, or empty.
    QString activeUsersText(SendTarget target);

    // Entering the send page: the region's send window from the site into the session;
    // returns the notice when the region has none. Then the last send of each table.
    QString readSendWindow();
    void readSendLogs(SendTarget target);

    // The refusal of the window procedure (the two texts of the error box), empty when allowed.
    QStringList accessRefusal();

    // Sends one row by its method and records it; the row's Status and Sended follow.
    using Progress = std::function<void(qint64 position, qint64 maximum)>;
    void sendRow(SendRow& row, SendTarget target, QStringList* log, const Progress& progress,
                 const SyncTray& tray = {});
    // The closing message; after a whole success the target's last send date is recorded.
    QString finishSend(SendTarget target);

    // The findings of a check into an .xlsx workbook. Throws platform::XlsxError.
    void exportErrors(const QString& path, int paramId) const;

private:
    bool sendTableToSite(const SendRow& row, const SendCondition& c, SendTarget target,
                         QStringList* log, const Progress& progress, qint64 offset,
                         const SyncTray& tray);
    void addError(int paramId, const QVariant& orgId, const QString& orgName, int type,
                  const QString& message, const QString& help);
    void checkDuplicateUnits(const ParamRow& row);
    QVariant lastSendOf(const QString& table, SendTarget target);
    void markUnfinished(const QString& table, SendTarget target, bool unfinished);
    bool isUnfinished(const QString& table, SendTarget target);

    db::Connection& m_a;
    foundation::Session& m_s;
    QString m_param, m_error, m_send, m_serverDate;
};

} // namespace exchange
