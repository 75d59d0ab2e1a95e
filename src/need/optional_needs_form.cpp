/*
 * Edits two sets of rows for the session's region on two tab pages: units entered under a chosen
 * subject, and the reduced hours of caregivers. Each page binds a DataSet to a grid and a
 * navigator and makes its checks in the set's event handlers, where throwing Abort stops the
 * operation. On the first page the subject decides both the units offered and the rows shown, so
 * changing it reopens both sets. On the second page rows are changed but not added or deleted. A
 * set that fails to open stays closed without a message.
 */
#include "need/optional_needs_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_helpers.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace need
{

namespace
{
// %1 takes one of the two conditions below, put in as text, while the region is bound as a
// parameter.
const QString kUnits = QStringLiteral(
    "SELECT v.id, v.name, o.section_id FROM b_orgs_search_view v INNER JOIN b_orgs o ON o.id = "
    "v.id WHERE o.region_id = ? AND %1 ORDER BY v.id");
// List A (subject 1) and list B (the others).
const QString kListA = QStringLiteral("(o.organ_type_id = 4 OR o.org_types_id = 2)");
// COALESCE keeps the units without an organ type, as NULL NOT IN (...) is not true in SQL and
// would drop them. The lists can overlap: a unit with org_types_id 2 and organ_type_id 7 is in
// both.
const QString kListB = QStringLiteral("COALESCE(o.organ_type_id, 0) NOT IN (4, 22, 23)");

// Callers that go on to use the fields of the set test isActive() first, since a failure is not
// reported to them.
void openQuietly(DataSet& set)
{
    try {
        set.open();
    } catch (const db::DbError&) {
    }
}
} // namespace

TParvareshiMoavenToMorabi::TParvareshiMoavenToMorabi(db::Connection& a,
                                                     const foundation::Session& s, QWidget* parent)
    : QWidget(parent), a(a), s(s), m_units(new DataSet(a, this)), m_unitsA(new DataSet(a, this)),
      m_norms(new DataSet(a, this)), m_caregivers(new DataSet(a, this))
{
    setObjectName(QStringLiteral("ParvareshiMoavenToMorabi"));
    setWindowTitle(QStringLiteral("اعلام نياز هاي اختياري منطقه"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 560);
    auto* v = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    v->addWidget(m_pages);

    // The caregiver rows follow the personnel's relation to a veteran; a failure leaves them.
    try {
        // Called before buildCaregiverPage() opens its list, so that the list shows the rows as
        // this call leaves them.
        a.call(QStringLiteral("sp_moragheb"), {{"@region_id", s.RegionId}});
    } catch (const db::DbError&) {
    }
    buildNormPage();
    buildCaregiverPage();
    m_pages->setCurrentIndex(0);
    // Read once: posts are checked against these limits for as long as the window is open.
    m_limits = readCaregiverLimits(a);
}

// 0 stands for no subject, as when the types could not be loaded. Inserting and posting are both
// refused then.
int TParvareshiMoavenToMorabi::subject() const
{
    return m_subject->currentIndex() < 0 ? 0 : m_subject->currentData().toInt();
}

void TParvareshiMoavenToMorabi::buildNormPage()
{
    auto* page = new QWidget(m_pages);
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("موضوع"), page));
    m_subject = new QComboBox(page);
    m_subject->setObjectName(QStringLiteral("cmbSubject"));
    top->addWidget(m_subject, 1);
    top->addStretch();
    v->addLayout(top);
    m_normGrid = new DataGrid(page);
    m_normGrid->setObjectName(QStringLiteral("NormGrid"));
    v->addWidget(m_normGrid, 1);
    m_normNavigator = new DataNavigator(page);
    v->addWidget(m_normNavigator);
    m_pages->addTab(page, QStringLiteral("اعلام نياز جايگزين "));

    try {
        const db::Rows types = a.query(QStringLiteral(
            "SELECT id, val FROM b_org_norm_type WHERE id IN (1, 2, 4) ORDER BY id"));
        // The id travels as the item's data because it differs from the index: with the types 1, 2
        // and 4 loaded, the third item has index 2 and id 4.
        for (int i = 0; i < types.size(); ++i)
            m_subject->addItem(types.value(i, 1).toString(), types.value(i, 0));
    } catch (const db::DbError&) {
    }
    // findData gives -1 when type 1 is missing, which leaves nothing selected. The signal is
    // connected at the end of this method, so this line does not start subjectChanged before the
    // sets are ready.
    m_subject->setCurrentIndex(m_subject->findData(1));

    // m_unitsA keeps list A whatever the subject, for the section lookup in normBeforePost.
    // m_units follows the subject and serves the name lookup and the search dialog.
    m_unitsA->setSql(kUnits.arg(kListA), {s.RegionId});
    openQuietly(*m_unitsA);
    m_units->setSql(kUnits.arg(subject() == 1 ? kListA : kListB), {s.RegionId});
    openQuietly(*m_units);
    m_norms->setSql(QStringLiteral("SELECT n.* FROM b_org_norm n WHERE n.year_id = ? AND "
                                   "n.org_norm_type_id = ? AND n.org_id IN (SELECT id FROM "
                                   "b_orgs WHERE region_id = ?) ORDER BY n.id"),
                    {s.YearId, subject(), s.RegionId});
    m_norms->setUpdateTable(QStringLiteral("b_org_norm"), {QStringLiteral("id")});
    // The name is not taken from b_org_norm: org_id is matched with the id in m_units, which is
    // why m_units is opened before m_norms.
    m_norms->addLookupField(
        QStringLiteral("org_name"), QStringLiteral("نام واحد"),
        {QStringLiteral("org_id"), m_units, QStringLiteral("id"), QStringLiteral("name")});
    openQuietly(*m_norms);
    if (m_norms->isActive())
        showOnlyColumns(*m_norms,
                        shownColumns({{"org_id", "کد واحد سازماني"}, {"org_name", "نام واحد"}}));
    m_norms->beforeInsert = [this](DataSet&) {
        if (subject() <= 0) throw Abort();
    };
    m_norms->beforePost = [this](DataSet& d) { normBeforePost(d); };
    m_normGrid->setDataSet(m_norms);
    m_normNavigator->setDataSet(m_norms);
    letters::orderGridColumns(m_normGrid, {QStringLiteral("org_id"), QStringLiteral("org_name")});
    m_normGrid->setEllipsisFields({QStringLiteral("org_name")});
    m_normGrid->onEllipsisClick = [this](const QString&) { pickUnit(); };
    connect(m_subject, &QComboBox::currentIndexChanged, this,
            &TParvareshiMoavenToMorabi::subjectChanged);
}

