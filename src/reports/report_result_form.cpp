/*
 * Shows one report's result in a dialog. The constructor only builds widgets; the first show event
 * queues startLoad(), which reads the report's settings and statement and starts the runner. The
 * runner's signals then drive the rest: columns reset the model, chunks are appended to it unseen,
 * and buildColumns() lays out the grid once enough rows are stored or the run ends. A timer moves
 * the clocks and brings later rows into an ungrouped tree. m_loading, m_built, m_done and
 * m_closing record how far this has gone, and export works only after m_built.
 */
#include "reports/report_result_form.h"

#include "db/connection.h"
#include "platform/free_memory.h"
#include "platform/xlsx_stream_writer.h"
#include "reports/report_result_model.h"
#include "reports/report_runner.h"
#include "widgets/grouped_grid.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace reports
{

namespace
{

// Clocks count whole seconds, so two ticks a second keep them from skipping one; the same tick
// sets how often new rows enter the grid.
constexpr int kTickMs = 500;
// Rows shown before the rest of a report loaded at once has come.
constexpr int kFirstRows = 100;

// The file name chosen last, shared by every result window of the running program and forgotten
// when it ends.
QString& lastExportName()
{
    static QString name;
    return name;
}

} // namespace

// Touches no database: the region can still be set between construction and show, and startLoad()
// reads it later.
TfrmRpgResault2::TfrmRpgResault2(db::Connection& a, int storeMode, int maxCount, const QString& key,
                                 QWidget* parent)
    : QDialog(parent), m_a(a), m_storeMode(storeMode), m_maxCount(maxCount), m_key(key),
      m_model(new ReportResultModel(this))
{
    setWindowTitle(QStringLiteral("نتيجه گزارش"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_excel = new QPushButton(QStringLiteral("Excel"), this);
    // Without this a QDialog would let Enter press the button.
    m_excel->setAutoDefault(false);
    m_excel->setObjectName(QStringLiteral("btnExcel"));
    m_hideColumns = new QCheckBox(QStringLiteral("مخفي شدن ستون ها"), this);
    m_hideColumns->setObjectName(QStringLiteral("chkHideColumns"));
    m_clock = new QLabel(QStringLiteral("00:00:00"), this);
    m_clock->setObjectName(QStringLiteral("lblClock"));
    m_partial = new QLabel(this);
    m_partial->setObjectName(QStringLiteral("lblPartial"));
    m_partial->setStyleSheet(QStringLiteral("color: #a00000"));
    bar->addWidget(m_excel);
    bar->addWidget(m_hideColumns);
    bar->addStretch();
    bar->addWidget(m_partial);
    bar->addWidget(m_clock);
    v->addLayout(bar);
    m_band = new QLabel(this);
    m_band->setObjectName(QStringLiteral("band"));
    m_band->setAlignment(Qt::AlignCenter);
    m_band->setFrameShape(QFrame::Panel);
    m_band->setFrameShadow(QFrame::Raised);
    m_band->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    v->addWidget(m_band);
    m_grid = new GroupedGrid(m_model, this);
    m_grid->setColumnHidingAllowed(false);
    m_grid->view()->header()->setStretchLastSection(false);
    m_grid->view()->setIndentation(14);
    m_grid->setGroupCaptionsSpanned(true);
    m_model->setGroupFooters(false);
    v->addWidget(m_grid, 1);
    // With the grid hidden during loading, this stretch takes the spare height and keeps the bar
    // and band at the top. Once the grid is visible its factor of 1 wins over this 0.
    v->addStretch(0);

    // The panel belongs to no layout, so it floats over the window; placeWaitPanel() must centre
    // it again after each resize.
    m_wait = new QFrame(this);
    m_wait->setObjectName(QStringLiteral("pnlWait"));
    m_wait->setFrameShape(QFrame::Box);
    m_wait->setAutoFillBackground(true);
    auto* w = new QVBoxLayout(m_wait);
    w->addWidget(new QLabel(QStringLiteral("لطفا چند لحظه صبر کنيد..."), m_wait));
    m_waitClock = new QLabel(QStringLiteral("00:00:00"), m_wait);
    m_waitClock->setObjectName(QStringLiteral("lblWaitClock"));
    m_waitClock->setAlignment(Qt::AlignCenter);
    w->addWidget(m_waitClock);
    m_busy = new QProgressBar(m_wait);
    // An equal minimum and maximum make the bar a moving busy sign, as the number of rows is not
    // known beforehand.
    m_busy->setRange(0, 0);
    w->addWidget(m_busy);
    m_cancel = new QPushButton(QStringLiteral("لغو"), m_wait);
    m_cancel->setAutoDefault(false);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    w->addWidget(m_cancel);
    m_wait->adjustSize();
    m_wait->hide();

    // Cancel takes the same way out as Esc or closing the window, so the runner is stopped in one
    // place.
    connect(m_cancel, &QPushButton::clicked, this, &TfrmRpgResault2::reject);
    connect(m_excel, &QPushButton::clicked, this, &TfrmRpgResault2::exportExcel);
    connect(m_hideColumns, &QCheckBox::toggled, m_grid, &GroupedGrid::setColumnHidingAllowed);
    connect(new QShortcut(QKeySequence(Qt::Key_F6), this), &QShortcut::activated, this,
            &TfrmRpgResault2::exportExcel);
    connect(new QShortcut(QKeySequence(Qt::Key_Minus), this), &QShortcut::activated, m_grid->view(),
            &QTreeView::expandAll);
    connect(new QShortcut(QKeySequence(Qt::Key_Plus), this), &QShortcut::activated, m_grid->view(),
            &QTreeView::collapseAll);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TfrmRpgResault2::tick);
}

// The worker must have ended before the members go, so cancel() is followed by wait(). The model
// is a child object and would be destroyed only after this body; emptying it here lets
// releaseFreedMemory() find its rows already freed.
TfrmRpgResault2::~TfrmRpgResault2()
{
    if (m_runner) {
        m_runner->cancel();
        m_runner->wait();
    }
    // The rows go back to the system, not only to the allocator.
    m_model->startRows({});
    platform::releaseFreedMemory();
}

// Hours are not wrapped at a day and minutes and seconds are taken modulo 60: 3,725,000 ms is 3725
// s, shown as 01:02:05. Two digits are a minimum, so 100 hours show three.
QString TfrmRpgResault2::clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void TfrmRpgResault2::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    placeWaitPanel();
    // Show events can come again, for instance after the window was hidden, but the load starts
    // once. The zero timer runs it from the event loop, after this event has been handled.
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &TfrmRpgResault2::startLoad);
    }
}

