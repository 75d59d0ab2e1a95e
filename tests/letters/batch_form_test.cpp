/*
 * Drives the check window and its range dialog as a user does, with real clicks and keys against
 * the demo database. A click starts a run that goes on from the event loop, so the tests wait by
 * polling while events are processed, then compare the window's counters, buttons and grid with
 * the run object and the tables. Message boxes would block such a test, so a helper on a timer
 * reads and closes them. It has to exist before the first action that can open a box.
 */
#include "core/session.h"
#include "db/connection.h"
#include "letters/check_signs_errors.h"
#include "letters/check_signs_form.h"
#include "letters/check_signs_limit_form.h"
#include "letters/check_signs_open.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "widgets/mdi_openers.h"
#include "widgets/window_notice.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace rztest;
using letters::CheckSignsRun;
using letters::TfrmCheckSigns;

namespace
{

// Closes every modal dialog that opens while it lives and keeps the texts it showed.
class ModalCloser
{
public:
    // The timer also fires inside the nested event loop of a modal dialog. That is how a box gets
    // closed while the code that opened it is still waiting for the answer.
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            QStringList texts;
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (!l->text().isEmpty()) texts << l->text();
            m_texts << texts.join(QLatin1Char('|'));
            // The callback runs before close(), so a test can look at the window behind the box in
            // the state the user would see.
            if (seen) seen(m_texts.last());
            modal->close();
        });
        m_timer.start(20);
    }
    const QStringList& texts() const { return m_texts; }
    // Called with each window's texts while it is still open.
    std::function<void(const QString&)> seen;

private:
    QTimer m_timer;
    QStringList m_texts;
};

// The run has completed and its closing message has been answered.
bool finished(TfrmCheckSigns* w)
{
    // The Completed state alone is too early, because the closing message may still be open then.
    // The exit caption and the absence of a modal widget show that the window has finished with
    // it.
    return w->run().state() == CheckSignsRun::State::Completed &&
           w->cancelButton()->text() == QStringLiteral("خروج") &&
           !QApplication::activeModalWidget();
}

bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    // qWait processes events between two polls; a plain sleep would stop the run being waited for.
    // The condition is asked once more at the end, so the result tells the state at return even
    // after a timeout.
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

} // namespace

class BatchFormTest : public DemoDbTest
{
public:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // asked for here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        s.RegionId = rztest::demo::kRegion;
        s.YearId = rztest::demo::kYear;
        s.YearNumber = 1405;
        s.UserId = 1;
        s.a = &a();
    }
    int unconfirmed()
    {
        // COALESCE makes a NULL flag count as 0. A row that passes a run drops out of this count
        // and a row that fails stays in it, which the tests use to compare the table with the
        // run's counters.
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_v WHERE region_id = 1301 "
                                   "AND year_id = 6 AND COALESCE(disconfirmed, 0) = 0"))
            .toInt();
    }
    foundation::Session s;
};
RZ_INSTANTIATE_DB_TEST(BatchFormTest);

