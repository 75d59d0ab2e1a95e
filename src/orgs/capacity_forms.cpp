/*
 * Provides two dialogs over data sets: one edits the capacity norms, the other the class
 * capacities of the units in the session's region. In both, a beforePost hook checks the row,
 * throws Abort to refuse it, and fills in the id and the columns the user does not enter. In the
 * second dialog the current unit drives the rest: unitChanged stores the unit and its section,
 * then reloads the grades and the capacity rows, and the pickers and the hook work from those
 * stored values. Lookup lists are data sets too, and supply the names shown beside the codes.
 */
#include "orgs/capacity_forms.h"

#include "core/abort.h"
#include "core/data_dictionary.h"
#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "orgs/org_stat_lists.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_helpers.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"
#include "widgets/small_routines.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orgs
{

namespace
{
const QString kIdColumn = QStringLiteral("id");
// The units' columns, in the order shown, each with its filter box.
const char* const kFilterColumns[] = {"id", "name", "section_name", "section_id"};

// Opens a data set and answers whether it worked. A database error goes to FormatDbError instead
// of leaving the constructor or the scroll hook that called; other exceptions still pass through.
bool guardedOpen(db::Connection& a, DataSet& set)
{
    try {
        set.open();
        return true;
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return false;
    }
}
} // namespace

TFrmOrgCapacityNorms::TFrmOrgCapacityNorms(db::Connection& a, const foundation::Session& s,
                                           QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s), m_norms(new DataSet(a, this))
{
    setObjectName(QStringLiteral("FrmOrgCapacityNorms"));
    setWindowTitle(QStringLiteral("نرمهاي كنترل ظرفيت مدارس"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing deletes the dialog, so it has to be created with new and its pointer not used after
    // a close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 500);
    auto* v = new QVBoxLayout(this);
    Navigator = new DataNavigator(this);
    Grid = new DataGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    v->addWidget(Navigator);
    v->addWidget(Grid, 1);
    auto* h = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("تاييد"), this);
    BtnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    h->addWidget(BtnOk);
    h->addStretch();
    h->addWidget(BtnCancel);
    v->addLayout(h);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmOrgCapacityNorms::okClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::close);

    m_norms->setSql(QStringLiteral("SELECT * FROM b_orgscapacitynorms ORDER BY id"));
    m_norms->setUpdateTable(QStringLiteral("b_orgscapacitynorms"), {kIdColumn});
    m_norms->setUserId(s.UserId);
    const QList<NormPart>& lookups = capacityNormParts();
    QList<QPair<const char*, const char*>> columns{{"id", "شماره"}};
    // The column list holds bare char pointers, and these two lists own the bytes behind them.
    // They must live until shownColumns has read the list. Growing them is no problem: the byte
    // arrays move but their text stays where it is.
    QList<QByteArray> names;
    QList<QByteArray> codeTitles;
    QStringList order{kIdColumn};
    QList<letters::LookupPick> picks;
    for (const NormPart& l : lookups) {
        auto* source = new DataSet(a, this);
        source->setSql(QStringLiteral("SELECT %1, name FROM %2%3")
                           .arg(QLatin1String(l.key), QLatin1String(l.table),
                                l.active ? QStringLiteral(" WHERE active = 1") : QString()));
        // A list that cannot be opened costs only its own part: neither its code nor its name is
        // added to the columns, the order or the picks, and the other lists go on.
        if (!guardedOpen(a, *source)) continue;
        m_lookups << source;
        const QString name = QLatin1String(l.column) + QStringLiteral("_name");
        m_norms->addLookupField(
            name, QString::fromUtf8(l.title),
            {QLatin1String(l.column), source, QLatin1String(l.key), QStringLiteral("name")});
        names << name.toLatin1();
        // Each code is titled by what it codes and stands beside its name.
        codeTitles << QByteArray("كد ") + l.title;
        columns << qMakePair(l.column, codeTitles.last().constData())
                << qMakePair(names.last().constData(), l.title);
        order << QLatin1String(l.column) << name;
        // each name picks its code from the list
        picks << letters::LookupPick{
            .column = name,
            .list = source,
            .keyField = QLatin1String(l.column),
            .listKey = QLatin1String(l.key),
            .names = {QLatin1String(l.key), QStringLiteral("name")},
            .captions = {QStringLiteral("كد"), QString::fromUtf8(l.title)}};
    }
    columns << qMakePair("minstudent", "حداقل دانشآموز:")
            << qMakePair("maxstudent", "حداكثر دانشآموز:");
    // The region and state come from normScope, not straight from the row, and the check sees
    // those scope values in place of the row's. They are written to the row only once the check
    // has passed, so a refused row keeps what it held.
    m_norms->beforePost = [this](DataSet& d) {
        const NormScope scope =
            normScope(m_s.InstallLevel, m_s, d.value(QStringLiteral("region_id")),
                      d.value(QStringLiteral("state_id")));
        // the scope fills the region and the state; the rest is the user's
        if (const auto refusal = capacityNormRefusal([&](const QString& column) {
                if (column == QLatin1String("region_id")) return scope.regionId;
                if (column == QLatin1String("state_id")) return scope.stateId;
                return d.value(column);
            }))
            throw Abort(*refusal);
        d.set(QStringLiteral("region_id"), scope.regionId);
        d.set(QStringLiteral("state_id"), scope.stateId);
        // Only a row without an id takes a number from the sequence. An edited row keeps its id,
        // and a refused one has left by the throw above before using a number.
        if (d.isNull(kIdColumn))
            d.set(kIdColumn, db::GetNextSeqId(m_a, QStringLiteral("BCAPACITY"),
                                              QStringLiteral("b_orgscapacitynorms"), kIdColumn));
    };
    // When the norms fail to open, the grid and the navigator are still bound, and the picks stay
    // off because their condition asks for an active data set.
    if (guardedOpen(a, *m_norms)) showOnlyColumns(*m_norms, shownColumns(columns));
    Grid->setDataSet(m_norms);
    letters::orderGridColumns(Grid, order);
    Navigator->setDataSet(m_norms);
    letters::installLookupPicks(Grid, picks, [this] { return m_norms->isActive(); });
}

// Posts the row being edited and leaves the dialog open. The hook's refusal arrives here as an
// Abort, whose message is shown unless it is empty; an error from the database takes the other
// branch.
void TFrmOrgCapacityNorms::okClick()
{
    if (!m_norms->isEditing()) return;
    try {
        m_norms->post();
    } catch (const Abort& e) {
        if (!e.message().isEmpty()) ShowPersianMessage(e.message());
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
}

TFrmOrgsClassCapacity::TFrmOrgsClassCapacity(db::Connection& a, const foundation::Session& s,
                                             QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s), m_units(new DataSet(a, this)), m_rows(new DataSet(a, this)),
      m_grades(new DataSet(a, this)), m_fields(new DataSet(a, this)),
      m_courses(new DataSet(a, this))
{
    setObjectName(QStringLiteral("FrmOrgsClassCapacity"));
    setWindowTitle(QStringLiteral("اطلاعات آماري ظرفيت مدارس"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 600);
    auto* v = new QVBoxLayout(this);
    // a filter box stands over each column of the units
    m_filterBar = new QWidget(this);
    // Box i filters column i of kFilterColumns, so this count, that array and the column order set
    // further down must change together.
    for (int i = 0; i < 4; ++i) {
        auto* f = new QLineEdit(m_filterBar);
        f->setObjectName(QStringLiteral("Filter%1").arg(i));
        Filters << f;
        connect(f, &QLineEdit::textChanged, this,
                [this, i](const QString& t) { filterUnits(i, t); });
    }
    // The boxes are in no layout, as placeFilters sets their geometry by hand, so the bar would
    // get no height from them by itself.
    m_filterBar->setFixedHeight(Filters.first()->sizeHint().height());
    v->addWidget(m_filterBar);
    UnitsGrid = new DataGrid(this);
    UnitsGrid->setObjectName(QStringLiteral("UnitsGrid"));
    UnitsGrid->setReadOnly(true);
    v->addWidget(UnitsGrid, 1);
    QHeaderView* header = UnitsGrid->horizontalHeader();
    // Whatever shifts a column has to move its box: a new width, a new order, a new header
    // geometry or a sideways scroll. The grid's own resize and first show come through the event
    // filter.
    connect(header, &QHeaderView::sectionResized, this, &TFrmOrgsClassCapacity::placeFilters);
    connect(header, &QHeaderView::sectionMoved, this, &TFrmOrgsClassCapacity::placeFilters);
    connect(header, &QHeaderView::geometriesChanged, this, &TFrmOrgsClassCapacity::placeFilters);
    connect(UnitsGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &TFrmOrgsClassCapacity::placeFilters);
    UnitsGrid->installEventFilter(this);
    RowsNavigator = new DataNavigator(this);
    RowsGrid = new DataGrid(this);
    RowsGrid->setObjectName(QStringLiteral("RowsGrid"));
    v->addWidget(RowsNavigator);
    v->addWidget(RowsGrid, 1);
    auto* h = new QHBoxLayout;
    auto* grade = new QPushButton(QStringLiteral("انتخاب پايه"), this);
    auto* field = new QPushButton(QStringLiteral("انتخاب رشته"), this);
    BtnExit = new QPushButton(QStringLiteral("خروج"), this);
    h->addWidget(grade);
    h->addWidget(field);
    h->addStretch();
    h->addWidget(BtnExit);
    v->addLayout(h);
    connect(grade, &QPushButton::clicked, this, &TFrmOrgsClassCapacity::pickGrade);
    connect(field, &QPushButton::clicked, this, &TFrmOrgsClassCapacity::pickField);
    connect(BtnExit, &QPushButton::clicked, this, &QDialog::close);

    // The pickers' search shows the lists by their dictionary rows.
    m_grades->setTag(TableClass(a, QStringLiteral("al_grades")).Id);
    // Fields and courses are the same for all units and are opened once here, while the grades
    // depend on the section and are opened in unitChanged. The courses get no tag because
    // pickCourse names its columns and captions itself.
    m_fields->setTag(TableClass(a, QStringLiteral("al_educational_fields")).Id);
    m_fields->setSql(QStringLiteral("SELECT id, name FROM al_educational_fields ORDER BY id"));
    m_courses->setSql(QStringLiteral("SELECT id, name FROM al_courses ORDER BY id"));
    guardedOpen(a, *m_fields);
    guardedOpen(a, *m_courses);
    m_units->setSql(
        QStringLiteral("SELECT O.id, O.section_id, S.name AS section_name, O.name FROM b_orgs O "
                       "INNER JOIN al_sections S ON S.id = O.section_id WHERE O.region_id = ? "
                       "AND O.section_id IN (1, 2, 3, 4, 5, 6, 7, 8, 12, 25, 26, 30, 31, 32, 33, "
                       "34, 35, 36, 37) ORDER BY O.id"),
        {s.RegionId});
    // If the units cannot be read the dialog still comes up: unitChanged then finds no active set
    // and stores unit 0, which makes the pickers return at once.
    if (guardedOpen(a, *m_units))
        showOnlyColumns(*m_units, shownColumns({{"id", "كد واحد سازماني"},
                                                {"name", "نام واحد سازماني"},
                                                {"section_name", "عنوان مقطع"},
                                                {"section_id", "كد مقطع"}}));
    UnitsGrid->setDataSet(m_units);
    letters::orderGridColumns(UnitsGrid,
                              {QLatin1String(kFilterColumns[0]), QLatin1String(kFilterColumns[1]),
                               QLatin1String(kFilterColumns[2]), QLatin1String(kFilterColumns[3])});
    // the names take the width the other columns leave
    UnitsGrid->setFillField(QStringLiteral("name"));
    m_rows->setUserId(s.UserId);
    m_rows->beforePost = [this](DataSet& d) {
        if (const auto refusal = classCapacityRefusal(
                m_section, d.value(QStringLiteral("grade_id")),
                d.value(QStringLiteral("edu_field_id")), d.value(QStringLiteral("course_id"))))
            throw Abort(*refusal);
        // A new row is tied to the unit now current and to the session's year, the same two values
        // unitChanged selects by, so it belongs to the list it was entered in. An existing row
        // keeps its own.
        if (d.isNull(kIdColumn)) {
            d.set(kIdColumn, db::GetNextSeqId(m_a, QStringLiteral("BCLASSCAPACITY"),
                                              QStringLiteral("b_orgsclasscapacity"), kIdColumn));
            d.set(QStringLiteral("org_id"), m_unit);
            d.set(QStringLiteral("year_id"), m_s.YearId);
            // the row is its unit's region's (the units listed are the session's region's)
            d.set(QStringLiteral("region_id"), m_s.RegionId);
        }
    };
    m_units->afterScroll = [this](DataSet&) { unitChanged(); };
    // The hook was set after the units were opened, so the first unit's rows are loaded by this
    // direct call.
    unitChanged();
    // the names pick their codes from the lists
    const auto pick = [](const char* column, DataSet* list, const char* key, const char* title) {
        return letters::LookupPick{.column = QLatin1String(column),
                                   .list = list,
                                   .keyField = QLatin1String(key),
                                   .listKey = kIdColumn,
                                   .names = {kIdColumn, QStringLiteral("name")},
                                   .captions = {QStringLiteral("كد"), QString::fromUtf8(title)}};
    };
    letters::installLookupPicks(RowsGrid,
                                {pick("grade_name", m_grades, "grade_id", "عنوان پايه"),
                                 pick("field_name", m_fields, "edu_field_id", "عنوان رشته"),
                                 pick("course_name", m_courses, "course_id", "عنوان درس")},
                                [this] { return m_unit != 0 && m_rows->isActive(); });
    // and their cells carry the "..." button
    RowsGrid->setEllipsisFields({QStringLiteral("grade_name"), QStringLiteral("field_name"),
                                 QStringLiteral("course_name")});
    // The last branch stands for course_name, the one field left of the three given the button
    // above.
    RowsGrid->onEllipsisClick = [this](const QString& field) {
        if (field == QLatin1String("grade_name"))
            pickGrade();
        else if (field == QLatin1String("field_name"))
            pickField();
        else
            pickCourse();
    };
}

// The filter list is a member and is gone before the base class deletes the grid. A header or
// scroll signal sent in between would run placeFilters over a destroyed list, so the connections
// are cut first.
TFrmOrgsClassCapacity::~TFrmOrgsClassCapacity()
{
    // the grid outlives the filter boxes while the window's children go
    UnitsGrid->removeEventFilter(this);
    UnitsGrid->horizontalHeader()->disconnect(this);
    UnitsGrid->horizontalScrollBar()->disconnect(this);
}

// Only reacts to the event: it is passed on, so the grid still handles its own resize and show.
bool TFrmOrgsClassCapacity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == UnitsGrid && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeFilters();
    return QDialog::eventFilter(watched, event);
}

void TFrmOrgsClassCapacity::placeFilters()
{
    QHeaderView* header = UnitsGrid->horizontalHeader();
    for (int i = 0; i < Filters.size(); ++i) {
        // A field the grid does not have gives a negative column, as can happen when the units
        // failed to open. Its box is hidden, like that of a hidden column.
        const int column = UnitsGrid->columnOfField(QLatin1String(kFilterColumns[i]));
        if (column < 0 || header->isSectionHidden(column)) {
            Filters[i]->hide();
            continue;
        }
        // The header and the bar are not inside one another, so the position goes through the
        // dialog, which holds both. With the section at 300 in the header, the header 12 from the
        // dialog's edge and the bar 10, the box lands at 300 + 12 - 10 = 302.
        const QPoint at = m_filterBar->mapFrom(
            this,
            header->viewport()->mapTo(this, QPoint(header->sectionViewportPosition(column), 0)));
        Filters[i]->setGeometry(at.x(), 0, header->sectionSize(column), m_filterBar->height());
        Filters[i]->show();
    }
}

void TFrmOrgsClassCapacity::unitChanged()
{
    // No current unit, whether the set is closed, empty or filtered down to nothing, is kept as 0,
    // and the section is then 0 too.
    m_unit =
        m_units->isActive() && !m_units->isEmpty() ? m_units->value(kIdColumn).toLongLong() : 0;
    m_section = m_unit ? m_units->value(QStringLiteral("section_id")).toInt() : 0;
    m_rows->close();
    m_grades->close();
    m_grades->setSql(
        QStringLiteral("SELECT id, name FROM al_grades WHERE section_id = ? ORDER BY id"),
        {m_section});
    // The grades of the new section are opened before the rows, whose grade_name is looked up in
    // them.
    guardedOpen(m_a, *m_grades);
    m_rows->setSql(
        QStringLiteral("SELECT * FROM b_orgsclasscapacity WHERE year_id = ? AND org_id = ? "
                       "ORDER BY id"),
        {m_s.YearId, m_unit});
    m_rows->setUpdateTable(QStringLiteral("b_orgsclasscapacity"), {kIdColumn});
    // This method runs again for each unit scrolled to, but the lookup fields stay with the data
    // set, so they are added on the first run only.
    if (!m_lookupsAdded) {
        m_lookupsAdded = true;
        m_rows->addLookupField(
            QStringLiteral("grade_name"), QStringLiteral("عنوان پايه"),
            {QStringLiteral("grade_id"), m_grades, kIdColumn, QStringLiteral("name")});
        m_rows->addLookupField(
            QStringLiteral("field_name"), QStringLiteral("عنوان رشته"),
            {QStringLiteral("edu_field_id"), m_fields, kIdColumn, QStringLiteral("name")});
        m_rows->addLookupField(
            QStringLiteral("course_name"), QStringLiteral("عنوان درس"),
            {QStringLiteral("course_id"), m_courses, kIdColumn, QStringLiteral("name")});
    }
    if (!guardedOpen(m_a, *m_rows)) return;
    QList<QPair<const char*, const char*>> columns;
    // The section decides what a row is about: a course, giving 2 + 3 = 5 columns, or a grade and
    // field, giving 4 + 3 = 7. As neighbouring units can differ in this, the columns, their order
    // and the grid's binding are set again after each load.
    if (sectionByCourse(m_section))
        columns << qMakePair("course_id", "كد درس") << qMakePair("course_name", "عنوان درس");
    else
        columns << qMakePair("grade_id", "كد پايه") << qMakePair("grade_name", "عنوان پايه")
                << qMakePair("edu_field_id", "كد رشته") << qMakePair("field_name", "عنوان رشته");
    columns << qMakePair("classcount", "تعداد كلاس") << qMakePair("classcapacity", "ظرفيت كلاس")
            << qMakePair("classarea", "مساحت كلاس");
    showOnlyColumns(*m_rows, shownColumns(columns));
    RowsGrid->setDataSet(m_rows);
    // Each code stands beside its name, in the order listed.
    QStringList order;
    for (const auto& column : std::as_const(columns))
        order << QLatin1String(column.first);
    letters::orderGridColumns(RowsGrid, order);
    RowsNavigator->setDataSet(m_rows);
}

// Searches the grades of the current unit's section and puts the chosen id into the current row.
// The row is left in editing, so the beforePost check comes later, when it is posted.
void TFrmOrgsClassCapacity::pickGrade()
{
    if (!m_unit) return;
    TFarsiSearchDLG dlg(this);
    dlg.ShowForFields(m_grades, QStringLiteral("name"), kIdColumn, QStringLiteral("('id','name')"));
    // An empty key or "0" counts as no choice, and the row is not touched or put into editing.
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    // The value needs a row in editing: one already being edited is kept, an empty list gets a new
    // row, and otherwise the current row is opened for editing.
    if (!m_rows->isEditing()) m_rows->isEmpty() ? m_rows->append() : m_rows->edit();
    m_rows->set(QStringLiteral("grade_id"), dlg.SelectedKey.toInt());
}

// Works as pickGrade does, but over the full list of fields, which does not depend on the section.
void TFrmOrgsClassCapacity::pickField()
{
    if (!m_unit) return;
    TFarsiSearchDLG dlg(this);
    dlg.ShowForFields(m_fields, QStringLiteral("name"), kIdColumn, QStringLiteral("('id','name')"));
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    if (!m_rows->isEditing()) m_rows->isEmpty() ? m_rows->append() : m_rows->edit();
    m_rows->set(QStringLiteral("edu_field_id"), dlg.SelectedKey.toInt());
}

void TFrmOrgsClassCapacity::pickCourse()
{
    if (!m_unit) return;
    TFarsiSearchDLG dlg(this);
    dlg.ShowWithColumns(m_courses, QStringLiteral("name"), kIdColumn,
                        {kIdColumn, QStringLiteral("name")},
                        {QStringLiteral("كد"), QStringLiteral("عنوان درس")});
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    if (!m_rows->isEditing()) m_rows->isEmpty() ? m_rows->append() : m_rows->edit();
    m_rows->set(QStringLiteral("course_id"), dlg.SelectedKey.toInt());
}

// One filter holds at a time: typing in a box empties the others, and the units are then kept by
// that column alone.
void TFrmOrgsClassCapacity::filterUnits(int column, const QString& text)
{
    for (int i = 0; i < Filters.size(); ++i)
        if (i != column) {
            // Without the block, clearing a box would call this method again for that column with
            // an empty text, and that call would wipe the box being typed in.
            const QSignalBlocker block(Filters[i]);
            Filters[i]->clear();
        }
    const QString field = QLatin1String(kFilterColumns[column]);
    const QString wanted = text.trimmed();
    // The field and the text are captured by value because the filter is used after this method
    // has returned. Any part of the value may match: "12" keeps 12, 312 and 1205.
    m_units->filterRecord = [field, wanted](const Record& r) {
        return r.value(field).toString().contains(wanted, Qt::CaseInsensitive);
    };
    // A text of blanks alone is trimmed to nothing and turns the filter off, which brings all
    // units back.
    m_units->setFiltered(!wanted.isEmpty());
}

} // namespace orgs
