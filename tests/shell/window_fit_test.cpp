#include "command_walk.h"
#include "exchange/site/check_value_form.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/unit_exchange_forms.h"
#include "letters/letter_form.h"
#include "letters/select_sign_form.h"
#include "need/need_entry_form.h"
#include "need/need_min_form.h"
#include "need/need_teaching_form.h"
#include "need/second_stage_form.h"
#include "reports/report_template_store.h"
#include "reports/report_viewer.h"
#include "shell/main_commands.h"
#include "shell/ribbon_bar.h"
#include "shell/side_group_bar.h"
#include "shell/transfer_tray.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "support/site_server.h"
#include "support/window_fit.h"
#include "widgets/data_grid.h"
#include "widgets/lookup_combo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace rztest;

namespace
{

// Windows the walk does not open, with the reason.
const QHash<QString, QString>& leftOut()
{
    static const QHash<QString, QString> out = {
        // the SQL console asks the maintenance code first
        {QStringLiteral("actSQL1"), QStringLiteral("needs the maintenance code")},
    };
    return out;
}

// Windows the walk opens and pictures whose misfits are printed, not failed, until they are
// mended where they are made; each with the reason.
const QHash<QString, QString>& knownMisfits()
{
    static const QHash<QString, QString> known;
    return known;
}

// The window walk and the checks of single windows, in the main window at 1366x768 as on a
// fresh installation.
class WindowFitTest : public FreshMainWindowTest
{
protected:
    // The entry window of the need forms opens each first-stage form of a unit that has need,
    // and (for the administrator) each second-stage form.
    static void openNeedForms(shell::Tadmin& w)
    {
        auto* entry = opened<need::TFrmSignByOrgLimit>(w);
        if (!entry) return;
        const qint64 unit =
            w.a.scalar(QStringLiteral("SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND "
                                      "post_id IS NOT NULL"))
                .toLongLong();
        entry->cmbOrg()->setKeyValue(unit);
        for (bool teaching : {false, true}) {
            entry->teachingPosts()->setChecked(teaching);
            entry->BtnOkClick();
            QTest::qWait(20);
            if (entry->BitBtn1()->isVisible()) entry->BitBtn1Click();
            QTest::qWait(20);
        }
        QApplication::setActiveWindow(&w);
    }

    struct Walk {
        QStringList problems;
        QStringList known;  // problems of the known misfits
        QStringList opened; // command: window class
        QStringList messages;
    };

