#pragma once

#include "exchange/site/sync_columns.h"
#include "exchange/site/sync_where.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}
namespace platform
{
class DataPacketRows;
}

namespace exchange
{

class TWebConnectionEx;
struct SyncSchema;
struct ReceivePlan;

// Progress of a copy: position and maximum (rows).
using SyncProgress = std::function<void(qint64 position, qint64 maximum)>;

// What the main window's tray icon shows while copies run; a copy without it shows nothing.
struct SyncTray {
    // The icon becomes active with the hint; `images` 0 is TrayImageList, 1 TrayImageList1.
    std::function<void(const QString& hint, int images, bool animate)> show;
    // The animation stops (end of one copy).
    std::function<void()> stop;
    // The icon becomes inactive, its hint cleared and its images restored (end of a run).
    std::function<void()> end;
    // A run of several copies begins (BeginTransfer) with the hint; show() serves when unset.
    std::function<void(const QString& hint)> begin;
};

// The transfer tray every copy starts with: the main window's, set by it while it lives (the
// owner tags who set it); empty otherwise.
void setTransferTray(const SyncTray& tray, const void* owner);
void clearTransferTray(const void* owner);
SyncTray transferTray();

// One table copy, with every argument named.
struct TransferRequest {
    int SchemaId = 0;        // al_sync_schemas.id when a sync schema runs
    QString TableName;       // the same name locally and at the site
    quint8 Direction = 1;    // 1 receive (site to local), 2 send (local to site)
    quint8 SelectFlag = 0;   // passed on to the site query; no effect
    quint8 ImportType = 1;   // 1 delete then insert; 2 update or insert by the keys
    bool EmptyTable = false; // a receive of import type 1 deletes every row, not only the
                             // condition's (in the same local transaction as the rows)
    // Every receive passes the session's inbound gate (foundation::InboundGate): the table, and
    // each row with the local row it would replace; its deletes and updates keep to the session's
    // regions, and a row its condition does not cover here is not written (inbound_reach.h).
    // EmptyTable of a region's session deletes the region's rows and the condition's, never
    // another region's row that the copy does not replace.
    // A receive of import type 1 that writes no row (an empty reply, or every row left out)
    // deletes nothing either: the local rows stay as they were.
    bool KeepWhenNoneWritten = false;
    // When valid, the region column of every received row (the dictionary's) takes this value:
    // a row copied for the session keeps the region it has here, whatever the site says.
    QVariant RegionValue;
    // A replace of import type 1 counts first what it would delete (in the session's regions):
    // a reply that brings none of those rows changes nothing and says so, and rows it would
    // remove and not bring back are asked about through AskReplace, naming their count, before
    // its transaction. Sync schema runs set it.
    bool ReplaceRule = false;
    // Above 0: the receive keeps to that region as a session of it would (a schema a region's
    // user saved, run by a session of every region), never reaching further than its session.
    int ReachRegion = 0;
    quint8 LogAtSite = 0;       // 1: record a successful send in the site's paygah_logs
    quint8 EndpointKind = 4;    // 4 data centre, 1 headquarters, 2 province
    bool AllColumns = true;     // false: the columns of schema SchemaId
    SyncWhere WhereText;        // condition over the table with alias F
    bool UseIndy = true;        // which client library; one transport serves both here
    QStringList Keys;           // the first three non-empty entries are the keys
    QStringList* Log = nullptr; // the caller's visible log lines
    SyncProgress Progress;
    QStringList OffsetColumns; // columns shifted by IdOffset when sent
    qint64 IdOffset = 10000000;
    // XML batches: the key column (ExportDataEx, UpdateInsertEx) or key field (DownloadTableXml),
    // and the offset column of ExportDataEx.
    QString KeyColumn;
    QString OffsetColumn;
};

// Copies rows of one table between the local database and the central site: row by row with
// generated statements (TransferTable, TransferOrgsTable) or in XML batches (ExportDataEx,
// UpdateInsertEx, DownloadTableXml). Callers test Failed after each copy and show LastError.
class TSyncClass
{
public:
    TSyncClass(db::Connection& a, const foundation::Session& session);
    ~TSyncClass();
    TSyncClass(const TSyncClass&) = delete;
    TSyncClass& operator=(const TSyncClass&) = delete;

