#pragma once

#include "db/rows.h"

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// Creates the unique index pk_b_outsources (year, unit, teaching group) when it is missing
// and no two rows share a key; returns whether the index exists afterwards. Nothing is
// dropped: while duplicates remain the purchased-hours window refuses new ones by its check.
bool ensureOutsourceKey(db::Connection& a);

// Whether a row of purchased hours other than `exceptId` (null for a new row) holds the key.
bool outsourceKeyTaken(db::Connection& a, const QVariant& exceptId, const QVariant& yearId,
                       const QVariant& orgId, const QVariant& groupId);

// The teaching groups of a unit's need on posts without a group of their own, with the hours
// of the unit's rows of the year on such posts (confirmed or not): TrainGroupId,
// TrainGroupName, ReqHrsCount, CurHrsCountBound, CurHrsCountUnBound, CurOutsource,
// RejectEmpty, grp, trace.
db::Rows trainGroupsForSigns(db::Connection& a, qint64 orgId, int yearId);

// The posts of a unit's need lines: PostId, PostName, traingroupId, ReqPostCount (persons; one
// for a line of hours without persons). `didactic` 0: posts with their own teaching group;
// 1: posts without one.
db::Rows postsForSigns(db::Connection& a, qint64 orgId, int yearId, int didactic);

// Adds a b_moragheb row for every person whose relation to a veteran is a caregiver status;
// removes the rows of persons no longer caregivers that hold no hours, permit number or date.
// Region 0 takes every region's persons, another region its own.
void updateCaregivers(db::Connection& a, int regionId = 0);

// GetTrainGroupForSignsSP, GetPostForSigns and sp_moragheb.
void registerNeedSecondProcedures(db::ProcedureRegistry& registry);

} // namespace server
