/*
 * Builds and runs the windows in which assignments of staff are filled in and then written to the
 * database. SecondStageForm holds the shared part: boxes mapped onto the local rows m_rows, code
 * lookups, pick dialogs, a search by person and the confirmation. Its two subclasses supply the
 * rows, and the teaching one also a page of group hours. A typed or picked code goes into the
 * current row together with its name; BtnOkClick then writes the pending rows one by one.
 * RecStatus carries the state between these steps: null or 0 is pending, 1 is written.
 */
#include "need/second_stage_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/values.h"
#include "need/second_stage_writes.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/data_set_mapper.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"
#include "widgets/small_routines.h"
#include "widgets/window_fit.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace need
{

namespace
{

// Besides the kind of the field, this decides that its box is read only and that its button opens
// the calendar.
bool isDateField(const QString& f)
{
    return f == QLatin1String("FromDate") || f == QLatin1String("ThruDate") ||
           f == QLatin1String("SignDate");
}

// The tests run in order and the first match wins. TrainTypeName is text by its ending, SignNo is
// text by name, CurHId is a long integer by its beginning, and a field such as Hours falls through
// to integer.
FieldKind kindOf(const QString& f)
{
    if (isDateField(f)) return FieldKind::DateTime;
    if (f.endsWith(QLatin1String("Name")) || f == QLatin1String("SignNo")) return FieldKind::Text;
    if (f == QLatin1String("PersonId") || f.startsWith(QLatin1String("Cur")))
        return FieldKind::LongInt;
    return FieldKind::Integer;
}

// A lookup list of the form, opened quietly (a failure leaves it empty).
DataSet* list(db::Connection& a, QObject* owner, const QString& sql, int tag = 0)
{
    auto* set = new DataSet(a, owner);
    set->setSql(sql);
    set->setTag(tag);
    try {
        set->open();
    } catch (const db::DbError&) {
    }
    return set;
}

// The length of the persons' codes (the longest); 8 when there is no person.
int personCodeLength(db::Connection& a)
{
    try {
        const int longest =
            a.scalar(QStringLiteral("SELECT MAX(LENGTH(CAST(code AS VARCHAR(20)))) FROM "
                                    "b_personnels_v"))
                .toInt();
        // MAX over no rows is null and reads as 0, so an empty view falls through to 8, and so
        // does a failed query.
        if (longest > 0) return longest;
    } catch (const db::DbError&) {
    }
    return 8;
}

// Blanks count as empty but a zero does not, so Hours of 0 passes as filled in starredFilled.
bool empty(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

} // namespace

// Only stores the arguments and creates the row set; the controls are made by build(), which the
// subclass constructor has to call. The window deletes itself on closing, so no pointer to it may
// be used after that.
SecondStageForm::SecondStageForm(db::Connection& a, const foundation::Session& s, qint64 orgId,
                                 const QString& orgName, int yearId, int statisticId, int postKind,
                                 bool teaching, QWidget* parent)
    : QWidget(parent), a(a), s(s), m_orgId(orgId), m_orgName(orgName), m_yearId(yearId),
      m_statisticId(statisticId), m_postKind(postKind), m_teaching(teaching),
      m_rows(new DataSet(a, this))
{
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 620);
}

SecondStageForm::~SecondStageForm() = default;

// Called from the constructors of the subclasses and not from the base one: loadRows and groupPage
// are theirs, and a virtual call during base construction would not reach them. The field kinds
// are set before loadRows opens the set.
void SecondStageForm::build(const QString& caption)
{
    setWindowTitle(caption);
    m_rows->setLocal(true);
    for (const QString& f : secondStageColumns(m_teaching))
        m_rows->setFieldKind(f, kindOf(f));
    loadRows();
    m_rows->beforePost = [this](DataSet& d) {
        // A changed row must be written again, so 1 goes back to 0. The teaching form also turns
        // null into 0, while the other form keeps null. BtnOkClick treats both as pending; another
        // status, such as 2, is left as it is.
        const QVariant st = d.value(QStringLiteral("RecStatus"));
        if (m_teaching ? (st.isNull() || st.toInt() == 1) : (!st.isNull() && st.toInt() == 1))
            d.set(QStringLiteral("RecStatus"), 0);
    };
    // These lists feed the dialogs of pick() and belong to the form, which keeps them open for its
    // lifetime. The persons' list also serves findClick.
    m_persons = list(a, this, QStringLiteral("SELECT * FROM b_personnels_v ORDER BY code"), 60);
    m_hourTypes = list(a, this, QStringLiteral("SELECT * FROM b_train_hour_types ORDER BY id"));
    m_payStates = list(a, this, QStringLiteral("SELECT * FROM b_employee_states ORDER BY id"));
    m_personeliStates =
        list(a, this, QStringLiteral("SELECT * FROM b_personeli_states ORDER BY id"));
    m_tovraStates = list(a, this, QStringLiteral("SELECT * FROM b_tovra_states ORDER BY id"));
    m_posts = list(a, this,
                   QStringLiteral("SELECT * FROM al_organ_posts WHERE train_group_id IS NULL "
                                  "ORDER BY id"));
    m_fields = list(a, this, QStringLiteral("SELECT * FROM al_train_fields ORDER BY id"));

    auto* v = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    // the pages scroll where the area is lower than they are; the bar below stays in view
    if (QWidget* groups = groupPage())
        m_pages->addTab(foundation::scrolledPage(groups), QStringLiteral(" مشخصات گروه تدريس "));
    m_pages->addTab(foundation::scrolledPage(editPage()), QStringLiteral(" مشخصات ابلاغ"));
    v->addWidget(m_pages, 1);

    auto* bar = new QHBoxLayout;
    m_navigator = new DataNavigator(this);
    m_navigator->setObjectName(QStringLiteral("RecNavigator"));
    m_navigator->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last,
         m_teaching ? DataNavigator::Insert : DataNavigator::Post, DataNavigator::Cancel});
    m_navigator->setShowRecordNumber(true);
    m_navigator->setDataSet(m_rows);
    bar->addWidget(m_navigator);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("کد پرسنل ="), this));
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("edtFind"));
    // A person code, as long as the codes of the persons are.
    const int codeLength = personCodeLength(a);
    m_find->setMaxLength(codeLength);
    // With codes of 10 digits the pattern is \d{0,10}. The lower bound of 0 matters: returnPressed
    // comes only for acceptable input, so an empty box still reaches findEnter and gets its
    // message.
    m_find->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(codeLength)), m_find));
    m_find->setMaximumWidth(110);
    m_find->installEventFilter(this);
    connect(m_find, &QLineEdit::returnPressed, this, &SecondStageForm::findEnter);
    bar->addWidget(m_find);
    m_findButton = new QPushButton(QStringLiteral("يافتن"), this);
    connect(m_findButton, &QPushButton::clicked, this, &SecondStageForm::findClick);
    bar->addWidget(m_findButton);
    bar->addSpacing(20);
    m_ok = new QPushButton(QStringLiteral("تاييد"), this);
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    connect(m_ok, &QPushButton::clicked, this, &SecondStageForm::BtnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    bar->addWidget(m_ok);
    bar->addWidget(m_cancel);
    v->addLayout(bar);
    m_pages->setCurrentIndex(0);
}