    // Every command the user is offered, run from its action with the main window at
    // 1366x768; each window that opens is judged, pictured and closed.
    Walk walk(DemoUser who)
    {
        Walk out;
        auto w = shownMainWindow(who, [](foundation::Session& s) { s.StatisticId = 1; });
        const QString user =
            who == DemoUser::Admin ? QStringLiteral("admin") : QStringLiteral("clerk");
        CommandWalk commands;
        for (auto it = leftOut().begin(); it != leftOut().end(); ++it)
            commands.leftOut.insert(it.key());
        // a message box is noted and answered; another modal window is judged, then closed
        commands.onModal = [&](QWidget* m, const QString& command) {
            if (isMessage(m)) {
                noteMessage(m, out);
                return false;
            }
            judge(m,
                  user + u'_' + command + u'_' +
                      QString::fromLatin1(m->metaObject()->className()).section(u':', -1),
                  command, out);
            if (qobject_cast<letters::TSelectSignFrm*>(m)) return false;
            if (auto* d = qobject_cast<QDialog*>(m))
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            else
                m->close();
            return true;
        };
        commands.afterCommand = [&](shell::Tadmin& main, const QString&) {
            // the letter form's person details (Alt+F5) are judged with it
            if (auto* letters = opened<letters::TFrmSignification>(main)) {
                QApplication::setActiveWindow(&main);
                letters->headerGrid()->setFocus();
                QTest::keyClick(letters->headerGrid(), Qt::Key_F5, Qt::AltModifier);
                QTest::qWait(30);
                QApplication::setActiveWindow(&main);
            }
            openNeedForms(main);
        };
        commands.onWindow = [&](QWidget* window, const QString& command) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) {
                const QString name = QString::fromLatin1(sub->widget()->metaObject()->className());
                out.opened << command + u':' + name;
                judge(sub, user + u'_' + command + u'_' + name.section(u':', -1), command, out);
                return;
            }
            out.opened << command + u':' + QLatin1String(window->metaObject()->className());
            judge(window, user + u'_' + command, command, out);
        };
        commands.run(*w);
        for (const QString& s : commands.stuck)
            out.problems << s + QStringLiteral(": did not close when answered");
        for (const QString& s : commands.inTransaction)
            out.problems << s + QStringLiteral(": shown while a transaction was open");
        return out;
    }

    static bool isMessage(QWidget* m)
    {
        return m->findChild<QWidget*>(QStringLiteral("Image")) ||
               m->metaObject() == &QDialog::staticMetaObject;
    }
    static void noteMessage(QWidget* m, Walk& out)
    {
        QStringList texts;
        for (QLabel* l : m->findChildren<QLabel*>())
            if (!l->text().isEmpty()) texts << l->text();
        out.messages << texts.join(u'|');
    }

    // A child window is pictured as the user sees it: in the main window.
    static void judge(QWidget* window, const QString& name, const QString& command, Walk& out)
    {
        QWidget* shown = qobject_cast<QMdiSubWindow*>(window) ? window->window() : window;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(window))
            sub->mdiArea()->setActiveSubWindow(sub);
        shown->grab().save(shotsDir() + QStringLiteral("fit_%1.png").arg(name));
        QStringList& into = knownMisfits().contains(command) ? out.known : out.problems;
        for (const QString& p : windowFitProblems(window, kScreen))
            into << name + QStringLiteral(": ") + p;
    }

    static constexpr QSize kScreen{1366, 768};
};
RZ_INSTANTIATE_DB_TEST(WindowFitTest);

// Every window a command opens, for the administrator and for the region's clerk, shows its
// controls without scrolling to them, inside the screen and the main window's area, and the
// grids it is for show at least three rows.
TEST_P(WindowFitTest, EveryCommandsWindowFitsTheScreen)
{
    QElapsedTimer clock;
    clock.start();
    for (DemoUser who : {DemoUser::Admin, DemoUser::Clerk}) {
        const Walk walked = walk(who);
        SCOPED_TRACE(who == DemoUser::Admin ? "admin" : "clerk");
        EXPECT_GT(walked.opened.size(), 10) << walked.messages.join(u'\n').toStdString();
        EXPECT_TRUE(walked.problems.isEmpty()) << walked.problems.join(u'\n').toStdString();
        for (const QString& p : walked.known)
            std::printf("known misfit: %s\n", qPrintable(p));
    }
    for (auto it = knownMisfits().begin(); it != knownMisfits().end(); ++it)
        std::printf("known misfit %s: %s\n", qPrintable(it.key()), qPrintable(it.value()));
    std::printf("walked in %lld ms, pictures in %s\n", clock.elapsed(), qPrintable(shotsDir()));
}

