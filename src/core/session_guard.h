#pragma once

// The session's standing, re-read from the database at every read and write of a data set:
// the user is still there, still holds the session's region and, for a write, an active role
// of his still grants the window's unit of that write. Rights withdrawn while a window is open
// stop its next write (and the next read of the region) without the window asking.

#include "db/connection.h"

#include <optional>

class QObject;

namespace foundation
{

struct Session;

// The units a window's writes need: adding, editing, deleting a row (0: any user).
struct WriteUnits {
    int insert = 0;
    int edit = 0;
    int remove = 0;
};

// Declares the units of the writes made by the data sets under `owner` (its children, or theirs).
void setWriteUnits(QObject* owner, const WriteUnits& units);
// The units declared on the object or the nearest of its parents.
std::optional<WriteUnits> writeUnitsOf(const QObject* object);

// Throws Abort with the Persian reason unless the session's user is still there and holds the
// session's region and (a unit other than 0) the unit, as the database says now. The
// administrator and the maintenance login always stand.
// `reading` words the refusal for a read.
void checkSessionStanding(db::Connection& a, const Session& s, int unitCode = 0,
                          bool reading = false);

// Kept with the session's connection while the session runs (the main window makes it once the
// user is logged in): every data set on the connection asks it before it reads rows and before
// it writes one.
class SessionGuard : public db::ScopedData
{
public:
    SessionGuard(db::Connection& a, const Session& s);
    ~SessionGuard() override;
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;

    void checkRead() const;
    void checkWrite(int unitCode) const;

private:
    db::Connection& m_a;
    const Session& m_s;
};

// Gives the connection the guard of the session once (the main window, when the session starts);
// endSessionGuard frees it (the main window, before the connection goes).
void startSessionGuard(db::Connection& a, const Session& s);
void endSessionGuard(db::Connection& a);

} // namespace foundation