TEST_P(BatchFormTest, RunOverTheDemoRegionFillsCountersGridAndExport)
{
    // Long rows break a rule of the region.
    a().exec(
        QStringLiteral("INSERT INTO b_signrules (id, priority, errorcode, errormessage, "
                       "region_id, state_id, signdsqltext) VALUES (?, 1, 77, ?, 1301, NULL, ?)"),
        {90001, QStringLiteral("ساعات سطر ابلاغ بيش از حد مجاز است"),
         QStringLiteral("SD.hours > 12")});
    const int rows = unconfirmed();
    ASSERT_GT(rows, 0);
    QStringList notices;
    letters::CheckSignsHooks hooks;
    hooks.trayNotice = [&](const QString& title, const QString& text) {
        notices << title + QLatin1Char('|') + text;
    };
    int yearChecks = 0;
    // The increment makes the result true on each call, so the hook lets the run go on and counts
    // how often it was asked.
    hooks.ensureYearUnchanged = [&] { return ++yearChecks > 0; };
    auto* w = new TfrmCheckSigns(nullptr, a(), s,
                                 letters::SignFilter{QStringLiteral(" AND year_id = ?"), {6}}, true,
                                 false, hooks);
    w->resize(1100, 650);
    w->show();
    EXPECT_EQ(w->shownCount(0), rows);
    EXPECT_EQ(w->shownCount(1), 0);

    ModalCloser closer;
    // the bar tells the whole run done while the closing message shows
    int barAtEnd = -1;
    closer.seen = [&](const QString& text) {
        if (text.contains(QStringLiteral("کنترل ابلاغها تمام شد")))
            barAtEnd = w->progress()->value();
    };
    // With a zero slice the click returns while the run is still going. The button states asserted
    // right after it depend on that.
    w->setSliceMs(0);
    QTest::mouseClick(w->runButton(), Qt::LeftButton);
    EXPECT_EQ(yearChecks, 1);
    EXPECT_FALSE(w->runButton()->isEnabled());
    EXPECT_TRUE(w->stopButton()->isVisible());
    // Both parts are needed: the run reaches Completed on its own, while the recorded text proves
    // that the closing message was shown.
    ASSERT_TRUE(waitFor([&] {
        return w->run().state() == CheckSignsRun::State::Completed && !closer.texts().isEmpty();
    }));
    EXPECT_EQ(closer.texts().last().contains(QStringLiteral("کنترل ابلاغها تمام شد")), true)
        << closer.texts().last().toStdString();
    EXPECT_TRUE(w->runButton()->isEnabled());
    EXPECT_FALSE(w->stopButton()->isVisible());
    EXPECT_EQ(w->cancelButton()->text(), QStringLiteral("خروج"));
    EXPECT_EQ(barAtEnd, w->progress()->maximum());
    EXPECT_EQ(w->progress()->value(), w->progress()->maximum());
    EXPECT_EQ(w->run().checked(), rows);
    EXPECT_EQ(w->shownCount(0), rows);
    EXPECT_GT(w->run().failed(), 0);
    EXPECT_GT(w->run().correct(), 0);
    EXPECT_EQ(w->shownCount(1), w->run().failed());
    EXPECT_EQ(w->shownCount(2), w->run().correct());
    EXPECT_EQ(w->errorModel()->rowCount(), w->run().errors().size());
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = 'CheckSigns'"))
                  .toInt(),
              1);
    // Notices are expected only if headers received numbers; then there are two, and the second
    // one carries the count.
    if (w->run().numbered() > 0) {
        ASSERT_EQ(notices.size(), 2);
        EXPECT_TRUE(notices[1].contains(QString::number(w->run().numbered())));
    }
    // Passed rows have left the count, so what remains is the failures: of 10 rows with 3
    // failures, 3 stay unconfirmed.
    EXPECT_EQ(unconfirmed(), w->run().failed());

    if (w->errorModel()->rowCount() > 0) {
        w->errorGrid()->setCurrentIndex(w->errorModel()->index(0, 0));
        EXPECT_EQ(w->messageMemo()->toPlainText(), w->run().errors()[0].message);
    }
    EXPECT_TRUE(w->grab().save(testTempDir() + QStringLiteral("/check_signs.png")));
    const QString xlsx = testTempDir() + QStringLiteral("/errors.xlsx");
    EXPECT_TRUE(w->exportErrors(xlsx));
    EXPECT_GT(QFile(xlsx).size(), 1000);
    // The window was built without a parent, so the test deletes it.
    delete w;
}

TEST_P(BatchFormTest, StopPausesAndContinueResumesWithTheCountersKept)
{
    const int rows = unconfirmed();
    // The stop comes after at least two rows, so there must be enough rows left for the pause to
    // fall before the end.
    ASSERT_GT(rows, 3);
    auto* w = new TfrmCheckSigns(nullptr, a(), s, {}, false, false);
    w->show();
    w->setSliceMs(0);
    ModalCloser closer;
    w->runClick();
    ASSERT_TRUE(waitFor([&] { return w->run().position() >= 2; }));
    QTest::mouseClick(w->stopButton(), Qt::LeftButton);
    // Stopping takes effect from the event loop, not inside the click. The enabled run button is
    // the sign that the run has paused.
    ASSERT_TRUE(waitFor([&] { return w->runButton()->isEnabled(); }));
    EXPECT_EQ(w->run().state(), CheckSignsRun::State::Paused);
    EXPECT_EQ(w->runButton()->text(), QStringLiteral("ادامه"));
    EXPECT_FALSE(w->stopButton()->isVisible());
    const int done = w->run().checked();
    EXPECT_LT(done, rows);
    // Processing events for a while shows that no pending timer carries the paused run on.
    QTest::qWait(50);
    EXPECT_EQ(w->run().checked(), done);

    // The same button now resumes. The counters go on from where they stood: after a pause at 2
    // checked rows the next one is the third, and the final count equals the number of rows.
    QTest::mouseClick(w->runButton(), Qt::LeftButton);
    EXPECT_GE(w->run().checked(), done);
    ASSERT_TRUE(waitFor([&] { return finished(w); }));
    EXPECT_EQ(w->run().checked(), rows);
    EXPECT_EQ(w->runButton()->text(), QStringLiteral("كنترل"));
    // No log row without the log flag.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = 'CheckSigns'"))
                  .toInt(),
              0);
    delete w;
}

