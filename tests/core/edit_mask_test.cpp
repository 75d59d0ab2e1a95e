/*
 * Checks that parseEditMask turns a semicolon-separated edit mask into a Qt input mask, a
 * save-literals flag and a blank character, and that maskedValueText uses these to turn displayed
 * text back into a value. The second test types into a real QLineEdit, so the translated mask also
 * has to work under Qt's own mask handling.
 */
#include "core/edit_mask.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(EditMask, TranslatesTheNotationAndItsFlags)
{
    struct Case {
        const char* mask;
        const char* qt;
        bool saveLiterals;
        char16_t blank;
    };
    // Digits swap meaning: 9 becomes Qt's optional 0, and 0 becomes its required 9. A leading ! is
    // dropped and <> becomes Qt's !. A mask without the trailing fields saves its literals and
    // takes _ as blank.
    const Case cases[] = {
        {"!1399/99/00;1;_", "1300/00/99;_", true, u'_'},
        {"!9999/99/00;1;_", "0000/00/99;_", true, u'_'},
        {"000-0000;0; ", "999-9999; ", false, u' '},
        {">LL<ll;1;*", ">AA<aa;*", true, u'*'},
        {"AaCc<>#", "NnXx!#;_", true, u'_'},
        {"\\0\\A-00", "\\0\\A-99;_", true, u'_'}, // quoted mask characters stay literals
        {"99:99", "00:00;_", true, u'_'},
    };
    for (const Case& c : cases) {
        const EditMask m = parseEditMask(QLatin1String(c.mask));
        EXPECT_EQ(m.qtInputMask, QLatin1String(c.qt)) << c.mask;
        EXPECT_EQ(m.saveLiterals, c.saveLiterals) << c.mask;
        EXPECT_EQ(m.blank, QChar(c.blank)) << c.mask;
    }
    EXPECT_TRUE(parseEditMask(QString()).isEmpty());
}

TEST(EditMask, TheValueTextDropsBlanksAndUnsavedLiterals)
{
    struct Case {
        const char* mask;
        const char* typed;
        const char* value;
    };
    // Saved literals stay even when nothing was typed, so an empty date gives "//"; with flag 0
    // the hyphen goes too.
    const Case cases[] = {
        {"!9999/99/00;1;_", "14030510", "1403/05/10"},
        {"!9999/99/00;1;_", "", "//"},
        {"000-0000;0;_", "1234567", "1234567"},
        {"000-0000;1;_", "1234567", "123-4567"},
        {"000-0000;0;_", "12", "12"},
    };
    for (const Case& c : cases) {
        const EditMask m = parseEditMask(QLatin1String(c.mask));
        QLineEdit edit;
        edit.setInputMask(m.qtInputMask);
        edit.setFocus();
        edit.home(false);
        QTest::keyClicks(&edit, QLatin1String(c.typed));
        EXPECT_EQ(maskedValueText(m, edit.displayText()), QLatin1String(c.value))
            << c.mask << " " << c.typed;
    }
}