void TParvareshiMoavenToMorabi::subjectChanged()
{
    // subject() already gives the new subject here, so posting the pending row now would store it
    // under the wrong one. The edit is dropped instead.
    if (m_norms->isEditing()) m_norms->cancel();
    m_units->close();
    m_units->setSql(kUnits.arg(subject() == 1 ? kListA : kListB), {s.RegionId});
    openQuietly(*m_units);
    m_norms->close();
    m_norms->setSql(QStringLiteral("SELECT n.* FROM b_org_norm n WHERE n.year_id = ? AND "
                                   "n.org_norm_type_id = ? AND n.org_id IN (SELECT id FROM "
                                   "b_orgs WHERE region_id = ?) ORDER BY n.id"),
                    {s.YearId, subject(), s.RegionId});
    openQuietly(*m_norms);
    // The choice of columns is applied again after the reopening, and skipped if the set did not
    // open.
    if (m_norms->isActive())
        showOnlyColumns(*m_norms,
                        shownColumns({{"org_id", "کد واحد سازماني"}, {"org_name", "نام واحد"}}));
}

// Puts the unit chosen in the search dialog into the current row. Nothing here posts the row, so
// the checks of normBeforePost come later, when it is posted.
void TParvareshiMoavenToMorabi::pickUnit()
{
    TFarsiSearchDLG dlg(this);
    dlg.ShowWithColumns(m_units, QStringLiteral("name"), QStringLiteral("id"),
                        {QStringLiteral("id"), QStringLiteral("name")},
                        {QStringLiteral("کد واحد"), QStringLiteral("نام واحد")});
    // An empty key or "0" means that no unit was chosen, and the row stays untouched.
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    m_normGrid->guarded([&] {
        // A row already being edited or inserted is used as it is. Otherwise an empty list gets a
        // new row, while in a filled list the current row has its unit replaced.
        if (!m_norms->isEditing()) m_norms->isEmpty() ? m_norms->insert() : m_norms->edit();
        m_norms->set(QStringLiteral("org_id"), dlg.SelectedKey.toLongLong());
    });
}

