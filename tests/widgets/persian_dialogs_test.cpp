/*
 * Checks the Persian dialogs in two layers. The layout and text functions are called directly with
 * invented text sizes, and their rectangles and strings are compared with exact values. The real
 * dialogs are then opened and inspected. A modal call blocks until its dialog closes, so the test
 * hands answerNextModal a callback first; the callback examines the dialog and ends it, and the
 * blocked call returns the result to check. The wait window is not modal and is driven directly.
 */
#include "support/modal_answer.h"
#include "support/qstring_printer.h"
#include "widgets/persian_dialogs.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}

// A text of the given one-line size that wraps to wrappedHeight.
TextMeasure fixedText(int width, int height, int wrappedHeight = 0)
{
    // A limit of zero or less asks for the one-line size. With a positive limit the text fills the
    // whole limit and takes wrappedHeight, so fixedText(600, 15, 45) gives 600x15 unlimited and
    // 392x45 for a limit of 392.
    return [=](int maxWidth) {
        return maxWidth <= 0 ? QSize(width, height) : QSize(maxWidth, wrappedHeight);
    };
}

QList<int> lefts(const QList<QRect>& rects)
{
    QList<int> result;
    for (const QRect& r : rects)
        result.append(r.left());
    return result;
}

int screenWidth()
{
    return QGuiApplication::primaryScreen()->geometry().width();
}

void pressKey(QWidget* dialog, Qt::Key key)
{
    // Keys go to the focused child, as they do for a user. That is what lets Enter press the
    // focused button; the dialog itself is the fallback when nothing has focus.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

} // namespace

TEST(PersianDialogLayout, ButtonTable)
{
    // 0x7ff has its eleven lowest bits set, one for each row of the table below.
    const QList<MessageButtonDef> all = messageButtons(MsgDlgButtons::fromInt(0x7ff));
    const struct {
        const char* caption;
        ModalResult result;
    } expected[] = {{"بلي", ModalResult::Yes},
                    {"خير", ModalResult::No},
                    {"تاييد", ModalResult::OK},
                    {"انصراف", ModalResult::Cancel},
                    {"لغو", ModalResult::Abort},
                    {"تلاش", ModalResult::Retry},
                    {"ناديد", ModalResult::Ignore},
                    {"همه", ModalResult::All},
                    {"خير براي همه", ModalResult::NoToAll},
                    {"بلي براي همه", ModalResult::YesToAll},
                    {"راهنما", ModalResult::None}};
    ASSERT_EQ(all.size(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(all[i].caption, utf8(expected[i].caption)) << i;
        EXPECT_EQ(all[i].result, expected[i].result) << i;
    }
    // The flags are combined in a different order from the one expected: the buttons come out in
    // table order, not in the order the caller wrote them.
    const auto chosen = messageButtons(MsgDlgButton::Cancel | MsgDlgButton::Yes | MsgDlgButton::No);
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen[0].button, MsgDlgButton::Yes);
    EXPECT_EQ(chosen[1].button, MsgDlgButton::No);
    EXPECT_EQ(chosen[2].button, MsgDlgButton::Cancel);
    EXPECT_EQ(messageButtons(MsgDlgButton::Ignore).first().glyph, ButtonGlyph::Close);
}

