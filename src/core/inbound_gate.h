#pragma once

// What every copy from the site or a file may write for one session. The site's login is shared
// by every client, so its rows are outside input: the gate decides which tables and which rows a
// copy writes, from knowledge kept in code.

#include "core/region_scope.h"
#include "server/common/region_reach.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace db
{
class Connection;
}

namespace foundation
{

struct Session;

// What every copy from the site or a file (data update, table sync, unit exchange, site
// features, imports, offline files) may write for one session. Its knowledge of protected tables
// and of regions lives in code, never in a table a copy can write.
class InboundGate
{
public:
    InboundGate(db::Connection& a, const Session& s);
    // 0 when the session reaches every region (dataRegionOf), else the session's region.
    int region() const;
    bool reachesEveryRegion() const { return region() == 0; }
    // Empty when a copy of this session may write `table`; otherwise the Persian reason. Never the
    // dictionary, security, counter, school-year, period, region or installation tables; a table
    // whose rows keep no region (a shared code list) only for a session that reaches every region.
    QString tableRefusal(const QString& table) const;
    // The rows of `table` this session's copies may delete, update and write.
    RegionRows rows(const QString& table) const;
    // Whether an incoming row may be written: the incoming row's region value, and whether a local
    // row it would replace exists and its region value. Both must be of the session's regions, and
    // a row never changes region.
    bool admitsRow(const QString& table, const QVariant& incomingRegion, bool localExists,
                   const QVariant& localRegion) const;

    // The column of `table` that says a row's region (empty for a table of no region), as the
    // program knows it; empty too for a table the gate refuses.
    QString regionColumn(const QString& table) const;
    // Whether that column holds the region code itself (not a unit or person of the region).
    bool regionColumnHoldsCode(const QString& table) const;
    // Whether the gate ever lets a copy write `table`, whoever the session (a protected table or
    // one the dictionary does not describe is never written).
    static bool isProtected(const QString& table);

private:
    struct Judgement {
        QString refusal;
        std::optional<server::RegionReach> reach; // none: the table keeps no region
    };
    const Judgement& judge(const QString& table) const;
    Judgement judgeNow(const QString& name) const;
    // The region code of a row whose region column holds `value` (empty: of no region).
    QString regionOf(const server::RegionReach& reach, const QVariant& value) const;

    db::Connection& m_a;
    int m_region = 0;
    mutable QHash<QString, Judgement> m_judged;
};

// The rule of every delete-then-insert from outside: it deletes only the rows of the session's
// regions and keys it replaces; rows it would remove and not bring back are counted so that the
// window asks first, naming the count; a reply or file that brings none of those rows changes
// nothing.
struct ReplaceCount {
    qint64 replaced = 0; // local rows the incoming rows replace
    qint64 notBroughtBack =
        0; // local rows in the delete's reach the incoming rows do not bring back
    qint64 incomingOfReach = 0; // incoming rows the gate admits
};

// A Persian question naming the count of rows removed and not brought back (for the window).
QString replaceQuestion(const QString& tableTitle, qint64 notBroughtBack);

} // namespace foundation
