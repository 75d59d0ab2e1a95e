/*
 * Shows two read-only views: the letter rows of each organisational unit, and one person's service
 * history. In the unit form the units set drives the rows set: a move or reset of the units calls
 * unitMoved, which queries again for the current unit, while the search edits only filter units
 * already loaded. The Excel export writes the rows held for that unit. The history dialog reads
 * its records while it is constructed and refills a panel of labels when the current record
 * changes.
 */
#include "letters/org_signs_form.h"

#include "core/data_set.h"
#include "core/persian_match.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/values.h"
#include "letters/letter_sets.h"
#include "platform/jalali.h"
#include "platform/xlsx_writer.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace letters
{

namespace
{

const QList<ShownColumn>& unitColumns()
{
    // Built on the first call and then shared, so callers get a reference that stays valid for the
    // rest of the run.
    static const QList<ShownColumn> shown = {
        {QStringLiteral("org_id"), QStringLiteral("كد واحد")},
        {QStringLiteral("name"), QStringLiteral("نام واحد")},
        {QStringLiteral("section_name"), QStringLiteral("دوره تحصيلي")},
        {QStringLiteral("sex_name"), QStringLiteral("جنسيت")},
        {QStringLiteral("shift_name"), QStringLiteral("نوبت")}};
    return shown;
}

// Serves both the lower grid and the Excel export, so a column added here reaches both, provided
// the query in unitMoved selects it under the same name. The export keeps this order.
const QList<ShownColumn>& unitRowColumns()
{
    static const QList<ShownColumn> shown = {
        {QStringLiteral("personnel_id"), QStringLiteral("كد پرسنلي")},
        {QStringLiteral("personnel_name"), QStringLiteral("نام پرسنل")},
        {QStringLiteral("post_id"), QStringLiteral("كد پست")},
        {QStringLiteral("post_name"), QStringLiteral("عنوان پست")},
        {QStringLiteral("train_field_id"), QStringLiteral("كد رشته تدريس")},
        {QStringLiteral("train_field_name"), QStringLiteral("نام رشته تدريس")},
        {QStringLiteral("hours"), QStringLiteral("ساعت")},
        {QStringLiteral("train_type_name"), QStringLiteral("عنوان نوع ساعت")},
        {QStringLiteral("start_date"), QStringLiteral("تاريخ شروع")},
        {QStringLiteral("end_date"), QStringLiteral("تاريخ پايان")},
        {QStringLiteral("status_in_personeli_name"), QStringLiteral("وضعيت در پرسنلي")},
        {QStringLiteral("status_in_hokm_name"), QStringLiteral("وضعيت حقوق")},
        {QStringLiteral("status_in_tovra_name"), QStringLiteral("وضعيت در كلوپا")}};
    return shown;
}

} // namespace

// Ends by loading the units, so the form is filled once constructed. The data region is worked out
// once here and kept; 0 means that unitMoved adds no region condition.
TFrmListOrgSigns::TFrmListOrgSigns(db::Connection& a, const foundation::Session& session,
                                   QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_units(std::make_unique<DataSet>(a)),
      m_rows(std::make_unique<DataSet>(a)), m_region(foundation::dataRegionOf(a, session))
{
    setObjectName(QStringLiteral("FrmListOrgSigns"));
    setWindowTitle(QStringLiteral("ليست ابلاغهاي واحدهاي سازماني"));
    setLayoutDirection(Qt::RightToLeft);
    // The form deletes itself when closed, so it must live on the heap, unlike the history dialog
    // further down.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(this);
    auto* search = new QHBoxLayout;
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("EdtCode"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("EdtName"));
    search->addWidget(new QLabel(QStringLiteral("كد واحد:"), this));
    search->addWidget(m_code);
    search->addWidget(new QLabel(QStringLiteral("نام واحد:"), this));
    search->addWidget(m_name, 1);
    auto* excel = new QPushButton(QStringLiteral("خروجي اكسل"), this);
    excel->setObjectName(QStringLiteral("BtnExcel"));
    search->addWidget(excel);
    l->addLayout(search);
    auto* split = new QSplitter(Qt::Vertical, this);
    // A widget created with the splitter as parent is added to it at once, so the creation order
    // fixes the pane indexes used below: units 0, rows 1, sharing spare height 2 to 3.
    m_unitGrid = new DataGrid(split);
    m_unitGrid->setObjectName(QStringLiteral("GrdUnits"));
    m_rowsGrid = new DataGrid(split);
    m_rowsGrid->setObjectName(QStringLiteral("GrdRows"));
    for (DataGrid* g : {m_unitGrid, m_rowsGrid})
        g->setReadOnly(true);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    l->addWidget(split, 1);
    m_units->setReadOnly(true);
    m_rows->setReadOnly(true);
    // Each edit passes itself, which is how filterUnits knows whether to search by code or by
    // name.
    connect(m_code, &QLineEdit::textChanged, this, [this] { filterUnits(m_code); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { filterUnits(m_name); });
    // Moving to another unit and replacing the whole list both change what the lower grid must
    // show. The connections come before OpenUnits so that the first load is covered too.
    connect(m_units.get(), &DataSet::currentChanged, this, [this] { unitMoved(); });
    connect(m_units.get(), &DataSet::rowsReset, this, [this] { unitMoved(); });
    connect(excel, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("خروجي اكسل"),
                                                          QStringLiteral("OrgSigns.xlsx"),
                                                          QStringLiteral("Excel (*.xlsx)"));
        // An empty path means the user cancelled the dialog.
        if (path.isEmpty()) return;
        try {
            // The ending is compared without regard to case: "a.XLSX" is kept, "a" becomes
            // "a.xlsx" and "a.xls" becomes "a.xls.xlsx".
            exportRows(path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                           ? path
                           : path + QStringLiteral(".xlsx"));
        } catch (const platform::XlsxError& e) {
            ShowMessageWithDetails(QStringLiteral("ساخت فايل اكسل ممکن نشد"), e.text());
        }
    });
    OpenUnits();
}

TFrmListOrgSigns::~TFrmListOrgSigns()
{
    // Both sets are members and go before the child grids do, so the grids are detached while the
    // sets still exist.
    m_unitGrid->setDataSet(nullptr);
    m_rowsGrid->setDataSet(nullptr);
}

void TFrmListOrgSigns::OpenUnits()
{
    m_unitGrid->guarded([&] {
        // Units lacking a section, sex or shift still have their letters listed; a region
        // user's list keeps to the region's units.
        m_units->close();
        // Supplies both the condition, written for the alias o of b_orgs, and the values bound to
        // it; the two must come from the same object to match.
        const foundation::RegionRows kept(m_a, QStringLiteral("b_orgs"), m_region);
        // DISTINCT folds equal lines, so a unit with forty letter rows does not appear forty
        // times. The year is not tested here but is in unitMoved, so a listed unit can have no
        // rows for the session's year.
        m_units->setSql(
            QStringLiteral(
                "SELECT DISTINCT d.org_id, o.name, sec.name AS section_name, sex.name AS "
                "sex_name, sh.name AS shift_name FROM b_significations_detail d "
                "INNER JOIN b_orgs o ON o.id = d.org_id "
                "LEFT JOIN al_sections sec ON sec.id = o.section_id "
                "LEFT JOIN b_sex_types sex ON sex.id = o.sex_id "
                "LEFT JOIN b_shift_types sh ON sh.id = o.shift_id%1 ORDER BY d.org_id")
                .arg(kept.limited()
                         ? QStringLiteral(" WHERE ") + kept.condition(QStringLiteral("o"))
                         : QString()),
            kept.values());
        m_units->open();
        showOnlyColumns(*m_units, unitColumns());
        m_unitGrid->setDataSet(m_units.get());
    });
}

// The two searches exclude each other: the edit that changed decides the field, and the other one
// is emptied.
void TFrmListOrgSigns::filterUnits(QLineEdit* edit)
{
    if (!m_units->isActive()) return;
    const QString typed = edit->text().trimmed();
    const bool byCode = edit == m_code;
    // the other edit's filter is dropped
    QLineEdit* other = byCode ? m_name : m_code;
    if (!other->text().isEmpty()) {
        // Without the blocker, clearing the other edit would call this method again for that edit,
        // and that call would find the text just typed here and clear it in turn.
        QSignalBlocker block(other);
        other->clear();
    }
    m_unitGrid->guarded([&] {
        // The old filter goes off before its predicate is replaced. With an empty edit the method
        // stops there, which leaves the units unfiltered.
        m_units->setFiltered(false);
        if (typed.isEmpty()) return;
        // The predicate is kept by the set after this call, so it captures its values by copy. A
        // code matches anywhere in the id: typing 12 keeps 12, 512 and 3120.
        m_units->filterRecord = [typed, byCode](const Record& r) {
            return byCode ? r.value(QStringLiteral("org_id")).toString().contains(typed)
                          : searchTextMatches(r.value(QStringLiteral("name")).toString(), typed);
        };
        m_units->setFiltered(true);
    });
}

// Reads the rows again for the current unit; nothing is cached, so each call costs one query.
void TFrmListOrgSigns::unitMoved()
{
    // With no current unit the query still runs, with -1 as the unit id, so the rows set is opened
    // with its columns in place instead of being left closed.
    const QVariant org = m_units->isActive() && !m_units->isEmpty()
                             ? m_units->value(QStringLiteral("org_id"))
                             : QVariant(qint64(-1));
    m_rowsGrid->guarded([&] {
        m_rows->close();
        // The values are bound in the order of the question marks: year in the join, then unit,
        // then the region if there is one. The lookups are left joins, so a row with an unknown
        // post or field stays listed without that name. COALESCE keeps one missing name part from
        // making the whole personnel_name null.
        m_rows->setSql(
            QStringLiteral(
                "SELECT m.id, m.hid, m.train_field_id, f.name AS train_field_name, "
                "m.train_type_id, t.name AS train_type_name, m.start_date, m.end_date, "
                "m.train_group_id, g.name AS train_group_name, m.hours, m.status_in_hokm, "
                "es.name AS status_in_hokm_name, m.post_id, op.name AS post_name, "
                "m.status_in_personeli, ps.name AS status_in_personeli_name, m.status_in_tovra, "
                "ts.name AS status_in_tovra_name, m.isconfirmed, mh.personnel_id, "
                "COALESCE(p.f_fam, '') || ' ' || COALESCE(p.f_nam, '') AS personnel_name "
                "FROM b_significations_detail m "
                "INNER JOIN b_significations_head mh ON mh.id = m.hid AND mh.year_id = ? "
                "LEFT JOIN al_train_fields f ON f.id = m.train_field_id "
                "LEFT JOIN b_train_hour_types t ON t.id = m.train_type_id "
                "LEFT JOIN al_train_groups g ON g.id = m.train_group_id "
                "LEFT JOIN b_employee_states es ON es.id = m.status_in_hokm "
                "LEFT JOIN al_organ_posts op ON op.id = m.post_id "
                "LEFT JOIN b_personeli_states ps ON ps.id = m.status_in_personeli "
                "LEFT JOIN b_tovra_states ts ON ts.id = m.status_in_tovra "
                "LEFT JOIN p_master_1 p ON p.f_cod = mh.personnel_id "
                "WHERE m.org_id = ?%1 ORDER BY mh.personnel_id, m.id")
                .arg(m_region != 0 ? QStringLiteral(" AND mh.region_id = ?") : QString()),
            QVariantList{m_session.YearId, org} +
                (m_region != 0 ? QVariantList{m_region} : QVariantList{}));
        // Marks the columns as dates before the open; exportRows relies on the field's isDate to
        // decide what to convert.
        for (const char* date : {"start_date", "end_date"})
            m_rows->setFieldKind(QLatin1String(date), FieldKind::DateTime);
        m_rows->open();
        showOnlyColumns(*m_rows, unitRowColumns());
        m_rowsGrid->setDataSet(m_rows.get());
    });
}

// Writes what m_rows holds at the moment, that is, the current unit only. An XlsxError is not
// caught here but passes to the caller; the button's handler turns it into a message.
void TFrmListOrgSigns::exportRows(const QString& path)
{
    platform::XlsxTable table;
    table.sheetName = QStringLiteral("Export 1");
    QList<int> fields;
    for (const ShownColumn& c : unitRowColumns()) {
        const int f = m_rows->fieldIndex(c.name);
        // A column the set lacks is left out of both lists, so titles and values stay aligned
        // position by position.
        if (f < 0) continue;
        fields << f;
        table.titles << c.title;
    }
    for (int r = 0; r < m_rows->recordCount(); ++r) {
        QVariantList values;
        for (int f : fields) {
            QVariant v = m_rows->value(r, f);
            // Dates go out as Jalali values; a null date is passed on unconverted, so its cell has
            // no made-up date.
            if (m_rows->field(f).isDate() && !v.isNull()) v = DateTimeToJalali(db::toDate(v));
            values << v;
        }
        table.rows << values;
    }
    platform::writeXlsx(path, table);
}

// ---- service history ----

namespace
{

// One line of the details panel. The name is at once the query's column, the label's object name
// and its key in m_details; the date flag asks for Jalali text.
struct DetailField {
    const char* name;
    const char16_t* caption;
    bool date;
};
// The order here is the order of the cells in the panel. Names must be in lower case, because
// detail() lowers what it is asked for before the lookup.
const DetailField kSignDetails[] = {{"f_ser", u"سري:", false},
                                    {"f_g", u"از تاريخ:", true},
                                    {"f_h", u"تا تاريخ:", true},
                                    {"f_j", u"شماره حكم:", false},
                                    {"f_i", u"تاريخ حكم:", true},
                                    {"f_dat", u"تاريخ درخواست:", true},
                                    {"vazname", u"وضعيت:", false},
                                    {"emptypename", u"نوع استخدام:", false},
                                    {"empstatname", u"وضعيت استخدام:", false},
                                    {"postname", u"پست:", false},
                                    {"f_d", u"محل خدمت:", false},
                                    {"statename", u"استان خدمت:", false},
                                    {"f_mag", u"نام:", false},
                                    {"magpostname", u"پست:", false},
                                    {"f_rsh", u"رشته:", false},
                                    {"description", u"توضيحات:", false}};

} // namespace

// Builds the label panel first and reads the person's records near the end, so the caller can
// check records() before showing the dialog.
TFrmShowOrgHistory::TFrmShowOrgHistory(db::Connection& a, bool hideExit, qint64 personId,
                                       QWidget* parent)
    : QDialog(parent), m_a(a), m_records(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("FrmShowOrgHistory"));
    setWindowTitle(QStringLiteral("مشاهده سوابق دولتي پرسنل"));
    setLayoutDirection(Qt::RightToLeft);
    auto* l = new QVBoxLayout(this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GrdHistory"));
    m_grid->setReadOnly(true);
    l->addWidget(m_grid, 1);
    auto* box = new QGroupBox(this);
    auto* g = new QGridLayout(box);
    // Counts cells, three to a row, each taking a caption column and a value column. Cell 4 (f_i)
    // lands in row 1, columns 2 and 3.
    int i = 0;
    for (const DetailField& d : kSignDetails) {
        // The responsible official's fields start here, so a heading takes a cell of its own. It
        // is cell 12, at row 4, column 0, across two columns; f_mag then moves to cell 13, columns
        // 2 and 3.
        if (QLatin1String(d.name) == QLatin1String("f_mag")) {
            auto* official = new QLabel(QStringLiteral(" مقام مسئول "), box);
            official->setStyleSheet(QStringLiteral("font-weight: bold"));
            g->addWidget(official, i / 3, (i % 3) * 2, 1, 2);
            ++i;
        }
        auto* caption = new QLabel(QString::fromUtf16(d.caption), box);
        auto* value = new QLabel(box);
        value->setObjectName(QLatin1String(d.name));
        value->setMinimumWidth(120);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(caption, i / 3, (i % 3) * 2);
        g->addWidget(value, i / 3, (i % 3) * 2 + 1);
        m_details.insert(QLatin1String(d.name), value);
        ++i;
    }
    l->addWidget(box);
    m_exit = new QPushButton(QStringLiteral("خروج"), this);
    m_exit->setObjectName(QStringLiteral("BtnExit"));
    m_exit->setVisible(!hideExit);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    l->addWidget(m_exit, 0, Qt::AlignLeft);
    m_records->setReadOnly(true);
    // Connected only after the loop has made the labels, because showDetails writes to them
    // without testing for null.
    connect(m_records.get(), &DataSet::currentChanged, this, [this] { showDetails(); });
    connect(m_records.get(), &DataSet::rowsReset, this, [this] { showDetails(); });
    OpenServiceHistory(personId);
    resize(900, 560);
}

TFrmShowOrgHistory::~TFrmShowOrgHistory()
{
    m_grid->setDataSet(nullptr);
}

// Finds a value label whatever the case of the name, so "F_Ser" gives the f_ser label; an unknown
// name gives nullptr.
QLabel* TFrmShowOrgHistory::detail(const QString& field) const
{
    return m_details.value(field.toLower());
}

void TFrmShowOrgHistory::OpenServiceHistory(qint64 personId)
{
    m_grid->guarded([&] {
        // A record, or a person, whose lookups are missing is not listed (inner joins).
        m_records->close();
        // The newest start date comes first. al_organ_posts is joined twice, for the person's own
        // post (f_c) and the official's (f_pst), hence the separate aliases. The two al_isargari
        // lookups are left joins, so a missing code there does not drop the record.
        m_records->setSql(
            QStringLiteral(
                "SELECT main.*, st.name AS vazname, mp.name AS magpostname, "
                "et.name AS emptypename, pt.name AS empstatname, op.name AS postname, "
                "s.name AS statename, p.f_nam, p.f_fam, p.f_fat, p.f_shm, p.f_shn, p.f_cod, "
                "p.f_jan, p.f_nbe, i1.name AS f_nbe_name, p.f_isa, i2.name AS f_isa_name, "
                "p.f_rgm, ef.name AS f_rgm_name, p.f_ras, gu.name AS f_ras_name, p.f_vah, "
                "vs.name AS f_vah_name, p.f_tah, mt.name AS f_tah_name "
                "FROM p_event_org_histories main "
                "INNER JOIN p_master_1 p ON p.f_cod = main.f_num "
                "LEFT JOIN al_isargari i1 ON i1.id = p.f_nbe "
                "LEFT JOIN al_isargari i2 ON i2.id = p.f_isa "
                "INNER JOIN b_employee_fields ef ON ef.id = p.f_rgm "
                "INNER JOIN b_guilds gu ON gu.id = p.f_ras "
                "INNER JOIN p_employee_statuses vs ON vs.id = p.f_vah "
                "INNER JOIN b_marriage_types mt ON mt.id = p.f_tah "
                "INNER JOIN p_event_states st ON st.id = main.f_vaz "
                "INNER JOIN al_organ_posts op ON op.id = main.f_c "
                "INNER JOIN al_organ_posts mp ON mp.id = main.f_pst "
                "INNER JOIN b_employee_types et ON et.id = main.f_a "
                "INNER JOIN p_employee_types pt ON pt.id = main.f_b "
                "INNER JOIN p_states s ON s.id = main.f_e "
                "WHERE main.f_num = ? ORDER BY main.f_g DESC"),
            {personId});
        // These are the same four columns that kSignDetails flags as dates; a new date column
        // belongs in both places.
        for (const char* date : {"f_g", "f_h", "f_i", "f_dat"})
            m_records->setFieldKind(QLatin1String(date), FieldKind::DateTime);
        m_records->open();
        // Limits the grid only. The panel still reads its other fields, such as f_dat and
        // description, from the same set by name, so they must stay in the query.
        showOnlyColumns(*m_records, {{QStringLiteral("f_ser"), QStringLiteral("سري")},
                                     {QStringLiteral("f_g"), QStringLiteral("از تاريخ")},
                                     {QStringLiteral("f_h"), QStringLiteral("تا تاريخ")},
                                     {QStringLiteral("f_j"), QStringLiteral("شماره حكم")},
                                     {QStringLiteral("f_i"), QStringLiteral("تاريخ حكم")},
                                     {QStringLiteral("vazname"), QStringLiteral("وضعيت")}});
        m_grid->setDataSet(m_records.get());
    });
    // Called directly as well, so the panel is brought up to date even if no signal arrived, for
    // instance when the set could not be opened.
    showDetails();
}

void TFrmShowOrgHistory::showDetails()
{
    // With a closed or empty set each label is blanked, so nothing of an earlier record remains on
    // show.
    const bool any = m_records->isActive() && !m_records->isEmpty();
    for (const DetailField& d : kSignDetails) {
        // Found for each entry, since the constructor filled m_details from this same table.
        QLabel* value = m_details.value(QLatin1String(d.name));
        QString text;
        if (any && m_records->hasField(QLatin1String(d.name))) {
            const QVariant v = m_records->value(QLatin1String(d.name));
            // Only flagged, non-null dates are converted; a null value becomes empty text.
            text = d.date && !v.isNull() ? DateTimeToJalali(db::toDate(v)) : v.toString();
        }
        value->setText(text);
    }
}

void showServiceHistory(db::Connection& a, qint64 personId, QWidget* parent)
{
    // The query runs inside the form's constructor, so the progress bar has to be up before it and
    // is closed before a message or the dialog appears.
    QProgressBar* wait = CreateWaitProgress(15, parent);
    TFrmShowOrgHistory form(a, false, personId, parent);
    CloseWaitProgress(wait);
    // A person without records gets a message in place of an empty dialog. The form is a local
    // object, so it is destroyed on this path as well as after exec.
    if (form.records().isEmpty()) {
        ShowPersianMessage(QStringLiteral("پرسنل فوق فاقد سوابق دولتي مي باشد"));
        return;
    }
    form.exec();
}

} // namespace letters
