#pragma once

#include "core/var_edit_logic.h"

#include <QColor>
#include <QLineEdit>
#include <QVariant>
#include <functional>

namespace platform
{
class KeyboardLayout;
}

// An edit that knows the kind of value it holds: it filters typed characters by kind,
// completes floats and Jalali dates when left, can group an integer's digits, normalises
// Persian spacing, switches the keyboard layout on entry, moves on with Enter and reports
// whether its value differs from the one it started with.
class TndVarEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum TLanguage { Default, English, Farsi };
    enum TSensibilityMode { smInSensitive, smSensitive };

    explicit TndVarEdit(QWidget* parent = nullptr);

    TKindType KindType = ktString;
    bool CheckKey = true;
    bool AutoComplete = false;
    bool BlankAutoComplete = false;
    bool CompressOnExit = false;
    bool YearAutoComplete = true;
    bool RenderOnExit = true;
    bool ClearOnEnter = false;
    TLanguage LanguageOnEnter = Default;
    bool EnterAsTab = true;
    TSensibilityMode Sensibility = smInSensitive;
    bool ReadOnlyColorShow = false;

    // Zeros appended to a float ending in "."; 0 or above 9 is kept as 2.
    void setDigitFloat(int digits) { m_digitFloat = digits < 1 || digits > 9 ? 2 : digits; }
    int DigitFloat() const { return m_digitFloat; }
    void setThousandMode(bool on);
    bool ThousandMode() const { return m_thousandMode; }
    void setHiddenCaret(bool hidden);
    bool HiddenCaret() const { return m_hiddenCaret; }
    void setReadOnlyColor(const QColor& color);
    QColor ReadOnlyColor() const { return m_readOnlyColor; }

    // The text as a variant; a grouped integer edit gives only its digits.
    QVariant Value() const;
    virtual void SetValue(const QVariant& value);
    virtual QString CompressSpacing(const QString& text) const;

    // The value the changed test compares with: the text when the edit was first shown.
    QString startingValue() const { return m_startValue; }
    bool changed() const { return m_changed; }
    QChar thousandSeparator() const;

    // Fired with the typed character before it is filtered; may change it (a null character
    // drops it).
    std::function<void(QChar&)> OnBeforeKeyPress;
    std::function<void(TndVarEdit*, bool)> OnChangedValue;

    // The layout service switched on entry; unset: the application's.
    void setKeyboard(platform::KeyboardLayout* keyboard) { m_keyboard = keyboard; }
    platform::KeyboardLayout* keyboard() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onTextChanged();
    void showReadOnlyColor();

    int m_digitFloat = 2;
    bool m_thousandMode = false;
    bool m_hiddenCaret = false;
    QColor m_readOnlyColor;
    QColor m_normalColor;
    QString m_startValue;
    bool m_started = false;
    bool m_changed = false;
    bool m_rewriting = false;
    platform::KeyboardLayout* m_keyboard = nullptr;
};
