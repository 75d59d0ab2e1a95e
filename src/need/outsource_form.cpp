/*
 * Edits the b_outsources rows of the session's region in a grid that shows unit, teaching group
 * and post by name but stores them by id. The constructor lays out the widgets and calls
 * openSets(), which opens the three code lists before the rows because the name columns look their
 * texts up there. Hooks on the row set then fill the dates of a new row, check a row before it is
 * posted and translate a duplicate key met during the write. pickFor() serves the name cells: it
 * lets the user search one of the lists and puts the chosen id into the row.
 */
#include "need/outsource_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/need_side_logic.h"
#include "server/common/region_reach.h"
#include "server/common/school_year.h"
#include "server/need/need_second.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_helpers.h"
#include "widgets/search_dialog.h"
#include "widgets/small_routines.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace need
{

namespace
{
const QString kId = QStringLiteral("id");

// Ties the name column that carries the "..." to the id column that a pick is written to.
struct Picker {
    const char* nameField;
    const char* keyField;
};
// The name fields have to match the lookup names given in openSets() and the ellipsis fields set
// in the constructor; a name that differs makes pickFor() do nothing.
const Picker kPickers[] = {
    {"org_name", "org_id"}, {"group_name", "train_group_id"}, {"post_name", "post_id"}};
} // namespace

TfrmOutSource::TfrmOutSource(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), a(a), s(s), m_rows(new DataSet(a, this)), m_orgs(new DataSet(a, this)),
      m_groups(new DataSet(a, this)), m_posts(new DataSet(a, this))
{
    setObjectName(QStringLiteral("frmOutSource"));
    setWindowTitle(QStringLiteral("اطلاعات واگذاري خريد خدمت منطقه"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing the window deletes it, so whoever opened it must not use a kept pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 560);

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("سال تحصيلي"), this));
    m_year = new QComboBox(this);
    // The session's year is the single entry, so this box displays the year; beforePost takes the
    // year from the session and not from here.
    m_year->addItem(s.YearName, s.YearId);
    m_year->setCurrentIndex(0);
    top->addWidget(m_year);
    top->addStretch();
    v->addLayout(top);
    auto* note = new QLabel(QStringLiteral("اطلاعات ساعات آموزشي يا اداري اي را که به بخش خصوصي به "
                                           "صورت خريد خدمت واگذار کرده ايد را در اين جدول مشخص "
                                           "نماييد"),
                            this);
    note->setWordWrap(true);
    v->addWidget(note);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    v->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout;
    m_navigator = new DataNavigator(this);
    m_navigator->setVisibleButtons({DataNavigator::First, DataNavigator::Prior, DataNavigator::Next,
                                    DataNavigator::Last, DataNavigator::Insert,
                                    DataNavigator::Delete, DataNavigator::Edit, DataNavigator::Post,
                                    DataNavigator::Cancel});
    bottom->addWidget(m_navigator);
    bottom->addStretch();
    m_exit = new QPushButton(QStringLiteral("خروج"), this);
    bottom->addWidget(m_exit);
    v->addLayout(bottom);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);

    // The lookup fields and captions are set up here, ahead of the grid and the navigator being
    // attached to the rows.
    openSets();
    m_grid->setDataSet(m_rows);
    m_navigator->setDataSet(m_rows);
    letters::orderGridColumns(
        m_grid, {QStringLiteral("org_id"), QStringLiteral("org_name"),
                 QStringLiteral("train_group_id"), QStringLiteral("group_name"),
                 QStringLiteral("post_id"), QStringLiteral("post_name"), QStringLiteral("hours"),
                 QStringLiteral("cnt"), QStringLiteral("start_date"), QStringLiteral("end_date")});
    m_grid->setEllipsisFields(
        {QStringLiteral("org_name"), QStringLiteral("group_name"), QStringLiteral("post_name")});
    m_grid->onEllipsisClick = [this](const QString& field) { pickFor(field); };
}

