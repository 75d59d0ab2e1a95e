/*
 * Holds what the teaching and non-teaching need forms share: lookup lists, the window frame, grid
 * behaviour, the checks before a row is posted and the final save. Leaving a cell or picking from
 * a list fills the dependent name columns, and commonBeforePost stops a row that breaks the rules.
 * BtnOkClick then has the server check the whole row table and, if no errors come back, save it.
 * Person picks and panel writes raise m_quietExit while they run, so that the handler for typed
 * person codes stays out.
 */
#include "need/need_form_base.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/need_rule_errors_form.h"
#include "server/common/school_year.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace need
{

namespace
{
std::unique_ptr<DataSet> lookupList(db::Connection& a, const QString& sql,
                                    const QVariantList& params, int tag)
{
    auto set = std::make_unique<DataSet>(a, sql, params, tag);
    set->setReadOnly(true);
    set->open();
    return set;
}

// An in-memory list whose rows the form sets.
std::unique_ptr<DataSet> memoryList(db::Connection& a, const db::Rows* rows)
{
    auto set = std::make_unique<DataSet>(a);
    // Only the pointer is kept: the rows have to outlive the set, and after a change the set is
    // closed and opened again, as RunRowRuleCheck and BtnOkClick do.
    set->setRowSource([rows] { return *rows; });
    set->setReadOnly(true);
    return set;
}

QVariant dayValue(const QDate& d)
{
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
}

// Reads the field through its text, so a string column works like a number: 12 with blanks around
// it gives 12, while 12a gives null and the lookups then find no name.
QVariant codeOf(const DataSet& set, const QString& field)
{
    const QVariant v = set.value(field);
    if (v.isNull()) return {};
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant();
}
} // namespace

// Lets the code write a column that is marked read-only for the user: the flag is lifted for one
// write and put back afterwards, also when the write throws.
void setField(DataSet& set, const QString& field, const QVariant& value)
{
    const int f = set.fieldIndex(field);
    if (f < 0) {
        set.set(field, value); // reports the unknown column
        return;
    }
    const bool readOnly = set.field(f).readOnly;
    set.field(f).readOnly = false;
    try {
        set.set(f, value);
    } catch (...) {
        set.field(f).readOnly = readOnly;
        throw;
    }
    set.field(f).readOnly = readOnly;
}

NeedFormBase::NeedFormBase(db::Connection& a_, const foundation::Session& s_,
                           const NeedFormArgs& args, bool teaching, NeedHooks hooks,
                           QWidget* parent)
    : QWidget(parent), a(a_), s(s_), m_args(args), m_teaching(teaching), m_hooks(std::move(hooks))
{
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    // The non-teaching form offers the session's region; every code is kept to the data region.
    m_personRegion = foundation::dataRegionOf(a, s);
    const foundation::RegionRead persons =
        foundation::regionPersons(a, teaching ? m_personRegion : s.RegionId);
    m_persons = lookupList(a, persons.sql, persons.values, 60);
    m_hourTypes = lookupList(a, QStringLiteral("SELECT * FROM b_train_hour_types"), {}, 45);
    m_payStates = lookupList(a, QStringLiteral("SELECT * FROM b_employee_states"), {}, 41);
    m_personeliStates = lookupList(a, QStringLiteral("SELECT * FROM b_personeli_states"), {}, 40);
    m_tovraStates =
        lookupList(a, QStringLiteral("SELECT * FROM b_tovra_states WHERE id <> 9"), {}, 42);
    // The column list is set before any check has run, so the error list has its columns even
    // while there are no rows.
    m_errorRows.columns = ruleErrorColumns();
    m_errors = memoryList(a, &m_errorRows);
    m_checkRows.columns = ruleErrorColumns();
    m_check = memoryList(a, &m_checkRows);
}

NeedFormBase::~NeedFormBase()
{
    // The session keeps temporary tables until it ends: this window's go with it.
    for (const QString& t : std::as_const(m_tables)) {
        // A destructor must not let an exception out, so a failed DROP is passed over and the loop
        // goes on to the next table.
        try {
            a.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
        } catch (const db::DbError&) {
        }
    }
}

QString NeedFormBase::nextTableName(const char* base)
{
    // Static, so all windows count on together and two of them on one connection do not ask for
    // the same temporary table name; the first call gives a name ending in _1, the next one in _2,
    // whatever the base.
    static int next = 1;
    return QStringLiteral("%1_%2").arg(QLatin1String(base)).arg(next++);
}

// Builds the frame around the given list page. The chart tab starts as an empty widget at index 1.
// With a widget above, that widget and the pages share a splitter; otherwise the pages go straight
// into the layout and m_splitter is not set here.
QWidget* NeedFormBase::buildFrame(const QString& header, QWidget* listPage, const QString& okText,
                                  QWidget* above)
{
    m_header = new QLabel(header, this);
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setStyleSheet(QStringLiteral(
        "QLabel { background: #1f4e99; color: white; font-weight: bold; padding: 8px; }"));
    m_pages = new QTabWidget(this);
    m_pages->addTab(listPage, QStringLiteral("ليست"));
    m_pages->addTab(new QWidget(m_pages), QStringLiteral("چارت"));
    m_ok = new QPushButton(okText, this);
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    connect(m_ok, &QPushButton::clicked, this, &NeedFormBase::BtnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    if (above) {
        m_splitter = new QSplitter(Qt::Vertical, this);
        m_splitter->addWidget(above);
        m_splitter->addWidget(m_pages);
        m_splitter->setStretchFactor(1, 2);
        layout->addWidget(m_splitter, 1);
    } else {
        layout->addWidget(m_pages, 1);
    }
    layout->addLayout(buttons);
    return m_pages;
}

// The statement has to take one placeholder, the code, and return the name first; a null code or
// no row gives an empty text, which clears the name column.
QString NeedFormBase::nameOf(const QString& sql, const QVariant& code)
{
    if (code.isNull()) return {};
    const db::Rows r = a.query(sql, {code});
    return r.isEmpty() ? QString() : r.first().toString();
}

QVariant NeedFormBase::personName(const QVariant& code, const QString& column) const
{
    return foundation::regionPersonValue(a, code, m_personRegion, column);
}

// Wraps a panel's writes: m_quietExit is raised only while f runs and is restored even if it
// throws, and the result of guarded goes back to the caller. The grid and this form must outlive
// the returned function.
std::function<bool(const std::function<void()>&)> NeedFormBase::panelGuard(DataGrid* grid)
{
    return [this, grid](const std::function<void()>& f) {
        const QScopedValueRollback<bool> quiet(m_quietExit, true);
        return grid->guarded(f);
    };
}

// Fills the columns that follow from the code just left. Nothing happens outside edit mode or for
// a null code, so names already there stay; text that is not a number passes this test but becomes
// a null code in codeOf.
void NeedFormBase::columnExit(DataSet& set, const QString& field)
{
    if (!set.isEditing() || set.value(field).isNull()) return;
    const QVariant code = codeOf(set, field);
    const auto is = [&](const char* name) {
        return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("PersonId")) {
        setField(set, QStringLiteral("PersonName"), personName(code, QStringLiteral("fullname")));
        if (!m_teaching) {
            // On the non-teaching form a person also brings the school year's first and last day,
            // replacing dates entered before; without year bounds the dates stay.
            if (const auto year = server::schoolYearBounds(s.YearNumber)) {
                setField(set, QStringLiteral("FromDate"), dayValue(year->first));
                setField(set, QStringLiteral("ThruDate"), dayValue(year->last));
            }
        }
    } else if (is("TrainTypeId")) {
        setField(set, QStringLiteral("TrainTypeName"),
                 nameOf(QStringLiteral("SELECT name FROM b_train_hour_types WHERE id = ?"), code));
    } else if (is("EmployeeStatusId")) {
        setField(set, QStringLiteral("EmployeeStatusName"),
                 nameOf(QStringLiteral("SELECT name FROM b_employee_states WHERE id = ?"), code));
    } else if (is("TovraStatusId")) {
        setField(set, QStringLiteral("TovraStatusName"),
                 nameOf(QStringLiteral("SELECT name FROM b_tovra_states WHERE id = ?"), code));
    } else if (m_teaching && is("Postid")) {
        setField(set, QStringLiteral("PostName"),
                 nameOf(QStringLiteral("SELECT name FROM al_organ_posts WHERE id = ?"), code));
    } else if (m_teaching && is("TrainFieldId")) {
        const db::Rows r =
            code.isNull()
                ? db::Rows()
                : a.query(QStringLiteral("SELECT tf.name, tg.id, tg.name FROM al_train_groups tg "
                                         "INNER JOIN al_train_fields tf ON tf.train_group_id = "
                                         "tg.id WHERE tf.id = ?"),
                          {code});
        // One query serves three columns. For an unknown field the names become null, but the
        // group id becomes 0.
        setField(set, QStringLiteral("TrainFieldName"), r.isEmpty() ? QVariant() : r.value(0, 0));
        setField(set, QStringLiteral("TrainGroupId"), r.isEmpty() ? QVariant(0) : r.value(0, 1));
        setField(set, QStringLiteral("TrainGroupName"), r.isEmpty() ? QVariant() : r.value(0, 2));
    }
}

void NeedFormBase::installGridHandlers(DataGrid* grid)
{
    // Moving up or down in the same column is ignored here; for PersonId the rowChanged handler
    // below covers that case. The grid must have its model before this call, since Qt makes a new
    // selection model when a model is set and this connection would stay on the old one.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid](const QModelIndex& current, const QModelIndex& previous) {
                DataSet* set = grid->dataSet();
                if (!set || !previous.isValid() || previous.column() == current.column() ||
                    previous.column() >= set->fieldCount())
                    return;
                const QString field = set->field(previous.column()).name;
                grid->guarded([&] { columnExit(*set, field); });
            });
    // A person code typed into the grid fills the person when its cell is left, also by Enter
    // or by moving to another row, before the row is posted.
    DataSet* set = grid->dataSet();
    if (!set || !set->hasField(QStringLiteral("PersonId"))) return;
    // Shared by the handlers below: the person code last seen in the current row. Row moves,
    // resets and state changes renew it, so only a code altered within the row counts as typed.
    auto seen = std::make_shared<QVariant>();
    const auto remember = [set, seen] {
        *seen = set->isActive() && !set->isEmpty() ? set->value(QStringLiteral("PersonId"))
                                                   : QVariant();
    };
    connect(set, &DataSet::currentChanged, this, remember);
    connect(set, &DataSet::rowsReset, this, remember);
    connect(set, &DataSet::stateChanged, this, remember);
    connect(set, &DataSet::rowChanged, this, [this, grid, set, seen] {
        if (m_quietExit || !set->isEditing()) return;
        const QVariant now = set->value(QStringLiteral("PersonId"));
        // The null test is separate because a null QVariant can compare equal to an empty or zero
        // value.
        if (now == *seen && now.isNull() == seen->isNull()) return;
        *seen = now;
        // columnExit writes into the same row; without the flag its writes could bring this
        // handler back in.
        const QScopedValueRollback<bool> quiet(m_quietExit, true);
        grid->guarded([&] { columnExit(*set, QStringLiteral("PersonId")); });
    });
}

