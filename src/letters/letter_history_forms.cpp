#include "letters/letter_history_forms.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/procedures.h"
#include "letters/letter_form.h"
#include "letters/letter_sets.h"
#include "letters/need_meter_view.h"
#include "letters/person_panel.h"
#include "widgets/child_window.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/persian_dialogs.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace letters
{

namespace
{

const QString kLogCaption = QStringLiteral("مشاهده سوابق تغييرات");

QAction* logAction(QWidget* owner)
{
    auto* act = new QAction(kLogCaption, owner);
    act->setObjectName(QStringLiteral("ActShowLog"));
    return act;
}

} // namespace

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
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("INSERT")) return QStringLiteral("افزودن");
    if (t == QLatin1String("UPDATE")) return QStringLiteral("ويرايش");
    if (t == QLatin1String("DELETE")) return QStringLiteral("حذف");
    return type;
}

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
    m_grid->setDataSet(nullptr);
}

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
            if (m_grid->columnWidth(c) < 100) m_grid->setColumnWidth(c, 100);
        }
    });
}

TFrmShowLog* openTableLog(QWidget* from, db::Connection& a, const QString& table, qint64 id,
                          int userId)
{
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
        g->viewport()->installEventFilter(this);
        QAction* act = logAction(g);
        connect(act, &QAction::triggered, this, [this] { showChangeLog(); });
        g->addAction(act);
    }
    m_headers->setReadOnly(true);
    m_rows->setReadOnly(true);
    // This edition serves several regions: only the session's region is listed.
    m_headers->filterRecord = [this](const Record& r) {
        return r.value(QStringLiteral("mregion_id")).toInt() == m_session.RegionId;
    };
    m_rows->filterRecord = [this](const Record& r) {
        const QVariant main = m_headers->isActive() && !m_headers->isEmpty()
                                  ? m_headers->value(QStringLiteral("mainid"))
                                  : QVariant();
        return !main.isNull() && r.value(QStringLiteral("hid")) == main;
    };
    connect(m_headers.get(), &DataSet::currentChanged, this, [this] { filterRows(); });
    connect(m_headers.get(), &DataSet::rowsReset, this, [this] { filterRows(); });
    reload();
    m_headerGrid->setDataSet(m_headers.get());
    m_rowsGrid->setDataSet(m_rows.get());
}

TFrmListDeletedSigns::~TFrmListDeletedSigns()
{
    m_headerGrid->setDataSet(nullptr);
    m_rowsGrid->setDataSet(nullptr);
}

void TFrmListDeletedSigns::reload()
{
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
        filterRows();
    });
}

void TFrmListDeletedSigns::filterRows()
{
    if (!m_rows->isActive()) return;
    m_rows->setFiltered(false);
    m_rows->setFiltered(true);
}

bool TFrmListDeletedSigns::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_rowsGrid->viewport()) m_rowsUsedLast = true;
        if (watched == m_headerGrid->viewport()) m_rowsUsedLast = false;
    }
    return QWidget::eventFilter(watched, event);
}

TFrmShowLog* TFrmListDeletedSigns::showChangeLog()
{
    DataSet& set = m_rowsUsedLast ? *m_rows : *m_headers;
    if (!set.isActive() || set.isEmpty()) return nullptr;
    return openTableLog(this, m_a,
                        m_rowsUsedLast ? QStringLiteral("b_significations_Detail")
                                       : QStringLiteral("b_significations_Head"),
                        set.value(QStringLiteral("mainid")).toLongLong(), m_session.UserId);
}

// ---- archived letters ----

