/*
 * Reads and writes the installation's letter group, a number from 1 to 3 in al_parameters, and
 * judges whether it may change. checkGroupMove() chooses a check by direction, and that check
 * queries the year's letters and collects its findings in a GroupMove. A finding clears allowed
 * and adds lines for the user. The checks themselves change nothing in the database; the caller
 * writes the group separately with writeLetterGroup().
 */
#include "letters/group_trans_logic.h"

#include "db/connection.h"
#include "db/transaction.h"

#include <QSet>

namespace letters
{

// Returns the stored group, or puts group 1 in its place when the value cannot be used. " 2 " is
// trimmed and gives 2; "5", an empty text or a missing row gives 1, which is also saved.
int readLetterGroup(db::Connection& a)
{
    const db::Rows rows =
        a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = 'THISGRP'"));
    // Stays false when there is no row, since toInt() is not called then.
    bool ok = false;
    const int group = rows.isEmpty() ? 0 : rows.first().toString().trimmed().toInt(&ok);
    if (ok && group >= 1 && group <= 3) return group;
    db::Tx tx(a);
    // A missing row is inserted, not just updated, so that later writes find a row to change.
    if (rows.isEmpty())
        a.exec(QStringLiteral(
            "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISGRP', '1')"));
    else
        a.exec(QStringLiteral(
            "UPDATE al_parameters SET paramvalue = '1' WHERE paramname = 'THISGRP'"));
    tx.commit();
    return 1;
}

// Only updates: without a THISGRP row nothing would change and no error would come from the
// statement. readLetterGroup() makes sure the row exists, so it should run first. The range of the
// group is left to the caller.
void writeLetterGroup(db::Connection& a, int group)
{
    a.exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = 'THISGRP'"),
           {QString::number(group)});
}

