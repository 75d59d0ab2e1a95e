#pragma once

#include <QFrame>

class QLabel;
class QTimer;
class QToolButton;

// A notice shown inside a window, at its bottom left corner: a title line with its close button
// ("بستن"), and a text. It closes itself after a while (or when clicked); a new notice of the same
// window takes its place, so one is shown at a time. Its size follows its title and text, so
// neither is cut.
class WindowNotice : public QFrame
{
    Q_OBJECT

public:
    // The notice of `host` (made on first use) shows `title` and `text` for `ms` milliseconds.
    static WindowNotice* showIn(QWidget* host, const QString& title, const QString& text,
                                int ms = 10000);

    QString title() const;
    QString text() const;
    QToolButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    explicit WindowNotice(QWidget* host);
    void place();

    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QTimer* m_timer = nullptr;
    QToolButton* m_close = nullptr;
};
