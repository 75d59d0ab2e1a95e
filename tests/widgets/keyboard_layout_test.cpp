#include "widgets/keyboard_layout.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using platform::KeyboardLanguage;
using platform::KeyboardLayout;
using platform::KeyMappingLayout;

TEST(KeyboardLayout, TypingFollowsTheActiveLayout)
{
    KeyMappingLayout layout;
    QLineEdit edit;
    edit.setLayoutDirection(Qt::RightToLeft);
    edit.show();

    ASSERT_TRUE(layout.activateLayout(KeyboardLayout::PersianLayoutName));
    EXPECT_EQ(layout.active(), KeyboardLanguage::Persian);
    QTest::keyClicks(&edit, QStringLiteral("sghl"));
    EXPECT_EQ(edit.text(), QStringLiteral("سلام"));

    // Shifted keys, the digit row and Persian letters from a real Persian keyboard.
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("Hf 1402 C"));
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("ک"), Qt::NoModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("آب 1402 ژک"));

    // Yeh comes as U+064A, as the system's texts and Windows-1256 have it.
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("d;"));
    EXPECT_EQ(edit.text(), QStringLiteral("\u064A\u06A9"));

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
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier); // select all
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit.text().isEmpty());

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
    layout.activateOnFocus(persianBox, KeyboardLanguage::Persian);
    layout.activateOnFocus(latinBox, KeyboardLanguage::Latin);
    window.show();
    window.activateWindow();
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
    auto* name = new QLineEdit(&form);
    form.show();
    QTest::keyClicks(path, QStringLiteral("backup-1.bak"));
    QTest::keyClicks(name, QStringLiteral("sghl"));
    EXPECT_EQ(path->text(), QStringLiteral("backup-1.bak"));
    EXPECT_EQ(name->text(), QStringLiteral("سلام"))
        << "an unmarked field of the form types Persian";

    // Qt's own file dialog, right to left like the whole program, without a mark.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(fileName, nullptr);
    QTest::keyClicks(fileName, QStringLiteral("backup-1.bak"));
    EXPECT_EQ(fileName->text(), QStringLiteral("backup-1.bak"));
}
