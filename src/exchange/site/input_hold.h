#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace exchange
{

// While one lives, no click, key, wheel or touch reaches any window of the program, from the
// window system or posted: a copy that pumps events with its local transaction open lets
// paints and timers through, and nothing a user does then can write inside the transaction or
// start a command again. Holds nest; the input of the time is dropped, not replayed. A modal
// dialog that opens while the hold lives still takes its input, so it can be answered.
class UserInputHold : public QObject
{
public:
    UserInputHold();
    ~UserInputHold() override;
    UserInputHold(const UserInputHold&) = delete;
    UserInputHold& operator=(const UserInputHold&) = delete;

    // True while a hold lives.
    static bool active();
    // Lets input through to this window (and what it holds) as well.
    void allow(QWidget* window);
    // Lets input through to this window under every hold while it lives: the wait for a site,
    // whose one button only cancels the call.
    static void allowEverywhere(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_modalAtStart;
    QPointer<QWidget> m_allowed;
};

} // namespace exchange
