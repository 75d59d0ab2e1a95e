/*
 * Extends a line edit with typing rules, completion on leaving, digit grouping and a record of
 * whether the value has changed. Key presses pass through the caller's hook and the kind filter
 * before the base class inserts them; focus changes switch the keyboard layout and complete the
 * text. Each text change runs through onTextChanged, which first reports the difference from the
 * starting value and then regroups the digits. Changes are reported only after the first show,
 * when the starting value is taken.
 */
#include "widgets/var_edit.h"

#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"

#include <QKeyEvent>
#include <QLocale>
#include <QProxyStyle>

namespace
{

// Draws no text cursor.
class NoCaretStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

TndVarEdit::TndVarEdit(QWidget* parent)
    : QLineEdit(parent), m_readOnlyColor(palette().color(QPalette::Button)),
      m_normalColor(palette().color(QPalette::Base))
{
    connect(this, &QLineEdit::textChanged, this, &TndVarEdit::onTextChanged);
}

platform::KeyboardLayout* TndVarEdit::keyboard() const
{
    return m_keyboard ? m_keyboard : foundation::applicationKeyboard();
}

QChar TndVarEdit::thousandSeparator() const
{
    // A locale without a group separator falls back to a comma; of a longer separator only the
    // first character is used.
    const QString sep = locale().groupSeparator();
    return sep.isEmpty() ? QChar(u',') : sep.at(0);
}

void TndVarEdit::setThousandMode(bool on)
{
    m_thousandMode = on;
    onTextChanged();
}

void TndVarEdit::setHiddenCaret(bool hidden)
{
    if (hidden == m_hiddenCaret) return;
    m_hiddenCaret = hidden;
    if (hidden) {
        // setStyle does not take ownership, so the edit is made the parent and the style dies with
        // it.
        auto* style = new NoCaretStyle;
        style->setParent(this);
        setStyle(style);
    } else {
        QStyle* own = style();
        setStyle(nullptr);
        // The style is taken off the edit before it is deleted, and the parent test spares a style
        // that the edit does not own, such as the application's.
        if (own && own->parent() == this) own->deleteLater();
    }
    update();
}

void TndVarEdit::setReadOnlyColor(const QColor& color)
{
    m_readOnlyColor = color;
    showReadOnlyColor();
}

QVariant TndVarEdit::Value() const
{
    if (KindType == ktInteger && m_thousandMode) return digitsOf(text());
    return text();
}

void TndVarEdit::SetValue(const QVariant& value)
{
    setText(value.toString());
}

QString TndVarEdit::CompressSpacing(const QString& text) const
{
    return ::CompressSpacing(text);
}

void TndVarEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    const bool printable = !enter && typed.size() == 1 && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable) {
        QChar c = typed.at(0);
        if (OnBeforeKeyPress) OnBeforeKeyPress(c);
        // The hook has already run, so the filter judges the character it put in. Accepting the
        // event keeps a refused key from reaching the parent widget.
        if (c.isNull() || (CheckKey && !varEditAccepts(KindType, c, text()))) {
            event->accept();
            return;
        }
        if (c != typed.at(0)) {
            // The base class inserts the text of the event, so a replaced character needs an event
            // of its own; its accepted state is copied back for the caller.
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(c),
                              event->isAutoRepeat(), event->count());
            QLineEdit::keyPressEvent(&changed);
            event->setAccepted(changed.isAccepted());
            return;
        }
    }
    if (enter && EnterAsTab) {
        focusNextChild();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TndVarEdit::focusInEvent(QFocusEvent* event)
{
    if (ClearOnEnter) clear();
    if (platform::KeyboardLayout* kb = keyboard(); kb && LanguageOnEnter != Default)
        kb->activate(LanguageOnEnter == English ? platform::KeyboardLanguage::Latin
                                                : platform::KeyboardLanguage::Persian);
    QLineEdit::focusInEvent(event);
}

void TndVarEdit::focusOutEvent(QFocusEvent* event)
{
    if (CompressOnExit) setText(CompressSpacing(text()));
    if (KindType == ktDate && RenderOnExit) {
        // The base handler emits editingFinished, so its listeners get a date as it was typed and
        // a float, in the branch below, already completed.
        QLineEdit::focusOutEvent(event);
        setText(completeJalaliDateText(text(), YearAutoComplete));
        return;
    }
    if (KindType == ktFloat && AutoComplete) {
        const QString completed = completeFloatText(text(), m_digitFloat, BlankAutoComplete);
        // An unchanged text is not set again, since setText clears the undo history.
        if (completed != text()) setText(completed);
    }
    QLineEdit::focusOutEvent(event);
}

void TndVarEdit::showEvent(QShowEvent* event)
{
    // Only the first show takes the starting value; hiding and showing again keeps it. The normal
    // colour is read again here, so a palette set after construction counts.
    if (!m_started) {
        m_started = true;
        m_startValue = Value().toString();
        m_normalColor = palette().color(QPalette::Base);
        showReadOnlyColor();
    }
    QLineEdit::showEvent(event);
}

void TndVarEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ReadOnlyChange) showReadOnlyColor();
    QLineEdit::changeEvent(event);
}

void TndVarEdit::showReadOnlyColor()
{
    if (!ReadOnlyColorShow) return;
    QPalette p = palette();
    p.setColor(QPalette::Base, isReadOnly() ? m_readOnlyColor : m_normalColor);
    setPalette(p);
}

void TndVarEdit::onTextChanged()
{
    // Stops the setText below from reporting the change a second time and grouping again.
    if (m_rewriting) return;
    if (m_started) {
        m_changed =
            varEditValueDiffers(m_startValue, Value().toString(), Sensibility == smSensitive);
        if (OnChangedValue) OnChangedValue(this, m_changed);
    }
    if (KindType == ktInteger && m_thousandMode) {
        const QString grouped = thousandGroupedText(text(), thousandSeparator());
        if (grouped == text()) return;
        // The cursor keeps its distance from the end, as separators shift the characters before
        // it. With a comma, "1234" and the cursor at 1 give a distance of 3, so in "1,234" it
        // lands at 5 - 3 = 2, still before the 2.
        const int fromEnd = int(text().size()) - cursorPosition();
        m_rewriting = true;
        setText(grouped);
        setCursorPosition(qMax(0, int(grouped.size()) - fromEnd));
        m_rewriting = false;
    }
}