void TfrmRpgResault2::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    placeWaitPanel();
}

void TfrmRpgResault2::placeWaitPanel()
{
    // Takes the panel's natural size, but at least 260 pixels wide, and raises it because the grid
    // is a sibling that could cover it.
    m_wait->adjustSize();
    m_wait->resize(qMax(m_wait->width(), 260), m_wait->height());
    m_wait->move((width() - m_wait->width()) / 2, (height() - m_wait->height()) / 2);
    m_wait->raise();
}

void TfrmRpgResault2::startLoad()
{
    // The window may have been rejected while this call was still queued; starting a runner then
    // would be useless work.
    if (m_closing) return;
    const int id = m_key.trimmed().toInt();
    // The column settings come first because the query is built from them. The statement returned
    // replaces the stored one in m_header and is what the runner gets below. Any std::exception
    // here ends the same way as a report that was not found.
    try {
        m_settings = readColumnSettings(m_a, id);
        m_header = readResultHeader(m_a, id);
        if (m_header.found && !m_header.imported()) {
            m_query = resultQueryFor(m_a, id, m_header.repQuery, m_regionId, m_settings);
            m_header.repQuery = m_query.sql;
            m_model->setDateColumns(m_query.dateColumns);
        }
    } catch (const std::exception&) {
        m_header.found = false;
    }
    if (!m_header.found) {
        // Nothing has been started yet, so the base class's reject() is enough here and below;
        // there is no runner or timer to stop.
        m_done = true;
        ShowPersianMessage(QStringLiteral("خطا"));
        QDialog::reject();
        return;
    }
    if (m_header.imported()) {
        m_done = true;
        ShowPersianMessage(importedReportText());
        QDialog::reject();
        return;
    }
    // Grid preparation.
    m_elapsed.start();
    m_clock->setText(clockText(0));
    m_waitClock->setText(clockText(0));
    setWindowTitle(QStringLiteral("در حال اجراي گزارش ..."));
    m_band->setText(m_header.repName);
    m_grid->setColumnHidingAllowed(m_hideColumns->isChecked());
    m_grid->hide();
    m_wait->show();
    placeWaitPanel();
    m_loading = true;
    // The runner gets the connection's settings rather than the connection itself. All signals are
    // connected and all options set before start(), so no early chunk or failure is missed.
    m_runner = new ReportQueryRunner(m_a.settings(), this);
    connect(m_runner, &ReportQueryRunner::columnsReady, this, &TfrmRpgResault2::onColumns);
    // Rows come in typed columns, read into them on the worker.
    m_runner->setTypedChunks(true);
    connect(m_runner, &ReportQueryRunner::chunkReady, this, &TfrmRpgResault2::onRows);
    // The note is only stored here; onFinished() puts it on the label, in place of the text about
    // loading still going on.
    connect(m_runner, &ReportQueryRunner::rowLimitReached, this, [this](qint64 rows) {
        m_limitNote = QStringLiteral("فقط %1 رديف نخست خوانده شد؛ جمع ها از همين رديف "
                                     "هاست")
                          .arg(rows);
        m_partial->setToolTip(rowLimitText(rows));
    });
    connect(m_runner, &ReportQueryRunner::finished, this, &TfrmRpgResault2::onFinished);
    // The grid keeps a bounded number of rows.
    m_runner->setRowLimit(reportRowLimit());
    connect(m_runner, &ReportQueryRunner::failed, this, &TfrmRpgResault2::onFailed);
    m_timer.start();
    // Page by page, a chunk follows the page size within 50 to 5000: a MaxCount of 20 reads 50
    // rows at a time, and 8000 reads 5000, so that page needs more than one chunk. Otherwise
    // chunks are 1000 rows.
    const int chunk = m_storeMode == 1 && m_maxCount > 0 ? qBound(50, m_maxCount, 5000) : 1000;
    // Loaded at once: the first rows still show while the rest is read.
    if (m_storeMode != 1) m_runner->setFirstChunkRows(kFirstRows);
    m_runner->start(m_header.repQuery, {}, chunk);
}