void NeedFormBase::addPicks(DataGrid* grid, bool teaching)
{
    DataSet* set = grid->dataSet();
    const auto into = [set](const std::function<void()>& write) { intoEdit(*set, write); };
    QList<letters::LookupPick> picks;
    letters::LookupPick person;
    person.column = QStringLiteral("PersonName");
    person.list = m_persons.get();
    person.keyField = QStringLiteral("PersonId");
    person.listKey = QStringLiteral("code");
    if (teaching) {
        person.names = {QStringLiteral("code"), QStringLiteral("fullname"),
                        QStringLiteral("lastname"), QStringLiteral("name"),
                        QStringLiteral("father_name")};
        person.captions = {QStringLiteral("كد پرسنلي"), QStringLiteral("نام كامل"),
                           QStringLiteral("نام خانوادگي"), QStringLiteral("نام"),
                           QStringLiteral("نام پدر")};
    } else {
        person.names = {QStringLiteral("code"), QStringLiteral("lastname"), QStringLiteral("name"),
                        QStringLiteral("father_name")};
        person.captions = {QStringLiteral("كد پرسنلي"), QStringLiteral("نام خانوادگي"),
                           QStringLiteral("نام"), QStringLiteral("نام پدر")};
    }
    person.apply = [this, into, set, teaching](const QString& key) {
        // Kept quiet, so the rowChanged handler does not run columnExit on this write; on the
        // non-teaching form that would put the full name over the last name chosen here.
        const QScopedValueRollback<bool> quiet(m_quietExit, true);
        into([&] {
            set->setText(QStringLiteral("PersonId"), key);
            setField(*set, QStringLiteral("PersonName"),
                     personName(key, teaching ? QStringLiteral("fullname")
                                              : QStringLiteral("lastname")));
        });
    };
    picks << person;

    struct CodeList {
        const char* column;
        DataSet* list;
        const char* keyField;
        const char* table;
    };
    QList<CodeList> lists = {
        {"TrainTypeName", m_hourTypes.get(), "TrainTypeId", "b_train_hour_types"},
        {"EmployeeStatusName", m_payStates.get(), "EmployeeStatusId", "b_employee_states"}};
    if (!teaching)
        lists << CodeList{"TovraStatusName", m_tovraStates.get(), "TovraStatusId",
                          "b_tovra_states"};
    for (const CodeList& c : lists) {
        letters::LookupPick p;
        p.column = QLatin1String(c.column);
        p.list = c.list;
        p.keyField = QLatin1String(c.keyField);
        p.listKey = QStringLiteral("id");
        p.names = {QStringLiteral("id"), QStringLiteral("name")};
        p.captions = {QStringLiteral("كد"), QStringLiteral("عنوان")};
        // Copied by value, since the function outlives this loop turn. The table name comes from
        // the fixed list above, and the key is bound as a parameter.
        const QString table = QLatin1String(c.table), keyField = p.keyField, nameField = p.column;
        p.apply = [this, into, set, table, keyField, nameField](const QString& key) {
            into([&] {
                set->setText(keyField, key);
                setField(*set, nameField,
                         nameOf(QStringLiteral("SELECT name FROM %1 WHERE id = ?").arg(table),
                                key.toLongLong()));
            });
        };
        picks << p;
    }
    extraPicks(picks, set);
    letters::installLookupPicks(grid, picks, [] { return true; });
}

