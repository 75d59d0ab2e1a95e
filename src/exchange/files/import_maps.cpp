/*
 * Loads a map's columns with two queries run in the constructor: the first reads the stored
 * pairings and collects their column ids, the second uses those ids to add only the sequence
 * columns still unclaimed.
 */
#include "exchange/files/import_maps.h"

#include "db/connection.h"
#include "db/rows.h"
#include "exchange/files/import_fields.h"

namespace exchange
{

TImportMapList::TImportMapList(db::Connection& a, bool byId, const TImportFieldList& fields,
                               qint64 mapId)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT mf.*, (SELECT field_name FROM al_fields WHERE id = mf.field_id) "
                       "AS field_name FROM al_import_map_fields mf WHERE mf.map_id = ? "
                       "ORDER BY mf.id"),
        {mapId});
    QVariantList named;
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        const qint64 schemaField = r.integer(QStringLiteral("schema_field_id"));
        const QString condition = r.text(QStringLiteral("condition"));
        // A row with neither source is also left out of `named`, so its column can still be filled
        // by its sequence below.
        if (schemaField <= 0 && condition.isEmpty()) continue;
        TImportMap m;
        m.field_id = r.integer(QStringLiteral("field_id"));
        m.field_name = r.text(QStringLiteral("field_name"));
        m.condition = condition;
        m.schema_field_id = schemaField;
        // A row without a layout field gets index 0; Run::prepareColumns() therefore also tests
        // for the "DEFAULT=" prefix before taking 0 as a default.
        m.SchemaField = byId ? schemaField : qMax(fields.indexOfId(schemaField), 0);
        maps.append(m);
        named.append(m.field_id);
    }
    // The leading -100 keeps NOT IN () from being empty; pairings of columns 7 and 9 give "-100,
    // ?, ?", bound after the map id.
    QString placeholders = QStringLiteral("-100");
    for (int i = 0; i < named.size(); ++i)
        placeholders += QStringLiteral(", ?");
    QVariantList params{mapId};
    params += named;
    const db::Rows sequences = a.query(
        QStringLiteral("SELECT * FROM al_fields WHERE table_id = (SELECT table_id FROM "
                       "al_import_maps WHERE id = ?) AND id NOT IN (%1) AND sequencename IS NOT "
                       "NULL ORDER BY id")
            .arg(placeholders),
        params);
    for (int i = 0; i < sequences.size(); ++i) {
        TImportMap m;
        m.field_id = sequences[i].integer(QStringLiteral("id"));
        m.field_name = sequences[i].text(QStringLiteral("field_name"));
        m.sequence = sequences[i].text(QStringLiteral("sequencename"));
        m.IsSequence = true;
        maps.append(m);
    }
}

} // namespace exchange