TEST(PersianDialogLayout, MessageDialog)
{
    // Unwrapped, the client is as wide as the larger of the button row (110 for each button plus
    // 90) and the text plus 100. Three buttons need 420, so a 100-wide text doesn't widen it,
    // while a 150-wide text over one button gives 250. The height is the text's height plus 80,
    // and the buttons sit 30 below the text's height: 15 gives 95 and 45.
    const struct {
        const char* name;
        QSize text;
        int wrappedHeight;
        int buttons;
        bool icon;
        // Half of this is the widest client for a text that has to wrap. At 1024 the limit is 512,
        // and a 600-wide text would need 700, so it wraps into a label of 512 - 120 = 392. Wrapped
        // text also moves the buttons to its height plus 45: 45 gives 90.
        int screen;
        QSize client;
        QRect label;
        bool wrap;
        // The first button is the rightmost, and each next one is 110 further left. The right
        // margin is half the spare width, cut towards zero: 251 - 100 leaves 75, so the button
        // starts at 251 - 75 - 100 = 76. For a client of 201 with three buttons the margin is -119
        // / 2 = -59, which gives 160, 50 and -60; rounding down would give 161.
        QList<int> buttonLefts;
        int buttonTop;
    } cases[] = {
        {"three buttons, short text",
         {100, 15},
         0,
         3,
         true,
         1024,
         {420, 95},
         {250, 20, 100, 15},
         false,
         {270, 160, 50},
         45},
        {"two-line text",
         {180, 34},
         0,
         3,
         true,
         1024,
         {420, 114},
         {170, 20, 180, 34},
         false,
         {270, 160, 50},
         64},
        {"widened to the text",
         {150, 15},
         0,
         1,
         true,
         1024,
         {250, 95},
         {30, 20, 150, 15},
         false,
         {75},
         45},
        {"odd width centres towards zero",
         {151, 15},
         0,
         1,
         false,
         1024,
         {251, 95},
         {30, 20, 151, 15},
         false,
         {76},
         45},
        {"wraps within half the screen",
         {600, 15},
         45,
         1,
         true,
         1024,
         {512, 135},
         {50, 20, 392, 45},
         true,
         {206},
         90},
        {"narrow screen, margin truncated towards zero",
         {400, 15},
         60,
         3,
         true,
         402,
         {201, 150},
         {50, 20, 81, 60},
         true,
         {160, 50, -60},
         105},
    };
    for (const auto& c : cases) {
        const MessageDlgLayout layout =
            layoutMessageDlg(fixedText(c.text.width(), c.text.height(), c.wrappedHeight), c.buttons,
                             c.icon, c.screen);
        EXPECT_EQ(layout.client, c.client) << c.name;
        EXPECT_EQ(layout.label, c.label) << c.name;
        EXPECT_EQ(layout.wrap, c.wrap) << c.name;
        EXPECT_EQ(lefts(layout.buttons), c.buttonLefts) << c.name;
        for (const QRect& b : layout.buttons) {
            EXPECT_EQ(b.top(), c.buttonTop) << c.name;
            EXPECT_EQ(b.size(), QSize(100, 25)) << c.name;
        }
        // The icon doesn't affect the label: the case without one still keeps 70 free at the
        // right, 251 - 70 - 151 = 30.
        if (c.icon)
            EXPECT_EQ(layout.icon, QRect(c.client.width() - 40, 10, 32, 32)) << c.name;
        else
            EXPECT_FALSE(layout.icon.has_value()) << c.name;
    }
}

TEST(PersianDialogLayout, DetailsDialog)
{
    // The width starts at 700, even on a 1024 screen whose half is 512, and grows to the text plus
    // 100. On a 1920 screen a 1000-wide text would need 1100, so it is held at 960 and wraps
    // within 960 - 120 = 840.
    const struct {
        const char* name;
        QSize text;
        int wrappedHeight;
        int screen;
        int width;
        // How far a tall message moves everything below it. The 48-high label ends at 10 + 48 =
        // 58, which would cover buttons at 45; with a shift of 18 they start at 63. The dialog
        // heights and the memo move by the same amount.
        int shift;
        QRect label;
        bool wrap;
    } cases[] = {
        {"short message", {200, 15}, 0, 1024, 700, 0, {430, 10, 200, 15}, false},
        {"widened to the message", {800, 15}, 0, 1920, 900, 0, {30, 10, 800, 15}, false},
        {"wrapped message pushes the buttons down",
         {1000, 15},
         48,
         1920,
         960,
         18,
         {50, 10, 840, 48},
         true},
    };
    for (const auto& c : cases) {
        const DetailsDlgLayout layout = layoutDetailsDlg(
            fixedText(c.text.width(), c.text.height(), c.wrappedHeight), 1, c.screen);
        EXPECT_EQ(layout.collapsed, QSize(c.width, 80 + c.shift)) << c.name;
        EXPECT_EQ(layout.expanded, QSize(c.width, 170 + c.shift)) << c.name;
        EXPECT_EQ(layout.label, c.label) << c.name;
        EXPECT_EQ(layout.wrap, c.wrap) << c.name;
        EXPECT_EQ(layout.icon, QRect(c.width - 40, 10, 32, 32)) << c.name;
        EXPECT_EQ(layout.buttons, QList<QRect>{QRect(50, 45 + c.shift, 100, 25)}) << c.name;
        EXPECT_EQ(layout.toggle, QRect(25, 45 + c.shift, 25, 25)) << c.name;
        // The memo starts 10 below the collapsed height of 80, so it is out of view without being
        // hidden. It ends at 160, which leaves 10 below it in the expanded height of 170.
        EXPECT_EQ(layout.memo, QRect(10, 90 + c.shift, c.width - 25, 70)) << c.name;
    }
    const DetailsDlgLayout two = layoutDetailsDlg(fixedText(10, 15), 2, 1024);
    EXPECT_EQ(lefts(two.buttons), (QList<int>{160, 50}));
}

