/*
 * Shows, without editing, which units of the region have letters for the next school year and who
 * holds them. openUnits() fills the upper grid once, and showLettersOfUnit() follows the current
 * unit and loads its letters into the lower one. The two queries share the year, the session's
 * YearId plus 1, so they must be changed together. The signals of the units set are connected
 * after it has been opened, and one direct call then loads the first letters.
 */
#include "letters/next_year_view_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/form_helpers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace letters
{

// The connection and the session are kept by reference and used again on each change of unit, so
// both must outlive the form.
TFrmSignificationNextYearView::TFrmSignificationNextYearView(db::Connection& a,
                                                             const foundation::Session& session,
                                                             QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_units(std::make_unique<DataSet>(a)),
      m_letters(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("FrmSignificationNextYearView"));
    setWindowTitle(QStringLiteral("ساماندهي ابلاغ سال بعد"));
    setLayoutDirection(Qt::RightToLeft);
    // The form deletes itself when closed, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    m_units->setReadOnly(true);
    m_letters->setReadOnly(true);

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_year = new QLabel(this);
    m_year->setObjectName(QStringLiteral("LblYear"));
    m_region = new QLabel(this);
    m_region->setObjectName(QStringLiteral("LblRegion"));
    top->addWidget(new QLabel(QStringLiteral("سال تحصيلي:"), this));
    top->addWidget(m_year);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("منطقه:"), this));
    top->addWidget(m_region);
    top->addStretch();
    main->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(split);
    auto* ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    m_unitsGrid = new DataGrid(upper);
    m_unitsGrid->setObjectName(QStringLiteral("GrdUnits"));
    m_unitsGrid->setReadOnly(true);
    m_nav = new DataNavigator(upper);
    // Only moving and refreshing are offered, in keeping with the read-only set behind the
    // navigator.
    m_nav->setVisibleButtons({DataNavigator::First, DataNavigator::Prior, DataNavigator::Next,
                              DataNavigator::Last, DataNavigator::Refresh});
    ul->addWidget(m_unitsGrid, 1);
    ul->addWidget(m_nav);
    m_lettersGrid = new DataGrid(split);
    m_lettersGrid->setObjectName(QStringLiteral("GrdLetters"));
    m_lettersGrid->setReadOnly(true);
    split->addWidget(upper);
    split->addWidget(m_lettersGrid);
    main->addWidget(split, 1);

    // Opened before the signals are connected, so opening the units does not start a load of
    // letters by itself.
    openUnits();
    m_unitsGrid->setDataSet(m_units.get());
    m_nav->setDataSet(m_units.get());
    m_lettersGrid->setDataSet(m_letters.get());
    // Both signals are needed: one for a move to another unit, the other for a reload that may put
    // a different unit in the current place. When both report the same unit, showLettersOfUnit()
    // stops at the second.
    connect(m_units.get(), &DataSet::currentChanged, this, [this] { showLettersOfUnit(); });
    connect(m_units.get(), &DataSet::rowsReset, this, [this] { showLettersOfUnit(); });
    // Makes up for the signals missed while the units were opened.
    showLettersOfUnit();

    m_unitsGrid->installEventFilter(this);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to the time when the focus is inside this form, so it does not clash with F5 of
    // another form in the same window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        if (m_unitsGrid->hasFocus())
            m_lettersGrid->setFocus();
        else
            m_unitsGrid->setFocus();
    });
}

// The two sets are members and are destroyed before QWidget deletes the grids and the navigator,
// so these are unbound from them first.
TFrmSignificationNextYearView::~TFrmSignificationNextYearView()
{
    m_unitsGrid->setDataSet(nullptr);
    m_lettersGrid->setDataSet(nullptr);
    m_nav->setDataSet(nullptr);
}

