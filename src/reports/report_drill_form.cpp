/*
 * Shows a report level by level in one grid: opening a row stores its value in the current level
 * and runs the next level's statement, and going back reruns the level above and selects the row
 * left earlier. The queries run through a runner that reports by signals, so opening a level just
 * prepares the state, and the finished handler then sets columns, path, summary and current row.
 * While a query runs, m_loading holds back navigation and filtering. m_level is the level on show,
 * m_pending the one being loaded; 0 stands for a report without levels, and one past the last
 * level for the final rows.
 */
#include "reports/report_drill_form.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_result_model.h"
#include "reports/report_result_settings.h"
#include "reports/report_runner.h"
#include "server/reports/report_sql.h"
#include "widgets/find_edit.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace reports
{

namespace
{

constexpr int kEdge = 10;

bool sameValue(const QVariant& x, const QVariant& y)
{
    // A null matches another null but not an empty text. Other values are compared as text, so the
    // same code held in two number types still matches.
    if (x.isNull() || y.isNull()) return x.isNull() == y.isNull();
    return x.toString() == y.toString();
}

// The level's rows, whose column titles take the colour the find box gives a filtered column.
class DrillRowsModel : public ReportResultModel
{
public:
    using ReportResultModel::ReportResultModel;

    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role) override
    {
        // Other roles and the vertical header are refused. An invalid value takes the colour away
        // again, and the signal makes the header repaint in both cases.
        if (orientation != Qt::Horizontal || role != Qt::ForegroundRole) return false;
        if (value.isValid())
            m_colors.insert(section, value);
        else
            m_colors.remove(section);
        emit headerDataChanged(orientation, section, section);
        return true;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::ForegroundRole &&
            m_colors.contains(section))
            return m_colors.value(section);
        return ReportResultModel::headerData(section, orientation, role);
    }

private:
    QHash<int, QVariant> m_colors;
};

} // namespace

TfrmRpgResault::TfrmRpgResault(db::Connection& a, int reportId, int, int, int, QWidget* parent)
    : QDialog(parent), m_a(a), m_reportId(reportId), m_model(new DrillRowsModel(this))
{
    setWindowTitle(QStringLiteral("نتيجه"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    m_path = new QLabel(top);
    m_path->setObjectName(QStringLiteral("lblPath"));
    m_summary = new QTableWidget(top);
    m_summary->setObjectName(QStringLiteral("grdSummary"));
    m_summary->verticalHeader()->hide();
    m_summary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summary->hide();
    top->setMinimumHeight(64);
    v->addWidget(top);
    m_model->setGroupFooters(false);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdLevel"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The dialog sees the grid's keys before the grid does; eventFilter() depends on this for
    // Enter, Escape and Ctrl+F.
    m_grid->installEventFilter(this);
    v->addWidget(m_grid, 1);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { openNext(); });

    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_find = new TndNewFindEdit(this);
    m_find->setObjectName(QStringLiteral("findEdit"));
    m_find->setGridFind(m_grid, m_model);
    m_find->setFindMode(TndNewFindEdit::ftLocate);

    m_gridMenu = new QMenu(this);
    QAction* filter = m_gridMenu->addAction(QStringLiteral("فيلتر"));
    filter->setObjectName(QStringLiteral("gridFilter"));
    // Shown in the menu; the grid's key handler runs Ctrl+F itself.
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    filter->setShortcutContext(Qt::WidgetShortcut);
    connect(filter, &QAction::triggered, this, [this] {
        filterColumn(m_menuColumn);
        m_menuColumn = -1;
    });
    QAction* reset = m_gridMenu->addAction(QStringLiteral("حذف همه فيلترها"));
    reset->setObjectName(QStringLiteral("gridResetFilters"));
    connect(reset, &QAction::triggered, m_find, &TndNewFindEdit::resetAllFilters);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const bool rows = !m_loading && m_model->rowCount() > 0;
        // The actions are reached by position, so the filter must stay first in the menu and the
        // reset second.
        m_gridMenu->actions().at(0)->setEnabled(rows);
        m_gridMenu->actions().at(1)->setEnabled(!m_loading && !m_find->conditions().isEmpty());
        // The column must be set before exec(), since the filter action fires while the menu is
        // still running and reads it. A dismissed menu triggers nothing, so the column is cleared
        // here instead.
        m_menuColumn = m_grid->columnAt(p.x());
        QAction* chosen = m_gridMenu->exec(m_grid->viewport()->mapToGlobal(p));
        if (!chosen) m_menuColumn = -1;
    });
}

