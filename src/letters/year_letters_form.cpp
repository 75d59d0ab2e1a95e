/*
 * Lets the user choose a region and a person and edit that person's letters for one school year.
 * The constructor prepares the data sets and widgets, but the lists stay empty until
 * OpenYearLetters opens them and connects both to choiceChanged. That method first saves a pending
 * row, then loads the letters of the new pair and the summary. m_shownRegion and m_shownPerson
 * name the pair the open letters belong to, which can differ for a moment from the current rows of
 * the lists. The hooks before posting and deleting work with this pair and check it against the
 * region the user may write.
 */
#include "letters/year_letters_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/values.h"
#include "platform/jalali.h"
#include "server/common/region_reach.h"
#include "server/letters/proc_next_year.h"
#include "widgets/calendar_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_grid_delegate.h"
#include "widgets/data_prompts.h"
#include "widgets/form_helpers.h"
#include "widgets/grid_tools.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

namespace letters
{

namespace
{

// Days kept as eight Jalali digits ("14050701") are shown as dates ("1405/07/01").
class DigitDateDelegate : public DataGridDelegate
{
public:
    using DataGridDelegate::DataGridDelegate;
    // Changes only what is painted; the stored value keeps its digits. Anything that is not
    // exactly eight digits after trimming, such as an empty cell or a text with slashes, is shown
    // as the base delegate shows it.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        static const QRegularExpression eight(QStringLiteral("^\\d{8}$"));
        const QString t = value.toString().trimmed();
        if (!eight.match(t).hasMatch()) return DataGridDelegate::displayText(value, locale);
        return t.left(4) + u'/' + t.mid(4, 2) + u'/' + t.mid(6, 2);
    }
};

// The set is only prepared here. It is opened later by OpenYearLetters.
std::unique_ptr<DataSet> readOnlySet(db::Connection& a, const QString& sql,
                                     const QVariantList& values = {})
{
    auto s = std::make_unique<DataSet>(a, sql, values);
    s->setReadOnly(true);
    return s;
}

// The first part of each pair is a field of the persons query as well as the key in m_details and
// the label's object name. A name added here must therefore also be selected in that query.
const QList<QPair<const char*, const char16_t*>> kDetails = {
    {"job_state_name", u"وضعيت :"},   {"degree_name", u"مدرک :"},
    {"field_name", u"رشته :"},        {"job_years_count", u"سنوات :"},
    {"isargari_name", u"ايثار گري:"}, {"twentyyears_date", u"20 سال:"},
    {"janbazi", u"درصد جانبازي:"},    {"suggested_post_name", u"پست پيشنهادي :"}};

// The caption at position n - 1 belongs to summary value n, the number refreshSummary passes to
// significateDetail. Moving a caption would put it beside another value.
const char16_t* const kSummaryCaptions[] = {u"ساعات :",     u"واحد اصلي :", u"رشته اصلي :",
                                            u"گروه اصلي :", u"تاريخ پست :", u"پست ابلاغ :",
                                            u"پست پرسنل :"};

} // namespace

