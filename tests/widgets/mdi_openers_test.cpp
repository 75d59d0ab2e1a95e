/*
 * Opens forms as sub-windows of a QMdiArea that has an MdiOpeners attached, closes or minimises
 * them in several ways, and checks which windows remain and which becomes active. The MdiOpeners
 * is created before the first window is opened.
 */
#include "widgets/mdi_openers.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{

// A form with its own "خروج" button, as the program's forms have.
QWidget* formWithExit(const QString& name, bool deleteOnClose)
{
    auto* form = new QWidget;
    form->setObjectName(name);
    form->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    auto* exit = new QPushButton(QStringLiteral("خروج"), form);
    exit->setObjectName(QStringLiteral("exit"));
    // This closes the form, not the sub-window around it. Depending on WA_DeleteOnClose the form
    // is then deleted or merely hidden, and the frame must go in both cases.
    QObject::connect(exit, &QPushButton::clicked, form, &QWidget::close);
    (new QVBoxLayout(form))->addWidget(exit);
    return form;
}

QMdiSubWindow* open(QMdiArea& area, QWidget* form)
{
    QMdiSubWindow* sub = area.addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    area.setActiveSubWindow(sub);
    return sub;
}

} // namespace

TEST(MdiOpeners, AFormThatClosesItselfTakesItsWindowAlongAndTheOpenerComesBack)
{
    for (const bool deleteOnClose : {true, false}) {
        QMdiArea area;
        new MdiOpeners(&area);
        area.resize(900, 600);
        area.show();
        QMdiSubWindow* letters = open(area, formWithExit(QStringLiteral("letters"), true));
        QMdiSubWindow* other = open(area, formWithExit(QStringLiteral("other"), true));
        // "other" was opened last, but "letters" is active when "check" opens. Returning to
        // "letters" therefore proves that the opener is remembered, not the order of creation.
        area.setActiveSubWindow(letters);
        QMdiSubWindow* check = open(area, formWithExit(QStringLiteral("check"), deleteOnClose));
        ASSERT_EQ(area.activeSubWindow(), check);
        // The close may delete the sub-window, so a raw pointer could dangle while the wait below
        // polls it.
        QPointer<QMdiSubWindow> checkWindow(check);

        QTest::mouseClick(check->widget()->findChild<QPushButton*>(QStringLiteral("exit")),
                          Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !checkWindow || !checkWindow->isVisible(); }, 2000))
            << "no empty frame is left behind (deleted form: " << deleteOnClose << ")";
        QTest::qWait(20);
        EXPECT_EQ(area.activeSubWindow(), letters) << "back to the window it was opened from";
        EXPECT_EQ(area.subWindowList().size(), 2);
        Q_UNUSED(other);
    }
}

TEST(MdiOpeners, MinimisingOrClosingAnotherWayKeepsTheRules)
{
    QMdiArea area;
    new MdiOpeners(&area);
    area.resize(900, 600);
    area.show();
    QMdiSubWindow* first = open(area, formWithExit(QStringLiteral("first"), true));
    QMdiSubWindow* second = open(area, formWithExit(QStringLiteral("second"), true));
    second->showMinimized();
    QTest::qWait(20);
    EXPECT_TRUE(second->isVisible()) << "a minimised window stays open";
    area.setActiveSubWindow(second);
    // Closes the frame directly instead of through the form's button; activation must still go
    // back to "first".
    second->close();
    QTest::qWait(20);
    EXPECT_EQ(area.activeSubWindow(), first);
    EXPECT_EQ(area.subWindowList().size(), 1);
}