TFrmSignification_Archive::TFrmSignification_Archive(db::Connection& a,
                                                     const foundation::Session& session,
                                                     QWidget* parent)
    : QDialog(parent), m_a(a), m_session(session), m_headers(std::make_unique<DataSet>(a)),
      m_rows(std::make_unique<DataSet>(a)), m_personRow(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("FrmSignification_Archive"));
    setWindowTitle(QStringLiteral("ليست ابلاغهاي قبلي پرسنلي"));
    setLayoutDirection(Qt::RightToLeft);
    auto* l = new QVBoxLayout(this);
    m_person = new QLabel(this);
    m_person->setObjectName(QStringLiteral("LblPerson"));
    l->addWidget(m_person);
    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    m_headerGrid = new DataGrid(top);
    m_headerGrid->setObjectName(QStringLiteral("GrdSignH"));
    m_headerNav = new DataNavigator(top);
    m_headerNav->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last});
    tl->addWidget(m_headerGrid);
    tl->addWidget(m_headerNav, 0, Qt::AlignRight);
    m_panel = new PersonPanel(a, split);
    m_personRow->setReadOnly(true);
    m_tabs = new QTabWidget(split);
    auto* bottom = new QWidget(m_tabs);
    auto* bl = new QVBoxLayout(bottom);
    m_rowsGrid = new DataGrid(bottom);
    m_rowsGrid->setObjectName(QStringLiteral("GrdSignD"));
    setLetterRowBands(m_rowsGrid);
    m_rowsNav = new DataNavigator(bottom);
    // deleting an archived row is refused without a word: the button is not there
    m_rowsNav->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last});
    bl->addWidget(m_rowsGrid);
    bl->addWidget(m_rowsNav, 0, Qt::AlignRight);
    auto* need = new QWidget(m_tabs);
    auto* nl = new QVBoxLayout(need);
    m_meterText = new QLabel(need);
    m_meter = new QProgressBar(need);
    nl->addWidget(m_meterText);
    nl->addWidget(m_meter);
    nl->addStretch();
    m_tabs->addTab(bottom, QStringLiteral("ليست"));
    m_tabs->addTab(need, QStringLiteral("ابلاغ اين پست براي اين واحد"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && !showRowNeedMeter(m_a, *m_rows, m_meterText, m_meter)) {
            QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(0);
        }
    });
    // headers, the panel what it needs, the rows
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 0);
    split->setStretchFactor(2, 3);
    l->addWidget(split, 1);
    for (DataGrid* g : {m_headerGrid, m_rowsGrid}) {
        g->setReadOnly(true);
        g->setConfirmDelete(false);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->installEventFilter(this);
    }
    m_headers->setReadOnly(true);
    m_rows->setReadOnly(true);
    m_rows->beforeDelete = [](DataSet&) { throw Abort(); };
    connect(m_headers.get(), &DataSet::currentChanged, this, [this] { headerMoved(); });
    connect(m_headers.get(), &DataSet::rowsReset, this, [this] { headerMoved(); });

    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(key, &QShortcut::activated, this, [this] { nextLetterNumber(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] {
        if (m_headerGrid->hasFocus())
            m_rowsGrid->setFocus();
        else
            m_headerGrid->setFocus();
    });
    resize(1000, 640);
}

TFrmSignification_Archive::~TFrmSignification_Archive()
{
    m_headerGrid->setDataSet(nullptr);
    m_rowsGrid->setDataSet(nullptr);
    m_headerNav->setDataSet(nullptr);
    m_rowsNav->setDataSet(nullptr);
}