TfrmRpgResault::~TfrmRpgResault()
{
    // Stops a query that is still running when the dialog goes away.
    if (m_runner) m_runner->cancel();
}

void TfrmRpgResault::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog hidden and shown again must not load the report anew. The zero timer lets the show
    // event end first, because start() may open message boxes or call reject().
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &TfrmRpgResault::start);
    }
}

void TfrmRpgResault::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    placeSummary();
}

void TfrmRpgResault::start()
{
    try {
        m_header = readDrillHeader(m_a, m_reportId);
        if (m_header.lastLevelSelect == QLatin1String("Imported")) {
            ShowPersianMessage(importedReportText());
            reject();
            return;
        }
        if (m_header.id == 0) {
            ShowPersianMessage(QStringLiteral("خطا"));
            // The dialog stays open but empty: without m_report, openLevel() returns at once. The
            // same holds after the two errors caught below.
            return;
        }
        setWindowTitle(QStringLiteral("گزارش : ") + QString::number(m_header.repNo) +
                       QStringLiteral("   ") + m_header.repName);
        m_levels = readDrillLevels(m_a, m_reportId);
        m_aggregates = readDrillAggregates(m_a, m_reportId);
        m_report = std::make_unique<server::ReportStatement>(
            server::buildReportStatement(m_a, m_reportId, m_regionId));
    } catch (const server::ReportSqlError& e) {
        ShowPersianMessage(QString::fromStdString(e.what()));
        return;
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // The stored levels and the definition must agree; the definition decides.
    if (m_levels.size() != m_report->levels.size()) {
        // With 2 stored levels and 3 in the definition, a third, empty one is added; surplus
        // stored ones are cut from the end. An added level needs a title because openNext() and
        // onFinished() find the grid column by it, so it takes the caption of the column its level
        // uses.
        m_levels.resize(m_report->levels.size());
        for (int k = 0; k < m_levels.size(); ++k)
            if (m_levels[k].fieldTitle.isEmpty())
                m_levels[k].fieldTitle = m_report->columns[m_report->levels[k].column].caption;
    }
    m_runner = new ReportQueryRunner(m_a.settings(), this);
    connect(m_runner, &ReportQueryRunner::columnsReady, m_model, &ReportResultModel::startRows);
    connect(m_runner, &ReportQueryRunner::rowsReady, this, &TfrmRpgResault::onRows);
    connect(m_runner, &ReportQueryRunner::finished, this, &TfrmRpgResault::onFinished);
    connect(m_runner, &ReportQueryRunner::failed, this, &TfrmRpgResault::onFailed);
    // A report without levels opens as level 0, which runs the full statement unchanged.
    openLevel(m_levels.isEmpty() ? 0 : 1);
}

// Starts loading level n and returns before the rows arrive. m_level keeps its old number until
// onFinished() takes over m_pending, so a failed query does not move the level. A non-null locate
// asks for the row to select afterwards.
void TfrmRpgResault::openLevel(int n, const QString* locate)
{
    if (!m_report || m_loading) return;
    QVariantList chosen;
    // Level 3 is given the values chosen on levels 1 and 2. On the last of 2 levels openNext()
    // also asks for n = 3, the rows beneath all levels, and both values are passed.
    for (int k = 0; k < n - 1 && k < m_levels.size(); ++k)
        chosen << m_levels.at(k).value;
    try {
        const server::ReportStatement s =
            n == 0 ? *m_report : server::buildLevelStatement(*m_report, n, chosen);
        m_shown = std::make_unique<server::ReportStatement>(s);
    } catch (const server::ReportSqlError& e) {
        ShowPersianMessage(QString::fromStdString(e.what()));
        return;
    }
    m_captions.clear();
    for (const server::ReportColumn& c : m_shown->columns)
        m_captions << c.caption;
    m_model->setDateColumns(dateColumnsOf(*m_shown));
    // The find box's conditions belong to the rows shown.
    m_find->resetAllFilters();
    m_pending = n;
    // The pointer tells "no row to look for" from "look for an empty text"; an empty string alone
    // could not, since a chosen value may itself be empty.
    m_relocate = locate != nullptr;
    m_locate = locate ? *locate : QString();
    // Set before the runner starts, so that no second level can be opened over this one.
    // onFinished() and onFailed() each clear it.
    m_loading = true;
    m_runner->start(*m_shown);
}

void TfrmRpgResault::onRows(const QList<QVariantList>& rows)
{
    // The rows gather in the model while they come in; onFinished() calls showAppended() once the
    // columns are set.
    m_model->appendRows(rows, false);
}

QString TfrmRpgResault::columnTitle(int column) const
{
    // A column out of range gives an empty title, because QList::value() returns a default
    // element.
    return m_model->columns().value(column).title;
}

int TfrmRpgResault::columnOfTitle(const QString& title) const
{
    // With two equal titles the first column wins.
    for (int c = 0; c < m_model->columns().size(); ++c)
        if (m_model->columns().at(c).title == title) return c;
    return -1;
}

void TfrmRpgResault::onFinished()
{
    m_loading = false;
    m_level = m_pending;
    QList<GroupedColumn> columns;
    const QStringList names = m_model->resultColumns();
    for (int k = 0; k < names.size(); ++k) {
        GroupedColumn c;
        c.field = names.at(k);
        // A result column named after its own position, such as "c1" in the first place, takes the
        // report's caption; any other name is shown as it came.
        c.title = names.at(k).compare(QStringLiteral("c%1").arg(k + 1), Qt::CaseInsensitive) == 0
                      ? m_captions.value(k, names.at(k))
                      : names.at(k);
        columns << c;
    }
    m_find->resetAllFilters(); // a box opened while the rows came in
    m_model->setColumns(columns);
    m_model->showAppended();
    const int letter = m_grid->fontMetrics().horizontalAdvance(QLatin1Char('A'));
    for (int c = 0; c < columns.size(); ++c) {
        int width = 120;
        // f_width counts letters: 20 letters at 8 pixels each give 160 pixels. A column that is no
        // level's field, or has no width, keeps 120.
        for (const DrillLevel& l : m_levels)
            if (l.fieldTitle == columns.at(c).title && l.width > 0) width = l.width * letter;
        m_grid->setColumnWidth(c, width);
        // The code column of a coded level stays in the model for openNext() and the row search
        // but is hidden from the user. A levelKey of -1 hides nothing.
        m_grid->setColumnHidden(c, m_shown && c == m_shown->levelKey);
    }
    m_path->setText(drillPathText(m_levels, m_level));
    showSummary();
    // The first row is the fallback when no row is sought or the sought one is no longer in the
    // result.
    int row = 0;
    if (m_relocate && m_level >= 1 && m_level <= m_levels.size()) {
        // A coded level finds its row by the code (two names may be alike), others by the text.
        const int key = m_shown ? m_shown->levelKey : -1;
        int c = key >= 0 ? key : columnOfTitle(m_levels.at(m_level - 1).fieldTitle);
        if (c < 0) c = 0;
        for (int r = 0; r < m_model->storedRows(); ++r) {
            const bool found = key >= 0 ? sameValue(m_model->value(r, c), m_locateKey)
                                        : m_model->text(r, c).remove(u'\'') == m_locate;
            if (found) {
                row = r;
                break;
            }
        }
    }
    // The stored row number can serve as the shown row here because the filters were reset above.
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(row, 0));
    m_grid->setFocus();
}