void NeedFormBase::intoEdit(DataSet& set, const std::function<void()>& write)
{
    // A set already in edit keeps its state; otherwise an empty one gets a new row and a filled
    // one has its current row opened.
    if (!set.isEditing()) {
        if (set.isEmpty())
            set.append();
        else
            set.edit();
    }
    write();
}

letters::LookupPick NeedFormBase::pickOf(DataSet* list, const QString& key,
                                         const QStringList& names)
{
    letters::LookupPick p;
    p.list = list;
    p.listKey = key;
    p.names = names;
    return p;
}

// Gives a panel the same lists as the grid, but with list, key, names and captions alone; column,
// keyField and apply stay unset for the caller to fill.
void NeedFormBase::panelPicks(letters::LookupPick& persons, letters::LookupPick& hourTypes,
                              letters::LookupPick& payStates,
                              letters::LookupPick& tovraStates) const
{
    const QStringList codeAndName = {QStringLiteral("id"), QStringLiteral("name")};
    persons = pickOf(m_persons.get(), QStringLiteral("code"),
                     {QStringLiteral("code"), QStringLiteral("lastname"), QStringLiteral("name"),
                      QStringLiteral("father_name")});
    persons.captions = {QStringLiteral("كد پرسنلي"), QStringLiteral("نام خانوادگي"),
                        QStringLiteral("نام"), QStringLiteral("نام پدر")};
    hourTypes = pickOf(m_hourTypes.get(), QStringLiteral("id"), codeAndName);
    hourTypes.captions = {QStringLiteral("كد"), QStringLiteral("نوع ساعت")};
    payStates = pickOf(m_payStates.get(), QStringLiteral("id"), codeAndName);
    payStates.captions = {QStringLiteral("كد"), QStringLiteral("وضعيت حقوق")};
    tovraStates = pickOf(m_tovraStates.get(), QStringLiteral("id"), codeAndName);
    tovraStates.captions = {QStringLiteral("كد"), QStringLiteral("وضعيت در کلوپا")};
}

