/*
 * Builds modal message, details and input boxes and a small progress window. The boxes share one
 * dialog class, whose run() centres the window and blocks until a ModalResult is known. For the
 * message and details boxes a layout function measures the text label through a callback and
 * returns rectangles, which the label, icon and buttons then take; the input box uses fixed
 * positions. The progress window is not modal: the caller steps its bar, the bar's valueChanged
 * signal refreshes the labels, and the time left is worked out from one clock shared by the
 * process.
 */
#include "widgets/persian_dialogs.h"

#include "widgets/persian_font.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace
{

// A fixed-size right-to-left dialog whose exec() returns a ModalResult; Escape and the close
// box give Cancel.
class PersianDialog : public QDialog
{
public:
    PersianDialog()
        : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    {
        setLayoutDirection(Qt::RightToLeft);
        setFont(persianFont());
        setWindowTitle(QGuiApplication::applicationDisplayName());
    }

    // QDialog sends both Escape and the close box here. Without the override exec() would return
    // QDialog::Rejected, whatever value Cancel has.
    void reject() override { done(int(ModalResult::Cancel)); }

    // The client size has to be set before this call, because centring works from the current
    // rect().
    ModalResult run()
    {
        centreOnScreen();
        return ModalResult(exec());
    }

    void setClientSize(const QSize& size) { setFixedSize(size); }
    void setInitialFocus(QWidget* widget) { initialFocus_ = widget; }

protected:
    // The focus is set after the base class has handled the event; a null widget leaves the choice
    // to Qt. An auto-default push button that gets the focus also becomes the default one, so this
    // decides what Enter presses.
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (initialFocus_) initialFocus_->setFocus(Qt::OtherFocusReason);
    }

private:
    // For an available area of 1920 x 1040 at the origin and a 240 x 120 dialog the centres are
    // (959, 519) and (119, 59), so the dialog moves to (840, 460). rect() leaves out the window
    // frame, so the title bar is not counted.
    void centreOnScreen()
    {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    QWidget* initialFocus_ = nullptr;
};

// The full width of the primary screen, task bar area included, for the layout functions; 1024
// stands in when there is no screen.
int screenWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
}

// Without a default case the compiler can warn about an enumerator that has no case here, while
// the last return still gives such a value the OK icon.
QStyle::StandardPixmap glyphPixmap(ButtonGlyph glyph)
{
    switch (glyph) {
    case ButtonGlyph::Yes:
        return QStyle::SP_DialogYesButton;
    case ButtonGlyph::No:
        return QStyle::SP_DialogNoButton;
    case ButtonGlyph::OK:
        return QStyle::SP_DialogOkButton;
    case ButtonGlyph::Cancel:
        return QStyle::SP_DialogCancelButton;
    case ButtonGlyph::Abort:
        return QStyle::SP_DialogAbortButton;
    case ButtonGlyph::Retry:
        return QStyle::SP_DialogRetryButton;
    case ButtonGlyph::Close:
        return QStyle::SP_DialogCloseButton;
    case ButtonGlyph::All:
        return QStyle::SP_DialogYesToAllButton;
    case ButtonGlyph::Help:
        return QStyle::SP_DialogHelpButton;
    }
    return QStyle::SP_DialogOkButton;
}

// Empty for Custom. The callers treat that differently: the message box leaves the icon out, the
// details box falls back to the critical one.
std::optional<QStyle::StandardPixmap> typeIcon(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MsgDlgType::Error:
        return QStyle::SP_MessageBoxCritical;
    case MsgDlgType::Information:
        return QStyle::SP_MessageBoxInformation;
    case MsgDlgType::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case MsgDlgType::Custom:
        break;
    }
    return std::nullopt;
}

// The message's label. A right-to-left line that ends in blanks is drawn without them: the
// platform sets such a line off by the blanks' width past the label's right edge, so that its
// first letter would be cut. The text itself stays as given.
class MessageLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting, so only plain text appears, no pixmap or rich text. Each
    // line is trimmed by itself: "abc  \nde " is drawn as "abc\nde". text() and the size hints
    // still include the blanks, so measuring is not affected.
    void paintEvent(QPaintEvent*) override
    {
        QStringList lines = text().split(u'\n');
        for (QString& line : lines) {
            qsizetype end = line.size();
            while (end > 0 && line.at(end - 1).isSpace())
                --end;
            line.truncate(end);
        }
        QPainter painter(this);
        // visualAlignment() mirrors the left alignment set by messageLabel, so that in a
        // right-to-left dialog the text is drawn from the right edge.
        int flags = QStyle::visualAlignment(layoutDirection(), alignment());
        if (wordWrap()) flags |= Qt::TextWordWrap;
        style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(),
                              lines.join(u'\n'), foregroundRole());
    }
};

