/*
 * Asks for the conditions that choose letters and turns them into an SQL condition. build creates
 * the controls under fixed object names, and openLookups, criteria and the accessors find them
 * again by those names, so a name must be changed everywhere at once. ExecuteSignFilter is the
 * entry point: it fills the lookups, runs the dialog and builds the condition from what was
 * entered. The select button goes through confirm, which keeps the dialog open while the criteria
 * have errors.
 */
#include "letters/select_sign_form.h"

#include "core/region_scope.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "widgets/keyboard_layout.h"
#include "widgets/persian_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace letters
{

namespace
{

// The position in this list is the value stored in the criteria, 0 to 2, so reordering the texts
// would change what a choice means.
const QStringList kOrgSexes = {QStringLiteral("پسرانه "), QStringLiteral("دخترانه"),
                               QStringLiteral("مختلط")};

} // namespace

// No query runs here; the lookup boxes hold just their blank entry until ExecuteSignFilter opens
// them.
TSelectSignFrm::TSelectSignFrm(db::Connection& a, int regionId, int dataRegion, QWidget* parent)
    : QDialog(parent), m_a(a), m_regionId(regionId), m_dataRegion(dataRegion)
{
    setWindowTitle(QStringLiteral("انتخاب ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    build();
}

// The object name is what edit() searches for, and the dialog as parent makes the field findable
// before it is in a layout.
QLineEdit* TSelectSignFrm::addEdit(const QString& name)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
}

// The blank first entry carries -1 because 0 is a real choice. Entry i sits at index i + 1 with
// data i: for the sex list, the second text is at index 2 and gives 1.
QComboBox* TSelectSignFrm::addList(const QString& name, const QStringList& items)
{
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setMinimumWidth(180);
    c->addItem(QString(), -1);
    for (int i = 0; i < items.size(); ++i)
        c->addItem(items[i], i);
    return c;
}

// Here the blank entry carries 0, meaning no choice, and fillLookup adds rows with their ids after
// it.
QComboBox* TSelectSignFrm::addLookup(const QString& name)
{
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setMinimumWidth(180);
    c->addItem(QString(), 0);
    return c;
}

void TSelectSignFrm::build()
{
    auto* person = new QGroupBox(QStringLiteral("شرط روي پرسنل"), this);
    auto* pf = new QFormLayout(person);
    // Puts two fields on one form row, the second with its own label between them, as the from and
    // to ranges need.
    auto pair = [&](QFormLayout* f, const QString& l1, QWidget* w1, const QString& l2,
                    QWidget* w2) {
        auto* row = new QHBoxLayout;
        row->addWidget(w1);
        row->addWidget(new QLabel(l2, this));
        row->addWidget(w2);
        f->addRow(l1, row);
    };
    pair(pf, QStringLiteral("ش.پرسنلي از"), addEdit(QStringLiteral("codeFrom")),
         QStringLiteral("ش.پ. تا"), addEdit(QStringLiteral("codeTo")));
    pf->addRow(QStringLiteral("شماره ملي"), addEdit(QStringLiteral("nationalNo")));
    // Numeric codes type Latin digits and letters whatever the layout.
    for (const QString& code :
         {QStringLiteral("codeFrom"), QStringLiteral("codeTo"), QStringLiteral("nationalNo")}) {
        edit(code)->setLayoutDirection(Qt::LeftToRight);
        platform::KeyboardLayout::keepLatin(edit(code));
    }
    pf->addRow(QStringLiteral("نام"), addEdit(QStringLiteral("firstName")));
    pf->addRow(QStringLiteral("نام خانوادگي"), addEdit(QStringLiteral("lastName")));
    pf->addRow(QStringLiteral("شماره شناسنامه"), addEdit(QStringLiteral("birthCertNo")));
    pair(pf, QStringLiteral("تاريخ تولد از"), addEdit(QStringLiteral("birthFrom")),
         QStringLiteral("تاريخ تولد تا"), addEdit(QStringLiteral("birthTo")));
    pair(pf, QStringLiteral("سنوات از"), addEdit(QStringLiteral("yearsFrom")),
         QStringLiteral("سنوات تا"), addEdit(QStringLiteral("yearsTo")));
    pf->addRow(QStringLiteral("نوع استخدام"), addLookup(QStringLiteral("employee_type")));
    pf->addRow(QStringLiteral("وضعيت استخدام"), addLookup(QStringLiteral("emp_status")));
    pf->addRow(QStringLiteral("تاهل"), addList(QStringLiteral("marital"),
                                               {QStringLiteral("مجرد"), QStringLiteral("متاهل"),
                                                QStringLiteral("معيل"), QStringLiteral("متکفل")}));
    pf->addRow(QStringLiteral("جنسيت"),
               addList(QStringLiteral("sex"), {QStringLiteral("مرد"), QStringLiteral("زن")}));
    // The first text, "no rank", is a choice of its own with value 0, distinct from the blank
    // entry's -1, which leaves the rank open.
    pf->addRow(
        QStringLiteral("رتبه کارشناس"),
        addList(QStringLiteral("expertRank"),
                {QStringLiteral("(بدون رتبه)"), QStringLiteral("مقدماتي"), QStringLiteral("پايه"),
                 QStringLiteral("ارشد"), QStringLiteral("خبره"), QStringLiteral("عالي")}));
    m_employed = new QCheckBox(QStringLiteral("شاغل"), this);
    m_employed->setObjectName(QStringLiteral("employed"));
    pf->addRow(QString(), m_employed);

    // Builds the same six conditions twice, for the letter head with an empty suffix and for its
    // detail rows with "2". The suffix goes into each object name, giving org_id and org_id2, and
    // also picks the captions.
    auto group = [&](const QString& title, const QString& suffix, const QString& postTitle) {
        auto* g = new QGroupBox(title, this);
        auto* f = new QFormLayout(g);
        f->addRow(QStringLiteral("واحد سازماني"), addLookup(QStringLiteral("org_id") + suffix));
        f->addRow(postTitle, addLookup(QStringLiteral("post_id") + suffix));
        f->addRow(suffix.isEmpty() ? QStringLiteral("جنسيت واحد اصلي")
                                   : QStringLiteral("جنسيت واحد"),
                  addList(QStringLiteral("orgSex") + suffix, kOrgSexes));
        f->addRow(QStringLiteral("دوره تحصيلي"), addLookup(QStringLiteral("section_id") + suffix));
        f->addRow(suffix.isEmpty() ? QStringLiteral("گروه تدريس اصلي")
                                   : QStringLiteral("گروه تدريس"),
                  addLookup(QStringLiteral("train_group_id") + suffix));
        f->addRow(QStringLiteral("رشته تدريس"),
                  addLookup(QStringLiteral("train_field_id") + suffix));
        return g;
    };
    auto* head =
        group(QStringLiteral("شرط روي سربرگ ابلاغ"), QString(), QStringLiteral("پست اصلي"));
    auto* rows =
        group(QStringLiteral("شرط روي جزييات ابلاغ"), QStringLiteral("2"), QStringLiteral("پست "));

    auto* ok = new QPushButton(QStringLiteral("انتخاب"), this);
    ok->setObjectName(QStringLiteral("btnSelect"));
    // Enter presses this button, so it confirms from the edit fields too.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* clear = new QPushButton(QStringLiteral("خالي کردن شرط ها(F10)"), this);
    clear->setObjectName(QStringLiteral("btnClear"));
    connect(ok, &QPushButton::clicked, this, &TSelectSignFrm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear, &QPushButton::clicked, this, &TSelectSignFrm::clearCriteria);

    auto* right = new QVBoxLayout;
    right->addWidget(head);
    right->addWidget(rows);
    auto* groups = new QHBoxLayout;
    groups->addWidget(person);
    groups->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(clear);
    auto* main = new QVBoxLayout(this);
    main->addLayout(groups);
    main->addLayout(buttons);
}

// Gives null for a name that build did not create; the callers here use the result unchecked, so
// their names must match exactly.
QLineEdit* TSelectSignFrm::edit(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

QComboBox* TSelectSignFrm::combo(const QString& name) const
{
    return findChild<QComboBox*>(name);
}

// The query must return columns called id and name. Errors are caught for each box separately, so
// one failed lookup does not stop the others from filling.
void TSelectSignFrm::fillLookup(QComboBox* box, const QString& sql, const QVariantList& params)
{
    try {
        const db::Rows rows = m_a.query(sql, params);
        for (int i = 0; i < rows.size(); ++i)
            box->addItem(rows[i].text(QStringLiteral("name")), rows[i][QStringLiteral("id")]);
    } catch (const db::DbError& e) {
        // the list stays empty, and the user is told why
        ShowMessageWithDetails(db::FormatDbErrorText(m_a, e.text()), e.text());
    }
}

void TSelectSignFrm::openLookups()
{
    // The lookups are read once per dialog; a later run would otherwise append the same rows
    // again.
    if (m_lookupsOpen) return;
    m_lookupsOpen = true;
    // A post whose isactive is null counts as active.
    const QString posts = QStringLiteral(
        "SELECT id, name FROM al_organ_posts WHERE COALESCE(isactive, 1) <> 0 ORDER BY id");
    // Units with a null or zero destroy_types_id are kept. The text stops before ORDER BY because
    // the two uses below add different region conditions.
    const QString orgs =
        QStringLiteral("SELECT id, name FROM b_orgs WHERE COALESCE(destroy_types_id, 0) = 0");
    for (const QString& s : {QString(), QStringLiteral("2")}) {
        fillLookup(combo(QStringLiteral("post_id") + s), posts);
        fillLookup(combo(QStringLiteral("train_group_id") + s),
                   QStringLiteral("SELECT id, name FROM al_train_groups ORDER BY id"));
        fillLookup(combo(QStringLiteral("train_field_id") + s),
                   QStringLiteral("SELECT id, name FROM al_train_fields ORDER BY id"));
        fillLookup(combo(QStringLiteral("section_id") + s),
                   QStringLiteral("SELECT id, name FROM al_sections ORDER BY id"));
    }
    // The head's unit list is limited to the region in m_regionId, while the rows' list further
    // down follows m_dataRegion.
    fillLookup(combo(QStringLiteral("org_id")),
               orgs + QStringLiteral(" AND region_id = ? ORDER BY id"), {m_regionId});
    // Supplies the region condition and its values for b_orgs; when it is not limited, no
    // condition is added.
    const foundation::RegionRows kept(m_a, QStringLiteral("b_orgs"), m_dataRegion);
    fillLookup(combo(QStringLiteral("org_id2")),
               orgs + (kept.limited() ? QStringLiteral(" AND ") + kept.condition() : QString()) +
                   QStringLiteral(" ORDER BY id"),
               kept.values());
    fillLookup(combo(QStringLiteral("employee_type")),
               QStringLiteral("SELECT * FROM b_employee_types"));
    fillLookup(combo(QStringLiteral("emp_status")),
               QStringLiteral("SELECT * FROM p_employee_types"));
}

// Reads the controls as they stand, without trimming or checking; confirm has validateSignFilter
// judge the result.
SignFilterCriteria TSelectSignFrm::criteria() const
{
    SignFilterCriteria c;
    auto t = [&](const char* n) { return edit(QLatin1String(n))->text(); };
    // Blank gives 0. Ids are read as 64-bit and the unit ids stay so, while the others are
    // narrowed to int.
    auto id = [&](const char* n) { return combo(QLatin1String(n))->currentData().toLongLong(); };
    // Blank gives -1 here, since these lists number their texts from 0.
    auto pos = [&](const char* n) { return combo(QLatin1String(n))->currentData().toInt(); };
    c.codeFrom = t("codeFrom");
    c.codeTo = t("codeTo");
    c.nationalNo = t("nationalNo");
    c.firstName = t("firstName");
    c.lastName = t("lastName");
    c.birthCertNo = t("birthCertNo");
    c.birthFrom = t("birthFrom");
    c.birthTo = t("birthTo");
    c.yearsFrom = t("yearsFrom");
    c.yearsTo = t("yearsTo");
    c.employeeType = int(id("employee_type"));
    c.empStatus = int(id("emp_status"));
    c.marital = pos("marital");
    c.sex = pos("sex");
    c.expertRank = pos("expertRank");
    c.employed = m_employed->isChecked();
    c.orgId = id("org_id");
    c.postId = int(id("post_id"));
    c.orgSex = pos("orgSex");
    c.sectionId = int(id("section_id"));
    c.trainGroupId = int(id("train_group_id"));
    c.trainFieldId = int(id("train_field_id"));
    c.orgId2 = id("org_id2");
    c.postId2 = int(id("post_id2"));
    c.orgSex2 = pos("orgSex2");
    c.sectionId2 = int(id("section_id2"));
    c.trainGroupId2 = int(id("train_group_id2"));
    c.trainFieldId2 = int(id("train_field_id2"));
    return c;
}

void TSelectSignFrm::clearCriteria()
{
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->clear();
    // Index 0 is the blank entry in each box, so this returns lookups to 0 and fixed lists to -1.
    for (QComboBox* c : findChildren<QComboBox*>())
        c->setCurrentIndex(0);
    m_employed->setChecked(false);
}

// Shows the errors one after another, and the dialog stays open with the entries intact so they
// can be corrected.
void TSelectSignFrm::confirm()
{
    const QStringList errors = validateSignFilter(criteria());
    for (const QString& e : errors)
        ShowPersianMessage(e);
    if (errors.isEmpty()) accept();
}

// Returns false on cancel, with the condition left empty. The controls keep their contents between
// runs of the same dialog object, so a second run starts from the earlier entries.
bool TSelectSignFrm::ExecuteSignFilter(SqlCondition& condition)
{
    openLookups();
    // Cleared before the dialog runs, so a cancel cannot leave the caller with an older condition.
    condition = SqlCondition();
    if (exec() != QDialog::Accepted) return false;
    condition = buildSignFilter(criteria());
    return true;
}

void TSelectSignFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    edit(QStringLiteral("codeFrom"))->setFocus();
    // When the program's first argument is InsertDB, the dialog confirms itself a second after
    // being shown, unless it was closed meanwhile. Passing this as context drops the call if the
    // dialog is destroyed first.
    QTimer::singleShot(1000, this, [this] {
        const QStringList args = QCoreApplication::arguments();
        // Argument 0 is the program itself, so the first real argument is at 1 and the size has to
        // be checked before reading it.
        if (isVisible() && args.size() > 1 && args.at(1) == QLatin1String("InsertDB")) confirm();
    });
}

void TSelectSignFrm::keyPressEvent(QKeyEvent* event)
{
    // F10 does the same as the clear button and goes no further. Other keys pass to QDialog, which
    // handles Enter and Escape.
    if (event->key() == Qt::Key_F10) {
        clearCriteria();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace letters
