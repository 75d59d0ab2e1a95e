#pragma once

// What the Persian dialogs show and where, without widgets: button table, geometry of the message
// boxes, texts of the progress window.

#include <QFlags>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Bit order is the order the buttons are laid out in (right to left) and tabbed through.
enum class MsgDlgButton : unsigned {
    Yes = 1u << 0,
    No = 1u << 1,
    OK = 1u << 2,
    Cancel = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    All = 1u << 7,
    NoToAll = 1u << 8,
    YesToAll = 1u << 9,
    Help = 1u << 10,
};
Q_DECLARE_FLAGS(MsgDlgButtons, MsgDlgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgDlgButtons)

// Values as stored and compared by callers.
enum class ModalResult {
    None = 0,
    OK = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
    All = 8,
    NoToAll = 9,
    YesToAll = 10,
};

// The picture a button shows beside its caption.
enum class ButtonGlyph { Yes, No, OK, Cancel, Abort, Retry, Close, All, Help };

struct MessageButtonDef {
    MsgDlgButton button;
    QString name; // object name of the button
    QString caption;
    ButtonGlyph glyph;
    ModalResult result; // None: the button does not close the dialog
};

// The members of a button set in bit order.
QList<MessageButtonDef> messageButtons(MsgDlgButtons buttons);

// Size of the message text: maxWidth 0 lays each line out unbroken, otherwise the text wraps at
// maxWidth.
using TextMeasure = std::function<QSize(int maxWidth)>;

constexpr int kDialogButtonWidth = 100;
constexpr int kDialogButtonHeight = 25;
constexpr int kDialogButtonPitch = 110;
constexpr int kDialogIconSize = 32;
// Caption and borders of a dialog window, for the one rule that sets its outer height.
constexpr int kDialogFrameHeight = 30;

struct MessageDlgLayout {
    QSize client;
    QRect label;
    bool wrap = false;
    std::optional<QRect> icon;
    QList<QRect> buttons; // in bit order, the first one rightmost
};

MessageDlgLayout layoutMessageDlg(const TextMeasure& measure, int buttonCount, bool hasIcon,
                                  int screenWidth);

struct DetailsDlgLayout {
    QSize collapsed;
    QSize expanded;
    QRect label;
    bool wrap = false;
    QRect icon;
    QList<QRect> buttons; // in bit order, the first one rightmost
    QRect toggle;
    QRect memo;
};

DetailsDlgLayout layoutDetailsDlg(const TextMeasure& measure, int buttonCount, int screenWidth);

struct WaitProgressText {
    QString percent;
    QString timeLeft; // empty: the label keeps its text
};

WaitProgressText waitProgressText(int position, int maximum, qint64 elapsedMs);

// Initial texts of the progress window.
QString waitProgressWaitText();
QString waitProgressTimeText();
