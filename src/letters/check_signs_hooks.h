#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QMdiArea;

namespace letters
{

// What the shell gives the batch check; every member may be left empty.
struct CheckSignsHooks {
    // The session's school-year guard: false when the year changed (the program is ending).
    std::function<bool()> ensureYearUnchanged;
    // A notice of the main window's tray icon.
    std::function<void(const QString& title, const QString& text)> trayNotice;
    // Opens the letter form on the person's letters of the year (a null code: the form's
    // default filter) and brings it to the front; false when the person has no letter.
    std::function<bool(const QVariant& personCode, int yearId)> openLetters;
    // The check window becomes a maximised child of this area; without one it is a window
    // of its own.
    QMdiArea* mdiArea = nullptr;
};

} // namespace letters