TEST(PersianDialogLayout, WaitProgressTexts)
{
    // The time left is the elapsed time times the remaining steps over the finished ones: 10 s at
    // 50 of 200 gives 10 * 150 / 50 = 30. With no finished step or a maximum of zero there is
    // nothing to divide by, so the percent is 0 and the time text stays empty. Halves round to the
    // even number: 12.5 becomes 12 and 37.5 becomes 38, and likewise 2.5 s becomes 2 and 3.5 s
    // becomes 4.
    const struct {
        int position, maximum;
        qint64 elapsedMs;
        const char *percent, *timeLeft;
    } cases[] = {
        {50, 200, 10000, "كمي صبر كنيد ... %25", "زمان تقريبي باقي مانده: 30 ثانيه "},
        {0, 200, 5000, "كمي صبر كنيد ... %0", ""},
        {1, 0, 100, "كمي صبر كنيد ... %0", ""},
        {0, 0, 0, "كمي صبر كنيد ... %0", ""},
        {1, 8, 1000, "كمي صبر كنيد ... %12", "زمان تقريبي باقي مانده: 7 ثانيه "},
        {3, 8, 1000, "كمي صبر كنيد ... %38", "زمان تقريبي باقي مانده: 2 ثانيه "},
        {1, 3, 1250, "كمي صبر كنيد ... %33", "زمان تقريبي باقي مانده: 2 ثانيه "},
        {1, 3, 1750, "كمي صبر كنيد ... %33", "زمان تقريبي باقي مانده: 4 ثانيه "},
        {200, 200, 9000, "كمي صبر كنيد ... %100", "زمان تقريبي باقي مانده: 0 ثانيه "},
    };
    for (const auto& c : cases) {
        const WaitProgressText text = waitProgressText(c.position, c.maximum, c.elapsedMs);
        EXPECT_EQ(text.percent, utf8(c.percent)) << c.position << "/" << c.maximum;
        EXPECT_EQ(text.timeLeft, utf8(c.timeLeft)) << c.position << "/" << c.maximum;
    }
}

TEST(PersianDialogs, PlainMessageHasOneOkButtonAndClosesOnEscape)
{
    // ShowPersianMessage is given no title, so the dialog has to fall back on this application
    // name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("عنوان برنامه"));
    // The checks live inside the callback. Without this flag the test would also pass if the
    // callback never ran.
    bool seen = false;
    answerNextModal([&](QWidget* dialog) {
        seen = true;
        const auto buttons = dialog->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), utf8("تاييد"));
        EXPECT_NE(findNamed<QLabel>(dialog, "Image"), nullptr);
        EXPECT_EQ(dialog->windowTitle(), utf8("عنوان برنامه"));
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(dialog->focusWidget(), buttons.first());
        pressKey(dialog, Qt::Key_Escape);
    });
    ShowPersianMessage(utf8("عمليات با موفقيت انجام شد"));
    EXPECT_TRUE(seen);
}

TEST(PersianDialogs, QuestionButtonsReadRightToLeft)
{
    const MsgDlgButtons yesNoCancel = MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel;
    answerNextModal([&](QWidget* dialog) {
        // This pins the width alone, three buttons at 110 plus 90; the height depends on the font
        // and is compared with itself.
        EXPECT_EQ(dialog->size(), QSize(420, dialog->height()));
        auto* yes = findNamed<QPushButton>(dialog, "Yes");
        auto* no = findNamed<QPushButton>(dialog, "No");
        auto* cancel = findNamed<QPushButton>(dialog, "Cancel");
        ASSERT_TRUE(yes && no && cancel);
        EXPECT_GT(yes->x(), no->x());
        EXPECT_GT(no->x(), cancel->x());
        EXPECT_EQ(dialog->focusWidget(), cancel);
        EXPECT_EQ(dialog->windowTitle(), utf8("حذف"));
        QTest::mouseClick(no, Qt::LeftButton);
    });
    EXPECT_EQ(PersianMessageDlg(utf8("حذف شود؟"), MsgDlgType::Confirmation, yesNoCancel, 0, true,
                                utf8("حذف")),
              ModalResult::No);
}

