/*
 * Keeps a class's teaching-group chart in a working table and feeds the linked data sets for
 * classes, bands, staff distribution and teaching hours. The chart begins with create, which fills
 * the table; the edits then change only that table until save passes its name to a stored
 * procedure. The data sets form a chain: the current class and the chosen channel select the
 * bands, and the current band selects the staff rows. Nothing here reloads a lower set when the
 * cursor above it moves, so the caller runs openBands or openStaff. The beforePost handlers write
 * the parent keys of posted rows from those same current rows.
 */
#include "need/classify_rules.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/region_scope.h"
#include "core/rule_rows.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "server/common/condition_sql.h"
#include "server/common/typed_condition.h"
#include "server/need/need_rules.h"

#include <QSet>

namespace need
{

namespace
{
constexpr int kClassesTable = 1220;
constexpr int kBandsTable = 1222;
constexpr int kStaffTable = 1223;
constexpr int kHoursTable = 32;

// Builds a node's caption as an SQL expression, so group 12 named A reads "A كد 12". It refers to
// the alias g, so a query that splices it in must read al_train_groups under that alias.
QString groupText()
{
    return QStringLiteral("g.name || ' كد ' || CAST(g.id AS VARCHAR(20))");
}
} // namespace

// The table name is spliced into the SQL text, since a name cannot be a bound value. It therefore
// passes through checkedChartTable before it is stored.
TrainGroupChart::TrainGroupChart(db::Connection& a, QString table)
    : m_a(a), m_table(server::checkedChartTable(table))
{
}

// Must run before the other methods: it sets the class that allowedGroups and save use and creates
// the table that the rest read.
void TrainGroupChart::create(int classId)
{
    m_class = classId;
    server::createChartTable(m_a, m_table);
    // The inner join leaves out stored nodes whose group no longer exists. The left join keeps
    // nodes whose parent is not a group.
    m_a.exec(QStringLiteral("INSERT INTO %1 SELECT c.child_traingroupsid, %2, "
                            "c.parent_traingroupsid, p.name FROM al_train_groups_chart c "
                            "INNER JOIN al_train_groups g ON g.id = c.child_traingroupsid "
                            "LEFT JOIN al_train_groups p ON p.id = c.parent_traingroupsid "
                            "WHERE c.classifies_id = ?")
                 .arg(m_table, groupText()),
             {classId});
    // The root gets id -1 and parent 0. Its caption is the section name and the class number, so
    // class 7 ends in "شماره 7"; COALESCE keeps the caption from turning null when no section is
    // found. The class id is bound twice, once for the section and once for the number.
    m_a.exec(
        QStringLiteral("INSERT INTO %1 SELECT -1, COALESCE((SELECT s.name FROM b_classifies "
                       "c INNER JOIN al_sections s ON s.id = c.section_id WHERE c.id = ?), '') "
                       "|| ' - شماره ' || CAST(? AS VARCHAR(20)), 0, ''")
            .arg(m_table),
        {classId, classId});
    // The root is already in, so a count of 1 means the stored chart gave no rows. The group on
    // the distribution row with the lowest id then becomes the first node under the root.
    if (m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(m_table)).toInt() == 1)
        m_a.exec(QStringLiteral("INSERT INTO %1 SELECT h.train_group_id, %2, -1, '' FROM "
                                "b_classify_details d INNER JOIN b_classify_hrs h ON "
                                "h.classifiy_detail_id = d.id INNER JOIN al_train_groups g ON "
                                "g.id = h.train_group_id WHERE d.classifies_id = ? ORDER BY h.id "
                                "LIMIT 1")
                     .arg(m_table, groupText()),
                 {classId});
}

// The CASE puts the root first whatever the other ids are; the rest follow by id, not by their
// place in the tree.
QList<ChartNode> TrainGroupChart::nodes() const
{
    QList<ChartNode> out;
    for (const QVariantList& v :
         m_a.query(QStringLiteral("SELECT child_traingroupsid, child_traingroupsname, "
                                  "parent_traingroupsid FROM %1 ORDER BY CASE WHEN "
                                  "child_traingroupsid = -1 THEN 0 ELSE 1 END, child_traingroupsid")
                       .arg(m_table))
             .values)
        out << ChartNode{v.at(0).toInt(), v.at(1).toString(), v.at(2).toInt()};
    return out;
}