namespace
{

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// From group 1 or 2 to group 3.
void checkMoveToSurplus(db::Connection& a, int regionId, int yearId, GroupMove& out)
{
    // Placed inside the query below, where its two placeholders come after the outer year; that is
    // why the values there are year, region, year.
    const QString exempted = QStringLiteral(
        "SELECT personnel_id FROM b_haghtad_allowed WHERE region_id = ? AND year_id = ?");
    // DISTINCT keeps one row for each combination of teaching group, section and f_jnc, however
    // many letters share it, so the query in the loop runs once per combination.
    const db::Rows combos = a.query(
        QStringLiteral(
            "SELECT DISTINCT d.train_group_id, b.section_id, p.f_jnc "
            "FROM b_significations_detail d INNER JOIN b_significations_head h ON h.id = d.hid "
            "INNER JOIN p_master_1 p ON p.f_cod = h.personnel_id "
            "INNER JOIN b_orgs b ON b.id = d.org_id "
            "WHERE h.year_id = ? AND d.train_type_id > 1 AND d.train_group_id <> 1 "
            "AND p.f_cod NOT IN (%1)")
            .arg(exempted),
        {yearId, regionId, yearId});
    for (int i = 0; i < combos.size(); ++i) {
        // The values follow the placeholders and not the column order of combos: f_jnc is column
        // 2, the section 1 and the teaching group 0.
        const db::Rows reduced =
            a.query(QStringLiteral(
                        "SELECT p.f_cod, d.train_group_id, d.org_id FROM b_significations_detail d "
                        "INNER JOIN b_significations_head h ON h.id = d.hid "
                        "INNER JOIN p_master_1 p ON p.f_cod = h.personnel_id "
                        "INNER JOIN b_orgs b ON b.id = d.org_id "
                        "WHERE h.year_id = ? AND d.status_in_tovra = 17 AND p.f_jnc = ? "
                        "AND b.section_id = ? AND d.train_group_id = ? ORDER BY p.f_cod, d.id"),
                    {yearId, combos.value(i, 2), combos.value(i, 1), combos.value(i, 0)});
        // One row is enough to refuse the move, but all are listed so that the user sees every
        // letter concerned.
        for (int r = 0; r < reduced.size(); ++r) {
            out.allowed = false;
            out.lines << QStringLiteral("پرسنل : ") + text(reduced.value(r, 0)) +
                             QStringLiteral(",واحد : ") + text(reduced.value(r, 2)) +
                             QStringLiteral(" ,گروه تدريس : ") + text(reduced.value(r, 1)) +
                             QStringLiteral("  کسر ساعت خورده درحالي که در همين جنسيت و مقطع "
                                            "ابلاغ حق التدريس داريم  ");
        }
    }

    // Finds the people selected by employee type, f_emt and f_vah who have no confirmed letter of
    // train type 1 in the year. COALESCE in the subquery matters: a single NULL in a NOT IN list
    // would keep the condition from being true, and no one would be found. A NULL f_emt counts as
    // 0 and so stays in the check.
    const db::Rows missing = a.query(
        QStringLiteral(
            "SELECT f_cod, f_nam, f_fam FROM p_master_1 WHERE f_vsh IN (SELECT id FROM "
            "p_employee_types WHERE COALESCE(darsad_eblagh, 0) > 0) "
            "AND COALESCE(f_emt, 0) NOT IN (23, 22, 9, 20) AND f_vah = 1 "
            "AND f_cod NOT IN (SELECT COALESCE(h.personnel_id, 0) FROM b_significations_head h "
            "INNER JOIN b_significations_detail d ON d.hid = h.id AND d.train_type_id = 1 "
            "WHERE h.isconfirmed = 1 AND h.year_id = ?) ORDER BY f_cod"),
        {yearId});
    // Added in every case, to part the two lists. An allowed move therefore returns one empty
    // line, and a caller has to look at the text and not only at whether the list is empty.
    out.lines << QString();
    if (!missing.isEmpty()) {
        out.allowed = false;
        out.lines << QStringLiteral(
            "پرسنل زير بايد ابلاغ موظف در سال جاري داشته باشند . در حالي که هنوز ابلاغ موظف "
            "تاييد شده در سال جاري ندارندابتدابايد ابلاغ موظف آنها تاييد شود");
        for (int i = 0; i < missing.size(); ++i)
            out.lines << QStringLiteral("کد پرسنل : ") + text(missing.value(i, 0)) +
                             QLatin1Char(' ') + text(missing.value(i, 1)) + QLatin1Char(' ') +
                             text(missing.value(i, 2));
    }
    // Tested last, and only if nothing has refused the move yet, so this message does not join the
    // list of missing people.
    if (out.allowed && combos.isEmpty()) {
        out.allowed = false;
        out.lines << QStringLiteral(
            "ابلاغ کسر ساعت وجود ندارد و انتقال به گروه ابلاغ 3 بي معني است");
    }
}

// From group 3 to group 1 or 2.
void checkMoveFromSurplus(db::Connection& a, int yearId, GroupMove& out)
{
    // Any letter row of the year in group 3 blocks the move, and each one is listed by person.
    const db::Rows rows =
        a.query(QStringLiteral("SELECT d.train_group_id, d.org_id, b.section_id, p.f_cod "
                               "FROM b_significations_detail d "
                               "INNER JOIN b_significations_head h ON h.id = d.hid "
                               "INNER JOIN p_master_1 p ON p.f_cod = h.personnel_id "
                               "INNER JOIN b_orgs b ON b.id = d.org_id "
                               "WHERE d.grp = 3 AND h.year_id = ? ORDER BY p.f_cod, d.id"),
                {yearId});
    // Leaves the result untouched, with no lines at all, unlike the check for group 3.
    if (rows.isEmpty()) return;
    out.allowed = false;
    out.lines << QStringLiteral("پرسنل زير داراي ابلاغ در گروه 3 هستند. ابتدا بايد ابلاغهاي زير "
                                "را تغيير داده و کسر ساعت نماييد");
    for (int i = 0; i < rows.size(); ++i)
        out.lines << QStringLiteral("کد پرسنل : ") + text(rows.value(i, 3)) +
                         QStringLiteral(" , واحد سازماني : ") + text(rows.value(i, 1)) +
                         QStringLiteral(" , گروه تدريس : ") + text(rows.value(i, 0));
}

} // namespace

// A move between groups 1 and 2 matches neither branch and returns GroupMove as constructed. The
// region matters only for a move to group 3.
GroupMove checkGroupMove(db::Connection& a, int from, int to, int regionId, int yearId)
{
    GroupMove out;
    // With equal groups out of the way, the branches below cannot both apply: 3 to 3 has already
    // returned.
    if (from == to) return out;
    if (to == 3)
        checkMoveToSurplus(a, regionId, yearId, out);
    else if (from == 3)
        checkMoveFromSurplus(a, yearId, out);
    return out;
}

} // namespace letters
