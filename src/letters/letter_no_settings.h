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
    QVariant step;
    QVariant limit;
    QString pasnevis;
};

// The region's counter row: the row marked for all systems before the row of this system.
// A region without one gets a new row with both flags set.
LetterMngRow loadLetterMng(db::Connection& a, int regionId);

// Stores the row as this system's counter of the region and returns it with its id. When the
// row cannot be stored as it is (another row of the region already holds this system), the
// region's row of this system is removed and the save repeated; a second failure throws.
LetterMngRow saveLetterMng(db::Connection& a, int regionId, LetterMngRow row);

} // namespace letters
