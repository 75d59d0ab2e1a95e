#pragma once

#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace letters
{

// A region's secretariat number counter (al_letter_mng) as the settings form edits it.
// Empty numbers are null.
struct LetterMngRow {
    QVariant id; // null for a counter not stored yet
    int systemId = 7;
    bool allSystems = true;
    bool automatic = true;
    QString pishnevis;
    QVariant serial;
    QVariant loadedSerial; // the serial as read; a save writes the serial only when it differs
    QVariant step;
    QVariant limit;
    QString pasnevis;
};

// The region's counter row: the row marked for all systems before the row of this system.
// A region without one gets a new row with both flags set.
LetterMngRow loadLetterMng(db::Connection& a, int regionId);

// Thrown when the serial was changed by the user but the counter moved on since it was read
// (numbers were drawn meanwhile): nothing is written.
struct CounterMoved {
    QVariant current; // the counter's serial now
};

// Stores the row as this system's counter of the region and returns it with its id. The
// serial is written only when it differs from the serial read, and then only while the
// counter still holds the serial read (one statement compares and sets), else CounterMoved.
// When the row cannot be stored as it is (another row of the region already holds this
// system), the region's row of this system is removed and the save repeated; a second
// failure throws.
LetterMngRow saveLetterMng(db::Connection& a, int regionId, LetterMngRow row);

} // namespace letters
