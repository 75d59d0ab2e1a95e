#pragma once

// Access units: the integer codes that actions, buttons and the add, edit and delete rights of
// data forms carry, checked against the user's roles.

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

namespace foundation
{

struct Session;

// Granted to the admin alone.
constexpr int AdminOnlyUnit = -100;
// A data form's add, edit and delete rights are its unit plus these.
constexpr int AddRightOffset = 500;
constexpr int EditRightOffset = 600;
constexpr int DeleteRightOffset = 700;
// System of the units that data forms register for themselves.
constexpr int FormUnitsSystemId = 4;

// -100 only for the admin; 0, the admin and the maintenance login always; otherwise the
// highest grant over the user's active roles of the unit with that code (an unregistered unit, or a
// null grant, refuses). No cache: every call asks the database.
bool HasAccess(db::Connection& a, const Session& s, int userId, int unitCode);
// The same for the session's user.
bool HasAccess(db::Connection& a, const Session& s, int unitCode);

// The command line asks to register the units of every data form that opens: its first
// argument (after the program) is exactly "InsertDB".
bool isInsertDbRun(const QStringList& arguments);

struct UnitRegistration {
    int parentId = 0;
    int code = 0;
    QString name;
};

// The add, edit and delete units of a form whose unit is formTag.
QList<UnitRegistration> dataRightUnits(int formTag);

// Adds the unit (id and code both its code) unless a unit with that id or code exists; true
// when a row was written.
bool registerUnit(db::Connection& a, const UnitRegistration& unit,
                  int systemId = FormUnitsSystemId);

struct DataRights {
    bool insert = true;
    bool edit = true;
    bool remove = true;
};

// What the user may do on the rows of a form with unit formTag.
DataRights dataRights(db::Connection& a, const Session& s, int formTag);

} // namespace foundation
