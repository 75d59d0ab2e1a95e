/*
 * Runs the letter wizard's form: pickers at the top, an editable grid below and a button that
 * saves. Choosing a region refills the unit and person lists, and choosing a template loads its
 * rows into m_rows. m_rows holds the data and the grid only shows it: an edit or a pick changes
 * the row first and showRow then redraws it, with m_showing keeping that redraw from counting as
 * an edit. The continue button gathers the picks into one WizardHeader, has the rows checked and
 * only then saves; row errors of both steps go through m_errors to the same dialog.
 */
#include "letters/sign_wizard_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/edit_mask.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "db/parameters.h"
#include "letters/letter_checks.h"
#include "letters/sign_rule_errors_form.h"
#include "platform/jalali.h"
#include "widgets/data_prompts.h"
#include "widgets/grid_tools.h"
#include "widgets/lookup_combo.h"
#include "widgets/persian_dialogs.h"
#include "widgets/text_length_limit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace letters
{

namespace
{
using Col = TFrmSignificationWizard2::Column;

// In Column order: the constructor uses these as headings and pickCell hands the entry of the
// clicked column to the search dialog, so a new column needs its title at the same position.
const char16_t* const kTitles[] = {
    u"كد پست",          u"عنوان پست",     u"كد رشته تدريس", u"عنوان رشته تدريس", u"كد نوع ساعت",
    u"عنوان نوع ساعت",  u"ساعت",          u"از تاريخ",      u"تا تاريخ",         u"وضعيت در حقوق",
    u"وضعيت در پرسنلي", u"وضعيت در كلوپا"};

// The code lists of the name columns, in WizardList order.
constexpr int kListCount = 6;

// Meant for name columns alone: the default branch answers TovraStates for whatever is not listed,
// so pickCell asks isNameColumn first.
WizardList listOfColumn(int column)
{
    switch (column) {
    case Col::PostName:
        return WizardList::Posts;
    case Col::FieldName:
        return WizardList::Fields;
    case Col::TypeName:
        return WizardList::HourTypes;
    case Col::HokmName:
        return WizardList::PayStates;
    case Col::PersoneliName:
        return WizardList::PersoneliStates;
    default:
        return WizardList::TovraStates;
    }
}

// These cells are read-only in the grid and open the search dialog instead. The three states have
// no code column of their own, so in this form they change only through that dialog.
bool isNameColumn(int column)
{
    return column == Col::PostName || column == Col::FieldName || column == Col::TypeName ||
           column == Col::HokmName || column == Col::PersoneliName || column == Col::TovraName;
}

// Null stands for no code: " 12 " gives 12, while an empty cell or "12a" gives null, which clears
// the value in the row instead of raising an error.
QVariant codeOf(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant();
}

QDate dateOf(const QString& text)
{
    const auto d = typedJalaliDate(text.trimmed());
    return d ? *d : QDate();
}

QString jalali(const QDate& d)
{
    return d.isValid() ? DateTimeToJalali(d) : QString();
}
} // namespace

TFrmSignificationWizard2::TFrmSignificationWizard2(db::Connection& a,
                                                   const foundation::Session& session,
                                                   QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session)
{
    setObjectName(QStringLiteral("FrmSignificationWizard2"));
    setWindowTitle(QStringLiteral("انتخاب نمونه ابلاغ و تطبيق داده"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1100, 600);

    auto* main = new QVBoxLayout(this);
    auto* pickers = new QGridLayout;
    buildPickers(pickers);
    main->addLayout(pickers);

    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("GrdRows"));
    QStringList titles;
    for (const char16_t* t : kTitles)
        titles << QString::fromUtf16(t);
    m_grid->setHorizontalHeaderLabels(titles);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setToolTip(QStringLiteral("براي انتخاب عنوان يا تاريخ، روي خانه آن دوبار كليك "
                                      "كنيد يا كليد F11 را بزنيد"));
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableWidget::cellChanged, this,
            [this](int row, int column) { cellEdited(row, column); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { pickCell(row, column); });
    main->addWidget(m_grid, 1);

    auto* buttons = new QHBoxLayout;
    m_continue = new QPushButton(QStringLiteral("ادامه"), this);
    m_continue->setObjectName(QStringLiteral("btnContinue"));
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_continue, &QPushButton::clicked, this, [this] { continueClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->close();
        else
            close();
    });
    buttons->addStretch();
    buttons->addWidget(m_continue);
    buttons->addWidget(m_cancel);
    main->addLayout(buttons);

    // The position in m_codes is the WizardList value, so kListCount, the array size and the enum
    // have to grow together.
    for (int l = 0; l < kListCount; ++l) {
        m_codes[l] = new DataSet(a, this);
        m_codes[l]->setReadOnly(true);
    }
    // Comes last because the region preset in openLists fires a picker signal, whose handler uses
    // the pickers and data sets created above.
    dataprompts::runGuarded(this, m_a, [this] { openLists(); });
}

