// The description, history, division and forms pages of the unit register.

#include "core/session.h"
#include "db/connection.h"
#include "orgs/form600.h"
#include "orgs/org_form.h"
#include "platform/jalali.h"
#include "widgets/data_grid.h"
#include "widgets/data_grid_delegate.h"
#include "widgets/data_navigator.h"
#include "widgets/data_set_mapper.h"
#include "widgets/farsi_db_edit.h"
#include "widgets/lookup_combo.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"
#include "widgets/window_fit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orgs
{

namespace
{

// Rooms: the kind's caption and the count and area columns.
const struct {
    // A char16_t literal, which buildMorePage turns into label text with QString::fromUtf16.
    const char16_t* caption;
    // Both names are fields of the unit row. buildMorePage hands them to edit(), which binds a box
    // to each and files it in m_controls under that name, so a name may not occur twice here or on
    // another page.
    const char* count;
    const char* area;
} kRooms[] = {
    {u"كلاس", "c_classrooms", "a_classrooms"},
    {u"اتاق اداري", "c_officerooms", "a_officerooms"},
    {u"آزمايشگاه", "c_laboratory", "a_laboratories"},
    {u"سالن ورزشي", "c_sportrooms", "a_sportrooms"},
    {u"كارگاه", "c_cages", "a_cages"},
    {u"انبار", "c_warehouses", "a_warehouses"},
    {u"سالن اجتماعات", "c_publicrooms", "a_publicrooms"},
    {u"زمين فوتبال", "c_football", "a_football"},
    {u"كتابخانه", "c_libraries", "a_libraries"},
    {u"اتاق رسانه", "c_mediarooms", "a_mediarooms"},
    {u"ساير اتاقها", "c_otherrooms", "a_otherrooms"},
    {u"سايت رايانه", "c_computerrooms", "a_computerrooms"},
    {u"تعاوني", "c_cooprooms", "a_cooprooms"},
    {u"نمازخانه", "c_prayrooms", "a_prayrooms"},
    {u"خوابگاه ملكي", "c_sleeprooms_owner", "a_sleeprooms_owner"},
    {u"خوابگاه استيجاري", "c_sleeprooms_leased", "a_sleeprooms_leased"},
    {u"خوابگاه خودگردان", "c_sleeprooms_autonomous", "a_sleeprooms_autonomous"},
    {u"خوابگاه غير دولتي", "c_sleeprooms_non_governmental", "a_sleeprooms_non_governmental"},
    {u"سلف سرويس", "c_selfservices", "a_selfservices"},
    {u"اتاق سرايدار", "c_janitorrooms", "a_janitorrooms"},
    {u"آشپزخانه", "c_kitchens", "a_kitchens"},
    {u"استخر روباز", "c_outdoorpool", "a_outdoorpool"},
    {u"استخر سرپوشيده", "c_pool", "a_pool"},
    {u"آزمايشگاه زبان", "c_languagelab", "a_languagelab"},
    {u"حمام", "c_bathrooms", "a_bathrooms"},
    {u"درمانگاه", "c_clinics", "a_clinics"},
    {u"جمع", "c_rooms", "a_allrooms"},
};

} // namespace

// ---- bound controls ----

QWidget* TOrgForm::edit(const QString& field, int maxWidth)
{
    // Creates a box bound to the field in the current unit's row and files it in m_controls, where
    // control() and the casts in buildMainPage find it by field name. A second control for the
    // same field would replace the first in that hash. The form is the parent only until a layout
    // takes the box over.
    auto* e = new TFarsiDBEdit(this);
    e->setObjectName(QStringLiteral("ed_") + field);
    e->SetDataSource(&m_reg->orgs());
    e->setDataField(field);
    // The default of 0 means no limit; the area codes pass 60 so that they stay narrow beside the
    // number.
    if (maxWidth > 0) e->setMaximumWidth(maxWidth);
    m_controls.insert(field, e);
    return e;
}

// Works like edit(), but the row stores the key of the chosen entry while the list shows its name.
// The key column is "id" unless the caller names another: the destination region of a split is
// kept by "code".
QWidget* TOrgForm::combo(const QString& field, const QString& lookup, const QString& key)
{
    auto* c = new TFarsiADODBLookupComboBox(this);
    c->setObjectName(QStringLiteral("cb_") + field);
    c->setListSource(&m_reg->lookup(lookup));
    c->setKeyField(key);
    c->setListField(QStringLiteral("name"));
    c->setDataSource(&m_reg->orgs());
    c->setDataField(field);
    // Ctrl+Backspace is the key for emptying the field, since a list of existing entries offers no
    // choice that stands for null.
    c->setNullValueKey(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    c->setMinimumWidth(140);
    m_controls.insert(field, c);
    return c;
}

// Binds a check box to a numeric field through a DataSetMapper. The mapper is a child of the check
// box, so it lives exactly as long as the control it serves.
QWidget* TOrgForm::check(const QString& field, const QString& caption)
{
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(QStringLiteral("ck_") + field);
    auto* mapper = new DataSetMapper(&m_reg->orgs(), c);
    // The first converter serves reading: null becomes 0 and shows unchecked, and a number other
    // than 0 shows checked. The second serves writing and yields 1 or 0, so a stored 2 shows as
    // checked but would be written back as 1.
    mapper->addMapping(
        c, field, "checked", [](const QVariant& v) { return QVariant(v.toInt() != 0); },
        [](const QVariant& v) { return QVariant(v.toBool() ? 1 : 0); });
    m_controls.insert(field, c);
    return c;
}

// Lays caption and control pairs out row by row, with two grid columns to a pair. With three pairs
// to a row, the pair at index 4 lands in grid row 1, its caption in column 2 and its control in
// column 3.
void TOrgForm::addRows(QGridLayout* grid, const QList<QPair<QString, QWidget*>>& rows, int columns)
{
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i / columns;
        const int c = (i % columns) * 2;
        // A pair with an empty caption leaves its label cell free, as for check boxes, which carry
        // their own text. The control still goes to its usual column and stays aligned with the
        // others.
        if (!rows[i].first.isEmpty()) grid->addWidget(new QLabel(rows[i].first, this), r, c);
        grid->addWidget(rows[i].second, r, c + 1);
    }
    // The odd grid columns hold the controls, so they share the spare width and the captions keep
    // their natural size.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c * 2 + 1, 1);
}

// ---- page [1]: main description ----

QWidget* TOrgForm::buildMainPage()
{
    auto* content = new QWidget(this);
    auto* v = new QVBoxLayout(content);
    auto* identity = new QGroupBox(QStringLiteral("شناسنامه واحد"), content);
    auto* ig = new QGridLayout(identity);
    addRows(ig,
            {{QStringLiteral("کد"), edit("id")},
             {QStringLiteral("نام واحد"), edit("name")},
             {QStringLiteral("منطقه"), edit("region_name")},
             {QStringLiteral("دوره تحصيلي"), combo("section_id", "al_sections")},
             {QStringLiteral("نوع اداره"), combo("organ_type_id", "b_school_types")},
             {QStringLiteral("جنسيت"), combo("sex_id", "b_sex_types")},
             {QStringLiteral("نوع واحد سازماني"), combo("org_types_id", "b_orgunit_types")},
             {QStringLiteral("کد فضا"), edit("org_code")},
             {QStringLiteral("شماره مجوز تاسيس"), edit("num_mojavez_taasis")},
             {QStringLiteral("تاريخ مجوز تاسيس"), edit("date_mojavez_taasis")}},
            3);
    // These casts are unchecked. Each name must have been created by edit() in the call above,
    // because value() returns a null pointer for an unknown field and a combo box here would be
    // cast to the wrong type.
    for (const char* f : {"id", "name", "region_name", "org_code", "num_mojavez_taasis"})
        static_cast<TFarsiDBEdit*>(m_controls.value(QLatin1String(f)))->setReadOnlyFlag(true);
    // The same rule applies to the lookups: each of these fields must come from combo().
    for (const char* f : {"section_id", "organ_type_id", "sex_id", "org_types_id"})
        static_cast<TFarsiADODBLookupComboBox*>(m_controls.value(QLatin1String(f)))
            ->setReadOnly(true);
    v->addWidget(identity);

    auto* state = new QGroupBox(QStringLiteral("وضعيت"), content);
    auto* sg = new QGridLayout(state);
    // addRows takes one widget per caption, so the year and the reason of the dissolution share a
    // container without margins and look like a single cell.
    auto* dissolution = new QWidget(state);
    auto* dl = new QHBoxLayout(dissolution);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(combo("destroy_types_id", "al_education_years"));
    dl->addWidget(combo("destroy_reason", "qryDestroy_reason"));
    // Not made with edit(), because this value is not a field of the unit row that edit() binds
    // to. The box is filled and stored by the two lambdas below and is therefore absent from
    // m_controls.
    computers = new QLineEdit(state);
    computers->setObjectName(QStringLiteral("ed_c_computers"));
    // At most six digits, so the toInt() in the edit handler cannot overflow: the largest value is
    // 999999. An empty box is accepted too and stands for no value.
    computers->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), computers));
    addRows(sg,
            {{QStringLiteral("وضعيت"), combo("status_id", "b_school_states")},
             {QString(), check("active", QStringLiteral("داير در صبح آمارگيري"))},
             {QStringLiteral("نوبت"), combo("shift_id", "b_shift_types")},
             {QString(), check("two_times_id", QStringLiteral("دو نوبته"))},
             {QStringLiteral("انحلال و علت آن"), dissolution},
             {QStringLiteral("ت.رايانه"), computers}},
            3);
    v->addWidget(state);
    // the computers belong to the year's property row
    auto showComputers = [this] {
        if (m_typingComputers) return; // the row begun by the typing keeps the typed text
        DataSet& y = m_reg->yearProperties();
        // A closed data set or one without a row shows an empty box instead of the number of the
        // unit displayed before.
        const QString text =
            y.isActive() && !y.isEmpty() ? y.value("c_computers").toString() : QString();
        // Writing only a differing text leaves the cursor and selection alone when nothing
        // changed. setText() does not emit textEdited, so showing a value cannot start the handler
        // below and create a year row.
        if (computers->text() != text) computers->setText(text);
    };
    // Both signals are needed: one reports that the rows were replaced, the other that a different
    // row became current.
    connect(&m_reg->yearProperties(), &DataSet::rowsReset, this, showComputers);
    connect(&m_reg->yearProperties(), &DataSet::currentChanged, this, showComputers);
    // textEdited comes from the user's input and not from setText(). The flag is raised before
    // prepareYearRow(), because a row begun there can signal showComputers while the new number is
    // not stored yet, which would overwrite the box with the old value.
    connect(computers, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_typingComputers = true;
        guarded([&] {
            m_reg->prepareYearRow();
            // An emptied box is stored as null and not as 0, so "unknown" stays distinct from "no
            // computers". Typing 12 stores 1 after the first key and 12 after the second.
            m_reg->yearProperties().set("c_computers",
                                        text.isEmpty() ? QVariant() : QVariant(text.toInt()));
        });
        m_typingComputers = false;
    });

    auto* contact = new QGroupBox(QStringLiteral("نشاني و تماس"), content);
    auto* cg = new QGridLayout(contact);
    // Number and area code share one cell, with the width split three to one; the fax below is
    // built the same way.
    auto* phone = new QWidget(contact);
    auto* pl = new QHBoxLayout(phone);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(edit("phone"), 3);
    pl->addWidget(edit("code_tell", 60), 1);
    auto* fax = new QWidget(contact);
    auto* fl = new QHBoxLayout(fax);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(edit("fax"), 3);
    fl->addWidget(edit("code_fax", 60), 1);
    // area codes take digits only
    for (const char* f : {"code_tell", "code_fax"}) {
        // setValidator() belongs to QLineEdit, so the base class is enough for this cast. Both
        // boxes must already exist, which is why the loop follows the edit() calls. The pattern
        // also accepts an empty code.
        auto* e = static_cast<QLineEdit*>(m_controls.value(QLatin1String(f)));
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    }
    addRows(cg,
            {{QStringLiteral("نشاني"), edit("address")},
             {QStringLiteral("كد پستي"), edit("postal_code")},
             {QStringLiteral("تلفن"), phone},
             {QStringLiteral("نمابر"), fax}},
            2);
    v->addWidget(contact);

    auto* building = new QGroupBox(QStringLiteral("ساختمان و زمين"), content);
    auto* bg = new QGridLayout(building);
    addRows(bg,
            {{QStringLiteral("سال تاسيس"), edit("found_year")},
             {QStringLiteral("سال ساخت"), edit("generate_year")},
             {QStringLiteral("نوع ساختمان"), combo("building_types_id", "b_building_types")},
             {QStringLiteral("نوع مالكيت"), combo("owner_types_id", "b_ownership_types")},
             {QStringLiteral("محل استقرار"), combo("address_type_id", "b_deploy_types")},
             {QStringLiteral("نوع واحد"), combo("type_organ", "Kx_AL_TYPE_ORGAN")},
             {QStringLiteral("تعداد ساختمان"), edit("count_orgs")},
             {QStringLiteral("تعداد طبقات"), edit("c_floors")},
             {QStringLiteral("سرويس بهداشتي"), edit("toilets")},
             {QStringLiteral("تعداد نگهبان"), edit("count_guard")},
             {QStringLiteral("سايت رايانه"), edit("computer_site")},
             {QStringLiteral("كتابهاي كتابخانه"), edit("c_booklibrary")},
             {QStringLiteral("مساحت زيربنا"), edit("a_subgrade")},
             {QStringLiteral("مساحت زمين"), edit("a_ground")},
             {QStringLiteral("مساحت طبقه اول"), edit("a_first_floor")},
             {QStringLiteral("فضاي سبز"), edit("a_greenareas")},
             {QStringLiteral("محوطه سبز"), edit("a_greencampus")},
             {QStringLiteral("زمين زراعي"), edit("a_cropland")},
             {QStringLiteral("مساحت گلخانه"), edit("a_greenhouse")},
             {QStringLiteral("تعداد چاه"), edit("c_wells")},
             {QStringLiteral("تعداد گلخانه"), edit("c_greenhouse")},
             {QStringLiteral("خودروي سبك"), edit("c_light_vehicle")},
             {QStringLiteral("خودروي سنگين"), edit("c_heavy_vehicle")},
             {QStringLiteral("پلاك خودروي سبك"), edit("num_light_vehicle")},
             {QStringLiteral("پلاك خودروي سنگين"), edit("num_heavy_vehicle")},
             {QStringLiteral("كد واحد هم ساختمان"), edit("code_secoundorgs")},
             {QStringLiteral("نام واحد هم ساختمان"), edit("name_secoundorgs")}},
            3);
    v->addWidget(building);

    auto* props = new QGroupBox(QStringLiteral("ويژگيهاي واحد"), content);
    auto* ph = new QHBoxLayout(props);
    // Builds one checkable list per property type and files it in propertyLists under the type.
    // The entries themselves are filled in by LoadUnitProperties for each unit.
    for (const QString& type : propertyTypes()) {
        auto* box = new QWidget(props);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new QLabel(propertyCaption(type), box));
        auto* list = new QListWidget(box);
        list->setObjectName(QStringLiteral("list_") + type);
        list->setMinimumHeight(90);
        list->setMaximumHeight(110);
        connect(list, &QListWidget::itemChanged, this, [this, list, type](QListWidgetItem* item) {
            // itemChanged is also emitted when the program changes an item. Without this test,
            // LoadUnitProperties would report its own filling to the register as if the user had
            // ticked the entries.
            if (m_filling) return;
            // The entry is named by its row, not by the id stored in the item. The list must
            // therefore keep the order of m_reg->properties(type): sorting or filtering it would
            // mark the wrong property.
            m_reg->setPropertyChecked(type, list->row(item), item->checkState() == Qt::Checked);
        });
        bl->addWidget(list);
        ph->addWidget(box);
        propertyLists.insert(type, list);
    }
    v->addWidget(props);

    auto* lower = new QHBoxLayout;
    appendsBox = new QGroupBox(QStringLiteral("واحدهاي ضميمه  "), content);
    appendsBox->setObjectName(QStringLiteral("appendsBox"));
    auto* al = new QVBoxLayout(appendsBox);
    auto* hint = new QLabel(QStringLiteral("فقط واحدهاي ضميمه اين واحد را ذخيره کنيد"), appendsBox);
    hint->setStyleSheet(QStringLiteral("color: maroon;"));
    al->addWidget(hint);
    appendsGrid = new DataGrid(appendsBox);
    appendsGrid->setObjectName(QStringLiteral("AppendsGrid"));
    appendsGrid->setMinimumHeight(130);
    al->addWidget(appendsGrid);
    appendsNavigator = new DataNavigator(appendsBox);
    appendsNavigator->setObjectName(QStringLiteral("AppendsNavigator"));
    // No movement buttons are offered; the user picks the annex row in the grid itself.
    appendsNavigator->setVisibleButtons({DataNavigator::Insert, DataNavigator::Delete,
                                         DataNavigator::Edit, DataNavigator::Post,
                                         DataNavigator::Cancel});
    auto* pick = new QPushButton(QStringLiteral("انتخاب واحد ضميمه ..."), appendsBox);
    pick->setObjectName(QStringLiteral("btnPickAnnex"));
    // Lets the user search the candidate units and puts the chosen unit's id into the current
    // annex row. Nothing is posted here, so the choice stays a pending edit that the navigator can
    // post or cancel.
    connect(pick, &QPushButton::clicked, this, [this] {
        TFarsiSearchDLG dlg(this);
        dlg.ShowForFields(&m_reg->candidates(), QStringLiteral("name"), QStringLiteral("id"),
                          QStringLiteral("('id','name','section_id','status_id')"));
        // An empty key or "0" means that no unit was chosen; the annex row must not be put into
        // edit mode for that.
        if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
        guarded([&] {
            DataSet& r = m_reg->appends();
            // A row already being edited, such as one begun with the navigator's Insert, simply
            // receives the id. Otherwise the current row is changed, and a new one is started only
            // when there is none. To add a second annex the user therefore presses Insert before
            // picking.
            if (!r.isEditing()) {
                if (r.isEmpty())
                    r.insert();
                else
                    r.edit();
            }
            r.set("id", dlg.SelectedKey.toLongLong());
        });
    });
    auto* anl = new QHBoxLayout;
    anl->addWidget(appendsNavigator);
    anl->addWidget(pick);
    anl->addStretch();
    al->addLayout(anl);
    lower->addWidget(appendsBox, 1);

    parentPanel = new QGroupBox(QStringLiteral("واحد اصلي"), content);
    parentPanel->setObjectName(QStringLiteral("parentPanel"));
    auto* pp = new QHBoxLayout(parentPanel);
    // The fixed labels and the two variable ones read as one sentence, saying that this unit is an
    // annex of the unit with the given code and name. The order of the widgets is the order of the
    // words.
    pp->addWidget(new QLabel(QStringLiteral("اين واحد ضميمه"), parentPanel));
    parentCode = new QLabel(parentPanel);
    parentCode->setObjectName(QStringLiteral("parentCode"));
    parentName = new QLabel(parentPanel);
    parentName->setObjectName(QStringLiteral("parentName"));
    pp->addWidget(parentCode);
    pp->addWidget(parentName);
    pp->addWidget(new QLabel(QStringLiteral("است"), parentPanel));
    pp->addStretch();
    lower->addWidget(parentPanel, 1, Qt::AlignTop);
    v->addLayout(lower);
    v->addStretch();
    return content;
}

