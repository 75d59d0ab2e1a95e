/*
 * Keeps a letter header set and its row set in step and saves both as one unit. Scrolling the
 * header reopens the rows, and changing a row puts the header into edit. Posting a header or a
 * row, or deleting a row, opens a chain: the before-event starts m_tx, nested posts join it, and
 * the outermost after-event commits. A failure rolls back, restores the user's values from
 * snapshots taken at the start, and then shows the messages. Questions to the user come before the
 * transaction opens. Deleting a header runs in a transaction of its own.
 */
#include "letters/letter_sets.h"

#include "core/abort.h"
#include "core/session.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "db/values.h"
#include "letters/letter_numbers.h"
#include "server/common/school_year.h"
#include "server/letters/deleted_letters.h"
#include "server/letters/letter_numbers.h"

#include <QTimer>

namespace letters
{

namespace
{

const QString kHeadTable = QStringLiteral("b_significations_head");
const QString kRowTable = QStringLiteral("b_significations_detail");

// Null and blank text count as empty; a stored 0 does not.
bool emptyValue(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Gives the date without its time, so comparisons between two dates ignore the time of day.
QDate dateOf(const DataSet& s, const QString& f)
{
    return db::toDate(s.value(f));
}

std::unique_ptr<DataSet> makeSet(db::Connection& a, const QString& name, const QString& sql,
                                 const QVariantList& params = {})
{
    auto s = std::make_unique<DataSet>(a, sql, params);
    s->setObjectName(name);
    return s;
}

// Matches the key against the source's id column. The source is handed over by address, so the
// lookup sets have to exist before the set that uses them.
void lookup(DataSet& set, const QString& name, const QString& title, const QString& key,
            const DataSet& source, const QString& result)
{
    set.addLookupField(name, title, LookupSpec{key, &source, QStringLiteral("id"), result});
}

} // namespace

// Creates the sets and connects their events but opens none of them: openLookups reads the lookup
// lists, and the header gets its SQL when a filter is applied.
LetterSets::LetterSets(db::Connection& a, const foundation::Session& session, LetterRights rights,
                       QObject* parent)
    : QObject(parent), m_a(a), m_session(session), m_rights(rights)
{
    const int region = session.RegionId;
    // The bounds stored for the year id come first; if there are none, they are worked out from
    // the year number. m_year can still be empty afterwards, which rowBeforePost does not need but
    // the default dates in wireRows check for.
    m_year = server::schoolYearBoundsOf(a, session.YearId);
    if (!m_year) m_year = server::schoolYearBounds(session.YearNumber);

    m_persons =
        makeSet(a, QStringLiteral("persons"),
                QStringLiteral("SELECT * FROM b_personnels_v WHERE region_id = ?"), {region});
    // dates of the person panel, whatever type the view gives them
    for (const char* f : {"birth_date", "twentyyears_date"})
        m_persons->setFieldKind(QLatin1String(f), FieldKind::DateTime);
    m_personSearch = makeSet(a, QStringLiteral("personSearch"),
                             QStringLiteral("SELECT f_cod, f_nam, f_fam, f_shm, f_shn, f_fat "
                                            "FROM p_master_1 WHERE COALESCE(f_mna, 0) = ?"),
                             {region});
    const QString units = QStringLiteral(
        "SELECT o.id, o.name, (SELECT s.name FROM b_shift_types s WHERE s.id = o.shift_id) AS "
        "shift_name, (SELECT b.name FROM al_sections b WHERE b.id = o.section_id) AS "
        "section_name, o.section_id, o.shift_id, o.organ_type_id, o.org_types_id FROM b_orgs o ");
    // A null destroy_types_id counts as 1000 and so passes for year ids below that. For year id
    // 25, a unit with 25 is dropped, while one with 26 or null stays.
    m_aliveUnits = makeSet(
        a, QStringLiteral("aliveUnits"),
        units + QStringLiteral("WHERE o.active = 1 AND COALESCE(o.tajzie, 0) = 0 AND "
                               "COALESCE(o.destroy_types_id, 1000) > ? AND o.region_id = ?"),
        {session.YearId, region});
    // Holds the region's units without the conditions of aliveUnits, so that rows pointing to a
    // unit no longer on that list still show its name.
    m_unitNames = makeSet(a, QStringLiteral("unitNames"),
                          units + QStringLiteral("WHERE o.region_id = ?"), {region});
    m_posts = makeSet(a, QStringLiteral("posts"),
                      QStringLiteral("SELECT id, name, is_regional, train_group_id FROM "
                                     "al_organ_posts ORDER BY id"));
    m_fields = makeSet(a, QStringLiteral("fields"),
                       QStringLiteral("SELECT id, name, section_id, train_group_id FROM "
                                      "al_train_fields"));
    m_hourTypes =
        makeSet(a, QStringLiteral("hourTypes"), QStringLiteral("SELECT * FROM b_train_hour_types"));
    m_payStatuses = makeSet(a, QStringLiteral("payStatuses"),
                            QStringLiteral("SELECT * FROM b_employee_states"));
    m_personeliStatuses = makeSet(a, QStringLiteral("personeliStatuses"),
                                  QStringLiteral("SELECT * FROM b_personeli_states"));
    m_tovraStatuses = makeSet(a, QStringLiteral("tovraStatuses"),
                              QStringLiteral("SELECT * FROM b_tovra_states WHERE id <> 9"));

    m_header = std::make_unique<DataSet>(a);
    m_header->setObjectName(QStringLiteral("SignHQ"));
    // The header is read from the view b_significations_head_v, so the table that takes the writes
    // has to be named separately.
    m_header->setUpdateTable(kHeadTable, {QStringLiteral("id")});
    m_header->setUserId(session.UserId);
    for (const char* f : {"sumtimesign_date", "post_date", "letterdate"})
        m_header->setFieldKind(QLatin1String(f), FieldKind::DateTime);
    // Persons are matched by code instead of id, which is why these three fields do not go through
    // the lookup helper.
    m_header->addLookupField(QStringLiteral("personnel_lastname"), QStringLiteral("نام خانوادگي"),
                             {QStringLiteral("personnel_id"), m_persons.get(),
                              QStringLiteral("code"), QStringLiteral("lastname")});
    m_header->addLookupField(QStringLiteral("personnel_name"), QStringLiteral("نام"),
                             {QStringLiteral("personnel_id"), m_persons.get(),
                              QStringLiteral("code"), QStringLiteral("name")});
    m_header->addLookupField(QStringLiteral("personnel_fathername"), QStringLiteral("نام پدر"),
                             {QStringLiteral("personnel_id"), m_persons.get(),
                              QStringLiteral("code"), QStringLiteral("father_name")});

    m_rows = std::make_unique<DataSet>(a);
    m_rows->setObjectName(QStringLiteral("SignDQ"));
    m_rows->setUpdateTable(kRowTable, {QStringLiteral("id")});
    m_rows->setUserId(session.UserId);
    lookup(*m_rows, QStringLiteral("org_name"), QStringLiteral("نام"), QStringLiteral("org_id"),
           *m_unitNames, QStringLiteral("name"));
    lookup(*m_rows, QStringLiteral("org_section"), QStringLiteral("دوره"), QStringLiteral("org_id"),
           *m_unitNames, QStringLiteral("section_name"));
    lookup(*m_rows, QStringLiteral("org_shift"), QStringLiteral("نوبت"), QStringLiteral("org_id"),
           *m_unitNames, QStringLiteral("shift_name"));
    lookup(*m_rows, QStringLiteral("post_name"), QStringLiteral("پست"), QStringLiteral("post_id"),
           *m_posts, QStringLiteral("name"));
    lookup(*m_rows, QStringLiteral("train_fields_name"), QStringLiteral("نام"),
           QStringLiteral("train_field_id"), *m_fields, QStringLiteral("name"));
    lookup(*m_rows, QStringLiteral("train_hour_type_name"), QStringLiteral("نام"),
           QStringLiteral("train_type_id"), *m_hourTypes, QStringLiteral("name"));
    lookup(*m_rows, QStringLiteral("employee_states_name"), QStringLiteral("نام"),
           QStringLiteral("status_in_hokm"), *m_payStatuses, QStringLiteral("name"));
    lookup(*m_rows, QStringLiteral("tovra_state_name"), QStringLiteral("نام"),
           QStringLiteral("status_in_tovra"), *m_tovraStatuses, QStringLiteral("name"));

    // Titles and visibility are set again whenever the sets read their rows.
    connect(m_header.get(), &DataSet::rowsReset, this, &LetterSets::layOutHeader);
    connect(m_rows.get(), &DataSet::rowsReset, this, &LetterSets::layOutRows);
    wireHeader();
    wireRows();
    // A unit or post typed into a row sets the current section or teaching group.
    connect(m_rows.get(), &DataSet::rowChanged, this, [this] {
        // Values put back by restore are not typed by the user and must not change the current
        // section or group.
        if (!m_rows->isEditing() || m_restoring) return;
        const QVariant org = m_rows->value(QStringLiteral("org_id"));
        const QVariant post = m_rows->value(QStringLiteral("post_id"));
        // rowChanged gives no hint of which field changed, so the values are compared with those
        // last seen; editing the hours, for example, then starts no unit or post lookup.
        if (org != m_seenOrg) {
            m_seenOrg = org;
            unitChosen(org);
        }
        if (post != m_seenPost) {
            m_seenPost = post;
            // Clearing the post leaves the current group as it was; unitChosen treats an empty
            // unit the same way.
            if (!emptyValue(post)) postChosen(post);
        }
    });
}

// An open chain is rolled back here, before the sets and the other members are destroyed.
LetterSets::~LetterSets()
{
    m_tx.reset();
}

void LetterSets::openLookups()
{
    // The person search list is read when it is first asked for.
    for (DataSet* s :
         {m_persons.get(), m_aliveUnits.get(), m_unitNames.get(), m_posts.get(), m_fields.get(),
          m_hourTypes.get(), m_payStatuses.get(), m_personeliStatuses.get(), m_tovraStatuses.get()})
        s->open();
}

DataSet& LetterSets::personSearch()
{
    // Later calls reuse the open list, so it does not follow changes made in the database since.
    if (!m_personSearch->isActive()) m_personSearch->open();
    return *m_personSearch;
}

// ---- header query ----

void LetterSets::openHeader(const QString& sql, const QVariantList& params)
{
    // A pending header edit has to be settled before the query is replaced, because open() brings
    // in other records.
    if (m_header->isActive()) m_header->checkBrowseMode();
    m_header->setSql(sql, params);
    m_header->open();
    // A typed number is stored with a trailing blank: its edit leaves that place free.
    const int number = m_header->fieldIndex(QStringLiteral("letterno"));
    if (number >= 0) {
        // -1 means the catalogue has not been asked yet and 0 that it gave no length, so the
        // lookup runs once. A column of 20 characters gives an edit of 19.
        if (m_letterNoLength < 0) {
            m_letterNoLength = 0;
            for (const db::CatalogueColumn& c : db::catalogueColumns(m_a, kHeadTable))
                if (c.name.compare(QLatin1String("letterno"), Qt::CaseInsensitive) == 0)
                    m_letterNoLength = c.length;
        }
        if (m_letterNoLength > 1) m_header->field(number).size = m_letterNoLength - 1;
    }
}

// Stores the condition as well as applying it, because setConfirmationFilter adds it to its own
// query later. The text goes in after AND as it stands, so a condition with OR has to bring its
// own brackets, and its parameters follow the year and the region.
void LetterSets::SetSignHeadFilter(const SqlCondition& condition)
{
    m_condition = condition;
    // "((1=1))" is true for every record, so it counts as no condition.
    m_hasCondition =
        !condition.sql.trimmed().isEmpty() && condition.sql != QLatin1String("((1=1))");
    QString sql = QStringLiteral(
        "SELECT * FROM b_significations_head_v h WHERE year_id = ? AND region_id = ?");
    QVariantList params{m_session.YearId, m_session.RegionId};
    if (m_hasCondition) {
        sql += QStringLiteral(" AND ") + condition.sql;
        params += condition.params;
    }
    openHeader(sql, params);
}

// With both flags set no clause is added and both kinds are listed; with neither, 1 = 0 gives an
// empty list that still has its columns. A null isconfirmed counts as unconfirmed.
void LetterSets::setConfirmationFilter(bool confirmed, bool unconfirmed)
{
    QString clause;
    if (confirmed && !unconfirmed)
        clause = QStringLiteral(" AND h.isconfirmed = 1");
    else if (!confirmed && unconfirmed)
        clause = QStringLiteral(" AND COALESCE(h.isconfirmed, 0) = 0");
    else if (!confirmed && !unconfirmed)
        clause = QStringLiteral(" AND 1 = 0");
    // The join makes columns of p_master_1 available to the stored condition under the name prs.
    // As a left join it keeps letters whose person has no entry there.
    QString sql = QStringLiteral("SELECT h.* FROM b_significations_head_v h LEFT JOIN p_master_1 "
                                 "prs ON prs.f_cod = h.personnel_id WHERE h.year_id = ? AND "
                                 "h.region_id = ?") +
                  clause;
    QVariantList params{m_session.YearId, m_session.RegionId};
    if (!m_condition.sql.isEmpty()) {
        sql += QStringLiteral(" AND ") + m_condition.sql;
        params += m_condition.params;
    }
    openHeader(sql, params);
}

// A row still being edited is cancelled first, since its values belong to the letter shown before.
void LetterSets::reopenRows()
{
    if (m_rows->isActive() && m_rows->isEditing()) m_rows->cancel();
    QVariant hid;
    if (m_header->isActive() && !m_header->isEmpty()) hid = m_header->value(QStringLiteral("id"));
    // Without a current letter, or with one that has no id yet, -1 is passed as the header id. The
    // set is then open and empty, ready for a new row, rather than closed.
    m_rows->setSql(QStringLiteral("SELECT * FROM b_significations_detail WHERE hid = ?"),
                   {emptyValue(hid) ? QVariant(qint64(-1)) : hid});
    m_rows->open();
}

const QList<ShownColumn>& LetterSets::headerColumns()
{
    static const QList<ShownColumn> shown = {
        {QStringLiteral("personnel_id"), QStringLiteral("کد پرسنلي")},
        {QStringLiteral("personnel_lastname"), QStringLiteral("نام خانوادگي")},
        {QStringLiteral("personnel_name"), QStringLiteral("نام")},
        {QStringLiteral("personnel_fathername"), QStringLiteral("نام پدر")},
        {QStringLiteral("letterno"), QStringLiteral("شماره نامه")},
        {QStringLiteral("letterdate"), QStringLiteral("تاريخ نامه")}};
    return shown;
}

const QList<ShownColumn>& LetterSets::rowColumns()
{
    static const QList<ShownColumn> shown = {
        {QStringLiteral("org_id"), QStringLiteral("كد")},
        {QStringLiteral("org_name"), QStringLiteral("نام")},
        {QStringLiteral("org_section"), QStringLiteral("دوره")},
        {QStringLiteral("org_shift"), QStringLiteral("نوبت")},
        {QStringLiteral("post_id"), QStringLiteral("كد")},
        {QStringLiteral("post_name"), QStringLiteral("پست")},
        {QStringLiteral("train_field_id"), QStringLiteral("كد")},
        {QStringLiteral("train_fields_name"), QStringLiteral("نام")},
        {QStringLiteral("hours"), QStringLiteral("ساعت")},
        {QStringLiteral("train_type_id"), QStringLiteral("كد ")},
        {QStringLiteral("train_hour_type_name"), QStringLiteral("نام")},
        {QStringLiteral("start_date"), QStringLiteral("شروع")},
        {QStringLiteral("end_date"), QStringLiteral("خاتمه")},
        {QStringLiteral("status_in_hokm"), QStringLiteral("كد")},
        {QStringLiteral("employee_states_name"), QStringLiteral("نام")},
        {QStringLiteral("status_in_tovra"), QStringLiteral("كد")},
        {QStringLiteral("tovra_state_name"), QStringLiteral("نام")}};
    return shown;
}

void LetterSets::layOutHeader()
{
    showOnlyColumns(*m_header, headerColumns());
}

void LetterSets::layOutRows()
{
    showOnlyColumns(*m_rows, rowColumns());
}

// ---- events ----

void LetterSets::editHeaderInternally()
{
    // A header already in edit or insert is left alone, so the number and date remembered when
    // that edit began are not overwritten.
    if (m_header->isEditing()) return;
    // The flag makes the header's beforeEdit skip the check of the edit right: a user who may only
    // insert can still add a row, although that puts the header into edit. It is cleared on both
    // ways out, or later edits by the user would skip the check too.
    m_internalEdit = true;
    try {
        m_header->edit();
    } catch (...) {
        m_internalEdit = false;
        throw;
    }
    m_internalEdit = false;
}

void LetterSets::wireHeader()
{
    DataSet& h = *m_header;
    h.afterScroll = [this](DataSet& s) {
        // While a new letter is being entered the person list keeps its place; when browsing it
        // follows the letter's person.
        if (s.state() == DataSetState::Browse && !s.isEmpty())
            m_persons->locate(QStringLiteral("code"), s.value(QStringLiteral("personnel_id")));
        // During a restore the rows are reopened by the restoring code at the right moment, so the
        // scroll must not do it.
        if (!m_restoring) reopenRows();
    };
    h.beforeInsert = [this](DataSet&) {
        if (m_restoring) return;
        // With the focus in the rows, an insert is meant for them: a row is appended and the
        // header's own insert is stopped by the Abort.
        if (rowsFocused && !m_internalEdit) {
            m_rows->append();
            throw Abort();
        }
        if (!m_rights.insert) throw Abort();
        if (m_session.RegionId <= 0) throw Abort(QStringLiteral("منطقه را مشخص نماييد"));
        if (m_session.YearId <= 0) throw Abort(QStringLiteral("سال تحصيلي را مشخص نماييد"));
    };
    h.afterInsert = [this](DataSet&) {
        // A new letter has no stored number or date. Leftovers from the letter before would make
        // it look numbered and could put the wrong values back after a failure.
        m_storedLetterNo.clear();
        m_storedLetterDate = QDate();
        if (!m_restoring) reopenRows();
    };
    h.beforeEdit = [this](DataSet& s) {
        if (!m_restoring && !m_internalEdit && !m_rights.edit) throw Abort();
        // These are the values before the edit. They decide whether the letter was numbered,
        // whether its number changed, and what goes back if a save fails after the number was
        // cleared.
        m_storedLetterNo = s.text(QStringLiteral("letterno"));
        m_storedLetterDate = dateOf(s, QStringLiteral("letterdate"));
    };
    h.beforePost = [this](DataSet& s) { headerBeforePost(s); };
    h.afterPost = [this](DataSet& s) { headerAfterPost(s); };
    h.beforeDelete = [this](DataSet& s) { headerBeforeDelete(s); };
}

void LetterSets::wireRows()
{
    DataSet& r = *m_rows;
    r.afterScroll = [this](DataSet& s) {
        // Moving to another row must not look like typing a unit or post, so the seen values are
        // set to those of the new row.
        m_seenOrg = s.isEmpty() ? QVariant() : s.value(QStringLiteral("org_id"));
        m_seenPost = s.isEmpty() ? QVariant() : s.value(QStringLiteral("post_id"));
        if (s.isEmpty()) return;
        const QVariant post = s.value(QStringLiteral("post_id"));
        // A missing post or one below 1 gives group 0 without a query.
        entry.currentGroup = post.toLongLong() < 1 ? 0 : postTrainGroup(m_a, post);
    };
    r.beforeInsert = [this](DataSet&) {
        if (m_restoring) return;
        if (!m_rights.insert) throw Abort();
        // The header goes into edit together with the row, so that saving the row also saves the
        // header.
        editHeaderInternally();
    };
    r.afterInsert = [this](DataSet& s) {
        m_seenOrg = QVariant();
        m_seenPost = QVariant();
        // A new row starts with the whole school year as its period; without known bounds the
        // dates stay empty. After a failed save the snapshot supplies them instead.
        if (m_restoring || !m_year) return;
        s.set(QStringLiteral("start_date"), QDateTime(m_year->first, QTime(0, 0)));
        s.set(QStringLiteral("end_date"), QDateTime(m_year->last, QTime(0, 0)));
    };
    r.beforeEdit = [this](DataSet& s) {
        if (m_restoring) return;
        if (!m_rights.edit) throw Abort();
        editHeaderInternally();
        // -1 marks hours that were null, so that rowBeforePost does not report a reduction for
        // them.
        m_hoursBefore =
            s.isNull(QStringLiteral("hours")) ? -1 : s.value(QStringLiteral("hours")).toInt();
    };
    r.beforePost = [this](DataSet& s) { rowBeforePost(s); };
    r.afterPost = [this](DataSet& s) { rowAfterPost(s); };
    r.beforeDelete = [this](DataSet& s) { rowBeforeDelete(s); };
    r.afterDelete = [this](DataSet& s) { rowAfterDelete(s); };
}

// ---- the save chain ----

bool LetterSets::headerNumbered() const
{
    // In an edit the stored number counts, because the user may have cleared or changed the field.
    // When browsing the field itself is read, and a letter being inserted is not numbered.
    const DataSet& h = *m_header;
    if (!h.isActive() || h.isEmpty()) return false;
    if (h.state() == DataSetState::Edit) return !m_storedLetterNo.trimmed().isEmpty();
    return h.state() == DataSetState::Browse &&
           !h.text(QStringLiteral("letterno")).trimmed().isEmpty();
}

void LetterSets::askArchiveFirst()
{
    // The answer is kept for the whole chain. With no ask prompt installed it is No, and a letter
    // without a number gets no question and stays at NotAsked.
    if (m_tx) return; // asked by the step that opened the chain
    m_archive = ArchiveAnswer::NotAsked;
    if (!headerNumbered()) return;
    const bool yes =
        prompts.ask &&
        prompts.ask(QStringLiteral("ابلاغ فوق چاپ شده است آيا مايل به بايگاني ابلاغ هستيد؟ "));
    m_archive = yes ? ArchiveAnswer::Yes : ArchiveAnswer::No;
}

void LetterSets::copyToArchive()
{
    // Both the row step and the header step may call this in one chain; the flag keeps the second
    // call from making another copy.
    if (m_archive != ArchiveAnswer::Yes || m_archiveCopied) return;
    if (!copySignificationsToArchive(m_a, m_header->value(QStringLiteral("id")).toLongLong())) {
        // The text is kept until the rollback is done; the Abort itself carries none, so the
        // message is not given twice.
        m_pendingFailure = QStringLiteral("خطا در بايگاني ابلاغ ");
        throw Abort();
    }
    m_archiveCopied = true;
}

void LetterSets::offerArchive()
{
    DataSet& h = *m_header;
    // Applies to a letter that had a number when its edit began. After the copy, number and date
    // are cleared if the user has not changed the number, and the current letter goes on as an
    // unnumbered one.
    if (h.state() != DataSetState::Edit || m_storedLetterNo.trimmed().isEmpty()) return;
    copyToArchive();
    if (m_archive != ArchiveAnswer::Yes) return;
    // A number drawn in this edit (Ctrl+L) belongs to the new letter and stays.
    if (h.text(QStringLiteral("letterno")) == m_storedLetterNo) {
        h.set(QStringLiteral("letterdate"), QVariant());
        h.set(QStringLiteral("letterno"), QVariant());
        // Tells restoreAfterFailure to put the number and date back if the save does not go
        // through.
        m_numberCleared = true;
    }
}

// The first step of a save opens the transaction and returns true; nested steps join it and return
// false. Posting a row runs at depth 1 and the header post it triggers at depth 2.
bool LetterSets::enterChain()
{
    const bool outer = !m_tx;
    if (outer) {
        // The snapshots are taken before ids are assigned or the number is cleared, so they hold
        // just what the user entered.
        m_headSnap = snapshot(*m_header);
        m_rowSnap = snapshot(*m_rows);
        m_assignedHeadId = QVariant();
        m_assignedRowId = QVariant();
        m_chainWrote = false;
        m_archiveCopied = false;
        m_numberCleared = false;
        m_inAfterPost = false;
        m_chainDepth = 0;
        m_tx = std::make_unique<db::Tx>(m_a);
        // A write that fails inside DataSet::post never reaches afterPost: drop the chain then.
        QTimer::singleShot(0, this, [this] { dropStaleChain(); });
    }
    ++m_chainDepth;
    return outer;
}

// A nested step merely lowers the depth. The outermost one commits, resets the state of the chain
// and then shows the notice, which therefore appears after the data is stored.
void LetterSets::finishChain(bool outer)
{
    --m_chainDepth;
    if (!outer) return;
    m_tx->commit();
    m_tx.reset();
    m_chainDepth = 0;
    m_inAfterPost = false;
    m_chainedSave = true;
    m_archive = ArchiveAnswer::NotAsked;
    const QString notice = m_pendingNotice;
    m_pendingNotice.clear();
    if (!notice.isEmpty() && prompts.inform) prompts.inform(notice);
}

void LetterSets::dropStaleChain()
{
    // After a finished chain m_tx is empty, so the timer finds nothing to do. m_inAfterPost keeps
    // it from dropping a chain whose outermost after-event is still at work.
    if (m_tx && !m_inAfterPost) failChain();
}

// The order matters: the rollback comes first, so that the restore reads the stored state again
// and no message box waits inside an open transaction. A pending notice is dropped because the
// change it speaks of was not saved.
void LetterSets::failChain()
{
    m_tx.reset(); // rolls back
    m_chainDepth = 0;
    m_inAfterPost = false;
    m_chainedSave = true;
    m_archive = ArchiveAnswer::NotAsked;
    m_pendingNotice.clear();
    restoreAfterFailure();
    showPendingFailure();
}

void LetterSets::showPendingFailure()
{
    // Shown only now that the transaction is gone: nobody waits on a lock while it is open.
    const QList<RuleError> errors = std::exchange(m_pendingRuleErrors, {});
    // Both pending values are taken out before a prompt opens, so that they are shown once.
    const QString failure = std::exchange(m_pendingFailure, {});
    if (!errors.isEmpty() && prompts.showRuleErrors) prompts.showRuleErrors(errors);
    if (!failure.isEmpty() && prompts.showDetails) prompts.showDetails(failure);
}

void LetterSets::restoreAfterFailure()
{
    // The number cleared for the archive stays on a letter whose save failed.
    if (std::exchange(m_numberCleared, false) && m_header->isEditing()) {
        m_header->set(QStringLiteral("letterno"), m_storedLetterNo);
        m_header->set(QStringLiteral("letterdate"),
                      m_storedLetterDate.isValid()
                          ? QVariant(QDateTime(m_storedLetterDate, QTime(0, 0)))
                          : QVariant());
    }
    // Ids taken inside the rolled-back transaction may be handed out again.
    auto clearId = [](DataSet& s, const QVariant& id) {
        // An id is cleared when it is the one assigned in this chain and the record is still being
        // edited; the id of a record that already existed stays.
        if (!id.isNull() && s.isActive() && s.isEditing() && s.value(QStringLiteral("id")) == id)
            s.set(QStringLiteral("id"), QVariant());
    };
    clearId(*m_header, m_assignedHeadId);
    clearId(*m_rows, m_assignedRowId);
    // A row of a new letter also points to that letter's assigned id. It is cleared too, so that
    // the next save fills in the newly drawn one.
    if (m_rows->isEditing() && m_rows->value(QStringLiteral("hid")) == m_assignedHeadId &&
        !m_assignedHeadId.isNull())
        m_rows->set(QStringLiteral("hid"), QVariant());
    // If no post or delete went through, the sets still hold what the user typed, and there is
    // nothing to read again.
    if (!m_chainWrote) return;
    // While the flag is set, the event handlers skip rights checks, default dates and the
    // automatic reopening of the rows.
    m_restoring = true;
    QStringList failures;
    // An error is collected instead of ending the restore, so the rows get their turn even if the
    // header could not be brought back.
    const auto attempt = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const db::DbError& e) {
            failures << e.text();
        } catch (const std::exception& e) {
            failures << QString::fromStdString(e.what());
        }
    };
    // The header comes first because the rows are read for its current id, and the row values are
    // then laid over that fresh list.
    attempt([&] { restore(*m_header, m_headSnap, failures); });
    attempt([&] {
        if (!m_rows->isEditing()) reopenRows();
    });
    attempt([&] { restore(*m_rows, m_rowSnap, failures); });
    m_restoring = false;
    if (failures.isEmpty()) return;
    // Said after the rollback, with the failure of the save itself.
    QString text = QStringLiteral("ابلاغ ذخيره نشد و فهرست ابلاغها از پايگاه داده بازخواني نشد؛ "
                                  "مقادير وارد شده در فرم باقي مانده است.");
    const QStringList lost = unrestoredValues();
    if (!lost.isEmpty())
        text += QStringLiteral("\nمقادير زير به فرم بازنگشت، آنها را دوباره وارد نماييد:\n") +
                lost.join(QLatin1Char('\n'));
    text += QStringLiteral("\n") + failures.join(QLatin1Char('\n'));
    // The reason for the failed save stays in front, and the trouble with restoring is added below
    // it.
    m_pendingFailure =
        m_pendingFailure.isEmpty() ? text : m_pendingFailure + QLatin1Char('\n') + text;
}

