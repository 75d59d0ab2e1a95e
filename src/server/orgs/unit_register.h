#pragma once

#include "db/rows.h"

#include <QDate>
#include <QList>
#include <QString>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// The administrative divisions (cities and rural districts) valid on a day, by name: shahrid,
// fullname ("city - district - county - province"), shahrname, bakhshname, shahrestanname,
// ostanname. A city without dates is always valid; an invalid day means today.
db::Rows divisionsAt(db::Connection& a, const QDate& day);

// Records the unit's division from a day, in one transaction, and returns an empty text, or
// the Persian reason it refused. From a day after the unit's current row, that row ends on the
// day before and a new one begins; on the current row's own day, the row takes the city; an
// earlier day, an unknown unit, or a city not valid on that day is refused. The unit's
// cities_id follows its current row.
QString insertOrgCity(db::Connection& a, qint64 orgId, qint64 cityId, const QDate& day);

// Property lists of a unit, by type: "section", "organ", "sex", "nobat". Each lists the rows of
// its own code table only; any other type is refused.
struct PropertyItem {
    int id = 0;
    QString name;
    bool checked = false;
};
bool isPropertyType(const QString& type);
// Every row of the type's table, those the unit has first (checked), then the others, each
// part by id.
QList<PropertyItem> unitPropertyItems(db::Connection& a, qint64 orgId, const QString& type);
// Replaces the unit's properties of the type with the given ids (runs in the caller's
// transaction, or in its own).
void writeUnitPropertyList(db::Connection& a, qint64 orgId, const QString& type,
                           const QList<int>& ids);
// The property ids (master_id) of a unit and type.
QList<int> unitPropertyIds(db::Connection& a, qint64 orgId, const QString& type);
// The centre type that makes a unit agricultural (an "organ" property).
constexpr int kAgriculturalOrgan = 2;

// P_Insert_B_Org_Cities_sp, B_All_Taghsimat_Keshvary_fnt and Fn_KX_orgProperties.
void registerUnitProcedures(db::ProcedureRegistry& registry);

} // namespace server