// A value of 0 in m_region stands for every region; any other value limits the regions, persons
// and units offered, and what may be written.
TeblaghFrm::TeblaghFrm(db::Connection& a, const foundation::Session& session, QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_region(foundation::dataRegionOf(a, session))
{
    setObjectName(QStringLiteral("eblaghFrm"));
    setWindowTitle(QStringLiteral("ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    // The window deletes itself when it is closed, so it has to be created with new and no pointer
    // to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    // A region user reads and writes the session's region alone.
    m_regions =
        m_region == 0
            ? readOnlySet(a, QStringLiteral("SELECT code, name FROM b_regions ORDER BY code"))
            : readOnlySet(a,
                          QStringLiteral("SELECT code, name FROM b_regions WHERE code = ? "
                                         "ORDER BY code"),
                          {m_region});
    // The condition and its bound values come from the same object and must be used together. When
    // the rows are not limited, the query gets no WHERE at all.
    const foundation::RegionRows persons(a, QStringLiteral("b_v_personnels"), m_region);
    m_persons = readOnlySet(
        a,
        QStringLiteral("SELECT code, name, lastname, father_name, job_state_name, "
                       "degree_name, field_name, job_years_count, isargari_name, "
                       "twentyyears_date, janbazi, suggested_post_name FROM b_v_personnels%1 "
                       "ORDER BY code")
            .arg(persons.limited() ? QStringLiteral(" WHERE ") + persons.condition() : QString()),
        persons.values());
    // The lookups added below refer to the sets created here, so this call has to come first.
    buildLookups();
    m_letters = std::make_unique<DataSet>(a);
    m_letters->setUpdateTable(QStringLiteral("b_significations"), {QStringLiteral("id")});
    m_letters->beforePost = [this](DataSet& d) { beforePost(d); };
    // A deletion is checked for the region only, whereas a post runs the full beforePost.
    m_letters->beforeDelete = [this](DataSet&) { checkRegionWrite(); };
    // The summary is computed from the database, so it is read again after each saved or deleted
    // row.
    m_letters->afterPost = [this](DataSet&) { refreshSummary(); };
    m_letters->afterDelete = [this](DataSet&) { refreshSummary(); };
    const auto lookup = [&](const char* name, const char16_t* title, const char* key,
                            const DataSet& source, const char* result) {
        addIdLookup(*m_letters, name, title, key, source, result);
    };
    // Unit, section and shift are three results of the same key: picking a unit sets org_id and
    // all three change together.
    lookup("org_name", u"واحد سازماني", "org_id", *m_units, "name");
    lookup("section_name", u"مقطع", "org_id", *m_units, "section_name");
    lookup("shift_name", u"نوبت", "org_id", *m_units, "shift_name");
    lookup("post_name", u"پست سازماني", "post_id", *m_posts, "name");
    lookup("field_name", u"رشته تدريس", "train_field_id", *m_fields, "name");
    lookup("type_name", u"نوع", "train_type_id", *m_hourTypes, "name");
    lookup("hokm_name", u"وضعيت حقوق", "status_in_hokm", *m_payStatuses, "name");
    lookup("personeli_name", u"وضعيت در پرسنلي", "status_in_personeli", *m_personeliStatuses,
           "name");
    lookup("tovra_name", u"وضعيت در کلوپا", "status_in_tovra", *m_tovraStatuses, "name");

    auto* main = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    m_regionGrid = new DataGrid(this);
    m_regionGrid->setObjectName(QStringLiteral("GrdRegions"));
    m_regionGrid->setReadOnly(true);
    m_personGrid = new DataGrid(this);
    m_personGrid->setObjectName(QStringLiteral("GrdPersons"));
    m_personGrid->setReadOnly(true);
    lists->addWidget(m_regionGrid, 1);
    lists->addWidget(m_personGrid, 2);
    main->addLayout(lists, 2);

    auto* panel = new QGroupBox(this);
    auto* g = new QGridLayout(panel);
    int i = 0;
    const auto place = [&](const QString& caption, QLabel* value) {
        value->setMinimumWidth(90);
        g->addWidget(new QLabel(caption, panel), i / 6, (i % 6) * 2);
        g->addWidget(value, i / 6, (i % 6) * 2 + 1);
        ++i;
    };
    for (const auto& [field, caption] : kDetails) {
        auto* value = new QLabel(panel);
        value->setObjectName(QLatin1String(field));
        m_details.insert(QLatin1String(field), value);
        place(QString::fromUtf16(caption), value);
    }
    // The number n is the key in m_summary, the number in the object name and the number of the
    // value asked for, so it starts at 1.
    for (int n = 1; n <= 7; ++n) {
        auto* value = new QLabel(panel);
        value->setObjectName(QStringLiteral("LblSummary%1").arg(n));
        value->setStyleSheet(QStringLiteral("color: navy"));
        m_summary.insert(n, value);
        place(QString::fromUtf16(kSummaryCaptions[n - 1]), value);
    }
    main->addWidget(panel);

    m_grid = new DataGrid(this);
    // The delegate is created once and belongs to the grid. It is given to the date columns in
    // choiceChanged, when the letters are bound and those columns can be found.
    m_dates = new DigitDateDelegate(m_grid);
    m_grid->setObjectName(QStringLiteral("GrdLetters"));
    main->addWidget(m_grid, 3);
    // the date cells carry the "..." button of the calendar
    m_grid->setEllipsisFields({QStringLiteral("start_date"), QStringLiteral("end_date")});
    m_grid->onEllipsisClick = [this](const QString& field) { pickDate(field); };
    installPicks();
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() < 0 || index.column() >= m_letters->fieldCount()) return;
        const QString field = m_letters->field(index.column()).name;
        if (field == QLatin1String("start_date") || field == QLatin1String("end_date"))
            pickDate(field);
    });
}

