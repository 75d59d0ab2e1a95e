#pragma once

#include <QString>
#include <functional>

class QWidget;
class QProgressDialog;

// Messages of the maintenance commands: right-to-left boxes with Persian buttons. They stand
// in for foundation's Persian dialogs until those exist, and keep the same calls.
namespace shell
{

enum class MessageKind { Information, Warning, Error, Confirmation };

void showMaintenanceMessage(QWidget* parent, const QString& text, MessageKind kind);

// The message with the technical text in a collapsed, left-to-right memo under it.
void showMaintenanceMessageWithDetails(QWidget* parent, const QString& text,
                                       const QString& details);

// A notice of the main window's tray icon (title, text).
using TrayNotice = std::function<void(const QString& title, const QString& text)>;

// A small progress window (not modal) for a known number of steps.
class WaitProgress
{
public:
    WaitProgress(QWidget* parent, int maximum);
    ~WaitProgress();
    WaitProgress(const WaitProgress&) = delete;
    WaitProgress& operator=(const WaitProgress&) = delete;
    void step();
    void close();

private:
    QProgressDialog* m_dialog;
};

} // namespace shell