// Escape, Enter on a focused Cancel and the close box all give Cancel, even without a Cancel
// button; only an explicit click gives Yes.
TEST(PersianDialogs, ResultsOfEachWayOut)
{
    const struct {
        const char* name;
        MsgDlgButtons buttons;
        // Passed as the last argument of PersianMessageDlg. It decides what Enter does: with the
        // same Yes and Cancel buttons, true gives Cancel and false gives Yes, the first button.
        bool focusCancel;
        std::function<void(QWidget*)> answer;
        ModalResult expected;
    } cases[] = {
        {"Escape without a Cancel button", MsgDlgButton::Yes | MsgDlgButton::No, false,
         [](QWidget* d) { pressKey(d, Qt::Key_Escape); }, ModalResult::Cancel},
        {"close box", MsgDlgButton::Yes | MsgDlgButton::No, false, [](QWidget* d) { d->close(); },
         ModalResult::Cancel},
        {"Enter on the focused Cancel", MsgDlgButton::Yes | MsgDlgButton::Cancel, true,
         [](QWidget* d) { pressKey(d, Qt::Key_Return); }, ModalResult::Cancel},
        {"Enter on the first button", MsgDlgButton::Yes | MsgDlgButton::Cancel, false,
         [](QWidget* d) { pressKey(d, Qt::Key_Return); }, ModalResult::Yes},
        {"click Yes", MsgDlgButton::Yes | MsgDlgButton::No, false,
         [](QWidget* d) { QTest::mouseClick(findNamed<QPushButton>(d, "Yes"), Qt::LeftButton); },
         ModalResult::Yes},
        {"click Retry", MsgDlgButton::Abort | MsgDlgButton::Retry | MsgDlgButton::Ignore, false,
         [](QWidget* d) { QTest::mouseClick(findNamed<QPushButton>(d, "Retry"), Qt::LeftButton); },
         ModalResult::Retry},
        {"click Yes to all", MsgDlgButton::YesToAll | MsgDlgButton::NoToAll, false,
         [](QWidget* d) {
             QTest::mouseClick(findNamed<QPushButton>(d, "YesToAll"), Qt::LeftButton);
         },
         ModalResult::YesToAll},
    };
    for (const auto& c : cases) {
        answerNextModal(c.answer);
        EXPECT_EQ(PersianMessageDlg(utf8("ادامه مي دهيد؟"), MsgDlgType::Warning, c.buttons, 0,
                                    c.focusCancel),
                  c.expected)
            << c.name;
    }
}

// A question whose yes removes opens on the refusal: Enter alone keeps the data.
TEST(PersianDialogs, EnterOnARemovalQuestionRefuses)
{
    const struct {
        const char* name;
        MsgDlgButtons buttons;
        ModalResult expected;
        // Object name of the button that has focus on opening. When both No and Cancel are
        // offered, No is the one chosen.
        const char* focused;
    } cases[] = {
        {"yes and no", MsgDlgButton::Yes | MsgDlgButton::No, ModalResult::No, "No"},
        {"yes, no and cancel", MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel,
         ModalResult::No, "No"},
        {"yes and cancel", MsgDlgButton::Yes | MsgDlgButton::Cancel, ModalResult::Cancel, "Cancel"},
        {"ok and cancel", MsgDlgButton::OK | MsgDlgButton::Cancel, ModalResult::Cancel, "Cancel"},
    };
    for (const auto& c : cases) {
        // Copied out as a string while the dialog is open, because the widget may no longer exist
        // when the call has returned.
        QString focused;
        answerNextModal([&](QWidget* d) {
            if (d->focusWidget()) focused = d->focusWidget()->objectName();
            pressKey(d, Qt::Key_Return);
        });
        EXPECT_EQ(PersianRemovalDlg(utf8("رکورد حذف شود؟"), MsgDlgType::Confirmation, c.buttons),
                  c.expected)
            << c.name;
        EXPECT_EQ(focused, QLatin1String(c.focused)) << c.name;
    }
    // the removal question still removes on Yes
    answerNextModal(
        [](QWidget* d) { QTest::mouseClick(findNamed<QPushButton>(d, "Yes"), Qt::LeftButton); });
    EXPECT_TRUE(AskBeforeRemoving(utf8("رکورد حذف شود؟")));
    // and an ordinary question still opens on its first button
    answerNextModal([](QWidget* d) { pressKey(d, Qt::Key_Return); });
    EXPECT_EQ(PersianMessageDlg(utf8("ادامه مي دهيد؟"), MsgDlgType::Confirmation,
                                MsgDlgButton::Yes | MsgDlgButton::No),
              ModalResult::Yes);
}

