#pragma once

#include <QDate>
#include <QList>

namespace db
{
class Connection;
class Row;
} // namespace db

namespace server
{

// What the header summary reads of a letter row.
struct SignRowFacts {
    qint64 id = 0; // 0: a row not saved yet
    qint64 orgId = 0;
    int postId = 0;
    int trainFieldId = 0;
    int trainGroupId = 0;
    int trainTypeId = 0;
    int hours = 0;
    QDate startDate; // a row without start counts nowhere
    QDate endDate;   // empty: open-ended
};

// The summary columns of a header. The criterion date is the earliest start of its rows;
// the hours are those of the rows in force on that day, and the main row is the one of
// them with the most hours (then the earliest start, then the first saved).
struct SignSummary {
    QDate criterionDate;
    int hours = 0;
    bool hasMain = false;
    qint64 mainOrgId = 0;
    int mainTrainFieldId = 0;
    int mainTrainTypeId = 0;
    int mainTrainGroupId = 0;
    int postId = 0;
    QDate postDate; // the main row's start
};

SignSummary summarizeSignRows(const QList<SignRowFacts>& rows);

// A row read with the columns id, org_id, post_id, train_field_id, train_group_id,
// train_type_id, hours, start_date and end_date.
SignRowFacts signRowFactsOf(const db::Row& row);

// The stored rows of a header.
QList<SignRowFacts> loadSignRows(db::Connection& a, qint64 hid);

// The summary the header would have with the given row saved: the stored row of the same
// id is replaced, a row with id 0 (or an id not stored under the header) is added.
SignSummary FindSignHInfo(db::Connection& a, qint64 hid, const SignRowFacts& row);

// Recomputes and stores the summary columns of a header from its rows.
SignSummary UpdateSignHInfo(db::Connection& a, qint64 hid);

} // namespace server