// Cancels the edit on the next pass of the event loop, because the callers are still inside the
// set's post and are about to throw. By then the set may be gone or no longer editing, so both are
// checked.
void TParvareshiMoavenToMorabi::cancelLater(DataSet& d)
{
    QPointer<DataSet> set(&d);
    QTimer::singleShot(0, this, [set] {
        if (set && set->isEditing()) set->cancel();
    });
}

// Refuses or completes a row before it is stored. Each refusal first schedules the cancel and then
// throws, so the rejected row does not stay in edit. A missing unit or subject is refused without
// a message.
void TParvareshiMoavenToMorabi::normBeforePost(DataSet& d)
{
    const QVariant org = d.value(QStringLiteral("org_id"));
    if (org.isNull() || org.toString().trimmed().isEmpty() || subject() <= 0) {
        cancelLater(d);
        throw Abort();
    }
    // The code column is shown in the grid beside the name, so the unit need not come from the
    // search dialog; the database is asked whether it belongs to the region.
    if (a.query(QStringLiteral("SELECT 1 FROM b_orgs WHERE region_id = ? AND id = ?"),
                {s.RegionId, org.toLongLong()})
            .isEmpty()) {
        cancelLater(d);
        throw Abort(
            QStringLiteral("واحد سازماني موردنظر متعلق به منطقه فعلي نميباشد. لطفا اصلاح فرماييد"));
    }
    // Year and subject are the values m_norms filters by, so the stored row appears again when the
    // list is reopened.
    d.set(QStringLiteral("year_id"), s.YearId);
    d.set(QStringLiteral("org_norm_type_id"), subject());
    if (subject() != 2) return;
    // Stays empty when the unit is not in list A, and the post is then refused. Searching m_unitsA
    // leaves the current row of m_units alone.
    std::optional<SubjectTwoValues> values;
    if (m_unitsA->locate(QStringLiteral("id"), org.toLongLong()))
        values = subjectTwoValues(m_unitsA->value(QStringLiteral("section_id")).toInt());
    if (!values) {
        cancelLater(d);
        throw Abort(QStringLiteral("مقطع غير معتبر"));
    }
    d.set(QStringLiteral("besetvalint2"), values->valInt2);
    d.set(QStringLiteral("besetvalint"), values->valInt);
    d.set(QStringLiteral("besetvalint1"), values->valInt1);
}

