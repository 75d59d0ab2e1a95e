#pragma once

namespace rztest
{
// Once per test process: registers the stored procedures and fonts the tests rely on.
void initTestEnvironment();
} // namespace rztest
