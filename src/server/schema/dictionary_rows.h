#pragma once

#include <QList>

namespace db
{
class Connection;
}

namespace server
{

// One described column: Persian title, dictionary type word ("string", "int", "LongInt",
// "float", "bit", "memo", "datetime", "blob"), text size, the master key column it refers to as
// "table.column", whether it is part of a row's readable meaning, hidden, its id sequence, and
// a fixed dictionary id where other data refers to it (0: table id * 1000 + position).
struct DictField {
    const char16_t* name;
    const char16_t* title;
    const char16_t* type;
    int size = 0;
    const char16_t* master = u"";
    bool identifier = false;
    bool hidden = false;
    const char16_t* sequence = u"";
    int id = 0;
};

// One described table or view. `tovra` lists it in the system tables window, `isReport` in the
// search dialog's table list, `personneli` in the report generator's personnel tables.
struct DictTable {
    int id;
    const char16_t* name;
    const char16_t* title;
    QList<DictField> fields;
    bool tovra = true;
    bool isReport = false;
    bool personneli = false;
};

// A lookup of codes (id) and names (name).
DictTable codeListTable(int id, const char16_t* name, const char16_t* title,
                        const char16_t* nameTitle);

// Writes the dictionary rows of the tables, keeping what the database already holds: a table
// described under its name keeps its row and id, a column described under its name keeps its
// row; only what is missing is added. An id another row holds already gives way to the next
// free one. Master columns are resolved by name once every table is in.
void describeTables(db::Connection& a, const QList<DictTable>& tables);

} // namespace server