void TfrmRpgResault::onFailed(const QString& message)
{
    // Cleared before the message, so the user can go back or open a row again after the error.
    m_loading = false;
    FormatDbError(m_a, message);
}

// Fills the summary for m_level, so onFinished() sets the level and the rows first. With a
// non-zero MaxCount in the header the figures are computed from the loaded rows; otherwise the
// database evaluates the level's own select list over the level's query. A level whose select list
// is blank has no summary, nor have level 0 and the final rows.
void TfrmRpgResault::showSummary()
{
    m_summary->clear();
    const int n = m_level;
    if (n < 1 || n > m_levels.size() || m_levels.at(n - 1).selectThisLevel.trimmed().isEmpty()) {
        m_summary->hide();
        placeSummary();
        return;
    }
    QStringList titles;
    QStringList values;
    if (m_header.maxCount != 0) {
        const DrillSummary s = clientSummary(
            m_aggregates, n, m_model->storedRows(),
            [this](const QString& quoted) {
                for (int c = 0; c < m_model->columns().size(); ++c)
                    if (u'\'' + m_model->columns().at(c).title + u'\'' == quoted) return c;
                return -1;
            },
            [this](int r, int c) { return m_model->value(r, c); });
        titles = s.titles;
        values = s.values;
    } else {
        try {
            // The level's query becomes a subquery with its values bound, so its parameters must
            // go along with its text.
            const server::ReportSqlTexts t = server::assembleReportSql(
                *m_shown, server::reportDialectOf(m_a), server::ReportValues::Bound);
            const db::Rows rows = m_a.queryReadOnly(
                QStringLiteral("SELECT ") + m_levels.at(n - 1).selectThisLevel +
                    QStringLiteral(" FROM (") + t.query.text + QStringLiteral(" ) A "),
                t.query.params);
            for (int k = 0; k < rows.columns.size(); ++k) {
                const QString& name = rows.columns.at(k);
                QString title = name;
                if (name.startsWith(u'c', Qt::CaseInsensitive)) {
                    bool ok = false;
                    // "c3" takes the third caption, at index 2. A name such as "count" has no
                    // number after its c and is kept.
                    const int at = name.mid(1).toInt(&ok);
                    if (ok) title = m_captions.value(at - 1, name);
                }
                titles << title;
                // A result without rows still names its columns; each then shows the text for 0.
                const QVariant v = rows.isEmpty() ? QVariant() : rows.value(0, k);
                values << GroupedRowsModel::hashText(v.toDouble(), 4);
            }
        } catch (const db::DbError& e) {
            FormatDbError(m_a, e.text());
        }
    }
    m_summary->setColumnCount(int(titles.size()));
    m_summary->setRowCount(1);
    m_summary->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c) {
        auto* item = new QTableWidgetItem(values.value(c));
        item->setTextAlignment(Qt::AlignCenter);
        m_summary->setItem(0, c, item);
        m_summary->setColumnWidth(c, 100);
    }
    // After a failed query there are no titles, so the box is hidden. The visibility must be
    // settled before placeSummary(), which reads it to divide the panel.
    m_summary->setVisible(!titles.isEmpty());
    placeSummary();
}

