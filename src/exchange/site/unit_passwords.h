#pragma once

// Site passwords of the region's units: generated, stored scrambled in b_orgs.pass, pushed to
// the central site and printed. The window is unit_passwords_form.h.

#include "db/rows.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace db
{
class Connection;
}

namespace exchange
{

// A new password: seven decimal digits from 1000000 to 9000000, from the system's secure
// random source.
QString newUnitPassword();
// The password as b_orgs.pass keeps it (the number-string scrambler, groups separated), and
// back; an empty or damaged value reads as empty.
QString storedUnitPassword(const QString& plain);
QString shownUnitPassword(const QVariant& stored);

// The region's alive, undivided units with name, school type, section, unit type and state
// set, by section name and code; columns id, name, section_name, pass, phone, address,
// status_id. With `onlyId` set, that unit alone.
db::Rows regionPasswordUnits(db::Connection& a, int regionId, int yearId,
                             const QVariant& onlyId = {});

// Gives each unit a new password, one statement per unit (units of another region or with a
// missing setting are left alone). step(k) after each unit. Returns the units written.
int generateUnitPasswords(db::Connection& a, int regionId, const QList<qint64>& unitIds,
                          const std::function<void(int)>& step = {});

// The site statement that sets a unit's stored password.
QString sitePasswordStatement(qint64 unitId, const QString& stored, int regionId);

// The letter text of the unit letters: passtext.txt beside the program, else in the user's
// data folder, else a line asking for that file.
QString unitPasswordLetterText();

// The two printed reports as HTML: the summary (units that are not annexes, each with its
// annexed and complex units) and one letter per unit.
QString unitPasswordSummaryHtml(db::Connection& a, const db::Rows& units, int regionId, int yearId);
QString unitPasswordLettersHtml(const db::Rows& units, const QString& letterText);

} // namespace exchange