TeblaghFrm::~TeblaghFrm()
{
    // The grids are child widgets and are destroyed after the data sets, which are members, so
    // they are detached first.
    m_grid->setDataSet(nullptr);
    m_regionGrid->setDataSet(nullptr);
    m_personGrid->setDataSet(nullptr);
}

void TeblaghFrm::installPicks()
{
    // each coded column picks from its list, as in the letter templates
    const struct {
        // The column is the visible lookup field of the letter, while key is the code field that
        // the pick really writes. The table tells setCodeListColumns which list columns to show.
        const char* column;
        DataSet* list;
        const char* key;
        const char* table;
        const char16_t* title;
    } coded[] = {
        {"org_name", m_units.get(), "org_id", "b_orgs", u"واحد سازماني"},
        {"post_name", m_posts.get(), "post_id", "al_organ_posts", u"پست سازماني"},
        {"field_name", m_fields.get(), "train_field_id", "al_train_fields", u"رشته تدريس"},
        {"type_name", m_hourTypes.get(), "train_type_id", "b_train_hour_types", u"نوع"},
        {"hokm_name", m_payStatuses.get(), "status_in_hokm", "b_employee_states", u"وضعيت حقوق"},
        {"personeli_name", m_personeliStatuses.get(), "status_in_personeli", "b_personeli_states",
         u"وضعيت در پرسنلي"},
        {"tovra_name", m_tovraStatuses.get(), "status_in_tovra", "b_tovra_states",
         u"وضعيت در کلوپا"}};
    QList<letters::LookupPick> picks;
    for (const auto& c : coded) {
        // The chosen value is taken from the id of the list in every case, so each list query has
        // to return a field of that name.
        LookupPick p{.column = QLatin1String(c.column),
                     .list = c.list,
                     .keyField = QLatin1String(c.key),
                     .listKey = QStringLiteral("id")};
        setCodeListColumns(p, QLatin1String(c.table), QString::fromUtf16(c.title));
        picks << p;
    }
    // a unit shows its section and shift beside its name
    picks.first().names << QStringLiteral("section_name") << QStringLiteral("shift_name");
    // Captions pair with names by position, so both lists grow in the same order. The units have
    // to remain the first entry of the table above, because these extra columns go to the first
    // pick.
    picks.first().captions << QStringLiteral("مقطع") << QStringLiteral("نوبت");
    // Picking is possible only while letters are open, that is, while a region and a person are
    // chosen.
    installLookupPicks(m_grid, picks, [this] { return m_letters->isActive(); });
}

