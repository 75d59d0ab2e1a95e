#include "gui_helpers.h"
#include "widgets/corner_button.h"
#include "widgets/data_grid.h"
#include "widgets/find_edit.h"
#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"
#include "widgets/search_edit.h"
#include "widgets/var_edit.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using platform::KeyboardLanguage;

namespace
{

// A right-to-left form with two typed edits, shown and active.
struct Form {
    // Held by value and parent of both edits, so they go away with the Form.
    QWidget window;
    TndVarEdit* first;
    TndVarEdit* second;

    Form()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(&window);
        first = new TndVarEdit(&window);
        second = new TndVarEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        // Focus events arrive only in an active window. A constructor cannot use the ASSERT
        // macros, hence EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Starts in the first edit, so that focusing the second counts as leaving it.
        first->setFocus();
    }
};

} // namespace

TEST(VarEdit, TypedCharactersAreFilteredAndADateIsCompletedWhenLeft)
{
    Form f;
    f.first->KindType = ktDate;
    // The letter and the third slash are refused: 89/7a/1/ becomes 89/7/1.
    QTest::keyClicks(f.first, QStringLiteral("89/7a/1/"));
    EXPECT_EQ(f.first->text(), QStringLiteral("89/7/1"));
    // Leaving fills the date out: 89 becomes 1389, 7 becomes 07 and 1 becomes 01.
    f.second->setFocus();
    EXPECT_EQ(f.first->text(), QStringLiteral("1389/07/01"));

    f.second->KindType = ktInteger;
    // With the key check off, even an integer edit takes a letter.
    f.second->CheckKey = false;
    QTest::keyClicks(f.second, QStringLiteral("1a"));
    EXPECT_EQ(f.second->text(), QStringLiteral("1a"));
}

TEST(VarEdit, FloatIsCompletedWhenLeftAndEnterMovesOn)
{
    Form f;
    f.first->KindType = ktFloat;
    f.first->AutoComplete = true;
    QTest::keyClicks(f.first, QStringLiteral("12.."));
    EXPECT_EQ(f.first->text(), QStringLiteral("12."));
    // Return moves the focus on, and that exit pads "12." to two decimals.
    QTest::keyClick(f.first, Qt::Key_Return);
    EXPECT_TRUE(f.second->hasFocus());
    EXPECT_EQ(f.first->text(), QStringLiteral("12.00"));
}

TEST(VarEdit, ThousandModeGroupsDigitsAndValueGivesThemBare)
{
    Form f;
    f.first->KindType = ktInteger;
    f.first->setThousandMode(true);
    // Fixes the separator as a comma, whatever the machine's locale is.
    f.first->setLocale(QLocale::c());
    QTest::keyClicks(f.first, QStringLiteral("1234567"));
    EXPECT_EQ(f.first->text(), QStringLiteral("1,234,567"));
    // Seven typed digits become nine characters, and the cursor must move along with the inserted
    // commas or the next digit would land in the wrong place.
    EXPECT_EQ(f.first->cursorPosition(), f.first->text().size());
    EXPECT_EQ(f.first->Value().toString(), QStringLiteral("1234567"));
}

TEST(VarEdit, ChangedValueIsFalseOnceTheStartingTextIsBack)
{
    QWidget window;
    auto* edit = new TndVarEdit(&window);
    edit->setText(QStringLiteral("Abc"));
    window.show();
    QList<bool> reports;
    // Connected after the starting text is set, so only the edits made below are reported.
    edit->OnChangedValue = [&](TndVarEdit*, bool changed) { reports << changed; };
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Backspace leaves "Ab", which reports true; "C" then makes "AbC", which equals "Abc" when
    // case is ignored, and reports false.
    QTest::keyClicks(edit, QStringLiteral("C"));
    EXPECT_EQ(reports, (QList<bool>{true, false}));
    EXPECT_FALSE(edit->changed());
    // Now case counts, so "ABC" differs from the starting "Abc".
    edit->Sensibility = TndVarEdit::smSensitive;
    edit->setText(QStringLiteral("ABC"));
    EXPECT_TRUE(edit->changed());
}