QStringList LetterSets::unrestoredValues() const
{
    // Lists the non-null values of a set that was being edited or inserted when the chain began
    // and is not in that state now, so that the user can type them again.
    QStringList out;
    const auto collect = [&](const DataSet& set, const Snapshot& snap) {
        if (snap.state == DataSetState::Browse || snap.values.isEmpty()) return;
        if (set.isActive() && set.isEditing()) return; // back in the form
        for (const auto& [name, value] : snap.values)
            if (!value.isNull()) out << name + QStringLiteral(": ") + value.toString();
    };
    collect(*m_header, m_headSnap);
    collect(*m_rows, m_rowSnap);
    return out;
}

LetterSets::Snapshot LetterSets::snapshot(DataSet& set) const
{
    Snapshot s;
    // A closed set gives a default snapshot; an open but empty one records just its state.
    if (!set.isActive()) return s;
    s.state = set.state();
    if (set.isEmpty()) return s;
    s.key = set.value(QStringLiteral("id"));
    for (int i = 0; i < set.fieldCount(); ++i) {
        const Field& f = set.field(i);
        // Lookup fields are derived, and fields outside the table come from the view, so neither
        // can be written back.
        if (f.isLookup() || !f.inTable) continue;
        s.values << qMakePair(f.name, set.value(f.name));
    }
    return s;
}

