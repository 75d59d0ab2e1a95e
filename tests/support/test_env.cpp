/*
 * Puts the server's stored procedures in place for the tests.
 */
#include "support/test_env.h"

#include "server/common/procedures.h"

namespace rztest
{
void initTestEnvironment()
{
    server::registerProcedures();
}
} // namespace rztest