// Creates the lists behind the letter's coded columns without opening them. Only the units are
// limited to the user's region; the other lists hold codes common to all regions.
void TeblaghFrm::buildLookups()
{
    const foundation::RegionRows units(m_a, QStringLiteral("b_orgs"), m_region);
    // The name shown for a unit starts with its id, as in "5021 - name". Joining text with null
    // gives null in SQL, so COALESCE keeps the id visible for a unit without a name. The left
    // joins keep units that have no shift or section.
    m_units = readOnlySet(
        m_a,
        QStringLiteral("SELECT o.id, CAST(o.id AS VARCHAR(20)) || ' - ' || "
                       "COALESCE(o.name, '') AS name, sf.name AS shift_name, "
                       "sc.name AS section_name FROM b_orgs o "
                       "LEFT JOIN b_shift_types sf ON sf.id = o.shift_id "
                       "LEFT JOIN al_sections sc ON sc.id = o.section_id%1")
            .arg(units.limited() ? QStringLiteral(" WHERE ") + units.condition(QStringLiteral("o"))
                                 : QString()),
        units.values());
    m_posts = readOnlySet(m_a, QStringLiteral("SELECT * FROM al_organ_posts ORDER BY id"));
    m_fields = readOnlySet(m_a, QStringLiteral("SELECT * FROM al_train_fields"));
    m_hourTypes = readOnlySet(m_a, QStringLiteral("SELECT * FROM b_train_hour_types"));
    m_payStatuses = readOnlySet(m_a, QStringLiteral("SELECT * FROM b_employee_states"));
    m_personeliStatuses = readOnlySet(m_a, QStringLiteral("SELECT * FROM b_personeli_states"));
    m_tovraStatuses = readOnlySet(m_a, QStringLiteral("SELECT * FROM b_tovra_states"));
}

void TeblaghFrm::OpenYearLetters(const QString& yearId)
{
    // The year is kept as text and turned into a number wherever it is queried or stored.
    m_year = yearId.trimmed();
    dataprompts::runGuarded(this, m_a, [this] {
        // The method can be called more than once: sets that are already open are left as they are
        // and keep their position. The lookup lists come first, so that they are filled before any
        // letter is shown.
        for (DataSet* s :
             {m_units.get(), m_posts.get(), m_fields.get(), m_hourTypes.get(), m_payStatuses.get(),
              m_personeliStatuses.get(), m_tovraStatuses.get(), m_regions.get(), m_persons.get()})
            if (!s->isActive()) s->open();
        showOnlyColumns(*m_regions, shownColumns({{"code", u"كد"}, {"name", u"منطقه"}}));
        showOnlyColumns(*m_persons, shownColumns({{"code", u"كد پرسنلي"},
                                                  {"name", u"نام"},
                                                  {"lastname", u"نام خانوادگي"},
                                                  {"father_name", u"نام پدر"}}));
    });
    m_regionGrid->setDataSet(m_regions.get());
    m_personGrid->setDataSet(m_persons.get());
    // The unique connection keeps a repeated call from connecting twice, which would run
    // choiceChanged two times for each move.
    connect(m_regions.get(), &DataSet::currentChanged, this, &TeblaghFrm::choiceChanged,
            Qt::UniqueConnection);
    connect(m_persons.get(), &DataSet::currentChanged, this, &TeblaghFrm::choiceChanged,
            Qt::UniqueConnection);
    // On the first call the lists were opened before they were connected, so their first rows are
    // taken over by this direct call.
    choiceChanged();
}

