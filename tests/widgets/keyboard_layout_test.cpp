/*
 * Sends QTest key events into Qt text fields and checks which letters arrive while a
 * KeyMappingLayout is alive. The events carry Latin characters, and the layout turns them into
 * Persian depending on the active language and on the receiving field: its direction, its echo
 * mode, a keepLatin mark or the Qt dialog around it. The language is changed by direct calls, by
 * focus or by the user's key combinations. The tests create the layout before the widgets they
 * type into, and where it is also installed as the application's keyboard, it is uninstalled
 * before it is destroyed.
 */
#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

using platform::KeyboardLanguage;
using platform::KeyboardLayout;
using platform::KeyMappingLayout;

TEST(KeyboardLayout, TypingFollowsTheActiveLayout)
{
    KeyMappingLayout layout;
    QLineEdit edit;
    // Right to left matters here: a left-to-right field keeps Latin even while Persian is active,
    // so without this line the Persian expectations below would fail.
    edit.setLayoutDirection(Qt::RightToLeft);
    edit.show();

    ASSERT_TRUE(layout.activateLayout(KeyboardLayout::PersianLayoutName));
    EXPECT_EQ(layout.active(), KeyboardLanguage::Persian);
    // Each Latin key stands for the Persian letter in the same place: s gives seen, g lam, h alef
    // and l meem.
    QTest::keyClicks(&edit, QStringLiteral("sghl"));
    EXPECT_EQ(edit.text(), QStringLiteral("سلام"));

    // Shifted keys, the digit row and Persian letters from a real Persian keyboard.
    edit.clear();
    // H with Shift gives alef with madda while plain h gives alef, so case matters. The digits
    // stay ASCII: 1402 comes out as typed.
    QTest::keyClicks(&edit, QStringLiteral("Hf 1402 C"));
    // This event already carries a Persian letter and no known key code, so it has to pass through
    // unchanged instead of being mapped a second time.
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("ک"), Qt::NoModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("آب 1402 ژک"));

    // Yeh and kaf come as U+064A and U+0643, the letters the stored data uses.
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("d;"));
    EXPECT_EQ(edit.text(), QStringLiteral("\u064A\u0643"));

    ASSERT_TRUE(layout.activateLayout(KeyboardLayout::EnglishLayoutName));
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("sghl 12"));
    EXPECT_EQ(edit.text(), QStringLiteral("sghl 12"));
}

TEST(KeyboardLayout, ShortcutsAndKeypadAreNotTranslated)
{
    KeyMappingLayout layout;
    layout.activate(KeyboardLanguage::Persian);
    QLineEdit edit;
    edit.setLayoutDirection(Qt::RightToLeft);
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    ASSERT_EQ(edit.text(), QStringLiteral("شذز"));
    // If Ctrl+A were translated it would type a letter or do nothing, and the Backspace after it
    // would remove one character, not the whole text.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier); // select all
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit.text().isEmpty());

    // The same character is sent twice, first from the keypad and then from the main keys. The
    // keypad one stays "(", the main one is mirrored to ")", which gives "()".
    QTest::keyClick(&edit, '(', Qt::KeypadModifier);
    QTest::keyClick(&edit, '(');
    EXPECT_EQ(edit.text(), QStringLiteral("()"));
}

TEST(KeyboardLayout, MultiLineEditAndFocusSwitch)
{
    KeyMappingLayout layout;
    QWidget window;
    auto* persianBox = new QPlainTextEdit(&window);
    persianBox->setLayoutDirection(Qt::RightToLeft);
    auto* latinBox = new QLineEdit(&window);
    // The test makes no activate call, so the languages seen below can come only from these two
    // focus registrations.
    layout.activateOnFocus(persianBox, KeyboardLanguage::Persian);
    layout.activateOnFocus(latinBox, KeyboardLanguage::Latin);
    window.show();
    window.activateWindow();
    // Qt delivers focus changes to the active window, so the setFocus calls below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    persianBox->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(layout.active(), KeyboardLanguage::Persian);
    QTest::keyClicks(persianBox, QStringLiteral("fhfh"));
    EXPECT_EQ(persianBox->toPlainText(), QStringLiteral("بابا"));

    latinBox->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(layout.active(), KeyboardLanguage::Latin);
    QTest::keyClicks(latinBox, QStringLiteral("fhfh"));
    EXPECT_EQ(latinBox->text(), QStringLiteral("fhfh"));
}

