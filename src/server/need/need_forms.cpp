/*
 * Runs the need forms of a unit on temporary working tables. createNeedTable makes a table, the
 * fill functions load it from need lines and letter rows, the form edits it, and saveNeedRows
 * writes the changed records back as letters. RecStatus 1 marks a changed record; the fills and a
 * finished save set it to 0. Temporary tables belong to their connection, so one form's steps must
 * run on the same one. Slot tables hold posts that have a teaching group of their own, the other
 * two kinds hold the rest.
 */
#include "server/need/need_forms.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "db/procedures.h"
#include "db/rows_table.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/common/condition_sql.h"
#include "server/common/proc_args.h"
#include "server/common/region_reach.h"
#include "server/common/school_year.h"
#include "server/letters/letter_writes.h"
#include "server/letters/proc_letter_history.h"
#include "server/letters/sign_summary.h"
#include "server/need/need_balance.h"
#include "server/need/need_rules.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace server
{

namespace
{

// A slot record repeats its post's need on each slot, and its letter columns are null while the
// slot is free. CurId and CurHId tie the record to its stored row and header.
const char* const kSlotColumns =
    "Postid INTEGER, PostName VARCHAR(100), PersonId BIGINT, PersonName VARCHAR(100), "
    "TrainTypeId INTEGER, TrainTypeName VARCHAR(100), TrainGroupId INTEGER, "
    "TrainGroupName VARCHAR(100), Hours INTEGER, NeedHours INTEGER, NeedPerson INTEGER, "
    "FromDate TIMESTAMP, ThruDate TIMESTAMP, SignNo VARCHAR(100), SignDate TIMESTAMP, "
    "EmployeeStatusId INTEGER, EmployeeStatusName VARCHAR(100), PersoneliStatusId INTEGER, "
    "PersoneliStatusName VARCHAR(100), TovraStatusId INTEGER, TovraStatusName VARCHAR(100), "
    "CurId BIGINT, CurHId BIGINT, IsConfirm INTEGER, RecStatus INTEGER";

// One record for each pair of teaching group and letter group. The fill sets the requested hours
// and zeros; updateTeachingGroups works out the counts, the remainders and the trace.
const char* const kGroupColumns =
    "traingroupId INTEGER, trainGroupName VARCHAR(100), ReqHrsCount INTEGER, "
    "CurHrsCountBound INTEGER, CurHrsCountUnBound INTEGER, RejectEmpty INTEGER, "
    "CurHrsCountBoundNotConfirm INTEGER, CurHrsCountUnBoundNotConfirm INTEGER, "
    "RejectEmptyRem INTEGER, grp INTEGER, trace VARCHAR(2000)";

// The columns shared with the slot table have the same names there, which lets checkNeedRows and
// saveNeedRows work on either form. TrainFieldId and grp exist here only.
const char* const kRowColumns =
    "Postid INTEGER, PostName VARCHAR(100), PersonId BIGINT, PersonName VARCHAR(100), "
    "TrainTypeId INTEGER, TrainTypeName VARCHAR(100), TrainGroupId INTEGER, "
    "TrainGroupName VARCHAR(100), TrainFieldId INTEGER, TrainFieldName VARCHAR(100), "
    "Hours INTEGER, FromDate TIMESTAMP, ThruDate TIMESTAMP, SignNo VARCHAR(100), "
    "SignDate TIMESTAMP, EmployeeStatusId INTEGER, EmployeeStatusName VARCHAR(100), "
    "PersoneliStatusId INTEGER, PersoneliStatusName VARCHAR(100), TovraStatusId INTEGER, "
    "TovraStatusName VARCHAR(100), CurId BIGINT, CurHId BIGINT, grp INTEGER, "
    "IsConfirm INTEGER, RecStatus INTEGER";

// The letter row's columns as the working tables show them, after d, h and the lookups.
const char* const kLetterSelect =
    "h.personnel_id, TRIM(COALESCE(pm.f_nam, '') || ' ' || COALESCE(pm.f_fam, '')), "
    "d.train_type_id, tt.name, d.hours, d.start_date, d.end_date, h.letterno, h.letterdate, "
    "d.status_in_hokm, es.name, d.status_in_personeli, ps.name, d.status_in_tovra, ts.name, "
    "d.id, d.hid, COALESCE(d.isconfirmed, 0)";

// The lookups are left joins, so a letter row with an unknown person, post or status is still
// listed, with an empty name. Callers rely on the aliases d, h and p in their own conditions.
const char* const kLetterJoins =
    " FROM b_significations_detail d INNER JOIN b_significations_head h ON h.id = d.hid"
    " LEFT JOIN al_organ_posts p ON p.id = d.post_id"
    " LEFT JOIN p_master_1 pm ON pm.f_cod = h.personnel_id"
    " LEFT JOIN b_train_hour_types tt ON tt.id = d.train_type_id"
    " LEFT JOIN b_employee_states es ON es.id = d.status_in_hokm"
    " LEFT JOIN b_personeli_states ps ON ps.id = d.status_in_personeli"
    " LEFT JOIN b_tovra_states ts ON ts.id = d.status_in_tovra";

// These eighteen names stand in the order of kLetterSelect. A column added to one list has to be
// added to the other, and to the placeholders and the null loop in fillNeedSlots.
const char* const kLetterTargets =
    "PersonId, PersonName, TrainTypeId, TrainTypeName, Hours, FromDate, ThruDate, SignNo, "
    "SignDate, EmployeeStatusId, EmployeeStatusName, PersoneliStatusId, PersoneliStatusName, "
    "TovraStatusId, TovraStatusName, CurId, CurHId, IsConfirm";

QString pattern(NeedTable kind)
{
    switch (kind) {
    case NeedTable::Min:
        return QStringLiteral("tmp_need_min");
    case NeedTable::Main:
        return QStringLiteral("tmp_need_main");
    case NeedTable::Non:
        break;
    }
    return QStringLiteral("tmp_need_non");
}

// A code of the working table as stored: 0 or none is null.
QVariant code(const QVariant& v)
{
    // The working tables may hold 0 where nothing was chosen; storing null keeps such a value from
    // looking like a real code.
    return v.isNull() || v.toLongLong() == 0 ? QVariant() : QVariant(v.toLongLong());
}

QVariant dayValueOf(const QVariant& v)
{
    const QDate d = db::toDate(v);
    return d.isValid() ? QVariant(d) : QVariant();
}

QString gregorianText(const QVariant& v)
{
    const QDate d = db::toDate(v);
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

} // namespace

// Table names cannot be bound as parameters and are put into the SQL text, so every name goes
// through this check first. "TMP_NEED_MIN_12" gives "tmp_need_min_12", blank text gives the plain
// base name, and "tmp_need_min_x" throws.
QString checkedNeedTable(NeedTable kind, const QString& name)
{
    const QString base = pattern(kind);
    // The optional suffix of one to nine digits lets one connection hold several tables of the
    // same kind.
    const QRegularExpression valid(QStringLiteral("^%1(_[0-9]{1,9})?$").arg(base));
    const QString t = name.trimmed().toLower();
    if (t.isEmpty()) return base;
    if (!valid.match(t).hasMatch())
        throw db::DbError(QStringLiteral("جدول كاري نامعتبر است: %1").arg(name.left(100)));
    return t;
}

QString loadedRowsTable(const QString& nonTable)
{
    // The result itself would not pass checkedNeedTable, so hand around the name of the row table
    // and derive this one where it is needed.
    return checkedNeedTable(NeedTable::Non, nonTable) + QStringLiteral("_loaded");
}

void createNeedTable(db::Connection& a, NeedTable kind, const QString& name)
{
    const QString t = checkedNeedTable(kind, name);
    // An existing table of that name is dropped with its contents, unsaved edits included.
    a.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
    const QString key = a.dialect().identityKey();
    switch (kind) {
    case NeedTable::Min:
        // No insert in this code sets recid; the database numbers the records, so they are listed
        // in the order in which a fill inserts them.
        a.exec(QStringLiteral("CREATE TEMP TABLE %1 (recid %2, %3)")
                   .arg(t, key, QLatin1String(kSlotColumns)));
        break;
    case NeedTable::Main:
        a.exec(QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(t, QLatin1String(kGroupColumns)));
        break;
    case NeedTable::Non: {
        a.exec(QStringLiteral("CREATE TEMP TABLE %1 (recid %2, %3)")
                   .arg(t, key, QLatin1String(kRowColumns)));
        // The companion table remembers which letter rows were loaded. Both fillTeachingRows and a
        // teaching save expect it, so it is made together with the row table.
        const QString loaded = loadedRowsTable(t);
        a.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(loaded));
        a.exec(QStringLiteral("CREATE TEMP TABLE %1 (id BIGINT NOT NULL PRIMARY KEY)").arg(loaded));
        break;
    }
    }
}

// The level of each teaching group in the unit's class chart of today (a root, or a group
// without a chart row, is level 1), so that slots can be listed parents first.
QHash<int, int> chartLevelsOfUnit(db::Connection& a, qint64 orgId)
{
    int cls = 0;
    try {
        cls = classifyId(a, orgId, QDate::currentDate());
    } catch (const db::DbError&) {
        // A class condition that cannot run: the slots keep the order of their posts.
        return {};
    }
    QHash<int, int> parents;
    const db::Rows chart =
        a.query(QStringLiteral("SELECT Child_TrainGroupsID, Parent_TrainGroupsID "
                               "FROM al_train_groups_chart WHERE classifies_id = ?"),
                {cls});
    // The first chart row of a child decides its parent; a null parent is kept as -1 and marks a
    // root.
    for (const QVariantList& v : chart.values)
        if (!parents.contains(v.at(0).toInt()))
            parents.insert(v.at(0).toInt(), v.at(1).isNull() ? -1 : v.at(1).toInt());
    QHash<int, int> levels;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        // Climbs from the group to its root, counting steps. With 5 under 3 and 3 under the root
        // 1, group 5 gets level 3, group 3 level 2 and group 1 level 1. Two groups that name each
        // other stop at level 3, one above the chart's size.
        int level = 1, group = it.key();
        // A chart with a cycle stops at its size.
        while (level <= parents.size()) {
            const auto up = parents.constFind(group);
            if (up == parents.cend() || *up == -1) break;
            group = *up;
            ++level;
        }
        levels.insert(it.key(), level);
    }
    return levels;
}