// ---- page [2]: supplementary description ----

QWidget* TOrgForm::buildMorePage()
{
    auto* content = new QWidget(this);
    auto* v = new QVBoxLayout(content);
    auto* top = new QHBoxLayout;
    auto* split = new QGroupBox(QStringLiteral("تجزيه"), content);
    auto* sg = new QGridLayout(split);
    addRows(
        sg,
        {{QString(), check("tajzie", QStringLiteral("اين واحد تجزيه شده است"))},
         {QStringLiteral("منطقه مقصد تجزيه"), combo("tajzie_region_id", "tajzie_regions", "code")},
         {QStringLiteral("تاريخ تجزيه"), edit("tajzie_date")}},
        1);
    top->addWidget(split, 1);
    auto* flags = new QGroupBox(QStringLiteral("ويژگيها"), content);
    auto* fg = new QGridLayout(flags);
    addRows(fg,
            {{QString(), check("f_war", QStringLiteral("منطقه  جنگي"))},
             {QString(), check("bilingual", QStringLiteral("دو زبانه"))},
             {QString(), check("madares_ghorani", QStringLiteral("مدرسه قرآني"))},
             {QString(), check("outside_of_police", QStringLiteral("خارج از حوزه انتظامي"))},
             {QStringLiteral("هكتار زير كشت"), edit("agriculture")}},
            1);
    top->addWidget(flags, 1);
    v->addLayout(top);

    auto* rooms = new QGroupBox(QStringLiteral("مشخصات اتاقها و سالن ها"), content);
    auto* rg = new QGridLayout(rooms);
    // Rounded up so that an odd number of rooms still fits on two sides. The 27 entries give 14,
    // so the left block holds 14 and the other 13; with 13 the last entry would fall into a third
    // block that has no headings.
    const int half = (int(std::size(kRooms)) + 1) / 2;
    for (int side = 0; side < 2; ++side) {
        // Each side takes three grid columns: caption, count and area. The headings stand in row
        // 0, in columns 1 and 2 for the first side and 4 and 5 for the second.
        rg->addWidget(new QLabel(QStringLiteral("تعداد"), rooms), 0, side * 3 + 1);
        rg->addWidget(new QLabel(QStringLiteral("مساحت"), rooms), 0, side * 3 + 2);
    }
    for (int i = 0; i < int(std::size(kRooms)); ++i) {
        // Entries run down one side and then down the other. Index 13 gives side 0, row 14; index
        // 14 gives side 1, row 1, with its caption in column 3. The added 1 keeps row 0 free for
        // the headings.
        const int side = i / half;
        const int row = i % half + 1;
        rg->addWidget(new QLabel(QString::fromUtf16(kRooms[i].caption), rooms), row, side * 3);
        rg->addWidget(edit(QLatin1String(kRooms[i].count), 90), row, side * 3 + 1);
        rg->addWidget(edit(QLatin1String(kRooms[i].area), 110), row, side * 3 + 2);
    }
    v->addWidget(rooms);

    // RefreshUnitOptions shows or hides this group as a whole, so fields that apply to every unit
    // do not belong in it.
    agriculturalBox = new QGroupBox(QStringLiteral(" مختص آموزشکده کشاورزي "), content);
    agriculturalBox->setObjectName(QStringLiteral("agriculturalBox"));
    auto* ag = new QGridLayout(agriculturalBox);
    addRows(ag,
            {{QStringLiteral("تعداد گوسفند"), edit("count_sheep")},
             {QStringLiteral("آغل گوسفند"), edit("c_sheep")},
             {QStringLiteral("مساحت آغل"), edit("a_sheep")},
             {QStringLiteral("تعداد گاو"), edit("count_cow")},
             {QStringLiteral("گاوداري"), edit("c_cow")},
             {QStringLiteral("مساحت گاوداري"), edit("a_cow")},
             {QStringLiteral("مرغ گوشتي"), edit("count_poultry_fleshy")},
             {QStringLiteral("مرغداري گوشتي"), edit("c_poultry_fleshy")},
             {QStringLiteral("مساحت مرغداري گوشتي"), edit("a_poultry_fleshy")},
             {QStringLiteral("مرغ تخمگذار"), edit("count_poultry_germinal")},
             {QStringLiteral("مرغداري تخمگذار"), edit("c_poultry_germinal")},
             {QStringLiteral("مساحت مرغداري تخمگذار"), edit("a_poultry_germinal")},
             {QStringLiteral("تعداد ماهي"), edit("count_fish")},
             {QStringLiteral("استخر پرورش ماهي"), edit("c_fish")},
             {QStringLiteral("مساحت استخر ماهي"), edit("a_fish")},
             {QStringLiteral("ماشين آلات كشاورزي"), edit("count_agricultural_vehicles")}},
            3);
    v->addWidget(agriculturalBox);

    auto* history = new QGroupBox(QStringLiteral("تاريخچه محل استقرار"), content);
    auto* hl = new QVBoxLayout(history);
    historiesGrid = new DataGrid(history);
    historiesGrid->setObjectName(QStringLiteral("HistoriesGrid"));
    historiesGrid->setMinimumHeight(120);
    hl->addWidget(historiesGrid);
    auto* nav = new DataNavigator(history);
    nav->setObjectName(QStringLiteral("HistoriesNavigator"));
    nav->setDataSet(&m_reg->histories());
    hl->addWidget(nav);
    v->addWidget(history);
    v->addStretch();
    return content;
}

