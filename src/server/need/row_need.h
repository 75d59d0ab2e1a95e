#pragma once

#include "db/connection_settings.h"
#include "db/rows.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace db
{
class Connection;
}

namespace server
{

class LookupMemo;

// Outside-system statuses of region-level lump-sum rows, totalled over the whole region.
bool isLumpSumStatus(int statusInTovra);
// Rows with this outside-system status are left out of the hours assigned to a unit.
constexpr int kStatusLeftOutOfNeed = 17;

// One letter row as the need sees it.
struct RowNeedInput {
    qint64 rowId = 0; // the row itself never counts among the other rows
    qint64 orgId = 0;
    int postId = 0;
    int trainFieldId = 0;
    QDate startDate;
    QDate endDate;
    int hours = 0;
    int statusInTovra = 0;
    int yearId = 0;
    int regionId = 0; // region of the letter; used when the unit is not in the register
};

struct NeedLine {
    double hours = 0;
    QVariant grp;
    bool regionLevel = false; // a need of the region (no unit), counted for every unit
};

// The need of a row's unit and teaching group, and what the row leaves of it.
struct RowNeed {
    int groupId = 0;
    QString groupName;
    QList<NeedLine> needLines;
    bool unitWide = true;            // no need line names a post: every post of the unit counts
    std::optional<double> purchased; // hours of purchased services in the payroll month
    double need = 0;                 // the need less purchased services
    int statusInTovra = 0;
    bool lumpSum = false; // the row's status totals its hours over the region
    double assigned = 0;  // hours of the other rows of the unit (or region) in the period
    double remaining = 0; // need - assigned - the row's hours
    db::Rows otherRows;   // the other rows, when asked for

    // A need below one hour does not concern the row.
    bool relevant() const { return need >= 1; }
    // The row would take the need below zero.
    bool exceeded() const { return relevant() && remaining < 0; }
};

// The rows of a unit's teaching group in a school year as the need counts them (hours, post
// and period), read once for a run of checks: the run confirms and numbers letters but does
// not change their rows. Keeps at most about maxRows rows (more only when one load needs
// them); past that it starts afresh with the keys being loaded.
class UnitRowsMemo
{
public:
    static constexpr qsizetype kMaxRows = 131072;
    explicit UnitRowsMemo(qsizetype maxRows = kMaxRows) : m_maxRows(maxRows) {}

    // A stored date as the database compares it with a day: null, a number (SQLite only;
    // below any text), a time in milliseconds, or another text compared as text (SQLite).
    struct Stamp {
        enum Kind : quint8 { Null, Number, Time, Text };
        Kind kind = Null;
        double value = 0; // Number: the number; Time: milliseconds from the Julian day 0
        qint32 text = -1; // Text: place in the memo's texts
    };
    struct Row {
        qint64 id = 0;
        qint32 postId = 0;
        bool hasPost = false;
        double hours = 0;
        Stamp start, end;
    };
    struct Key {
        qint64 orgId;
        int groupId;
        int yearId;
        bool operator==(const Key&) const = default;
    };

    // The rows of each key, reading those not kept yet together.
    void load(db::Connection& a, const QList<Key>& keys);
    const std::vector<Row>* rows(const Key& key) const;
    const QString& text(qint32 place) const { return m_texts.at(place); }
    // The backend the rows were read from, whose stored form a text is compared in.
    db::Driver driver() const { return m_driver; }

private:
    QHash<Key, std::vector<Row>> m_rows;
    db::Driver m_driver = db::Driver::SQLite;
    QStringList m_texts;
    qsizetype m_count = 0;
    qsizetype m_maxRows;
};

size_t qHash(const UnitRowsMemo::Key& key, size_t seed = 0);

// The need lines of a unit's teaching group, post and region in a school year, read once for a
// run of checks (at most maxKeys of them kept; past that it starts afresh).
struct NeedLinesKey {
    qint64 orgId;
    int regionId;
    int groupId;
    int postId;
    int yearId;
    bool operator==(const NeedLinesKey&) const = default;
};
size_t qHash(const NeedLinesKey& key, size_t seed = 0);
struct NeedLines {
    QList<NeedLine> lines;   // in the order the need lists them
    bool namesPosts = false; // a line names the post
};
struct NeedLinesMemo {
    static constexpr qsizetype kMaxKeys = 16384;
    qsizetype maxKeys = kMaxKeys;
    QHash<NeedLinesKey, NeedLines> keys;
};

// The teaching group of posts and fields and the region of units, read once for a run of
// checks (the run does not change them; at most maxKeys of each kept, past that afresh).
struct GroupLookupsMemo {
    static constexpr qsizetype kMaxKeys = 65536;
    qsizetype maxKeys = kMaxKeys;
    QHash<int, std::pair<QVariant, QVariant>> posts;  // the group's name and id
    QHash<int, std::pair<QVariant, QVariant>> fields; // the group's name and id
    QHash<qint64, QVariant> orgRegions;
};

// The purchased hours of a unit's group (and post, when the need names posts) in force on a
// day, read once for a run of checks (at most maxKeys kept; past that it starts afresh).
struct PurchasedKey {
    int yearId;
    qint64 orgId;
    int groupId;
    int postId; // 0 when the need names no post
    bool unitWide;
    qint64 day;
    bool operator==(const PurchasedKey&) const = default;
};
size_t qHash(const PurchasedKey& key, size_t seed = 0);
struct PurchasedMemo {
    static constexpr qsizetype kMaxKeys = 65536;
    qsizetype maxKeys = kMaxKeys;
    QHash<PurchasedKey, std::optional<double>> keys;
};

// The one computation of a row's need, shared by the rule check and the row need trace.
RowNeed computeRowNeed(db::Connection& a, const RowNeedInput& row, bool withOtherRows = false,
                       LookupMemo* memo = nullptr);

// The need of several rows at once, each as computeRowNeed gives it (without the other rows):
// the need lines, purchased hours and assigned hours of all of them are read together.
QList<RowNeed> computeRowNeeds(db::Connection& a, const QList<RowNeedInput>& rows,
                               LookupMemo* memo = nullptr);

// First day of the payroll month (parameters PAYROLLYEAR and PAYROLLMONTH); invalid when
// they do not name a month.
QDate payrollMonthStart(db::Connection& a, LookupMemo* memo = nullptr);

} // namespace server
