#pragma once

#include <QString>
#include <QVariantList>

class QWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

// The values of a coded field (one with a master field): SELECT DISTINCT over its master
// table, the identifier column as `title` and the master column as `code`, kept to the
// session's region as a report over the master table is. Every name comes from the
// dictionary, is checked as a plain name and quoted by the connection's dialect. Empty when
// the field is not coded, its master is unknown, a name is not plain, or the master is a
// table the session may not read (the users table, but for the administrator).
struct CodedValues {
    QString sql;
    QVariantList values;
};
CodedValues codedValuesStatement(db::Connection& a, const foundation::Session& s, qint64 fieldId);

// True when the field has a master field: its condition values are picked, not typed.
bool isCodedField(db::Connection& a, qint64 fieldId);

// The value picker of both designers: the search dialog over codedValuesStatement, showing
// "کد" and "عنوان". True when the user took a row (a code 0 included); its code in `code`.
bool pickCodedValue(QWidget* parent, db::Connection& a, const foundation::Session& s,
                    qint64 fieldId, const QString& preset, QString* code);

} // namespace reports
