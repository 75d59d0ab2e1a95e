#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace exchange
{

class TImportFieldList;

// One column of a map: fed by a layout field, a condition or default, or a sequence.
struct TImportMap {
    qint64 field_id = 0;
    QString field_name;
    // The layout field: its index in the field list, or its id for a list loaded by id.
    qint64 SchemaField = 0;
    // The stored layout field id (0 or below for a row without one).
    qint64 schema_field_id = 0;
    QString sequence;
    qint64 LastId = 0;
    QString condition;
    bool IsSequence = false;
};

// The columns of map `mapId`: its pairings in stored order, then the target table's
// sequence columns that no pairing names.
class TImportMapList
{
public:
    TImportMapList(db::Connection& a, bool byId, const TImportFieldList& fields, qint64 mapId);

    int size() const { return int(maps.size()); }
    const TImportMap& operator[](int i) const { return maps[i]; }

    QList<TImportMap> maps;
};

} // namespace exchange
