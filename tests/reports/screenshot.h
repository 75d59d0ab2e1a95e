#pragma once

// Saves a window's picture into the tests' shots folder.

#include "support/shots.h"

#include <QWidget>

namespace rztest
{

inline void saveScreenshot(QWidget* w, const QString& name)
{
    w->grab().save(shotsDir() + name);
}

} // namespace rztest