// ---- page [3]: degree history ----

QWidget* TOrgForm::buildDegreePage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->addWidget(
        new QLabel(QStringLiteral("(ملاک محاسبه درجه واحد براي حق مديريت مدير و معاون)"), page));
    degreesGrid = new DataGrid(page);
    degreesGrid->setObjectName(QStringLiteral("DegreesGrid"));
    v->addWidget(degreesGrid, 1);
    degreesNavigator = new DataNavigator(page);
    degreesNavigator->setObjectName(QStringLiteral("DegreesNavigator"));
    // Insert and Delete are left out, so this navigator moves through the degree rows and edits
    // them but neither adds nor removes any.
    degreesNavigator->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last,
         DataNavigator::Edit, DataNavigator::Post, DataNavigator::Cancel});
    v->addWidget(degreesNavigator);
    return page;
}

// ---- page [4]: administrative division ----

QWidget* TOrgForm::buildDivisionPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* current = new QGroupBox(QStringLiteral("تقسيمات كشوري فعلي"), page);
    auto* g = new QGridLayout(current);
    // Unlike the lookups made by combo(), this one has a list but no bound field. A choice goes to
    // the register through setCity() and is stored only when saveCity() runs.
    cityPicker = new TFarsiADODBLookupComboBox(current);
    cityPicker->setObjectName(QStringLiteral("cityPicker"));
    cityPicker->setListSource(&m_reg->cityList());
    cityPicker->setKeyField(QStringLiteral("id"));
    cityPicker->setListField(QStringLiteral("name"));
    cityPicker->setMinimumWidth(320);
    cityDate = new QLineEdit(current);
    cityDate->setObjectName(QStringLiteral("cityDate"));
    // Each 9 demands a digit. A line edit with a mask emits editingFinished only when its text
    // satisfies the mask, so a half-typed date does not reach cityDateLeft through that signal.
    cityDate->setInputMask(QStringLiteral("9999/99/99;_"));
    cityDate->setLayoutDirection(Qt::LeftToRight);
    cityDate->setMaximumWidth(120);
    // Makes the read-only boxes for what follows from the chosen city; showCityNames fills them.
    auto box = [&](const char* name) {
        auto* e = new QLineEdit(current);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        return e;
    };
    districtBox = box("districtBox");
    countyBox = box("countyBox");
    provinceBox = box("provinceBox");
    btnSaveCity = new QPushButton(QStringLiteral("ذخيره تغييرات"), current);
    btnSaveCity->setObjectName(QStringLiteral("btnSaveCity"));
    addRows(g,
            {{QStringLiteral("شهر/دهستان "), cityPicker},
             {QStringLiteral("تاريخ ملاك محاسبه"), cityDate},
             {QStringLiteral("بخش"), districtBox},
             {QStringLiteral("شهرستان"), countyBox},
             {QStringLiteral("استان"), provinceBox},
             {QString(), btnSaveCity}},
            2);
    v->addWidget(current);
    cityHistoryGrid = new DataGrid(page);
    cityHistoryGrid->setObjectName(QStringLiteral("CityHistoryGrid"));
    foundation::keepRowsShown(cityHistoryGrid);
    cityHistoryGrid->setReadOnly(true);
    v->addWidget(cityHistoryGrid, 1);

    // QComboBox emits activated for a choice by the user and not when the program changes the
    // index. The names are read after setCity(), because they are asked for the city the register
    // now holds.
    connect(cityPicker, &QComboBox::activated, this, [this] {
        m_reg->setCity(cityPicker->KeyValue());
        showCityNames();
    });
    connect(cityDate, &QLineEdit::editingFinished, this, &TOrgForm::cityDateLeft);
    connect(btnSaveCity, &QPushButton::clicked, this, &TOrgForm::saveCity);
    return page;
}