// The sync-schema editor keeps its buttons and lower controls within reach while a timed
// schema shows its period, and its settings show their whole width.
TEST_P(WindowFitTest, SyncSchemaEditorKeepsItsControlsWithATimedSchema)
{
    auto w = shownMainWindow(DemoUser::Admin);
    w->actions()->action(QStringLiteral("ActSyncSchemaRegion"))->trigger();
    QTest::qWait(20);
    auto* form = opened<orgs::TFrmSyncSchema>(*w);
    ASSERT_NE(form, nullptr);
    QComboBox* runType = form->cmbRunType;
    runType->setFocus();
    for (int i = 0; i < 3 && runType->currentData().toInt() != 2; ++i)
        QTest::keyClick(runType, runType->currentData().toInt() < 2 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(runType->currentData().toInt(), 2);
    QTest::qWait(20);
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->grab().save(shotsDir() + QStringLiteral("fit_sync_schema_timed.png"));
    const QStringList problems = windowFitProblems(sub, kScreen);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    for (QWidget* b : {static_cast<QWidget*>(form->btnNew), static_cast<QWidget*>(form->btnSave),
                       static_cast<QWidget*>(form->btnDelete)})
        EXPECT_EQ(shownPart(b, seenIn(sub)).size(), b->size()) << describe(b).toStdString();
    // the schema list shows every column whole, its titles wrapped, without scrolling sideways
    QTableWidget* list = form->grdSchemas;
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (int c = 0; c < list->columnCount(); ++c) {
        const int left = list->horizontalHeader()->sectionViewportPosition(c);
        EXPECT_GE(left, 0) << c;
        EXPECT_LE(left + list->columnWidth(c), list->viewport()->width()) << c;
        const QString title = list->horizontalHeaderItem(c)->text().trimmed();
        for (const QString& word : title.split(u' '))
            EXPECT_LE(list->fontMetrics().horizontalAdvance(word), list->columnWidth(c))
                << title.toStdString();
    }
    // the settings panel shows its whole width: none of its controls lies past its side
    auto* settings = form->findChild<QScrollArea*>(QStringLiteral("scrDetail"));
    ASSERT_NE(settings, nullptr);
    for (QWidget* c : settings->widget()->findChildren<QWidget*>()) {
        if (!c->isVisible() || !isControl(c)) continue;
        // lower ones scroll into view; across, the whole width stands in the panel
        const QRect across(c->mapTo(settings->viewport(), QPoint(0, 0)), c->size());
        EXPECT_GE(across.left(), 0) << describe(c).toStdString();
        EXPECT_LE(across.right(), settings->viewport()->width() - 1) << describe(c).toStdString();
    }
}

// During a send the transfer notice covers none of the send window's buttons.
TEST_P(WindowFitTest, TransferNoticeLeavesTheSendButtonsFree)
{
    auto w = mainWindow(DemoUser::Admin);
    w->RefreshOrgChangeIndicator();
    w->resize(kScreen);
    w->show();
    QApplication::setActiveWindow(w.get());
    ModalAnswers answers;
    w->actions()->action(QStringLiteral("act_SendDataToSite"))->trigger();
    QTest::qWait(20);
    auto* form = opened<exchange::TFrmCheckValue>(*w);
    ASSERT_NE(form, nullptr) << answers.messages().join(u'\n').toStdString();
    exchange::transferTray().begin(QStringLiteral("در حال ارسال اطلاعات جدول واحدهاي سازماني"));
    QTest::qWait(20);
    QFrame* notice = w->transferTray()->notice();
    ASSERT_TRUE(notice->isVisible());
    w->grab().save(shotsDir() + QStringLiteral("fit_transfer_notice.png"));
    const QRect covered(notice->mapTo(w.get(), QPoint(0, 0)), notice->size());
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        const QRect at(b->mapTo(w.get(), QPoint(0, 0)), b->size());
        EXPECT_FALSE(covered.intersects(at)) << describe(b).toStdString();
    }
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
        EXPECT_FALSE(covered.intersects(
            QRect(sub->mapTo(w.get(), QPoint(0, 0)), sub->size()) &
            QRect(w->mdiArea()->mapTo(w.get(), QPoint(0, 0)), w->mdiArea()->size())))
            << "the notice lies over the area's windows";
    exchange::transferTray().end();
}

// A report the main menu opens takes the whole screen by itself, as where no window manager
// maximises it, and shows its page and buttons there.
TEST_P(WindowFitTest, StoredReportTakesTheScreenWithoutAWindowManager)
{
    auto w = mainWindow(DemoUser::Clerk);
    w->resize(kScreen);
    w->show();
    const int item = reports::findStoredItem(w->a, QStringLiteral("فهرست پرسنل منطقه"));
    ASSERT_GT(item, 0);
    QAction* act = w->findChild<QAction*>(QStringLiteral("mnu") + QString::number(item));
    ASSERT_NE(act, nullptr);
    act->trigger();
    auto* viewer = w->findChild<reports::ReportViewer*>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->waitLoaded());
    // the size it has where nothing maximises it
    const QRect own = viewer->normalGeometry();
    viewer->setWindowState(Qt::WindowNoState);
    viewer->setGeometry(own);
    QTest::qWait(20);
    viewer->grab().save(shotsDir() + QStringLiteral("fit_report_viewer.png"));
    EXPECT_EQ(own, viewer->screen()->availableGeometry());
    const QStringList problems = windowFitProblems(viewer, kScreen);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    viewer->close();
}