void TfrmRpgResault2::tick()
{
    const QString text = clockText(m_elapsed.elapsed());
    m_waitClock->setText(text);
    // The clock in the bar stops once the grid is built, so it keeps the time the first rows took
    // and not that of the whole run.
    if (!m_built) m_clock->setText(text);
    // Later rows enter the tree here, in batches. A grouped result is left alone until
    // onFinished(), which adds the remaining rows in one step.
    if (m_built && m_loading && m_model->groupFields().isEmpty()) {
        m_model->showAppended();
        m_grid->refreshFooter();
    }
}

// Must come before the first chunk: it empties the store and gives the model the names that
// buildColumns() plans the layout from.
void TfrmRpgResault2::onColumns(const QStringList& columns)
{
    m_model->startRows(columns);
}

// Chunks are stored without telling the tree, so a fast reader does not cause a view update per
// chunk. The threshold counts stored rows, as none are shown yet; a MaxCount of 0 still waits for
// one row.
void TfrmRpgResault2::onRows(const std::shared_ptr<ReportRowsChunk>& rows)
{
    m_model->appendChunk(*rows, false);
    // The first rows (page by page: the first page) show at once and the rest keeps coming.
    if (!m_built &&
        m_model->storedRows() >= (m_storeMode == 1 ? qMax(1, m_maxCount) : kFirstRows)) {
        buildColumns();
        m_partial->setText(QStringLiteral("بارگذاري ادامه دارد؛ جمع ها هنوز کامل نيست"));
    }
}

// Runs once per load, either from onRows() with the first rows or from onFinished() when the
// result stayed under the threshold. The columns must be set before their widths, since the header
// has no sections to size until then.
void TfrmRpgResault2::buildColumns()
{
    setWindowTitle(QStringLiteral("در حال نمايش سطرها ..."));
    m_layout = planResultLayout(m_settings, m_model->resultColumns(), m_query.groupKeys);
    m_grid->setColumns(m_layout.columns);
    // Widths are planned in letters and turned into pixels by the width of an A. With 8-pixel
    // letters, 12 letters give 96 pixels; if the rows are grouped by two fields, the first column
    // gets 96 + 14 * 3 = 138.
    const int letter = m_clock->fontMetrics().horizontalAdvance(QLatin1Char('A'));
    for (int i = 0; i < m_layout.widthLetters.size(); ++i)
        m_grid->view()->header()->resizeSection(i, letter * m_layout.widthLetters.at(i));
    m_grid->setGroupFields(m_layout.groupFields);
    // The tree's steps take room from the first column; the settings' width stays for the text.
    if (!m_layout.groupFields.isEmpty() && !m_layout.widthLetters.isEmpty())
        m_grid->view()->header()->resizeSection(0, letter * m_layout.widthLetters.first() +
                                                       m_grid->view()->indentation() *
                                                           int(m_layout.groupFields.size() + 1));
    // The rows go into the tree before expandAll(), which can only open groups that already exist.
    m_model->showAppended();
    m_grid->view()->expandAll();
    m_grid->refreshFooter();
    m_built = true;
    endWait();
    m_grid->show();
    setWindowTitle(QStringLiteral("فرم گزارش"));
}

void TfrmRpgResault2::endWait()
{
    // Page by page the ticks go on bringing the rows that keep coming into the grid.
    if (!m_loading) m_timer.stop();
    m_wait->hide();
}