TFrmSignificationWizard2::~TFrmSignificationWizard2() = default;

void TFrmSignificationWizard2::buildPickers(QGridLayout* grid)
{
    const char16_t* labels[] = {u"سال تحصيلي:", u"منطقه:", u"واحد سازماني:", u"پرسنل:",
                                u"نمونه ابلاغ:"};
    const char* names[] = {"LcbYear", "LcbRegion", "LcbOrg", "LcbPersonnel", "LcbTemplate"};
    for (int p = 0; p < PickerCount; ++p) {
        m_lists[p] = new DataSet(m_a, this);
        m_lists[p]->setReadOnly(true);
        m_pickers[p] = new TFarsiADODBLookupComboBox(this);
        m_pickers[p]->setObjectName(QLatin1String(names[p]));
        m_pickers[p]->setNullValueKey(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
        // Three pickers go down each half of the grid, label and field side by side: Person is 3,
        // so it gets row 0 with its label in column 2 and its field in column 3. Template, at 4,
        // lands in row 1, which leaves row 2 of that half for the letter number.
        grid->addWidget(new QLabel(QString::fromUtf16(labels[p]), this), p % 3, (p / 3) * 2);
        grid->addWidget(m_pickers[p], p % 3, (p / 3) * 2 + 1);
    }
    m_letterNo = new QLineEdit(this);
    m_letterNo->setObjectName(QStringLiteral("EdtLetterNo"));
    // The stored number carries a trailing blank.
    limitTextToColumn(m_letterNo, m_a, QStringLiteral("b_significations_head"),
                      QStringLiteral("letterno"), 1);
    m_letterDate = new QLineEdit(this);
    m_letterDate->setObjectName(QStringLiteral("EdtLetterDate"));
    m_letterDate->setInputMask(parseEditMask(QStringLiteral("!0000/99/99;1;_")).qtInputMask);
    m_letterDate->setLayoutDirection(Qt::LeftToRight);
    m_letterDate->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_letterDate->setMaximumWidth(110);
    grid->addWidget(new QLabel(QStringLiteral("شماره نامه:"), this), 2, 2);
    grid->addWidget(m_letterNo, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("تاريخ نامه:"), this), 3, 0);
    auto* date = new QHBoxLayout;
    date->addWidget(m_letterDate);
    date->addStretch();
    grid->addLayout(date, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    connect(m_pickers[Region]->binding(), &LookupBinding::keyValueChanged, this,
            [this] { regionChosen(); });
    connect(m_pickers[Template]->binding(), &LookupBinding::keyValueChanged, this,
            [this] { templateChosen(); });
}

void TFrmSignificationWizard2::openLists()
{
    const auto open = [this](Picker p, const QString& sql, const QString& key, const QString& shown,
                             const QVariantList& params = {}) {
        m_lists[p]->close();
        m_lists[p]->setSql(sql, params);
        m_lists[p]->open();
        m_pickers[p]->setListSource(m_lists[p]);
        m_pickers[p]->setKeyField(key);
        m_pickers[p]->setListField(shown);
    };
    open(Year, QStringLiteral("SELECT * FROM al_education_years ORDER BY id"), QStringLiteral("id"),
         QStringLiteral("name"));
    // A region's user issues letters of its own region only.
    const int own = wizardRegionFor(m_a, m_session);
    // 0 means that the session is not tied to a region: the whole list is offered and the picker
    // stays enabled. Otherwise the list holds that one region and the picker is locked.
    // saveWizardLetter tests the region again.
    if (own == 0)
        open(Region, QStringLiteral("SELECT * FROM b_regions ORDER BY code"),
             QStringLiteral("code"), QStringLiteral("name"));
    else
        open(Region, QStringLiteral("SELECT * FROM b_regions WHERE code = ?"),
             QStringLiteral("code"), QStringLiteral("name"), {own});
    m_pickers[Region]->setEnabled(own == 0);
    // A query without rows still brings its columns, so the unit and person pickers can be bound
    // now and stay empty until regionChosen gives them real lists.
    open(Unit, QStringLiteral("SELECT id, name FROM b_orgs WHERE 1 = 0"), QStringLiteral("id"),
         QStringLiteral("name"));
    open(Person, QStringLiteral("SELECT * FROM b_personnels_v WHERE 1 = 0"), QStringLiteral("code"),
         QStringLiteral("fullname"));
    open(Template, QStringLiteral("SELECT * FROM b_sign_templates ORDER BY id"),
         QStringLiteral("id"), QStringLiteral("name"));
    for (int l = 0; l < kListCount; ++l) {
        m_codes[l]->close();
        m_codes[l]->setSql(
            QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(wizardListTable(WizardList(l))));
        m_codes[l]->open();
    }

    bool ok = false;
    const int year = db::GetParameterValue(m_a, QStringLiteral("THISYEAR")).trimmed().toInt(&ok);
    if (ok && year > 0) m_pickers[Year]->setKeyValue(year);
    // Has to follow the opening of the lists above: the change runs regionChosen, and its results
    // would be overwritten by the empty unit and person queries.
    if (m_session.RegionId > 0) m_pickers[Region]->setKeyValue(m_session.RegionId);
}

void TFrmSignificationWizard2::regionChosen()
{
    const QVariant region = m_pickers[Region]->KeyValue();
    dataprompts::runGuarded(this, m_a, [&] {
        // The old picks go first, since a unit or person of the former region would not be in the
        // new lists and would be refused on saving.
        m_pickers[Unit]->setKeyValue(QVariant());
        m_pickers[Person]->setKeyValue(QVariant());
        // A unit is kept while its destroy_types_id is greater than the session's year id, and an
        // empty one counts as 1000: with year id 20, a unit holding 25 or nothing is listed and
        // one holding 20 is not. Without a region the query asks for -1, which stands for none.
        DataSet* units = m_lists[Unit];
        units->close();
        // The region's active units that are neither dissolved nor split off.
        units->setSql(
            QStringLiteral(
                "SELECT o.id, o.name, "
                "(SELECT s.name FROM b_shift_types s WHERE s.id = o.shift_id) AS shift_name, "
                "(SELECT b.name FROM al_sections b WHERE b.id = o.section_id) AS section_name, "
                "o.section_id FROM b_orgs o WHERE o.active = 1 "
                "AND COALESCE(o.destroy_types_id, 1000) > ? AND COALESCE(o.tajzie, 0) = 0 "
                "AND o.region_id = ? ORDER BY o.name"),
            {m_session.YearId, region.isNull() ? QVariant(-1) : QVariant(region.toInt())});
        units->open();
        m_pickers[Unit]->setListSource(units);
        DataSet* persons = m_lists[Person];
        persons->close();
        persons->setSql(
            QStringLiteral("SELECT * FROM b_personnels_v WHERE region_id = ? ORDER BY code"),
            {region.isNull() ? QVariant(-1) : QVariant(region.toInt())});
        persons->open();
        m_pickers[Person]->setListSource(persons);
    });
}

// A new template replaces the rows together with any edits made to them. Both lists are emptied
// before the query, so if it fails the grid shows no rows rather than those of the former
// template. The start and end dates come from the year picked at this moment.
void TFrmSignificationWizard2::templateChosen()
{
    m_errors.clear();
    m_rows.clear();
    const QVariant id = m_pickers[Template]->KeyValue();
    const QVariant year = m_pickers[Year]->KeyValue();
    dataprompts::runGuarded(this, m_a, [&] { m_rows = templateRows(m_a, id, year); });
    showRows();
}

// The row count comes first because setItem in showRow needs the row to exist already. showRow
// sets and clears m_showing itself, so the flag is not held across the loop.
void TFrmSignificationWizard2::showRows()
{
    m_showing = true;
    m_grid->setRowCount(int(m_rows.size()));
    m_showing = false;
    for (int i = 0; i < m_rows.size(); ++i)
        showRow(i);
}

void TFrmSignificationWizard2::showRow(int row)
{
    const WizardRow& r = m_rows.at(row);
    const QString texts[ColumnCount] = {r.postId.toString(),       r.postName,
                                        r.trainFieldId.toString(), r.trainFieldName,
                                        r.hoursTypeId.toString(),  r.hoursTypeName,
                                        r.hours.toString(),        jalali(r.startDate),
                                        jalali(r.endDate),         r.employeeStatusName,
                                        r.personeliStatusName,     r.tovraStatusName};
    // setItem fires cellChanged; without the flag a redraw would run cellEdited, which redraws the
    // row again. The table deletes the item it replaces, so no pointer to a cell item may be kept
    // across this call.
    m_showing = true;
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        if (isNameColumn(c)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(row, c, item);
    }
    m_showing = false;
}

// Only the search list changes here. A field already in the row stays, even if it belongs to
// another group, and checkWizardRows compares the two groups before saving.
void TFrmSignificationWizard2::postChanged(WizardRow& r)
{
    // The fields on offer follow the post's teaching group.
    DataSet* fields = m_codes[int(WizardList::Fields)];
    fields->close();
    fields->setSql(teachingFieldsSql(postTrainGroup(m_a, r.postId)));
    fields->open();
}

void TFrmSignificationWizard2::cellEdited(int row, int column)
{
    if (m_showing || row < 0 || row >= m_rows.size()) return;
    WizardRow& r = m_rows[row];
    const QString text = m_grid->item(row, column)->text();
    dataprompts::runGuarded(this, m_a, [&] {
        switch (column) {
        case Col::PostId:
            setWizardCode(m_a, r, WizardList::Posts, codeOf(text));
            postChanged(r);
            break;
        case Col::FieldId:
            setWizardCode(m_a, r, WizardList::Fields, codeOf(text));
            break;
        case Col::TypeId:
            setWizardCode(m_a, r, WizardList::HourTypes, codeOf(text));
            break;
        case Col::Hours:
            r.hours = codeOf(text);
            break;
        case Col::StartDate:
            r.startDate = dateOf(text);
            break;
        case Col::EndDate:
            r.endDate = dateOf(text);
            break;
        default:
            return;
        }
    });
    // Runs even when the edit could not be read, so the cell shows what the row now holds: a typed
    // post code brings up its name, and "abc" as hours turns into an empty cell.
    showRow(row);
}

void TFrmSignificationWizard2::pickCell(int row, int column)
{
    if (row < 0 || row >= m_rows.size()) return;
    WizardRow& r = m_rows[row];
    if (column == Col::StartDate || column == Col::EndDate) {
        // The calendar returns a Gregorian date as text, and the row keeps it as a QDate; showRow
        // turns it into Jalali for the grid. Empty text means nothing was picked and the cell
        // keeps its date.
        const QString picked = dataprompts::pickGregorianDate(this);
        if (picked.isEmpty()) return;
        const QDate d = QDate::fromString(picked, QStringLiteral("yyyy/MM/dd"));
        (column == Col::StartDate ? r.startDate : r.endDate) = d;
        showRow(row);
        return;
    }
    if (!isNameColumn(column)) return;
    const WizardList list = listOfColumn(column);
    LookupPick pick{.list = m_codes[int(list)], .listKey = QStringLiteral("id")};
    setCodeListColumns(pick, wizardListTable(list), QString::fromUtf16(kTitles[column]));
    const QString key = pickFromList(this, pick);
    if (key.isEmpty() || key == QLatin1String("0")) return;
    dataprompts::runGuarded(this, m_a, [&] {
        setWizardCode(m_a, r, list, codeOf(key));
        if (list == WizardList::Posts) postChanged(r);
    });
    showRow(row);
}

bool TFrmSignificationWizard2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11) {
        // Without a current cell both numbers are -1, which pickCell refuses. The key is taken
        // either way and does not reach the table.
        pickCell(m_grid->currentRow(), m_grid->currentColumn());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

WizardHeader TFrmSignificationWizard2::header() const
{
    WizardHeader h;
    h.yearId = m_pickers[Year]->KeyValue();
    h.regionId = m_pickers[Region]->KeyValue();
    h.orgId = m_pickers[Unit]->KeyValue();
    h.personnelId = m_pickers[Person]->KeyValue();
    h.letterNo = m_letterNo->text();
    // The masked field returns its separators even when nothing was typed, so the text is tested
    // as a date rather than for being empty. An unfinished date leaves letterDate unset, and
    // checkWizardHeader does not ask for it.
    const QString date = m_letterDate->text();
    if (IsValidJalaliDate(date))
        h.letterDate = QDate::fromString(JalaliToGregorian(date), QStringLiteral("yyyy/MM/dd"));
    return h;
}

void TFrmSignificationWizard2::showRowErrors()
{
    QList<RuleError> list;
    for (const WizardRowError& e : std::as_const(m_errors))
        list.append({QString::number(e.rowNum), e.message});
    TFrmSignCheckRulesErr dialog(list, this, QStringLiteral("شماره رديف"));
    dialog.exec();
}

void TFrmSignificationWizard2::continueClick()
{
    if (PersianMessageDlg(
            QStringLiteral("آيا ابلاغ با مشخصات تعيين شده صادر شود؟"), MsgDlgType::Confirmation,
            MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel) != ModalResult::Yes)
        return;
    const WizardHeader h = header();
    const QString missing = checkWizardHeader(h, int(m_rows.size()));
    if (!missing.isEmpty()) {
        ShowPersianMessage(missing);
        return;
    }
    m_errors.clear();
    // Besides finding errors, this fills trainGroupId in m_rows, which saveWizardLetter stores;
    // saving without this step would use missing or outdated groups.
    if (!dataprompts::runGuarded(this, m_a, [&] { m_errors = checkWizardRows(m_a, h, m_rows); }))
        return;
    if (!m_errors.isEmpty()) {
        showRowErrors();
        return;
    }
    // The transaction has ended, one way or the other, before anything is shown.
    QString failure, details;
    WizardSaved saved;
    try {
        saved = saveWizardLetter(m_a, m_session, h, m_rows);
    } catch (const Abort& e) {
        ShowPersianMessage(e.message());
        return;
    } catch (const db::DbError& e) {
        failure = db::FormatDbErrorText(m_a, e.text());
        details = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        ShowMessageWithDetails(QStringLiteral("ابلاغ ثبت نشد: ") + failure, details);
        return;
    }
    // The save ran but was undone because a letter rule refused a row. The form stays open with
    // its rows, so they can be corrected and sent again.
    if (!saved.ruleErrors.isEmpty()) {
        m_errors = saved.ruleErrors;
        showRowErrors();
        return;
    }
    ShowPersianMessage(QStringLiteral("ابلاغ جديد بر اساس نمونه انتخاب شده ثبت گرديد"));
}

} // namespace letters
