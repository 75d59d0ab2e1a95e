/*
 * Builds two windows that only display data: the change log of one table row, and a list of
 * deleted letters with the detail rows of the current letter below it. In both, stored procedures
 * are run, their results are kept as in-memory row sources for data sets, and the grids show those
 * sets. In the deleted letters window a change of the current header refilters the rows already
 * loaded, with no new query. Its log action leads to the first window, passing the table and id of
 * the current record in the grid last clicked.
 */
#include "letters/letter_history_forms.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/procedures.h"
#include "letters/letter_form.h"
#include "letters/letter_sets.h"
#include "widgets/child_window.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace letters
{

namespace
{

const QString kLogCaption = QStringLiteral("مشاهده سوابق تغييرات");

// The owner is the Qt parent and deletes the action, so each grid needs an action of its own.
QAction* logAction(QWidget* owner)
{
    auto* act = new QAction(kLogCaption, owner);
    act->setObjectName(QStringLiteral("ActShowLog"));
    return act;
}

} // namespace

// Inside an MDI area the window becomes a child window of that area; elsewhere it opens on its
// own. The Qt::Window flag must be set before show(), or a window that has a parent would be drawn
// inside that parent.
void showBeside(QWidget* near, QWidget* window)
{
    if (QMdiArea* area = foundation::mdiAreaOf(near)) {
        foundation::showChildWindow(area, window);
        return;
    }
    window->setWindowFlag(Qt::Window);
    window->show();
}

// ---- change log ----

QString logTypeText(const QString& type)
{
    // Case and surrounding blanks are ignored, so " insert " is matched as INSERT. A kind not
    // listed here comes back exactly as stored, untrimmed, so the log still shows it.
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("INSERT")) return QStringLiteral("افزودن");
    if (t == QLatin1String("UPDATE")) return QStringLiteral("ويرايش");
    if (t == QLatin1String("DELETE")) return QStringLiteral("حذف");
    return type;
}

// The grid has no data set until showLogs() attaches one.
TFrmShowLog::TFrmShowLog(db::Connection& a, QWidget* parent)
    : QWidget(parent), m_a(a), m_logs(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("FrmShowLog"));
    setWindowTitle(kLogCaption);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GrdLog"));
    m_grid->setReadOnly(true);
    l->addWidget(m_grid);
    m_logs->setReadOnly(true);
    resize(720, 360);
}

TFrmShowLog::~TFrmShowLog()
{
    // The grid is a child widget and is deleted by the QWidget destructor, after the members are
    // gone. It is detached here so that it never points to a destroyed m_logs.
    m_grid->setDataSet(nullptr);
}

// Can be called again for another record: the set is closed, given the new rows and reopened. The
// query runs before the close, so if it throws, the set still holds its former rows.
void TFrmShowLog::showLogs(const QString& table, qint64 id, int userId)
{
    m_grid->guarded([&] {
        db::Rows rows = m_a.call(QStringLiteral("showTableLogs"), {{"@TableName", table},
                                                                   {"@TableIdVal", id},
                                                                   {"@FromDate", QVariant()},
                                                                   {"@TrhuDate", QVariant()},
                                                                   {"@UserId", userId}})
                            .rows();
        // the stored kind of change in the user's words
        const int type = int(rows.columns.indexOf(QStringLiteral("log_type")));
        // indexOf gives -1 when the result has no such column, and the texts then stay as they
        // are. The translation must come before setRowSource, because the lambda there takes its
        // own copy of the rows.
        if (type >= 0)
            for (QVariantList& row : rows.values)
                row[type] = logTypeText(row[type].toString());
        m_logs->close();
        m_logs->setRowSource([rows] { return rows; });
        m_logs->setFieldKind(QStringLiteral("log_date"), FieldKind::DateTime);
        m_logs->open();
        showOnlyColumns(*m_logs, {{QStringLiteral("log_type"), QStringLiteral("نوع تغيير")},
                                  {QStringLiteral("log_date"), QStringLiteral("تاريخ تغيير")},
                                  {QStringLiteral("table_id_val"), QStringLiteral("شناسه")},
                                  {QStringLiteral("usercode"), QStringLiteral("نام كاربري")},
                                  {QStringLiteral("user_name"), QStringLiteral("نام كاربر")}});
        m_grid->setDataSet(m_logs.get());
        // 100 pixels, or what a value needs (a date with its time)
        for (int c = 0; c < m_logs->fieldCount(); ++c) {
            m_grid->resizeColumnToContents(c);
            // A column fitted to 60 pixels is widened to 100, while one fitted to 140 keeps its
            // width.
            if (m_grid->columnWidth(c) < 100) m_grid->setColumnWidth(c, 100);
        }
    });
}

TFrmShowLog* openTableLog(QWidget* from, db::Connection& a, const QString& table, qint64 id,
                          int userId)
{
    // The form has no parent and deletes itself on close, so the returned pointer is valid only
    // while the window is open.
    auto* form = new TFrmShowLog(a);
    form->showLogs(table, id, userId);
    showBeside(from, form);
    return form;
}

// ---- deleted letters ----

