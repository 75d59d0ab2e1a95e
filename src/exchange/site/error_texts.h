#pragma once

#include <QString>

namespace db
{
class Connection;
}

namespace exchange
{

// An error of the local database or of the site as a user reads it: the databases' English
// messages become Persian, and the names of tables (and of `table`'s columns) become their
// titles from the data dictionary. A text of no known form that still holds English becomes a
// Persian notice that the details are in the transfer log; the raw text belongs there only.
// Asks the dictionary, so it is called once no statement of the connection is open.
QString userErrorText(db::Connection& a, const QString& raw, const QString& table = QString());

// The table's title in the data dictionary (al_tables); empty when it has none.
QString dictionaryTableTitle(db::Connection& a, const QString& table);

// True when the text holds English words (two Latin words side by side).
bool holdsEnglish(const QString& text);

// Appends a line to the transfer log of errors (transfer_logs/errors.log in the user's data
// folder), where the raw texts of errors shown in Persian are kept.
void logErrorDetail(const QString& where, const QString& raw);

} // namespace exchange