// Gathers the unit's posts from two sources, need lines and letter rows in force on the day, then
// writes one record per slot. Posts without a teaching group of their own are left to
// fillTeachingRows. The former contents of the table are replaced, so edits that were not saved
// are lost.
void fillNeedSlots(db::Connection& a, const QString& table, qint64 orgId, int yearId,
                   const QDate& day)
{
    const QString t = checkedNeedTable(NeedTable::Min, table);
    struct Post {
        QString name;
        QVariant groupId, groupName;
        int needHours = 0, needPersons = 0;
        QList<QVariantList> rows;
    };
    // The map is ordered by post id, which gives the order of posts within one chart level.
    QMap<int, Post> posts;
    const db::Rows lines = a.query(
        QStringLiteral("SELECT p.id, p.name, p.train_group_id, g.name, SUM(COALESCE(n.hours, 0)), "
                       "SUM(COALESCE(n.cnt, 0)) FROM b_need n INNER JOIN al_organ_posts p ON "
                       "p.id = n.post_id LEFT JOIN al_train_groups g ON g.id = p.train_group_id "
                       "WHERE p.train_group_id IS NOT NULL AND n.org_id = ? AND n.year_id = ? "
                       "GROUP BY p.id, p.name, p.train_group_id, g.name"),
        {orgId, yearId});
    for (const QVariantList& v : lines.values) {
        Post& p = posts[v.at(0).toInt()];
        p.name = v.at(1).toString();
        p.groupId = v.at(2);
        p.groupName = v.at(3);
        // The need is summed over the post's lines before it is rounded, so two lines of 11.8
        // hours give 24 and not 12 twice by chance of rounding.
        p.needHours = qRound(v.at(4).toDouble());
        p.needPersons = v.at(5).toInt();
    }
    // Confirmed and unconfirmed rows are both read; IsConfirm carries the difference. The day
    // values come last because the in-force condition follows the unit and the year in the text.
    const db::Rows rows =
        a.query(QStringLiteral("SELECT p.id, p.name, p.train_group_id, g.name, ") +
                    QLatin1String(kLetterSelect) + QLatin1String(kLetterJoins) +
                    QStringLiteral(" LEFT JOIN al_train_groups g ON g.id = p.train_group_id "
                                   "WHERE p.train_group_id IS NOT NULL AND d.org_id = ? AND "
                                   "h.year_id = ? AND ") +
                    inForceSql(QStringLiteral("d.start_date"), QStringLiteral("d.end_date")) +
                    QStringLiteral(" ORDER BY p.id, d.id"),
                QVariantList{orgId, yearId} + inForceParams(day));
    for (const QVariantList& v : rows.values) {
        // A post that has letter rows but no need line gets its entry here, with a need of 0, so
        // its rows still show.
        Post& p = posts[v.at(0).toInt()];
        p.name = v.at(1).toString();
        p.groupId = v.at(2);
        p.groupName = v.at(3);
        // The first four columns describe the post. What remains is the kLetterSelect part, ready
        // to be inserted as it is.
        p.rows << v.mid(4);
    }

    // Parents before children: by the level of the post's group, then by post.
    const QHash<int, int> levels = chartLevelsOfUnit(a, orgId);
    QList<int> order = posts.keys();
    const auto levelOf = [&](int post) {
        const QVariant g = posts.value(post).groupId;
        // A group that the unit's chart does not hold counts as level 1 and is listed with the
        // roots.
        return g.isNull() ? 1 : levels.value(g.toInt(), 1);
    };
    // The sort must be stable: it compares levels alone and leaves posts of one level in id order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return levelOf(x) < levelOf(y); });

    // Emptying and refilling are one transaction, so a failed insert leaves the previous records
    // in the table.
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM %1").arg(t));
    const QString insert =
        QStringLiteral("INSERT INTO %1 (Postid, PostName, TrainGroupId, TrainGroupName, "
                       "NeedHours, NeedPerson, RecStatus, %2) VALUES (?, ?, ?, ?, ?, ?, 0, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(t, QLatin1String(kLetterTargets));
    for (const int post : std::as_const(order)) {
        const Post& p = posts[post];
        // The person count sets the number of slots; without one, needed hours ask for a single
        // slot. Three persons and one row give three slots, two of them free. One person and two
        // rows give two slots, so no letter row is hidden. No persons and 24 hours give one.
        const int wanted = p.needPersons > 0 ? p.needPersons : (p.needHours > 0 ? 1 : 0);
        const int slotCount = qMax(wanted, int(p.rows.size()));
        for (int i = 0; i < slotCount; ++i) {
            QVariantList values{post, p.name, p.groupId, p.groupName, p.needHours, p.needPersons};
            // Rows take the first slots in the order of their ids; the remaining slots get null in
            // all eighteen letter columns.
            if (i < p.rows.size())
                values += p.rows.at(i);
            else
                for (int c = 0; c < 18; ++c)
                    values << QVariant();
            a.exec(insert, values);
        }
    }
    tx.commit();
}

// Loads the unit's letter rows of the year whose post has no teaching group, or that have no post
// at all. No day is applied here, so rows outside the criterion day are listed too;
// updateTeachingGroups applies the day when it counts.
void fillTeachingRows(db::Connection& a, const QString& table, qint64 orgId, int yearId)
{
    const QString t = checkedNeedTable(NeedTable::Non, table);
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM %1").arg(t));
    // The companion list is emptied together with the rows. An id left over from an earlier unit
    // would look like a deleted row at the next save.
    a.exec(QStringLiteral("DELETE FROM %1").arg(loadedRowsTable(t)));
    // The grp column receives the letter group the need counts, which may come from a need line
    // instead of the row. Saving a changed record writes that value to the stored row as its own.
    a.exec(QStringLiteral("INSERT INTO %1 (Postid, PostName, TrainGroupId, TrainGroupName, "
                          "TrainFieldId, TrainFieldName, grp, RecStatus, %2) "
                          "SELECT d.post_id, p.name, COALESCE(d.train_group_id, 0), g.name, "
                          "d.train_field_id, f.name, %5, 0, %3%4"
                          " LEFT JOIN al_train_groups g ON g.id = d.train_group_id"
                          " LEFT JOIN al_train_fields f ON f.id = d.train_field_id"
                          " WHERE d.org_id = ? AND h.year_id = ? AND p.train_group_id IS NULL"
                          " ORDER BY d.id")
               .arg(t, QLatin1String(kLetterTargets), QLatin1String(kLetterSelect),
                    QLatin1String(kLetterJoins), rowLetterGroupSql()),
           {orgId, yearId});
    // Notes the loaded ids after the fill. saveNeedRows compares this list with the records still
    // present to find the rows deleted in the form.
    a.exec(QStringLiteral("INSERT INTO %1 (id) SELECT DISTINCT CurId FROM %2 WHERE CurId IS NOT "
                          "NULL")
               .arg(loadedRowsTable(t), t));
    tx.commit();
}

// Builds the list of group and letter group pairs for the unit. The counts stay 0 until
// updateTeachingGroups is called with the same tables, so the two are run one after the other.
void fillTeachingGroups(db::Connection& a, const QString& table, const QString& rowTable,
                        qint64 orgId, int yearId)
{
    const QString t = checkedNeedTable(NeedTable::Main, table);
    QString fromRows;
    // A given row table adds the pairs of its records, so a group typed in the form but not stored
    // yet also gets a line. UNION drops repeated pairs.
    if (!rowTable.trimmed().isEmpty())
        fromRows = QStringLiteral(" UNION SELECT COALESCE(TrainGroupId, 0), COALESCE(grp, 0) "
                                  "FROM %1")
                       .arg(checkedNeedTable(NeedTable::Non, rowTable));
    // The need lines to match the teaching rows: lines whose post has a teaching group of its own
    // are left out here, since the slot table shows them.
    const QString lines = QStringLiteral(
        "SELECT n.train_group_id AS group_id, COALESCE(n.grp, 0) AS grp, "
        "SUM(COALESCE(n.hours, 0)) AS hours FROM b_need n LEFT JOIN al_organ_posts p ON p.id = "
        "n.post_id WHERE n.org_id = ? AND n.year_id = ? AND n.train_group_id IS NOT NULL AND "
        "p.train_group_id IS NULL GROUP BY n.train_group_id, COALESCE(n.grp, 0)");
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM %1").arg(t));
    // The pairs come from need lines, stored rows and working rows; the need is joined on
    // afterwards, so a pair without a need line shows 0 requested hours. The need query is used
    // twice, at %2, with the stored rows between, which is why unit and year are bound three
    // times.
    a.exec(QStringLiteral(
               "INSERT INTO %1 (traingroupId, trainGroupName, ReqHrsCount, CurHrsCountBound, "
               "CurHrsCountUnBound, RejectEmpty, CurHrsCountBoundNotConfirm, "
               "CurHrsCountUnBoundNotConfirm, RejectEmptyRem, grp, trace) "
               "SELECT k.group_id, g.name, CAST(ROUND(COALESCE(l.hours, 0)) AS INTEGER), 0, 0, "
               "0, 0, 0, 0, k.grp, '' FROM (SELECT group_id, grp FROM (%2) x UNION "
               "SELECT COALESCE(d.train_group_id, 0), %4 FROM "
               "b_significations_detail d INNER JOIN b_significations_head h ON h.id = d.hid "
               "LEFT JOIN al_organ_posts p ON p.id = d.post_id WHERE d.org_id = ? AND "
               "h.year_id = ? AND p.train_group_id IS NULL%3) k "
               "LEFT JOIN (%2) l ON l.group_id = k.group_id AND l.grp = k.grp "
               "LEFT JOIN al_train_groups g ON g.id = k.group_id ORDER BY k.group_id, k.grp")
               .arg(t, lines, fromRows, rowLetterGroupSql()),
           {orgId, yearId, orgId, yearId, orgId, yearId});
    tx.commit();
}

// Counts the hours from the working rows, not from the stored ones, so the figures follow edits
// before they are saved. Purchased hours are still read from the database.
void updateTeachingGroups(db::Connection& a, const QString& table, const QString& rowTable,
                          qint64 orgId, int yearId, const QDate& day)
{
    const QString t = checkedNeedTable(NeedTable::Main, table);
    const QString r = checkedNeedTable(NeedTable::Non, rowTable);
    const QString hours =
        countedHoursSql(QStringLiteral("n.TrainFieldId"), QStringLiteral("n.Hours"));
    // A null letter group counts as 0 and so matches the group lines, which hold 0 instead of
    // null. Records with the four listed statuses are left out of the unit's counts, as
    // computeBalance also keeps them off the unit.
    const QString counted =
        QStringLiteral("n.TrainGroupId = %1.traingroupId AND COALESCE(n.grp, 0) = %1.grp AND "
                       "COALESCE(n.TovraStatusId, 0) NOT IN (17, 10, 91, 92) AND ")
            .arg(t) +
        inForceSql(QStringLiteral("n.FromDate"), QStringLiteral("n.ThruDate"));
    // The four combinations of confirmed and bound split the counted records without overlap: null
    // in IsConfirm counts as unconfirmed, and a null train type as unbound.
    const auto total = [&](bool confirmed, bool bound) {
        return QStringLiteral("(SELECT COALESCE(SUM(CASE WHEN %1 THEN %2 ELSE 0 END), 0) FROM %3 "
                              "n WHERE COALESCE(n.IsConfirm, 0) %4 AND %5)")
            .arg(bound ? QStringLiteral("n.TrainTypeId = 1")
                       : QStringLiteral("COALESCE(n.TrainTypeId, 0) <> 1"),
                 hours, r, confirmed ? QStringLiteral("= 1") : QStringLiteral("<> 1"), counted);
    };
    QVariantList params;
    // One set of day values for each of the four totals in the first update, 32 values in all.
    for (int i = 0; i < 4; ++i)
        params += inForceParams(day);
    // Purchased hours of the group count on its first letter group.
    const QString purchased =
        QStringLiteral(
            "CASE WHEN %1.grp = (SELECT MIN(m.grp) FROM %1 m WHERE m.traingroupId = "
            "%1.traingroupId) THEN (SELECT COALESCE(SUM(s.hours), 0) FROM b_outsources s LEFT JOIN "
            "al_organ_posts p ON p.id = s.post_id WHERE s.org_id = ? AND s.year_id = ? AND "
            "s.train_group_id = %1.traingroupId AND p.train_group_id IS NULL AND s.start_date <= ? "
            "AND s.end_date >= ?) ELSE 0 END")
            .arg(t);
    // The three updates depend on their order. Expressions in a SET list read the values from
    // before the statement, so the remainder can use the counts only in a later statement.
    db::Tx tx(a);
    a.exec(
        QStringLiteral("UPDATE %1 SET CurHrsCountBound = %2, CurHrsCountUnBound = %3, "
                       "CurHrsCountBoundNotConfirm = %4, CurHrsCountUnBoundNotConfirm = %5")
            .arg(t, total(true, true), total(true, false), total(false, true), total(false, false)),
        params);
    // With 100 requested hours, 40 bound, 20 unbound and 10 purchased, RejectEmpty becomes 30.
    // Only confirmed records are taken off at this step.
    a.exec(QStringLiteral("UPDATE %1 SET RejectEmpty = ReqHrsCount - CurHrsCountBound - "
                          "CurHrsCountUnBound - CAST(ROUND(%2) AS INTEGER)")
               .arg(t, purchased),
           {orgId, yearId, day, day});
    // Takes the unconfirmed hours off as well: from 30, with 12 bound and 6 unbound, 12 remain.
    // The purchased figure in the trace is worked back from the columns, 100 - 40 - 20 - 30 = 10,
    // which spares a second read of the purchases.
    a.exec(QStringLiteral(
               "UPDATE %1 SET RejectEmptyRem = RejectEmpty - CurHrsCountBoundNotConfirm - "
               "CurHrsCountUnBoundNotConfirm, trace = %2 || ' - تائيد نشده: موظف ' || "
               "CAST(CurHrsCountBoundNotConfirm AS VARCHAR(20)) || ' - غير موظف ' || "
               "CAST(CurHrsCountUnBoundNotConfirm AS VARCHAR(20)) || ' = مانده ' || "
               "CAST(RejectEmpty - CurHrsCountBoundNotConfirm - CurHrsCountUnBoundNotConfirm AS "
               "VARCHAR(20))")
               .arg(t, balanceTraceSql(QStringLiteral("ReqHrsCount"), QString(),
                                       QStringLiteral("CurHrsCountBound"),
                                       QStringLiteral("CurHrsCountUnBound"),
                                       QStringLiteral("ReqHrsCount - CurHrsCountBound - "
                                                      "CurHrsCountUnBound - RejectEmpty"),
                                       QStringLiteral("RejectEmpty"))));
    tx.commit();
}

namespace
{
// A row table of either form.
QString checkedRowTable(const QString& name)
{
    // A name that does not begin with the slot prefix is checked as a teaching row table, so blank
    // text means tmp_need_non.
    return name.trimmed().toLower().startsWith(QLatin1String("tmp_need_min"))
               ? checkedNeedTable(NeedTable::Min, name)
               : checkedNeedTable(NeedTable::Non, name);
}
} // namespace

// Returns one line per changed record that has problems; an empty result means the save may go on.
// Unchanged records and records without a person are not looked at, and saveNeedRows skips the
// same ones.
db::Rows checkNeedRows(db::Connection& a, const QString& rowTable, int yearId, int personRegion)
{
    const QString table = checkedRowTable(rowTable);
    const std::optional<SchoolYearBounds> year = schoolYearBoundsOf(a, yearId);
    // The region test belongs to the join, not to the WHERE. A person of another region then gives
    // a null f_cod and is reported like an unknown person; in the WHERE the record would vanish
    // from the check and pass.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT t.RecID, t.Postid, t.PostName, t.PersonId, t.PersonName, "
                       "t.TrainTypeId, t.Hours, t.FromDate, t.ThruDate, pm.f_cod FROM %1 t "
                       "LEFT JOIN p_master_1 pm ON pm.f_cod = t.PersonId%2 WHERE "
                       "COALESCE(t.RecStatus, 0) = 1 AND t.PersonId IS NOT NULL ORDER BY t.RecID")
            .arg(table, personRegion != 0 ? QStringLiteral(" AND pm.f_mna = ?") : QString()),
        personRegion != 0 ? QVariantList{personRegion} : QVariantList{});
    db::Rows out;
    out.columns = {QStringLiteral("Row"),       QStringLiteral("RecID"),
                   QStringLiteral("Message"),   QStringLiteral("Postid"),
                   QStringLiteral("PostName"),  QStringLiteral("PersonId"),
                   QStringLiteral("PersonName")};
    for (const QVariantList& v : rows.values) {
        // The messages of one record are collected and joined, so the user sees them together and
        // not one per attempt.
        QStringList problems;
        if (v.at(9).isNull()) problems << QStringLiteral("كد پرسنلي در سيستم وجود ندارد");
        if (code(v.at(5)).isNull()) problems << QStringLiteral("نوع ساعت تدريس مشخص نشده است");
        if (v.at(6).toInt() <= 0) problems << QStringLiteral("ساعات تدريس بايد بيشتر از صفر باشد");
        // The date tests form a chain, and a record gets at most one message from it. A period of
        // a single day passes, since only a start after the end is refused. If the school year has
        // no bounds, no period is accepted.
        const QDate from = db::toDate(v.at(7)), thru = db::toDate(v.at(8));
        if (!from.isValid() || !thru.isValid())
            problems << QStringLiteral("تاريخ شروع يا پايان ابلاغ مشخص نشده است");
        else if (from > thru)
            problems << QStringLiteral("تاريخ پايان ابلاغ بايد بزرگتر از تاريخ شروع ابلاغ باشد");
        else if (!year || !year->contains(from) || !year->contains(thru))
            problems << QStringLiteral("دوره ابلاغ بايد در محدوده سال تحصيلي باشد");
        if (problems.isEmpty()) continue;
        // The first column numbers the reported lines from 1; RecID next to it is the one that
        // leads back to the working record.
        out.values << QVariantList{out.size() + 1, v.at(0), problems.join(QStringLiteral("، ")),
                                   v.at(1),        v.at(2), v.at(3),
                                   v.at(4)};
    }
    return out;
}