// Brings the division page in line with the register. The cities are loaded first, since the key
// set in the picker has to be found in its list. The page is filled even if loading fails, with
// whatever the register holds then.
void TOrgForm::loadCityPage()
{
    guarded([&] { m_reg->loadCities(); });
    cityPicker->setKeyValue(m_reg->cityId());
    const QDate day = m_reg->cityDate();
    // A unit without a date gets an empty box. setText() does not emit editingFinished, so filling
    // the box does not count as a change of date.
    cityDate->setText(day.isValid() ? DateTimeToJalali(day) : QString());
    showCityNames();
}

// Asks the register for the names in the order district, county, province and updates the save
// button to match.
void TOrgForm::showCityNames()
{
    QStringList names;
    guarded([&] { names = m_reg->cityNames(); });
    // value() returns an empty string for an index beyond the end, so a failed call or a short
    // list clears the boxes instead of leaving the names of the previous city.
    districtBox->setText(names.value(0));
    countyBox->setText(names.value(1));
    provinceBox->setText(names.value(2));
    btnSaveCity->setEnabled(m_reg->canSaveCity());
}

// Passes the typed day to the register and refreshes the page according to whether the day really
// changed. Text that is not a valid Jalali date becomes a null QDate and is passed on as such.
void TOrgForm::cityDateLeft()
{
    const QString text = cityDate->text();
    QDate day;
    // The conversion yields Gregorian text, which is then parsed: 1400/01/01 becomes 2021/03/21
    // and from that a QDate.
    if (IsValidJalaliDate(text)) day = QDate::fromString(JalaliToGregorian(text), "yyyy/MM/dd");
    // Compared before setCityDate() is called, so the test uses the day remembered until now. Two
    // null dates are equal, so an empty date that stays empty is no change.
    const bool changed = day != m_reg->rememberedCityDate();
    guarded([&] { m_reg->setCityDate(day); });
    if (changed) {
        // The names on display belonged to the former day, so they are cleared rather than left
        // beside the new one. The picker is set again from the register, whose city is read after
        // the date was passed on.
        districtBox->clear();
        countyBox->clear();
        provinceBox->clear();
        cityPicker->setKeyValue(m_reg->cityId());
        btnSaveCity->setEnabled(m_reg->canSaveCity());
    } else {
        showCityNames();
    }
}

