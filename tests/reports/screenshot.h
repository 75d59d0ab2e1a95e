#pragma once

// Saves a window's picture under REZ_SCREENSHOT_DIR when that is set.

#include <QDir>
#include <QWidget>

namespace rztest
{

inline void saveScreenshot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
}

} // namespace rztest