void TParvareshiMoavenToMorabi::buildCaregiverPage()
{
    auto* page = new QWidget(m_pages);
    auto* v = new QVBoxLayout(page);
    for (const char16_t* note :
         {u"پرسنلي که مراقب جانباز هستند در زير ليست شده اند. ",
          u"براي هر فرد که تعداد ساعت تکميل گردد ، شامل تقليل ساعت مراقبين جانباز مي گردد ",
          u"توجه : فقط افرادي در زير ليست مي شوند که داراي وضعيتهاي مراقب جانباز در فيلد نسبت با "
          u"ايثارگر در مشخصات پرسنل باشند"}) {
        auto* label = new QLabel(QString::fromUtf16(note), page);
        label->setWordWrap(true);
        v->addWidget(label);
    }
    m_caregiverGrid = new DataGrid(page);
    m_caregiverGrid->setObjectName(QStringLiteral("MoraghebGrid"));
    v->addWidget(m_caregiverGrid, 1);
    m_caregiverNavigator = new DataNavigator(page);
    // Insert and delete are left out of the buttons, and the handlers set below refuse them as
    // well when they are asked for in another way.
    m_caregiverNavigator->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last,
         DataNavigator::Edit, DataNavigator::Post, DataNavigator::Cancel});
    v->addWidget(m_caregiverNavigator);
    m_pages->addTab(page, QStringLiteral("تقليل ساعت مراقب جانباز"));

    // The caregivers of the session's region.
    m_caregivers->setSql(
        QStringLiteral("SELECT m.personnel_id, TRIM(COALESCE(pm.f_nam, '') || ' ' || "
                       "COALESCE(pm.f_fam, '')) AS fulle_name, m.hours, m.mojavez_no, "
                       "m.mojavez_date FROM b_moragheb m INNER JOIN p_master_1 pm ON "
                       "pm.f_cod = m.personnel_id WHERE pm.f_mna = ? ORDER BY "
                       "m.personnel_id"),
        {s.RegionId});
    // The query joins two tables, but changes go to b_moragheb alone, found by personnel_id.
    m_caregivers->setUpdateTable(QStringLiteral("b_moragheb"), {QStringLiteral("personnel_id")});
    openQuietly(*m_caregivers);
    if (m_caregivers->isActive()) {
        showOnlyColumns(*m_caregivers, shownColumns({{"personnel_id", "کد پرسنلي"},
                                                     {"fulle_name", "نام پرسنل"},
                                                     {"hours", "تعداد ساعت تقليل داراي مجوز"},
                                                     {"mojavez_date", "تاريخ مجوز"},
                                                     {"mojavez_no", "شماره مجوز"}}));
        // personnel_id is the key by which the row is updated, and the name comes from the joined
        // table, so neither may be edited. The fields are reached only when the set is open.
        for (const char* f : {"personnel_id", "fulle_name"})
            m_caregivers->field(m_caregivers->fieldIndex(QLatin1String(f))).readOnly = true;
    }
    m_caregivers->beforeInsert = [](DataSet&) { throw Abort(); };
    m_caregivers->beforeDelete = [](DataSet&) { throw Abort(); };
    m_caregivers->beforePost = [this](DataSet& d) { caregiverBeforePost(d); };
    m_caregiverGrid->setDataSet(m_caregivers);
    m_caregiverNavigator->setDataSet(m_caregivers);
}

// caregiverPost judges the change from the old and new hours, the permit's number and date, and
// the limits. Its results are tested one by one: letters are unconfirmed first, then the notice
// about lowered hours appears, and a refusal comes last.
void TParvareshiMoavenToMorabi::caregiverBeforePost(DataSet& d)
{
    const CaregiverPost p = caregiverPost(
        d.oldValue(QStringLiteral("hours")), d.value(QStringLiteral("hours")),
        d.value(QStringLiteral("mojavez_no")), d.value(QStringLiteral("mojavez_date")), m_limits);
    if (p.unconfirm) {
        // Committed at once, before any message; a failure of it is not the post's.
        try {
            unconfirmPersonLetters(a, d.value(QStringLiteral("personnel_id")).toLongLong());
        } catch (const db::DbError&) {
        }
    }
    if (p.lowered) ShowPersianMessage(loweredHoursMessage());
    // Throwing stops the post but does not take back the unconfirming above, which is already
    // committed.
    if (!p.refusal.isEmpty()) throw Abort(p.refusal);
}

} // namespace need