void TOrgForm::saveCity()
{
    // The picker's key is handed over once more, so that what is stored is what the user sees,
    // even if no activated signal preceded the click.
    m_reg->setCity(cityPicker->KeyValue());
    QPair<QString, bool> outcome;
    // When saving fails the method stops here, without reloading, and the user's city and date
    // stay on the page for another try.
    if (!guarded([&] { outcome = m_reg->saveCity(); })) return;
    // Reloaded before the message opens, so the page behind the dialog already shows the stored
    // state. The text is in a local copy that the reload cannot touch; its flag selects a warning
    // instead of plain information.
    loadCityPage();
    PersianMessageDlg(outcome.first, outcome.second ? MsgDlgType::Warning : MsgDlgType::Information,
                      MsgDlgButton::OK);
}

// ---- page [5]: statistical forms ----

QWidget* TOrgForm::buildFormsPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    list600 = new QTableWidget(page);
    list600->setObjectName(QStringLiteral("List600"));
    list600->setColumnCount(2);
    list600->setHorizontalHeaderLabels({QStringLiteral("کد"), QStringLiteral("نام فرم")});
    list600->horizontalHeader()->setStretchLastSection(true);
    list600->setColumnWidth(0, 120);
    // codes such as "600-1" read left to right in the right-to-left table
    list600->setItemDelegateForColumn(0, new LeftToRightTextDelegate(list600));
    list600->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list600->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(list600, 1);
    btnOpenForm = new QPushButton(QStringLiteral("باز کردن فرم"), page);
    btnOpenForm->setObjectName(QStringLiteral("Button1"));
    connect(btnOpenForm, &QPushButton::clicked, this, &TOrgForm::openUnitForm);
    // The signal's row and column are dropped; openUnitForm reads the current row, just as it does
    // for the button.
    connect(list600, &QTableWidget::cellDoubleClicked, this, &TOrgForm::openUnitForm);
    auto* h = new QHBoxLayout;
    h->addWidget(btnOpenForm);
    h->addStretch();
    v->addLayout(h);
    return page;
}