void NeedFormBase::arrangeGrid(DataGrid* grid, const QList<NeedColumn>& columns,
                               const QList<BandedHeader::Band>& bands)
{
    QList<letters::GridColumn> shown;
    for (const NeedColumn& c : columns)
        shown << letters::GridColumn{QLatin1String(c.field), QString::fromUtf16(c.title)};
    DataSet* set = grid->dataSet();
    // The flags are set now and again after each reset of the rows. The column list is copied into
    // the function because the caller's may be gone by then; columns the set lacks are passed
    // over.
    const auto readOnly = [set, columns] {
        for (const NeedColumn& c : columns) {
            const int f = set->fieldIndex(QLatin1String(c.field));
            if (f >= 0) set->field(f).readOnly = c.readOnly;
        }
    };
    readOnly();
    connect(set, &DataSet::rowsReset, grid, readOnly);
    letters::showGridColumns(grid, shown);
    QList<QPair<QString, QStringList>> captions;
    for (const BandedHeader::Band& b : bands)
        captions.append({b.caption, b.fields});
    grid->setColumnBands(captions);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    letters::showGridColumns(grid, shown);
}

void NeedFormBase::commonBeforePost(DataSet& set)
{
    const QVariant person = set.value(QStringLiteral("PersonId"));
    // Blank text is turned into null first, so a cleared person cell counts as no person and skips
    // the checks below.
    if (!person.isNull() && person.toString().trimmed().isEmpty())
        setField(set, QStringLiteral("PersonId"), QVariant());
    // A row without a person may be posted: no region or rule check is made, and RecStatus stays
    // as it is.
    if (set.value(QStringLiteral("PersonId")).isNull()) return;
    // A region user writes the persons of the region alone.
    if (m_personRegion != 0 &&
        personName(set.value(QStringLiteral("PersonId")), QStringLiteral("fullname")).isNull())
        throw Abort(QStringLiteral("كد پرسنلي در سيستم وجود ندارد"));
    // A level of 0 or below skips the rule check, as the letter form does.
    if (checkSignificationLevel(a) >= 1 && !RunRowRuleCheck(rowValuesOf(set, m_teaching)))
        throw Abort();
    // A row whose RecStatus is already true keeps its IsConfirm; only a row without it is reset to
    // unconfirmed.
    if (!set.value(QStringLiteral("RecStatus")).toBool()) {
        setField(set, QStringLiteral("RecStatus"), true);
        setField(set, QStringLiteral("IsConfirm"), false);
    }
}