// The lines `text` takes at `width` in `font` and `direction`; 0 when a line, drawn with the
// blank it breaks at, is wider than `width`.
int wrappedLines(const QString& text, const QFont& font, int width, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (QFontMetricsF(font).horizontalAdvance(text.mid(line.textStart(), line.textLength())) >
            width)
            lines = -1000;
        ++lines;
    }
    layout.endLayout();
    return qMax(lines, 0);
}

// "دريافت واحدهاي سازماني جديد" from its command, on the new units of the real site (one of a
// long name): every column's title and every cell stand whole, inside the main window's area.
TEST_P(WindowFitTest, TheNewUnitsTitlesAndCellsStandWholeInTheArea)
{
    SiteServer site(backend());
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    ASSERT_FALSE(useSiteServer(site, QStringLiteral("new_units")).isEmpty());
    // a unit of a long name, approved at the site beside the demo's
    {
        db::Connection siteDb;
        siteDb.open(site.database());
        siteDb.exec(QStringLiteral("INSERT INTO kx_new_orgs (id, name, region_id, address_type_id, "
                                   "admin_confirmed, proceed, request_date) VALUES (?, ?, ?, ?, "
                                   "1, 0, ?)"),
                    {9000004,
                     QStringLiteral("هنرستان فني و حرفه اي پسرانه شهيد دکتر محمد حسين بهشتي"),
                     demo::kRegion, 1, QDateTime::currentDateTime().addDays(-1)});
    }
    auto w = shownMainWindow(DemoUser::Admin);
    auto* form = openedBy<exchange::TFrmupdateorg>(*w, QStringLiteral("Act_Daryaft"));
    ASSERT_NE(form, nullptr);
    {
        ModalAnswers answers(a());
        QTest::mouseClick(form->btnFetch, Qt::LeftButton);
        ASSERT_EQ(form->grid->rowCount(), 3) << answers.texts().join(u'\n').toStdString();
    }
    QTest::qWait(20);
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(sub, nullptr);
    w->grab().save(
        shotsDir() +
        QStringLiteral("new_units_%1.png").arg(QString::fromStdString(backendName(backend()))));
    const QStringList problems = windowFitProblems(sub, kScreen);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    QTableWidget* grid = form->grid;
    QHeaderView* header = grid->horizontalHeader();
    // every column inside the grid's viewport: nothing to scroll to
    EXPECT_LE(header->length(), grid->viewport()->width());
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int lineSpacing = QFontMetrics(header->font()).lineSpacing();
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QString title = grid->horizontalHeaderItem(c)->text();
        SCOPED_TRACE(title.toStdString());
        // the title on as many lines as the header holds, none wider than its section
        const int lines = wrappedLines(title, header->font(), header->sectionSize(c) - 2 * margin,
                                       grid->layoutDirection());
        EXPECT_GE(lines, 1);
        EXPECT_LE(lines * lineSpacing, header->height() - 2 * margin);
        EXPECT_GE(header->sectionViewportPosition(c), 0);
        EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                  header->viewport()->width());
        // each cell's text whole
        EXPECT_LE(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c),
                  header->sectionSize(c));
    }
    QStringList names;
    for (int r = 0; r < grid->rowCount(); ++r)
        names << grid->item(r, 1)->text();
    EXPECT_TRUE(
        names.contains(QStringLiteral("هنرستان فني و حرفه اي پسرانه شهيد دکتر محمد حسين بهشتي")));
}

} // namespace
