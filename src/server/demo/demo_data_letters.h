#pragma once

#include <QtGlobal>

namespace db
{
class Connection;
}

namespace server
{

// The lookups the letters read, when their tables are empty: sections, shift, sex and
// school types, teaching groups and fields, posts, hour types and the row statuses.
void ensureLetterLookups(db::Connection& a);

struct RegionOptions {
    int yearId = 0;              // school year of the newest letters; 0: THISYEAR (else 1)
    int units = 0;               // 0: one unit per 40 persons, at least 3
    int rowsPerLetter = 2;       // rows of each letter (1 or more)
    double confirmedShare = 0.5; // share of the newest year's letters confirmed and numbered
    bool withNeed = true;        // need rows for the units' teaching groups
    quint32 seed = 0;            // 0: the region code
};

struct RegionCounts {
    int units = 0;
    int persons = 0;
    int letters = 0;
    int rows = 0;
};

// Builds a region of the given size in one transaction: the region row, its units, persons
// with Persian names, and for every person one letter in each of `lettersPerPerson` school
// years (the newest first) with its rows, summaries, confirmations and numbers; the
// region's secretariat counter and, when asked, the need of its units. Keys continue after
// the existing ones, so it can run again for the same or another region.
RegionCounts generateRegion(db::Connection& a, int regionCode, int persons, int lettersPerPerson,
                            const RegionOptions& options = {});

// The letter part of the demo installation: lookups, units, persons and letters of the
// regions 1301 and 1302, their counters, a few letter rules and the payroll month.
void buildLetterDemoData(db::Connection& a);

// The officials who sign letters, the copy recipients and the persons' degrees of the demo
// regions, when their tables are empty.
void buildSignerDemoData(db::Connection& a);

// Non-teaching need lines of the region's first units and persons of its teaching need.
void addDemoNeedLines(db::Connection& a, int regionCode, int units);
// Need rules of every kind and statistics for the region's units (demo_data_need.cpp).
void addDemoNeedRules(db::Connection& a, int regionCode);

// Caregivers, purchased hours and optional needs of the region.
void addDemoSecondStage(db::Connection& a, int regionCode);

} // namespace server