namespace
{

// The summaries of many headers at once: their rows in one read, the columns in one write
// (what UpdateSignHInfo does for one header).
void updateNeedHeaderSummaries(db::Connection& a, const QList<qint64>& headers)
{
    // Without headers there would be no values to build the id list from.
    if (headers.isEmpty()) return;
    QVariantList ids;
    for (qint64 hid : headers)
        ids << hid;
    const db::RowsTable in =
        db::rowsTable(a.dialect(), QStringLiteral("rz_h"), {{"id", "BIGINT"}}, ids);
    const db::Rows rows = a.queryCached(
        QStringLiteral("WITH ") + in.sql +
            QStringLiteral(" SELECT d.hid, d.id, d.org_id, d.post_id, d.train_field_id, "
                           "d.train_group_id, d.train_type_id, d.hours, d.start_date, d.end_date "
                           "FROM rz_h INNER JOIN b_significations_detail d ON d.hid = rz_h.id"),
        in.params);
    // Each header's rows in the order of their ids, as the summary of one header reads them.
    QHash<qint64, QList<SignRowFacts>> byHeader;
    // A header without rows is missing from this hash. value() then gives an empty list, and its
    // summary comes out as 0 hours and null columns, which clears old figures.
    for (int i = 0; i < rows.size(); ++i)
        byHeader[rows[i].integer(QStringLiteral("hid"))] << signRowFactsOf(rows[i]);
    for (QList<SignRowFacts>& list : byHeader)
        std::sort(list.begin(), list.end(),
                  [](const SignRowFacts& x, const SignRowFacts& y) { return x.id < y.id; });
    QVariantList values;
    // Eight values are added per header, in the order of the columns declared for rz_s below.
    // Codes of 0 are written as null, as in UpdateSignHInfo.
    for (qint64 hid : headers) {
        const SignSummary s = summarizeSignRows(byHeader.value(hid));
        const auto orNull = [&](qint64 v) {
            return s.hasMain && v != 0 ? QVariant(v) : QVariant();
        };
        values << hid << s.hours << orNull(s.mainOrgId) << orNull(s.mainTrainFieldId)
               << orNull(s.mainTrainTypeId) << orNull(s.mainTrainGroupId) << orNull(s.postId)
               << (s.hasMain ? QVariant(s.postDate) : QVariant());
    }
    const db::RowsTable out = db::rowsTable(a.dialect(), QStringLiteral("rz_s"),
                                            {{"id", "BIGINT"},
                                             {"hours", "INTEGER"},
                                             {"mainorg_id", "BIGINT"},
                                             {"maintrain_field_id", "INTEGER"},
                                             {"maintrain_type_id", "INTEGER"},
                                             {"maintrain_group_id", "INTEGER"},
                                             {"post_id", "INTEGER"},
                                             {"post_date", "TIMESTAMP"}},
                                            values);
    // A single statement updates the headers by joining them to the value list; headers outside
    // the list are not touched.
    a.execCached(QStringLiteral("WITH ") + out.sql +
                     QStringLiteral(" UPDATE b_significations_head SET hours = rz_s.hours, "
                                    "mainorg_id = rz_s.mainorg_id, maintrain_field_id = "
                                    "rz_s.maintrain_field_id, maintrain_type_id = "
                                    "rz_s.maintrain_type_id, maintrain_group_id = "
                                    "rz_s.maintrain_group_id, post_id = rz_s.post_id, post_date = "
                                    "rz_s.post_date FROM rz_s WHERE b_significations_head.id = "
                                    "rz_s.id"),
                 out.params);
}

} // namespace

