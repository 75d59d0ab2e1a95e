/*
 * Shows a report as page images in a dialog while its rows are still being read. start() launches
 * a query runner whose rows queue in m_pending; drain() feeds them to the renderer in short turns
 * on the event loop, and refresh() paints the page, the buttons and the status line. m_page is the
 * page wanted and m_shownPage the one painted, with -1 meaning that the picture is missing or out
 * of date. m_loaded turns true once the renderer is finished, which printing and the jump to the
 * last page wait for. stop() has to run before the renderer is replaced or destroyed, because the
 * runner's handlers use it.
 */
#include "reports/report_viewer.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "platform/free_memory.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_result_settings.h"
#include "reports/report_runner.h"
#include "reports/report_template_store.h"
#include "widgets/html_print.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace reports
{

// start() comes before the widgets and creates m_renderer, on which the refresh() at the end
// relies. That refresh() also shows the text of an error that start() met while there was no
// status bar yet.
ReportViewer::ReportViewer(db::Connection& a, const ReportLayout& layout, DesignHook design,
                           QWidget* parent, int regionId, bool administrator)
    : QDialog(parent), a(a), m_layout(layout), m_design(std::move(design)), m_regionId(regionId),
      m_administrator(administrator)
{
    setObjectName(QStringLiteral("frmReportViewer"));
    setWindowTitle(QStringLiteral("نمايش گزارش"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // The rows are read while the widgets are built.
    start();

    auto* layoutBox = new QVBoxLayout(this);
    // Two rows, so that the captions fit a narrow window too.
    auto* bar = new QHBoxLayout;
    auto* bar2 = new QHBoxLayout;
    layoutBox->addLayout(bar);
    layoutBox->addLayout(bar2);
    m_first = tool("btnFirst", QStringLiteral("اولين صفحه"),
                   QStringLiteral("اولين صفحه|رفتن به صفحه اول گزارش"));
    m_prior = tool("btnPrior", QStringLiteral("صفحه قبل"),
                   QStringLiteral("صفحه قبل|رفتن به صفحه قبلي گزارش"));
    m_next = tool("btnNext", QStringLiteral("صفحه بعد"),
                  QStringLiteral("صفحه بعد|رفتن به صفحه بعدي گزارش"));
    m_last = tool("btnLast", QStringLiteral("آخرين صفحه"),
                  QStringLiteral("آخرين صفحه|رفتن به صفحه آخر گزارش"));
    for (QPushButton* b : {m_first, m_prior, m_next, m_last})
        bar->addWidget(b);
    bar->addSpacing(12);
    m_zoomIn = tool("btnZoomIn", QStringLiteral("بزرگنمايي +"),
                    QStringLiteral("بزرگنمايي|ده درصد بزرگتر نمايش مي دهد"));
    m_zoomOut = tool("btnZoomOut", QStringLiteral("بزرگنمايي -"),
                     QStringLiteral("کوچک نمايي|ده درصد کوچکتر نمايش مي دهد"));
    QPushButton* whole = tool("btnWholePage", QStringLiteral("نمايش تمام صفحه"),
                              QStringLiteral("نمايش تمام صفحه|تمام صفحه در پنجره ديده مي شود"));
    QPushButton* width =
        tool("btnPageWidth", QStringLiteral("نمايش باندازه پهناي صفحه"),
             QStringLiteral("نمايش باندازه پهناي صفحه|صفحه به پهناي پنجره نمايش داده مي شود"));
    QPushButton* percent = tool("btnPercent", QStringLiteral("نمايش با درصد"),
                                QStringLiteral("نمايش با درصد|صفحه با اندازه 100 درصد نمايش داده "
                                               "مي شود و با بزرگنمايي تغيير مي کند"));
    for (QPushButton* b : {m_zoomIn, m_zoomOut})
        bar->addWidget(b);
    bar->addStretch(1);
    for (QPushButton* b : {whole, width, percent})
        bar2->addWidget(b);
    bar2->addSpacing(12);
    m_print = tool("btnPrint", QStringLiteral("چاپ ..."),
                   QStringLiteral("چاپ|گزارش را به چاپگر يا فايل PDF مي فرستد"));
    m_designButton =
        tool("btnDesign", QStringLiteral("طراحي"), QStringLiteral("طراحي|طرح گزارش را باز مي کند"));
    bar2->addWidget(m_print);
    bar2->addWidget(m_designButton);
    bar2->addSpacing(12);
    // Text search over the printed rows.
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("txtFind"));
    m_find->setPlaceholderText(QStringLiteral("جستجوي متن"));
    m_find->setMaximumWidth(200);
    QPushButton* find = tool("btnFind", QStringLiteral("جستجو"),
                             QStringLiteral("جستجو|صفحه بعدي که متن را دارد نمايش داده مي شود"));
    bar2->addWidget(m_find);
    bar2->addWidget(find);
    bar2->addStretch(1);
    connect(find, &QPushButton::clicked, this, [this] { findText(m_find->text()); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findText(m_find->text()); });
    // Without a hook there is nothing for the button to call, so it is hidden; setDesignHook() can
    // bring it back.
    m_designButton->setVisible(bool(m_design));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPage"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new QLabel;
    m_view->setObjectName(QStringLiteral("lblPage"));
    // The scroll area takes ownership of the label, which is why it was created without a parent.
    m_scroll->setWidget(m_view);
    layoutBox->addWidget(m_scroll, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // The panels hold the zoom, the title and the page state; the third takes the remaining width,
    // as it also shows errors and button hints.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setObjectName(QStringLiteral("pnlStatus%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(i == 2 ? 200 : 160);
        status->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
    layoutBox->addWidget(status);

    connect(m_first, &QPushButton::clicked, this, &ReportViewer::firstPage);
    connect(m_prior, &QPushButton::clicked, this, &ReportViewer::priorPage);
    connect(m_next, &QPushButton::clicked, this, &ReportViewer::nextPage);
    connect(m_last, &QPushButton::clicked, this, &ReportViewer::lastPage);
    connect(m_zoomIn, &QPushButton::clicked, this, &ReportViewer::zoomIn);
    connect(m_zoomOut, &QPushButton::clicked, this, &ReportViewer::zoomOut);
    connect(whole, &QPushButton::clicked, this, [this] { setZoomMode(ZoomMode::WholePage); });
    connect(width, &QPushButton::clicked, this, [this] { setZoomMode(ZoomMode::PageWidth); });
    // Goes back to 100 each time, while the zoom buttons work on from the current percentage.
    connect(percent, &QPushButton::clicked, this, [this] {
        m_percent = 100;
        setZoomMode(ZoomMode::Percent);
    });
    connect(m_print, &QPushButton::clicked, this, &ReportViewer::print);
    connect(m_designButton, &QPushButton::clicked, this, &ReportViewer::design);

    m_panels[1]->setText(m_layout.title);
    refresh();
}

// The runner goes first, since its handlers write to the renderer that is freed next. After a
// close the stop() here finds no runner and does little.
ReportViewer::~ReportViewer()
{
    stop();
    // The pages' rows go back to the system, not only to the allocator.
    m_renderer.reset();
    platform::releaseFreedMemory();
}

void ReportViewer::setDesignHook(DesignHook design)
{
    m_design = std::move(design);
    m_designButton->setVisible(bool(m_design));
}

// Ties the connection's lifetime to the viewer. Nothing is read again by this call.
void ReportViewer::adoptConnection(std::unique_ptr<db::Connection> connection)
{
    m_own = std::move(connection);
}

// The hint has two parts split at '|': the short tool tip and the long text for the status panel.
// Without a '|' the status text is empty. Auto-default is turned off because a dialog would
// otherwise let Enter in the search field press one of the buttons as well.
QPushButton* ReportViewer::tool(const char* name, const QString& caption, const QString& hint)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    const QStringList parts = hint.split(u'|');
    b->setToolTip(parts.first());
    b->setStatusTip(parts.value(1));
    return b;
}

// Blocks until the window is closed; the viewer lives on the stack and ends its reading when it
// goes out of scope.
void ReportViewer::showModal(QWidget* parent, db::Connection& a, const ReportLayout& layout,
                             DesignHook design, int regionId, bool administrator)
{
    ReportViewer viewer(a, layout, std::move(design), parent, regionId, administrator);
    foundation::maximiseOnScreen(&viewer);
    viewer.exec();
}

int ReportViewer::pageCount() const
{
    return m_renderer->pageCount();
}

// Can be called at any time, also with nothing running. Signals are cut before cancel(), so that
// the end of a cancelled run is not taken for the end of the report, and wait() comes before the
// delete so that the runner is no longer working when it goes. A drain() still queued on the timer
// finds none of the old rows.
void ReportViewer::stop()
{
    m_pending.clear();
    m_ended = false;
    if (!m_runner) return;
    m_runner->disconnect(this);
    m_runner->cancel();
    m_runner->wait();
    delete m_runner;
    m_runner = nullptr;
}

// Begins the reading from scratch, both for a new window and after a design change. The old run is
// stopped before its renderer is replaced, and the page, error and limit state go back to their
// first values.
void ReportViewer::start()
{
    stop();
    m_renderer = std::make_unique<ReportLayoutRenderer>(m_layout);
    m_loaded = false;
    m_error.clear();
    m_limitNote.clear();
    m_page = 0;
    m_shownPage = -1;
    m_forwardStuck = false;
    TypedStatement statement;
    // A reference, so it sees the text that the assignment in the try block brings.
    const QString& sql = statement.sql;
    // A layout error is shown in its own words; a database error gets a prefix saying that running
    // the report failed.
    try {
        statement = layoutStatement(a, m_layout.data, m_regionId, m_administrator);
    } catch (const ReportLayoutError& e) {
        m_error = e.text();
    } catch (const db::DbError& e) {
        m_error = QStringLiteral("خطا در اجراي گزارش: ") + e.text();
    }
    // With no statement to run, the empty renderer is finished and the report counts as loaded;
    // otherwise waitLoaded() would sit out its whole time.
    if (sql.trimmed().isEmpty() || !m_error.isEmpty()) {
        m_renderer->finish();
        m_loaded = true;
        // Null while the constructor is still on its way to building the widgets.
        if (m_view) refresh();
        sayError();
        return;
    }
    // A stored report's columns also answer to their titles (templates name fields by title).
    QStringList titles;
    if (m_layout.data.reportId > 0) {
        // Titles are an extra: if they cannot be read, the report still runs and its columns
        // answer to their own names.
        try {
            titles = readColumnSettings(a, m_layout.data.reportId).titles;
        } catch (const db::DbError&) {
        }
    }
    m_runner = new ReportQueryRunner(a.settings(), this);
    connect(m_runner, &ReportQueryRunner::columnsReady, this, [this, titles](const QStringList& c) {
        m_renderer->setColumns(c);
        if (titles.isEmpty()) return;
        QStringList shown;
        // A title is used only where the column still has its positional name. Columns c1, name,
        // c3 with the titles A, B, C give A, an empty text and C.
        for (int k = 0; k < c.size(); ++k)
            shown << (k < titles.size() && c.at(k).compare(QStringLiteral("c%1").arg(k + 1),
                                                           Qt::CaseInsensitive) == 0
                          ? titles.at(k)
                          : QString());
        m_renderer->setColumnTitles(shown);
    });
    // Rows that come faster than they are laid out wait, so that the window keeps answering
    // and the first page is painted as soon as its rows are there.
    connect(m_runner, &ReportQueryRunner::rowsReady, this, [this](const QList<QVariantList>& rows) {
        m_pending << rows;
        // Until the page is painted, rows are laid out at once instead of waiting for the timer.
        // The runner holds after its first chunk, so without resume() the reading would stop
        // there.
        if (m_shownPage < 0) {
            drain();
            // Page 1 is painted, or waits for more rows: the reading goes on.
            if (m_runner) m_runner->resume();
        } else if (!m_draining) {
            // The flag keeps further chunks from queuing another drain() while one is waiting.
            m_draining = true;
            QTimer::singleShot(0, this, &ReportViewer::drain);
        }
    });
    connect(m_runner, &ReportQueryRunner::rowLimitReached, this,
            [this](qint64 rows) { m_limitNote = rowLimitText(rows); });
    // A normal end is an end with an empty error text, so both outcomes go through ended().
    connect(m_runner, &ReportQueryRunner::finished, this, [this] { ended({}); });
    connect(m_runner, &ReportQueryRunner::failed, this, [this](const QString& message) {
        ended(QStringLiteral("خطا در اجراي گزارش: ") + message);
    });
    // The pages keep a bounded number of rows.
    m_runner->setRowLimit(reportRowLimit());
    // A first page's rows come at once; the rest in larger chunks, read on once page 1 is laid
    // out and painted.
    m_runner->setFirstChunkRows(m_renderer->firstPageRows());
    m_runner->setHoldAfterFirstChunk(true);
    m_runner->start(statement, 250);
}

// Lays out queued rows for about 4 ms and then gives way to the event loop, so that clicks and
// painting get their turn. While no page is painted the limit does not apply and it goes on until
// the page is ready or the queue is empty.
void ReportViewer::drain()
{
    m_draining = false;
    QElapsedTimer t;
    t.start();
    while (!m_pending.isEmpty() && (t.elapsed() < 4 || m_shownPage < 0)) {
        m_renderer->appendRows(m_pending.takeFirst());
        // True when the wanted page is not the painted one, as after a move or a zoom change, and
        // its rows are now complete.
        if (m_shownPage != m_page && m_renderer->pageReady(m_page)) {
            refresh();
            // The window shows the page before more rows are laid out or read: painted now,
            // not after the rows queued meanwhile.
            if (isVisible()) m_view->repaint();
            break;
        }
    }
    // More rows wait: queue the next turn and leave the end of the report for later.
    if (!m_pending.isEmpty()) {
        m_draining = true;
        QTimer::singleShot(0, this, &ReportViewer::drain);
        updateStatus();
        return;
    }
    // Handled only with the queue empty, so that finish() comes after the last rows. m_loaded and
    // m_error are set before refresh(), which needs them to show a page that is not full and to
    // decide on the print button.
    if (m_ended) {
        m_ended = false;
        m_renderer->finish();
        m_loaded = true;
        m_error = m_endError;
        refresh();
        sayError();
        return;
    }
    updateStatus();
}

// Shows an error or, if there is none, the note that the row limit was reached. The text is
// compared again when the timer fires, since a start() in between clears it and the old message
// should not appear over the new run.
void ReportViewer::sayError()
{
    if (m_error.isEmpty() && !m_limitNote.isEmpty()) {
        QTimer::singleShot(0, this, [this, text = m_limitNote] {
            if (m_limitNote == text) ShowPersianMessage(text);
        });
        return;
    }
    if (m_error.isEmpty()) return;
    // Told once the window is up, over its empty page rather than only in the status bar.
    QTimer::singleShot(0, this, [this, text = m_error] {
        if (m_error == text) ShowPersianMessage(text);
    });
}

// Only records the end if a drain() is already queued, as that one will reach it after the
// remaining rows; otherwise it calls drain() itself.
void ReportViewer::ended(const QString& error)
{
    m_ended = true;
    m_endError = error;
    if (!m_draining) drain();
}

// Keeps the event loop turning, as rows and drain() timers arrive through it. Returns false when
// the time runs out and also when the report ended with an error, so true means complete pages.
bool ReportViewer::waitLoaded(int ms)
{
    QElapsedTimer t;
    t.start();
    while (!m_loaded && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_loaded && m_error.isEmpty();
}

// Resolution at which the page fits the current zoom. An A4 page, 8.27 inches wide, in a viewport
// of 851 pixels gets (851 - 24) / 8.27, about 100 dpi, in page-width mode; whole-page mode takes
// the smaller of the width and height results. In percent mode 150 gives 144 dpi. The lower limits
// of 20 pixels and 8 dpi keep a tiny window from giving zero or a negative number.
double ReportViewer::pageDpi() const
{
    const QSizeF paper = m_layout.pageLayout().fullRect(QPageLayout::Inch).size();
    const QSize room = m_scroll->viewport()->size() - QSize(24, 24);
    const double byWidth = qMax(20, room.width()) / paper.width();
    switch (m_mode) {
    case ZoomMode::WholePage:
        return qMax(8.0, qMin(byWidth, qMax(20, room.height()) / paper.height()));
    case ZoomMode::PageWidth:
        return qMax(8.0, byWidth);
    case ZoomMode::Percent:
        return 96.0 * m_percent / 100;
    }
    return 96;
}

void ReportViewer::refresh()
{
    showPage(m_page);
    updateButtons();
    updateStatus();
}

// Leaves the old picture in place if the page is not ready. m_shownPage then still differs from
// m_page, which is how drain() knows to paint it later. Once loaded, a last page that is only
// partly filled counts as well.
void ReportViewer::showPage(int page)
{
    if (!m_renderer->pageReady(page) && !(m_loaded && page < pageCount())) return;
    m_view->setPixmap(QPixmap::fromImage(m_renderer->pageImage(page, pageDpi())));
    m_view->adjustSize();
    m_shownPage = page;
}

void ReportViewer::firstPage()
{
    m_page = 0;
    m_forwardStuck = false;
    refresh();
}

void ReportViewer::priorPage()
{
    if (m_page > 0) --m_page;
    m_forwardStuck = false;
    refresh();
}

// Forward buttons go grey on the attempt to pass the end, not on reaching it. With 5 pages, index
// 3 moves to 4 and the buttons stay on; the next press finds 5 < 5 false and sets m_forwardStuck.
// Going back, a successful search or start() clears it.
void ReportViewer::nextPage()
{
    if (m_page + 1 < pageCount()) {
        ++m_page;
        m_forwardStuck = false;
    } else {
        m_forwardStuck = true;
    }
    refresh();
}

// The page count is final only after loading, hence the wait. If that runs out, the last page
// known so far is used, and a count of 0 gives index 0.
void ReportViewer::lastPage()
{
    waitLoaded();
    m_page = qMax(0, pageCount() - 1);
    m_forwardStuck = true;
    refresh();
}

// Moves in steps of 10 between 10 and 400 percent, together with zoomOut().
void ReportViewer::zoomIn()
{
    m_percent = qMin(400, m_percent + 10);
    setZoomMode(ZoomMode::Percent);
}

void ReportViewer::zoomOut()
{
    m_percent = qMax(10, m_percent - 10);
    setZoomMode(ZoomMode::Percent);
}

// The page number is unchanged but its picture has the wrong size, so -1 marks it as outdated. If
// the page cannot be painted yet, drain() does so at the new size.
void ReportViewer::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    m_shownPage = -1;
    refresh();
}

void ReportViewer::updateButtons()
{
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(!m_forwardStuck);
    m_last->setEnabled(!m_forwardStuck);
    const bool percent = m_mode == ZoomMode::Percent;
    m_zoomIn->setEnabled(percent);
    m_zoomOut->setEnabled(percent);
    // Stays off while rows are arriving, so a click does not have to wait for them, and after an
    // error.
    m_print->setEnabled(m_loaded && m_error.isEmpty());
}

// In the third panel an error comes before the reading progress, and that before the page count.
// m_page counts from 0, hence the + 1.
void ReportViewer::updateStatus()
{
    switch (m_mode) {
    case ZoomMode::WholePage:
        m_panels[0]->setText(QStringLiteral("نمايش تمام صفحه"));
        break;
    case ZoomMode::PageWidth:
        m_panels[0]->setText(QStringLiteral("نمايش باندازه پهناي صفحه"));
        break;
    case ZoomMode::Percent:
        m_panels[0]->setText(QString::number(m_percent) + QStringLiteral("%"));
        break;
    }
    if (!m_error.isEmpty())
        m_panels[2]->setText(m_error);
    else if (!m_loaded)
        m_panels[2]->setText(QStringLiteral("صفحه %1 - در حال خواندن اطلاعات (%2 رديف) ...")
                                 .arg(m_page + 1)
                                 .arg(m_renderer->rowCount()));
    else
        m_panels[2]->setText(
            QStringLiteral("صفحه %1 از %2").arg(m_page + 1).arg(m_renderer->pageCount()) +
            (m_limitNote.isEmpty()
                 ? QString()
                 : QStringLiteral(" - فقط %1 رديف نخست").arg(m_renderer->rowCount())));
}

// Waits for the full report, then prints it. The page layout is set again here because the dialog
// may have changed it, and the pages are laid out for the report's own paper. Layout, document
// name and file protection have to be in place before begin() starts the print job.
bool ReportViewer::printTo(QPrinter& printer)
{
    if (!waitLoaded()) return false;
    printer.setPageLayout(m_layout.pageLayout());
    printer.setDocName(m_layout.title);
    keepPrintFilePrivate(printer);
    QPainter p;
    if (!p.begin(&printer)) {
        ShowPersianMessage(QStringLiteral("چاپگر آماده نيست و گزارش چاپ نشد"));
        return false;
    }
    m_renderer->paintAll(p, printer);
    // Trouble can show as late as here, when the painter closes the job, so a good begin() alone
    // does not count as printed.
    if (!p.end()) {
        ShowPersianMessage(QStringLiteral("چاپ گزارش کامل نشد"));
        return false;
    }
    return true;
}

void ReportViewer::print()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts from the report's paper and orientation.
    printer.setPageLayout(m_layout.pageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("چاپ"));
    if (dialog.exec() != QDialog::Accepted) return;
    printTo(printer);
}

// Searches from the page after the current one, so repeated calls move on through the report.
// Blank text is ignored without a message. While the report is loading, only what the renderer has
// so far can be found.
bool ReportViewer::findText(const QString& text)
{
    if (text.trimmed().isEmpty()) return false;
    const int page = m_renderer->findText(text, m_page + 1);
    if (page < 0) {
        ShowPersianMessage(QStringLiteral("متن مورد نظر در گزارش يافت نشد"));
        return false;
    }
    m_page = page;
    m_forwardStuck = false;
    refresh();
    return true;
}

void ReportViewer::design()
{
    if (!m_design) return;
    // The hook edits a copy; if it returns false, the layout and the running query stay as they
    // are.
    ReportLayout changed = m_layout;
    if (!m_design(changed)) return;
    m_layout = changed;
    m_panels[1]->setText(m_layout.title);
    // start() resets the page and needs the new layout in m_layout already. The old picture
    // remains visible until the first new page is ready.
    start();
    refresh();
}

void ReportViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Percent zoom does not depend on the window's size, so its picture is kept. The other modes
    // draw the page again at the new resolution.
    if (m_mode != ZoomMode::Percent && m_renderer) {
        m_shownPage = -1;
        showPage(m_page);
    }
}

bool ReportViewer::event(QEvent* event)
{
    // The long hints of the buttons go to the third panel while the pointer is over them.
    if (event->type() == QEvent::StatusTip) {
        // An empty tip means the pointer has left the button, so the normal status text returns.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty())
            updateStatus();
        else
            m_panels[2]->setText(tip);
        return true;
    }
    return QDialog::event(event);
}

// Ends the reading when the window closes rather than when the object is destroyed, which can be
// later.
void ReportViewer::closeEvent(QCloseEvent* event)
{
    stop();
    QDialog::closeEvent(event);
}

} // namespace reports
