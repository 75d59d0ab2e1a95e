#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace letters
{

// Teaching group of a post or a field, section of a unit; 0 when none.
int postTrainGroup(db::Connection& a, const QVariant& postId);
int fieldTrainGroup(db::Connection& a, const QVariant& fieldId);
int orgSection(db::Connection& a, const QVariant& orgId);

// Groups whose posts may take a teaching field of another group.
bool postGroupMayCombine(int group);

// What the row check reads of a letter row.
struct RowEntry {
    QVariant orgId, postId, trainFieldId, hours, trainTypeId;
    QDate startDate, endDate;
    // The letter's region: the unit, picked or typed by its code, must be of it.
    int regionId = 0;
};

// Working values the letter form keeps between rows.
struct EntryState {
    int currentGroup = 0;   // teaching group of the current post, 0 unknown
    int currentSection = 0; // section of the row's unit, 0 unknown
};

// Runs the entry checks of a row in their order; throws Abort with the message of the first
// that fails. May fill the state's group and section from the database; returns the row's
// teaching group.
int checkRowEntry(db::Connection& a, const RowEntry& row, EntryState& state);

// CHECKSIGNIFICATION: a missing or non-numeric value counts as 1; the rule check runs above 0.
bool ruleCheckEnabled(db::Connection& a);

} // namespace letters