QLabel* messageLabel(QWidget* parent, const QString& text)
{
    auto* label = new MessageLabel(parent);
    // QLabel would otherwise detect markup in a message and size the label for rich text, while
    // paintEvent draws the characters as they are.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(text);
    return label;
}

// Unbroken lines for maxWidth 0, else wrapped at maxWidth.
TextMeasure measureLabel(QLabel* label)
{
    // Measuring changes the label: the word wrap set by the last call stays on, and paintEvent
    // draws with it. The label is held by pointer and has to outlive the returned function.
    return [label](int maxWidth) {
        if (maxWidth <= 0) {
            label->setWordWrap(false);
            return label->sizeHint();
        }
        label->setWordWrap(true);
        return QSize(maxWidth, label->heightForWidth(maxWidth));
    };
}

void addIcon(QWidget* parent, QStyle::StandardPixmap icon, const QRect& rect)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QStringLiteral("Image"));
    // pixmap() may give a smaller picture than asked for; the label keeps the whole rectangle all
    // the same.
    image->setPixmap(parent->style()->standardIcon(icon).pixmap(rect.size()));
    image->setGeometry(rect);
}

// Buttons in bit order at the given places; those with a result close the dialog with it.
QList<QPushButton*> addButtons(PersianDialog* dialog, const QList<MessageButtonDef>& defs,
                               const QList<QRect>& places)
{
    // Definitions and places are paired by index, so there must be at least one place for each
    // definition. The returned list keeps that order, and showMessageDlg relies on it to find a
    // button through its definition.
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < defs.size(); ++i) {
        const MessageButtonDef& def = defs[i];
        auto* button = new QPushButton(def.caption, dialog);
        button->setObjectName(def.name);
        button->setIcon(dialog->style()->standardIcon(glyphPixmap(def.glyph)));
        button->setGeometry(places[i]);
        if (def.result != ModalResult::None) {
            const ModalResult result = def.result;
            QObject::connect(button, &QPushButton::clicked, dialog,
                             [dialog, result] { dialog->done(int(result)); });
        }
        buttons.append(button);
    }
    return buttons;
}

} // namespace

namespace
{

// Which button a question opens on.
enum class OpenOn { First, Cancel, Refusal };

// The order of steps matters: the label must exist before the layout can measure it, the buttons
// need the layout's rectangles, and the client size is final only when the extra button height is
// known.
ModalResult showMessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                           int helpContext, OpenOn openOn, const QString& caption)
{
    PersianDialog dialog;
    if (!caption.isEmpty()) dialog.setWindowTitle(caption);
    dialog.setProperty("helpContext", helpContext);

    QLabel* label = messageLabel(&dialog, text);
    const QList<MessageButtonDef> defs = messageButtons(buttons);
    const std::optional<QStyle::StandardPixmap> icon = typeIcon(type);
    const MessageDlgLayout layout =
        layoutMessageDlg(measureLabel(label), int(defs.size()), icon.has_value(), screenWidth());

    label->setGeometry(layout.label);
    if (icon) addIcon(&dialog, *icon, *layout.icon);
    const QList<QPushButton*> created = addButtons(&dialog, defs, layout.buttons);
    // The program's font may need taller buttons than the layout gives: they grow downwards,
    // and the window with them.
    int taller = 0;
    // The largest shortfall is given to every button, so buttons of equal height stay equal. A
    // hint of 31 against a height of 25 makes each button and the window 6 taller; starting from
    // 0, a smaller hint never shrinks them.
    for (QPushButton* b : created)
        taller = qMax(taller, b->sizeHint().height() - b->height());
    for (QPushButton* b : created)
        b->resize(b->width(), b->height() + taller);
    dialog.setClientSize(layout.client + QSize(0, taller));

    QPushButton* first = created.isEmpty() ? nullptr : created.first();
    const auto firstOf = [&](MsgDlgButton button) -> QPushButton* {
        for (qsizetype i = 0; i < defs.size(); ++i)
            if (defs[i].button == button) return created[i];
        return nullptr;
    };
    // Cancel is looked up by its glyph here, not by its button value as in the refusal case, so
    // the first button drawn with that glyph is taken. Without one the first button keeps the
    // focus.
    if (openOn == OpenOn::Cancel) {
        for (qsizetype i = 0; i < defs.size(); ++i) {
            if (defs[i].glyph == ButtonGlyph::Cancel) {
                first = created[i];
                break;
            }
        }
    } else if (openOn == OpenOn::Refusal) {
        // A set with neither of the two, such as OK alone, keeps the focus on its first button.
        if (QPushButton* no = firstOf(MsgDlgButton::No))
            first = no;
        else if (QPushButton* cancel = firstOf(MsgDlgButton::Cancel))
            first = cancel;
    }
    dialog.setInitialFocus(first);
    return dialog.run();
}

} // namespace

