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
// it writes one, and the connection itself before every statement that changes the database,
// whatever path runs it. A statement's unit is the one its kind needs (insert, edit, delete) of
// the window the user's last click or key went to. The standing is re-read once per user
// action: once a write of the action passed, its further statements run without a re-read.
// Every clone() of the connection carries a guard of its own, reading on the clone: a clone
// opened by this thread follows the user's actions as the connection does; one opened by another
// thread (a run in the background) writes for the action that started it.
class SessionGuard : public db::WriteGate
{
public:
    SessionGuard(db::Connection& a, const Session& s);
    ~SessionGuard() override;
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;

    // Always read afresh; a write that passes admits the rest of its action.
    void checkRead() const;
    void checkWrite(int unitCode) const;
    void beforeWrite(Kind kind) override;
    std::unique_ptr<db::WriteGate> gateForClone(db::Connection& clone) const override;

    // The units of the window the current user action went to, if it declares any (from any
    // thread).
    static std::optional<WriteUnits> actionUnits();
    // Times the standing was read from the database for a write (for tests of its cost).
    int writeReads() const { return m_writeReads; }

private:
    void admit(int unitCode) const;

    db::Connection& m_a;
    const Session& m_s;
    // Set for a clone of another thread: the units of the action that opened it.
    std::optional<std::optional<WriteUnits>> m_units;
    mutable quint64 m_admitted = 0; // the action whose writes passed
    mutable int m_writeReads = 0;
};

// Gives the connection the guard of the session once (the main window, when the session starts);
// endSessionGuard frees it (the main window, before the connection goes).
void startSessionGuard(db::Connection& a, const Session& s);
void endSessionGuard(db::Connection& a);

} // namespace foundation