// Shows the forms tab only when the register allows it for the current unit, and then refills the
// table. While the tab is hidden the old rows are left as they are, out of the user's reach.
void TOrgForm::LoadUnitForms()
{
    const bool visible = m_reg->formsVisible();
    MasterPage->setTabVisible(FormsPage, visible);
    if (!visible) return;
    // The table is cut down to one blank row before the forms are asked for. If the call fails or
    // finds none, no form of the previous unit remains. The blank items carry no id, which makes
    // openUnitForm ignore them.
    list600->setRowCount(1);
    list600->setItem(0, 0, new QTableWidgetItem);
    list600->setItem(0, 1, new QTableWidgetItem);
    QList<UnitForm> forms;
    guarded([&] { forms = m_reg->unitForms(); });
    if (forms.isEmpty()) return;
    list600->setRowCount(int(forms.size()));
    for (int i = 0; i < forms.size(); ++i) {
        auto* code = new QTableWidgetItem(forms[i].code);
        // The id travels with the code cell in column 0, where openUnitForm looks for it.
        code->setData(Qt::UserRole, forms[i].id);
        list600->setItem(i, 0, code);
        list600->setItem(i, 1, new QTableWidgetItem(forms[i].name));
    }
    // Selecting the first form lets the button work without a click in the table.
    list600->setCurrentCell(0, 0);
}

