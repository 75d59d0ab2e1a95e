/*
 * Resolves the screenshot folder and creates it on each call, so callers can write there at once.
 */
#include "support/shots.h"

#include "support/db_fixture.h"

#include <QDir>

namespace rztest
{
QString shotsDir()
{
    QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = testTempDir() + QStringLiteral("/shots");
    QDir().mkpath(dir);
    return dir + u'/';
}
} // namespace rztest