TEST(PersianDialogs, HelpButtonDoesNotClose)
{
    bool stillOpen = false;
    answerNextModal([&](QWidget* dialog) {
        QTest::mouseClick(findNamed<QPushButton>(dialog, "Help"), Qt::LeftButton);
        // Lets queued events run, so that a close triggered by Help would have taken effect before
        // visibility is read. Help carries ModalResult::None, so OK is still needed to end the
        // dialog.
        QTest::qWait(20);
        stillOpen = dialog->isVisible();
        QTest::mouseClick(findNamed<QPushButton>(dialog, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(
        PersianMessageDlg(utf8("متن"), MsgDlgType::Custom, MsgDlgButton::OK | MsgDlgButton::Help),
        ModalResult::OK);
    EXPECT_TRUE(stillOpen);
}

TEST(PersianDialogs, LongTextWrapsWithinHalfTheScreen)
{
    const QString longText =
        QString(utf8("اين يک پيام بسيار طولاني است که بايد شکسته شود ")).repeated(12);
    answerNextModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->width(), screenWidth() / 2);
        const auto labels = dialog->findChildren<QLabel*>();
        QLabel* text = nullptr;
        for (QLabel* l : labels) {
            // The icon is a label too, so it is skipped by name to leave the message text.
            if (l->objectName() != QLatin1String("Image")) text = l;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->wordWrap());
        EXPECT_EQ(text->x(), 50);
        EXPECT_EQ(text->width(), dialog->width() - 120);
        EXPECT_GT(text->height(), 40);
        auto* ok = findNamed<QPushButton>(dialog, "OK");
        // The same offset as for wrapped text in the layout table. It is computed from the real
        // label height, since that varies with the font.
        EXPECT_EQ(ok->y(), text->height() + 45);
        EXPECT_LE(ok->geometry().bottom(), dialog->height());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ShowPersianMessage(longText);
}

TEST(PersianDialogs, DetailsToggle)
{
    answerNextModal([](QWidget* dialog) {
        auto* toggle = findNamed<QPushButton>(dialog, "showdetail");
        auto* memo = findNamed<QPlainTextEdit>(dialog, "details");
        ASSERT_TRUE(toggle && memo);
        EXPECT_EQ(dialog->size(), QSize(700, 80));
        EXPECT_EQ(toggle->text(), utf8("»"));
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("ERROR 23505: duplicate key"));
        EXPECT_EQ(memo->layoutDirection(), Qt::LeftToRight);
        // While collapsed, the memo is placed below the bottom edge instead of being hidden, so
        // its position is what to check, not its visibility.
        EXPECT_GE(memo->y(), dialog->height());
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(dialog->size(), QSize(700, 170));
        EXPECT_EQ(toggle->text(), utf8("«"));
        EXPECT_LE(memo->geometry().bottom(), dialog->height());
        // The second click must restore the first size and caption, which shows that the button
        // works in both directions.
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(dialog->size(), QSize(700, 80));
        EXPECT_EQ(toggle->text(), utf8("»"));
        QTest::mouseClick(findNamed<QPushButton>(dialog, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageWithDetails(utf8("خطا در ذخيره اطلاعات"),
                                     QStringLiteral("ERROR 23505: duplicate key")),
              ModalResult::OK);
}

TEST(PersianDialogs, InputQuery)
{
    const struct {
        const char* name;
        std::function<void(QWidget*)> answer;
        bool accepted;
        // What the caller's variable holds afterwards. A cancelled query must leave it alone,
        // which is why the first case types something before pressing Cancel.
        const char* value;
    } cases[] = {
        {"cancel button",
         [](QWidget* d) {
             QTest::keyClicks(findNamed<QLineEdit>(d, "edit"), QStringLiteral("x"));
             QTest::mouseClick(findNamed<QPushButton>(d, "Cancel"), Qt::LeftButton);
         },
         false, "مقدار قبلي"},
        {"Escape", [](QWidget* d) { pressKey(d, Qt::Key_Escape); }, false, "مقدار قبلي"},
        {"accept button replaces the selected text",
         [](QWidget* d) {
             auto* edit = findNamed<QLineEdit>(d, "edit");
             // The old value is selected on opening, so the typing below replaces it instead of
             // adding to it.
             EXPECT_EQ(edit->selectedText(), utf8("مقدار قبلي"));
             EXPECT_EQ(edit->maxLength(), 255);
             typeText(edit, utf8("جديد"));
             QTest::mouseClick(findNamed<QPushButton>(d, "OK"), Qt::LeftButton);
         },
         true, "جديد"},
        {"Enter accepts", [](QWidget* d) { pressKey(d, Qt::Key_Return); }, true, "مقدار قبلي"},
    };
    for (const auto& c : cases) {
        // The value goes in as the initial text and comes back through the same variable, so each
        // case needs a fresh one.
        QString value = utf8("مقدار قبلي");
        answerNextModal([&](QWidget* d) {
            EXPECT_EQ(d->size(), QSize(240, 120));
            EXPECT_EQ(d->windowTitle(), utf8("عنوان"));
            c.answer(d);
        });
        EXPECT_EQ(PersianInputQuery(utf8("عنوان"), utf8("نام را وارد کنيد"), value), c.accepted)
            << c.name;
        EXPECT_EQ(value, utf8(c.value)) << c.name;
    }
}

TEST(PersianDialogs, WaitProgressWindow)
{
    QProgressBar* bar = CreateWaitProgress(200);
    ASSERT_NE(bar, nullptr);
    // A QPointer turns null when the window is deleted. No event loop runs between
    // CloseWaitProgress and the null check below, so the window must be gone by the time that call
    // returns.
    QPointer<QWidget> window = bar->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(200, 80));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    auto* percent = findNamed<QLabel>(window, "label1");
    auto* timeLeft = findNamed<QLabel>(window, "label2");
    EXPECT_EQ(percent->text(), waitProgressWaitText());
    EXPECT_EQ(timeLeft->text(), waitProgressTimeText());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 200);

    // Gives the elapsed time a value above zero before the first step. Its exact length varies
    // from run to run, so just the beginning of the time text is compared.
    QTest::qWait(30);
    // No events are processed between this call and the checks, so the labels must be updated
    // within setValue itself. 50 of 200 gives 25 percent.
    bar->setValue(50);
    EXPECT_EQ(percent->text(), utf8("كمي صبر كنيد ... %25"));
    EXPECT_TRUE(timeLeft->text().startsWith(utf8("زمان تقريبي باقي مانده: ")))
        << timeLeft->text().toStdString();

    CloseWaitProgress(bar);
    EXPECT_TRUE(window.isNull());

    // With a maximum of zero there is no ratio to compute. The test expects no particular text,
    // just that stepping and closing run through.
    QProgressBar* empty = CreateWaitProgress(0);
    empty->setValue(empty->value() + 1);
    CloseWaitProgress(empty);
}

// With the program's font every caption of a question shows whole within its button.
TEST(PersianDialogs, QuestionCaptionsShowWhole)
{
    const MsgDlgButtons all = MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel |
                              MsgDlgButton::NoToAll | MsgDlgButton::YesToAll;
    // Collecting the captions instead of checking each button means that a failure lists those
    // that don't fit.
    QStringList clipped;
    answerNextModal([&](QWidget* dialog) {
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            // The size hint is what the caption needs in the current font, while the button's size
            // is fixed by the layout. A button also counts as clipped when it reaches outside the
            // dialog.
            const QSize need = b->sizeHint();
            if (need.width() > b->width() || need.height() > b->height() ||
                !dialog->rect().contains(b->geometry()))
                clipped << b->text();
        }
        pressKey(dialog, Qt::Key_Escape);
    });
    PersianMessageDlg(utf8("حذف شود؟"), MsgDlgType::Confirmation, all);
    EXPECT_EQ(clipped, QStringList());
}
