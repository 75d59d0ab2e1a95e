#include "db/connection.h"
#include "server/schema/schema.h"

namespace server
{

// Letter numbers written without the blank that ends a drawn number take it, so that every
// stored number has one form.
void upgrade361LetterNumberForm(db::Connection& a)
{
    execAll(a, {QStringLiteral("UPDATE b_significations_head SET letterno = TRIM(letterno) || ' ' "
                               "WHERE TRIM(letterno) <> '' AND letterno <> TRIM(letterno) || ' '"),
                QStringLiteral("UPDATE b_significations_head SET letterno = NULL "
                               "WHERE letterno IS NOT NULL AND TRIM(letterno) = ''")});
}

} // namespace server