void TFrmSignificationNextYearView::openUnits()
{
    // Year ids are taken to be consecutive: with YearId 12 the form shows the year with id 13.
    const int nextYear = m_session.YearId + 1;
    dataprompts::runGuarded(this, m_a, [&] {
        m_year->setText(
            m_a.scalar(QStringLiteral("SELECT name FROM al_education_years WHERE id = ?"),
                       {nextYear})
                .toString());
        m_region->setText(m_session.RegionName);
        // The units are chosen with IN rather than by a join on the detail rows, so a unit with
        // three letters is still listed once. The left joins keep units that lack a type, section
        // or shift.
        m_units->setSql(
            QStringLiteral(
                "SELECT b.id, b.name, sh.name AS organ_type, sc.name AS section, "
                "sf.name AS shift FROM b_orgs b "
                "LEFT JOIN b_school_types sh ON sh.id = b.organ_type_id "
                "LEFT JOIN al_sections sc ON sc.id = b.section_id "
                "LEFT JOIN b_shift_types sf ON sf.id = b.shift_id "
                "WHERE b.region_id = ? AND b.id IN (SELECT d.org_id FROM b_significations_head h "
                "INNER JOIN b_significations_detail d ON d.hid = h.id WHERE h.year_id = ?) "
                "ORDER BY b.id"),
            {m_session.RegionId, nextYear});
        m_units->open();
        showOnlyColumns(*m_units, shownColumns({{"id", u"کد واحد"},
                                                {"name", u"نام واحد"},
                                                {"organ_type", u"نوع واحد سازماني"},
                                                {"section", u"مقطع"},
                                                {"shift", u"نوبت"}}));
    });
}

// Loads the letters of the current unit, or an empty list when there is none.
void TFrmSignificationNextYearView::showLettersOfUnit()
{
    const QVariant unit = m_units->isActive() && !m_units->isEmpty()
                              ? m_units->value(QStringLiteral("id"))
                              : QVariant();
    // Skips a repeated query for the unit already shown. The isActive() test lets the first call
    // through even if there is no unit, so the lower grid still gets its columns.
    if (m_letters->isActive() && unit == m_shownUnit) return;
    m_shownUnit = unit;
    dataprompts::runGuarded(this, m_a, [&] {
        m_letters->close();
        // In SQL a null joined with || makes the whole result null, so COALESCE keeps the name
        // when one half is missing. The inner join leaves out letters whose person is not in
        // p_master_1, while a missing post or hour type only leaves its name empty. Without a
        // unit, org_id is compared with -1. The region is not tested here because the units list
        // is already limited to it.
        m_letters->setSql(
            QStringLiteral(
                "SELECT p.f_cod, COALESCE(p.f_nam, '') || ' ' || COALESCE(p.f_fam, '') AS "
                "personname, d.post_id, op.name AS postname, d.hours, d.train_type_id, "
                "t.name AS traintype, d.start_date AS startdate, d.end_date AS finishdate "
                "FROM b_significations_detail d INNER JOIN b_significations_head h "
                "ON h.id = d.hid INNER JOIN p_master_1 p ON p.f_cod = h.personnel_id "
                "LEFT JOIN al_organ_posts op ON op.id = d.post_id "
                "LEFT JOIN b_train_hour_types t ON t.id = d.train_type_id "
                "WHERE h.year_id = ? AND d.org_id = ? ORDER BY p.f_fam, p.f_nam, d.id"),
            {m_session.YearId + 1, unit.isNull() ? QVariant(qint64(-1)) : unit});
        m_letters->setFieldKind(QStringLiteral("startdate"), FieldKind::DateTime);
        m_letters->setFieldKind(QStringLiteral("finishdate"), FieldKind::DateTime);
        m_letters->open();
        // Comes after open(), and again for each unit, because the set has just been closed and
        // given its query anew.
        showOnlyColumns(*m_letters, shownColumns({{"f_cod", u"کد پرسنل"},
                                                  {"personname", u"نام پرسنل"},
                                                  {"post_id", u"كد"},
                                                  {"postname", u"پست"},
                                                  {"hours", u"ساعات"},
                                                  {"train_type_id", u"كد"},
                                                  {"traintype", u"نوع تدريس"},
                                                  {"startdate", u"تاريخ شروع"},
                                                  {"finishdate", u"تاريخ پايان"}}));
    });
}

// Ctrl+F1 in the units grid moves to the letters and is swallowed, so the grid does not see it.
// Other keys, and Ctrl+F1 with a further modifier, pass through.
bool TFrmSignificationNextYearView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_unitsGrid && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_F1 && k->modifiers() == Qt::ControlModifier) {
            m_lettersGrid->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace letters