// The panel has no layout, so the two widgets are placed by hand after each resize and each change
// of the summary.
void TfrmRpgResault::placeSummary()
{
    QWidget* top = m_path->parentWidget();
    const int w = top->width();
    if (m_summary->isVisible()) {
        // Each column is 100 pixels wide, as showSummary() sets it. In a panel of 800 with 3
        // columns the box is 310 wide and starts at 480; the path takes 0 to 470, which leaves a
        // gap of 10 on each side of the box.
        const int sw = 100 * m_summary->columnCount() + 10;
        const int sh = m_summary->horizontalHeader()->height() + m_summary->rowHeight(0) + 4;
        // Right to left: the summary stands at the right edge, the path to its left.
        m_summary->setGeometry(w - sw - kEdge, 2, sw, sh);
        m_path->setGeometry(0, 2, qMax(0, w - sw - 2 * kEdge), sh);
    } else {
        m_path->setGeometry(0, 2, w - kEdge, 40);
    }
}

void TfrmRpgResault::openNext()
{
    // Level 0 and the final rows, numbered one past the last level, have nothing beneath them.
    if (m_loading || m_levels.isEmpty() || m_level < 1 || m_level > m_levels.size()) return;
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()) return;
    // The shown row's place in the result (a find filter hides rows).
    const int row = current.data(GroupedRowsModel::DataRowRole).toInt();
    if (row < 0) return;
    DrillLevel& level = m_levels[m_level - 1];
    int c = columnOfTitle(level.fieldTitle);
    // When no column has the level's title, the first column supplies the value.
    if (c < 0) c = 0;
    const QVariant cell = m_model->value(row, c);
    const server::ReportColumn& column = m_report->columns[m_report->levels[m_level - 1].column];
    // The dictionary type is asked as well, so a bit that arrives as a number still counts as
    // yes/no.
    const bool yesNo =
        cell.typeId() == QMetaType::Bool ||
        column.dictionaryType.compare(QLatin1String("bit"), Qt::CaseInsensitive) == 0;
    chooseLevelValue(level, cell, yesNo);
    // A coded level passes its code down; its name is what the path shows.
    if (m_shown && m_shown->levelKey >= 0) level.value = m_model->value(row, m_shown->levelKey);
    // The choice must be in m_levels by now: openLevel() collects the bound values from there, and
    // the path is built from it later.
    openLevel(m_level + 1);
}