void TOrgForm::openUnitForm()
{
    const int row = list600->currentRow();
    const QTableWidgetItem* item = row >= 0 ? list600->item(row, 0) : nullptr;
    // Nothing opens without a current row, on the blank row whose item has no id, or when the unit
    // id is 0, which stands for no current unit.
    if (!item || !item->data(Qt::UserRole).isValid() || m_reg->unitId() == 0) return;
    TForm600 form(m_a, m_s, this);
    // The form is loaded before it is shown; if loading returns false, no empty dialog appears. A
    // null sex_id is passed as 0.
    if (!form.LoadForm600(item->data(Qt::UserRole).toInt(), m_reg->unitId(),
                          m_reg->orgs().value(QStringLiteral("sex_id")).toInt()))
        return;
    form.exec();
    // exec() returns when the dialog closes, and the indicator is refreshed only if data changed.
    // The callback is optional, and calling an empty std::function would throw, hence the second
    // test.
    if (form.ChangedData() && refreshOrgChangeIndicator) refreshOrgChangeIndicator();
}

// ---- property lists and access ----

void TOrgForm::LoadUnitProperties()
{
    guarded([&] { m_reg->loadProperties(); });
    // An item built with the list as its parent belongs to it at once, so the setData, setFlags
    // and setCheckState calls below can emit itemChanged. The flag keeps the handler from
    // buildMainPage silent until the last list is full.
    m_filling = true;
    for (const QString& type : propertyTypes()) {
        QListWidget* list = propertyLists.value(type);
        list->clear();
        // Items are added in the register's order, because the row number is what identifies an
        // entry when the user ticks it.
        for (const server::PropertyItem& p : m_reg->properties(type)) {
            auto* item = new QListWidgetItem(p.name, list);
            item->setData(Qt::UserRole, p.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(p.checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_filling = false;
}

void TOrgForm::RefreshUnitOptions()
{
    for (QListWidget* list : propertyLists)
        list->setEnabled(m_reg->listsEditable());
    // Starts as false, so the agricultural group is hidden when the register cannot answer.
    bool agricultural = false;
    guarded([&] { agricultural = m_reg->agricultural(); });
    agriculturalBox->setVisible(agricultural);
}

bool TOrgForm::eventFilter(QObject* watched, QEvent* event)
{
    // the row keeper has set the plain grid's least height by now
    if (watched == plainGrid && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                 event->type() == QEvent::LayoutRequest)) {
        // Fixes the grid's height at its minimum. Changing the maximum can itself raise layout and
        // resize events that come back here; by then both values are equal and nothing more is
        // done.
        if (plainGrid->maximumHeight() != plainGrid->minimumHeight())
            plainGrid->setMaximumHeight(plainGrid->minimumHeight());
        // The event is only observed, so it goes on to the grid as usual.
        return QWidget::eventFilter(watched, event);
    }
    // F6 in the list works as in the plain grid
    if (watched == listTree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F6) {
        // A new event is built for the grid, with the modifiers kept. sendEvent() delivers it
        // before returning, so it can live on the stack. Returning true afterwards keeps the tree
        // from handling the same key press as well.
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_F6, static_cast<QKeyEvent*>(event)->modifiers());
        QCoreApplication::sendEvent(plainGrid, &copy);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orgs
