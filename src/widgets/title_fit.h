#pragma once

class QObject;
class QWidget;

// Dialogs and child windows are widened, when they are shown, to hold their whole title
// beside the frame's buttons (a window whose contents are narrow would otherwise cut it).
void installTitleFit(QObject* application);

// The width a window needs for its title and the frame's icon and buttons.
int titleFitWidth(const QWidget* window);