TEST(VarEdit, CompressOnExitJoinsAfterAlef)
{
    Form f;
    f.first->CompressOnExit = true;
    // U+200C is the zero-width non-joiner. Alef never joins the letter after it, so dropping the
    // character there leaves the word looking the same.
    f.first->setText(QStringLiteral("ما\u200Cها"));
    f.second->setFocus();
    EXPECT_EQ(f.first->text(), QStringLiteral("ماها"));
}

TEST(VarEdit, BeforeKeyPressMayChangeTheCharacter)
{
    Form f;
    f.first->KindType = ktInteger;
    // The hook gets the character by reference and runs ahead of the integer filter, which would
    // otherwise refuse the "o".
    f.first->OnBeforeKeyPress = [](QChar& c) {
        if (c == u'o') c = u'0';
    };
    QTest::keyClicks(f.first, QStringLiteral("1o2"));
    EXPECT_EQ(f.first->text(), QStringLiteral("102"));
}

TEST(KeyboardWiring, ControlsSwitchTheLayoutOnEntry)
{
    platform::RecordingKeyboardLayout kb;
    // The application is handed a pointer to a local object, so it has to be reset before the test
    // returns.
    foundation::setApplicationKeyboard(&kb);
    Form f;
    f.first->LanguageOnEnter = TndVarEdit::Farsi;
    f.second->LanguageOnEnter = TndVarEdit::English;
    auto* search = new TndSearchEdit(&f.window);
    search->setLanguageOnEnter(TndSearchEdit::Farsi);
    search->show();
    kb.requests.clear();
    // The first edit already has the focus; going to the second one first makes the return a real
    // entry. The three moves give Latin, Persian, Persian.
    f.second->setFocus();
    f.first->setFocus();
    search->setFocus();
    EXPECT_EQ(kb.requests,
              (QList<KeyboardLanguage>{KeyboardLanguage::Latin, KeyboardLanguage::Persian,
                                       KeyboardLanguage::Persian}));

    // A control's own service wins over the application's.
    platform::RecordingKeyboardLayout own;
    f.second->setKeyboard(&own);
    f.second->setFocus();
    EXPECT_EQ(own.requests, QList<KeyboardLanguage>{KeyboardLanguage::Latin});

    // The find box: its start language at once, remembered when left.
    TndNewFindEdit find(&f.window);
    kb.requests.clear();
    find.setLanguageStart(TndNewFindEdit::lmEnglish);
    EXPECT_EQ(kb.requests, QList<KeyboardLanguage>{KeyboardLanguage::Latin});
    find.show();
    find.setFocus();
    kb.activate(KeyboardLanguage::Persian); // the user switched while in the box
    // Leaving the box is what stores the layout, so the switch to Persian has to come before this.
    f.first->setFocus();
    EXPECT_EQ(find.rememberedLanguage(), TndNewFindEdit::lmFarsi);
    foundation::setApplicationKeyboard(nullptr);
}

TEST(KeyboardWiring, PersianIsTypedWhereAControlSwitchesToItAndLatinWhereItSwitchesBack)
{
    platform::KeyMappingLayout kb;
    foundation::setApplicationKeyboard(&kb);
    Form f;
    f.first->LanguageOnEnter = TndVarEdit::Farsi;
    f.first->KindType = ktLetter;
    f.second->LanguageOnEnter = TndVarEdit::English;
    // The Form focused the first edit before its language was set, so the focus goes away and
    // comes back to trigger the switch.
    f.second->setFocus();
    f.first->setFocus();
    // The same four Latin keys are typed in both edits; here s, l, a and m come out as the Persian
    // letters on those keys.
    QTest::keyClicks(f.first, QStringLiteral("slam"));
    EXPECT_EQ(f.first->text(), QStringLiteral("سمشپ"));
    f.second->setFocus();
    QTest::keyClicks(f.second, QStringLiteral("slam"));
    EXPECT_EQ(f.second->text(), QStringLiteral("slam"));
    foundation::setApplicationKeyboard(nullptr);
}

