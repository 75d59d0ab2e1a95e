#pragma once

// The rule rows a session lists in the rule windows (classification, organising hours, letter
// edit and hours rules): a region's session its own region's rules and those every region
// shares: the whole country's (region 1000 or none) and its province's (region 0 of its state
// or of none); a session that reaches every region lists them all.

#include <QString>
#include <QVariantList>

namespace db
{
class Connection;
}

namespace foundation
{

struct Session;

struct RuleRows {
    int regionId = 0; // 0: every row
    int stateId = 0;
    // " WHERE ..." over the table's region_id and state_id (qualified by `qualifier`), empty for
    // every row; values bound in order.
    QString where(const QString& qualifier = {}) const;
    QVariantList values() const;
};

RuleRows ruleRowsOf(db::Connection& a, const Session& s);

} // namespace foundation