// Writes a form's changes as letter rows and returns how many were handled: what deleteLetterRows
// reports for rows deleted in the form, plus the changed records. Deletions come first, then
// updates in place, then new headers and rows, the log, the working table and the header
// summaries. One transaction spans these steps, so a failure undoes the working table's marks as
// well.
int saveNeedRows(db::Connection& a, const QString& rowTable, bool teaching, qint64 orgId,
                 int regionId, int yearId, int userId, int personRegion)
{
    const QString table = teaching ? checkedNeedTable(NeedTable::Non, rowTable)
                                   : checkedNeedTable(NeedTable::Min, rowTable);
    // With a person region set, the header region must be the same and the unit must belong to it.
    // A value of 0 turns this test off, and the region filter of the row check with it.
    if (personRegion != 0 && (regionId != personRegion || !unitOfRegion(a, orgId, personRegion)))
        throw db::DbError(QStringLiteral("واحد انتخاب شده از واحدهاي منطقه جاري نيست"));
    // The check runs again here even if the form called it before, since records may have changed
    // in between. One faulty record refuses the whole save.
    const db::Rows problems = checkNeedRows(a, table, yearId, personRegion);
    if (!problems.isEmpty())
        throw db::DbError(
            QStringLiteral("ابلاغها ذخيره نشد: %1 سطر ايراد دارد").arg(problems.size()));
    // Taken once, so the rows, new headers and log entries of a save carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    int written = 0;
    db::Tx tx(a);
    QSet<qint64> touched;
    if (teaching) {
        // Rows loaded into the form and deleted there.
        const QString loaded = loadedRowsTable(table);
        // A loaded id that no record holds any more was deleted in the form. A slot table has no
        // such list, so removing a slot record deletes no letter row.
        const db::Rows gone = a.query(
            QStringLiteral("SELECT l.id FROM %1 l WHERE NOT EXISTS (SELECT 1 FROM %2 t WHERE "
                           "t.CurId = l.id) ORDER BY l.id")
                .arg(loaded, table));
        QList<qint64> ids;
        for (const QVariantList& v : gone.values)
            ids << v.at(0).toLongLong();
        if (!ids.isEmpty()) {
            written += deleteLetterRows(a, ids, userId);
            // The handled ids leave the list, so the next save does not try to delete them again.
            a.exec(QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS (SELECT 1 FROM %2 t WHERE "
                                  "t.CurId = %1.id)")
                       .arg(loaded, table));
        }
    }
    // The changed rows with the person their stored row has now, in one read.
    const db::Rows changed = a.query(
        QStringLiteral("SELECT t.*, d.hid AS rz_stored_hid, h.personnel_id AS rz_stored_person "
                       "FROM %1 t LEFT JOIN b_significations_detail d ON d.id = t.CurId LEFT JOIN "
                       "b_significations_head h ON h.id = d.hid WHERE COALESCE(t.RecStatus, 0) = "
                       "1 AND t.PersonId IS NOT NULL ORDER BY t.RecID")
            .arg(table));
    // Builds the fourteen values in the order that the SET list of the update and the first
    // columns of rz_d share. The unit comes from the argument, not from the record, and slot rows
    // carry no field.
    const auto valuesOf = [&](const db::Row& r) {
        return QVariantList{orgId,
                            code(r["Postid"]),
                            teaching ? code(r["TrainFieldId"]) : QVariant(),
                            code(r["TrainGroupId"]),
                            code(r["TrainTypeId"]),
                            r["Hours"].isNull() ? QVariant() : QVariant(r["Hours"].toInt()),
                            dayValueOf(r["FromDate"]),
                            dayValueOf(r["ThruDate"]),
                            code(r["EmployeeStatusId"]),
                            code(r["PersoneliStatusId"]),
                            code(r["TovraStatusId"]),
                            teaching ? QVariant(r["grp"].toInt()) : QVariant(0),
                            userId,
                            now};
    };
    QList<int> inserts;
    QList<qint64> moved;
    QVariantList placed;                  // RecID, row id, header id of every changed row
    QList<std::pair<bool, int>> logOrder; // (header log, changed row) in the order of the rows
    // Maps the index of a changed record to its row id and header id. Updates fill it at once,
    // inserts later when their ids are known; the log and the working table read it at the end.
    QHash<int, std::pair<qint64, qint64>> placeOf;
    for (int i = 0; i < changed.size(); ++i) {
        const db::Row r = changed[i];
        const qint64 person = r["PersonId"].toLongLong();
        const QVariant curId = r["CurId"];
        const QVariant storedHid = r["rz_stored_hid"];
        // The same person in a row that is still stored means an update in place. If the stored
        // row is gone, storedHid is null and the record is inserted as new.
        if (!curId.isNull() && !storedHid.isNull() &&
            r["rz_stored_person"].toLongLong() == person) {
            const qint64 rowId = curId.toLongLong(), headerId = storedHid.toLongLong();
            // A change withdraws the confirmation. A teaching row takes the form's letter group,
            // while a slot row keeps its stored one and gets 0 only where it had none; both forms
            // of the expression use one placeholder, so the values stay aligned.
            a.execCached(
                QStringLiteral("UPDATE b_significations_detail SET org_id = ?, post_id = ?, "
                               "train_field_id = ?, train_group_id = ?, train_type_id = ?, "
                               "hours = ?, start_date = ?, end_date = ?, status_in_hokm = ?, "
                               "status_in_personeli = ?, status_in_tovra = ?, grp = %1, "
                               "lastuser = ?, lastchangedate = ?, isconfirmed = 0 WHERE id = ?")
                    .arg(teaching ? QStringLiteral("?") : QStringLiteral("COALESCE(grp, ?)")),
                valuesOf(r) + QVariantList{rowId});
            // The header loses its confirmation too, because one of its rows is no longer
            // confirmed.
            a.execCached(
                QStringLiteral("UPDATE b_significations_head SET isconfirmed = 0 WHERE id = ?"),
                {headerId});
            placeOf.insert(i, {rowId, headerId});
            logOrder << std::pair{false, i};
            continue;
        }
        // Another person takes the slot: the old row goes (kept and logged).
        if (!curId.isNull() && !storedHid.isNull()) moved << curId.toLongLong();
        inserts << i;
        // An inserted record is logged twice, header first; an updated one has just the row entry.
        // The ids are filled in later through placeOf.
        logOrder << std::pair{true, i} << std::pair{false, i};
    }
    if (!moved.isEmpty()) deleteLetterRows(a, moved, userId);

    if (!inserts.isEmpty()) {
        // Each person's header of the year and region, reused (unconfirmed) or made.
        QMap<qint64, qint64> headerOf;
        // Keyed by person, so someone with several new rows gets one header. The value 0 stands
        // for no header found yet.
        for (int i : std::as_const(inserts))
            headerOf.insert(changed[i]["PersonId"].toLongLong(), 0);
        // The persons go bound and lead the join through their index: a working table has no
        // statistics, and a plan over it read every header; SQLite chose the year's index
        // unless told (the unary plus).
        QVariantList persons;
        for (auto it = headerOf.cbegin(); it != headerOf.cend(); ++it)
            persons << it.key();
        const db::RowsTable p =
            db::rowsTable(a.dialect(), QStringLiteral("rz_p"), {{"id", "BIGINT"}}, persons);
        // Where a person has several headers in the year and region, the one with the smallest id
        // is reused. The person list is bound first because its subquery opens the statement.
        const db::Rows existing = a.queryCached(
            QStringLiteral("WITH ") + p.sql +
                QStringLiteral(" SELECT h.personnel_id, MIN(h.id) FROM rz_p INNER JOIN "
                               "b_significations_head h ON h.personnel_id = rz_p.id WHERE "
                               "%1h.year_id = ? AND %1h.region_id = ? GROUP BY h.personnel_id")
                    .arg(a.dialect().unindexedPrefix()),
            p.params + QVariantList{yearId, regionId});
        QVariantList reused;
        for (const QVariantList& v : existing.values) {
            const auto it = headerOf.find(v.at(0).toLongLong());
            if (it == headerOf.end()) continue;
            *it = v.at(1).toLongLong();
            reused << *it;
        }
        if (!reused.isEmpty()) {
            const db::RowsTable t =
                db::rowsTable(a.dialect(), QStringLiteral("rz_h"), {{"id", "BIGINT"}}, reused);
            // The CASE has no ELSE, so a blank letter number becomes null and a real one is kept.
            a.execCached(QStringLiteral("WITH ") + t.sql +
                             QStringLiteral(" UPDATE b_significations_head SET isconfirmed = 0, "
                                            "letterno = CASE WHEN TRIM(letterno) <> '' THEN "
                                            "letterno END WHERE id IN "
                                            "(SELECT id FROM rz_h)"),
                         t.params);
        }
        QVariantList made;
        // The persons still at 0 need a header, and exactly that many ids are asked for in one
        // call.
        const qint64 missing = headerOf.size() - reused.size();
        if (missing > 0) {
            qint64 next = db::GetNextSeqIds(a, QStringLiteral("SIGNIFICATIONSHEAD"),
                                            QStringLiteral("b_significations_head"),
                                            QStringLiteral("id"), missing);
            for (auto it = headerOf.begin(); it != headerOf.end(); ++it) {
                if (it.value() != 0) continue;
                it.value() = next;
                made << next << it.key();
                // Ids are handed out in steps of 2: three headers from 101 get 101, 103 and 105.
                next += 2;
            }
            const db::RowsTable t =
                db::rowsTable(a.dialect(), QStringLiteral("rz_nh"),
                              {{"id", "BIGINT"}, {"personnel_id", "BIGINT"}}, made);
            // New headers go in before the rows that point to them, without letter number or date
            // and unconfirmed. Their summary columns are filled at the end of the save.
            a.execCached(
                QStringLiteral("INSERT INTO b_significations_head (id, letterno, "
                               "letterdate, year_id, region_id, personnel_id, isconfirmed, "
                               "lastuser, lastchangedate) WITH ") +
                    t.sql +
                    QStringLiteral(" SELECT id, NULL, NULL, ?, ?, personnel_id, 0, ?, ? "
                                   "FROM rz_nh"),
                t.params + QVariantList{yearId, regionId, userId, now});
        }
        // The new rows, their keys in the order of the rows.
        qint64 nextRow = db::GetNextSeqIds(a, QStringLiteral("SIGNIFICATIONSDETAIL"),
                                           QStringLiteral("b_significations_detail"),
                                           QStringLiteral("id"), inserts.size());
        QVariantList rows;
        for (int i : std::as_const(inserts)) {
            // By now each person in the list has a reused or a new header, so no row is given
            // header 0.
            const qint64 headerId = headerOf.value(changed[i]["PersonId"].toLongLong());
            // Row id and header id follow the fourteen shared values, which makes the sixteen
            // columns of rz_d below.
            rows += valuesOf(changed[i]) + QVariantList{nextRow, headerId};
            placeOf.insert(i, {nextRow, headerId});
            nextRow += 2;
        }
        const db::RowsTable t = db::rowsTable(a.dialect(), QStringLiteral("rz_d"),
                                              {{"org_id", "BIGINT"},
                                               {"post_id", "INTEGER"},
                                               {"train_field_id", "INTEGER"},
                                               {"train_group_id", "INTEGER"},
                                               {"train_type_id", "INTEGER"},
                                               {"hours", "INTEGER"},
                                               {"start_date", "TIMESTAMP"},
                                               {"end_date", "TIMESTAMP"},
                                               {"status_in_hokm", "INTEGER"},
                                               {"status_in_personeli", "INTEGER"},
                                               {"status_in_tovra", "INTEGER"},
                                               {"grp", "INTEGER"},
                                               {"lastuser", "INTEGER"},
                                               {"lastchangedate", "TIMESTAMP"},
                                               {"id", "BIGINT"},
                                               {"hid", "BIGINT"}},
                                              rows);
        // The column list, the SELECT and rz_d name the columns in one order; isconfirmed is the
        // literal 0 at the end, so a new row starts unconfirmed.
        a.execCached(QStringLiteral("INSERT INTO b_significations_detail (org_id, post_id, "
                                    "train_field_id, train_group_id, train_type_id, hours, "
                                    "start_date, end_date, status_in_hokm, status_in_personeli, "
                                    "status_in_tovra, grp, lastuser, lastchangedate, id, hid, "
                                    "isconfirmed) WITH ") +
                         t.sql +
                         QStringLiteral(" SELECT org_id, post_id, train_field_id, train_group_id, "
                                        "train_type_id, hours, start_date, end_date, "
                                        "status_in_hokm, status_in_personeli, status_in_tovra, "
                                        "grp, lastuser, lastchangedate, id, hid, 0 FROM rz_d"),
                     t.params);
    }
    if (changed.isEmpty()) {
        // Rows deleted in the form may have been handled already, so this early return has to
        // commit as well.
        tx.commit();
        return written;
    }

    // The change log (the header's for a written row, then the row's), the working rows
    // marked saved, and the touched headers' summaries.
    QVariantList logs;
    // If record 0 was updated and record 1 inserted, the entries are row 0, header 1, row 1.
    for (const auto& [header, i] : std::as_const(logOrder)) {
        const auto at = placeOf.value(i);
        logs << (header ? QStringLiteral("b_significations_head")
                        : QStringLiteral("b_significations_detail"))
             << (header ? at.second : at.first);
    }
    const db::RowsTable logTable =
        db::rowsTable(a.dialect(), QStringLiteral("rz_lg"), {{"t", "TEXT"}, {"v", "BIGINT"}}, logs);
    // The values of the log list come first, then the id column name, the log type, the user and
    // the time, as the placeholders stand in the text. Inserted rows are logged with the type
    // UPDATE too.
    a.execCached(QStringLiteral("INSERT INTO al_table_logs (table_name, table_id_name, "
                                "table_id_val, log_type, user_id, log_date) WITH ") +
                     logTable.sql + QStringLiteral(" SELECT t, ?, v, ?, ?, ? FROM rz_lg"),
                 logTable.params +
                     QVariantList{QStringLiteral("id"), QStringLiteral("UPDATE"), userId, now});
    for (int i = 0; i < changed.size(); ++i) {
        const auto at = placeOf.value(i);
        placed << changed[i]["RecID"] << at.first << at.second;
        // A set, because several rows can share a header whose summary needs computing once.
        touched.insert(at.second);
        ++written;
    }
    const db::RowsTable w =
        db::rowsTable(a.dialect(), QStringLiteral("rz_w"),
                      {{"recid", "BIGINT"}, {"curid", "BIGINT"}, {"curhid", "BIGINT"}}, placed);
    // The records learn their new ids and count as unchanged. A second save then finds nothing to
    // write, and a later edit updates the stored row instead of inserting another.
    a.execCached(QStringLiteral("WITH ") + w.sql +
                     QStringLiteral(" UPDATE %1 SET CurId = rz_w.curid, CurHId = rz_w.curhid, "
                                    "RecStatus = 0, IsConfirm = 0 FROM rz_w WHERE %1.RecID = "
                                    "rz_w.recid")
                         .arg(table),
                 w.params);
    // New rows join the loaded list, so deleting one of them in the form later is noticed. The NOT
    // EXISTS keeps ids already listed from breaking the primary key.
    if (teaching)
        a.execCached(QStringLiteral("INSERT INTO %1 (id) SELECT DISTINCT t.CurId FROM %2 t WHERE "
                                    "t.CurId IS NOT NULL AND NOT EXISTS (SELECT 1 FROM %1 l WHERE "
                                    "l.id = t.CurId)")
                         .arg(loadedRowsTable(table), table));
    QList<qint64> headers(touched.cbegin(), touched.cend());
    std::sort(headers.begin(), headers.end());
    // Runs after the rows are written, since it reads them back from the database inside the same
    // transaction.
    updateNeedHeaderSummaries(a, headers);
    tx.commit();
    return written;
}