void LetterSets::restore(DataSet& set, const Snapshot& snap, QStringList& failures)
{
    if (set.isEditing() || !set.isActive()) return; // still holds the user's values
    if (&set == m_header.get()) {
        // A list that cannot be read again still takes the values back.
        try {
            set.refresh();
        } catch (const db::DbError& e) {
            failures << e.text();
        }
    }
    // An insert is repeated as a new record and an edit is resumed on the record with the saved
    // id. A set that was browsing needs no values back.
    if (snap.state == DataSetState::Insert) {
        set.append();
    } else if (snap.state == DataSetState::Edit) {
        if (!set.locate(QStringLiteral("id"), snap.key)) {
            failures << QStringLiteral("رکورد در حال ويرايش در پايگاه داده يافت نشد");
            return;
        }
        set.edit();
    } else {
        return;
    }
    for (const auto& [name, value] : snap.values) {
        // For a new record, an id or hid assigned in the rolled-back chain is left null so that
        // the next save assigns it again. The hid of a letter that was already stored is kept.
        const bool freshKey = (name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 ||
                               name.compare(QLatin1String("hid"), Qt::CaseInsensitive) == 0) &&
                              snap.state == DataSetState::Insert;
        // These two columns are not part of what the user entered and are left as the record has
        // them.
        if (name.compare(QLatin1String("lastuser"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("lastchangedate"), Qt::CaseInsensitive) == 0)
            continue;
        set.set(name, freshKey && (value == m_assignedHeadId || value == m_assignedRowId)
                          ? QVariant()
                          : value);
    }
    // A restored new letter has no stored rows, but the insert event skipped the reopening because
    // of m_restoring. Without this the rows of another letter would stay on view.
    if (&set == m_header.get() && snap.state == DataSetState::Insert) reopenRows();
}

// Runs one part of a chain. An exception in the outermost step rolls back and restores; in a
// nested step it just takes back the depth and travels on to the outer step. It is rethrown in
// both cases, so the post or delete in progress stops.
template <class F> void LetterSets::guardedStep(bool outer, F&& body)
{
    try {
        body();
    } catch (...) {
        if (outer)
            failChain();
        else
            --m_chainDepth;
        throw;
    }
}

// A letter without a region yet counts as belonging to the session's region, the same value
// headerBeforePost later stores.
int LetterSets::letterRegion(const DataSet& h) const
{
    return emptyValue(h.value(QStringLiteral("region_id")))
               ? m_session.RegionId
               : h.value(QStringLiteral("region_id")).toInt();
}

// The person must exist in the letter's own region, which may differ from the session's.
void LetterSets::checkPerson(const DataSet& h)
{
    const QVariant person = h.value(QStringLiteral("personnel_id"));
    if (emptyValue(person)) throw Abort(QStringLiteral("پرسنل را مشخص نماييد"));
    const int region = letterRegion(h);
    if (!personInRegion(m_a, person, region))
        throw Abort(QStringLiteral("پرسنل انتخاب شده در اين منطقه وجود ندارد"));
}

void LetterSets::headerBeforePost(DataSet& h)
{
    // When a row's save has brought us here, the checks and the question are already done. m_tx is
    // set then, so no prompt opens inside the transaction.
    if (!m_tx) {
        // Everything that asks the user comes before the transaction.
        checkPerson(h);
        askArchiveFirst();
    }
    const bool outer = enterChain();
    guardedStep(outer, [&] {
        // Checked a second time inside the transaction, because time may have passed while the
        // question was open.
        checkPerson(h);
        offerArchive();
        // a typed number is stored in the form of a drawn one
        const QVariant number = server::storedLetterNumber(h.text(QStringLiteral("letterno")));
        if (h.text(QStringLiteral("letterno")) != number.toString())
            h.set(QStringLiteral("letterno"), number);
        // Both numbers go through storedLetterNumber, so a difference in stored form alone does
        // not count as a change. Saving with the same number and date makes the letter
        // unconfirmed; a new number or date leaves isconfirmed as it is.
        const bool sameNumber =
            number.toString() == server::storedLetterNumber(m_storedLetterNo).toString() &&
            dateOf(h, QStringLiteral("letterdate")) == m_storedLetterDate;
        // A letter that lost its number is checked again before it counts as confirmed.
        const bool lostNumber = h.state() == DataSetState::Edit &&
                                !m_storedLetterNo.trimmed().isEmpty() &&
                                h.text(QStringLiteral("letterno")).trimmed().isEmpty();
        if (sameNumber || lostNumber) h.set(QStringLiteral("isconfirmed"), 0);
        // A row saved first may already have given the header its id, and that one has to stay
        // because the row refers to it.
        if (emptyValue(h.value(QStringLiteral("id")))) {
            m_assignedHeadId = db::GetNextSeqId(m_a, QStringLiteral("SIGNIFICATIONSHEAD"),
                                                kHeadTable, QStringLiteral("id"));
            h.set(QStringLiteral("id"), m_assignedHeadId);
        }
        if (emptyValue(h.value(QStringLiteral("year_id"))))
            h.set(QStringLiteral("year_id"), m_session.YearId);
        if (emptyValue(h.value(QStringLiteral("region_id"))))
            h.set(QStringLiteral("region_id"), m_session.RegionId);
        // A row still in edit is posted along with its header and joins this chain. m_chainedSave
        // is false for that post, so that rowAfterPost does not post the header again from within
        // its own post.
        if (m_rows->isActive() && m_rows->isEditing()) {
            m_chainedSave = false;
            m_rows->post();
        }
    });
}

void LetterSets::headerAfterPost(DataSet& h)
{
    // The before-event raised the depth and the nested steps have lowered it again, so 1 here
    // means that this post opened the chain and has to commit it.
    const bool outer = m_chainDepth == 1;
    if (outer) m_inAfterPost = true;
    // From here on a rollback takes written data away, so restoreAfterFailure has to bring both
    // sets back.
    m_chainWrote = true;
    guardedStep(outer, [&] {
        const qint64 hid = h.value(QStringLiteral("id")).toLongLong();
        // The summary is updated before the refresh so that the list shows the new values. The
        // letter is then located again by id, because its place in the list may have changed.
        updateSignHInfo(m_a, hid);
        h.refresh();
        h.locate(QStringLiteral("id"), hid);
        recTableLog(m_a, kHeadTable, hid, QStringLiteral("UPDATE"), m_session.UserId);
    });
    finishChain(outer);
}

void LetterSets::rowBeforePost(DataSet& r)
{
    // The entry is read once and used for both checks, the one before the transaction and the one
    // within it. The region is the letter's, not always the session's.
    const RowEntry e{
        r.value(QStringLiteral("org_id")),         r.value(QStringLiteral("post_id")),
        r.value(QStringLiteral("train_field_id")), r.value(QStringLiteral("hours")),
        r.value(QStringLiteral("train_type_id")),  dateOf(r, QStringLiteral("start_date")),
        dateOf(r, QStringLiteral("end_date")),     letterRegion(*m_header)};
    // On the direct path a bad entry stops here, before a transaction or snapshot exists, and the
    // row stays in edit.
    if (!m_tx) {
        // The entry checks only read; they and the archive question come before the
        // transaction, so that no question waits while it is open.
        checkRowEntry(m_a, e, entry);
        editHeaderInternally();
        checkPerson(*m_header);
        askArchiveFirst();
    }
    const bool outer = enterChain();
    guardedStep(outer, [&] {
        const int group = checkRowEntry(m_a, e, entry);
        // The state and the stored grp are read now, because grp is reset to 0 further down while
        // the rule check still needs the old value.
        const bool existing = r.state() == DataSetState::Edit;
        const int storedGrp = r.value(QStringLiteral("grp")).toInt();
        r.set(QStringLiteral("train_group_id"), group);
        // A changed row loses its confirmation, whichever field was edited.
        r.set(QStringLiteral("isconfirmed"), 0);

        DataSet& h = *m_header;
        // rowAfterPost posts a header that is in edit; without this the header would miss the
        // save.
        editHeaderInternally();
        checkPerson(h);
        if (emptyValue(h.value(QStringLiteral("id")))) {
            // The header gets its id now, so that the row is saved under it.
            m_assignedHeadId = db::GetNextSeqId(m_a, QStringLiteral("SIGNIFICATIONSHEAD"),
                                                kHeadTable, QStringLiteral("id"));
            h.set(QStringLiteral("id"), m_assignedHeadId);
        }
        if (emptyValue(r.value(QStringLiteral("id")))) {
            m_assignedRowId = db::GetNextSeqId(m_a, QStringLiteral("SIGNIFICATIONSDETAIL"),
                                               kRowTable, QStringLiteral("id"));
            r.set(QStringLiteral("id"), m_assignedRowId);
        }
        if (emptyValue(r.value(QStringLiteral("hid"))))
            r.set(QStringLiteral("hid"), h.value(QStringLiteral("id")));

        const qint64 hid = h.value(QStringLiteral("id")).toLongLong();
        auto i = [&](const char* f) { return r.value(QLatin1String(f)).toInt(); };
        SignHInfoInput in;
        in.hid = hid;
        in.rowId = r.value(QStringLiteral("id")).toLongLong();
        in.hours = i("hours");
        in.orgId = r.value(QStringLiteral("org_id")).toLongLong();
        in.trainFieldId = i("train_field_id");
        in.trainGroupId = entry.currentGroup;
        in.trainTypeId = i("train_type_id");
        in.startDate = e.startDate;
        in.endDate = e.endDate;
        in.postId = i("post_id");
        in.statusInHokm = i("status_in_hokm");
        // The summary is computed from the values entered here, since the row has not been written
        // yet, and goes to the rule check.
        const SignHInfo summary = findSignHInfo(m_a, in);

        if (ruleCheckEnabled(m_a)) {
            RuleCheckRow c;
            c.letterNo = h.text(QStringLiteral("letterno"));
            c.letterDate = dateOf(h, QStringLiteral("letterdate"));
            c.yearId = emptyValue(h.value(QStringLiteral("year_id")))
                           ? m_session.YearId
                           : h.value(QStringLiteral("year_id")).toInt();
            c.regionId = emptyValue(h.value(QStringLiteral("region_id")))
                             ? m_session.RegionId
                             : h.value(QStringLiteral("region_id")).toInt();
            c.personnelId = h.value(QStringLiteral("personnel_id")).toLongLong();
            c.summary = summary;
            c.orgId = in.orgId;
            c.trainFieldId = in.trainFieldId;
            c.trainTypeId = in.trainTypeId;
            c.startDate = e.startDate;
            c.endDate = e.endDate;
            c.trainGroupId = group;
            c.hours = in.hours;
            c.statusInHokm = in.statusInHokm;
            c.postId = in.postId;
            c.statusInPersoneli = i("status_in_personeli");
            c.statusInTovra = i("status_in_tovra");
            c.tarazGroup = i("taraz_group");
            c.stateId = i("state_id");
            c.grp = storedGrp;
            c.existing = existing;
            c.id = in.rowId;
            c.userId = m_session.UserId;
            c.thisRegion = m_session.RegionId;
            QList<RuleError> errors;
            // A database error during the check is turned into an Abort with its text, so it ends
            // the chain the same way as a broken rule.
            try {
                errors = checkRules(m_a, c);
            } catch (const db::DbError& err) {
                throw Abort(err.text());
            }
            if (!errors.isEmpty()) {
                m_pendingRuleErrors = errors; // shown after the rollback
                throw Abort();
            }
        }
        // The archive keeps the letter as it was before this row changes it.
        copyToArchive();
        // Kept in a member because rowAfterPost needs the id after the header's post, when the
        // current row may be a different one.
        m_savedRowId = in.rowId;
        r.set(QStringLiteral("usenorms"), 0);
        r.set(QStringLiteral("grp"), 0);
        // Going from 24 hours to 20 in an existing row sets the notice; 20 to 24, or hours that
        // were null before, does not. It is shown after the commit.
        if (existing && m_hoursBefore >= 0 && in.hours < m_hoursBefore)
            m_pendingNotice =
                QStringLiteral("بدليل تغيير ساعت ابلاغ ساعات حضور در روزهاي هفته اصلاح شود");
    });
}

void LetterSets::rowAfterPost(DataSet&)
{
    const bool outer = m_chainDepth == 1;
    if (outer) m_inAfterPost = true;
    m_chainWrote = true;
    guardedStep(outer, [&] {
        const qint64 rowId = m_savedRowId;
        // When the row was saved directly, its header is posted now as a nested step of the same
        // chain. When the header's own post started the save, m_chainedSave is false and that post
        // simply carries on.
        if (m_chainedSave && m_header->isEditing()) m_header->post();
        recTableLog(m_a, kRowTable, rowId, QStringLiteral("UPDATE"), m_session.UserId);
        // Set back to true so that the next row saved on its own takes its header along.
        m_chainedSave = true;
    });
    finishChain(outer);
}

void LetterSets::headerBeforeDelete(DataSet& h)
{
    if (!m_rights.remove) throw Abort();
    const QString question = QStringLiteral("آيا کليه ابلاغهاي ") +
                             h.text(QStringLiteral("personnel_lastname")) + QLatin1Char(' ') +
                             h.text(QStringLiteral("personnel_name")) +
                             QStringLiteral(" در سال جاري را حذف مي کنيد؟ ");
    // Uses the removal prompt if there is one and the general one otherwise. With neither
    // installed nothing is deleted.
    const auto& ask = prompts.askRemoval ? prompts.askRemoval : prompts.ask;
    if (!ask || !ask(question)) throw Abort();
    const qint64 hid = h.value(QStringLiteral("id")).toLongLong();
    // The deletion and its log entry are committed together or not at all. This transaction is
    // separate from the save chain, so no snapshot is involved.
    db::Tx tx(m_a);
    deleteLetter(m_a, hid, m_session.UserId);
    recTableLog(m_a, kHeadTable, hid, QStringLiteral("DELETE"), m_session.UserId);
    tx.commit();
    h.refresh();
    // The Abort keeps the set from sending a delete of its own after deleteLetter has done the
    // work.
    throw Abort(); // the row is gone already
}

void LetterSets::rowBeforeDelete(DataSet& r)
{
    if (!m_rights.remove) throw Abort();
    const QString question = QStringLiteral("آيا سطر") + QString::number(r.recNo() + 1) +
                             QStringLiteral("از ابلاغ هاي پايين را حذف مي کنيد ?");
    const auto& ask = prompts.askRemoval ? prompts.askRemoval : prompts.ask;
    if (!ask || !ask(question)) throw Abort();
    m_savedRowId = r.value(QStringLiteral("id")).toLongLong();
    // Asked before enterChain, so the transaction is not open while the user decides.
    askArchiveFirst();
    const bool outer = enterChain();
    // The archive copy still holds the row being deleted.
    guardedStep(outer, [&] {
        copyToArchive();
        // The deleted row is kept in the same transaction as the deletion and while it can still
        // be read; if the delete fails, the kept copy is rolled back with it.
        server::keepDeletedRows(m_a, {m_savedRowId}, m_session.UserId);
    });
}

void LetterSets::rowAfterDelete(DataSet&)
{
    const bool outer = m_chainDepth == 1;
    if (outer) m_inAfterPost = true;
    m_chainWrote = true;
    guardedStep(outer, [&] {
        const qint64 rowId = m_savedRowId;
        // Deleting a row changes the letter, so the header is put into edit, marked unconfirmed
        // and posted as a nested step.
        editHeaderInternally();
        m_header->set(QStringLiteral("isconfirmed"), 0);
        m_header->post();
        const qint64 hid = m_header->value(QStringLiteral("id")).toLongLong();
        updateSignHInfo(m_a, hid);
        m_header->refresh();
        // The refresh may move the cursor, so the letter is found again by id.
        m_header->locate(QStringLiteral("id"), hid);
        recTableLog(m_a, kRowTable, rowId, QStringLiteral("DELETE"), m_session.UserId);
    });
    finishChain(outer);
}

// ---- actions ----

void LetterSets::saveAll()
{
    try {
        // The row goes first because its save takes the header with it. The header is posted
        // directly when no row is being edited.
        if (m_rows->isActive() && m_rows->isEditing())
            m_rows->post();
        else if (m_header->isActive() && m_header->isEditing())
            m_header->post();
    } catch (...) {
        // A write that failed between the before-event and the after-event leaves the chain open;
        // it is dropped at once, so the form is restored before the caller sees the exception.
        dropStaleChain();
        throw;
    }
}

void LetterSets::cancelAll()
{
    // Cancels one level at a time: with a row in edit the header's edit stays open, and a second
    // call cancels that.
    if (m_rows->isActive() && m_rows->isEditing())
        m_rows->cancel();
    else if (m_header->isActive())
        m_header->cancel();
}

// Takes the number from the counter immediately, not when the letter is saved, so cancelling the
// edit afterwards does not return it. The result is false if the user may not edit, no letter is
// current or no number was given.
bool LetterSets::nextLetterNumber(const std::function<QDate()>& pickDate)
{
    if (!m_rights.edit || !m_header->isActive() || m_header->isEmpty()) return false;
    QString message;
    const QString number = NextLetterNumber(m_a, m_session.RegionId, &message);
    if (!message.isEmpty() && prompts.inform) prompts.inform(message);
    if (number.isEmpty()) return false;
    // The header goes into edit after a number has been obtained, so a failed draw leaves the
    // letter untouched.
    editHeaderInternally();
    m_header->set(QStringLiteral("letterno"), number);
    // Without a pickDate function today is used. An invalid date from the picker keeps the
    // letter's present date, but the number is still set.
    const QDate day = pickDate ? pickDate() : QDate::currentDate();
    if (day.isValid()) m_header->set(QStringLiteral("letterdate"), QDateTime(day, QTime(0, 0)));
    return true;
}

void LetterSets::unitChosen(const QVariant& orgId)
{
    if (emptyValue(orgId)) return;
    // The open list of units answers first; a unit that is not on it gets its section by a query.
    if (m_aliveUnits->isActive() && m_aliveUnits->locate(QStringLiteral("id"), orgId))
        entry.currentSection = m_aliveUnits->value(QStringLiteral("section_id")).toInt();
    else
        entry.currentSection = orgSection(m_a, orgId);
}

void LetterSets::postChosen(const QVariant& postId)
{
    entry.currentGroup = postTrainGroup(m_a, postId);
}

} // namespace letters
