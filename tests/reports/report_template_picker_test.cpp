/*
 * Has FindReportTemplate() choose between two layout files of report 503 and answers its modal
 * picker from a timer. The timer collects the names as the list's delegate shows them and accepts
 * the second, whose path must come back. The positions of its characters then show that it reads
 * from left to right.
 */
#include "reports/report_template.h"
#include "support/db_fixture.h"
#include "support/shown_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <gtest/gtest.h>

using namespace reports;

// The picker of a report's layout files shows each name in its own reading order.
TEST(ReportTemplatePicker, FileNamesReadAsWritten)
{
    const QString dir = rztest::testTempDir() + QStringLiteral("/picker_names");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    for (const char* name : {"503.rtm", "503_03.rtm"}) {
        QFile f(QDir(dir).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList drawn;
    QTimer timer;
    // The call below blocks in the picker's own event loop, so a timer is what can reach the
    // window. Ticks before it opens do nothing, and stopping at the first find keeps the names
    // from being collected twice.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<TFrmSelectReportFile*>(QApplication::activeModalWidget());
        if (!picker) return;
        timer.stop();
        QListWidget* list = picker->list();
        auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegate());
        for (int i = 0; delegate && i < list->count(); ++i)
            drawn << delegate->displayText(list->item(i)->data(Qt::DisplayRole), list->locale());
        list->setCurrentRow(1);
        picker->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    timer.start(10);
    EXPECT_EQ(FindReportTemplate(nullptr, {dir}, 503),
              QDir(dir).filePath(QStringLiteral("503_03.rtm")));
    ASSERT_EQ(drawn.size(), 2);
    const QFont font = QApplication::font();
    EXPECT_LT(rztest::shownX(drawn[1], u'5', font), rztest::shownX(drawn[1], u'r', font))
        << "503_03.rtm reads from its number on the left to its extension on the right";
    EXPECT_LT(rztest::shownX(drawn[1], u'_', font), rztest::shownX(drawn[1], u'.', font));
}
