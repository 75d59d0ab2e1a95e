/*
 * Runs the master and detail data of the next-year editor through hooks on two editable sets,
 * headers and rows, with read-only sets supplying the names behind their keys. The constructor
 * builds the sets and wire() attaches the rules, but no letters are read before open(). Moving to
 * another header runs reopenRows(), which loads that header's rows. Adding or editing a row puts
 * the header into edit as well; posting the row checks it, posts the header and then takes the
 * header's id as its hid. Both kinds of post go through writeWithSummary().
 */
#include "letters/next_year_sets.h"

#include "core/abort.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/parameters.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/common/school_year.h"
#include "server/letters/next_year_letters.h"
#include "server/letters/sign_summary.h"
#include "widgets/form_helpers.h"

namespace letters
{

namespace
{

// Used both as update tables and for drawing new ids. The SELECT texts in open() and reopenRows()
// spell the same table names out, so a rename has to reach those too.
const QString kHead = QStringLiteral("b_significations_head");
const QString kRow = QStringLiteral("b_significations_detail");

// The set is only prepared here; open() runs its query. Being read-only, it can be handed to the
// search dialogs without becoming a way to change the lookup tables.
std::unique_ptr<DataSet> makeNextYearSet(db::Connection& a, const QString& name, const QString& sql,
                                         const QVariantList& params = {})
{
    auto s = std::make_unique<DataSet>(a, sql, params);
    s->setObjectName(name);
    s->setReadOnly(true);
    return s;
}

// Treats null, blank text and "0" alike, so a key column holding 0 counts as not chosen.
bool isNoValue(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() || v.toString() == QLatin1String("0");
}

// Saves the row with the header's summary in one transaction.
void writeWithSummary(DataSet& set, const std::function<void()>& write, const QString& hidField)
{
    // An exception from the write or from the summary leaves before commit() is reached. The key
    // is read after the write, when the posted row is known to carry it: "id" for a header, "hid"
    // for a row.
    db::Tx tx(set.connection());
    write();
    server::UpdateSignHInfo(set.connection(), set.value(hidField).toLongLong());
    tx.commit();
}

} // namespace

const QList<ShownColumn>& NextYearSets::headerColumns()
{
    static const QList<ShownColumn> list = shownColumns({{"personnel_id", u"كد  پرسنلي"},
                                                         {"personnel_lastname", u"نام خانوادگي"},
                                                         {"personnel_name", u"نام"},
                                                         {"personnel_fathername", u"نام پدر"}});
    return list;
}

const QList<ShownColumn>& NextYearSets::rowColumns()
{
    // The names ending in _name, and org_section and org_shift, are lookup fields added in the
    // constructor; the others are columns of the detail table. A name changed here must change
    // there too.
    static const QList<ShownColumn> list = shownColumns({{"org_id", u"كد واحد"},
                                                         {"org_name", u"نام واحد"},
                                                         {"org_section", u"دوره"},
                                                         {"org_shift", u"نوبت"},
                                                         {"post_id", u"كد پست"},
                                                         {"post_name", u"پست"},
                                                         {"train_field_id", u"كد رشته"},
                                                         {"train_field_name", u"رشته تدريس"},
                                                         {"hours", u"ساعت"},
                                                         {"train_type_id", u"كد نوع"},
                                                         {"train_type_name", u"نوع ساعت تدريس"},
                                                         {"start_date", u"شروع"},
                                                         {"end_date", u"خاتمه"},
                                                         {"hokm_name", u"وضعيت  حقوق"},
                                                         {"personeli_name", u"وضعيت پرسنلي"},
                                                         {"tovra_name", u"وضعيت کلوپا"}});
    return list;
}

// The order matters: the lookup sets come first because the lookup fields of the headers and rows
// are given pointers or references to them. The connection and the session are held by reference
// and must outlive this object.
NextYearSets::NextYearSets(db::Connection& a, const foundation::Session& session, QObject* parent)
    : QObject(parent), m_a(a), m_session(session)
{
    bool ok = false;
    // Text that is not a number also leaves m_nextYear null: "12" gives 13, "abc" gives null. A
    // null year makes open() find no headers and makes a new header be refused.
    const int thisYear = db::GetParameterValue(a, QStringLiteral("THISYEAR")).trimmed().toInt(&ok);
    if (ok && thisYear > 0) m_nextYear = thisYear + 1;
    const int region = session.RegionId;

    m_persons =
        makeNextYearSet(a, QStringLiteral("persons"),
                        QStringLiteral("SELECT code, lastname, name, father_name, national_code "
                                       "FROM b_personnels_v WHERE region_id = ? ORDER BY code"),
                        {region});
    // COALESCE lets units with a null destroy_types_id through along with those holding 0. The
    // left joins keep a unit that has no section or shift.
    m_units = makeNextYearSet(
        a, QStringLiteral("units"),
        QStringLiteral("SELECT o.id, o.name, o.section_id, sc.name AS section_name, "
                       "sf.name AS shift_name FROM b_orgs o "
                       "LEFT JOIN al_sections sc ON sc.id = o.section_id "
                       "LEFT JOIN b_shift_types sf ON sf.id = o.shift_id "
                       "WHERE o.active = 1 AND COALESCE(o.destroy_types_id, 0) = 0 "
                       "AND o.region_id = ? ORDER BY o.id"),
        {region});
    m_posts = makeNextYearSet(a, QStringLiteral("posts"),
                              QStringLiteral("SELECT id, name, is_regional, train_group_id FROM "
                                             "al_organ_posts ORDER BY id"));
    m_fields = makeNextYearSet(a, QStringLiteral("fields"),
                               QStringLiteral("SELECT id, name, section_id, train_group_id FROM "
                                              "al_train_fields ORDER BY id"));
    m_hourTypes =
        makeNextYearSet(a, QStringLiteral("hourTypes"),
                        QStringLiteral("SELECT id, name FROM b_train_hour_types ORDER BY id"));
    m_payStatuses =
        makeNextYearSet(a, QStringLiteral("payStatuses"),
                        QStringLiteral("SELECT id, name FROM b_employee_states ORDER BY id"));
    m_personeliStatuses =
        makeNextYearSet(a, QStringLiteral("personeliStatuses"),
                        QStringLiteral("SELECT id, name FROM b_personeli_states ORDER BY id"));
    m_tovraStatuses = makeNextYearSet(
        a, QStringLiteral("tovraStatuses"),
        QStringLiteral("SELECT id, name FROM b_tovra_states WHERE id <> 9 ORDER BY id"));

    m_header = std::make_unique<DataSet>(a);
    m_header->setObjectName(QStringLiteral("SignHQ"));
    m_header->setUpdateTable(kHead, {QStringLiteral("id")});
    m_header->setUserId(session.UserId);
    // Adds a header field whose value is found by matching personnel_id with code in the persons
    // set, so the names are shown without being stored in the header.
    const auto person = [&](const char* name, const char16_t* title, const char* column) {
        m_header->addLookupField(QLatin1String(name), QString::fromUtf16(title),
                                 {QStringLiteral("personnel_id"), m_persons.get(),
                                  QStringLiteral("code"), QLatin1String(column)});
    };
    person("personnel_lastname", u"نام خانوادگي", "lastname");
    person("personnel_name", u"نام", "name");
    person("personnel_fathername", u"نام پدر", "father_name");

    m_rows = std::make_unique<DataSet>(a);
    m_rows->setObjectName(QStringLiteral("SignDQ"));
    m_rows->setUpdateTable(kRow, {QStringLiteral("id")});
    m_rows->setUserId(session.UserId);
    const auto lookup = [&](const char* name, const char16_t* title, const char* key,
                            const DataSet& source, const char* result) {
        addIdLookup(*m_rows, name, title, key, source, result);
    };
    // One key, org_id, feeds three fields, so choosing a unit gives its name, section and shift
    // together.
    lookup("org_name", u"نام واحد", "org_id", *m_units, "name");
    lookup("org_section", u"دوره", "org_id", *m_units, "section_name");
    lookup("org_shift", u"نوبت", "org_id", *m_units, "shift_name");
    lookup("post_name", u"پست", "post_id", *m_posts, "name");
    lookup("train_field_name", u"رشته تدريس", "train_field_id", *m_fields, "name");
    lookup("train_type_name", u"نوع ساعت تدريس", "train_type_id", *m_hourTypes, "name");
    lookup("hokm_name", u"وضعيت  حقوق", "status_in_hokm", *m_payStatuses, "name");
    lookup("personeli_name", u"وضعيت پرسنلي", "status_in_personeli", *m_personeliStatuses, "name");
    lookup("tovra_name", u"وضعيت کلوپا", "status_in_tovra", *m_tovraStatuses, "name");
    // Both sets select every column of their table, so the shown ones are picked out again each
    // time the rows are reset.
    connect(m_header.get(), &DataSet::rowsReset, this,
            [this] { showOnlyColumns(*m_header, headerColumns()); });
    connect(m_rows.get(), &DataSet::rowsReset, this,
            [this] { showOnlyColumns(*m_rows, rowColumns()); });
    wire();
}

NextYearSets::~NextYearSets() = default;

void NextYearSets::wire()
{
    // headerBeforePost() fills region_id and year_id from these two values, so a header that could
    // not get them is refused before any entry begins.
    m_header->beforeInsert = [this](DataSet&) {
        if (m_session.RegionId == 0) throw Abort(QStringLiteral("منطقه را مشخص نماييد"));
        if (m_nextYear.isNull()) throw Abort(QStringLiteral("سال تحصيلي را مشخص نماييد"));
    };
    m_header->beforePost = [this](DataSet& h) { headerBeforePost(h); };
    m_header->aroundWrite = [](DataSet& h, const std::function<void()>& write) {
        writeWithSummary(h, write, QStringLiteral("id"));
    };
    // This is what ties the lower grid to the upper one: each move in the headers loads other
    // rows.
    m_header->afterScroll = [this](DataSet&) { reopenRows(); };
    // A half-entered row is dropped first, since its header is about to go.
    m_header->beforeDelete = [this](DataSet&) {
        if (m_rows->isEditing()) m_rows->cancel();
    };
    m_header->afterDelete = [this](DataSet&) { reopenRows(); };

    // A header still being entered is enough, even if it is the first one: posting the row will
    // post that header before it.
    m_rows->beforeInsert = [this](DataSet&) {
        if (m_header->isEmpty() && !m_header->isEditing())
            throw Abort(QStringLiteral("پرسنل را مشخص نماييد"));
    };
    m_rows->afterInsert = [this](DataSet& r) { rowsInsert(r); };
    // Changing a row opens its header too, so that rowBeforePost() posts it and headerBeforePost()
    // takes its confirmation away along with the row's.
    m_rows->beforeEdit = [this](DataSet&) {
        if (!m_header->isEditing()) m_header->edit();
    };
    m_rows->beforePost = [this](DataSet& r) { rowBeforePost(r); };
    m_rows->aroundWrite = [](DataSet& r, const std::function<void()>& write) {
        writeWithSummary(r, write, QStringLiteral("hid"));
    };
    // The deleted row can no longer give its hid, so the summary is updated by the id of the
    // current header. A header without an id has nothing in the database to update.
    m_rows->afterDelete = [this](DataSet&) {
        if (!m_header->isEmpty() && !m_header->isNull(QStringLiteral("id")))
            server::UpdateSignHInfo(m_a, m_header->value(QStringLiteral("id")).toLongLong());
    };
    // Keeps the train group of the current row's post at hand for checkRowEntry(), with 0 standing
    // for a row without a post.
    m_rows->afterScroll = [this](DataSet& r) {
        entry.currentGroup = isNoValue(r.value(QStringLiteral("post_id")))
                                 ? 0
                                 : postTrainGroup(m_a, r.value(QStringLiteral("post_id")));
    };
}

void NextYearSets::open()
{
    // The lookups are opened before the headers, whose name fields draw on them.
    for (DataSet* s :
         {m_persons.get(), m_units.get(), m_posts.get(), m_fields.get(), m_hourTypes.get(),
          m_payStatuses.get(), m_personeliStatuses.get(), m_tovraStatuses.get()})
        s->open();
    // A missing year is replaced by -1, so the set still opens, with its columns but without a
    // header to match. The comparison with null would need the same care in SQL.
    m_header->close();
    m_header->setSql(QStringLiteral("SELECT * FROM b_significations_head WHERE year_id = ? AND "
                                    "region_id = ? ORDER BY id"),
                     {m_nextYear.isNull() ? QVariant(-1) : m_nextYear, m_session.RegionId});
    for (const char* f : {"post_date", "letterdate", "lastchangedate"})
        m_header->setFieldKind(QLatin1String(f), FieldKind::DateTime);
    m_header->open();
    // Called outright, so that the rows set is open even when there is no header to scroll to.
    reopenRows();
}

// Loads the rows of the current header and drops any row entry not yet posted, so a caller that
// wants to keep that entry must post it first.
void NextYearSets::reopenRows()
{
    if (m_rows->isEditing()) m_rows->cancel();
    // The key is null when there is no header and also when the header is new, as an id is given
    // only on its post. Either way the query below runs with -1, which leaves an open, empty set
    // that can take new rows.
    const QVariant hid = m_header->isActive() && !m_header->isEmpty()
                             ? m_header->value(QStringLiteral("id"))
                             : QVariant();
    m_rows->close();
    m_rows->setSql(
        QStringLiteral("SELECT * FROM b_significations_detail WHERE hid = ? ORDER BY id"),
        {hid.isNull() ? QVariant(qint64(-1)) : hid});
    for (const char* f : {"start_date", "end_date", "lastchangedate"})
        m_rows->setFieldKind(QLatin1String(f), FieldKind::DateTime);
    m_rows->open();
    // What was noted during entry under the previous header must not carry over to this one.
    entry = EntryState{};
}

// The person is checked first, so a refused header does not use up a number of the id sequence.
void NextYearSets::headerBeforePost(DataSet& h)
{
    if (isNoValue(h.value(QStringLiteral("personnel_id"))))
        throw Abort(QStringLiteral("پرسنل را مشخص نماييد"));
    // Any saved change makes the header unconfirmed again, including one that came only from a
    // row.
    h.set(QStringLiteral("isconfirmed"), 0);
    // Only a new header lacks an id; an edited one keeps its id, and likewise its year and region
    // below.
    if (h.isNull(QStringLiteral("id")))
        h.set(QStringLiteral("id"), db::GetNextSeqId(m_a, QStringLiteral("SIGNIFICATIONSHEAD"),
                                                     kHead, QStringLiteral("id")));
    if (h.isNull(QStringLiteral("year_id"))) h.set(QStringLiteral("year_id"), m_nextYear);
    if (h.isNull(QStringLiteral("region_id")))
        h.set(QStringLiteral("region_id"), m_session.RegionId);
}

// Gives a new row the dates of a whole school year and puts the header into edit, so that both are
// posted together.
void NextYearSets::rowsInsert(DataSet& r)
{
    if (!m_header->isEditing()) m_header->edit();
    // The session's year may be short or full: 98 becomes 1398, while 1398 stays as it is.
    const int year =
        m_session.YearNumber < 1300 ? m_session.YearNumber + 1300 : m_session.YearNumber;
    // Jalali dates, from the first day of month 7 to the last day of month 6, which has 31 days.
    // For session year 1398 the row runs from 1399/7/1 to 1400/6/31.
    r.set(QStringLiteral("start_date"), server::jalaliDay(year + 1, 7, 1));
    r.set(QStringLiteral("end_date"), server::jalaliDay(year + 2, 6, 31));
}

// Checks the row before its header is posted, so a refused row leaves the header unwritten. After
// that the header is posted in a transaction of its own, ahead of the row's.
void NextYearSets::rowBeforePost(DataSet& r)
{
    if (!m_copying) {
        RowEntry row;
        row.orgId = r.value(QStringLiteral("org_id"));
        row.postId = r.value(QStringLiteral("post_id"));
        row.trainFieldId = r.value(QStringLiteral("train_field_id"));
        row.hours = r.value(QStringLiteral("hours"));
        row.trainTypeId = r.value(QStringLiteral("train_type_id"));
        row.startDate = db::toDate(r.value(QStringLiteral("start_date")));
        row.endDate = db::toDate(r.value(QStringLiteral("end_date")));
        // The region of the header counts; the session's is used while a new header has not been
        // given one, which happens only on its post.
        row.regionId = m_header->isNull(QStringLiteral("region_id"))
                           ? m_session.RegionId
                           : m_header->value(QStringLiteral("region_id")).toInt();
        // The section starts from 0 for each check, while currentGroup stays as afterScroll left
        // it.
        entry.currentSection = 0;
        const int group = checkRowEntry(m_a, row, entry);
        // The group is not entered by the user: it is the result of the check and is stored with
        // the row.
        r.set(QStringLiteral("train_group_id"), group);
    }
    // the header first, so that the row has its key
    if (m_header->isEditing()) m_header->post();
    r.set(QStringLiteral("isconfirmed"), 0);
    if (r.isNull(QStringLiteral("id")))
        r.set(QStringLiteral("id"), db::GetNextSeqId(m_a, QStringLiteral("SIGNIFICATIONSDETAIL"),
                                                     kRow, QStringLiteral("id")));
    // Filled in this late because a new header gets its id only from the post just above. A row
    // that already has a hid stays with its header.
    if (r.isNull(QStringLiteral("hid"))) r.set(QStringLiteral("hid"), m_header->value("id"));
}

// Posting the row is enough when both are in edit, because rowBeforePost() posts the header. If a
// post throws, the refresh is not reached and the entry stays open.
void NextYearSets::saveAll()
{
    if (m_rows->isEditing())
        m_rows->post();
    else if (m_header->isEditing())
        m_header->post();
    // The summary is updated through the connection, past the data set, so the headers are read
    // again to show it. A header still in edit is left alone.
    if (!m_header->isEditing()) m_header->refresh();
}

// Returns 0 without an error when there is no saved header to copy into; a header without a person
// raises an Abort instead.
int NextYearSets::copyPersonRows()
{
    if (!m_header->isActive() || m_header->isEmpty() || m_header->isNull(QStringLiteral("id")))
        return 0;
    if (isNoValue(m_header->value(QStringLiteral("personnel_id"))))
        throw Abort(QStringLiteral("ابتدا پرسنل را انتخاب کنيد "));
    // Posted before the values are read, so the copy works with the person now entered and not
    // with the one last saved.
    if (m_header->isEditing()) m_header->post();
    // Switches off the entry check in rowBeforePost(). It is reset on both ways out, because a
    // flag left at true would let later rows be posted unchecked.
    m_copying = true;
    int n = 0;
    try {
        n = server::copyPersonRowsToNextYear(
            m_a, m_header->value(QStringLiteral("id")).toLongLong(),
            m_header->value(QStringLiteral("personnel_id")).toLongLong(), m_session.YearId,
            m_session.UserId);
    } catch (...) {
        m_copying = false;
        throw;
    }
    m_copying = false;
    m_header->refresh();
    return n;
}

// Matches the text anywhere in the code: "12" finds 4123 as well as 1290. Surrounding blanks are
// ignored.
void NextYearSets::filterByCode(const QString& text)
{
    if (!m_header->isActive()) return;
    const QString code = text.trimmed();
    // The old filter is switched off before its test is replaced; for an empty text it simply
    // stays off.
    m_header->setFiltered(false);
    if (code.isEmpty()) return;
    // The code is captured by value because the set keeps this function and calls it after
    // filterByCode() has returned.
    m_header->filterRecord = [code](const Record& r) {
        return r.value(QStringLiteral("personnel_id")).toString().contains(code);
    };
    m_header->setFiltered(true);
}

} // namespace letters
