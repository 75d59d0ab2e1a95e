#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace platform
{

enum class KeyboardLanguage { Latin, Persian };

// The application's keyboard layout, switched between the Persian layout
// "00000429" and the English layout "00000409" where forms ask for it.
class KeyboardLayout
{
public:
    static inline const QString PersianLayoutName = QStringLiteral("00000429");
    static inline const QString EnglishLayoutName = QStringLiteral("00000409");

    virtual ~KeyboardLayout() = default;

    virtual void activate(KeyboardLanguage language) = 0;
    virtual KeyboardLanguage active() const = 0;
    // Persian after Latin and Latin after Persian: the user's switch (Alt+Shift, Ctrl+Space).
    void toggle();

    // Called with the language after each activation (the status bar's indicator).
    std::function<void(KeyboardLanguage)> onChanged;

    // Accepts Windows layout names and ids: "00000429", "0429", "0x0429",
    // "04290429" or "1065" (and the Arabic 0401, which the Persian layout stands
    // in for) give Persian; the same forms of 0409 give Latin.
    static std::optional<KeyboardLanguage> languageOfLayout(const QString& layout);
    // False, with nothing changed, for a layout that is neither.
    bool activateLayout(const QString& layout);

    // Marks a field that holds Latin by nature (user codes, file names, paths, server
    // addresses): it and the controls inside it always type Latin, whatever layout is active.
    // Qt's own dialogs (file, colour, font, print, page setup) type Latin without a mark.
    static void keepLatin(QWidget* widget);
    static bool keepsLatin(const QWidget* widget);

    // Marks a field of formulas and conditions: its brackets, operators and signs type as
    // themselves, while letters follow the active layout.
    static void keepSymbols(QWidget* widget);
    static bool keepsSymbols(const QWidget* widget);

    // Activates the language each time the widget gets the focus. The layout
    // must outlive the widget.
    void activateOnFocus(QWidget* widget, KeyboardLanguage language);
};

// The real layout: while Persian is active, the text of keys typed into
// widgets that take text is replaced by the characters the standard Persian
// layout has on those keys. Keys with Ctrl, Alt or Meta, and keypad keys, come
// through unchanged, so shortcuts and keypad digits keep working. A key that opens a grid's cell
// editor reaches it as typed and is mapped there, by the editor's own language. Alt+Shift
// (either order, switched when the key is let go with nothing typed between)
// switches the language anywhere in the application, Ctrl+Space in any field
// that takes text.
class KeyMappingLayout : public QObject, public KeyboardLayout
{
    Q_OBJECT
public:
    // Watches the key events of the whole application.
    explicit KeyMappingLayout(QObject* parent = nullptr);
    ~KeyMappingLayout() override;

    void activate(KeyboardLanguage language) override;
    KeyboardLanguage active() const override { return language_; }

    // The Persian text of Latin key text; other characters stay as they are. With `symbols`
    // false, brackets, operators and signs stay as they are too.
    static QString toPersian(const QString& latin, bool symbols = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool switchKey(QObject* watched, QKeyEvent* key);

    KeyboardLanguage language_ = KeyboardLanguage::Latin;
    // Alt and Shift are both down with no other key pressed since.
    bool chordArmed_ = false;
};

// Records the requested layouts, for tests of the forms that switch them.
class RecordingKeyboardLayout : public KeyboardLayout
{
public:
    void activate(KeyboardLanguage language) override
    {
        requests.append(language);
        if (onChanged) onChanged(language);
    }
    KeyboardLanguage active() const override
    {
        return requests.isEmpty() ? KeyboardLanguage::Latin : requests.back();
    }

    QList<KeyboardLanguage> requests;
};

} // namespace platform
