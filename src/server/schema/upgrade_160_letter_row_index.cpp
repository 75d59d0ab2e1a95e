#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// The rows of a unit's teaching group in a year, with what the need counts of them, read from
// indexes alone (the need of a letter row sums the other rows of its unit's group in the year).
void upgrade160LetterRowIndex(db::Connection& a)
{
    execAll(a, {QStringLiteral("DROP INDEX ix_b_sign_detail_org"),
                QStringLiteral("CREATE INDEX ix_b_sign_detail_org ON b_significations_detail "
                               "(org_id, train_group_id, hid, status_in_tovra, id, post_id, "
                               "start_date, end_date, train_field_id, hours)"),
                QStringLiteral("CREATE INDEX ix_b_sign_head_year ON b_significations_head "
                               "(id, year_id)")});
}

} // namespace server