TEST_P(BatchFormTest, AutoRunStartsOnceWhileRunningAndDoubleClickOpensTheLetters)
{
    QList<QVariant> opened;
    letters::CheckSignsHooks hooks;
    // Returning false tells the window that no letters were opened, which leads to the "not found"
    // message awaited below.
    hooks.openLetters = [&](const QVariant& person, int year) {
        opened << person;
        EXPECT_EQ(year, 6);
        return false;
    };
    ModalCloser closer;
    TfrmCheckSigns* w = letters::openCheckSigns(
        nullptr, a(), s, QStringLiteral(" and year_id =6 and org_id = 501"), false, true, hooks);
    ASSERT_TRUE(w);
    w->setSliceMs(0);
    w->FormActivate();
    ASSERT_TRUE(w->run().isBusy() || w->run().state() == CheckSignsRun::State::Completed);
    // A second run would begin again at the first row, so a position that has not dropped shows
    // that the second activation left the run alone.
    const int before = w->run().position();
    w->FormActivate(); // already running: no second run
    EXPECT_GE(w->run().position(), before);
    ASSERT_TRUE(waitFor([&] { return finished(w); }));
    for (int i = 0; i < w->run().rows().size(); ++i)
        EXPECT_EQ(w->run().rows()[i].integer(QStringLiteral("org_id")), 501);

    // Double-click: the person of the current line, or the default filter on an empty list.
    closer.texts();
    // The closer already holds the run's closing message. Only a text added after this count can
    // belong to the double click.
    const int shownBefore = closer.texts().size();
    // a double click on the list as a user does: on its first row, or on the empty list
    auto* list = w->findChild<QTableView*>(QStringLiteral("GrErrorList"));
    ASSERT_NE(list, nullptr);
    // Item views receive mouse events on their viewport, so the point is in viewport coordinates.
    // The demo data may leave no errors; then the click lands on the empty area and the person
    // passed is null.
    const QPoint at = w->errorModel()->rowCount() > 0
                          ? list->visualRect(w->errorModel()->index(0, 0)).center()
                          : list->viewport()->rect().center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(opened.size(), 1);
    if (w->errorModel()->rowCount() == 0) {
        EXPECT_TRUE(opened[0].isNull());
    }
    ASSERT_TRUE(waitFor([&] { return closer.texts().size() > shownBefore; }, 5000));
    EXPECT_TRUE(closer.texts().last().contains(QStringLiteral("هيچ ابلاغي پيدا نشد")));
    w->close();

    // A text the filter parser refuses gives no window at all, rather than one that runs without
    // the condition.
    EXPECT_FALSE(letters::openCheckSigns(
        nullptr, a(), s, QStringLiteral(" and year_id = 6 or 1 = 1"), false, true, hooks));
}

TEST_P(BatchFormTest, RangeDialogOpensTheWindowWithItsCondition)
{
    ModalCloser closer;
    letters::TFrmCheckSignsLimit dlg(nullptr, a(), s);
    dlg.show();
    using L = letters::TFrmCheckSignsLimit;
    EXPECT_GT(dlg.combo(L::Org)->count(), 0);
    EXPECT_GT(dlg.combo(L::Person)->count(), 0);
    dlg.combo(L::Org)->setCurrentIndex(0);
    // Setting the index from code does not emit activated(), which Qt keeps for a user's choice,
    // so the signal is sent by hand to fill the code box.
    emit dlg.combo(L::Org)->activated(0);
    EXPECT_EQ(dlg.codeEdit(L::Org)->text(), dlg.combo(L::Org)->itemData(0).toString());
    // The opposite direction: typing a code selects the matching entry of the list.
    QTest::keyClicks(dlg.codeEdit(L::Post), QStringLiteral("1"));
    EXPECT_EQ(dlg.combo(L::Post)->currentData().toInt(), 1);
    dlg.okClick();
    TfrmCheckSigns* w = dlg.checkWindow();
    ASSERT_TRUE(w);
    const qint64 org = dlg.codeEdit(L::Org)->text().toLongLong();
    for (int i = 0; i < w->run().rows().size(); ++i) {
        EXPECT_EQ(w->run().rows()[i].integer(QStringLiteral("org_id")), org);
        EXPECT_EQ(w->run().rows()[i].integer(QStringLiteral("post_id")), 1);
    }
    w->close();

    // With the boxes emptied the limit holds no condition beyond the year, which is the case in
    // which a run is logged.
    dlg.clearConditions();
    EXPECT_TRUE(dlg.codeEdit(L::Org)->text().isEmpty());
    EXPECT_EQ(dlg.combo(L::Org)->currentIndex(), -1);
    EXPECT_TRUE(buildCheckSignsCondition(dlg.limit(), 6).logRun);
}

