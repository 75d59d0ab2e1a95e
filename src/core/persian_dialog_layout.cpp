/*
 * Computes the button sets, rectangles and texts of the dialogs as plain values. Both box layouts
 * measure the text unbroken first, let fitLabel choose the client width, and measure again only
 * when the text has to wrap. Label, icon and buttons are placed from that width, so it must be
 * settled before them. Index 0 of a button list is the rightmost button.
 */
#include "core/persian_dialog_layout.h"

#include "core/text_utils.h"

QList<MessageButtonDef> messageButtons(MsgDlgButtons buttons)
{
    // The rows follow the bit order of MsgDlgButton, and the loop below walks them in that order,
    // so the row order here decides the order of the result.
    static const QList<MessageButtonDef> all = {
        {MsgDlgButton::Yes, QStringLiteral("Yes"), QStringLiteral("بلي"), ButtonGlyph::Yes,
         ModalResult::Yes},
        {MsgDlgButton::No, QStringLiteral("No"), QStringLiteral("خير"), ButtonGlyph::No,
         ModalResult::No},
        {MsgDlgButton::OK, QStringLiteral("OK"), QStringLiteral("تاييد"), ButtonGlyph::OK,
         ModalResult::OK},
        {MsgDlgButton::Cancel, QStringLiteral("Cancel"), QStringLiteral("انصراف"),
         ButtonGlyph::Cancel, ModalResult::Cancel},
        {MsgDlgButton::Abort, QStringLiteral("Abort"), QStringLiteral("لغو"), ButtonGlyph::Abort,
         ModalResult::Abort},
        {MsgDlgButton::Retry, QStringLiteral("Retry"), QStringLiteral("تلاش"), ButtonGlyph::Retry,
         ModalResult::Retry},
        {MsgDlgButton::Ignore, QStringLiteral("Ignore"), QStringLiteral("ناديد"),
         ButtonGlyph::Close, ModalResult::Ignore},
        {MsgDlgButton::All, QStringLiteral("All"), QStringLiteral("همه"), ButtonGlyph::All,
         ModalResult::All},
        {MsgDlgButton::NoToAll, QStringLiteral("NoToAll"), QStringLiteral("خير براي همه"),
         ButtonGlyph::No, ModalResult::NoToAll},
        {MsgDlgButton::YesToAll, QStringLiteral("YesToAll"), QStringLiteral("بلي براي همه"),
         ButtonGlyph::Yes, ModalResult::YesToAll},
        {MsgDlgButton::Help, QStringLiteral("Help"), QStringLiteral("راهنما"), ButtonGlyph::Help,
         ModalResult::None},
    };
    QList<MessageButtonDef> chosen;
    for (const auto& def : all) {
        if (buttons.testFlag(def.button)) chosen.append(def);
    }
    return chosen;
}

namespace
{

struct LabelFit {
    int clientWidth;
    bool wrap;
    int maxLabelWidth;
};

// A label wider than the client gets the client widened to fit it, up to half the screen; past
// that it wraps within half the screen.
LabelFit fitLabel(int clientWidth, int labelWidth, int screenWidth)
{
    // Two buttons start the message box at 2 * 110 + 90 = 310. On a 1920 pixel screen a 200 pixel
    // label needs 300 and keeps 310, a 500 pixel label widens the client to 600, and a 900 pixel
    // label would need 1000, more than the half screen of 960, so it wraps at 960 - 120 = 840.
    if (clientWidth >= labelWidth + 100) return {clientWidth, false, 0};
    const int halfScreen = screenWidth / 2;
    if (halfScreen < labelWidth + 100) return {halfScreen, true, halfScreen - 120};
    return {labelWidth + 100, false, 0};
}

// The label's right edge keeps 70 pixels free at the right for the icon.
QRect labelRect(const LabelFit& fit, const QSize& text, int top)
{
    // 50 + (halfScreen - 120) ends at halfScreen - 70, the same right edge as an unwrapped label
    // gets.
    if (fit.wrap) return QRect(50, top, fit.maxLabelWidth, text.height());
    return QRect(fit.clientWidth - 70 - text.width(), top, text.width(), text.height());
}

} // namespace