bool TrainGroupChart::canInsert(int current) const
{
    return !(current == -1 && nodes().size() > 1);
}

// A group qualifies when it is not yet in the chart and is either used in this class's
// distribution or named in b_samandehi with educational 0 or null. Since groups in the chart are
// left out, a group can stand in it only once.
QList<std::pair<int, QString>> TrainGroupChart::allowedGroups() const
{
    QList<std::pair<int, QString>> out;
    for (const QVariantList& v :
         m_a.query(
                QStringLiteral("SELECT g.id, g.name FROM al_train_groups g WHERE g.id NOT IN "
                               "(SELECT child_traingroupsid FROM %1) AND (g.id IN (SELECT "
                               "h.train_group_id FROM b_classify_details d INNER JOIN "
                               "b_classify_hrs h ON h.classifiy_detail_id = d.id WHERE "
                               "d.classifies_id = ? AND h.train_group_id IS NOT NULL) OR g.id IN "
                               "(SELECT train_group_id FROM b_samandehi WHERE "
                               "COALESCE(educational, 0) = 0 AND train_group_id IS NOT NULL)) "
                               "ORDER BY g.id")
                    .arg(m_table),
                {m_class})
             .values)
        out.append({v.at(0).toInt(), v.at(1).toString()});
    return out;
}

// The id is checked again against allowedGroups at the time of the call, so a list fetched earlier
// may be out of date without letting a group in twice. When no group has the parent's id, the
// parent name is stored as an empty string.
bool TrainGroupChart::addNode(int groupId, int parent)
{
    bool allowed = false;
    for (const auto& g : allowedGroups())
        allowed = allowed || g.first == groupId;
    if (groupId <= 0 || !allowed) return false;
    m_a.exec(
        QStringLiteral("INSERT INTO %1 SELECT g.id, %2, ?, COALESCE((SELECT name FROM "
                       "al_train_groups WHERE id = ?), '') FROM al_train_groups g WHERE g.id = ?")
            .arg(m_table, groupText()),
        {parent, parent, groupId});
    return true;
}

// Works on a snapshot of child-to-parent links taken from nodes. Both ids must be in the chart;
// the root is one of them, so moving a node to -1 is allowed.
bool TrainGroupChart::moveNode(int node, int parent)
{
    if (node == -1 || node == parent) return false;
    QHash<int, int> parents;
    for (const ChartNode& n : nodes())
        parents.insert(n.id, n.parent);
    if (!parents.contains(node) || !parents.contains(parent)) return false;
    // Climbs from the new parent towards the root. With 3 under 2 and 2 under 1, moving 1 under 3
    // visits 3, 2 and then 1, which is the node itself, so the move is refused; otherwise the
    // branch would become a ring cut off from the root.
    for (int p = parent; p != -1 && parents.contains(p); p = parents.value(p))
        if (p == node) return false; // into its own branch
    m_a.exec(QStringLiteral("UPDATE %1 SET parent_traingroupsid = ?, parent_traingroupsname = "
                            "COALESCE((SELECT name FROM al_train_groups WHERE id = ?), '') WHERE "
                            "child_traingroupsid = ?")
                 .arg(m_table),
             {parent, parent, node});
    return true;
}

bool TrainGroupChart::deleteNode(int node)
{
    if (node == -1) return false;
    const QVariant parent = m_a.scalar(
        QStringLiteral("SELECT parent_traingroupsid FROM %1 WHERE child_traingroupsid = ?")
            .arg(m_table),
        {node});
    if (parent.isNull()) return false;
    m_a.exec(QStringLiteral("UPDATE %1 SET parent_traingroupsid = ? WHERE parent_traingroupsid = ?")
                 .arg(m_table),
             {parent, node});
    m_a.exec(QStringLiteral("DELETE FROM %1 WHERE child_traingroupsid = ?").arg(m_table), {node});
    return true;
}