QWidget* SecondStageForm::editPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    // The mapper must exist before the first addBox, which maps its boxes through it.
    m_mapper = new DataSetMapper(m_rows, this);
    connect(m_mapper, &DataSetMapper::actionFailed, this,
            [this](const QString& m, const QString& d) { dataprompts::showFailure(this, m, d); });
    // A row number is taken only when a box is added, so the form without the teaching boxes has
    // no gap: TrainTypeId lands in row 4 for teaching and in row 2 otherwise.
    int row = 0;
    addBox(page, grid, row++, QStringLiteral("PersonId"), QStringLiteral("کد پرسنل :"), true,
           QStringLiteral("PersonName"), true);
    addBox(page, grid, row++, QStringLiteral("Postid"), QStringLiteral("کد پست :"), m_teaching,
           QStringLiteral("PostName"), m_teaching);
    if (m_teaching) {
        addBox(page, grid, row++, QStringLiteral("TrainFieldId"), QStringLiteral("کد رشته تدريس :"),
               true, QStringLiteral("TrainFieldName"), true);
        addBox(page, grid, row++, QStringLiteral("TrainGroupId"), QStringLiteral("کد گروه تدريس :"),
               true, QStringLiteral("TrainGroupName"), false);
    }
    addBox(page, grid, row++, QStringLiteral("TrainTypeId"), QStringLiteral("کد ساعت تدريس :"),
           true, QStringLiteral("TrainTypeName"), true);
    addBox(page, grid, row++, QStringLiteral("Hours"), QStringLiteral("ساعت :"), true, {}, false);
    addBox(page, grid, row++, QStringLiteral("FromDate"), QStringLiteral("تاريخ شروع ابلاغ :"),
           true, {}, true);
    addBox(page, grid, row++, QStringLiteral("ThruDate"), QStringLiteral("تاريخ پايان ابلاغ :"),
           true, {}, true);
    addBox(page, grid, row++, QStringLiteral("SignNo"), QStringLiteral("شماره ابلاغ :"), false, {},
           false);
    addBox(page, grid, row++, QStringLiteral("SignDate"), QStringLiteral("تاريخ ابلاغ :"), false,
           {}, true);
    addBox(page, grid, row++, QStringLiteral("EmployeeStatusId"), QStringLiteral("کد وضعيت حقوق :"),
           false, QStringLiteral("EmployeeStatusName"), true);
    addBox(page, grid, row++, QStringLiteral("TovraStatusId"), QStringLiteral("کد وضعيت در کلوپا:"),
           false, QStringLiteral("TovraStatusName"), true);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(4, 1);
    // The path of the Enter key. The dates and TrainGroupId are missing because their boxes are
    // read only, as Postid is in the non-teaching form. The spelling must match the names given to
    // addBox, since nextBox compares them with case.
    m_enterOrder =
        m_teaching ? QStringList{QStringLiteral("PersonId"),     QStringLiteral("Postid"),
                                 QStringLiteral("TrainFieldId"), QStringLiteral("TrainTypeId"),
                                 QStringLiteral("Hours"),        QStringLiteral("EmployeeStatusId"),
                                 QStringLiteral("TovraStatusId")}
                   : QStringList{QStringLiteral("PersonId"), QStringLiteral("TrainTypeId"),
                                 QStringLiteral("Hours"), QStringLiteral("EmployeeStatusId"),
                                 QStringLiteral("TovraStatusId")};
    return page;
}