MessageDlgLayout layoutMessageDlg(const TextMeasure& measure, int buttonCount, bool hasIcon,
                                  int screenWidth)
{
    MessageDlgLayout layout;
    QSize text = measure(0);
    const LabelFit fit = fitLabel(buttonCount * kDialogButtonPitch + 90, text.width(), screenWidth);
    int clientHeight = text.height() + 80;
    // This puts the buttons at text height + 30, 10 pixels below a label that starts at 20.
    int buttonTop = clientHeight - 50;
    if (fit.wrap) {
        // The first measurement was of unbroken lines, so the height has to be taken again at the
        // wrap width before anything is placed under the label.
        text = measure(fit.maxLabelWidth);
        clientHeight = text.height() + 120 - kDialogFrameHeight;
        buttonTop = text.height() + 45;
    }
    layout.client = QSize(fit.clientWidth, clientHeight);
    layout.wrap = fit.wrap;
    layout.label = labelRect(fit, text, 20);
    if (hasIcon) layout.icon = QRect(fit.clientWidth - 40, 10, kDialogIconSize, kDialogIconSize);

    // Integer division truncates towards zero, as the row is centred.
    const int margin = (fit.clientWidth - buttonCount * kDialogButtonPitch + 10) / 2;
    // The + 10 in the margin takes back the gap that the pitch adds after the last button. Two
    // buttons in a client of 310 give a margin of (310 - 220 + 10) / 2 = 50 and left edges of 160
    // and 50.
    int left = fit.clientWidth - margin - kDialogButtonWidth;
    for (int i = 0; i < buttonCount; ++i, left -= kDialogButtonPitch)
        layout.buttons.append(QRect(left, buttonTop, kDialogButtonWidth, kDialogButtonHeight));
    return layout;
}

DetailsDlgLayout layoutDetailsDlg(const TextMeasure& measure, int buttonCount, int screenWidth)
{
    DetailsDlgLayout layout;
    QSize text = measure(0);
    const LabelFit fit = fitLabel(700, text.width(), screenWidth);
    if (fit.wrap) text = measure(fit.maxLabelWidth);
    layout.wrap = fit.wrap;
    layout.label = labelRect(fit, text, 10);
    layout.icon = QRect(fit.clientWidth - 40, 10, kDialogIconSize, kDialogIconSize);

    // A label of more than one line pushes the buttons and the memo down instead of running
    // into them.
    const int shift = qMax(0, layout.label.bottom() + 1 + 5 - 45);
    // The shift is 0 while the label is at most 30 pixels high (10 + 30 + 5 = 45). A label 60 high
    // gives 30, so the buttons move to 75 and the two heights become 110 and 200.
    layout.collapsed = QSize(fit.clientWidth, 80 + shift);
    layout.expanded = QSize(fit.clientWidth, 170 + shift);
    const int top = 45 + shift;
    for (int i = 0; i < buttonCount; ++i) {
        // The row is anchored at the left, not centred: three buttons stand at 270, 160 and 50.
        // The toggle fills the 25 pixels before the last one.
        const int left = 50 + (buttonCount - 1 - i) * kDialogButtonPitch;
        layout.buttons.append(QRect(left, top, kDialogButtonWidth, kDialogButtonHeight));
    }
    layout.toggle = QRect(25, top, 25, 25);
    layout.memo = QRect(10, 90 + shift, fit.clientWidth - 25, 70);
    return layout;
}

WaitProgressText waitProgressText(int position, int maximum, qint64 elapsedMs)
{
    WaitProgressText text;
    // The cast keeps the division from truncating to 0 before the end, and a maximum of 0 gives 0
    // percent instead of a division by zero.
    const qint64 percent = maximum != 0 ? roundHalfEven(double(position) / maximum * 100.0) : 0;
    text.percent = QStringLiteral("كمي صبر كنيد ... %") + QString::number(percent);
    const double elapsed = elapsedMs / 1000.0;
    // Assumes a steady pace: 30 of 120 after 10 seconds gives a total of 40, so 30 seconds are
    // left. At position 0 there is no pace to go by, and timeLeft stays empty.
    const double total = position > 0 ? elapsed / position * maximum : 0.0;
    if (total > 0) {
        text.timeLeft = QStringLiteral("زمان تقريبي باقي مانده: ") +
                        QString::number(roundHalfEven(total - elapsed)) + QStringLiteral(" ثانيه ");
    }
    return text;
}

QString waitProgressWaitText()
{
    return QStringLiteral("...کمي صبر کنيد");
}

QString waitProgressTimeText()
{
    return QStringLiteral("زمان تقريبي باقي مانده");
}