namespace
{

// Takes the person's header with the smallest id in the current year among those that have a main
// unit. The return value is 1 when one is found; with 0 the outputs are not set, so callers must
// look at it first.
void getSignInfo(db::Connection& a, db::ProcCall& call)
{
    const db::Rows r = a.query(
        QStringLiteral("SELECT hours, mainorg_id, maintrain_field_id, maintrain_group_id, "
                       "post_id, post_date, letterno, letterdate FROM b_significations_head "
                       "WHERE personnel_id = ? AND year_id = ? AND mainorg_id IS NOT NULL "
                       "ORDER BY id LIMIT 1"),
        {call[QStringLiteral("@PersonnelID")].toLongLong(), needYearId(a)});
    if (r.isEmpty()) {
        call.result.returnValue = 0;
        return;
    }
    // Null columns come out as 0 in the number outputs, so 0 means not known there.
    call.setOutput(QStringLiteral("@hoursOut"), r.value(0, 0).toInt());
    call.setOutput(QStringLiteral("@MainOrgId"), r.value(0, 1).toLongLong());
    call.setOutput(QStringLiteral("@MainTrainFieldId"), r.value(0, 2).toInt());
    call.setOutput(QStringLiteral("@MainTrainGroupId"), r.value(0, 3).toInt());
    call.setOutput(QStringLiteral("@MainPostId"), r.value(0, 4).toInt());
    call.setOutput(QStringLiteral("@MainPostDate"), dayValueOf(r.value(0, 5)));
    call.setOutput(QStringLiteral("@letterNo"), r.value(0, 6).toString().left(50));
    call.setOutput(QStringLiteral("@letterDate"), gregorianText(r.value(0, 7)));
    call.result.returnValue = 1;
}

QString tableArg(const db::ProcCall& call, NeedTable kind, const char* name = "@TableName")
{
    // A missing or blank argument gives the base name of the kind, and the name of a table of
    // another kind is refused.
    return checkedNeedTable(kind, call[QLatin1String(name)].toString());
}

QDate dayArg(db::Connection& a, const db::ProcCall& call, int year)
{
    // Takes the form's date if it has one, else the default of the region passed as
    // @ThisRegion_id.
    return needCriterionDay(a, call[QStringLiteral("@PAYROLLMONTH_STARTDATE")], year,
                            call[QStringLiteral("@ThisRegion_id")].toInt());
}

} // namespace

