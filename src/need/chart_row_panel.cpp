/*
 * Shows one row of a data set in boxes and carries typed or picked changes back to it. fillFromBox
 * finds the row, or showGroup shows just a group; the first change then goes through intoEdit,
 * which opens the row for editing. Leaving a code box or picking from a list stores code and name
 * at once through write, while typed hours and dates wait for BitBtn1Click, which posts.
 * BitBtn2Click cancels instead. m_found ties these steps together: while it is false, intoEdit
 * refuses to open a row.
 */
#include "need/chart_row_panel.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "need/need_form_base.h"
#include "platform/jalali.h"
#include "widgets/calendar_form.h"
#include "widgets/persian_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace need
{

namespace
{
// Null and invalid values give an empty box. A valid one loses its time of day and goes to the
// converter as text, 20 March 2024 as "2024/03/20".
QString dayText(const QVariant& v)
{
    if (v.isNull()) return {};
    const QDateTime t = v.toDateTime();
    if (!t.isValid()) return {};
    return GregorianToJalali(t.date().toString(QStringLiteral("yyyy/MM/dd")));
}

// The reverse of dayText, giving midnight of the Gregorian day. Text whose conversion does not
// parse as a date gives a null value, which BitBtn1Click then stores.
QVariant dayOf(const QString& jalali)
{
    const QString g = JalaliToGregorian(jalali.trimmed());
    const QDate d = QDate::fromString(g, QStringLiteral("yyyy/MM/dd"));
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
}

// A typed code: a whole number, else none.
std::optional<qint64> codeOf(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}
} // namespace

// Lays the boxes on a grid of six columns: label, box and pick button of the code in 0 to 2, those
// of the name in 3 to 5. Passing row keeps the next box on the same line, row++ moves down. The
// grid must be installed before the first addBox, which fetches it back through layout().
TChartRowPanel::TChartRowPanel(db::Connection& a_, bool teaching, Wiring wiring, QWidget* parent)
    : QFrame(parent), a(a_), m_teaching(teaching), w(std::move(wiring))
{
    setObjectName(QStringLiteral("PanelRow"));
    setLayoutDirection(Qt::RightToLeft);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setFixedSize(401, teaching ? 390 : 358);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    int row = 0;
    addBox(QStringLiteral("edtTrainGroupID"), QStringLiteral("كد گروه تدرس"), false, row, 0);
    addBox(QStringLiteral("edtTrainGroupName"), QStringLiteral("عنوان گروه تدرس"), false, row++, 3);
    QLineEdit* post =
        addBox(QStringLiteral("edtPostID"), QStringLiteral("كد پست"), teaching, row, 0);
    addBox(QStringLiteral("edtPostName"), QStringLiteral("عنوان پست"), false, row++, 3);
    if (teaching) {
        addPick(QStringLiteral("edtPostID"), post, [this] { edtPostIDClickBtn(); });
        connect(post, &QLineEdit::editingFinished, this, &TChartRowPanel::edtPostIDExit);
        QLineEdit* field =
            addBox(QStringLiteral("edtFieldID"), QStringLiteral("كد رشته"), true, row, 0);
        addBox(QStringLiteral("edtFieldName"), QStringLiteral("عنوان رشته"), false, row++, 3);
        addPick(QStringLiteral("edtFieldID"), field, [this] { edtFieldIDClickBtn(); });
        connect(field, &QLineEdit::editingFinished, this, &TChartRowPanel::edtFieldIDExit);
    }
    QLineEdit* person =
        addBox(QStringLiteral("edtPersonnelID"), QStringLiteral("كد پرسنل"), true, row, 0);
    addBox(QStringLiteral("edtPersonnelName"), QStringLiteral("عنوان پرسنل"), false, row++, 3);
    addPick(QStringLiteral("edtPersonnelID"), person, [this] { edtPersonnelIDClickBtn(); });
    connect(person, &QLineEdit::editingFinished, this, &TChartRowPanel::edtPersonnelIDExit);
    addBox(QStringLiteral("edtNeedHours"), QStringLiteral("ساعات نياز"), false, row, 0);
    addBox(QStringLiteral("edtNeedPerson"), QStringLiteral("تعداد پرسنل نياز"), false, row++, 3);
    if (teaching) {
        // Hidden rather than left out, so m_boxes still holds the box and fillFromBox can set it
        // on both kinds of panel.
        m_boxes.value(QStringLiteral("edtNeedPerson"))->hide();
        m_captions.value(QStringLiteral("edtNeedPerson"))->hide();
    }
    QLineEdit* type =
        addBox(QStringLiteral("edtHoursTypeID"), QStringLiteral("كد نوع ساعت"), true, row, 0);
    addBox(QStringLiteral("edtHoursTypeName"), QStringLiteral("نوع ساعت ابلاغ"), false, row++, 3);
    addPick(QStringLiteral("edtHoursTypeID"), type, [this] { edtHoursTypeIDClickBtn(); });
    connect(type, &QLineEdit::editingFinished, this, &TChartRowPanel::edtHoursTypeIDExit);
    addBox(QStringLiteral("edtHours"), QStringLiteral("ساعت ابلاغ"), true, row++, 0);
    QLineEdit* start =
        addBox(QStringLiteral("edtStartDate"), QStringLiteral("تاريخ شروع"), true, row++, 0);
    QLineEdit* end =
        addBox(QStringLiteral("edtEndDate"), QStringLiteral("تاريخ پايان"), true, row++, 0);
    addPick(QStringLiteral("edtStartDate"), start, [this] { edtStartDateClickBtn(); });
    addPick(QStringLiteral("edtEndDate"), end, [this] { edtEndDateClickBtn(); });
    QLineEdit* pay =
        addBox(QStringLiteral("edtEmployeeStatusID"), QStringLiteral("كد حقوق"), true, row, 0);
    addBox(QStringLiteral("edtEmployeeStatusName"), QStringLiteral("عنوان حقوق"), false, row++, 3);
    addPick(QStringLiteral("edtEmployeeStatusID"), pay, [this] { edtEmployeeStatusIDClickBtn(); });
    connect(pay, &QLineEdit::editingFinished, this, &TChartRowPanel::edtEmployeeStatusIDExit);
    QLineEdit* tovra =
        addBox(QStringLiteral("edttovrastatusid"), QStringLiteral("كد كلوپا"), true, row, 0);
    addBox(QStringLiteral("edttovrastatusname"), QStringLiteral("عنوان كلوپا"), false, row++, 3);
    addPick(QStringLiteral("edttovrastatusid"), tovra, [this] { edttovrastatusidClickBtn(); });
    connect(tovra, &QLineEdit::editingFinished, this, &TChartRowPanel::edttovrastatusidExit);

    m_ok = new QPushButton(QStringLiteral("تائيد"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtn2"));
    connect(m_ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(m_cancel, &QPushButton::clicked, this, &TChartRowPanel::BitBtn2Click);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    grid->setRowStretch(row++, 1);
    grid->addLayout(buttons, row, 0, 1, 6);
    grid->setColumnStretch(4, 1);
    hide();
}

// Registers the box under its object name, the key by which edit, setBox and codeExit find it
// later. Column 0 marks a box of fixed width, 84 for edtStartDate but 70 for edtHours.
QLineEdit* TChartRowPanel::addBox(const QString& name, const QString& caption, bool editable,
                                  int row, int column)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* label = new QLabel(caption, this);
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setReadOnly(!editable);
    const bool code = column == 0;
    if (code) box->setFixedWidth(name.endsWith(QLatin1String("Date")) ? 84 : 70);
    if (!editable) box->setStyleSheet(QStringLiteral("QLineEdit { background: #f0f0f0; }"));
    // textEdited fires for typing but not for setText or clear, so filling the boxes from code
    // does not by itself open the row for editing. The editable boxes all share this slot.
    if (editable) connect(box, &QLineEdit::textEdited, this, &TChartRowPanel::edtPersonnelIDChange);
    grid->addWidget(label, row, column);
    grid->addWidget(box, row, column + 1);
    m_boxes.insert(name, box);
    m_captions.insert(name, label);
    return box;
}

// The box must already be on the grid, since its place decides the button's: a box in column 1
// gets its button in column 2, otherwise in column 5.
QToolButton* TChartRowPanel::addPick(const QString& name, QLineEdit* box,
                                     std::function<void()> click)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* button = new QToolButton(this);
    button->setText(QStringLiteral("..."));
    button->setObjectName(name + QStringLiteral("Btn"));
    connect(button, &QToolButton::clicked, this, std::move(click));
    int index = grid->indexOf(box), r = 0, c = 0, rs = 0, cs = 0;
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    grid->addWidget(button, r, c == 1 ? 2 : 5);
    m_picks.insert(name, button);
    return button;
}

QLineEdit* TChartRowPanel::edit(const QString& name) const
{
    return m_boxes.value(name);
}

QToolButton* TChartRowPanel::pickButton(const QString& name) const
{
    return m_picks.value(name);
}

// Names without a box are skipped, such as edtFieldID on a panel that is not for teaching.
void TChartRowPanel::setQuietly(const QString& name, const QString& text)
{
    if (QLineEdit* box = m_boxes.value(name)) box->setText(text);
}

void TChartRowPanel::setBox(const QString& name, const QVariant& value)
{
    setQuietly(name, textOf(value));
}

void TChartRowPanel::clearBoxes()
{
    for (QLineEdit* box : std::as_const(m_boxes))
        box->clear();
}

// Moves the data set to the record with these ids and copies it into the boxes. With no match, or
// when the move fails, the boxes are emptied and m_found stays false, so later typing cannot open
// some other row. A true result does not promise that the row is being edited, because mayEdit may
// have refused.
bool TChartRowPanel::fillFromBox(int groupId, int postId, int personnelId, int recId,
                                 const QVariant& needHours)
{
    DataSet* set = w.set();
    m_found = false;
    if (!set) {
        clearBoxes();
        return false;
    }
    const int fGroup = set->fieldIndex(QStringLiteral("TrainGroupId"));
    const int fPost = set->fieldIndex(QStringLiteral("Postid"));
    const int fPerson = set->fieldIndex(QStringLiteral("PersonId"));
    const int fRec = set->fieldIndex(QStringLiteral("RecID"));
    const auto find = [&](bool byPerson) {
        for (int i = 0; i < set->recordCount(); ++i) {
            if (set->value(i, fGroup).toInt() != groupId ||
                set->value(i, fPost).toInt() != postId || set->value(i, fRec).toInt() != recId)
                continue;
            if (byPerson && int(set->value(i, fPerson).toLongLong()) != personnelId) continue;
            return i;
        }
        return -1;
    };
    int found = find(true);
    // The second search ignores the person, so group 3, post 7, RecID 1 is still found when its
    // PersonId is 60 and the caller asked for 50. The first such record wins.
    if (found < 0) found = find(false);
    // A move without an error is not enough: the cursor must stand on the found record, or the
    // boxes would show and change another row.
    if (found < 0 || !w.guarded([&] { set->moveTo(found); }) || set->recNo() != found) {
        clearBoxes();
        return false;
    }
    // Must come before the closing edtPersonnelIDChange, because intoEdit refuses while this is
    // false.
    m_found = true;
    const auto v = [set](const char* f) { return set->value(QLatin1String(f)); };
    setBox(QStringLiteral("edtTrainGroupID"), v("TrainGroupId"));
    setBox(QStringLiteral("edtTrainGroupName"), v("TrainGroupName"));
    setBox(QStringLiteral("edtPostID"), v("Postid"));
    setBox(QStringLiteral("edtPostName"), v("PostName"));
    if (m_teaching) {
        setBox(QStringLiteral("edtFieldID"), v("TrainFieldId"));
        setBox(QStringLiteral("edtFieldName"), v("TrainFieldName"));
    }
    setBox(QStringLiteral("edtPersonnelID"), v("PersonId"));
    setBox(QStringLiteral("edtPersonnelName"), v("PersonName"));
    setBox(QStringLiteral("edtNeedHours"), m_teaching ? needHours : v("NeedHours"));
    setBox(QStringLiteral("edtNeedPerson"), m_teaching ? QVariant() : v("NeedPerson"));
    setBox(QStringLiteral("edtHoursTypeID"), v("TrainTypeId"));
    setBox(QStringLiteral("edtHoursTypeName"), v("TrainTypeName"));
    setBox(QStringLiteral("edtHours"), v("Hours"));
    setQuietly(QStringLiteral("edtStartDate"), dayText(v("FromDate")));
    setQuietly(QStringLiteral("edtEndDate"), dayText(v("ThruDate")));
    setBox(QStringLiteral("edtEmployeeStatusID"), v("EmployeeStatusId"));
    setBox(QStringLiteral("edtEmployeeStatusName"), v("EmployeeStatusName"));
    setBox(QStringLiteral("edttovrastatusid"), v("TovraStatusId"));
    setBox(QStringLiteral("edttovrastatusname"), v("TovraStatusName"));
    // Filling counts as a change.
    edtPersonnelIDChange();
    return true;
}

// Looks up no record. Setting m_found lets typing and picks change whichever record the data set
// stands on, so the caller must have placed it first.
void TChartRowPanel::showGroup(const QVariant& id, const QVariant& name, const QVariant& needHours)
{
    clearBoxes();
    setBox(QStringLiteral("edtTrainGroupID"), id);
    setBox(QStringLiteral("edtTrainGroupName"), name);
    setBox(QStringLiteral("edtNeedHours"), needHours);
    m_found = true;
}

// Tells whether changes may go into the row, opening it when needed. A data set that is already
// editing passes before mayEdit is asked, so permission is checked only on the way in. An unset
// mayEdit counts as consent, and an empty data set has no record to open.
bool TChartRowPanel::intoEdit()
{
    DataSet* set = w.set();
    if (!set || !m_found) return false;
    if (set->isEditing()) return true;
    if (w.mayEdit && !w.mayEdit()) return false;
    if (set->isEmpty()) return false;
    return w.guarded([set] { set->edit(); });
}

void TChartRowPanel::edtPersonnelIDChange()
{
    // A panel whose row was not found changes no row.
    intoEdit();
}

// Does nothing unless the data set is already editing. pick and pickDate call intoEdit first; the
// exit handlers rely on the typing having done so.
void TChartRowPanel::write(const QString& field, const QVariant& value)
{
    DataSet* set = w.set();
    if (!set || !set->isEditing()) return;
    w.guarded([&] { setField(*set, field, value); });
}

// Looks up the name for a typed code and stores both in the row. Text that is no number or matches
// nothing clears the row's two fields and both boxes: "12a" gives no code, so no lookup runs and
// the empty result leads there. "12" with a match writes 12 and its name.
void TChartRowPanel::codeExit(const QString& codeBox, const QString& nameBox, const QString& sql,
                              const QString& codeField, const QString& nameField)
{
    const QString text = m_boxes.value(codeBox)->text();
    const bool person = codeBox == QLatin1String("edtPersonnelID");
    if (text.trimmed().isEmpty()) {
        // An emptied person box clears only PersonName and leaves PersonId in the row; for the
        // other codes both fields become null.
        if (!person) write(codeField, QVariant());
        write(nameField, QVariant());
        setQuietly(nameBox, QString());
        return;
    }
    const std::optional<qint64> code = codeOf(text);
    db::Rows r;
    // A failing lookup says so and leaves the row and the boxes as they are.
    if (code && !w.guarded([&] {
            if (!person || !w.personName) {
                r = a.query(sql, {*code});
                return;
            }
            // The name is wrapped as a result of one column, without a row when it is null, so the
            // steps below treat it like the answer of the query.
            const QVariant name = w.personName(*code);
            r.columns = {QStringLiteral("fullname")};
            if (!name.isNull()) r.values << QVariantList{name};
        }))
        return;
    if (r.isEmpty()) {
        write(codeField, QVariant());
        write(nameField, QVariant());
        setQuietly(codeBox, QString());
        setQuietly(nameBox, QString());
        return;
    }
    write(codeField, *code);
    write(nameField, r.first());
    setQuietly(nameBox, textOf(r.first()));
}

void TChartRowPanel::edtPersonnelIDExit()
{
    codeExit(QStringLiteral("edtPersonnelID"), QStringLiteral("edtPersonnelName"),
             QStringLiteral("SELECT fullname FROM b_personnels_v WHERE code = ?"),
             QStringLiteral("PersonId"), QStringLiteral("PersonName"));
}

void TChartRowPanel::edtHoursTypeIDExit()
{
    codeExit(QStringLiteral("edtHoursTypeID"), QStringLiteral("edtHoursTypeName"),
             QStringLiteral("SELECT name FROM b_train_hour_types WHERE id = ?"),
             QStringLiteral("TrainTypeId"), QStringLiteral("TrainTypeName"));
}

void TChartRowPanel::edtEmployeeStatusIDExit()
{
    codeExit(QStringLiteral("edtEmployeeStatusID"), QStringLiteral("edtEmployeeStatusName"),
             QStringLiteral("SELECT name FROM b_employee_states WHERE id = ?"),
             QStringLiteral("EmployeeStatusId"), QStringLiteral("EmployeeStatusName"));
}

void TChartRowPanel::edttovrastatusidExit()
{
    codeExit(QStringLiteral("edttovrastatusid"), QStringLiteral("edttovrastatusname"),
             QStringLiteral("SELECT name FROM b_tovra_states WHERE id = ?"),
             QStringLiteral("TovraStatusId"), QStringLiteral("TovraStatusName"));
}

void TChartRowPanel::edtPostIDExit()
{
    codeExit(QStringLiteral("edtPostID"), QStringLiteral("edtPostName"),
             QStringLiteral("SELECT name FROM al_organ_posts WHERE id = ?"),
             QStringLiteral("Postid"), QStringLiteral("PostName"));
}

// Unlike codeExit, this also moves the row to the field's group, as one join returns the field
// name, group id and group name. Blank, non-numeric and unknown codes all end in the empty branch,
// which nulls the field but leaves TrainGroupId and TrainGroupName as they were.
void TChartRowPanel::edtFieldIDExit()
{
    const QString text = m_boxes.value(QStringLiteral("edtFieldID"))->text();
    const std::optional<qint64> code = codeOf(text);
    db::Rows r;
    if (code && !w.guarded([&] {
            r = a.query(QStringLiteral("SELECT tf.name, tg.id, tg.name FROM al_train_groups tg "
                                       "INNER JOIN al_train_fields tf ON tf.train_group_id = "
                                       "tg.id WHERE tf.id = ?"),
                        {*code});
        }))
        return;
    if (r.isEmpty()) {
        write(QStringLiteral("TrainFieldId"), QVariant());
        write(QStringLiteral("TrainFieldName"), QVariant());
        if (!text.trimmed().isEmpty()) setQuietly(QStringLiteral("edtFieldID"), QString());
        setQuietly(QStringLiteral("edtFieldName"), QString());
        return;
    }
    write(QStringLiteral("TrainFieldId"), *code);
    write(QStringLiteral("TrainFieldName"), r.value(0, 0));
    write(QStringLiteral("TrainGroupId"), r.value(0, 1));
    write(QStringLiteral("TrainGroupName"), r.value(0, 2));
    setQuietly(QStringLiteral("edtFieldName"), textOf(r.value(0, 0)));
}

// Stores the code and name of a list entry in the row and the boxes. An empty key or "0" counts as
// no choice, and intoEdit comes after that test, so such a result does not open the row. If
// editing is refused, the choice is dropped before a box changes.
void TChartRowPanel::pick(const letters::LookupPick& list, const QString& displayField,
                          const QString& codeBox, const QString& nameBox, const QString& codeField,
                          const QString& nameField)
{
    if (!list.list) return;
    const QString key = letters::pickFromList(this, list);
    if (key.isEmpty() || key == QLatin1String("0")) return;
    if (!intoEdit()) return;
    QVariant shown;
    // Only the key comes back from the list, so the name is searched in the list's own records. If
    // either column is missing, its index is negative, the loop does not run and the name is
    // stored as null.
    const int fKey = list.list->fieldIndex(list.listKey);
    const int fShown = list.list->fieldIndex(displayField);
    for (int i = 0; fKey >= 0 && fShown >= 0 && i < list.list->recordCount(); ++i)
        if (list.list->value(i, fKey).toString() == key) {
            shown = list.list->value(i, fShown);
            break;
        }
    write(codeField, key.toLongLong());
    write(nameField, shown);
    setQuietly(codeBox, key);
    setQuietly(nameBox, textOf(shown));
}

void TChartRowPanel::edtPersonnelIDClickBtn()
{
    pick(w.persons, QStringLiteral("lastname"), QStringLiteral("edtPersonnelID"),
         QStringLiteral("edtPersonnelName"), QStringLiteral("PersonId"),
         QStringLiteral("PersonName"));
}

void TChartRowPanel::edtHoursTypeIDClickBtn()
{
    pick(w.hourTypes, QStringLiteral("name"), QStringLiteral("edtHoursTypeID"),
         QStringLiteral("edtHoursTypeName"), QStringLiteral("TrainTypeId"),
         QStringLiteral("TrainTypeName"));
}

void TChartRowPanel::edtEmployeeStatusIDClickBtn()
{
    pick(w.payStates, QStringLiteral("name"), QStringLiteral("edtEmployeeStatusID"),
         QStringLiteral("edtEmployeeStatusName"), QStringLiteral("EmployeeStatusId"),
         QStringLiteral("EmployeeStatusName"));
}

void TChartRowPanel::edttovrastatusidClickBtn()
{
    pick(w.tovraStates, QStringLiteral("name"), QStringLiteral("edttovrastatusid"),
         QStringLiteral("edttovrastatusname"), QStringLiteral("TovraStatusId"),
         QStringLiteral("TovraStatusName"));
}

void TChartRowPanel::edtPostIDClickBtn()
{
    pick(w.posts, QStringLiteral("name"), QStringLiteral("edtPostID"),
         QStringLiteral("edtPostName"), QStringLiteral("Postid"), QStringLiteral("PostName"));
}

// The group follows the field here too. pick returns nothing, so the field is read from the row
// afterwards: with field 12 in a row being edited, the group of 12 is written even if the list
// gave no choice.
void TChartRowPanel::edtFieldIDClickBtn()
{
    DataSet* set = w.set();
    pick(w.fields, QStringLiteral("name"), QStringLiteral("edtFieldID"),
         QStringLiteral("edtFieldName"), QStringLiteral("TrainFieldId"),
         QStringLiteral("TrainFieldName"));
    if (!set || !set->isEditing()) return;
    const QVariant field = set->value(QStringLiteral("TrainFieldId"));
    if (field.isNull()) return;
    db::Rows r;
    if (!w.guarded([&] {
            r = a.query(
                QStringLiteral("SELECT tg.id, tg.name FROM al_train_groups tg INNER JOIN "
                               "al_train_fields tf ON tf.train_group_id = tg.id WHERE tf.id = ?"),
                {field.toLongLong()});
        }))
        return;
    if (r.isEmpty()) return;
    write(QStringLiteral("TrainGroupId"), r.value(0, 0));
    write(QStringLiteral("TrainGroupName"), r.value(0, 1));
}

// An empty PickedJalaliDate ends this before the row is touched. Otherwise the field gets the
// Gregorian day and the box the Jalali text, which BitBtn1Click converts and writes once more.
void TChartRowPanel::pickDate(const QString& box, const QString& field)
{
    Tcalendarfrm calendar(this);
    calendar.PrepareCalendar();
    calendar.exec();
    if (calendar.PickedJalaliDate.isEmpty()) return;
    if (!intoEdit()) return;
    write(field, dayOf(calendar.PickedJalaliDate));
    setQuietly(box, calendar.PickedJalaliDate);
}

void TChartRowPanel::edtStartDateClickBtn()
{
    pickDate(QStringLiteral("edtStartDate"), QStringLiteral("FromDate"));
}

void TChartRowPanel::edtEndDateClickBtn()
{
    pickDate(QStringLiteral("edtEndDate"), QStringLiteral("ThruDate"));
}

// Writes the hours and both dates from the boxes, then posts; codes and names are already in the
// row from their exits and picks. It returns false and leaves the panel open when the hours are
// not a whole number or the guarded write fails.
bool TChartRowPanel::BitBtn1Click()
{
    DataSet* set = w.set();
    const bool editing =
        set && (m_teaching ? set->isEditing() : set->state() == DataSetState::Edit);
    if (editing) {
        const QString hoursText = m_boxes.value(QStringLiteral("edtHours"))->text().trimmed();
        QVariant hours;
        // Blank hours are stored as null. "24" gives 24, while "2.5" fails the conversion and
        // stops before a field is written.
        if (!hoursText.isEmpty()) {
            bool ok = false;
            const qint64 n = hoursText.toLongLong(&ok);
            if (!ok) {
                if (m_teaching)
                    PersianMessageDlg(QStringLiteral(" ساعات تدريس مشخص نشده است "),
                                      MsgDlgType::Error, MsgDlgButton::OK, 0, false,
                                      QStringLiteral("خطا"));
                else
                    PersianMessageDlg(QStringLiteral("ساعت ابلاغ بايد عددي صحيح باشد"),
                                      MsgDlgType::Error, MsgDlgButton::OK, 0, false,
                                      QStringLiteral("خطا"));
                return false;
            }
            hours = n;
        }
        const bool posted = w.guarded([&] {
            setField(*set, QStringLiteral("Hours"), hours);
            setField(*set, QStringLiteral("FromDate"),
                     dayOf(m_boxes.value(QStringLiteral("edtStartDate"))->text()));
            setField(*set, QStringLiteral("ThruDate"),
                     dayOf(m_boxes.value(QStringLiteral("edtEndDate"))->text()));
            set->post();
        });
        if (!posted) return false;
    }
    hide();
    // Reset so that intoEdit refuses until fillFromBox or showGroup sets it again. confirmed comes
    // last, so a callback that fills and shows the panel anew is not undone here.
    m_found = false;
    if (w.confirmed) w.confirmed();
    return true;
}

// Cancelling the edit also drops the codes and names that exits and picks had already written to
// the row. The boxes keep their text until the next fill, and the editing test is the one
// BitBtn1Click uses.
void TChartRowPanel::BitBtn2Click()
{
    DataSet* set = w.set();
    const bool editing =
        set && (m_teaching ? set->isEditing() : set->state() == DataSetState::Edit);
    if (editing) set->cancel();
    hide();
    m_found = false;
    if (w.cancelled) w.cancelled();
}

} // namespace need