// Brings the details, the letters and the summary in line with the current region and person. It
// runs on every move in either list. The order matters: the old row is settled under the old pair
// before the new pair is taken over.
void TeblaghFrm::choiceChanged()
{
    // An empty list gives a null choice, which leaves the letters closed further down.
    const QVariant region = m_regions->isActive() && !m_regions->isEmpty()
                                ? m_regions->value(QStringLiteral("code"))
                                : QVariant();
    const QVariant person = m_persons->isActive() && !m_persons->isEmpty()
                                ? m_persons->value(QStringLiteral("code"))
                                : QVariant();
    for (auto it = m_details.begin(); it != m_details.end(); ++it) {
        QString text = person.isNull() ? QString() : m_persons->text(it.key());
        // This date is the one detail that is converted to the Jalali calendar; an invalid or
        // missing day leaves the label empty.
        if (!person.isNull() && it.key() == QLatin1String("twentyyears_date")) {
            const QDate day = db::toDate(m_persons->value(it.key()));
            text = day.isValid() ? DateTimeToJalali(day) : QString();
        }
        it.value()->setText(text);
    }
    // A signal that does not change the pair ends here, so the letters are not reloaded and a row
    // being typed is not saved early. The letters are closed at the start, which lets the first
    // call through.
    if (m_letters->isActive() && region == m_shownRegion && person == m_shownPerson) return;
    dataprompts::runGuarded(this, m_a, [&] {
        // a changed row is saved under the region and person it was typed for
        if (m_letters->state() == DataSetState::Insert && !m_letters->modified())
            m_letters->cancel();
        else if (m_letters->isEditing())
            m_letters->post();
    });
    if (m_letters->isEditing()) return; // the save failed: stay with the row
    // From here on beforePost, the region check and the summary use the new pair. Moving from
    // person 10 to person 11 with an unsaved row thus stores that row under 10, because the post
    // above ran while 10 was still the shown person.
    m_shownRegion = region;
    m_shownPerson = person;
    // The grid is detached so that it does not follow the set while it is closed, reloaded and
    // given new columns.
    m_grid->setDataSet(nullptr);
    m_letters->close();
    if (!region.isNull() && !person.isNull()) {
        dataprompts::runGuarded(this, m_a, [&] {
            m_letters->setSql(QStringLiteral("SELECT * FROM b_significations WHERE personnel_id = "
                                             "? AND region_id = ? AND year_id = ? ORDER BY id"),
                              {person, region, m_year.toInt()});
            m_letters->open();
            showOnlyColumns(*m_letters, shownColumns({{"org_name", u"واحد سازماني"},
                                                      {"section_name", u"مقطع"},
                                                      {"shift_name", u"نوبت"},
                                                      {"post_name", u"پست سازماني"},
                                                      {"field_name", u"رشته تدريس"},
                                                      {"hours", u"ساعت"},
                                                      {"type_name", u"نوع"},
                                                      {"start_date", u"تاريخ شروع"},
                                                      {"end_date", u"تاريخ خاتمه"},
                                                      {"hokm_name", u"وضعيت حقوق"},
                                                      {"personeli_name", u"وضعيت در پرسنلي"},
                                                      {"tovra_name", u"وضعيت در کلوپا"}}));
            // Section and shift follow from the unit and have no code of their own in the letter,
            // so they cannot be edited.
            for (const char* f : {"section_name", "shift_name"})
                m_letters->field(m_letters->fieldIndex(QLatin1String(f))).readOnly = true;
        });
        m_grid->setDataSet(m_letters.get());
        // The columns are found by field name after binding, since their positions are known only
        // then.
        for (const char* f : {"start_date", "end_date"})
            m_grid->setItemDelegateForColumn(m_grid->columnOfField(QLatin1String(f)), m_dates);
        orderGridColumns(m_grid, {QStringLiteral("org_name"), QStringLiteral("section_name"),
                                  QStringLiteral("shift_name"), QStringLiteral("post_name"),
                                  QStringLiteral("field_name"), QStringLiteral("hours"),
                                  QStringLiteral("type_name"), QStringLiteral("start_date"),
                                  QStringLiteral("end_date"), QStringLiteral("hokm_name"),
                                  QStringLiteral("personeli_name"), QStringLiteral("tovra_name")});
    }
    // Also runs when no letters were opened, in which case it only clears the values.
    refreshSummary();
}

// Reads the seven summary values of the shown person, region and year.
void TeblaghFrm::refreshSummary()
{
    // Clearing comes first, so that a missing choice or a failed query leaves empty labels and not
    // the figures of the person shown before.
    for (QLabel* l : std::as_const(m_summary))
        l->clear();
    const qint64 person = m_shownPerson.toLongLong();
    const int region = m_shownRegion.toInt();
    // A null choice converts to 0, so this test covers a missing person or region.
    if (person == 0 || region == 0) return;
    dataprompts::runGuarded(this, m_a, [&] {
        for (int n = 1; n <= 7; ++n)
            m_summary[n]->setText(
                server::significateDetail(m_a, person, region, m_year.toInt(), n).toString());
    });
}

