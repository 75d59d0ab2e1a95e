/*
 * Shows a dialog and an MDI child that are both too narrow for a long title, and checks that they
 * end up at least as wide as the title needs. A dialog of fixed size must keep its width.
 */
#include "widgets/title_fit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(TitleFit, NarrowDialogsAndChildWindowsAreWidenedToTheirTitles)
{
    // Guards against a second install when the test is repeated in one process.
    static bool installed = false;
    if (!installed) installTitleFit(qApp);
    installed = true;
    const QString title = QStringLiteral("محدوده كنترل ابلاغهاي موجود و چاپ ابلاغهاي تاييد شده");

    QDialog dialog;
    dialog.setWindowTitle(title);
    (new QVBoxLayout(&dialog))->addWidget(new QLabel(QStringLiteral("كد"), &dialog));
    dialog.resize(120, 80);
    dialog.show();
    EXPECT_GE(dialog.width(), titleFitWidth(&dialog));
    // Proves that the title needs over 220 pixels, so the check above cannot pass at the starting
    // width of 120.
    EXPECT_GT(titleFitWidth(&dialog), 120 + 100);

    QMdiArea area;
    area.resize(1200, 700);
    area.show();
    auto* form = new QWidget;
    form->setWindowTitle(title);
    form->resize(150, 100);
    QMdiSubWindow* sub = area.addSubWindow(form);
    sub->show();
    EXPECT_GE(sub->width(), titleFitWidth(sub));

    // A window that cannot grow, or one that fills its area, is left as it is.
    QDialog fixed;
    fixed.setWindowTitle(title);
    fixed.setFixedSize(150, 80);
    fixed.show();
    EXPECT_EQ(fixed.width(), 150);
}