// Three endings: a grid already built gets its remaining rows, an empty result gets a message, and
// a short result that never reached the threshold is built now. m_loading is cleared first because
// endWait() looks at it.
void TfrmRpgResault2::onFinished()
{
    m_loading = false;
    m_done = true;
    m_timer.stop();
    // The sums are those of the rows kept: the label says so while the window is open.
    m_partial->setText(m_limitNote);
    if (m_built) {
        // For a grouped result this is where the rows after the first ones appear. New groups
        // start collapsed in a QTreeView, so the tree is expanded again.
        m_model->showAppended();
        m_grid->view()->expandAll();
        m_grid->refreshFooter();
        return;
    }
    // m_built stays false for an empty result, which also keeps the Excel export from running. The
    // message goes to the band in store mode 1 and to the window title otherwise.
    if (m_model->storedRows() == 0) {
        endWait();
        if (m_storeMode == 1) {
            setWindowTitle(QStringLiteral("در حال نمايش سطرها ..."));
            m_band->setText(noRecordsText());
        } else {
            setWindowTitle(noRecordsText());
        }
        m_grid->show();
        return;
    }
    buildColumns();
}

// Rows already shown stay in the grid; if none were, the grid stays hidden. The wait panel is
// taken away before the error is reported.
void TfrmRpgResault2::onFailed(const QString& message)
{
    m_loading = false;
    m_done = true;
    m_timer.stop();
    endWait();
    m_partial->clear();
    setWindowTitle(QStringLiteral("فرم گزارش"));
    FormatDbError(m_a, message);
}

// Only asks the worker to stop and does not wait, so the window closes at once; the destructor
// does the waiting. m_closing covers a startLoad() that is still queued.
void TfrmRpgResault2::reject()
{
    m_closing = true;
    m_timer.stop();
    if (m_runner) m_runner->cancel();
    m_loading = false;
    QDialog::reject();
}

void TfrmRpgResault2::exportExcel()
{
    if (!m_built) return;
    QFileDialog dialog(this, QStringLiteral("Excel"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setNameFilter(QStringLiteral("Microsoft Excel  Worksheet (*.xlsx)"));
    if (!lastExportName().isEmpty()) dialog.selectFile(lastExportName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    lastExportName() = path;
    exportToFile(path);
}

bool TfrmRpgResault2::exportToFile(const QString& path)
{
    // Columns are gathered in the order seen on screen: the header maps each visual position to
    // its logical column, so moved columns are written where the user put them and hidden ones are
    // left out.
    QList<int> columns;
    QStringList titles;
    QHeaderView* header = m_grid->view()->header();
    for (int visual = 0; visual < m_model->columnCount(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (c < 0 || m_grid->view()->isColumnHidden(c)) continue;
        columns << c;
        titles << m_model->columns().at(c).title;
    }
    // The list is taken once, so rows that arrive during the export do not change what is written.
    // The size is checked before the writer is created.
    const QList<int> rows = m_model->shownRows();
    if (rows.size() > platform::XlsxStreamWriter::kMaxDataRows) {
        ShowPersianMessage(QStringLiteral("تعداد رديف هاي گزارش (%1) بيش از گنجايش يک برگ اکسل "
                                          "است")
                               .arg(rows.size()));
        return false;
    }
    QProgressDialog progress(QStringLiteral("ساختن فايل اکسل..."), QStringLiteral("لغو"), 0,
                             int(rows.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        platform::XlsxStreamWriter writer(path, titles, m_header.repName);
        // Turns pixels back into letters for the sheet: a 120-pixel column with 8-pixel letters
        // becomes 15. qMax keeps the divisor from being zero.
        const int letter = m_clock->fontMetrics().horizontalAdvance(QLatin1Char('A'));
        for (int i = 0; i < columns.size(); ++i)
            writer.setColumnWidth(i, double(header->sectionSize(columns.at(i))) / qMax(1, letter));
        QVariantList values;
        for (int i = 0; i < rows.size(); ++i) {
            values.clear();
            for (int c : columns)
                values << m_model->value(rows.at(i), c);
            writer.addRow(values);
            // For a modal progress dialog setValue() also processes events, which is how a click
            // on cancel gets noticed. Doing it every 1000 rows keeps that cost small.
            if (i % 1000 == 0) {
                progress.setValue(i);
                if (progress.wasCanceled()) return false; // the writer leaves no file
            }
        }
        writer.finish();
    } catch (const platform::XlsxError& e) {
        progress.close();
        ShowMessageWithDetails(QStringLiteral("فايل اکسل ساخته نشد"), e.text());
        return false;
    }
    progress.setValue(int(rows.size()));
    return true;
}

} // namespace reports