// Lays one field across a grid row: caption, star, code, pick button, name. The star is only a
// sign for the user; what is required is listed again in starredFilled, so a change to one needs
// the same change in the other.
void SecondStageForm::addBox(QWidget* page, QGridLayout* grid, int row, const QString& field,
                             const QString& caption, bool starred, const QString& nameField,
                             bool picker)
{
    auto* label = new QLabel(caption, page);
    grid->addWidget(label, row, 0);
    auto* star = new QLabel(starred ? QStringLiteral("*") : QString(), page);
    star->setStyleSheet(QStringLiteral("color: red"));
    grid->addWidget(star, row, 1);
    auto* code = new QLineEdit(page);
    code->setObjectName(QStringLiteral("edt") + field);
    code->setMaximumWidth(isDateField(field) || field == QLatin1String("SignNo") ? 120 : 100);
    // These codes are not typed: dates come from the calendar, and TrainGroupId follows from the
    // teaching field in codeEntered. A read-only box gets no event filter, so Enter and leaving it
    // start no lookup.
    const bool codeReadOnly = isDateField(field) || field == QLatin1String("TrainGroupId") ||
                              (!m_teaching && field == QLatin1String("Postid"));
    code->setReadOnly(codeReadOnly);
    grid->addWidget(code, row, 2);
    m_mapper->addMapping(code, field);
    m_boxes << qMakePair(field, code);
    if (!codeReadOnly) code->installEventFilter(this);
    if (picker) {
        auto* button = new QToolButton(page);
        button->setText(QStringLiteral("..."));
        button->setObjectName(QStringLiteral("btn") + field);
        connect(button, &QToolButton::clicked, this, [this, field] { pick(field); });
        grid->addWidget(button, row, 3);
        m_pickButtons << qMakePair(field, button);
    }
    if (!nameField.isEmpty()) {
        auto* name = new QLineEdit(page);
        name->setObjectName(QStringLiteral("edt") + nameField);
        name->setReadOnly(true);
        name->setMinimumWidth(260);
        grid->addWidget(name, row, 4);
        m_mapper->addMapping(name, nameField);
        // Name boxes share the list with the code boxes, so box() finds both. They have no event
        // filter and are filled through the mapper.
        m_boxes << qMakePair(nameField, name);
        if (field == QLatin1String("PersonId")) {
            auto* nameLabel = new QLabel(QStringLiteral("نام پرسنل :"), page);
            grid->addWidget(nameLabel, row, 5);
        }
    }
}

