/*
 * Creates the change log table and its index through execAll, with the key definition taken from
 * the dialect.
 */
#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// The change log of letter headers and rows (RecTableLog, showTableLogs).
void upgrade040TableLogs(db::Connection& a)
{
    const QString id = a.dialect().identityKey();
    // A logged row is named by table, key column and key value, without a foreign key; the index
    // finds it by table_name and table_id_val.
    execAll(a, {
                   QStringLiteral(
                       "CREATE TABLE al_table_logs (id %1, table_name VARCHAR(100) NOT NULL, "
                       "table_id_name VARCHAR(50) NOT NULL, table_id_val BIGINT NOT NULL, "
                       "log_type VARCHAR(50) NOT NULL, user_id INTEGER, "
                       "log_date TIMESTAMP NOT NULL)")
                       .arg(id),
                   QStringLiteral("CREATE INDEX ix_al_table_logs_row ON al_table_logs "
                                  "(table_name, table_id_val)"),
               });
}

} // namespace server
