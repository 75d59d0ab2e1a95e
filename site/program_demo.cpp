#include "program_demo.h"

#include "sync_schema.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace site
{

namespace
{

struct DemoUnit {
    qint64 id;
    const char16_t* name;
    int section;
    int sex;
};

// The units of the program's demo database, as its generator makes them.
const DemoUnit kUnits[] = {
    {1301001, u"دبستان جامي", 1, 1},
    {1301002, u"دبيرستان دوره اول فارابي", 2, 2},
    {1301003, u"دبيرستان دوره دوم رودكي", 3, 2},
    {1301004, u"مجتمع آموزشي شهيد باهنر", 1, 1},
    {1301005, u"هنرستان كشاورزي شهيد رجايي", 2, 2},
    {1301006, u"دبيرستان دوره دوم پروين اعتصامي", 3, 3},
    {1301007, u"دبستان مولوي", 1, 1},
    {1301008, u"دبيرستان دوره اول رودكي", 2, 2},
    {1301009, u"دبيرستان دوره دوم حافظ", 3, 1},
    {1301010, u"دبستان رودكي", 1, 1},
    {1301011, u"دبيرستان دوره اول خيام", 2, 2},
    {1301012, u"دبيرستان دوره دوم باباطاهر", 3, 3},
    {1302001, u"دبستان خيام", 1, 1},
    {1302002, u"دبيرستان دوره اول ابن سينا", 2, 1},
    {1302003, u"دبيرستان دوره دوم فارابي", 3, 1},
    {1302004, u"دبستان حافظ", 1, 1},
    {1302005, u"دبيرستان دوره اول ابن سينا", 2, 3},
    {1302006, u"دبيرستان دوره دوم فردوسي", 3, 3},
    {1302007, u"دبستان رازي", 1, 1},
    {1302008, u"دبيرستان دوره اول عطار", 2, 2},
};

// The site's year and period of unit details and committee permits.
constexpr int kSiteYear = 19;
constexpr int kSitePeriod = 11;

} // namespace

void addProgramDemoUnits(QSqlDatabase& db)
{
    QSqlQuery probe(db);
    probe.prepare(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = ?"));
    probe.addBindValue(kUnits[0].id);
    if (probe.exec() && probe.next() && probe.value(0).toInt() > 0) return;
    probe.finish();
    qint64 detail = 19000000;
    for (const DemoUnit& u : kUnits) {
        const int region = int(u.id / 1000);
        runSiteStatement(db,
                         QStringLiteral("INSERT INTO b_orgs (id, name, region_id, state_id, "
                                        "section_id, sex_id, organ_type_id, org_types_id, active, "
                                        "found_year, tajzie) VALUES (?, ?, ?, 1, ?, ?, 1, 1, 1, 1, "
                                        "0)"),
                         {u.id, QString::fromUtf16(u.name), region, u.section, u.sex});
        // Graded statistics: three grades of two classes of 25 pupils.
        const int first = u.section == 1 ? 1 : u.section == 2 ? 7 : 10;
        for (int grade = first; grade < first + 3; ++grade)
            for (const QString& table :
                 {QStringLiteral("b_org_details"), QStringLiteral("b_org_details1")})
                runSiteStatement(
                    db,
                    QStringLiteral("INSERT INTO ") + table +
                        QStringLiteral(" (id, org_id, region_id, state_id, form_id, base_id, "
                                       "year_id, statistic_id, class_count, sumclass_count, "
                                       "sumstudent_count, student_count) VALUES (?, ?, ?, 1, 2, "
                                       "?, ?, ?, 2, 2, 50, 50)"),
                    {++detail, u.id, region, grade, kSiteYear, kSitePeriod});
    }
    // Permits the committee issued for two of the region's persons.
    const QString permit = QStringLiteral(
        "INSERT INTO b_significations_license (id, personnel_id, year_id, region_id, state_id, "
        "letterno, org_id, train_group_id, hours, status_in_tovra, isconfirmed, license_no, "
        "description) VALUES (?, ?, ?, 1301, 1, ?, ?, ?, ?, ?, 1, ?, ?)");
    runSiteStatement(db, permit,
                     {930001, 130100001, kSiteYear, QStringLiteral("1301/ب 241 "), 1301008, 53, 6,
                      49, QStringLiteral("ك/1390/21"),
                      QStringLiteral("مجوز كميته براي ساعت مازاد")});
    runSiteStatement(db, permit,
                     {930002, 130100002, kSiteYear, QString(), 1301002, 2, 4, 59,
                      QStringLiteral("ك/1390/22"), QString()});
}

} // namespace site
