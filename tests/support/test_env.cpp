#include "support/test_env.h"

#include "server/procedures.h"

namespace rztest {
void initTestEnvironment()
{
    server::registerProcedures();
}
} // namespace rztest
