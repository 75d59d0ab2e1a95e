#include "widgets/keyboard_layout.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTextEdit>
#include <QWidget>

namespace platform
{
namespace
{

// Latin key text -> the character of the standard Persian layout on that key.
// Yeh is U+064A and not U+06CC, and kaf U+0643 and not U+06A9: the letters the
// stored data and its Windows-1256 files use. The digit row is left as typed, since dates and
// numbers are entered with Latin digits everywhere.
struct KeyPair {
    char16_t latin;
    char16_t persian;
};
constexpr KeyPair kPersianKeys[] = {
    // unshifted letters
    {u'q', u'\u0636'},
    {u'w', u'\u0635'},
    {u'e', u'\u062B'},
    {u'r', u'\u0642'},
    {u't', u'\u0641'},
    {u'y', u'\u063A'},
    {u'u', u'\u0639'},
    {u'i', u'\u0647'},
    {u'o', u'\u062E'},
    {u'p', u'\u062D'},
    {u'[', u'\u062C'},
    {u']', u'\u0686'},
    {u'a', u'\u0634'},
    {u's', u'\u0633'},
    {u'd', u'\u064A'},
    {u'f', u'\u0628'},
    {u'g', u'\u0644'},
    {u'h', u'\u0627'},
    {u'j', u'\u062A'},
    {u'k', u'\u0646'},
    {u'l', u'\u0645'},
    {u';', u'\u0643'},
    {u'\'', u'\u06AF'},
    {u'z', u'\u0638'},
    {u'x', u'\u0637'},
    {u'c', u'\u0632'},
    {u'v', u'\u0631'},
    {u'b', u'\u0630'},
    {u'n', u'\u062F'},
    {u'm', u'\u067E'},
    {u',', u'\u0648'},
    // shifted
    {u'Q', u'\u0652'},
    {u'W', u'\u064C'},
    {u'E', u'\u064D'},
    {u'R', u'\u064B'},
    {u'T', u'\u064F'},
    {u'Y', u'\u0650'},
    {u'U', u'\u064E'},
    {u'I', u'\u0651'},
    {u'O', u']'},
    {u'P', u'['},
    {u'{', u'}'},
    {u'}', u'{'},
    {u'A', u'\u0624'},
    {u'S', u'\u0626'},
    {u'D', u'\u064A'},
    {u'F', u'\u0625'},
    {u'G', u'\u0623'},
    {u'H', u'\u0622'},
    {u'J', u'\u0629'},
    {u'K', u'\u00BB'},
    {u'L', u'\u00AB'},
    {u'"', u'\u061B'},
    {u'Z', u'\u0643'},
    {u'X', u'\u0653'},
    {u'C', u'\u0698'},
    {u'V', u'\u0670'},
    {u'B', u'\u200C'},
    {u'N', u'\u0654'},
    {u'M', u'\u0621'},
    {u'<', u'>'},
    {u'>', u'<'},
    {u'?', u'\u061F'},
    {u'@', u'\u066C'},
    {u'#', u'\u066B'},
    {u'$', u'\uFDFC'},
    {u'%', u'\u066A'},
    {u'^', u'\u00D7'},
    {u'&', u'\u060C'},
    {u'(', u')'},
    {u')', u'('},
    {u'_', u'\u0640'},
    {u'~', u'\u00F7'},
};

// Keys that type brackets, operators and signs in a formula; the Persian layout puts letters
// or mirrored brackets on them.
constexpr char16_t kSymbolKeys[] = u"[](){}<>,%^&?@#$~_\"";

bool isSymbolKey(QChar c)
{
    for (const char16_t* k = kSymbolKeys; *k; ++k)
        if (*k == c.unicode()) return true;
    return false;
}

QChar persianFor(QChar c)
{
    for (const KeyPair& k : kPersianKeys)
        if (k.latin == c.unicode()) return QChar(k.persian);
    return c;
}

// Only one translated event is in flight at a time (the GUI thread's).
bool translating = false;

constexpr char kLatinProperty[] = "rzKeepsLatin";
constexpr char kSymbolsProperty[] = "rzKeepsSymbols";

bool marked(const QWidget* widget, const char* property)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(property).toBool()) return true;
        if (w->isWindow()) break;
    }
    return false;
}

// A grid whose current cell opens its editor on this key: the key goes to the editor as typed,
// and the editor's own language decides it there.
bool opensCellEditor(QObject* watched, const QKeyEvent* key)
{
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view || !(view->editTriggers() & QAbstractItemView::AnyKeyPressed)) return false;
    const QModelIndex current = view->currentIndex();
    return current.isValid() && (current.flags() & Qt::ItemIsEditable) && !key->text().isEmpty();
}

// A field that text is typed into: a line edit (an editable combo box's too, and a grid cell's
// editor) or a text edit.
bool takesInput(QObject* watched)
{
    return qobject_cast<QLineEdit*>(watched) || qobject_cast<QTextEdit*>(watched) ||
           qobject_cast<QPlainTextEdit*>(watched);
}

bool takesText(QObject* watched)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && KeyboardLayout::keepsLatin(widget)) return false;
    // Passwords are typed as they are, whatever the layout.
    if (auto* line = qobject_cast<QLineEdit*>(watched);
        line && line->echoMode() != QLineEdit::Normal)
        return false;
    // Persian is the layout of right-to-left controls only; left-to-right ones keep Latin.
    return widget && widget->isEnabled() && widget->testAttribute(Qt::WA_InputMethodEnabled) &&
           widget->layoutDirection() == Qt::RightToLeft;
}

