#include "db/connection.h"
#include "db/parameters.h"
#include "server/common/school_year.h"
#include "server/demo/demo_data_letters.h"
#include "server/need/need_second.h"

#include <QDateTime>
#include <QHash>
#include <cmath>

namespace server
{

// Need lines of the region's first units for their non-teaching posts (persons and hours per
// post), and persons for their teaching need, so that both need forms open with rows.
void addDemoNeedLines(db::Connection& a, int regionCode, int units)
{
    const int year = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    if (year <= 0) return;
    const db::Rows orgs =
        a.query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id LIMIT ?"),
                {regionCode, units});
    struct PostNeed {
        int post, persons, hours;
    };
    const PostNeed posts[] = {{3, 1, 44}, {4, 1, 44}, {6, 1, 24}, {8, 2, 88}};
    for (int i = 0; i < orgs.size(); ++i) {
        const qint64 org = orgs.value(i, 0).toLongLong();
        for (const PostNeed& p : posts)
            a.exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                                  "year_id, grp, hours, cnt, trace) SELECT ?, ?, p.id, "
                                  "p.train_group_id, ?, 1, ?, ?, ? FROM al_organ_posts p "
                                  "WHERE p.id = ?"),
                   {regionCode, org, year, p.hours + i % 3, p.persons,
                    QStringLiteral("نياز پست بر اساس درجه بندي واحد"), p.post});
    }
    // Teaching need lines get their persons: a full load is 24 hours.
    a.exec(QStringLiteral("UPDATE b_need SET cnt = (CAST(hours AS INTEGER) + 23) / 24, "
                          "trace = 'نياز ساعات تدريس بر اساس آمار واحد' WHERE region_id = ? AND "
                          "year_id = ? AND post_id IS NULL AND cnt IS NULL"),
           {regionCode, year});
}

} // namespace server