// The new rows reach the error window through the close and open, since the set reads m_errorRows
// by its row source. False makes commonBeforePost abort without a message, as the errors have just
// been shown.
bool NeedFormBase::RunRowRuleCheck(const NeedRowValues& row)
{
    const db::Rows errors = ruleErrorRows(a, s, row, m_args.orgId);
    if (errors.isEmpty()) return true;
    m_errorRows = errors;
    m_errors->close();
    m_errors->open();
    showRuleErrors(m_errors.get(), this);
    return false;
}

void NeedFormBase::BtnOkClick()
{
    if (PersianMessageDlg(
            QStringLiteral("آيا اطلاعات وارد شده ذخيره گردد؟"), MsgDlgType::Confirmation,
            MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel) != ModalResult::Yes)
        return;
    // The procedures below work on the table in the database, so a row still being edited has to
    // be posted first; if that fails nothing is saved.
    if (!postPending()) return;
    try {
        m_checkRows = a.call(checkProcedure(),
                             {{"@TableName", rowTable()}, {"@PersonRegion_id", m_personRegion}})
                          .rows();
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return;
    }
    m_check->close();
    m_check->open();
    if (!m_checkRows.isEmpty()) {
        showRuleErrors(m_check.get(), this);
        return;
    }
    try {
        a.call(saveProcedure(), {{"@Org_id", m_args.orgId},
                                 {"@ThisRegion_id", s.RegionId},
                                 {"@TableName", rowTable()},
                                 {"@User_id", s.UserId},
                                 {"@PersonRegion_id", m_personRegion}});
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return;
    }
    // The hook gets a condition that continues a WHERE clause, for example and year_id =5 and
    // org_id = 12.
    if (m_hooks.checkLetters)
        m_hooks.checkLetters(
            window(),
            QStringLiteral(" and year_id =%1 and org_id = %2").arg(s.YearId).arg(m_args.orgId));
    // The letters are saved; a failing read of them again leaves the window as it was.
    try {
        reload();
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

} // namespace need
