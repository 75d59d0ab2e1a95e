#pragma once

#include "db/rows.h"

#include <QDate>
#include <QVariant>

namespace db
{
class Connection;
}

namespace need
{

// One record of a second-stage form's row list, as the confirmation reads it.
struct SecondStageRecord {
    QVariant postId, personId, trainTypeId, trainGroupId, trainFieldId, hours;
    QDate fromDate, thruDate, signDate;
    QString signNo;
    QVariant employeeStatusId, personeliStatusId, tovraStatusId;
    QVariant curId, curHId;
};

// The fields of a form's row list, in order (the non-teaching form has no teaching group name
// and no teaching field).
QStringList secondStageColumns(bool teaching);

// The teaching form's rows: the unit's letter rows of the year on posts without a group of
// their own, each marked loaded (RecStatus 1).
db::Rows teachingSecondRows(db::Connection& a, qint64 orgId, int yearId);

// The non-teaching form's rows: ReqPostCount empty slots per post of GetPostForSigns, filled
// from the top with the unit's letter rows of the year on the slot's post; a row with no free
// slot of its post is not shown.
db::Rows slotSecondRows(db::Connection& a, qint64 orgId, int yearId, int statisticId, int postKind);

// Where a written record now stands.
struct SecondStageWritten {
    qint64 rowId = 0;
    qint64 headerId = 0;
};

// The per-record checks of the confirmation: post (teaching form), teaching field (teaching
// form) and person present; hours a whole number above 0; hour type present; both dates
// present and the start not after the end. A record that fails is skipped.
bool secondStageWritable(const SecondStageRecord& r, bool teaching);

// Writes one record as a letter row of the unit in one transaction: the row, its header (the
// person's header of the year and region, or a new one), the change log and the header's
// summary. A loaded record of the same person is updated in place (not its post); a loaded
// record given to another person moves its old row to the deleted-letter store (unconfirming
// and summarising the old header) and is written as new. An empty letter number or date is
// stored as null. The teaching form writes the teaching field; the other form has none.
SecondStageWritten writeSecondStageRecord(db::Connection& a, const SecondStageRecord& r,
                                          bool teaching, qint64 orgId, int regionId, int yearId,
                                          int userId);

} // namespace need
