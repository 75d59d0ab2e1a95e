#include "exchange/site/input_hold.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// A hold keeps clicks from the windows that were there, but a message box that opens while it
// lives is still answered (else the program would wait on a box nobody can close).
TEST(UserInputHold, DropsClicksButAModalOpenedMeanwhileIsAnswered)
{
    QPushButton before(QStringLiteral("ذخيره"));
    int clicks = 0;
    QObject::connect(&before, &QPushButton::clicked, [&] { ++clicks; });
    before.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&before));

    exchange::UserInputHold hold;
    QTest::mouseClick(&before, Qt::LeftButton);
    QTest::keyClick(&before, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);

    QMessageBox box(QMessageBox::Information, QStringLiteral("پيام"), QStringLiteral("تمام شد"),
                    QMessageBox::Ok);
    bool timedOut = false;
    // both go with the box, so that neither fires into a later test
    QTimer::singleShot(50, &box,
                       [&] { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
    QTimer::singleShot(5000, &box, [&] {
        if (box.isVisible()) {
            timedOut = true;
            box.done(-1);
        }
    });
    box.exec();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(box.result(), QMessageBox::Ok);
    EXPECT_EQ(clicks, 0);
}