void TFrmSignification_Archive::SetArchiveFilter(const SqlCondition& condition)
{
    m_headerGrid->guarded([&] {
        QString sql = QStringLiteral("SELECT a.*, COALESCE(p.f_nam, '') || ' ' || "
                                     "COALESCE(p.f_fam, '') AS personnel_fullname "
                                     "FROM b_significations_head_archive_v a "
                                     "LEFT JOIN p_master_1 p ON p.f_cod = a.personnel_id "
                                     "WHERE a.year_id = ?");
        QVariantList params{m_session.YearId};
        if (!condition.sql.trimmed().isEmpty()) {
            sql += QLatin1Char(' ') + condition.sql;
            params += condition.params;
        }
        m_headers->close();
        m_headers->setSql(sql + QStringLiteral(" ORDER BY a.id_num"), params);
        m_headers->setFieldKind(QStringLiteral("letterdate"), FieldKind::DateTime);
        m_headers->open();
        showOnlyColumns(*m_headers,
                        {{QStringLiteral("registerdatetime_fa"), QStringLiteral("تاريخ ثبت")},
                         {QStringLiteral("registertime"), QStringLiteral("ساعت ثبت")},
                         {QStringLiteral("letterno"), QStringLiteral("شماره نامه")},
                         {QStringLiteral("letterdate"), QStringLiteral("تاريخ نامه")}});
        m_headerGrid->setDataSet(m_headers.get());
        m_headerNav->setDataSet(m_headers.get());
        headerMoved();
    });
}

void TFrmSignification_Archive::headerMoved()
{
    if (!m_headers->isActive()) return;
    const bool any = !m_headers->isEmpty();
    m_person->setText(any ? QStringLiteral("کد پرسنلي: %1    نام: %2    ساعات: %3")
                                .arg(m_headers->text(QStringLiteral("personnel_id")),
                                     m_headers->text(QStringLiteral("personnel_fullname")),
                                     m_headers->text(QStringLiteral("hours")))
                          : QString());
    m_rowsGrid->guarded([&] {
        m_personRow->close();
        m_personRow->setSql(
            QStringLiteral("SELECT * FROM b_personnels_v WHERE code = ?"),
            {any ? m_headers->value(QStringLiteral("personnel_id")) : QVariant(qint64(-1))});
        m_personRow->open();
    });
    m_panel->showValues(any ? m_headers.get() : nullptr,
                        m_personRow->isActive() && !m_personRow->isEmpty() ? m_personRow.get()
                                                                           : nullptr);
    const QVariant idNum = any ? m_headers->value(QStringLiteral("id_num")) : QVariant(-1);
    m_rowsGrid->guarded([&] {
        m_rows->close();
        m_rows->setSql(
            QStringLiteral("SELECT d.*, o.name AS org_name, sec.name AS org_section, "
                           "op.name AS post_name, f.name AS train_fields_name, "
                           "t.name AS train_hour_type_name, es.name AS employee_states_name, "
                           "ts.name AS tovra_state_name FROM b_significations_detail_archive d "
                           "LEFT JOIN b_orgs o ON o.id = d.org_id "
                           "LEFT JOIN al_sections sec ON sec.id = o.section_id "
                           "LEFT JOIN al_organ_posts op ON op.id = d.post_id "
                           "LEFT JOIN al_train_fields f ON f.id = d.train_field_id "
                           "LEFT JOIN b_train_hour_types t ON t.id = d.train_type_id "
                           "LEFT JOIN b_employee_states es ON es.id = d.status_in_hokm "
                           "LEFT JOIN b_tovra_states ts ON ts.id = d.status_in_tovra "
                           "WHERE d.id_num = ? ORDER BY d.id"),
            {idNum});
        for (const char* date : {"start_date", "end_date"})
            m_rows->setFieldKind(QLatin1String(date), FieldKind::DateTime);
        m_rows->open();
        showOnlyColumns(*m_rows, LetterSets::rowColumns());
        m_rowsGrid->setDataSet(m_rows.get());
        orderLetterColumns(m_rowsGrid, LetterSets::rowColumns());
        m_rowsNav->setDataSet(m_rows.get());
    });
}

void TFrmSignification_Archive::nextLetterNumber()
{
    ShowPersianMessage(QStringLiteral("به ابلاغ بايگاني شده شماره دبيرخانه داده نمي شود"));
}

bool TFrmSignification_Archive::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_headerGrid) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_F1 && k->modifiers() == Qt::ControlModifier) {
            m_rowsGrid->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace letters