// Binds the procedure names to the functions above. The handlers read the school year from the
// system parameter through needYearId, so the forms cannot choose another one, and a missing
// parameter raises an error before a table is touched.
void registerNeedFormProcedures(db::ProcedureRegistry& registry)
{
    registry.add(
        {QStringLiteral("Sp_GetSignInfo"),
         {in("@PersonnelID", "bigint", 0), out("@hoursOut", "int"), out("@MainOrgId", "bigint"),
          out("@MainTrainFieldId", "int"), out("@MainTrainGroupId", "int"),
          out("@MainPostId", "int"), out("@MainPostDate", "date"), out("@letterNo", "text"),
          out("@letterDate", "text")},
         getSignInfo});

    // The criterion date of the fills and the update is the form's; empty is the default.
    registry.add({QStringLiteral("SP_FillRecSignOrgMin"),
                  {in("@orgId", "bigint", 0), in("@PAYROLLMONTH_STARTDATE", "text"),
                   in("@ThisRegion_id", "int", 0), in("@TableName", "text")},
                  [](db::Connection& a, db::ProcCall& call) {
                      const int year = needYearId(a);
                      fillNeedSlots(a, tableArg(call, NeedTable::Min),
                                    call[QStringLiteral("@orgId")].toLongLong(), year,
                                    dayArg(a, call, year));
                  }});
    registry.add(
        {QStringLiteral("SP_FillRecSignOrgNonMinMain"),
         {in("@orgId", "bigint", 0), in("@TableName", "text"), in("@RowTableName", "text")},
         [](db::Connection& a, db::ProcCall& call) {
             const QString rows = call[QStringLiteral("@RowTableName")].toString();
             // A blank row table is passed on as blank. tableArg would turn it into tmp_need_non,
             // and the fill would then read a table that the caller did not name.
             fillTeachingGroups(a, tableArg(call, NeedTable::Main),
                                rows.trimmed().isEmpty()
                                    ? QString()
                                    : tableArg(call, NeedTable::Non, "@RowTableName"),
                                call[QStringLiteral("@orgId")].toLongLong(), needYearId(a));
         }});
    registry.add({QStringLiteral("SP_FillRecSignOrgNonMin"),
                  {in("@orgId", "bigint", 0), in("@TableName", "text")},
                  [](db::Connection& a, db::ProcCall& call) {
                      fillTeachingRows(a, tableArg(call, NeedTable::Non),
                                       call[QStringLiteral("@orgId")].toLongLong(), needYearId(a));
                  }});
    registry.add(
        {QStringLiteral("SP_UpdateRecSignOrgNonMinMain"),
         {in("@orgId", "bigint", 0), in("@PAYROLLMONTH_STARTDATE", "text"),
          in("@ThisRegion_id", "int", 0), in("@TableName", "text"), in("@RowTableName", "text")},
         [](db::Connection& a, db::ProcCall& call) {
             const int year = needYearId(a);
             // The two tables are checked against different kinds, so arguments given in the wrong
             // order raise an error.
             updateTeachingGroups(a, tableArg(call, NeedTable::Main),
                                  tableArg(call, NeedTable::Non, "@RowTableName"),
                                  call[QStringLiteral("@orgId")].toLongLong(), year,
                                  dayArg(a, call, year));
         }});
    // Both forms share one handler. The kind is captured by value because the loop variable is
    // gone when the procedure is called.
    for (const auto& [name, kind] : {std::pair{"SP_CheckRecSignOrgMin", NeedTable::Min},
                                     std::pair{"SP_CheckRecSignOrgNonMin", NeedTable::Non}})
        registry.add({QLatin1String(name),
                      {in("@TableName", "text"), in("@PersonRegion_id", "int", 0)},
                      [kind](db::Connection& a, db::ProcCall& call) {
                          call.result.resultSets
                              << checkNeedRows(a, tableArg(call, kind), needYearId(a),
                                               call[QStringLiteral("@PersonRegion_id")].toInt());
                      }});
    for (const auto& [name, kind] : {std::pair{"SP_SaveRecSignOrgMin", NeedTable::Min},
                                     std::pair{"SP_SaveRecSignOrgNonMin", NeedTable::Non}})
        registry.add(
            {QLatin1String(name),
             {in("@Org_id", "bigint", 0), in("@ThisRegion_id", "int", 0), in("@TableName", "text"),
              in("@User_id", "int", 0), in("@PersonRegion_id", "int", 0)},
             [kind](db::Connection& a, db::ProcCall& call) {
                 // The kind decides both the table check and the teaching flag, so the two cannot
                 // disagree. The count from saveNeedRows goes back as the return value; refusals
                 // arrive as DbError.
                 call.result.returnValue =
                     saveNeedRows(a, tableArg(call, kind), kind == NeedTable::Non,
                                  call[QStringLiteral("@Org_id")].toLongLong(),
                                  call[QStringLiteral("@ThisRegion_id")].toInt(), needYearId(a),
                                  call[QStringLiteral("@User_id")].toInt(),
                                  call[QStringLiteral("@PersonRegion_id")].toInt());
             }});
}

} // namespace server
