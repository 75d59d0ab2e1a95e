/*
 * Creates two more id/name code tables and describes them from a fixed list, under the dictionary
 * ids 946 and 947.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Unlike describeCodeList in the employee types step, the ids are written out here, so they are
// the same in each database. The size 200 repeats the VARCHAR(200) of the name columns created
// below.
const QList<DictTable>& codeTables()
{
    static const QList<DictTable> list = {
        {946,
         u"al_educational_fields",
         u"رشته هاي تحصيلي",
         {{u"id", u"كد", u"int"}, {u"name", u"رشته تحصيلي", u"string", 200, u"", true}}},
        {947,
         u"b_employee_fields",
         u"رشته هاي شغلي",
         {{u"id", u"كد", u"int"}, {u"name", u"رشته شغلي", u"string", 200, u"", true}}},
    };
    return list;
}

} // namespace

// Fields of study and job fields, the code tables the payroll files carry.
void upgrade075PayrollCodes(db::Connection& a)
{
    execAll(a, {
                   QStringLiteral("CREATE TABLE al_educational_fields (id INTEGER NOT NULL PRIMARY "
                                  "KEY, name VARCHAR(200) NOT NULL)"),
                   QStringLiteral("CREATE TABLE b_employee_fields (id INTEGER NOT NULL PRIMARY "
                                  "KEY, name VARCHAR(200) NOT NULL)"),
               });
    describeTables(a, codeTables());
}

} // namespace server