// The procedure receives the table's name rather than its rows, so the table must still exist on
// this connection. Any return value other than 0 is raised as a DbError.
void TrainGroupChart::save()
{
    const db::ProcResult r = m_a.call(
        QStringLiteral("SP_Save_TrainGroupsChart"),
        {{QStringLiteral("@Classifies_Id"), m_class}, {QStringLiteral("@TableName"), m_table}});
    if (r.returnValue.toInt() != 0) throw db::DbError(QStringLiteral("خطا در ثبت اطلاعات"));
}

// Sets up the lists first, then the four editable sets. The session and the connection are held by
// reference and must outlive this object. Bands and staff get no SQL here, because theirs depends
// on the current class, channel and band.
ClassifyRuleSets::ClassifyRuleSets(db::Connection& a, const foundation::Session& s, QObject* parent)
    : QObject(parent), m_a(a), m_s(s), m_classes(new DataSet(a, this)),
      m_bands(new DataSet(a, this)), m_staff(new DataSet(a, this)), m_hours(new DataSet(a, this))
{
    const struct {
        const char* name;
        const char* sql;
    } lists[] = {
        {"states", "SELECT id, name FROM b_states ORDER BY id"},
        {"regions", "SELECT code, name FROM b_regions ORDER BY code"},
        {"sections", "SELECT id, name FROM al_sections WHERE active = 1 ORDER BY id"},
        {"posts", "SELECT id, name FROM al_organ_posts ORDER BY id"},
        {"groups", "SELECT id, name FROM al_train_groups ORDER BY id"},
        {"courses", "SELECT id, name FROM al_courses ORDER BY id"},
        {"fields", "SELECT id, name FROM al_course_fields ORDER BY id"},
        {"grades", "SELECT id, name FROM al_grades ORDER BY id"},
    };
    for (const auto& l : lists) {
        auto* set = new DataSet(a, this);
        set->setSql(QLatin1String(l.sql));
        set->setReadOnly(true);
        m_lookups.append({QLatin1String(l.name), set});
    }
    // Binds a display column to a list through lookup, which throws for an unknown name, so the
    // lists must already be in m_lookups. Regions are the exception to the id key: they are
    // matched by code.
    const auto look = [this](DataSet& d, const char* name, const char* title, const char* key,
                             const char* list, const char* listKey = "id") {
        d.addLookupField(QLatin1String(name), QString::fromUtf8(title),
                         {QLatin1String(key), &lookup(QLatin1String(list)), QLatin1String(listKey),
                          QStringLiteral("name")});
    };

    m_classes->setObjectName(QStringLiteral("QClassifies"));
    m_classes->setTag(kClassesTable);
    // The condition from ruleRowsOf goes between FROM and ORDER BY, and its values are passed
    // along with it so that the placeholders and their values stay matched.
    const foundation::RuleRows listed = foundation::ruleRowsOf(a, s);
    m_classes->setSql(
        QStringLiteral(
            "SELECT id, name, state_id, region_id, from_date, to_date, section_id, org_type_id, "
            "organ_type_id, address_type_id, sex_id, status_id, owner_type_id, minostry_type_id, "
            "orgusertext, orgsqltext, lastuser, lastchangedate FROM b_classifies") +
            listed.where() + QStringLiteral(" ORDER BY id"),
        listed.values());
    m_classes->setUpdateTable(QStringLiteral("b_classifies"), {QStringLiteral("id")});
    m_classes->setUserId(s.UserId);
    look(*m_classes, "state_name", "استان", "state_id", "states");
    look(*m_classes, "region_name", "منطقه", "region_id", "regions", "code");
    look(*m_classes, "section_name", "مقطع", "section_id", "sections");
    m_classes->beforePost = [this](DataSet& d) { classBeforePost(d); };

    m_bands->setObjectName(QStringLiteral("QClassifyDetails"));
    m_bands->setTag(kBandsTable);
    m_bands->setUserId(s.UserId);
    m_bands->beforePost = [this](DataSet& d) { bandBeforePost(d); };

    m_staff->setObjectName(QStringLiteral("QClassifyHrs"));
    m_staff->setTag(kStaffTable);
    m_staff->setUserId(s.UserId);
    m_staff->beforePost = [this](DataSet& d) { staffBeforePost(d); };

    m_hours->setObjectName(QStringLiteral("QTrainHours"));
    m_hours->setTag(kHoursTable);
    m_hours->setUserId(s.UserId);
    m_hours->setUpdateTable(QStringLiteral("b_train_hours"), {QStringLiteral("id")});
    m_hours->setFieldKind(QStringLiteral("cage_hourse"), FieldKind::Boolean);
    m_hours->setFieldKind(QStringLiteral("entekhabi"), FieldKind::Boolean);
    look(*m_hours, "course_name", "درس", "course_id", "courses");
    look(*m_hours, "field_name", "رشته", "course_field_id", "fields");
    look(*m_hours, "grade_name", "پايه", "grade_id", "grades");
    look(*m_hours, "post_name", "پست", "post_id", "posts");
    look(*m_hours, "group_name", "گروه تدريس", "train_group_id", "groups");
    // The column is locked again after each reset of the rows. An index below 0 means the current
    // query has no such column, and nothing is locked.
    connect(m_hours, &DataSet::rowsReset, this, [this] {
        const int f = m_hours->fieldIndex(QStringLiteral("isargaran_increase"));
        if (f >= 0) m_hours->field(f).readOnly = true;
    });
}