TEST(KeyboardLayout, LayoutNames)
{
    // The names are accepted as hexadecimal with 8 or 4 digits, with a 0x prefix, as a doubled
    // 4-digit code, or as decimal: 1065 is 0x0429 and 1033 is 0x0409. A number outside the known
    // ones, or a word, gives no language rather than a default.
    struct Case {
        const char* name;
        std::optional<KeyboardLanguage> language;
    } cases[] = {
        {"00000429", KeyboardLanguage::Persian},
        {"0429", KeyboardLanguage::Persian},
        {"0x0429", KeyboardLanguage::Persian},
        {"04290429", KeyboardLanguage::Persian},
        {"1065", KeyboardLanguage::Persian},
        {"00000401", KeyboardLanguage::Persian},
        {"00000409", KeyboardLanguage::Latin},
        {"04090409", KeyboardLanguage::Latin},
        {"1033", KeyboardLanguage::Latin},
        {"0000040C", std::nullopt},
        {"", std::nullopt},
        {"persian", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardLayout::languageOfLayout(QString::fromLatin1(c.name)), c.language)
            << c.name;

    // A refused name returns false and leaves no trace: three calls are made, but requests holds
    // two entries, in call order.
    platform::RecordingKeyboardLayout fake;
    EXPECT_TRUE(fake.activateLayout(QStringLiteral("00000429")));
    EXPECT_FALSE(fake.activateLayout(QStringLiteral("0000040C")));
    EXPECT_TRUE(fake.activateLayout(QStringLiteral("00000409")));
    EXPECT_EQ(fake.requests,
              (QList<KeyboardLanguage>{KeyboardLanguage::Persian, KeyboardLanguage::Latin}));
}

TEST(KeyboardLayout, LeftToRightAndPasswordEditsKeepLatin)
{
    KeyMappingLayout layout;
    layout.activate(KeyboardLanguage::Persian);
    // Each field has one reason to stay Latin. This one is left to right with normal echo; the
    // password is right to left, so its echo mode alone must stop the translation.
    QLineEdit code;
    code.setLayoutDirection(Qt::LeftToRight);
    QLineEdit password;
    password.setLayoutDirection(Qt::RightToLeft);
    password.setEchoMode(QLineEdit::Password);
    code.show();
    password.show();
    QTest::keyClicks(&code, QStringLiteral("admin"));
    QTest::keyClicks(&password, QStringLiteral("s3cret"));
    EXPECT_EQ(code.text(), QStringLiteral("admin"));
    EXPECT_EQ(password.text(), QStringLiteral("s3cret"));
}

TEST(KeyboardLayout, PathFieldsAndQtFileDialogsTypeLatin)
{
    KeyMappingLayout layout;
    layout.activate(KeyboardLanguage::Persian);
    QWidget form;
    form.setLayoutDirection(Qt::RightToLeft);
    auto* path = new QLineEdit(&form);
    KeyboardLayout::keepLatin(path);
    // Both fields inherit right to left from the form. The unmarked one shows that Persian really
    // is active, so the Latin path above is due to its mark.
    auto* name = new QLineEdit(&form);
    form.show();
    QTest::keyClicks(path, QStringLiteral("backup-1.bak"));
    QTest::keyClicks(name, QStringLiteral("sghl"));
    EXPECT_EQ(path->text(), QStringLiteral("backup-1.bak"));
    EXPECT_EQ(name->text(), QStringLiteral("سلام"))
        << "an unmarked field of the form types Persian";

    // Qt's own file dialog, right to left like the whole program, without a mark.
    QFileDialog dialog;
    // A native dialog would have no Qt line edit to find. Qt's own dialog names its field
    // fileNameEdit, which is what the lookup below relies on.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(fileName, nullptr);
    QTest::keyClicks(fileName, QStringLiteral("backup-1.bak"));
    EXPECT_EQ(fileName->text(), QStringLiteral("backup-1.bak"));
}

// The user's switch: Alt+Shift (either order) and Ctrl+Space, shown by the status label.
TEST(KeyboardLayout, TheUserSwitchesTheLanguageAndTheLabelShowsIt)
{
    KeyMappingLayout layout;
    // The indicator below receives just a parent, so this installed pointer is what ties it to the
    // layout. It points to a local object, hence the reset to nullptr at the end of the test.
    foundation::setApplicationKeyboard(&layout);
    layout.activate(KeyboardLanguage::Persian);
    QWidget form;
    form.setLayoutDirection(Qt::RightToLeft);
    auto* edit = new QLineEdit(&form);
    QLabel* shown = foundation::makeKeyboardIndicator(&form);
    form.show();
    EXPECT_EQ(shown->text(), QStringLiteral("فا"));

    // Clears the field first, so each result shows just the keys of that call under the language
    // active at that moment.
    const auto typed = [&](const char* keys) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(keys));
        return edit->text();
    };
    EXPECT_EQ(typed("sghl"), QStringLiteral("سلام"));
    // Shift clicked while Alt is held is one order of the switch; the Alt click with Shift held
    // further down is the other.
    QTest::keyClick(edit, Qt::Key_Shift, Qt::AltModifier);
    EXPECT_EQ(shown->text(), QStringLiteral("EN"));
    EXPECT_EQ(typed("clerk2"), QStringLiteral("clerk2"));
    QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(shown->text(), QStringLiteral("فا"));
    EXPECT_EQ(typed("sghl"), QStringLiteral("سلام"));
    QTest::keyClick(edit, Qt::Key_Alt, Qt::ShiftModifier);
    EXPECT_EQ(layout.active(), KeyboardLanguage::Latin);
    EXPECT_EQ(typed("abc"), QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(typed("abc"), QStringLiteral("شذز"));

    // Outside a text field Ctrl+Space stays the window's own key.
    auto* list = new QListWidget(&form);
    // A child added after its parent was shown stays hidden until it is shown itself.
    list->show();
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(layout.active(), KeyboardLanguage::Persian);

    // Alt+Shift with a key between them is a shortcut, not the switch.
    QTest::keyPress(edit, Qt::Key_Alt);
    QTest::keyPress(edit, Qt::Key_Shift, Qt::AltModifier);
    // The two presses before this look just like the start of a switch. The X in between must
    // cancel it, so the language is still Persian once both keys are released.
    QTest::keyClick(edit, Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyRelease(edit, Qt::Key_Shift, Qt::AltModifier);
    QTest::keyRelease(edit, Qt::Key_Alt);
    EXPECT_EQ(layout.active(), KeyboardLanguage::Persian);
    EXPECT_EQ(shown->text(), QStringLiteral("فا"));
    foundation::setApplicationKeyboard(nullptr);
}

// Latin fields stay Latin after the switch too; Qt's print dialog and a field inside a marked
// control type Latin.
TEST(KeyboardLayout, LatinFieldsAndQtPrintDialogsTypeLatin)
{
    KeyMappingLayout layout;
    layout.activate(KeyboardLanguage::Persian);
    QWidget form;
    form.setLayoutDirection(Qt::RightToLeft);
    auto* servers = new QComboBox(&form);
    servers->setEditable(true);
    // The mark goes on the combo box, while the keys go to the line edit inside it, so the mark
    // has to be honoured through the parent.
    KeyboardLayout::keepLatin(servers);
    form.show();
    QTest::keyClicks(servers->lineEdit(), QStringLiteral("db.local"));
    EXPECT_EQ(servers->currentText(), QStringLiteral("db.local"));
    // Two toggles go to Latin and back to Persian. The next typing therefore tests the mark again,
    // not merely an active Latin layout.
    layout.toggle();
    layout.toggle();
    servers->lineEdit()->clear();
    QTest::keyClicks(servers->lineEdit(), QStringLiteral("host2"));
    EXPECT_EQ(servers->currentText(), QStringLiteral("host2"));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QPrintDialog dialog(&printer);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    // The output file's name.
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(file, nullptr);
    // A disabled field takes no key input, and the dialog may open with this one disabled.
    file->setEnabled(true);
    file->clear();
    QTest::keyClicks(file, QStringLiteral("letter1.pdf"));
    EXPECT_EQ(file->text(), QStringLiteral("letter1.pdf"));
}
