#pragma once

#include "exchange/site/input_hold.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QWidget;

namespace platform
{
class SiteCall;
}

namespace exchange
{

// While a site call waits on the program's main thread: after a moment a small window says so
// and offers "انصراف", which cancels the call; until the call ends, user input reaches nothing
// but that window.
class SiteWait : public QObject
{
public:
    explicit SiteWait(platform::SiteCall* call);
    ~SiteWait() override;
    SiteWait(const SiteWait&) = delete;
    SiteWait& operator=(const SiteWait&) = delete;

    // True where a wait can be shown: the main thread of a program with windows.
    static bool available();
    // How many waits the user has cancelled so far: a run of many calls that sees it grow
    // stops as a whole.
    static int cancels();
    // The object name of the window.
    static const char* windowName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWindow();

    platform::SiteCall* m_call;
    QTimer m_timer;
    QPointer<QWidget> m_window;
    std::optional<UserInputHold> m_hold;
};

} // namespace exchange