ClassifyRuleSets::~ClassifyRuleSets() = default;

DataSet& ClassifyRuleSets::lookup(const QString& name)
{
    for (auto& [n, set] : m_lookups)
        if (n == name) return *set;
    throw std::out_of_range("lookup");
}

// Lists are opened before the classes and hours that show names from them, and each set is closed
// first so that the rows are read afresh. Bands and staff are not opened here; openBands does that
// once a class and channel are chosen.
void ClassifyRuleSets::open()
{
    m_channels.clear();
    for (const QVariantList& v :
         m_a.query(QStringLiteral("SELECT id, name FROM b_classify_channels ORDER BY id")).values)
        m_channels.append({v.at(0).toInt(), v.at(1).toString()});
    for (auto& [name, set] : m_lookups) {
        set->close();
        set->open();
    }
    m_classes->close();
    m_classes->open();
    openHours(QString());
}

// Both lower sets are closed before the checks, so an early return leaves no bands or staff of an
// earlier class on show. An unset currentChannel counts as channel 0, which means none.
void ClassifyRuleSets::openBands()
{
    m_staff->close();
    m_bands->close();
    const int channel = currentChannel ? currentChannel() : 0;
    if (!m_classes->isActive() || m_classes->isEmpty() || m_classes->isNull(QStringLiteral("id")) ||
        channel == 0)
        return;
    m_bands->setSql(QStringLiteral("SELECT id, classifies_id, channel_id, priority, to_count, "
                                   "lastuser, lastchangedate FROM b_classify_details WHERE "
                                   "classifies_id = ? AND channel_id = ? ORDER BY priority, id"),
                    {m_classes->value(QStringLiteral("id")), channel});
    m_bands->setUpdateTable(QStringLiteral("b_classify_details"), {QStringLiteral("id")});
    m_bands->open();
    openStaff();
}

// Without a current band that has an id, such as an empty list or a new row, the staff set stays
// closed.
void ClassifyRuleSets::openStaff()
{
    m_staff->close();
    if (!m_bands->isActive() || m_bands->isEmpty() || m_bands->isNull(QStringLiteral("id"))) return;
    m_staff->setSql(QStringLiteral("SELECT id, classifiy_detail_id, grp, post_id, train_group_id, "
                                   "cnt, hours, org_condition, lastuser, lastchangedate FROM "
                                   "b_classify_hrs WHERE classifiy_detail_id = ? ORDER BY id"),
                    {m_bands->value(QStringLiteral("id"))});
    m_staff->setUpdateTable(QStringLiteral("b_classify_hrs"), {QStringLiteral("id")});
    // The two lookup columns are added on the first opening only; later calls find post_name and
    // skip this, so the columns are not added twice.
    if (m_staff->fieldIndex(QStringLiteral("post_name")) < 0) {
        m_staff->addLookupField(QStringLiteral("post_name"), QStringLiteral("پست"),
                                {QStringLiteral("post_id"), &lookup(QStringLiteral("posts")),
                                 QStringLiteral("id"), QStringLiteral("name")});
        m_staff->addLookupField(QStringLiteral("group_name"), QStringLiteral("گروه تدريس"),
                                {QStringLiteral("train_group_id"),
                                 &lookup(QStringLiteral("groups")), QStringLiteral("id"),
                                 QStringLiteral("name")});
    }
    m_staff->open();
}