    QStringList ErrorLines;
    QStringList LogLines;
    qint64 BytesReceived = 0;
    qint64 RowCount = 0;
    QStringList ColumnList;
    QString ColumnText;
    bool ShowDbErrors = false;
    bool TrayAnimation = true;
    bool Failed = false;
    int SyncRegionId = 0;
    QString LastError;
    QString TargetTable;
    bool OfflineMode = false; // copies always talk to the site

    SyncTray Tray;
    // Shows a message to the user; the program's message box unless set.
    std::function<void(const QString&)> ShowMessage;
    // Asked (before the copy's transaction) when a replace of a copy kept to the session's
    // region would remove local rows the reply does not bring back: true removes them. Unset,
    // or false: only the rows the reply brings are replaced.
    std::function<bool(const QString& question)> AskReplace;

    void TransferTable(const TransferRequest& request);
    void TransferOrgsTable(const TransferRequest& request);
    void BeginTransfer();
    void EndTransfer();
    // Receives the table of a sync schema as the schema says (sync_schemas.cpp).
    void RunSchema(const SyncSchema& schema, const SyncProgress& progress, QStringList* log);

    void ExportDataEx(const TransferRequest& request);
    void UpdateInsertEx(const TransferRequest& request);
    // 0, or -1 when an error occurred and a Log was given.
    int DownloadTableXml(const TransferRequest& request);

    // Chooses the columns of a table: ColumnList and ColumnText. False when the list is empty.
    bool BuildColumnList(int schemaId, bool allColumns, const QString& table, quint8 endpointKind,
                         quint8 direction, const QString& offsetColumn = {}, qint64 offset = 0);

    // The file the last copy's log lines were saved to.
    const QString& lastLogFile() const { return m_lastLogFile; }
    // Where the log files of copies are kept (a folder of the user's data).
    static QString logFolder();

    // One entry of ColumnList as the copy uses it.
    struct ListEntry {
        QString name; // the column (for an expression, the name it gives)
        SyncKind kind = SyncKind::Text;
        bool expression = false; // a CASE or convert entry
        bool companion = false;  // the text date of the column before it
        int column = -1;         // index into the table's columns; -1 for a companion
    };
    const QList<ListEntry>& listEntries() const { return m_entries; }

private:
    struct Copy;
    void transfer(const TransferRequest& request, bool orgs);
    void receive(Copy& c);
    // Counts what a replace kept to the region would remove and asks about it; false when the
    // copy ends here (a reply of none of the rows, or a damaged one).
    bool replacePlanned(Copy& c, ReceivePlan& plan, platform::DataPacketRows& reply);
    void send(Copy& c);
    void xmlSend(const TransferRequest& request, bool exportMode);
    void logLine(const TransferRequest& r, const QString& line, bool toLogLines, bool toErrorLines,
                 bool toLog);
    void saveLog(const QString& table);
    void trayShow(const QString& hint, int images);
    void trayStop();
    std::unique_ptr<TWebConnectionEx> site(quint8 endpointKind);
    QString tableTitle(const QString& table);
    // The error as the user reads it (error_texts.h); the raw text goes to the logs.
    QString userText(const QString& raw, const QString& table);
    QString userText(const std::exception& e, const QString& table);
    void schemaLogStart(int schemaId);
    void schemaLogEnd(int schemaId);

    db::Connection& m_a;
    const foundation::Session& m_session;
    QList<SyncColumn> m_columns; // of the table of the current column list
    QList<ListEntry> m_entries;
    QString m_lastLogFile;
};

} // namespace exchange
