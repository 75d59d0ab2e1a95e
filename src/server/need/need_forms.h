#pragma once

#include "db/rows.h"

#include <QString>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// The working tables of the first-stage need forms: each window makes its own
// (tmp_need_min_<n>, tmp_need_main_<n>, tmp_need_non_<n>).
enum class NeedTable { Min, Main, Non };

// The table's name as given, checked against its kind's pattern; throws DbError otherwise (the
// procedures take the name from the caller). An empty name is the kind's plain name.
QString checkedNeedTable(NeedTable kind, const QString& name);

// Where the teaching form records the ids of the letter rows it loaded.
QString loadedRowsTable(const QString& nonTable);

// Drops and creates a working table on the connection (a session temporary table); the row
// table gets its table of loaded row ids too.
void createNeedTable(db::Connection& a, NeedTable kind, const QString& name);

// The non-teaching slots of a unit: per post with its own teaching group, as many slots as
// the need's persons (one at least for hours without persons), filled in row order with the
// unit's rows of the year on the post in force on the day; a row beyond the need gets a slot.
void fillNeedSlots(db::Connection& a, const QString& table, qint64 orgId, int yearId,
                   const QDate& day);

// The unit's rows of the year on posts without a group of their own; their ids are recorded.
void fillTeachingRows(db::Connection& a, const QString& table, qint64 orgId, int yearId);

// The unit's teaching groups: the groups and letter groups of its teaching need lines, of its
// stored teaching rows and of the row table when one is named (need 0 where there is no line).
void fillTeachingGroups(db::Connection& a, const QString& table, const QString& rowTable,
                        qint64 orgId, int yearId);

// Every total and both remainders of the groups from the row table's rows in force on the
// day, less the unit's purchased hours of the group (on its first letter group).
void updateTeachingGroups(db::Connection& a, const QString& table, const QString& rowTable,
                          qint64 orgId, int yearId, const QDate& day);

// One row per changed row that cannot be saved: Row, RecID, Message, Postid, PostName,
// PersonId, PersonName. With `personRegion` other than 0 (a region user's data region) a person
// of another region is as unknown.
db::Rows checkNeedRows(db::Connection& a, const QString& table, int yearId, int personRegion = 0);

// Writes the changed rows as letters of the unit in one transaction (see the design notes);
// with `teaching` the loaded rows the user deleted are deleted too. Refuses (DbError) while
// the check has rows, and with `personRegion` other than 0 a unit of another region. Returns the
// number of rows written or deleted.
int saveNeedRows(db::Connection& a, const QString& table, bool teaching, qint64 orgId, int regionId,
                 int yearId, int userId, int personRegion = 0);

// Sp_GetSignInfo, the fill, update, check and save procedures of the first-stage forms.
void registerNeedFormProcedures(db::ProcedureRegistry& registry);

} // namespace server