TEST_P(BatchFormTest, ClosingTheWindowMidRunStopsItAndTheNextRunNumbersWhatPassed)
{
    const int rows = unconfirmed();
    ASSERT_GT(rows, 3);
    // The window deletes itself after closing. The guarded pointer turns null then, and that is
    // what the wait below looks for.
    QPointer<TfrmCheckSigns> w = new TfrmCheckSigns(
        nullptr, a(), s, letters::SignFilter{QStringLiteral(" AND year_id = ?"), {6}}, false, false,
        {});
    w->setSliceMs(0);
    w->show();
    QTest::mouseClick(w->runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w->run().checked() >= 2; }));
    // No events are processed between this read and close(), so no row can be checked in between
    // and the number is final.
    const int checked = w->run().checked();
    w->close();
    ASSERT_TRUE(waitFor([&] { return w.isNull(); }));
    QTest::qWait(50);
    // This equality also needs the checked rows to have passed, since a failed row would stay in
    // the count.
    EXPECT_EQ(unconfirmed(), rows - checked); // stopped between rows, nothing more checked
    EXPECT_EQ(a().transactionDepth(), 0);
    // a new run checks the rest and numbers every fully confirmed header of the year
    letters::CheckSignsRun next(a(), letters::CheckSignsContext::fromSession(s),
                                letters::SignFilter{QStringLiteral(" AND year_id = ?"), {6}});
    next.open();
    ASSERT_TRUE(next.start());
    while (next.isBusy())
        next.step();
    // Counts headers still without a number although all their rows are confirmed. The EXISTS part
    // leaves out headers without rows, for which NOT EXISTS alone would be true as well.
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT COUNT(*) FROM b_significations_head h WHERE region_id = 1301 "
                             "AND year_id = 6 AND COALESCE(TRIM(letterno), '') = '' AND EXISTS "
                             "(SELECT 1 FROM b_significations_detail d WHERE d.hid = h.id) AND "
                             "NOT EXISTS (SELECT 1 FROM b_significations_detail d WHERE "
                             "d.hid = h.id AND COALESCE(d.isconfirmed, 0) = 0)"))
                  .toInt(),
              0);
    EXPECT_TRUE(next.numberingMessage().isEmpty()) << next.numberingMessage().toStdString();
}

TEST_P(BatchFormTest, InTheMainWindowOneBoxAtATimeAndExitReturnsToTheOpener)
{
    // Rows of one unit pass: their headers get numbers, so both notices are shown.
    QWidget host;
    host.resize(1400, 900);
    auto* area = new QMdiArea(&host);
    area->setGeometry(host.rect());
    new MdiOpeners(area);
    host.show();
    auto* letterForm = new QWidget;
    letterForm->setWindowTitle(QStringLiteral("ابلاغ"));
    QMdiSubWindow* opener = area->addSubWindow(letterForm);
    opener->showMaximized();
    // The letter window has to be the active one when the check window opens, as it is the one to
    // come back to on exit.
    area->setActiveSubWindow(opener);

    letters::CheckSignsHooks hooks;
    hooks.mdiArea = area;
    QStringList notices;
    hooks.trayNotice = [&](const QString& title, const QString& text) {
        notices << text;
        WindowNotice::showIn(&host, title, text, 60000);
    };
    int mostBoxes = 0;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top) && top->isVisible()) ++shown;
        mostBoxes = qMax(mostBoxes, shown);
    });
    // Polls every 5 ms against the closer's 20 ms, so two boxes open together would be counted
    // before the closer removes one.
    boxes.start(5);
    ModalCloser closer;
    TfrmCheckSigns* w =
        letters::openCheckSigns(nullptr, a(), s, letters::SignFilter{}, false, false, hooks);
    ASSERT_TRUE(w);
    // The frame is watched apart from the window inside it: closing the content alone would leave
    // an empty subwindow in the area.
    QPointer<QMdiSubWindow> frame(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    ASSERT_TRUE(frame);
    w->setSliceMs(0);
    QTest::mouseClick(w->runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished(w); }));
    EXPECT_LE(mostBoxes, 1) << "never two boxes at once";
    if (w->run().numbered() > 0) {
        ASSERT_EQ(notices.size(), 2);
        const QList<WindowNotice*> shown = host.findChildren<WindowNotice*>();
        // Two notices were sent but one widget remains, so the second has replaced the first
        // instead of being stacked on it.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0]->isVisible());
        EXPECT_EQ(shown[0]->text(), notices.last()) << "the waiting notice is gone";
    }
    if (const QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR"); !dir.isEmpty())
        host.grab().save(dir + QStringLiteral("/check_signs_done.png"));

    EXPECT_EQ(w->cancelButton()->text(), QStringLiteral("خروج"));
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return frame.isNull() || !frame->isVisible(); }, 3000))
        << "no empty frame stays behind";
    // Lets activation events still in the queue arrive before the active window is read.
    QTest::qWait(20);
    EXPECT_EQ(area->activeSubWindow(), opener) << "back to the letter window";
}
