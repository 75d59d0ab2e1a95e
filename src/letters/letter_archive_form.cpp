/*
 * Shows archived letters for reading only: headers in the upper grid, the person panel below them,
 * and two tabs with the rows of the current header and a need meter. SetArchiveFilter reads the
 * headers and has to be called before the dialog has anything to show. From then on a move in the
 * headers, or a new read of them, runs headerMoved, which uses the header's personnel_id for the
 * person record and its id_num for the rows. The form owns the three data sets; grids and
 * navigators are merely attached to them and are detached in the destructor.
 */
#include "letters/letter_archive_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "letters/letter_form.h"
#include "letters/letter_sets.h"
#include "letters/need_meter_view.h"
#include "letters/person_panel.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/persian_dialogs.h"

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
    // A QSplitter takes in widgets created with it as their parent, in order of creation. The
    // header part, the person panel and these tabs thus become parts 0, 1 and 2, the numbers the
    // stretch factors below use.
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
    // The meter is worked out at the moment its tab is opened. When showRowNeedMeter returns false
    // the list tab comes back, with the signals blocked so that the step back does not count as
    // another tab change.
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

// The data sets are members and die before the base class deletes the child widgets. Grids and
// navigators therefore let go of them here, while both sides still exist.
TFrmSignification_Archive::~TFrmSignification_Archive()
{
    m_headerGrid->setDataSet(nullptr);
    m_rowsGrid->setDataSet(nullptr);
    m_headerNav->setDataSet(nullptr);
    m_rowsNav->setDataSet(nullptr);
}

// The condition is pasted in after the year test, so its text has to begin with AND and may use
// the alias a. With "AND a.personnel_id = ?" and the value 42 the bound values are the session's
// year, then 42.
void TFrmSignification_Archive::SetArchiveFilter(const SqlCondition& condition)
{
    m_headerGrid->guarded([&] {
        // The left join keeps a letter whose person is absent from p_master_1. COALESCE is needed
        // because joining text with NULL gives NULL, and one absent name part would blank the
        // whole name.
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
    // The header set is closed for a moment while SetArchiveFilter swaps its query; a signal from
    // that time finds nothing to show.
    if (!m_headers->isActive()) return;
    const bool any = !m_headers->isEmpty();
    // The three values go in with one arg call, so a percent sign inside a name is not taken for a
    // later placeholder.
    m_person->setText(any ? QStringLiteral("کد پرسنلي: %1    نام: %2    ساعات: %3")
                                .arg(m_headers->text(QStringLiteral("personnel_id")),
                                     m_headers->text(QStringLiteral("personnel_fullname")),
                                     m_headers->text(QStringLiteral("hours")))
                          : QString());
    // With no current header the key -1 is asked for, so that the former letter's person does not
    // stay behind.
    m_rowsGrid->guarded([&] {
        m_personRow->close();
        m_personRow->setSql(
            QStringLiteral("SELECT * FROM b_personnels_v WHERE code = ?"),
            {any ? m_headers->value(QStringLiteral("personnel_id")) : QVariant(qint64(-1))});
        m_personRow->open();
    });
    // The panel draws from both records, which is why the person is read before it. A failed or
    // empty person read is passed as null and the header stands alone.
    m_panel->showValues(any ? m_headers.get() : nullptr,
                        m_personRow->isActive() && !m_personRow->isEmpty() ? m_personRow.get()
                                                                           : nullptr);
    const QVariant idNum = any ? m_headers->value(QStringLiteral("id_num")) : QVariant(-1);
    m_rowsGrid->guarded([&] {
        m_rows->close();
        // Left joins keep a row whose unit, post or other code has no match; its name is then
        // empty. The section name hangs on the unit, so a row without a unit has none.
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

// Ctrl+F1 in the header grid moves to the rows and is consumed. The modifiers are compared as a
// whole, so Ctrl+Shift+F1 goes on to the base class.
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