// Even an empty filter goes through readCondition with the session's region. The set is closed
// first, so when the condition is refused and Abort is thrown, the hours list stays closed.
void ClassifyRuleSets::openHours(const QString& filterSql)
{
    m_hours->close();
    // What runs is the filter as read, kept to the session's region.
    const server::ConditionRead read =
        server::readCondition(m_a, {{QStringLiteral("b_train_hours"), QStringLiteral("T")}},
                              filterSql, foundation::dataRegionOf(m_a, m_s));
    if (!read.ok()) throw Abort(QStringLiteral("شرط محدوده گذاري درست نيست: ") + read.refusal);
    m_hours->setSql(QStringLiteral("SELECT T.* FROM b_train_hours T") +
                        (read.sql.isEmpty()
                             ? QString()
                             : QStringLiteral(" WHERE ") + read.sql + QStringLiteral("\n")) +
                        QStringLiteral(" ORDER BY T.id"),
                    read.values);
    m_hours->open();
}

// Copies into the current band from the one before it: on band 3, prior and next read band 2 and
// return to 3. On the first band prior has nowhere to go, so band 1 is copied into band 2 and the
// cursor ends there. Returns the number of rows copied.
int ClassifyRuleSets::copyBand()
{
    if (!m_bands->isActive() || m_bands->recordCount() < 2) return 0;
    m_bands->checkBrowseMode();
    m_bands->prior();
    const QVariant from = m_bands->value(QStringLiteral("id"));
    const int fromRow = m_bands->recNo();
    m_bands->next();
    if (m_bands->recNo() == fromRow) return 0; // one band: nothing to copy into
    // Loads the target band's own rows, as the cursor has moved since they were last read. The
    // copies are appended after them, and existing rows stay.
    openStaff();
    const db::Rows rows =
        m_a.query(QStringLiteral("SELECT grp, train_group_id, hours, cnt, post_id "
                                 "FROM b_classify_hrs WHERE classifiy_detail_id "
                                 "= ? ORDER BY id"),
                  {from});
    for (int i = 0; i < rows.size(); ++i) {
        // The band id is not set here, because staffBeforePost writes it from the current band at
        // each post. The cursor of m_bands must therefore stay on the target throughout the loop.
        m_staff->append();
        for (const char* c : {"grp", "train_group_id", "hours", "cnt", "post_id"})
            m_staff->set(QLatin1String(c), rows[i][QLatin1String(c)]);
        m_staff->post();
    }
    return rows.size();
}

// Fills a missing region with 1000 and a missing state with 0, so neither is posted as null. The
// pair from conditionTexts holds the user's text first and the SQL second; without that callback
// the two stored texts are left alone.
void ClassifyRuleSets::classBeforePost(DataSet& d)
{
    if (d.isNull(QStringLiteral("region_id"))) d.set(QStringLiteral("region_id"), 1000);
    if (d.isNull(QStringLiteral("state_id"))) d.set(QStringLiteral("state_id"), 0);
    if (conditionTexts) {
        const auto [user, sql] = conditionTexts();
        d.set(QStringLiteral("orgsqltext"), sql);
        d.set(QStringLiteral("orgusertext"), user);
    }
}

// Throwing Abort stops the post when no channel is chosen. Otherwise the band is tied to the
// current class and channel, whatever the row held before.
void ClassifyRuleSets::bandBeforePost(DataSet& d)
{
    const int channel = currentChannel ? currentChannel() : 0;
    if (channel == 0) throw Abort(QStringLiteral("يک کانال را انتخاب کنيد"));
    d.set(QStringLiteral("classifies_id"), m_classes->value(QStringLiteral("id")));
    d.set(QStringLiteral("channel_id"), channel);
}

// Ties the row to the current band, for rows typed in the grid and for those added by copyBand
// alike.
void ClassifyRuleSets::staffBeforePost(DataSet& d)
{
    d.set(QStringLiteral("classifiy_detail_id"), m_bands->value(QStringLiteral("id")));
}

} // namespace need