// The low word of a layout id is its language.
std::optional<KeyboardLanguage> languageOfId(uint id)
{
    switch (id & 0xFFFF) {
    case 0x0429:
    case 0x0401:
        return KeyboardLanguage::Persian;
    case 0x0409:
        return KeyboardLanguage::Latin;
    default:
        return std::nullopt;
    }
}

class FocusSwitch : public QObject
{
public:
    FocusSwitch(QWidget* widget, KeyboardLayout* layout, KeyboardLanguage language)
        : QObject(widget), layout_(layout), language_(language)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) layout_->activate(language_);
        return false;
    }

private:
    KeyboardLayout* layout_;
    KeyboardLanguage language_;
};

} // namespace

std::optional<KeyboardLanguage> KeyboardLayout::languageOfLayout(const QString& layout)
{
    const QString s = layout.trimmed();
    bool ok = false;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const uint id = s.mid(2).toUInt(&ok, 16);
        return ok ? languageOfId(id) : std::nullopt;
    }
    if (s.size() == 4 || s.size() == 8) {
        const uint id = s.toUInt(&ok, 16);
        if (ok)
            if (const auto language = languageOfId(id)) return language;
    }
    // A decimal language id such as 1065.
    const uint id = s.toUInt(&ok, 10);
    if (ok && id <= 0xFFFF) return languageOfId(id);
    return std::nullopt;
}

bool KeyboardLayout::activateLayout(const QString& layout)
{
    const auto language = languageOfLayout(layout);
    if (!language) return false;
    activate(*language);
    return true;
}

void KeyboardLayout::keepLatin(QWidget* widget)
{
    widget->setProperty(kLatinProperty, true);
}

void KeyboardLayout::keepSymbols(QWidget* widget)
{
    widget->setProperty(kSymbolsProperty, true);
}

bool KeyboardLayout::keepsSymbols(const QWidget* widget)
{
    return marked(widget, kSymbolsProperty);
}

bool KeyboardLayout::keepsLatin(const QWidget* widget)
{
    if (marked(widget, kLatinProperty)) return true;
    // Qt's own dialogs; the print dialog's properties window is a private class of its own.
    const QWidget* window = widget->window();
    return qobject_cast<const QFileDialog*>(window) || qobject_cast<const QColorDialog*>(window) ||
           qobject_cast<const QFontDialog*>(window) ||
           qobject_cast<const QAbstractPrintDialog*>(window) ||
           qobject_cast<const QPageSetupDialog*>(window) ||
           qobject_cast<const QPrintPreviewDialog*>(window) ||
           window->inherits("QPrintPropertiesDialog");
}

void KeyboardLayout::toggle()
{
    activate(active() == KeyboardLanguage::Persian ? KeyboardLanguage::Latin
                                                   : KeyboardLanguage::Persian);
}

void KeyboardLayout::activateOnFocus(QWidget* widget, KeyboardLanguage language)
{
    widget->installEventFilter(new FocusSwitch(widget, this, language));
}

KeyMappingLayout::KeyMappingLayout(QObject* parent) : QObject(parent)
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

KeyMappingLayout::~KeyMappingLayout()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void KeyMappingLayout::activate(KeyboardLanguage language)
{
    language_ = language;
    if (onChanged) onChanged(language);
}

QString KeyMappingLayout::toPersian(const QString& latin, bool symbols)
{
    QString out = latin;
    for (QChar& c : out)
        if (symbols || !isSymbolKey(c)) c = persianFor(c);
    return out;
}

bool KeyMappingLayout::switchKey(QObject* watched, QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool altOrShift = key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift;
    if (key->type() == QEvent::KeyRelease) {
        if (!chordArmed_ || !altOrShift) return false;
        chordArmed_ = false;
        toggle();
        return true;
    }
    // Ctrl+Space switches in a field that takes text; elsewhere (grids, lists) it is the
    // window's own key.
    if (key->key() == Qt::Key_Space && mods == Qt::ControlModifier && takesInput(watched)) {
        if (!key->isAutoRepeat()) toggle();
        return true;
    }
    if (!altOrShift)
        chordArmed_ = false;
    else if ((key->key() == Qt::Key_Shift ? mods & Qt::AltModifier : mods & Qt::ShiftModifier) &&
             !(mods & (Qt::ControlModifier | Qt::MetaModifier)))
        chordArmed_ = true;
    return false;
}

bool KeyMappingLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!translating && switchKey(watched, key)) return true;
    if (event->type() != QEvent::KeyPress || language_ != KeyboardLanguage::Persian || translating)
        return false;
    if ((key->modifiers() & ~Qt::ShiftModifier) != Qt::NoModifier || key->text().isEmpty() ||
        opensCellEditor(watched, key) || !takesText(watched))
        return false;
    const QString mapped =
        toPersian(key->text(), !KeyboardLayout::keepsSymbols(static_cast<QWidget*>(watched)));
    if (mapped == key->text()) return false;

    QKeyEvent persian(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                      key->nativeVirtualKey(), key->nativeModifiers(), mapped, key->isAutoRepeat(),
                      key->count(), key->device());
    translating = true;
    QCoreApplication::sendEvent(watched, &persian);
    translating = false;
    key->setAccepted(persian.isAccepted());
    return true;
}

} // namespace platform
