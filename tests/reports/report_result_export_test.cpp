// The result window's "Excel" (and F6) with more rows than a worksheet holds: refused with a
// message before anything is written.

#include "db/connection.h"
#include "platform/xlsx_stream_writer.h"
#include "reports/report_result_form.h"
#include "reports/report_result_model.h"
#include "reports/report_runner.h"
#include "server/reports/report_rows.h"
#include "support/db_fixture.h"
#include "support/file_dialog_answer.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace rztest;
using reports::TfrmRpgResault2;

namespace
{

// Answers the file dialog with `file` and notes and confirms every other window.
class ExportAnswers : public QObject
{
public:
    // The export dialogs are modal, so the click or key press in the test returns only after they
    // close. The answers therefore come from a timer that fires inside the dialogs' own event
    // loop, and this object must exist before the export is started.
    explicit ExportAnswers(QString file) : m_file(std::move(file))
    {
        connect(&m_timer, &QTimer::timeout, this, &ExportAnswers::check);
        m_timer.start(10);
        m_clock.start();
    }
    int fileDialogs = 0;
    QStringList messages;

private:
    void check()
    {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            // The call is repeated at each tick until it reports the dialog as answered, so one
            // dialog is counted once even when answering takes several ticks.
            if (answerFileDialogPolled(fd, m_file, m_clock.elapsed())) ++fileDialogs;
            return;
        }
        // The timer fires every 10 ms while a message stays open. The mark on the dialog keeps
        // later ticks from noting the same message twice.
        if (d->property("rzSeen").toBool()) return;
        d->setProperty("rzSeen", true);
        QPointer<QDialog> guard(d);
        QTimer::singleShot(0, d, [this, guard] {
            if (!guard) return;
            QStringList parts;
            for (QLabel* l : guard->findChildren<QLabel*>())
                if (!l->text().isEmpty()) parts << l->text();
            // The texts are joined with a bar, so a message with one filled label is compared as
            // it stands. A second filled label would make the comparison with the refusal fail.
            messages << parts.join(u'|');
            if (auto* ok = guard->findChild<QPushButton*>(QStringLiteral("OK")))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                guard->accept();
        });
    }

    QString m_file;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

class ReportResultExportTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(ReportResultExportTest);

} // namespace

TEST_P(ReportResultExportTest, MoreRowsThanASheetHoldsAreRefusedAndNoFileIsLeft)
{
    // One row over the limit is the smallest result that must be refused.
    const qint64 rows = platform::XlsxStreamWriter::kMaxDataRows + 1;
    server::ReportRows r(a(), {71, QStringLiteral("رديف هاي بسيار"), 7, 0, true, false, 0, 0, 0});
    // The database makes the rows itself. The recursive form adds a row while g is below the
    // number, so its last value, and its count, equal that number.
    const QString series =
        backend() == Backend::PostgreSQL
            ? QStringLiteral("SELECT g AS c1 FROM generate_series(1, %1) g")
            : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE "
                             "g < %1) SELECT g AS c1 FROM s");
    a().exec(QStringLiteral("UPDATE P_RPG SET RepQuery = ?, LastLevelSelect = '' WHERE ID = ?"),
             {series.arg(rows), r.id()});
    a().exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Field_Tilte, f_width, "
                            "Select_Serial, Sort, SortType) VALUES (?, 0, ?, 10, 1, ' ', '0')"),
             {r.id(), QStringLiteral("شماره")});

    // The window keeps more rows than a sheet holds only when its row limit is raised.
    struct RaisedLimit {
        // The initializer reads the old limit before the constructor body sets the new one. The
        // destructor puts it back even when an ASSERT leaves the test early.
        qint64 kept = reports::reportRowLimit();
        explicit RaisedLimit(qint64 rows) { reports::setReportRowLimit(rows); }
        ~RaisedLimit() { reports::setReportRowLimit(kept); }
    } raised(rows + 1);
    TfrmRpgResault2 w(a(), 0, 0, QString::number(r.id()));
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.isDone(); }, 120000));
    // Without this check a result cut short by the row limit could pass for one that fits a sheet.
    ASSERT_EQ(w.resultModel()->storedRows(), rows);

    const QDir folder(QDir(testTempDir()).filePath(QStringLiteral("export")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString book = folder.filePath(QStringLiteral("rows.xlsx"));
    const QString refusal =
        QStringLiteral("تعداد رديف هاي گزارش (%1) بيش از گنجايش يک برگ اکسل است").arg(rows);
    // "Excel", then F6: each asks for the file, then refuses.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        ExportAnswers answers(book);
        if (way == 0) {
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnExcel")),
                              Qt::LeftButton);
        } else {
            // The dialogs of the first round took the activation from the window, so the test
            // waits to have it back before sending the key.
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            QTest::keyClick(&w, Qt::Key_F6);
        }
        EXPECT_EQ(answers.fileDialogs, 1);
        EXPECT_EQ(answers.messages, QStringList{refusal});
        // Hidden files are listed too, so a leftover under a dot name also fails the check.
        EXPECT_TRUE(folder.entryList(QDir::Files | QDir::Hidden).isEmpty())
            << folder.entryList(QDir::Files | QDir::Hidden).join(u',').toStdString();
        EXPECT_TRUE(w.isVisible());
    }
}
