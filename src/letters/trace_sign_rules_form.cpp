/*
 * Explains how the need for one letter row was worked out and lists the other rows that take part
 * of it. TraceSignRow stores the row's values, then trace computes the need, fills the labels and
 * memo of the first tab and the grid of the second. Deleting selected rows runs trace again on the
 * same stored values, so both tabs show the state after the deletion. The connection and session
 * are held by reference and must outlive the dialog.
 */
#include "letters/trace_sign_rules_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "letters/letter_sets.h"
#include "letters/need_trace.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace letters
{

TTraceSignRules::TTraceSignRules(db::Connection& a, const foundation::Session& session,
                                 bool mayDelete, QWidget* parent)
    : QDialog(parent), m_a(a), m_session(session), m_others(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("TraceSignRules"));
    setWindowTitle(QStringLiteral("وضعيت کنترلهاي اين سطر ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    auto* l = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    l->addWidget(m_tabs, 1);

    auto* need = new QWidget(m_tabs);
    auto* nl = new QVBoxLayout(need);
    m_unit = new QLabel(need);
    m_post = new QLabel(need);
    m_field = new QLabel(need);
    m_group = new QLabel(need);
    for (QLabel* lbl : {m_unit, m_post, m_field, m_group})
        nl->addWidget(lbl);
    m_memo = new QPlainTextEdit(need);
    m_memo->setObjectName(QStringLiteral("MemoNeed"));
    m_memo->setReadOnly(true);
    nl->addWidget(m_memo, 1);
    m_result = new QLabel(need);
    m_result->setObjectName(QStringLiteral("LblResult"));
    QFont bold = m_result->font();
    bold.setBold(true);
    m_result->setFont(bold);
    nl->addWidget(m_result);
    m_hint = new QLabel(need);
    m_hint->setObjectName(QStringLiteral("LblHint"));
    m_hint->setWordWrap(true);
    nl->addWidget(m_hint);
    m_tabs->addTab(need, QStringLiteral("محاسبه نياز"));

    auto* others = new QWidget(m_tabs);
    auto* ol = new QVBoxLayout(others);
    m_grid = new DataGrid(others);
    m_grid->setObjectName(QStringLiteral("GrdOthers"));
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ol->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("انتخاب همه"), others);
    all->setObjectName(QStringLiteral("BtnSelectAll"));
    auto* none = new QPushButton(QStringLiteral("لغو انتخاب همه"), others);
    none->setObjectName(QStringLiteral("BtnSelectNone"));
    m_delete = new QPushButton(QStringLiteral("حذف ابلاغ هاي انتخاب شده"), others);
    m_delete->setObjectName(QStringLiteral("BtnDelete"));
    // The enabled state of this button also carries the right to delete: deleteSelected tests it
    // before doing anything, so a direct call is bound by it as well.
    m_delete->setEnabled(mayDelete);
    connect(all, &QPushButton::clicked, this, [this] {
        // The model may load its rows in portions, and selectAll reaches only those already
        // loaded. The rest is fetched first, so that the selection covers the whole list. Before
        // the first trace there may be no model, hence the test.
        while (m_grid->model() && m_grid->model()->canFetchMore({}))
            m_grid->model()->fetchMore({});
        m_grid->selectAll();
    });
    connect(none, &QPushButton::clicked, this, [this] { m_grid->clearSelection(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    buttons->addWidget(m_delete);
    ol->addLayout(buttons);
    m_tabs->addTab(others, QStringLiteral("اطلاعات ابلاغهاي ديگر صادر شده"));
    m_tabs->setCurrentIndex(0);

    auto* exit = new QPushButton(QStringLiteral("خروج"), this);
    exit->setObjectName(QStringLiteral("BtnExit"));
    // Leaving gives the accepted result whether or not rows were deleted; a caller that has to
    // reload its own rows can ask deletedCount.
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    l->addWidget(exit, 0, Qt::AlignLeft);
    m_others->setReadOnly(true);
    resize(760, 480);
}

TTraceSignRules::~TTraceSignRules()
{
    // The grid is a child widget and outlives the member m_others during destruction, so it lets
    // go of the set first.
    m_grid->setDataSet(nullptr);
}

void TTraceSignRules::TraceSignRow(qint64 rowId, qint64 unitId, int postId, int fieldId,
                                   const QString& unitName, const QString& postName,
                                   const QString& fieldName, const QDate& start, const QDate& end,
                                   int hours, bool newRow, int statusInTovra)
{
    // The input is reset before it is filled, so nothing of a row traced earlier remains. The year
    // and region come from the session, not from the caller.
    m_row = {};
    m_row.rowId = rowId;
    m_row.orgId = unitId;
    m_row.postId = postId;
    m_row.trainFieldId = fieldId;
    m_row.startDate = start;
    m_row.endDate = end;
    m_row.hours = hours;
    m_row.statusInTovra = statusInTovra;
    m_row.yearId = m_session.YearId;
    m_row.regionId = m_session.RegionId;
    // These values stay in members because deleteSelected calls trace without passing the row
    // again.
    m_newRow = newRow;
    m_unitName = unitName;
    m_postName = postName;
    m_fieldName = fieldName;
    trace();
}

void TTraceSignRules::trace()
{
    m_grid->guarded([&] {
        const server::RowNeed need = traceSignRow(m_a, m_row);
        const NeedTraceTexts t =
            needTraceTexts(need, m_newRow, m_unitName, m_postName, m_fieldName);
        m_unit->setText(t.unitLabel);
        m_post->setText(t.postLabel);
        m_field->setText(t.fieldLabel);
        m_group->setText(t.groupLabel);
        m_memo->setPlainText(t.memo.join(QLatin1Char('\n')));
        m_hint->setText(t.hint);
        m_result->setText(t.result);
        m_result->setStyleSheet(t.resultWarning ? QStringLiteral("color: red")
                                                : QStringLiteral("color: navy"));
        // The row source is kept by m_others and can be called after this function ends, so it
        // captures its own copy of the rows and not the local need.
        const db::Rows rows = need.otherRows;
        // The grid is detached while the set is closed, refilled and given its columns, and is
        // bound again once that is done.
        m_grid->setDataSet(nullptr);
        m_others->close();
        m_others->setRowSource([rows] { return rows; });
        m_others->open();
        // The id is not among the shown columns, yet selectedIds still reads it from the set by
        // its field name.
        showOnlyColumns(*m_others,
                        {{QStringLiteral("personnel_id"), QStringLiteral("کد پرسنلي")},
                         {QStringLiteral("p_name"), QStringLiteral("نام پرسنل")},
                         {QStringLiteral("post_id"), QStringLiteral("پست")},
                         {QStringLiteral("train_field_id"), QStringLiteral("رشته تدريس")},
                         {QStringLiteral("hours"), QStringLiteral("تعداد ساعت")},
                         {QStringLiteral("train_type_id"), QStringLiteral("نوع ساعت موظف")},
                         {QStringLiteral("status_in_tovra"), QStringLiteral("وضعيت در کلوپا")},
                         {QStringLiteral("train_group_id"), QStringLiteral("گروه تدريس")}});
        m_grid->setDataSet(m_others.get());
    });
}

// Collects the ids of the selected records, using the grid's row number as the record number in
// m_others. The grid therefore has to show the records in the order of the set. Without a
// selection model the list is empty.
QList<qint64> TTraceSignRules::selectedIds() const
{
    QList<qint64> ids;
    if (!m_grid->selectionModel()) return ids;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())
        ids << m_others->value(i.row(), m_others->fieldIndex(QStringLiteral("id"))).toLongLong();
    return ids;
}

void TTraceSignRules::deleteSelected()
{
    if (!m_delete->isEnabled()) return;
    // The ids are taken before the question is asked, so the number shown to the user is the
    // number of ids passed on for deletion.
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty()) return;
    const QString question = QStringLiteral("تعداد ") + QString::number(ids.size()) +
                             QStringLiteral(" سطر ابلاغ حذف خواهد شد آيا ادامه مي دهيد ?");
    if (PersianRemovalDlg(question, MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::No)
        return;
    // The count adds up over the life of the window: deleting 2 rows and later 3 gives 5.
    m_grid->guarded([&] { m_deleted += deleteTracedRows(m_a, ids, m_session.UserId); });
    // The deleted rows no longer take part in the need, so the figures and the list are computed
    // afresh.
    trace();
}

} // namespace letters