TFrmListDeletedSigns::TFrmListDeletedSigns(db::Connection& a, const foundation::Session& session,
                                           QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_headers(std::make_unique<DataSet>(a)),
      m_rows(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("FrmListDeletedSigns"));
    setWindowTitle(QStringLiteral("ليست ابلاغهاي حذف شده"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_headerGrid = new DataGrid(split);
    m_headerGrid->setObjectName(QStringLiteral("GrdHead"));
    m_rowsGrid = new DataGrid(split);
    m_rowsGrid->setObjectName(QStringLiteral("GrdDetail"));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    l->addWidget(split);
    for (DataGrid* g : {m_headerGrid, m_rowsGrid}) {
        g->setReadOnly(true);
        // Mouse presses in a scroll area arrive at its viewport, so the filter has to be installed
        // there and not on the grid.
        g->viewport()->installEventFilter(this);
        QAction* act = logAction(g);
        // Both actions call the same method; the last mouse press, not the action, decides which
        // grid's record is logged.
        connect(act, &QAction::triggered, this, [this] { showChangeLog(); });
        g->addAction(act);
    }
    m_headers->setReadOnly(true);
    m_rows->setReadOnly(true);
    // This edition serves several regions: only the session's region is listed.
    m_headers->filterRecord = [this](const Record& r) {
        return r.value(QStringLiteral("mregion_id")).toInt() == m_session.RegionId;
    };
    // With no current header the key is null and no row passes, so the lower grid is empty and
    // does not show rows of every letter.
    m_rows->filterRecord = [this](const Record& r) {
        const QVariant main = m_headers->isActive() && !m_headers->isEmpty()
                                  ? m_headers->value(QStringLiteral("mainid"))
                                  : QVariant();
        return !main.isNull() && r.value(QStringLiteral("hid")) == main;
    };
    // Both signals are needed: one reports a move to another header, the other a new set of
    // headers.
    connect(m_headers.get(), &DataSet::currentChanged, this, [this] { filterRows(); });
    connect(m_headers.get(), &DataSet::rowsReset, this, [this] { filterRows(); });
    reload();
    m_headerGrid->setDataSet(m_headers.get());
    m_rowsGrid->setDataSet(m_rows.get());
}

TFrmListDeletedSigns::~TFrmListDeletedSigns()
{
    // As in the log window, the child grids outlive the data sets and must let go of them first.
    m_headerGrid->setDataSet(nullptr);
    m_rowsGrid->setDataSet(nullptr);
}

void TFrmListDeletedSigns::reload()
{
    // Both queries finish before either set is closed, so a failure in the second does not leave
    // new rows beside old headers.
    m_headerGrid->guarded([&] {
        const db::Rows heads = m_a.call(QStringLiteral("GetSignificationHDeleted")).rows();
        const db::Rows rows = m_a.call(QStringLiteral("GetSignificationDDeleted")).rows();
        m_rows->close();
        m_rows->setRowSource([rows] { return rows; });
        m_rows->open();
        showOnlyColumns(*m_rows, {{QStringLiteral("mOrgid"), QStringLiteral("واحد سازماني")},
                                  {QStringLiteral("mPostId"), QStringLiteral("پست")},
                                  {QStringLiteral("mTrainFieldId"), QStringLiteral("رشته تدريس")},
                                  {QStringLiteral("mTrainTypeId"), QStringLiteral("نوع ساعت")},
                                  {QStringLiteral("mTrainGroupId"), QStringLiteral("گروه تدريس")},
                                  {QStringLiteral("mHour"), QStringLiteral("ساعت")}});
        m_headers->close();
        m_headers->setRowSource([heads] { return heads; });
        m_headers->setFieldKind(QStringLiteral("mLetterDate"), FieldKind::DateTime);
        m_headers->setFieldKind(QStringLiteral("mDeletedDate"), FieldKind::DateTime);
        m_headers->open();
        showOnlyColumns(*m_headers,
                        {{QStringLiteral("MainId"), QStringLiteral("شناسه")},
                         {QStringLiteral("mLetterNo"), QStringLiteral("شماره نامه")},
                         {QStringLiteral("mLetterDate"), QStringLiteral("تاريخ نامه")},
                         {QStringLiteral("mPersonnel_id"), QStringLiteral("كد پرسنل")},
                         {QStringLiteral("personName"), QStringLiteral("نام پرسنل")},
                         {QStringLiteral("mYearName"), QStringLiteral("سال تحصيلي")},
                         {QStringLiteral("mRegion_id"), QStringLiteral("منطقه")},
                         {QStringLiteral("mRegionName"), QStringLiteral("منطقه")},
                         {QStringLiteral("mDeletedDate"), QStringLiteral("تاريخ حذف")}});
        m_headers->setFiltered(true);
        // The rows were opened before the headers, so they are matched once more against the
        // header that is current after the region filter.
        filterRows();
    });
}

void TFrmListDeletedSigns::filterRows()
{
    if (!m_rows->isActive()) return;
    // The condition depends on the current header, which is outside this set. Switching the filter
    // off and on makes every row be tested again.
    m_rows->setFiltered(false);
    m_rows->setFiltered(true);
}

bool TFrmListDeletedSigns::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button counts, so a right click also selects its grid; moving by keyboard does
    // not. The event is passed on, and the grid still handles the click.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_rowsGrid->viewport()) m_rowsUsedLast = true;
        if (watched == m_headerGrid->viewport()) m_rowsUsedLast = false;
    }
    return QWidget::eventFilter(watched, event);
}

TFrmShowLog* TFrmListDeletedSigns::showChangeLog()
{
    DataSet& set = m_rowsUsedLast ? *m_rows : *m_headers;
    // Returns null and opens no window when the chosen grid has no record, even if the other grid
    // has one.
    if (!set.isActive() || set.isEmpty()) return nullptr;
    return openTableLog(this, m_a,
                        m_rowsUsedLast ? QStringLiteral("b_significations_Detail")
                                       : QStringLiteral("b_significations_Head"),
                        set.value(QStringLiteral("mainid")).toLongLong(), m_session.UserId);
}

} // namespace letters