// Prepares the code lists, the rows and the hooks. A row without a region_id of its own counts for
// the region of its unit, through COALESCE. The LEFT JOIN keeps a row whose unit is not found as
// long as it has a region_id; with neither, the comparison is null and the row is left out.
void TfrmOutSource::openSets()
{
    // Hours are handed over for the session region's own units only.
    m_orgs->setSql(QStringLiteral("SELECT id, name, section_id FROM b_orgs WHERE region_id = ? "
                                  "ORDER BY id"),
                   {s.RegionId});
    m_orgs->setTag(39);
    m_groups->setSql(QStringLiteral("SELECT id, name FROM al_train_groups ORDER BY id"));
    m_posts->setSql(QStringLiteral("SELECT id, name FROM al_organ_posts ORDER BY id"));
    // Rows of the session's region: in a shared database another region's rows stay apart.
    m_rows->setSql(QStringLiteral("SELECT s.* FROM b_outsources s LEFT JOIN b_orgs o ON o.id = "
                                  "s.org_id WHERE COALESCE(s.region_id, o.region_id) = ? "
                                  "ORDER BY s.id"),
                   {s.RegionId});
    // The query joins two tables, so the one to write to and its key column are named explicitly.
    m_rows->setUpdateTable(QStringLiteral("b_outsources"), {kId});
    m_rows->setUserId(s.UserId);
    try {
        // These must be open before the rows, whose lookup fields find a name by its id in them.
        for (DataSet* list : {m_orgs, m_groups, m_posts})
            list->open();
        m_rows->addLookupField(QStringLiteral("org_name"), QStringLiteral("نام واحد"),
                               {QStringLiteral("org_id"), m_orgs, kId, QStringLiteral("name")});
        m_rows->addLookupField(
            QStringLiteral("group_name"), QStringLiteral("نام گروه تدريس"),
            {QStringLiteral("train_group_id"), m_groups, kId, QStringLiteral("name")});
        m_rows->addLookupField(QStringLiteral("post_name"), QStringLiteral("نام پست"),
                               {QStringLiteral("post_id"), m_posts, kId, QStringLiteral("name")});
        m_rows->open();
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return;
    }
    showOnlyColumns(*m_rows, shownColumns({{"org_id", "کد واحد"},
                                           {"org_name", "نام واحد"},
                                           {"train_group_id", "کد گروه تدريس"},
                                           {"group_name", "نام گروه تدريس"},
                                           {"post_id", "کد پست"},
                                           {"post_name", "نام پست"},
                                           {"hours", "تعداد ساعت"},
                                           {"cnt", "تعداد پرسنل"},
                                           {"start_date", "از تاريخ"},
                                           {"end_date", "الي تاريخ"}}));

    // A new row starts with the first and last day of the session's school year, both at midnight.
    // When no bounds are found for the year number, the dates are left alone.
    m_rows->afterInsert = [this](DataSet& d) {
        if (const auto year = server::schoolYearBounds(s.YearNumber)) {
            d.set(QStringLiteral("start_date"), QDateTime(year->first, QTime(0, 0)));
            d.set(QStringLiteral("end_date"), QDateTime(year->last, QTime(0, 0)));
        }
    };
    // The year is set first, so the checks see the row as it will be stored. The first check that
    // fails throws Abort with its message, and the later ones are not reached.
    m_rows->beforePost = [this](DataSet& d) {
        d.set(QStringLiteral("year_id"), s.YearId);
        const QString problem = outsourceRowProblem(d);
        if (!problem.isEmpty()) throw Abort(problem);
        if (!server::unitOfRegion(a, d.value(QStringLiteral("org_id")), s.RegionId))
            throw Abort(QStringLiteral("واحد انتخاب شده از واحدهاي منطقه جاري نيست"));
        // The key is school year, unit and teaching group. The post is not part of it: two rows
        // for the same unit and group that differ in the post alone count as duplicates.
        if (server::outsourceKeyTaken(a, d.value(kId), s.YearId, d.value(QStringLiteral("org_id")),
                                      d.value(QStringLiteral("train_group_id"))))
            throw Abort(oneOutsourceRowMessage());
        // Set after the unit has been confirmed as one of this region, so the stored region agrees
        // with the unit's.
        d.set(QStringLiteral("region_id"), s.RegionId);
    };
    // A second row of the key written meanwhile by another client.
    m_rows->aroundWrite = [](DataSet&, const std::function<void()>& write) {
        // The check in beforePost and this write are separate steps, so the key can be taken in
        // between. A unique violation gets the same message as that check; other database errors
        // go on unchanged.
        try {
            write();
        } catch (const db::DbError& e) {
            if (isUniqueViolation(e)) throw Abort(oneOutsourceRowMessage());
            throw;
        }
    };
}

// Finds the picker by column name, ignoring case; a field that has none falls through the loop
// without effect.
void TfrmOutSource::pickFor(const QString& field)
{
    for (const Picker& p : kPickers) {
        if (field.compare(QLatin1String(p.nameField), Qt::CaseInsensitive) != 0) continue;
        const QLatin1String key(p.keyField);
        // Whatever is neither of the two named keys falls to the posts, so a further picker would
        // need its own branch here.
        DataSet* list = key == QLatin1String("org_id")           ? m_orgs
                        : key == QLatin1String("train_group_id") ? m_groups
                                                                 : m_posts;
        TFarsiSearchDLG dlg(this);
        dlg.ShowWithColumns(list, QStringLiteral("name"), kId, {kId, QStringLiteral("name")},
                            {QStringLiteral("کد"), QStringLiteral("نام")});
        // An empty key or "0" counts as no choice. Leaving here keeps the row out of edit state.
        if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
        m_grid->guarded([&] {
            // A value can be set on a row in edit or insert state. An edit already under way is
            // continued; an empty set has no row to edit, so one is inserted, which also brings in
            // the dates from afterInsert.
            if (!m_rows->isEditing()) m_rows->isEmpty() ? m_rows->insert() : m_rows->edit();
            // The id column is written, not the name: a pick in group_name changes train_group_id.
            m_rows->set(QLatin1String(p.keyField), dlg.SelectedKey.toLongLong());
        });
        return;
    }
}

} // namespace need
