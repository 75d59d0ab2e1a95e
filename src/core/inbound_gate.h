#pragma once

// What every copy from the site or a file may write for one session. The site's login is shared
// by every client, so its rows are outside input: the gate decides which tables and which rows a
// copy writes, from knowledge kept in code.

#include "core/region_scope.h"
#include "server/common/region_reach.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <optional>

namespace db
{
class Connection;
}
namespace server
{
struct RegionalTable;
struct RegionRef;
} // namespace server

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
    // The gate of a copy that keeps to `region` (a region code above 0) though its session may
    // reach further: a session that reaches every region then writes that region's rows alone; a
    // region session keeps its own region whatever `region` says.
    InboundGate(db::Connection& a, const Session& s, int region);
    // 0 when the session reaches every region (dataRegionOf), else the session's region.
    int region() const;
    // The province of the session's region (-1 when unknown).
    int province() const;
    bool reachesEveryRegion() const { return region() == 0; }
    // Empty when a copy of this session may write `table`; otherwise the Persian reason. Never the
    // dictionary, security, counter, school-year, period, region or installation tables; a table
    // whose rows keep no region (a shared code list) only for a session that reaches every region.
    QString tableRefusal(const QString& table) const;
    // The rows of `table` this session's copies may delete, update and write.
    RegionRows rows(const QString& table) const;
    // Whether an incoming row may be written, judged by its owner (regionColumn()): the incoming
    // row's value of that column, and whether a local row it would replace exists and its value.
    // For a region session both must be of the session's regions (of its province for the
    // province's lists) and a row never moves; a session that reaches every region writes every
    // row and may move one between regions.
    bool admitsRow(const QString& table, const QVariant& incomingRegion, bool localExists,
                   const QVariant& localRegion) const;
    // As admitsRow(), judged through every reference of the row (referenceColumns(); values by
    // lower-case column name, a column left out is not judged): every reference with a region
    // names the session's region (one of them for surplus letters, which are the region's by
    // its person too), the owner's among them, and a row's own region code never changes.
    bool admitsValues(const QString& table, const QVariantHash& incoming, bool localExists,
                      const QVariantHash& local) const;

    // The column of `table` that owns a row (empty for a table of no region): its region code,
    // unit, person, letter head or event, as the program knows it; empty too for a table the
    // gate refuses.
    QString regionColumn(const QString& table) const;
    // Every column of `table` the gate judges a row through, the owner first.
    QStringList referenceColumns(const QString& table) const;
    // Whether that column holds the region code itself (not a unit or person of the region).
    bool regionColumnHoldsCode(const QString& table) const;
    // Whether the gate ever lets a copy write `table`, whoever the session (a protected table or
    // one the dictionary does not describe is never written).
    static bool isProtected(const QString& table);

private:
    struct Judgement {
        QString refusal;
        const server::RegionalTable* mapped = nullptr; // the program's own map of the table
        std::optional<server::RegionReach> reach;      // a table only the dictionary describes
    };
    const Judgement& judge(const QString& table) const;
    Judgement judgeNow(const QString& name) const;
    // The region code a reference's value leads to (empty: of no region).
    QString regionOf(const server::RegionRef& ref, const QVariant& value) const;
    QString regionOf(const server::RegionReach& reach, const QVariant& value) const;
    // Whether a region code is of the session's regions for the table.
    bool ofSession(const server::RegionalTable& t, const QString& region) const;

    db::Connection& m_a;
    int m_region = 0;
    mutable std::optional<int> m_province;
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