// focusCancel only moves the initial focus; the buttons and their results stay the same.
ModalResult PersianMessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                              int helpContext, bool focusCancel, const QString& caption)
{
    return showMessageDlg(text, type, buttons, helpContext,
                          focusCancel ? OpenOn::Cancel : OpenOn::First, caption);
}

ModalResult PersianRemovalDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                              const QString& caption)
{
    return showMessageDlg(text, type, buttons, 0, OpenOn::Refusal, caption);
}

// Anything but Yes counts as a refusal: No gives false, and so do Escape and the close box, which
// end the dialog with Cancel.
bool AskBeforeRemoving(const QString& text, MsgDlgType type)
{
    return PersianRemovalDlg(text, type) == ModalResult::Yes;
}

void ShowPersianMessage(const QString& text)
{
    PersianMessageDlg(text, MsgDlgType::Information, MsgDlgButton::OK);
}

// The result is dropped, so this suits only button sets whose answer does not matter to the
// caller.
void ShowPersianMessageButtons(const QString& text, MsgDlgButtons buttons)
{
    PersianMessageDlg(text, MsgDlgType::Information, buttons);
}

// The memo gets its place once and is never hidden or moved afterwards; showing and hiding the
// details is done only by resizing the window, which opens at the collapsed size.
ModalResult ShowMessageWithDetails(const QString& message, const QString& details,
                                   MsgDlgButtons buttons, MsgDlgType type)
{
    PersianDialog dialog;
    QLabel* label = messageLabel(&dialog, message);
    const QList<MessageButtonDef> defs = messageButtons(buttons);
    const DetailsDlgLayout layout =
        layoutDetailsDlg(measureLabel(label), int(defs.size()), screenWidth());

    dialog.setClientSize(layout.collapsed);
    label->setGeometry(layout.label);
    addIcon(&dialog, typeIcon(type).value_or(QStyle::SP_MessageBoxCritical), layout.icon);
    const QList<QPushButton*> created = addButtons(&dialog, defs, layout.buttons);

    auto* toggle = new QPushButton(QStringLiteral("»"), &dialog);
    toggle->setObjectName(QStringLiteral("showdetail"));
    // Keeps the toggle from becoming the default button when it gets the focus, as Qt otherwise
    // does with push buttons in a dialog.
    toggle->setAutoDefault(false);
    toggle->setGeometry(layout.toggle);

    auto* memo = new QPlainTextEdit(details, &dialog);
    memo->setObjectName(QStringLiteral("details"));
    // The memo would inherit the dialog's right-to-left direction, which does not suit technical
    // text. Long lines are not wrapped but scrolled sideways.
    memo->setLayoutDirection(Qt::LeftToRight);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setGeometry(layout.memo);

    // The state is read from the window's size instead of a flag: the collapsed size expands, any
    // other collapses, so the two sizes must differ. The dialog may be held by reference because
    // it outlives exec(); the layout is copied.
    QObject::connect(toggle, &QPushButton::clicked, &dialog, [&dialog, toggle, layout] {
        const bool collapse = dialog.size() != layout.collapsed;
        dialog.setClientSize(collapse ? layout.collapsed : layout.expanded);
        toggle->setText(collapse ? QStringLiteral("»") : QStringLiteral("«"));
    });
    dialog.setInitialFocus(created.isEmpty() ? nullptr : created.first());
    return dialog.run();
}

