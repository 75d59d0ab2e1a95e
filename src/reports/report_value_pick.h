#pragma once

#include <QString>

class QWidget;

namespace db
{
class Connection;
}

namespace reports
{

// The values of a coded field (one with a master field): SELECT DISTINCT over its master
// table, the identifier column as `title` and the master column as `code`. Every name comes
// from the dictionary, is checked as a plain name and quoted by the connection's dialect.
// Empty when the field is not coded, its master is unknown or a name is not plain.
QString codedValuesStatement(db::Connection& a, qint64 fieldId);

// True when the field has a master field: its condition values are picked, not typed.
bool isCodedField(db::Connection& a, qint64 fieldId);

// The value picker of both designers: the search dialog over codedValuesStatement, showing
// "کد" and "عنوان". True when the user took a row (a code 0 included); its code in `code`.
bool pickCodedValue(QWidget* parent, db::Connection& a, qint64 fieldId, const QString& preset,
                    QString* code);

} // namespace reports