namespace server
{

namespace
{

void rows(db::Connection& a, const QString& sql, const QList<QVariantList>& list)
{
    for (const QVariantList& r : list)
        a.exec(sql, r);
}

// Weekly teaching hours per class of a grade, by teaching group: every primary grade has one
// teacher for 24 hours; the lower secondary grades share their week among seven groups.
const std::pair<int, int> kSecondaryWeek[] = {{2, 4}, {3, 4}, {4, 5}, {5, 3},
                                              {6, 2}, {7, 3}, {8, 3}};
constexpr int kPrimaryGroup = 1;
constexpr int kPrimaryWeek = 24;

// Graded statistics of the period for the grades the region's units lack: grades 1 to 6 in
// primary units, 7 to 9 in the others, classes of 25 pupils each. A unit gets as many classes
// as the hours its letters of the year teach in any group call for, so that the need the run
// computes from the statistics holds the demo's letters.
void addDemoStatistics(db::Connection& a, int regionCode, int year)
{
    const db::Rows units =
        a.query(QStringLiteral("SELECT id, section_id, sex_id FROM b_orgs WHERE region_id = ? "
                               "ORDER BY id"),
                {regionCode});
    QHash<qint64, QHash<int, double>> taught; // unit -> teaching group -> hours of the year
    const db::Rows hours = a.query(
        QStringLiteral("SELECT d.org_id, d.train_group_id, SUM(d.hours) FROM "
                       "b_significations_detail d JOIN b_significations_head h ON h.id = d.hid "
                       "WHERE h.year_id = ? AND h.region_id = ? GROUP BY d.org_id, "
                       "d.train_group_id"),
        {year, regionCode});
    for (int i = 0; i < hours.size(); ++i)
        taught[hours.value(i, 0).toLongLong()][hours.value(i, 1).toInt()] =
            hours.value(i, 2).toDouble();
    QHash<qint64, QHash<int, int>> graded; // unit -> grade -> classes already recorded
    const db::Rows recorded = a.query(
        QStringLiteral("SELECT d.org_id, d.base_id, COALESCE(d.class_count, 0) FROM "
                       "b_org_details d JOIN b_orgs o ON o.id = d.org_id WHERE o.region_id = ? "
                       "AND d.year_id = ? AND d.statistic_id = 1 AND d.base_id IS NOT NULL"),
        {regionCode, year});
    for (int i = 0; i < recorded.size(); ++i)
        graded[recorded.value(i, 0).toLongLong()][recorded.value(i, 1).toInt()] +=
            recorded.value(i, 2).toInt();
    qint64 id =
        a.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM b_org_details")).toLongLong();
    for (int u = 0; u < units.size(); ++u) {
        const qint64 org = units[u].integer(QStringLiteral("id"));
        const bool primary = units[u].integer(QStringLiteral("section_id")) == 1;
        const int sex = int(units[u].integer(QStringLiteral("sex_id")));
        const int first = primary ? 1 : 7, last = primary ? 6 : 9;
        QList<int> missing;
        int recordedClasses = 0;
        for (int grade = first; grade <= last; ++grade) {
            if (graded.value(org).contains(grade))
                recordedClasses += graded.value(org).value(grade);
            else
                missing << grade;
        }
        if (missing.isEmpty()) continue;
        // Classes over the unit's grades that the busiest group's hours call for.
        int wanted = 0;
        const auto callFor = [&](int group, int week) {
            wanted = qMax(wanted, int(std::ceil(taught.value(org).value(group) / week)));
        };
        if (primary)
            callFor(kPrimaryGroup, kPrimaryWeek);
        else
            for (const auto& [group, week] : kSecondaryWeek)
                callFor(group, week);
        const int perGrade =
            qMax(1, int(std::ceil(double(wanted - recordedClasses) / double(missing.size()))));
        for (int grade : missing) {
            const int classes = perGrade + int((org + grade) % 2);
            const int pupils = classes * 25;
            const int girls = sex == 2 ? pupils : sex == 1 ? 0 : pupils / 2;
            a.exec(QStringLiteral(
                       "INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                       "form_id, base_id, boystudent_count, girlstudent_count, "
                       "sumstudent_count, class_count) VALUES (?, ?, ?, 1, 2, ?, ?, ?, ?, ?)"),
                   {++id, org, year, grade, pupils - girls, girls, pupils, classes});
        }
    }
}

} // namespace

// Rules of every kind for the first demo region, with statistics for its units, so that the
// need run rebuilds the need lines the first-stage forms show: two unit classes with bands of
// pupils and classes, the weekly teaching hours of every grade, organising rules on the four
// bases and one rule of the central site.
void addDemoNeedRules(db::Connection& a, int regionCode)
{
    const int year = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    if (year <= 0) return;
    addDemoStatistics(a, regionCode, year);
    rows(a,
         QStringLiteral("INSERT INTO b_classifies (id, name, state_id, region_id, section_id, "
                        "orgusertext, orgsqltext) VALUES (?, ?, 1, ?, ?, ?, ?)"),
         {{1, QStringLiteral("دبستانهاي ناحيه"), regionCode, 1, QStringLiteral("[مقطع] = ابتدايي"),
           QStringLiteral("O.section_id = 1")},
          {2, QStringLiteral("مدارس متوسطه ناحيه"), regionCode, 2,
           QStringLiteral("[مقطع] <> ابتدايي"), QStringLiteral("O.section_id <> 1")}});
    rows(a,
         QStringLiteral("INSERT INTO b_classify_details (id, classifies_id, channel_id, priority, "
                        "to_count) VALUES (?, ?, ?, ?, ?)"),
         {{1, 1, 1, 1, 150},
          {2, 1, 1, 2, QVariant()},
          {3, 2, 1, 1, 150},
          {4, 2, 1, 2, QVariant()},
          {5, 2, 2, 1, QVariant()}});
    rows(a,
         QStringLiteral(
             "INSERT INTO b_classify_hrs (id, classifiy_detail_id, grp, post_id, "
             "train_group_id, cnt, hours, org_condition) VALUES (?, ?, 1, ?, ?, ?, ?, ?)"),
         {{1, 1, 3, QVariant(), 1, 44, QString()},
          {2, 1, 8, QVariant(), 1, 44, QString()},
          {3, 2, 3, QVariant(), 2, 44, QString()},
          {4, 2, 4, QVariant(), 1, 44, QString()},
          {5, 2, 8, QVariant(), 2, 44, QString()},
          {6, 3, 3, QVariant(), 1, 44, QString()},
          {7, 3, 8, QVariant(), 1, 44, QString()},
          {8, 4, 3, QVariant(), 2, 44, QString()},
          {9, 4, 4, QVariant(), 1, 44, QString()},
          {10, 4, 8, QVariant(), 2, 44, QString()},
          {11, 5, 6, QVariant(), 1, 24, QStringLiteral("O.sex_id <> 1")}});
    a.exec(QStringLiteral("INSERT INTO al_train_groups_chart (classifies_id, child_traingroupsid, "
                          "parent_traingroupsid) VALUES (2, 2, -1), (2, 3, 2), (2, 4, -1)"));

    QList<QVariantList> hours;
    int id = 0;
    for (int grade = 1; grade <= 6; ++grade)
        hours.append({++id, grade, kPrimaryGroup, kPrimaryWeek});
    for (int grade = 7; grade <= 9; ++grade)
        for (const auto& [group, week] : kSecondaryWeek)
            hours.append({++id, grade, group, week});
    rows(a,
         QStringLiteral("INSERT INTO b_train_hours (id, grp, grade_id, train_group_id, "
                        "week_teo_hours, week_sum_hours, cage_hourse, entekhabi) VALUES "
                        "(?, 1, ?, ?, ?, ?, 0, 0)"),
         [&] {
             QList<QVariantList> out;
             for (const QVariantList& h : hours)
                 out.append({h[0], h[1], h[2], h[3], h[3]});
             return out;
         }());

    const QString columns = QStringLiteral(
        "id, title, grp, hours, number_employees, post_id, train_group_id, state_id, region_id, "
        "educational, hour_type, hour_type_zarib, vahed, orgusertext, orgsqltext");
    rows(a,
         QStringLiteral("INSERT INTO b_samandehi (%1) VALUES (?, ?, 1, ?, ?, ?, ?, 1, ?, ?, ?, ?, "
                        "?, ?, ?)")
             .arg(columns),
         {{1, QStringLiteral("كارشناس ساماندهي ناحيه"), 44, 1, 10, QVariant(), regionCode, 0, 1,
           QVariant(), 1, QString(), QString()},
          {2, QStringLiteral("مربي پرورشي مدارس دخترانه"), 36, 0, QVariant(), 87, regionCode, 1, 2,
           1.0, 2, QStringLiteral("[جنسيت] = دخترانه"), QStringLiteral("O.sex_id = 2")},
          {3, QStringLiteral("مشاوره متوسطه بازاي دانش آموز"), 1, 0, QVariant(), 83, regionCode, 1,
           3, 0.05, 2, QString(), QString()},
          {4, QStringLiteral("تربيت بدني سرجمع كلاسها"), 1, 0, QVariant(), 6, regionCode, 1, 4, 1.0,
           1, QString(), QString()}});
    rows(a, QStringLiteral("INSERT INTO b_samandehi_cond (samandehi_id, grade_id) VALUES (?, ?)"),
         {{3, 7}, {3, 8}, {3, 9}});
    a.exec(QStringLiteral("INSERT INTO b_samandehi_setad (%1, mojavez_no) VALUES (?, ?, 1, ?, ?, "
                          "?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)")
               .arg(columns),
           {1, QStringLiteral("معاون آموزشي مدارس بزرگ"), 22, 1, 4, QVariant(), regionCode, 1, 2,
            1.0, 2, QStringLiteral("[تعداد دانش آموز] > 300"),
            QStringLiteral("O.student_count > 300"), QStringLiteral("1405/ساماندهي/12")});
}

// Caregiver relations and two caregivers of the region, purchased hours of a teaching group
// and optional needs of its first units.
void addDemoSecondStage(db::Connection& a, int regionCode)
{
    const int year = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    if (year <= 0) return;
    const struct {
        int id;
        const char16_t* name;
    } relations[] = {{5, u"همسر و مراقب جانباز"}, {6, u"فرزند و مراقب جانباز"}};
    for (const auto& r : relations) {
        if (a.query(QStringLiteral("SELECT 1 FROM al_isargari WHERE id = ?"), {r.id}).isEmpty())
            a.exec(QStringLiteral("INSERT INTO al_isargari (id, name) VALUES (?, ?)"),
                   {r.id, QString::fromUtf16(r.name)});
        a.exec(QStringLiteral("UPDATE al_isargari SET moragheb = 1 WHERE id = ?"), {r.id});
    }
    const db::Rows persons = a.query(
        QStringLiteral("SELECT f_cod FROM p_master_1 WHERE f_mna = ? ORDER BY f_cod LIMIT 2"),
        {regionCode});
    for (int i = 0; i < persons.size(); ++i)
        a.exec(QStringLiteral("UPDATE p_master_1 SET f_nbe = ? WHERE f_cod = ?"),
               {5 + i, persons.value(i, 0)});
    updateCaregivers(a);
    if (!persons.isEmpty())
        a.exec(QStringLiteral("UPDATE b_moragheb SET hours = 3, mojavez_no = '1405/712', "
                              "mojavez_date = ? WHERE personnel_id = ?"),
               {QDateTime(QDate(2026, 10, 5), QTime(0, 0)), persons.value(0, 0)});

    const db::Rows orgs =
        a.query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id LIMIT 2"),
                {regionCode});
    const std::optional<SchoolYearBounds> bounds = schoolYearBoundsOf(a, year);
    const db::Rows group = a.query(
        QStringLiteral(
            "SELECT n.org_id, n.train_group_id, n.id FROM b_need n LEFT JOIN al_organ_posts p ON "
            "p.id = "
            "n.post_id WHERE n.region_id = ? AND n.year_id = ? AND n.org_id IS NOT NULL AND "
            "p.train_group_id IS NULL ORDER BY n.org_id, n.train_group_id LIMIT 1"),
        {regionCode, year});
    if (!group.isEmpty() && bounds) {
        // The purchased hours come on top of the need, so the demo letters keep their room.
        a.exec(QStringLiteral("UPDATE b_need SET hours = hours + 6 WHERE id = ?"),
               {group.value(0, 2)});
        a.exec(QStringLiteral("INSERT INTO b_outsources (region_id, year_id, org_id, "
                              "train_group_id, hours, cnt, start_date, end_date) VALUES (?, ?, ?, "
                              "?, 6, 1, ?, ?)"),
               {regionCode, year, group.value(0, 0), group.value(0, 1),
                QDateTime(bounds->first, QTime(0, 0)), QDateTime(bounds->last, QTime(0, 0))});
    }
    for (int i = 0; i < orgs.size(); ++i)
        a.exec(QStringLiteral("INSERT INTO b_org_norm (org_id, year_id, org_norm_type_id) "
                              "VALUES (?, ?, 1)"),
               {orgs.value(i, 0), year});
}

} // namespace server
