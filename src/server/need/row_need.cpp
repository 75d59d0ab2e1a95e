/*
 * Computes, for rows of a signification, how many hours their teaching group still needs: need
 * lines less purchased hours, less the overlapping other rows, less the row's own hours.
 * computeRowNeeds treats a list of rows in batches, sending the keys of each phase to the database
 * as one small table and matching results by rz_key. Each phase uses what the former found, from
 * group and region through need lines and purchases to the other rows. A LookupMemo, when given,
 * keeps what was read for later calls; without one, local memos serve the single call.
 * computeRowNeed wraps this for one row and can also list the other rows.
 */
#include "server/need/row_need.h"

#include "db/connection.h"
#include "db/row_cells.h"
#include "db/rows_table.h"
#include "db/values.h"
#include "server/common/condition_sql.h"
#include "server/common/lookup_memo.h"
#include "server/common/school_year.h"

#include <QSet>
#include <QTime>
#include <algorithm>
#include <map>
#include <tuple>

namespace server
{

namespace
{

// A SUM over nothing but null hours comes back as null and counts as 0 here.
double number(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// The keys not known yet, each once, in the order first met.
template <class Key, class Value>
QList<Key> unknownKeys(const QHash<Key, Value>& known, const QList<Key>& keys)
{
    // A key's position in this list becomes its rz_key in the queries, by which the callers bring
    // result rows back to their keys.
    QList<Key> missing;
    QSet<Key> seen;
    for (const Key& k : keys)
        if (!known.contains(k) && !seen.contains(k)) {
            seen.insert(k);
            missing << k;
        }
    return missing;
}

// Milliseconds of a day's midnight from the Julian day 0.
double dayMs(const QDate& d)
{
    // Whole milliseconds stay exact in a double: a present-day date is about 2.1e14, far below
    // 2^53.
    return double(d.toJulianDay()) * 86400000.0;
}

// A stored date as read by UnitRowsMemo::load: SQLite gives its stored value, PostgreSQL the
// seconds of the timestamp from 1970-01-01.
UnitRowsMemo::Stamp stamp(const db::RowCells& cells, int column, bool pg, QStringList& texts)
{
    using Kind = db::RowCells::Kind;
    UnitRowsMemo::Stamp out;
    const Kind kind = cells.kind(column);
    if (kind == Kind::Null) return out;
    // PostgreSQL values arrive as numbers already. In SQLite, a date column may hold a number too,
    // which is kept as it is and ordered by its type in compare().
    if (pg || kind != Kind::Text) {
        const double v = kind == Kind::Integer ? double(cells.integer(column))
                         : kind == Kind::Real  ? cells.real(column)
                                               : cells.value(column).toDouble();
        out.kind = pg ? UnitRowsMemo::Stamp::Time : UnitRowsMemo::Stamp::Number;
        // Moves the seconds from 1970 to the scale of dayMs: 86400 becomes the midnight of
        // 1970-01-02.
        out.value = pg ? v * 1000.0 + dayMs(QDate(1970, 1, 1)) : v;
        return out;
    }
    // The stored form "yyyy-MM-ddTHH:mm:ss.zzz" orders as its time does; any other text is
    // compared as text.
    const QByteArrayView t = cells.utf8(column);
    QDate date;
    QTime time;
    // Length and separator are tested first, so the parser is tried only on texts of the canonical
    // shape.
    if (t.size() == 23 && t[10] == 'T' && db::readCanonicalUtf8(t, &date, &time)) {
        out.kind = UnitRowsMemo::Stamp::Time;
        out.value = dayMs(date) + time.msecsSinceStartOfDay();
        return out;
    }
    // The stamp holds only an index into the memo's list of texts, so rows and texts have to be
    // cleared together.
    out.kind = UnitRowsMemo::Stamp::Text;
    out.text = qint32(texts.size());
    texts << QString::fromUtf8(t);
    return out;
}

// The stored date against the row's day, as the database compares them; no value for null.
std::optional<int> compare(const UnitRowsMemo& memo, const UnitRowsMemo::Stamp& st,
                           const QDate& day, double ms)
{
    switch (st.kind) {
    case UnitRowsMemo::Stamp::Null:
        // Null is unknown in SQL; the callers' le and ge turn it into false.
        return std::nullopt;
    case UnitRowsMemo::Stamp::Number:
        // SQLite sorts a number before any text, and the row's day is compared as text, so a
        // stored number is always the smaller one.
        return -1;
    case UnitRowsMemo::Stamp::Time:
        return st.value < ms ? -1 : st.value > ms ? 1 : 0;
    case UnitRowsMemo::Stamp::Text:
        break;
    }
    // Rebuilds the day in the text form the driver stores, so that both sides are compared as the
    // same kind of text.
    const int c = memo.text(st.text).compare(db::toDbValue(day, memo.driver()).toString());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Whether the other row's period meets the row's, as the four-way condition of the need
// reads in SQL (null compares as unknown; only a true condition counts).
bool overlaps(const UnitRowsMemo& memo, const UnitRowsMemo::Row& other, const QDate& s,
              const QDate& e, double sMs, double eMs)
{
    // Shortcut for the case where both dates are real times; the general form below gives the same
    // answer through compare().
    if (other.start.kind == UnitRowsMemo::Stamp::Time &&
        other.end.kind == UnitRowsMemo::Stamp::Time) {
        const double ds = other.start.value, de = other.end.value;
        // Bounds are inclusive, so periods that share a single day overlap: a row ending on the
        // day this one starts meets the third condition.
        return (ds <= sMs && de >= eMs) || (ds >= sMs && de <= eMs) || (de >= sMs && de <= eMs) ||
               (ds >= sMs && ds <= eMs);
    }
    const std::optional<int> ds_s = compare(memo, other.start, s, sMs);
    const std::optional<int> ds_e = compare(memo, other.start, e, eMs);
    const std::optional<int> de_s = compare(memo, other.end, s, sMs);
    const std::optional<int> de_e = compare(memo, other.end, e, eMs);
    const auto le = [](const std::optional<int>& c) { return c && *c <= 0; };
    const auto ge = [](const std::optional<int>& c) { return c && *c >= 0; };
    // With a null end only the last pair can hold: such a row counts if it starts within the
    // period, and does not if it started before it.
    return (le(ds_s) && ge(de_e)) || (ge(ds_s) && le(de_e)) || (ge(de_s) && le(de_e)) ||
           (ge(ds_s) && le(ds_e));
}

// The row's teaching group (the post's group, else the field's group) and the unit's region.
int findGroupAndRegion(db::Connection& a, const RowNeedInput& row, RowNeed& out, LookupMemo* memo)
{
    // The one-row subquery with LEFT JOINs returns a row even when post, field and unit are all
    // unknown, so the cells can be read without a check.
    const db::Rows r =
        lookup(a, memo,
               QStringLiteral(
                   "SELECT tp.name, tp.id, tf.name, tf.id, o.region_id FROM (SELECT 1 AS one) x "
                   "LEFT JOIN al_organ_posts p ON p.id = ? "
                   "LEFT JOIN al_train_groups tp ON tp.id = p.train_group_id "
                   "LEFT JOIN al_train_fields f ON f.id = ? "
                   "LEFT JOIN al_train_groups tf ON tf.id = f.train_group_id "
                   "LEFT JOIN b_orgs o ON o.id = ?"),
               {row.postId, row.trainFieldId, row.orgId});
    // Offset of the name and id to use: 0 for the post's group, 2 for the field's. The name
    // decides, so a post group with an empty name also gives way to the field's group.
    const int g = r.value(0, 0).toString().isEmpty() ? 2 : 0;
    // Without a group, name and id keep the values they had in `out`.
    if (!r.value(0, g + 1).isNull()) {
        out.groupName = r.value(0, g).toString();
        out.groupId = r.value(0, g + 1).toInt();
    }
    // A unit that is unknown or has no region falls back to the region given with the row.
    return r.value(0, 4).isNull() ? row.regionId : r.value(0, 4).toInt();
}

// findGroupAndRegion for many rows: the posts, fields and units not known yet read together
// (each key of those tables is unique, so each is read on its own row).
QList<int> findGroupsAndRegions(db::Connection& a, const QList<RowNeedInput>& rows,
                                QList<RowNeed>& out, LookupMemo* memo)
{
    const int n = int(rows.size());
    QList<int> regions(n);
    // A single row takes the plain lookup and does not touch the batch memo.
    if (n == 1) {
        regions[0] = findGroupAndRegion(a, rows[0], out[0], memo);
        return regions;
    }
    GroupLookupsMemo local;
    GroupLookupsMemo& known = memo ? memo->groupLookups() : local;
    // The memo is emptied before the unknown keys are collected. Clearing it later would drop keys
    // that the last loop reads without testing whether they exist.
    if (known.posts.size() + n > known.maxKeys || known.fields.size() + n > known.maxKeys ||
        known.orgRegions.size() + n > known.maxKeys) {
        known.posts.clear();
        known.fields.clear();
        known.orgRegions.clear();
    }
    QList<int> rowPosts, rowFields;
    QList<qint64> rowOrgs;
    for (const RowNeedInput& row : rows) {
        rowPosts << row.postId;
        rowFields << row.trainFieldId;
        rowOrgs << row.orgId;
    }
    const QList<int> posts = unknownKeys(known.posts, rowPosts);
    const QList<int> fields = unknownKeys(known.fields, rowFields);
    const QList<qint64> orgs = unknownKeys(known.orgRegions, rowOrgs);
    // Posts, fields and units are unrelated lists laid side by side, padded with nulls to the
    // longest. With 3 posts, 1 field and 2 units the table has 3 rows, and the last one holds only
    // a post.
    const int width = int(qMax(posts.size(), qMax(fields.size(), orgs.size())));
    if (width > 0) {
        QVariantList params;
        params.reserve(width * 4);
        for (int k = 0; k < width; ++k)
            params << k << (k < posts.size() ? QVariant(posts[k]) : QVariant())
                   << (k < fields.size() ? QVariant(fields[k]) : QVariant())
                   << (k < orgs.size() ? QVariant(orgs[k]) : QVariant());
        const db::RowsTable table = db::rowsTable(a.dialect(), QStringLiteral("rz_g"),
                                                  {{"rz_key", "INTEGER"},
                                                   {"post_id", "INTEGER"},
                                                   {"field_id", "INTEGER"},
                                                   {"org_id", "BIGINT"}},
                                                  params);
        const db::Rows r = a.queryCached(
            QStringLiteral("WITH ") + table.sql +
                QStringLiteral(
                    " SELECT g.rz_key, tp.name, tp.id, tf.name, tf.id, o.region_id FROM rz_g g "
                    "LEFT JOIN al_organ_posts p ON p.id = g.post_id "
                    "LEFT JOIN al_train_groups tp ON tp.id = p.train_group_id "
                    "LEFT JOIN al_train_fields f ON f.id = g.field_id "
                    "LEFT JOIN al_train_groups tf ON tf.id = f.train_group_id "
                    "LEFT JOIN b_orgs o ON o.id = g.org_id"),
            table.params);
        // Result rows may come in any order, so their position is looked up by key; should a key
        // come twice, its first row counts.
        std::vector<int> first(width, -1);
        for (int k = 0; k < r.size(); ++k) {
            const int key = r.value(k, 0).toInt();
            if (key >= 0 && key < width && first[key] < 0) first[key] = k;
        }
        for (int k = 0; k < width; ++k) {
            const int at = first[k];
            // Skips the key column, and gives null for a key without a result row.
            const auto value = [&](int column) {
                return at < 0 ? QVariant() : r.value(at, column + 1);
            };
            // Nulls are stored as well: an id that does not exist is then known and not asked for
            // again, and the loop below finds an entry for each row.
            if (k < posts.size()) known.posts.insert(posts[k], {value(0), value(1)});
            if (k < fields.size()) known.fields.insert(fields[k], {value(2), value(3)});
            if (k < orgs.size()) known.orgRegions.insert(orgs[k], value(4));
        }
    }
    for (int i = 0; i < n; ++i) {
        const std::pair<QVariant, QVariant>& post = known.posts.constFind(rows[i].postId).value();
        // The same choice as in findGroupAndRegion: an empty group name of the post leads to the
        // field's group. The two must stay alike, since one row and many rows take different
        // paths.
        const std::pair<QVariant, QVariant>& group =
            post.first.toString().isEmpty() ? known.fields.constFind(rows[i].trainFieldId).value()
                                            : post;
        if (!group.second.isNull()) {
            out[i].groupName = group.first.toString();
            out[i].groupId = group.second.toInt();
        }
        const QVariant& region = known.orgRegions.constFind(rows[i].orgId).value();
        regions[i] = region.isNull() ? rows[i].regionId : region.toInt();
    }
    return regions;
}

// The other rows of the unit (or, for lump-sum statuses, of the region) in the teaching
// group whose period overlaps the row's: the joins, then the condition.
struct OtherRowsSql {
    // Its placeholder, the year, comes before those of `where`, and the parameters are pushed in
    // that order.
    QString join =
        QStringLiteral(" FROM b_significations_detail d INNER JOIN b_significations_head h "
                       "ON d.hid = h.id AND h.year_id = ?");
    QString where;
    QVariantList params;
};

// Builds the list counterpart of the sum in computeRowNeeds: same unit or region, group, period
// and post rules. A change to one of them belongs in both, or the listed rows no longer explain
// the assigned hours.
OtherRowsSql otherRowsSql(const RowNeed& need, const RowNeedInput& row, int region)
{
    OtherRowsSql q;
    q.params << row.yearId;
    if (need.lumpSum) {
        q.where = QStringLiteral(
            " WHERE d.status_in_tovra = ? AND d.train_group_id = ? AND h.region_id = ?");
        q.params << row.statusInTovra << need.groupId << region;
    } else {
        q.where = QStringLiteral(" WHERE d.org_id = ? AND d.train_group_id = ?");
        q.params << row.orgId << need.groupId;
    }
    q.where += QStringLiteral(" AND COALESCE(d.status_in_tovra, 0) <> ?"
                              " AND ((d.start_date <= ? AND d.end_date >= ?)"
                              " OR (d.start_date >= ? AND d.end_date <= ?)"
                              " OR (d.end_date >= ? AND d.end_date <= ?)"
                              " OR (d.start_date >= ? AND d.start_date <= ?))"
                              " AND d.id <> ?");
    const QDate s = row.startDate, e = row.endDate;
    // The order follows the placeholders: the left-out status, start and end once for each of the
    // four period conditions, then the row's own id.
    q.params << kStatusLeftOutOfNeed << s << e << s << e << s << e << s << e << row.rowId;
    if (!need.unitWide) {
        // A row without a post fails this comparison, just as the hasPost test leaves it out of
        // the sum.
        q.where += QStringLiteral(" AND d.post_id = ?");
        q.params << row.postId;
    }
    return q;
}

} // namespace

// Post and period are not part of the key: a unit's rows are read once for the group and year, and
// are filtered by both when summed.
size_t qHash(const UnitRowsMemo::Key& key, size_t seed)
{
    return qHashMulti(seed, key.orgId, key.groupId, key.yearId);
}

// The day belongs to the key, so hours found for one payroll month are not taken for another.
size_t qHash(const PurchasedKey& key, size_t seed)
{
    return qHashMulti(seed, key.yearId, key.orgId, key.groupId, key.postId, key.unitWide, key.day);
}

// Region and post are in the key because region-level lines and lines naming a post differ by
// them, even within one unit.
size_t qHash(const NeedLinesKey& key, size_t seed)
{
    return qHashMulti(seed, key.orgId, key.regionId, key.groupId, key.postId, key.yearId);
}

// Reads the rows of all keys not held yet in one query. Keys without rows get an empty list, so
// they are not read again.
void UnitRowsMemo::load(db::Connection& a, const QList<Key>& keys)
{
    QList<Key> missing = unknownKeys(m_rows, keys);
    if (missing.isEmpty()) return;
    // In the index's order, so that its pages are read one after another.
    std::sort(missing.begin(), missing.end(), [](const Key& x, const Key& y) {
        return std::tie(x.orgId, x.groupId, x.yearId) < std::tie(y.orgId, y.groupId, y.yearId);
    });
    // Kept for compare(), which needs it to write a day in the driver's stored form.
    m_driver = a.dialect().driver();
    // PostgreSQL gives a stored time as seconds from 1970; SQLite its stored value, compared
    // below as SQLite compares it (a number, the canonical text, any other text).
    const bool pg = a.dialect().isPostgres();
    QVariantList params;
    params.reserve(missing.size() * 4);
    for (int i = 0; i < missing.size(); ++i)
        params << i << missing[i].orgId << missing[i].groupId << missing[i].yearId;
    // The placeholder takes the column name, so start and end are read in the same way.
    const QString date = pg ? QStringLiteral("CAST(EXTRACT(EPOCH FROM d.%1) AS DOUBLE PRECISION)")
                            : QStringLiteral("d.%1");
    std::vector<std::vector<Row>> lists(missing.size());
    qsizetype read = 0;
    const db::RowsTable table = db::rowsTable(a.dialect(), QStringLiteral("rz_k"),
                                              {{"rz_key", "INTEGER"},
                                               {"org_id", "BIGINT"},
                                               {"group_id", "INTEGER"},
                                               {"year_id", "INTEGER"}},
                                              params);
    // In SQLite, CROSS JOIN keeps the tables in the written order: the keys lead, the detail rows
    // are looked up for each, and the head comes last.
    a.readCells(
        QStringLiteral("WITH ") + table.sql +
            QStringLiteral(" SELECT k.rz_key, d.id, d.post_id, ") +
            date.arg(QStringLiteral("start_date")) + QStringLiteral(", ") +
            date.arg(QStringLiteral("end_date")) +
            QStringLiteral(
                ", CASE WHEN COALESCE(d.train_field_id, 0) = 0 AND COALESCE(d.hours, 0) = 0 "
                "THEN 36 ELSE COALESCE(d.hours, 0) END FROM rz_k k "
                "CROSS JOIN b_significations_detail d CROSS JOIN b_significations_head h "
                "WHERE d.org_id = k.org_id AND d.train_group_id = k.group_id AND h.id = d.hid "
                "AND h.year_id = k.year_id AND COALESCE(d.status_in_tovra, 0) <> 17"),
        table.params, [](const QStringList&, int) {},
        [&](const db::RowCells& v) {
            using Kind = db::RowCells::Kind;
            // Reads the number by its stored kind, since hours may come as integer, real or
            // another type; null gives 0.
            const auto real = [&](int c) {
                switch (v.kind(c)) {
                case Kind::Null:
                    return 0.0;
                case Kind::Integer:
                    return double(v.integer(c));
                case Kind::Real:
                    return v.real(c);
                default:
                    return v.value(c).toDouble();
                }
            };
            Row r;
            r.id = v.integer(1);
            // Keeps a missing post apart from a post with number 0, as both leave postId at 0.
            r.hasPost = v.kind(2) != Kind::Null;
            r.postId = r.hasPost ? int(v.integer(2)) : 0;
            r.start = stamp(v, 3, pg, m_texts);
            r.end = stamp(v, 4, pg, m_texts);
            r.hours = real(5);
            // rz_key is the key's index in `missing`, which was sorted before the numbers were
            // given out.
            lists[size_t(v.integer(0))].push_back(r);
            ++read;
        });
    // The limit counts rows, not keys. What was just read is thrown away and read again with the
    // whole key list. The memo is empty by then, so the repeated call cannot come here again, even
    // if its rows alone exceed the limit.
    if (m_count + read > m_maxRows && !m_rows.isEmpty()) {
        // Afresh, with every key of this call, those kept before among them.
        m_rows.clear();
        m_texts.clear();
        m_count = 0;
        load(a, keys);
        return;
    }
    for (int i = 0; i < missing.size(); ++i)
        m_rows.emplace(missing[i], std::move(lists[i]));
    m_count += read;
}

// Null means the key was not loaded; a loaded key without rows gives an empty list. Use the
// pointer before the next load(), which may move or clear the lists.
const std::vector<UnitRowsMemo::Row>* UnitRowsMemo::rows(const Key& key) const
{
    const auto it = m_rows.constFind(key);
    return it == m_rows.constEnd() ? nullptr : &it.value();
}

// These statuses switch the count of other rows from the unit to the whole region, limited to rows
// with the same status.
bool isLumpSumStatus(int statusInTovra)
{
    return statusInTovra == 10 || statusInTovra == 91 || statusInTovra == 92;
}

QDate payrollMonthStart(db::Connection& a, LookupMemo* memo)
{
    const db::Rows rows =
        lookup(a, memo,
               QStringLiteral("SELECT paramname, paramvalue FROM al_parameters "
                              "WHERE paramname IN ('PAYROLLYEAR', 'PAYROLLMONTH')"));
    // Both parameters must be present and numeric. If either is not, the result is an invalid
    // date, and computeRowNeeds then subtracts no purchased hours.
    bool yearOk = false, monthOk = false;
    int year = 0, month = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // The query returns only the two names, so whatever is not the year is the month.
        if (rows.value(i, 0).toString() == QLatin1String("PAYROLLYEAR"))
            year = rows.value(i, 1).toString().trimmed().toInt(&yearOk);
        else
            month = rows.value(i, 1).toString().trimmed().toInt(&monthOk);
    }
    if (!yearOk || !monthOk) return {};
    // A two-digit year is of the 1300s, as the year has always been written; four digits stand.
    if (year >= 0 && year < 100) year += 1300;
    return jalaliDay(year, month, 1);
}

// The results stand in the order of the input. The phases cannot be swapped: the group found first
// selects the need lines, those decide whether the row is counted for the unit or for its post,
// and purchases and other rows depend on that.
QList<RowNeed> computeRowNeeds(db::Connection& a, const QList<RowNeedInput>& rows, LookupMemo* memo)
{
    const int n = int(rows.size());
    QList<RowNeed> out(n);
    if (n == 0) return out;
    const QList<int> regions = findGroupsAndRegions(a, rows, out, memo);

    // The need lines of each row's unit and group: the unit's own lines, then the region-level
    // lines (no unit) of the unit's region; lines naming a post count only for that post. Read
    // for each unit, group, post, region and year not read yet.
    {
        // Used when the caller passes no memo, so the rest of the phase works the same either way.
        NeedLinesMemo local;
        NeedLinesMemo& known = memo ? memo->needLines() : local;
        // Afresh before the chunk's keys are looked at, so that every one of them is kept.
        if (known.keys.size() + n > known.maxKeys) known.keys.clear();
        QList<NeedLinesKey> keys(n);
        // Uses the region and group found above, not only the input, so rows of the same unit,
        // group, post and year share one entry.
        for (int i = 0; i < n; ++i)
            keys[i] = {rows[i].orgId, regions[i], out[i].groupId, rows[i].postId, rows[i].yearId};
        const QList<NeedLinesKey> missing = unknownKeys(known.keys, keys);
        if (!missing.isEmpty()) {
            QVariantList params;
            for (int j = 0; j < missing.size(); ++j)
                params << j << missing[j].orgId << missing[j].regionId << missing[j].groupId
                       << missing[j].postId << missing[j].yearId;
            // Both halves of the query start with this text; what follows the last AND tells them
            // apart.
            const QString branch = QStringLiteral(
                "SELECT n.rz_key, b.hours, b.grp, b.org_id, b.post_id FROM rz_n n "
                "CROSS JOIN b_need b WHERE b.train_group_id = n.group_id AND b.year_id "
                "= n.year_id AND ");
            const db::RowsTable table = db::rowsTable(a.dialect(), QStringLiteral("rz_n"),
                                                      {{"rz_key", "INTEGER"},
                                                       {"org_id", "BIGINT"},
                                                       {"region_id", "INTEGER"},
                                                       {"group_id", "INTEGER"},
                                                       {"post_id", "INTEGER"},
                                                       {"year_id", "INTEGER"}},
                                                      params);
            // The halves cannot return the same line, since one needs a unit and the other needs
            // it to be null, so UNION ALL counts nothing twice. Lines are summed by letter group,
            // unit and post, and the ordering keeps the lines of a key in a fixed sequence.
            const db::Rows lines = a.queryCached(
                QStringLiteral("WITH ") + table.sql +
                    QStringLiteral(
                        " SELECT rz_key, SUM(hours) AS hours, grp, org_id, post_id FROM (") +
                    branch +
                    QStringLiteral("b.org_id = n.org_id AND (b.post_id IS NULL OR b.post_id = "
                                   "n.post_id) UNION ALL ") +
                    branch +
                    QStringLiteral(
                        "b.org_id IS NULL AND (b.region_id IS NULL OR b.region_id = "
                        "n.region_id) AND (b.post_id IS NULL OR b.post_id = n.post_id)) x "
                        "GROUP BY rz_key, grp, org_id, post_id ORDER BY rz_key, "
                        "COALESCE(grp, 0), COALESCE(org_id, 0), COALESCE(post_id, 0)"),
                table.params);
            QList<NeedLines> read(missing.size());
            for (int k = 0; k < lines.size(); ++k) {
                const db::Row r = lines[k];
                NeedLines& of = read[int(r.integer(QStringLiteral("rz_key")))];
                // A single line naming a post is enough to limit the whole count to that post.
                if (!r["post_id"].isNull()) of.namesPosts = true;
                NeedLine line;
                line.hours = number(r["hours"]);
                line.grp = r["grp"];
                // No unit on the line means it was written for the region, or for all regions when
                // that is null too.
                line.regionLevel = r["org_id"].isNull();
                of.lines << line;
            }
            // Keys without lines are stored with an empty list; the loop below relies on finding
            // each key.
            for (int j = 0; j < missing.size(); ++j)
                known.keys.insert(missing[j], std::move(read[j]));
        }
        for (int i = 0; i < n; ++i) {
            const NeedLines& of = known.keys.constFind(keys[i]).value();
            RowNeed& need = out[i];
            // From here on, purchases and other rows count only if they are on the row's own post.
            if (of.namesPosts) need.unitWide = false;
            need.needLines = of.lines;
            // Unit and region-level lines are added together: 30 hours from the one and 18 from
            // the other make 48.
            for (const NeedLine& line : of.lines)
                need.need += line.hours;
        }
    }

    // Purchased hours in force on the first day of the payroll month: the first line of each
    // row's unit and group (and post, when the need names posts).
    const QDate payroll = payrollMonthStart(a, memo);
    if (payroll.isValid()) {
        PurchasedMemo local;
        PurchasedMemo& known = memo ? memo->purchased() : local;
        if (known.keys.size() + n > known.maxKeys) known.keys.clear();
        // A unit-wide row takes post 0, so rows on different posts of a unit share one entry and
        // one read.
        QList<PurchasedKey> keys(n);
        for (int i = 0; i < n; ++i)
            keys[i] = {rows[i].yearId,  rows[i].orgId,
                       out[i].groupId,  out[i].unitWide ? 0 : rows[i].postId,
                       out[i].unitWide, payroll.toJulianDay()};
        const QList<PurchasedKey> missing = unknownKeys(known.keys, keys);
        if (!missing.isEmpty()) {
            QVariantList params;
            for (int j = 0; j < missing.size(); ++j)
                params << j << missing[j].yearId << missing[j].orgId << missing[j].groupId
                       << missing[j].postId << (missing[j].unitWide ? 1 : 0);
            const db::RowsTable table = db::rowsTable(a.dialect(), QStringLiteral("rz_n"),
                                                      {{"rz_key", "INTEGER"},
                                                       {"year_id", "INTEGER"},
                                                       {"org_id", "BIGINT"},
                                                       {"group_id", "INTEGER"},
                                                       {"post_id", "INTEGER"},
                                                       {"unit_wide", "INTEGER"}},
                                                      params);
            // The two dates follow the table's own parameters because their placeholders come
            // later in the text. Both bounds are inclusive, and the order by o.id makes the lowest
            // id the first line.
            const db::Rows bought = a.queryCached(
                QStringLiteral("WITH ") + table.sql +
                    QStringLiteral(
                        " SELECT n.rz_key, o.hours FROM rz_n n CROSS JOIN b_outsources o WHERE "
                        "o.year_id = n.year_id AND o.org_id = n.org_id AND o.train_group_id = "
                        "n.group_id AND o.end_date >= ? AND o.start_date <= ? AND (n.unit_wide = "
                        "1 OR o.post_id = n.post_id) ORDER BY n.rz_key, o.id"),
                table.params + QVariantList{payroll, payroll});
            // An empty value records that nothing was purchased, so the key is not asked for
            // again.
            QList<std::optional<double>> read(missing.size());
            for (int k = 0; k < bought.size(); ++k) {
                std::optional<double>& first = read[bought.value(k, 0).toInt()];
                // Later lines of the key are ignored, not added. Null hours are stored as 0 and
                // still count as a purchase found.
                if (!first) first = number(bought.value(k, 1));
            }
            for (int j = 0; j < missing.size(); ++j)
                known.keys.insert(missing[j], read[j]);
        }
        for (int i = 0; i < n; ++i) {
            const std::optional<double>& purchased = known.keys.constFind(keys[i]).value();
            // `purchased` stays unset without a line, which differs from a line with 0 hours.
            if (!purchased) continue;
            out[i].purchased = purchased;
            // Taken off the need itself, so 48 needed and 8 purchased leave 40 in `need`.
            out[i].need -= *purchased;
        }
    }

    // Hours of the other rows of the unit (for lump-sum statuses, of the unit's region) in the
    // group whose period overlaps the row's. A status-17 row adds nothing; a row without field
    // and hours stands for a full 36.
    UnitRowsMemo local;
    UnitRowsMemo& unitRows = memo ? memo->unitRows() : local;
    // Only rows of other statuses use the unit memo; lump-sum rows need the region and are queried
    // separately below.
    QList<UnitRowsMemo::Key> keys;
    QList<int> lump;
    for (int i = 0; i < n; ++i) {
        RowNeed& need = out[i];
        need.statusInTovra = rows[i].statusInTovra;
        need.lumpSum = isLumpSumStatus(rows[i].statusInTovra);
        if (need.lumpSum)
            lump << i;
        else
            keys << UnitRowsMemo::Key{rows[i].orgId, need.groupId, rows[i].yearId};
    }
    // Loads the keys of all rows before the first pointer is taken, as a later load could
    // invalidate it.
    unitRows.load(a, keys);
    for (int i = 0; i < n; ++i) {
        if (out[i].lumpSum) continue;
        const RowNeedInput& row = rows[i];
        const std::vector<UnitRowsMemo::Row>* others =
            unitRows.rows({row.orgId, out[i].groupId, row.yearId});
        // An invalid date matches nothing, as a null would in SQL, and `assigned` is left as it
        // was.
        if (!others || !row.startDate.isValid() || !row.endDate.isValid()) continue;
        double sum = 0;
        const double sMs = dayMs(row.startDate), eMs = dayMs(row.endDate);
        // The row itself is skipped because its own hours are subtracted at the end; counting its
        // stored version too would take them off twice.
        for (const UnitRowsMemo::Row& d : *others)
            if (d.id != row.rowId && (out[i].unitWide || (d.hasPost && d.postId == row.postId)) &&
                overlaps(unitRows, d, row.startDate, row.endDate, sMs, eMs))
                sum += d.hours;
        out[i].assigned = sum;
    }
    // Lump-sum rows count the region's rows of their status.
    if (!lump.isEmpty()) {
        QVariantList params;
        // The key sent is the row's index in the whole input, not in `lump`, so each result can be
        // written straight to its place in `out`.
        for (int i : lump)
            params << i << rows[i].rowId << out[i].groupId << rows[i].postId
                   << (out[i].unitWide ? 1 : 0) << rows[i].statusInTovra << regions[i]
                   << rows[i].yearId << rows[i].startDate << rows[i].endDate;
        const db::RowsTable table = db::rowsTable(a.dialect(), QStringLiteral("rz_n"),
                                                  {{"rz_key", "INTEGER"},
                                                   {"row_id", "BIGINT"},
                                                   {"group_id", "INTEGER"},
                                                   {"post_id", "INTEGER"},
                                                   {"unit_wide", "INTEGER"},
                                                   {"status", "INTEGER"},
                                                   {"region_id", "INTEGER"},
                                                   {"year_id", "INTEGER"},
                                                   {"s", "TIMESTAMP"},
                                                   {"e", "TIMESTAMP"}},
                                                  params);
        // This sum is not kept in the memo and is read on each call. Its conditions mirror those
        // of the unit rows: the same 36 hours for a row without field and hours, the same four
        // period tests, the same post rule. Rows without a match get no result line.
        const db::Rows assigned = a.queryCached(
            QStringLiteral("WITH ") + table.sql +
                QStringLiteral(
                    " SELECT n.rz_key, SUM(CASE WHEN COALESCE(d.train_field_id, 0) = 0 AND "
                    "COALESCE(d.hours, 0) = 0 THEN 36 ELSE COALESCE(d.hours, 0) END) FROM rz_n n "
                    "CROSS JOIN b_significations_detail d CROSS JOIN b_significations_head h "
                    "WHERE d.status_in_tovra = n.status AND d.train_group_id = n.group_id AND "
                    "h.id = d.hid AND h.year_id = n.year_id AND h.region_id = n.region_id"
                    " AND COALESCE(d.status_in_tovra, 0) <> 17"
                    " AND ((d.start_date <= n.s AND d.end_date >= n.e)"
                    " OR (d.start_date >= n.s AND d.end_date <= n.e)"
                    " OR (d.end_date >= n.s AND d.end_date <= n.e)"
                    " OR (d.start_date >= n.s AND d.start_date <= n.e))"
                    " AND d.id <> n.row_id AND (n.unit_wide = 1 OR d.post_id = n.post_id)"
                    " GROUP BY n.rz_key"),
            table.params);
        for (int k = 0; k < assigned.size(); ++k)
            out[assigned.value(k, 0).toInt()].assigned = number(assigned.value(k, 1));
    }
    // Uses the need after purchases: 40 needed, 24 assigned to others and 12 on the row leave 4. A
    // negative result means more hours are given than needed.
    for (int i = 0; i < n; ++i)
        out[i].remaining = out[i].need - out[i].assigned - rows[i].hours;
    return out;
}

// The figures come from the batch function with a list of one. The other rows cost a further
// query, so they are read only on request.
RowNeed computeRowNeed(db::Connection& a, const RowNeedInput& row, bool withOtherRows,
                       LookupMemo* memo)
{
    RowNeed out = computeRowNeeds(a, {row}, memo).first();
    if (withOtherRows) {
        // The region is not part of the result of computeRowNeeds, so it is looked up again; this
        // writes the same group into `out` once more.
        const OtherRowsSql q = otherRowsSql(out, row, findGroupAndRegion(a, row, out, memo));
        // The LEFT JOIN keeps rows whose person is not in p_master_1; their name is then a single
        // space. That join has no placeholder, so q.params still fits the text around it.
        out.otherRows = a.query(
            QStringLiteral("SELECT h.personnel_id, "
                           "COALESCE(p.f_nam, '') || ' ' || COALESCE(p.f_fam, '') AS p_name, d.*") +
                q.join + QStringLiteral(" LEFT JOIN p_master_1 p ON p.f_cod = h.personnel_id") +
                q.where + QStringLiteral(" ORDER BY d.id"),
            q.params);
    }
    return out;
}

} // namespace server