// Refuses a write outside the user's own region by throwing Abort, which stops the post or
// deletion that called it. With m_region 12 and letters shown for region 15 the write is refused;
// with m_region 0 every region passes.
void TeblaghFrm::checkRegionWrite()
{
    // A region user's rows are of the session's region.
    if (m_region == 0 || m_shownRegion.toInt() == m_region) return;
    throw Abort(QStringLiteral("ابلاغ منطقه ديگر را نمي توانيد تغيير دهيد"));
}

// Checks a letter row and completes it just before it is saved. All checks come before the first
// value is set, so a refused row is left as the user typed it.
void TeblaghFrm::beforePost(DataSet& d)
{
    if (m_shownPerson.isNull() || m_shownRegion.isNull())
        throw Abort(QStringLiteral("منطقه و پرسنل را مشخص نماييد"));
    checkRegionWrite();
    // A user limited to one region may use only that region's persons and units. These are tested
    // against the database again, as the lists on screen were loaded earlier.
    if (m_region != 0) {
        if (!server::personOfRegion(m_a, m_shownPerson, m_region))
            throw Abort(QStringLiteral("پرسنل انتخاب شده در اين منطقه وجود ندارد"));
        const QVariant unit = d.value(QStringLiteral("org_id"));
        // A missing unit passes this test and is refused by the next one, which has its own
        // message.
        if (!unit.isNull() && !server::unitOfRegion(m_a, unit, m_region))
            throw Abort(QStringLiteral("واحد انتخاب شده از واحدهاي منطقه جاري نيست"));
    }
    if (d.isNull(QStringLiteral("org_id")))
        throw Abort(QStringLiteral("واحد سازماني را مشخص نماييد"));
    // Person and region come from the shown pair and replace whatever the row held, so a row
    // cannot be saved under anyone but the person whose letters are open.
    d.set(QStringLiteral("personnel_id"), m_shownPerson);
    d.set(QStringLiteral("region_id"), m_shownRegion);
    // Only a row without an id takes a number, and an edited row keeps its own. Because this
    // follows the checks, a row they refuse does not use up a number.
    if (d.isNull(QStringLiteral("id")))
        d.set(QStringLiteral("id"),
              db::GetNextSeqId(m_a, QStringLiteral("SIGNIFICATION"),
                               QStringLiteral("b_significations"), QStringLiteral("id")));
    // These fields are written on every save, also for an edited row: audit returns to 0, and the
    // user and date become those of the latest change.
    d.set(QStringLiteral("audit"), 0);
    d.set(QStringLiteral("user_id"), m_session.UserId);
    d.set(QStringLiteral("change_date"), DateTextToDigits(TodayJalali()));
    d.set(QStringLiteral("year_id"), m_year.toInt());
}

// Lets the user pick a day from the calendar for the given date field of the current letter. It is
// reached by the button in the date cells and by a double click on them.
void TeblaghFrm::pickDate(const QString& field)
{
    if (!m_letters->isActive()) return;
    Tcalendarfrm calendar(this);
    calendar.PrepareCalendar();
    calendar.exec();
    const QString picked = calendar.PickedJalaliDate;
    // Closing the calendar without a pick leaves the row untouched and does not put it into edit.
    if (picked.isEmpty()) return;
    dataprompts::runGuarded(this, m_a, [&] {
        // A row already in edit takes the date directly; otherwise the current letter is edited,
        // or a first one is started when the person has none. The row is not posted here, so
        // beforePost checks it later with the rest of its values.
        if (!m_letters->isEditing()) {
            if (m_letters->isEmpty())
                m_letters->append();
            else
                m_letters->edit();
        }
        // The day is stored in the digit form that DigitDateDelegate turns back into a date with
        // slashes.
        m_letters->set(field, DateTextToDigits(picked));
    });
}

} // namespace letters