void TfrmRpgResault::goBack()
{
    if (m_loading) return;
    // From the first level, or a report without levels, going back closes the dialog.
    if (m_levels.isEmpty() || m_level <= 1) {
        reject();
        return;
    }
    const int back = m_level - 1;
    // The final rows lie past the end of the list and have no mark to clear.
    if (m_level <= m_levels.size()) m_levels[m_level - 1].chosen = false;
    // Going from level 3 to 2 looks for the row chosen on level 2. Text and code are both kept,
    // since which one is compared depends on the level's statement. m_locateKey is set before
    // openLevel(), which does not touch it.
    const QString locate = QString(m_levels.at(back - 1).valueText).remove(u'\'');
    m_locateKey = m_levels.at(back - 1).value;
    openLevel(back, &locate);
}

void TfrmRpgResault::filterColumn(int column)
{
    if (m_loading || m_model->rowCount() == 0) return;
    // Ctrl+F gives no column, and a menu opened beside the columns gives -1. The current column is
    // used then, or the first one when there is no current cell.
    if (column < 0) column = qMax(0, m_grid->currentIndex().column());
    // The box starts in locate mode, which has to change before it can filter. An exact filter
    // already chosen is kept.
    if (m_find->findMode() != TndNewFindEdit::ftExactFilter)
        m_find->setFindMode(TndNewFindEdit::ftFilter);
    m_find->openOnColumn(column);
}

bool TfrmRpgResault::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_grid && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            openNext();
            // Returning true ends the key here, so the grid does not handle it a second time.
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            goBack();
            return true;
        }
        if (k->key() == Qt::Key_F && k->modifiers() == Qt::ControlModifier) {
            filterColumn();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmRpgResault::keyPressEvent(QKeyEvent* e)
{
    // Catches Escape when the focus is outside the grid. QDialog's own handling would close the
    // window instead of going up one level.
    if (e->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace reports
