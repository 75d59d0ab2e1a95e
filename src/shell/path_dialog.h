#pragma once

#include <QString>

class QWidget;

namespace shell
{

// The maintenance's file dialog: wide enough for every column of its list within a 1366x768
// screen, its folder box and name box reading left to right as paths do. Empty after cancel.
QString chooseMaintenanceFile(QWidget* parent, const QString& caption, const QString& start,
                              bool save);

} // namespace shell
