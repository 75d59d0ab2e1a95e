#include "program_demo.h"

#include "sync_schema.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace site
{

namespace
{

// One column of a unit as the program's demo database has it: its kind (i integer, r real, t
// text, d date-time, 0 null) and its value as text.
struct DemoUnitCell {
    char kind;
    const char* text;
};

// The units of the program's demo database, whole, as its generator makes them (written by the
// build from a demo database built then).
#include "program_demo_units.inc"

constexpr int kDemoUnitCount = int(std::size(kDemoUnitCells)) / kDemoUnitColumnCount;

QVariant cellValue(const DemoUnitCell& cell, bool sqlite)
{
    const QString text = QString::fromUtf8(cell.text ? cell.text : "");
    switch (cell.kind) {
    case 'i':
        return text.toLongLong();
    case 'r':
        return text.toDouble();
    case 't':
        return text;
    case 'd': {
        QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!d.isValid()) d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return sqlite ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(d);
    }
    }
    return QVariant();
}

// The value of the named column of a unit.
const DemoUnitCell& cellOf(int unit, const char* column)
{
    for (int c = 0; c < kDemoUnitColumnCount; ++c)
        if (std::strcmp(kDemoUnitColumns[c], column) == 0)
            return kDemoUnitCells[unit * kDemoUnitColumnCount + c];
    throw std::runtime_error(std::string("the demo units have no column ") + column);
}

// The site's year and period of unit details and committee permits.
constexpr int kSiteYear = 19;
constexpr int kSitePeriod = 11;

} // namespace

void addProgramDemoUnits(QSqlDatabase& db)
{
    const qint64 first = QString::fromUtf8(cellOf(0, "id").text).toLongLong();
    QSqlQuery probe(db);
    probe.prepare(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = ?"));
    probe.addBindValue(first);
    if (probe.exec() && probe.next() && probe.value(0).toInt() > 0) return;
    probe.finish();
    // Every column the site's unit table has, as the demo database has it, so that a download of
    // the unit heads leaves the units here as they are.
    const QSqlRecord site = db.record(QStringLiteral("b_orgs"));
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    QList<int> taken;
    QStringList names, marks;
    for (int c = 0; c < kDemoUnitColumnCount; ++c) {
        const QString name = QString::fromUtf8(kDemoUnitColumns[c]);
        if (site.indexOf(name) < 0 || name == QLatin1String("sync_region_id")) continue;
        taken << c;
        names << name;
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO b_orgs (") + names.join(u',') +
                           QStringLiteral(") VALUES (") + marks.join(u',') + u')';
    qint64 detail = 19000000;
    for (int u = 0; u < kDemoUnitCount; ++u) {
        const qint64 id = QString::fromUtf8(cellOf(u, "id").text).toLongLong();
        const int region = int(id / 1000);
        QVariantList values;
        for (int c : taken)
            values << cellValue(kDemoUnitCells[u * kDemoUnitColumnCount + c], sqlite);
        runSiteStatement(db, insert, values);
        // Graded statistics: three grades of two classes of 25 pupils.
        const int section = QString::fromUtf8(cellOf(u, "section_id").text).toInt();
        const int firstGrade = section == 1 ? 1 : section == 2 ? 7 : 10;
        for (int grade = firstGrade; grade < firstGrade + 3; ++grade)
            for (const QString& table :
                 {QStringLiteral("b_org_details"), QStringLiteral("b_org_details1")})
                runSiteStatement(
                    db,
                    QStringLiteral("INSERT INTO ") + table +
                        QStringLiteral(" (id, org_id, region_id, state_id, form_id, base_id, "
                                       "year_id, statistic_id, class_count, sumclass_count, "
                                       "sumstudent_count, student_count) VALUES (?, ?, ?, 1, 2, "
                                       "?, ?, ?, 2, 2, 50, 50)"),
                    {++detail, id, region, grade, kSiteYear, kSitePeriod});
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
