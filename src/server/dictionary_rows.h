#pragma once

#include <QList>

namespace db
{
class Connection;
}

namespace server
{

// A column's row of al_fields.
struct FieldDesc {
    const char16_t* name;
    const char16_t* title;
    const char16_t* type;
    int size = 0;
    int master = 0; // al_fields.id of the master key column
    bool identifier = false;
    bool hidden = false;
    const char16_t* sequence = u"";
};

// A table's row of al_tables with its columns.
struct TableDesc {
    int id;
    const char16_t* name;
    const char16_t* title;
    bool isReport;
    QList<FieldDesc> fields;
};

// Field ids are the table id times 100 plus the column's position, so masters can be named.
constexpr int fieldId(int table, int position)
{
    return table * 100 + position;
}

// Writes the table's al_tables row and its al_fields rows.
void describeTable(db::Connection& a, const TableDesc& t);

} // namespace server
