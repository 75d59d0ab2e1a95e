#pragma once

// The regional tables and what makes a row a region's: one map, read by the inbound gate (what a
// copy may write) and by the database's own rule (what a region session may write at all, see
// region_engine.h). It lives in code, never in a table a copy could write.

#include <QString>
#include <QStringList>
#include <span>

namespace server
{

// What a column of a regional row refers to, and so where its region is read.
enum class RegionRefKind {
    Code,       // the column holds the region code
    Unit,       // b_orgs.id: the unit's region_id
    Person,     // p_master_1.f_cod: the person's f_mna
    LetterHead, // b_significations_head.id: the letter's region_id
    Event,      // p_events.id: the event's person's f_mna
};

struct RegionRef {
    const char* column;
    RegionRefKind kind;
};

// How the references of a row make it a region's.
enum class RegionOwnership {
    // Every reference with a region names the session's region; a row none of whose references
    // has one is of no region (a shared row) when its first reference is its region code, and is
    // judged by the others' rows otherwise.
    Every,
    // One of the references names the session's region (surplus letters: issued by the region,
    // or issued elsewhere for the region's person).
    Any,
    // The region code's province is the session's province (the province's lists).
    Province,
};

struct RegionalTable {
    const char* table;
    RegionOwnership ownership;
    // The first is the reference the program lists and replaces rows by; a table has at most 3.
    RegionRef refs[3];
    int refCount;
    // The column the data dictionary names as the table's region field (the gate checks it).
    const char* dictionaryField;

    std::span<const RegionRef> references() const { return {refs, size_t(refCount)}; }
};

// Region codes of country-wide and province-wide rows: written only by a session that reaches
// every region.
constexpr int kCountryWideRegion = 0;
constexpr int kProvinceWideRegion = 1000;

std::span<const RegionalTable> regionalTables();
// The map's entry for a table (lower case name), or null for a table of no region.
const RegionalTable* regionalTable(const QString& table);

// An SQL expression giving the region code of `ref`'s value in `row` (a row name such as NEW, a
// table alias, or "?" for a bound value). Names come from the map only.
QString regionExpression(const RegionRef& ref, const QString& row);

// A statement selecting the keys `ref`'s column holds for the rows of one region (one bound
// value: the region code); empty for a column that holds the code itself.
QString keysOfRegion(const RegionRef& ref);
// The region codes of a province (one bound value: the province), without the shared codes.
QString regionsOfProvince();

// The table a reference reads its region from, its key and region columns (empty for Code).
struct RegionThrough {
    QString table;
    QString key;
    QString region;
};
RegionThrough regionThrough(RegionRefKind kind);

} // namespace server