// Case does not matter here, so "PostId" finds the box of "Postid". A field without a box gives
// null, which callers have to check.
QLineEdit* SecondStageForm::box(const QString& field) const
{
    for (const auto& b : m_boxes)
        if (b.first.compare(field, Qt::CaseInsensitive) == 0) return b.second;
    return nullptr;
}

// Null for a field that has no pick button, such as Hours or SignNo.
QToolButton* SecondStageForm::pickButton(const QString& field) const
{
    for (const auto& b : m_pickButtons)
        if (b.first.compare(field, Qt::CaseInsensitive) == 0) return b.second;
    return nullptr;
}

// Turns Enter and loss of focus in a code box into a lookup. Enter runs it, moves on and is
// consumed; a focus change is passed on, since the line edit needs it for its own work.
bool SecondStageForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusOut)
        return QWidget::eventFilter(watched, event);
    if (watched == m_find) return QWidget::eventFilter(watched, event);
    for (const auto& b : m_boxes) {
        if (b.second != watched) continue;
        if (event->type() == QEvent::FocusOut) {
            // QLineEdit sets the modified flag on typing and clears it in setText, so tabbing
            // through boxes that the program filled runs no lookup and puts no row into editing.
            if (b.second->isModified()) codeEntered(b.first);
            break;
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) break;
        codeEntered(b.first);
        nextBox(b.first);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SecondStageForm::nextBox(const QString& field)
{
    const int at = m_enterOrder.indexOf(field);
    // The focus stays where it is for the last box and for one outside the order, such as SignNo.
    // In the teaching form Hours, at 4, leads to EmployeeStatusId, at 5.
    if (at < 0 || at + 1 >= m_enterOrder.size()) return;
    if (QLineEdit* next = box(m_enterOrder.at(at + 1))) next->setFocus();
}

// A code that is no number, or whose query fails, gives an empty name instead of an error. The
// caller stores that empty name over the old one, and where the name is required starredFilled
// then refuses the row.
QString SecondStageForm::nameOf(const QString& sql, const QVariant& code)
{
    bool ok = false;
    const qint64 n = code.toString().trimmed().toLongLong(&ok);
    if (!ok) return {};
    try {
        return a.query(sql, {n}).first().toString().trimmed();
    } catch (const db::DbError&) {
        return {};
    }
}

// Puts the row into editing before the value is set, or inserts one when the set is empty. Further
// fields may then be set directly on m_rows, as pick() does with the name.
void SecondStageForm::setFieldText(const QString& field, const QVariant& value)
{
    if (!m_rows->isEditing()) m_rows->isEmpty() ? m_rows->insert() : m_rows->edit();
    m_rows->set(field, value);
}

// Stores a typed code and fills in what depends on it. The order matters: the row goes into
// editing, submit moves the box texts into it, and the value is read back from the row, so the
// lookup uses what was stored and not the raw text. An empty box does nothing.
void SecondStageForm::codeEntered(const QString& field)
{
    QLineEdit* code = box(field);
    if (!code || code->text().trimmed().isEmpty()) return;
    dataprompts::runGuarded(this, a, [&] {
        if (!m_rows->isEditing()) m_rows->isEmpty() ? m_rows->insert() : m_rows->edit();
        m_mapper->submit();
        const QVariant value = m_rows->value(field);
        const struct {
            const char* field;
            const char* name;
            const char* sql;
        } lookups[] = {
            {"PersonId", "PersonName", "SELECT fullname FROM b_personnels_v WHERE code = ?"},
            {"Postid", "PostName", "SELECT name FROM al_organ_posts WHERE id = ?"},
            {"TrainTypeId", "TrainTypeName", "SELECT name FROM b_train_hour_types WHERE id = ?"},
            {"EmployeeStatusId", "EmployeeStatusName",
             "SELECT name FROM b_employee_states WHERE id = ?"},
            {"TovraStatusId", "TovraStatusName", "SELECT name FROM b_tovra_states WHERE id = ?"},
        };
        // At most one entry matches. A field without an entry, such as Hours or SignNo, has been
        // stored by submit and needs no name.
        for (const auto& l : lookups)
            if (field == QLatin1String(l.field))
                m_rows->set(QLatin1String(l.name), nameOf(QLatin1String(l.sql), value));
        // A teaching field decides its group too, so three values change together. If the code is
        // no number or the join finds no row, all three are cleared; no group of an earlier field
        // stays behind, and starredFilled refuses the row.
        if (field == QLatin1String("TrainFieldId")) {
            bool ok = false;
            const qint64 id = value.toString().toLongLong(&ok);
            const db::Rows r =
                ok ? a.query(
                         QStringLiteral("SELECT tf.name, tg.id, tg.name FROM al_train_groups tg "
                                        "INNER JOIN al_train_fields tf ON tf.train_group_id = "
                                        "tg.id WHERE tf.id = ?"),
                         {id})
                   : db::Rows();
            const bool found = !r.isEmpty();
            m_rows->set(QStringLiteral("TrainFieldName"), found ? r.value(0, 0) : QVariant());
            m_rows->set(QStringLiteral("TrainGroupId"), found ? r.value(0, 1) : QVariant());
            m_rows->set(QStringLiteral("TrainGroupName"), found ? r.value(0, 2) : QVariant());
        }
    });
}

// Offers a choice instead of typing: the calendar for the dates, a search dialog for the codes. A
// field without an entry in the table below passes through the loop without effect.
void SecondStageForm::pick(const QString& field)
{
    if (isDateField(field)) {
        const QString picked = dataprompts::pickGregorianDate(this);
        if (picked.isEmpty()) return;
        dataprompts::runGuarded(this, a, [&] {
            // The calendar answers with text such as 2024/03/20; it is parsed so that the field
            // gets a date and not a string.
            setFieldText(field, QDate::fromString(picked, QStringLiteral("yyyy/MM/dd")));
        });
        return;
    }
    struct Pick {
        const char* field;
        const char* name;
        DataSet* list;
        const char* display;
        const char* key;
        QStringList columns;
    };
    const Pick picks[] = {
        {"PersonId",
         "PersonName",
         m_persons,
         "fullname",
         "code",
         {"code", "fullname", "lastname", "name", "father_name"}},
        {"Postid", "PostName", m_posts, "name", "id", {"id", "name", "is_regional"}},
        {"TrainFieldId", "TrainFieldName", m_fields, "name", "id", {"id", "name", "section_id"}},
        {"TrainTypeId", "TrainTypeName", m_hourTypes, "name", "id", {"id", "name"}},
        {"EmployeeStatusId", "EmployeeStatusName", m_payStates, "name", "id", {"id", "name"}},
        {"TovraStatusId", "TovraStatusName", m_tovraStates, "name", "id", {"id", "name"}},
    };
    for (const Pick& p : picks) {
        if (field != QLatin1String(p.field)) continue;
        TFarsiSearchDLG dlg(this);
        if (p.list == m_persons)
            dlg.ShowForFields(
                p.list, QLatin1String(p.display), QLatin1String(p.key),
                QStringLiteral("('code','FullName','lastname','name','father_name')"));
        else
            dlg.ShowWithColumns(p.list, QLatin1String(p.display), QLatin1String(p.key), p.columns,
                                p.columns);
        // An empty key or "0" means nothing was chosen; the row is then neither changed nor put
        // into editing.
        if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
        dataprompts::runGuarded(this, a, [&] {
            // The code goes first because setFieldText puts the row into editing, which the direct
            // set of the name relies on.
            setFieldText(QLatin1String(p.field), dlg.SelectedKey.toLongLong());
            m_rows->set(QLatin1String(p.name), dlg.SelectedText);
        });
        // The dialog yields only the code and the name of the teaching field; codeEntered adds the
        // group that belongs to it.
        if (field == QLatin1String("TrainFieldId")) codeEntered(field);
        return;
    }
}

// Shows only the rows of one person and reports how many there are. The code is compared as a
// number, so "0012" finds person 12. `fromDialog` changes nothing but the wording of the message.
// The filter stays on until findEnter gets a "0".
void SecondStageForm::filterBy(const QString& code, bool fromDialog)
{
    const qint64 person = code.toLongLong();
    // The person is captured by value because the filter is kept in the set and used after this
    // method has returned.
    m_rows->filterRecord = [person](const Record& r) {
        return r.value(QStringLiteral("PersonId")).toLongLong() == person;
    };
    m_rows->setFiltered(true);
    const int count = m_rows->recordCount();
    if (fromDialog)
        ShowPersianMessage(count > 0
                               ? QStringLiteral("تعداد %1ابلاغ براي اين شخص پيدا شد ").arg(count)
                               : QStringLiteral("هيچ ابلاغي براي اين شخص صادر نشده است  "));
    else
        ShowPersianMessage(count > 0 ? QStringLiteral("تعداد %1نفر پيدا شد ").arg(count)
                                     : QStringLiteral("هيچ موردي پيدا نشد "));
}

void SecondStageForm::findEnter()
{
    // A search is refused during editing, so that filtering cannot move away from a row with
    // unposted changes.
    if (m_rows->isEditing()) {
        PersianMessageDlg(QStringLiteral("ابتدا تغييرات را ذخيره نماييد "), MsgDlgType::Warning,
                          MsgDlgButton::OK, 0, false, QStringLiteral("هشدار"));
        return;
    }
    const QString value = m_find->text().trimmed();
    // "0" is no person here but the way to show all rows again; it must be tested before the
    // number check, which it would pass.
    if (value == QLatin1String("0")) {
        m_rows->setFiltered(false);
    } else {
        bool number = false;
        value.toLongLong(&number);
        // any person's code, however many digits it has
        if (value.isEmpty() || !number) {
            PersianMessageDlg(QStringLiteral("کد پرسنلي وارد نشده است "), MsgDlgType::Error,
                              MsgDlgButton::OK, 0, false, QStringLiteral("خطا"));
        } else {
            filterBy(value, false);
        }
    }
    m_find->setFocus();
}

void SecondStageForm::findClick()
{
    if (m_rows->isEditing()) {
        PersianMessageDlg(QStringLiteral("ابتدا تغييرات را ذخيره نماييد "), MsgDlgType::Warning,
                          MsgDlgButton::OK, 0, false, QStringLiteral("هشدار"));
        return;
    }
    TFarsiSearchDLG dlg(this);
    dlg.ShowForFields(m_persons, QStringLiteral("fullname"), QStringLiteral("code"),
                      QStringLiteral("('code','FullName','lastname','name','father_name')"));
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    // The chosen code is put into the search box as well, so Enter there repeats the same search.
    m_find->setText(dlg.SelectedKey);
    filterBy(dlg.SelectedKey, true);
}

// Copies the current row into the form the writer takes, so the caller first has to move to the
// row it means.
SecondStageRecord SecondStageForm::record() const
{
    // The columns depend on the kind of form, so a field the set does not have is given as null.
    const auto v = [this](const char* f) {
        return m_rows->hasField(QLatin1String(f)) ? m_rows->value(QLatin1String(f)) : QVariant();
    };
    SecondStageRecord r;
    r.postId = v("Postid");
    r.personId = v("PersonId");
    r.trainTypeId = v("TrainTypeId");
    r.trainGroupId = v("TrainGroupId");
    r.trainFieldId = v("TrainFieldId");
    r.hours = v("Hours");
    r.fromDate = db::toDate(v("FromDate"));
    r.thruDate = db::toDate(v("ThruDate"));
    r.signDate = db::toDate(v("SignDate"));
    r.signNo = v("SignNo").toString();
    r.employeeStatusId = v("EmployeeStatusId");
    r.personeliStatusId = v("PersoneliStatusId");
    r.tovraStatusId = v("TovraStatusId");
    r.curId = v("CurId");
    r.curHId = v("CurHId");
    return r;
}

// Judges the current row only. The names are required along with the codes because a code that
// could not be looked up leaves its name empty; a number alone is not enough.
bool SecondStageForm::starredFilled() const
{
    QStringList needed{QStringLiteral("PersonId"),    QStringLiteral("PersonName"),
                       QStringLiteral("TrainTypeId"), QStringLiteral("TrainTypeName"),
                       QStringLiteral("Hours"),       QStringLiteral("FromDate"),
                       QStringLiteral("ThruDate")};
    if (m_teaching)
        needed << QStringLiteral("Postid") << QStringLiteral("PostName")
               << QStringLiteral("TrainFieldId") << QStringLiteral("TrainFieldName")
               << QStringLiteral("TrainGroupId") << QStringLiteral("TrainGroupName");
    // An empty set has no row to read, unless one is just being inserted.
    if (m_rows->isEmpty() && !m_rows->isEditing()) return false;
    for (const QString& f : needed)
        if (empty(m_rows->value(f))) return false;
    return true;
}

// Submits the boxes, checks the current row, asks, posts, and then goes through the rows and
// writes the pending ones. The check of the stars covers just the current row; the others are
// judged in the loop by secondStageWritable.
void SecondStageForm::BtnOkClick()
{
    // Counts the records of this run. It keeps its value when a failure ends the run, so it then
    // tells how many were stored.
    m_written = 0;
    m_mapper->submit();
    if (!starredFilled()) {
        PersianMessageDlg(QStringLiteral("پرکردن فيلدهاي ستاره دار الزامي است "), MsgDlgType::Error,
                          MsgDlgButton::OK, 0, false, QStringLiteral("خطا"));
        return;
    }
    if (PersianMessageDlg(
            QStringLiteral("آيا اطلاعات وارد شده ذخيره گردد؟"), MsgDlgType::Confirmation,
            MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel) != ModalResult::Yes)
        return;
    // This post passes through the beforePost handler, which sets a written row back to 0 once it
    // was changed, so the loop picks it up again.
    if (!dataprompts::runGuarded(this, a, [&] { m_rows->post(); })) return;
    // Each record is one transaction; a failure ends the run with its message, and the records
    // written before it stay written.
    for (int i = 0; i < m_rows->recordCount(); ++i) {
        m_rows->moveTo(i);
        const QVariant status = m_rows->value(QStringLiteral("RecStatus"));
        // Null and 0 are pending. Rows with another status are skipped, which keeps a second
        // confirmation from writing the same record twice.
        if (!status.isNull() && status.toInt() != 0) continue;
        const SecondStageRecord r = record();
        // A row that is refused here is passed over without a message, and the run goes on with
        // the next one.
        if (!secondStageWritable(r, m_teaching)) continue;
        SecondStageWritten written;
        const bool ok = dataprompts::runGuarded(this, a, [&] {
            written =
                writeSecondStageRecord(a, r, m_teaching, m_orgId, s.RegionId, m_yearId, s.UserId);
        });
        if (!ok) return;
        ++m_written;
        // The record now stands for the stored row: a later confirmation leaves it.
        const auto handler = std::move(m_rows->beforePost);
        // The handler would turn the 1 set below back into 0, and the next confirmation would
        // write the row again. A moved-from std::function has no specified content, so it is
        // cleared explicitly; it is put back after the post.
        m_rows->beforePost = nullptr;
        m_rows->edit();
        // record() reads these two ids, so if the row is changed later, the writer receives the
        // ids of what is already stored.
        m_rows->set(QStringLiteral("CurId"), written.rowId);
        m_rows->set(QStringLiteral("CurHId"), written.headerId);
        m_rows->set(QStringLiteral("RecStatus"), 1);
        m_rows->post();
        m_rows->beforePost = handler;
        afterRecordWritten();
    }
    ShowPersianMessage(QStringLiteral("تغييرات مربوط به ابلاغها ذخيره گرديد"));
}

// ---- the teaching form ----

TFrmRecSignOrgNonMinSecond::TFrmRecSignOrgNonMinSecond(db::Connection& a,
                                                       const foundation::Session& s, qint64 orgId,
                                                       const QString& orgName, int yearId,
                                                       int statisticId, int postKind,
                                                       QWidget* parent)
    : SecondStageForm(a, s, orgId, orgName, yearId, statisticId, postKind, true, parent)
{
    setObjectName(QStringLiteral("FrmRecSignOrgNonMinSecond"));
    build(QStringLiteral(" صدور ابلاغ پستهاي آموزشي براي %1(%2)").arg(orgName).arg(orgId));
}

void TFrmRecSignOrgNonMinSecond::loadRows()
{
    // The source is set before the set opens. When opening fails, the error goes to FormatDbError
    // and the window is still built.
    m_rows->setRowSource([this] { return teachingSecondRows(a, m_orgId, s.YearId); });
    try {
        m_rows->open();
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

QWidget* TFrmRecSignOrgNonMinSecond::groupPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    m_groups = new DataSet(a, this);
    // The source is a function, so each refresh calls the procedure again; afterRecordWritten
    // relies on this to get new hour figures.
    m_groups->setRowSource([this] {
        return this->a
            .call(QStringLiteral("GetTrainGroupForSignsSP"),
                  {{"@Org_id", m_orgId}, {"@Year_Id", s.YearId}, {"@statistic_id", s.StatisticId}})
            .rows();
    });
    try {
        m_groups->open();
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
    auto* mapper = new DataSetMapper(m_groups, this);
    const struct {
        const char* field;
        const char16_t* caption;
    } shown[] = {{"TrainGroupId", u"کد گروه تدريس :"},
                 {"TrainGroupName", u"عنوان گروه تدريس :"},
                 {"ReqHrsCount", u"ساعات مورد نياز :"},
                 {"CurHrsCountBound", u"ساعات تخصيص داده شده موظف"},
                 {"CurHrsCountUnBound", u"ساعات تخصيص داده شده غ موظف"},
                 {"RejectEmpty", u"مانده :"},
                 {"grp", u"گروه"}};
    int row = 0;
    for (const auto& f : shown) {
        grid->addWidget(new QLabel(QString::fromUtf16(f.caption), page), row, 0);
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("grp_") + QLatin1String(f.field));
        edit->setReadOnly(true);
        grid->addWidget(edit, row++, 1);
        // If the procedure failed, the set is not open and has no fields to map; the boxes are
        // still shown, but empty.
        if (m_groups->isActive()) mapper->addMapping(edit, QLatin1String(f.field));
    }
    grid->addWidget(new QLabel(QStringLiteral("محاسبات"), page), row, 0);
    m_trace = new QPlainTextEdit(page);
    m_trace->setReadOnly(true);
    m_trace->setMaximumHeight(90);
    grid->addWidget(m_trace, row, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    v->addStretch();
    auto* navigator = new DataNavigator(page);
    navigator->setObjectName(QStringLiteral("GroupNavigator"));
    navigator->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last});
    navigator->setShowRecordNumber(true);
    navigator->setDataSet(m_groups);
    v->addWidget(navigator);
    // The calculation text has no mapping, so it is copied by hand: on a move to another group, on
    // a reload, and once below, because the set was opened before the signals were connected.
    const auto showTrace = [this] {
        m_trace->setPlainText(m_groups->isActive() && !m_groups->isEmpty()
                                  ? m_groups->value(QStringLiteral("trace")).toString()
                                  : QString());
    };
    connect(m_groups, &DataSet::currentChanged, this, showTrace);
    connect(m_groups, &DataSet::rowsReset, this, showTrace);
    showTrace();
    return page;
}

// Loads the group figures again after each written record, so that the assigned and remaining
// hours take it in. The refresh can lose the position, so the group shown before is selected again
// if that index still exists. A failure stays quiet: the record itself is already stored.
void TFrmRecSignOrgNonMinSecond::afterRecordWritten()
{
    const int at = m_groups->recNo();
    try {
        m_groups->refresh();
        if (at >= 0 && at < m_groups->recordCount()) m_groups->moveTo(at);
    } catch (const db::DbError&) {
    }
}

// ---- the non-teaching form ----

TFrmRecSignOrgMinSecond::TFrmRecSignOrgMinSecond(db::Connection& a, const foundation::Session& s,
                                                 qint64 orgId, const QString& orgName, int yearId,
                                                 int statisticId, int postKind, QWidget* parent)
    : SecondStageForm(a, s, orgId, orgName, yearId, statisticId, postKind, false, parent)
{
    setObjectName(QStringLiteral("FrmRecSignOrgMinSecond"));
    build(QStringLiteral("صدور ابلاغ پستهاي غيرآموزشي براي %1(%2)").arg(orgName).arg(orgId));
}

// The rows come from slotSecondRows for the organisation, year, statistic and post kind the form
// was opened with. As in the teaching form, a failed opening is reported and the window still
// appears.
void TFrmRecSignOrgMinSecond::loadRows()
{
    m_rows->setRowSource(
        [this] { return slotSecondRows(a, m_orgId, m_yearId, m_statisticId, m_postKind); });
    try {
        m_rows->open();
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

} // namespace need