TEST(CornerButton, OutlineCutsTheNamedCornerByAThirdOfTheSmallerSide)
{
    // The smaller side is 30, so the cut is 10. QRect's right and bottom are inclusive, which puts
    // the far corner at (89, 29).
    const QRect r(0, 0, 90, 30);
    EXPECT_EQ(conerCutSize(r), 10);
    EXPECT_EQ(conerOutline(r, pcNone), QPolygon({{0, 0}, {89, 0}, {89, 29}, {0, 29}}));
    const QPolygon topRight = conerOutline(r, pcTopRight);
    // The corner (89, 0) gives way to two points, each 10 pixels from it along one side.
    EXPECT_TRUE(topRight.contains(QPoint(79, 0)));
    EXPECT_TRUE(topRight.contains(QPoint(89, 10)));
    EXPECT_FALSE(topRight.contains(QPoint(89, 0)));
    struct Case {
        TPlaceConer place;
        QPoint rightAngle;
    };
    // The symbol sits at the same left or right end as the cut but at the opposite top or bottom,
    // 6 pixels in from the edges: 89 - 6 = 83 and 29 - 6 = 23.
    const Case cases[] = {
        {pcTopLeft, {6, 23}},
        {pcTopRight, {83, 23}},
        {pcBottomLeft, {6, 6}},
        {pcBottomRight, {83, 6}},
    };
    for (const Case& c : cases) {
        const QPolygon tri = conerSymbol(r, c.place);
        ASSERT_EQ(tri.size(), 3);
        EXPECT_EQ(tri.at(0), c.rightAngle) << c.place;
        // Both other corners lie as far from the right angle as the cut is deep.
        EXPECT_EQ((tri.at(1) - tri.at(0)).manhattanLength(), 10);
        EXPECT_EQ((tri.at(2) - tri.at(0)).manhattanLength(), 10);
    }
    EXPECT_TRUE(conerSymbol(r, pcNone).isEmpty());
}

TEST(CornerButton, PaintsItsFaceCutCornerAndSymbol)
{
    QWidget parent;
    parent.setStyleSheet(QString());
    QPalette pal = parent.palette();
    // A white parent sets the cut corner apart from the button's blue face.
    pal.setColor(QPalette::Window, Qt::white);
    parent.setPalette(pal);
    parent.resize(120, 60);
    auto* b = new TConerBtn(&parent);
    b->setGeometry(10, 10, 90, 30);
    b->setColor(QColor(0, 0, 255));
    parent.show();
    QImage plain = b->grab().toImage();
    // This pixel lies inside the triangle that the top right cut removes later, so it is checked
    // first while the face is whole.
    EXPECT_EQ(plain.pixelColor(88, 1), QColor(0, 0, 255)) << "plain rectangle face";
    EXPECT_EQ(plain.pixelColor(45, 15), QColor(0, 0, 255));

    b->setPlaceConer(pcTopRight);
    b->setSymbolState(ssOpen);
    QImage cut = b->grab().toImage();
    EXPECT_EQ(cut.pixelColor(88, 1), QColor(Qt::white)) << "the cut corner shows the parent";
    // The right angle is at (83, 23) with legs of 10, so (80, 21), 3 left and 2 up from it, falls
    // well inside the triangle.
    EXPECT_EQ(cut.pixelColor(80, 21), QColor(Qt::red)) << "the open symbol at the bottom right";

    b->setSymbolState(ssNone);
    // Without a symbol the same pixel shows the face again.
    EXPECT_EQ(b->grab().toImage().pixelColor(80, 21), QColor(0, 0, 255));
}
