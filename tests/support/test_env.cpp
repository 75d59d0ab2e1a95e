#include "support/test_env.h"

namespace rztest {
void initTestEnvironment() {}
} // namespace rztest
