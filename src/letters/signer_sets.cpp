/*
 * Keeps five linked data sets for choosing who signs a decree event and who gets a copy.
 * OpenSigners loads the events and the two lists that the names are looked up in. From then on
 * each scroll in the events runs eventChanged, which reopens signers and copies for the current
 * event. New rows in those two sets take their event and region in the hook set by prepareRows, so
 * callers fill in only the picked official or recipient. The session and connection are held by
 * reference and must outlive the object.
 */
#include "letters/signer_sets.h"

#include "core/abort.h"
#include "core/data_dictionary.h"
#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"

namespace letters
{

namespace
{
// A code column is compared whole by filterEvents, the others by a part of their text.
struct EventColumn {
    const char* name;
    const char16_t* title;
    bool code;
};
// The position in this table is the column number that eventColumn and filterEvents take. Both
// clamp it to 0..3, so the upper bound there has to follow any change in the number of entries.
const EventColumn kEventColumns[] = {{"eventid_1", u"کد رويداد", true},
                                     {"table_title", u"نام رويداد", false},
                                     {"estekhdamtype", u"کد نوع استخدام", true},
                                     {"estekhdam_name", u"نوع استخدام", false}};

} // namespace

SignerSets::SignerSets(db::Connection& a, const foundation::Session& session)
    : m_a(a), m_session(session), m_events(std::make_unique<DataSet>(a)),
      m_officials(std::make_unique<DataSet>(a)), m_recipients(std::make_unique<DataSet>(a)),
      m_signers(std::make_unique<DataSet>(a)), m_copies(std::make_unique<DataSet>(a))
{
    m_events->setReadOnly(true);
    m_officials->setReadOnly(true);
    m_recipients->setReadOnly(true);
    prepareRows(*m_signers, QStringLiteral("p_versionevents_signer"));
    prepareRows(*m_copies, QStringLiteral("p_versionevents_version"));
    // This field and responsible_post share the key responsible_id, so setting that one id gives
    // both the name and the post.
    m_signers->addLookupField(QStringLiteral("responsible_name"),
                              QStringLiteral("نام و نام خانوادگي"),
                              {QStringLiteral("responsible_id"), m_officials.get(),
                               QStringLiteral("id"), QStringLiteral("responsible_name")});
    m_signers->addLookupField(QStringLiteral("responsible_post"), QStringLiteral("پست"),
                              {QStringLiteral("responsible_id"), m_officials.get(),
                               QStringLiteral("id"), QStringLiteral("post_name")});
    m_copies->addLookupField(QStringLiteral("version_name"), QStringLiteral("رونوشت"),
                             {QStringLiteral("version_id"), m_recipients.get(),
                              QStringLiteral("id"), QStringLiteral("name")});
    m_events->afterScroll = [this](DataSet&) { eventChanged(); };
}

SignerSets::~SignerSets() = default;

// Gives an editable set its table, key and user, and the hook that completes a row before it is
// saved.
void SignerSets::prepareRows(DataSet& set, const QString& table)
{
    set.setTag(TableClass(m_a, table).Id);
    set.setUpdateTable(table, {QStringLiteral("id")});
    set.setUserId(m_session.UserId);
    // a new row belongs to the current event and the session's region; a saved row keeps its
    // region, so that a copy shared by every region stays shared
    set.beforePost = [this](DataSet& d) {
        // Only a row without an event gets the current one; a row that already has its master_id
        // keeps it. With no event to take, the save is refused.
        if (d.isNull(QStringLiteral("master_id"))) {
            if (!m_events->isActive() || m_events->isEmpty())
                throw Abort(QStringLiteral("ابتدا يک رويداد انتخاب کنيد"));
            d.set(QStringLiteral("master_id"), m_events->value(QStringLiteral("id")));
        }
        if (d.state() == DataSetState::Insert)
            d.set(QStringLiteral("region_id"), m_session.RegionId);
    };
}

QString SignerSets::eventColumn(int column)
{
    return QLatin1String(kEventColumns[qBound(0, column, 3)].name);
}

void SignerSets::OpenSigners()
{
    m_events->close();
    m_events->setSql(
        QStringLiteral("SELECT e.eventcode, e.estekhdamtype, e.id, e.eventid_1, t.table_title, "
                       "et.name AS estekhdam_name FROM p_versionevents e "
                       "LEFT JOIN al_tables t ON t.id = e.eventcode "
                       "LEFT JOIN b_employee_types et ON et.id = e.estekhdamtype ORDER BY e.id"));
    // Officials and recipients open before the events, because opening the events can already run
    // eventChanged, and the signers and copies it opens look their names up in these two sets.
    m_officials->close();
    m_officials->setSql(
        QStringLiteral("SELECT * FROM p_rule_version_responsibles WHERE region_id = ? ORDER BY id"),
        {m_session.RegionId});
    m_officials->open();
    m_recipients->close();
    m_recipients->setSql(QStringLiteral("SELECT * FROM p_rule_versions ORDER BY id"));
    m_recipients->open();
    m_events->open();
    QList<ShownColumn> shown;
    for (const EventColumn& c : kEventColumns)
        shown.append({QLatin1String(c.name), QString::fromUtf16(c.title)});
    showOnlyColumns(*m_events, shown);
    // Loads the details whether or not opening the events scrolled. A second run does no harm, as
    // it closes both sets and opens them again.
    eventChanged();
}

void SignerSets::eventChanged()
{
    const bool any = m_events->isActive() && !m_events->isEmpty();
    const QVariant event = any ? m_events->value(QStringLiteral("id")) : QVariant();
    for (DataSet* set : {m_signers.get(), m_copies.get()})
        if (set->isActive() && set->isEditing()) set->checkBrowseMode();
    m_signers->close();
    m_copies->close();
    // Without a current event, for example when the filter matches nothing, both sets stay closed
    // and show no rows of the event before.
    if (!any) return;
    m_signers->setSql(QStringLiteral("SELECT * FROM p_versionevents_signer WHERE master_id = ? "
                                     "AND region_id = ? ORDER BY id"),
                      {event, m_session.RegionId});
    m_signers->open();
    showOnlyColumns(*m_signers,
                    {{QStringLiteral("responsible_name"), QStringLiteral("نام و نام خانوادگي")},
                     {QStringLiteral("responsible_post"), QStringLiteral("پست")}});
    // A copy without a region counts as 1000, the value shared by every region. For a session of
    // region 12 the rows with 12, 1000 or null are shown, and one with 15 is not.
    m_copies->setSql(QStringLiteral("SELECT * FROM p_versionevents_version WHERE master_id = ? "
                                    "AND COALESCE(region_id, 1000) IN (?, 1000) ORDER BY id"),
                     {event, m_session.RegionId});
    m_copies->open();
    showOnlyColumns(*m_copies, {{QStringLiteral("version_name"), QStringLiteral("رونوشت")}});
}

void SignerSets::filterEvents(int column, const QString& text)
{
    if (!m_events->isActive()) return;
    const QString t = text.trimmed();
    // The filter is off while the predicate is replaced, and stays off for an empty text.
    m_events->setFiltered(false);
    if (!t.isEmpty()) {
        const EventColumn& c = kEventColumns[qBound(0, column, 3)];
        const QString name = QLatin1String(c.name);
        const bool code = c.code;
        // The predicate captures copies, since it is called after this method has returned. With
        // column 0 the text "21" does not find event 211; with column 1 a part of the title is
        // enough, in either case.
        m_events->filterRecord = [name, code, t](const Record& r) {
            const QString v = r.value(name).toString();
            return code ? v == t : v.contains(t, Qt::CaseInsensitive);
        };
        m_events->setFiltered(true);
    }
    // The current event may have changed or gone with the filter, so the details are loaded again
    // here.
    eventChanged();
}

} // namespace letters
