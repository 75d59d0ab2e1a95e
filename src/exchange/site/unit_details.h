#pragma once

#include "db/rows.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/unit_exchange.h"

#include <QDateTime>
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
namespace platform
{
class ResultSet;
}

// The download of the region's unit heads, annexes and statistics from the headquarters, and
// the comparison of the statistics before and after it (Usp_ImportOrgDetail). Window-free.
namespace exchange
{

// The copies of the download (no log or progress set): the unit heads of the region but the
// split units, the annexes (import type 1) and the province's statistics table (an XML
// download into b_org_details).
TransferRequest unitHeadsRequest(const foundation::Session& s, const QVariantList& splitUnits);
TransferRequest unitAppendsRequest(const foundation::Session& s);
TransferRequest unitStatisticsRequest(const foundation::Session& s);

class OrgDetailsDownload
{
public:
    // One of the download's choices, with its last download.
    struct Choice {
        QString caption;    // the memo's name of the data
        QString logType;    // the al_logs type of the download
        QString recentText; // the caption shown when it was downloaded less than an hour ago
        QDateTime last;     // invalid when never
        bool enabled = true;
    };
    struct Options {
        bool heads = false;
        bool appends = false;
        bool details = false;
        bool compare = false;
    };
    struct Hooks {
        UnitExchangePrompts prompts;
        std::function<void(qint64, qint64)> progress; // the progress bar
        std::function<void(bool)> busy;               // the busy indicator runs while true
        std::function<void()> memoChanged;            // memo lines were added
    };

    OrgDetailsDownload(db::Connection& a, const foundation::Session& s);

    Choice heads, appends, details, members;
    QStringList memo;
    QDateTime serverNow;
    bool compareEnabled = true;

    // Prepares the session's statistics copies and its list of affected letters, reads the last
    // downloads and disables the choices downloaded less than an hour ago.
    void PrepareDownload();
    // The download; false when the headquarters could not be reached (nothing was done).
    bool Download(const Options& options, const Hooks& hooks);

    // After a download: the marks of its steps and the affected letters.
    bool headsFailed = false, appendsFailed = false, detailsFailed = false;
    bool detailsFetched = false;  // the statistics step ran: the report may be shown
    bool comparisonReady = false; // both statistics copies were filled
    int affectedLetters = 0;
    db::Rows receivedReport; // the grid "گزارش داده هاي دريافت شده"

    // The last download of a log type for the region; invalid when none.
    QDateTime lastDownload(const QString& logType);
    // The site's statistics rows into the session's site copy (emptied first); the local
    // statistics of the region, year and period into the local copy (emptied first).
    void fillSiteCopy(const platform::ResultSet& rows);
    void fillLocalCopy();
    // Counts the affected letters of the region and year.
    int countAffectedLetters();

private:
    bool insertLog(const QString& type, const QDateTime& when, const Hooks& hooks);
    void line(const QString& text, const Hooks& hooks);

    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace exchange
