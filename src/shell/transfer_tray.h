#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

class QFrame;
class QLabel;
class QMainWindow;
class QSystemTrayIcon;
class QTimer;

namespace shell
{

// The main window's transfer icon (`TrayIcon` with its frame lists `TrayImageList` for
// receiving and `TrayImageList1` for sending) and its notice inside the window, which shows the
// same hint with the same frames, since a desktop may have no tray. Table copies reach it
// through the exchange's transfer tray (exchange::setTransferTray), which the main window sets.
class TransferTray : public QObject
{
    Q_OBJECT
public:
    explicit TransferTray(QMainWindow* host);
    ~TransferTray() override;

    // A run of several copies begins (BeginTransfer): active, with the hint, animated.
    void begin(const QString& hint);
    // One copy shows its hint with the frames of `images` (0 receiving, 1 sending).
    void show(const QString& hint, int images, bool animate);
    // The copy is over: the animation stops; outside a run the icon and notice go too.
    void stop();
    // The run is over (EndTransfer): inactive, hint cleared, the receiving frames restored.
    void end();

    bool active() const { return m_active; }
    bool animating() const;
    QString hint() const { return m_hint; }
    int images() const { return m_images; }
    // The notice inside the window, and its text.
    QFrame* notice() const { return m_notice; }
    QString noticeText() const;
    // The system tray's icon; null where the desktop has no tray.
    QSystemTrayIcon* trayIcon() const { return m_icon; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();
    void place();
    void deactivate();

    QMainWindow* m_host;
    QSystemTrayIcon* m_icon = nullptr;
    QFrame* m_notice = nullptr;
    QLabel* m_noticeIcon = nullptr;
    QLabel* m_noticeText = nullptr;
    QTimer* m_timer = nullptr;
    QList<QPixmap> m_frames[2];
    QString m_hint;
    int m_images = 0;
    int m_frame = 0;
    bool m_active = false;
    bool m_run = false;
};

} // namespace shell
