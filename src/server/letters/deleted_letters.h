#pragma once

#include <QList>

namespace db
{
class Connection;
class ProcedureRegistry;
class Rows;
} // namespace db

namespace server
{

// Keeps a copy of a header and of all its rows in the deleted-letter store; call it inside
// the transaction that deletes them, before the delete. Nothing is kept for a missing header.
void keepDeletedLetter(db::Connection& a, qint64 headerId, int userId);

// Keeps a copy of each letter row in the deleted-letter store (missing rows are skipped).
void keepDeletedRows(db::Connection& a, const QList<qint64>& rowIds, int userId);

// The deleted headers, and the headers still present whose rows were deleted, newest first:
// MainId, mLetterNo, mLetterDate, mPersonnel_id, personName, mYearName, mRegion_id,
// mRegionName, mHeadDeleted (1 when the header itself was deleted), mDeletedDate.
db::Rows deletedHeaders(db::Connection& a);

// The deleted rows: Hid, MainId, mOrgid, mPostId, mTrainFieldId, mTrainTypeId, mTrainGroupId,
// mHour, mDeletedDate.
db::Rows deletedRows(db::Connection& a);

// GetSignificationHDeleted and GetSignificationDDeleted.
void registerDeletedLetterProcedures(db::ProcedureRegistry& registry);

} // namespace server
