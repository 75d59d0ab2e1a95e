#include "support/db_fixture.h"
#include "support/test_env.h"

#ifdef RZ_TEST_APP_LOOK
#include "widgets/app_look.h"
#endif

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef RZ_TEST_APP_LOOK
    // Windows are tested with the font, style and direction the program sets at start.
    setupApplicationLook();
#endif
    rztest::initTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // Without a server the PostgreSQL cases do not run at all: a fixture's own set-up would
    // otherwise go on after the skip without a database. The list of tests keeps them.
    if (!GTEST_FLAG_GET(list_tests) && !rztest::postgresConfigured() &&
        !rztest::postgresRequired()) {
        std::string filter = GTEST_FLAG_GET(filter);
        if (filter.find("PostgreSQL") != std::string::npos)
            std::printf("[  SKIPPED ] no PostgreSQL server configured (REZ_PG_HOST)\n");
        filter += filter.find('-') == std::string::npos ? "-*/PostgreSQL" : ":*/PostgreSQL";
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