bool PersianInputQuery(const QString& caption, const QString& prompt, QString& value)
{
    PersianDialog dialog;
    dialog.setWindowTitle(caption);
    dialog.setClientSize(QSize(240, 120));

    auto* label = messageLabel(&dialog, prompt);
    label->setWordWrap(true);
    label->setGeometry(15, 25, 210, 24);

    auto* edit = new QLineEdit(value, &dialog);
    edit->setObjectName(QStringLiteral("edit"));
    // Qt cuts a longer initial text to this length too, so accepting it untouched returns the
    // shortened text.
    edit->setMaxLength(255);
    edit->setGeometry(15, 50, 210, 24);
    // With the old value selected, the first key typed replaces it.
    edit->selectAll();

    auto* accept = new QPushButton(QStringLiteral("قبول"), &dialog);
    accept->setObjectName(QStringLiteral("OK"));
    // Enter in the line edit presses this button. The cancel button gives up auto-default below,
    // so that it does not take over this role when it gets the focus.
    accept->setDefault(true);
    accept->setGeometry(15, 85, 75, kDialogButtonHeight);
    QObject::connect(accept, &QPushButton::clicked, &dialog,
                     [&dialog] { dialog.done(int(ModalResult::OK)); });

    auto* cancel = new QPushButton(QStringLiteral("انصراف"), &dialog);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    cancel->setGeometry(150, 85, 75, kDialogButtonHeight);
    // reject() is virtual, so this reaches PersianDialog's override and run() returns Cancel.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    dialog.setInitialFocus(edit);
    if (dialog.run() != ModalResult::OK) return false;
    // Reached only after OK. An empty text is accepted like any other, so true does not mean that
    // something was typed.
    value = edit->text();
    return true;
}

namespace
{
// Created on first use and not valid until CreateWaitProgress starts it. A progress window that is
// already open measures from the newest start as well.
QElapsedTimer& waitProgressClock()
{
    static QElapsedTimer clock;
    return clock;
}
} // namespace

QProgressBar* CreateWaitProgress(int maximum, QWidget* owner)
{
    // Qt::Window keeps the form a window of its own even with an owner. CloseWaitProgress depends
    // on that: window() of the bar stops at this form and does not reach the owner's window.
    // Deleting the owner frees the form and the bar too.
    auto* form =
        new QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    form->setObjectName(QStringLiteral("WaitProgress"));
    form->setLayoutDirection(Qt::RightToLeft);
    form->setFont(persianFont());
    form->setFixedSize(200, 80);

    auto* panel = new QFrame(form);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(form->rect());

    const auto addLabel = [panel](int tag, int top, const QString& text) {
        auto* label = new QLabel(text, panel);
        label->setObjectName(QStringLiteral("label%1").arg(tag));
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(10, top, 180, 18);
        return label;
    };
    // The second label stands a little higher than on a Tahoma screen, so that the taller
    // Persian line clears the bar.
    QLabel* percent = addLabel(1, 12, waitProgressWaitText());
    QLabel* timeLeft = addLabel(2, 36, waitProgressTimeText());

    auto* bar = new QProgressBar(panel);
    bar->setGeometry(10, 55, 180, 16);
    bar->setTextVisible(false);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Base, Qt::white);
    bar->setPalette(palette);
    // A maximum of 0 gives the range 0 to 0, which QProgressBar shows as a busy indicator without
    // steps.
    bar->setRange(0, maximum);
    bar->setValue(0);
    // Connected after the first value, so the labels keep their initial texts until a step.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar, percent, timeLeft](int position) {
        // Runs inside the caller's setValue(), and only when the value really changes. An empty
        // estimate leaves the last time text standing.
        const WaitProgressText text =
            waitProgressText(position, bar->maximum(), waitProgressClock().elapsed());
        percent->setText(text.percent);
        if (!text.timeLeft.isEmpty()) timeLeft->setText(text.timeLeft);
        // Lets the new texts be painted while the caller's work holds up the event loop. Other
        // pending events are delivered as well, so slots may run in the middle of a setValue()
        // call.
        QCoreApplication::processEvents();
    });

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    form->show();
    // Paints at once, since the caller may start its work without returning to the event loop.
    form->repaint();
    // Started last, so that building and showing the window does not count as working time.
    waitProgressClock().start();
    return bar;
}

// Deletes the whole form with its labels and the bar, so the caller's pointer is dangling
// afterwards; null is ignored. The deletion is immediate, so it must not be done from a slot of
// the bar's own signals.
void CloseWaitProgress(QProgressBar* progress)
{
    if (progress) delete progress->window();
}
