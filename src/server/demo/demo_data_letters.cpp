/*
 * Generates demo regions with units, persons, yearly assignment letters and their rows, then adds
 * checking rules, templates and a user limit. generateRegion does the bulk: lookups and region
 * first, then years, units and persons, then a letter for each person and year, and at the end the
 * letter counter and the hours needed. Its random choices come from one seeded generator, so the
 * order of the draws is part of the result. BulkInsert and DateValues keep large batches fast.
 * buildLetterDemoData runs it for two regions inside its own transaction, so db::Tx has to allow
 * nesting.
 */
#include "server/demo/demo_data_letters.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/common/school_year.h"
#include "server/letters/letter_numbers.h"
#include "server/letters/sign_summary.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <map>

namespace server
{

namespace
{

// Rows inserted several at a time through one prepared statement that is reused for every
// full batch, with every value bound; as many values a statement as the backend takes best.
class BulkInsert
{
public:
    // The rows per statement follow from the backend's value limit: with a limit of 900 and 18
    // columns it is 50. qMax keeps it at one row when the columns exceed the limit.
    BulkInsert(db::Connection& a, const QString& table, const QStringList& columns)
        : m_a(a), m_columns(int(columns.size())),
          m_head(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(u','))),
          m_perStatement(qMax(1, a.dialect().valuesPerInsert() / m_columns)), m_full(a.database())
    {
    }
    // The row must have one value for each column, in the column order; the count is not checked
    // here. A full batch is sent at once, so a database error can surface in any call.
    void add(const QVariantList& row)
    {
        for (const QVariant& v : row)
            m_params << db::toDbValue(v, m_a.dialect().driver());
        if (++m_rows == m_perStatement) {
            // Prepared at the first full batch, so a table with few rows never pays for the large
            // statement.
            if (!m_prepared) {
                prepare(m_full, m_rows);
                m_prepared = true;
            }
            run(m_full);
        }
    }
    // Sends the rows of the last, incomplete batch. Callers must finish with it: no destructor
    // does it, and pending rows would be lost.
    void flush()
    {
        if (m_rows == 0) return;
        // A separate statement, because the number of value tuples is part of the SQL text and
        // differs from that of m_full.
        QSqlQuery rest(m_a.database());
        prepare(rest, m_rows);
        run(rest);
    }

private:
    // Builds one tuple of placeholders for each row: 2 columns and 3 rows give (?,?),(?,?),(?,?).
    void prepare(QSqlQuery& q, int rows)
    {
        const QString tuple = u'(' + QStringList(m_columns, QStringLiteral("?")).join(u',') + u')';
        if (!q.prepare(m_head + QStringList(rows, tuple).join(u',')))
            throw db::DbError(q.lastError().databaseText(), q.lastError().nativeErrorCode());
    }
    // Binds by position, relying on add having appended the values row by row.
    void run(QSqlQuery& q)
    {
        for (int i = 0; i < m_params.size(); ++i)
            q.bindValue(i, m_params.at(i));
        if (!q.exec())
            throw db::DbError(q.lastError().databaseText(), q.lastError().nativeErrorCode());
        // Cleared after a successful run, so that the next batch binds from position 0 again.
        m_params.clear();
        m_rows = 0;
    }

    db::Connection& m_a;
    // Must stay declared before m_perStatement, whose initializer divides by it; members are
    // initialized in declaration order.
    int m_columns;
    QString m_head;
    int m_perStatement;
    QSqlQuery m_full;
    bool m_prepared = false;
    int m_rows = 0;
    // Values of the pending rows in one flat list, m_rows times m_columns long.
    QVariantList m_params;
};

// Dates as the connection binds them, converted once each: the conversion goes through the
// local time zone and would dominate a large batch.
class DateValues
{
public:
    explicit DateValues(db::Driver driver) : m_driver(driver) {}
    QVariant operator()(const QDate& date)
    {
        // Persons share few distinct school-year dates, so most calls for letter rows end in this
        // lookup without a conversion.
        auto it = m_values.constFind(date);
        if (it == m_values.constEnd()) it = m_values.insert(date, db::toDbValue(date, m_driver));
        return it.value();
    }

private:
    db::Driver m_driver;
    QHash<QDate, QVariant> m_values;
};

bool isEmptyTable(db::Connection& a, const char* table)
{
    return a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt() ==
           0;
}

// Fills a table only when it has no rows at all. A table with some rows is left as it is and
// missing ones are not added, which makes repeated calls harmless.
void fill(db::Connection& a, const char* table, const QStringList& columns,
          const QList<QVariantList>& rows)
{
    if (!isEmptyTable(a, table)) return;
    BulkInsert insert(a, QLatin1String(table), columns);
    for (const QVariantList& r : rows)
        insert.add(r);
    insert.flush();
}

const QStringList kIdName = {QStringLiteral("id"), QStringLiteral("name")};

// Teaching groups of the demo posts and fields.
enum Group {
    // The values are stored as ids of al_train_groups and in the fields, posts and letter rows, so
    // a change here must suit the data already stored.
    Primary = 1,
    Math = 2,
    Science = 3,
    Literature = 4,
    English = 5,
    Sport = 6,
    Social = 7,
    Religion = 8,
    Office = 53,
    Counselling = 83,
    Training = 87,
};

struct Field {
    int id;
    int group;
    int section;
};
// Ids, groups and sections repeat the rows of al_train_fields in ensureLetterLookups; keep the two
// in step. Field 101 is missing because assignmentFor hands it out on its own.
const Field kSecondaryFields[] = {{201, Math, 2},    {202, Math, 3},    {301, Science, 3},
                                  {302, Science, 3}, {303, Science, 2}, {401, Literature, 2},
                                  {501, English, 2}, {601, Sport, 2},   {701, Social, 2},
                                  {702, Social, 3},  {801, Religion, 3}};

// Staff posts of a school: post id and teaching group.
const int kStaffPosts[][2] = {{3, Office},      {4, Office},   {5, Office},
                              {6, Counselling}, {7, Training}, {8, Office}};

const char* const kMaleNames[] = {"علي",   "محمد",  "حسين",    "رضا",   "مهدي",  "حسن",
                                  "احمد",  "محمود", "مجيد",    "سعيد",  "امير",  "جواد",
                                  "مصطفي", "حميد",  "ابراهيم", "عباس",  "كاظم",  "يوسف",
                                  "داوود", "سجاد",  "مرتضي",   "بهروز", "فرهاد", "كامران"};
const char* const kFemaleNames[] = {"فاطمه", "زهرا",  "مريم",  "معصومه", "زينب", "سكينه",
                                    "اعظم",  "ليلا",  "نرگس",  "سميه",   "مهسا", "الهام",
                                    "طاهره", "رقيه",  "ناهيد", "فرشته",  "سارا", "منيژه",
                                    "شهلا",  "پروين", "مينا",  "شيرين"};
const char* const kLastNames[] = {
    "احمدي",  "محمدي",  "حسيني", "رضايي", "كريمي",   "موسوي", "جعفري", "صادقي", "قاسمي",
    "رحيمي",  "حيدري",  "نوري",  "اكبري", "عباسي",   "كاظمي", "طاهري", "يوسفي", "مرادي",
    "سلطاني", "شريفي",  "زماني", "نجفي",  "فتحي",    "باقري", "اميري", "صالحي", "كامراني",
    "توكلي",  "فرهادي", "غلامي", "ملكي",  "نيك نام", "خسروي", "افشار"};
const char* const kUnitNames[] = {"فردوسي",   "سعدي",   "حافظ",    "خيام",  "ابن سينا",
                                  "رازي",     "فارابي", "عطار",    "مولوي", "پروين اعتصامي",
                                  "نظامي",    "بيروني", "سهروردي", "جامي",  "رودكي",
                                  "باباطاهر", "شهريار", "دهخدا",   "نيما",  "سپهري"};
// Indexed by the section number, hence the empty entry at 0. It ends at section 3, the highest
// that generateRegion gives a unit.
const char* const kSectionPrefix[] = {"", "دبستان", "دبيرستان دوره اول", "دبيرستان دوره دوم"};

// The array size is deduced, so names can be added freely; bounded excludes its limit, which keeps
// the index in range. A longer list changes the names drawn from the same seed.
template <size_t N> QString pick(QRandomGenerator& rng, const char* const (&list)[N])
{
    return QString::fromUtf8(list[rng.bounded(int(N))]);
}

// Returns the first free key above both the floor and the largest key in use. With an empty
// b_orgs, region 1301 has the floor 1301000 and starts at 1301001. If a region with higher keys is
// already there, numbering goes on behind those, so a key does not prove the region.
qint64 nextKey(db::Connection& a, const char* table, const char* key, qint64 floor)
{
    const qint64 top =
        a.scalar(
             QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table)))
            .toLongLong();
    return qMax(top, floor) + 1;
}

// Adds the school year if its id is new; item 1405 is named 1405-1406. An existing year keeps its
// name and item.
void ensureYear(db::Connection& a, int yearId, int item)
{
    if (a.query(QStringLiteral("SELECT 1 FROM al_education_years WHERE id = ?"), {yearId})
            .isEmpty())
        a.exec(
            QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES (?, ?, ?)"),
            {yearId, QStringLiteral("%1-%2").arg(item).arg(item + 1), item});
}

// A parameter that is missing, not a number or not positive falls back to year 1.
int currentYearId(db::Connection& a)
{
    const int y = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    return y > 0 ? y : 1;
}

int provinceId(db::Connection& a)
{
    const int s = db::ParameterValue(a, QStringLiteral("THISSTATE")).toInt();
    return s > 0 ? s : 1;
}

// A new region gets the lowest region type id, or NULL when there are no types. An existing one is
// not changed.
void ensureRegion(db::Connection& a, int regionCode, int state)
{
    if (!a.query(QStringLiteral("SELECT 1 FROM b_regions WHERE code = ?"), {regionCode}).isEmpty())
        return;
    const QVariant type = a.scalar(QStringLiteral("SELECT MIN(id) FROM b_region_types"));
    a.exec(QStringLiteral(
               "INSERT INTO b_regions (code, name, region_type_id, state_id) VALUES (?, ?, ?, ?)"),
           {regionCode, QStringLiteral("منطقه %1").arg(regionCode), type, state});
}

struct Unit {
    qint64 id;
    int section;
};

// One person's kind of work: post, field, group, hours and the section of the units.
struct Assignment {
    int postId;
    // Null for staff posts, which have no teaching field, so that NULL and not 0 reaches the rows.
    QVariant fieldId;
    int groupId;
    int hours;
    int section;
};

// Draws the kind of work from 0 to 99: below 25 a primary teacher, 25 to 84 a secondary teacher,
// the rest staff. That makes about 25, 60 and 15 percent. The section returned limits which units
// the person may be placed in.
Assignment assignmentFor(QRandomGenerator& rng)
{
    const int kind = rng.bounded(100);
    if (kind < 25) return {2, 101, Primary, 24, 1};
    if (kind < 85) {
        const Field& f = kSecondaryFields[rng.bounded(int(std::size(kSecondaryFields)))];
        // Field 601 goes with post 9, the sports post; the other secondary fields go with the
        // teacher post 1.
        return {f.id == 601 ? 9 : 1, f.id, f.group, 24, f.section};
    }
    const auto& staff = kStaffPosts[rng.bounded(int(std::size(kStaffPosts)))];
    return {staff[0], QVariant(), staff[1], 36, 1 + rng.bounded(3)};
}

} // namespace

// Ids here are used as plain numbers by assignmentFor, the rules and the templates, so they can't
// be renumbered alone. It runs again for each region, which costs just the emptiness checks once
// the tables have rows.
void ensureLetterLookups(db::Connection& a)
{
    fill(a, "al_sections", kIdName,
         {{1, "ابتدايي"}, {2, "متوسطه دوره اول"}, {3, "متوسطه دوره دوم"}, {4, "هنرستان"}});
    fill(a, "b_shift_types", kIdName, {{1, "صبح"}, {2, "عصر"}, {3, "تمام وقت"}});
    fill(a, "b_sex_types", kIdName, {{1, "پسرانه"}, {2, "دخترانه"}, {3, "مختلط"}});
    fill(a, "b_school_types", kIdName, {{1, "دولتي"}, {2, "غيردولتي"}, {3, "نمونه دولتي"}});
    fill(a, "al_train_groups", kIdName,
         {{Primary, "آموزگاري ابتدايي"},
          {Math, "رياضي"},
          {Science, "علوم تجربي"},
          {Literature, "ادبيات فارسي"},
          {English, "زبانهاي خارجي"},
          {Sport, "تربيت بدني"},
          {Social, "علوم اجتماعي"},
          {Religion, "معارف اسلامي"},
          {Office, "كادر اداري"},
          {Counselling, "مشاوره"},
          {Training, "امور تربيتي"}});
    fill(a, "al_train_fields",
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("train_group_id"),
          QStringLiteral("section_id")},
         {{101, "آموزش ابتدايي", Primary, 1},
          {201, "رياضي", Math, 2},
          {202, "رياضي", Math, 3},
          {301, "فيزيك", Science, 3},
          {302, "شيمي", Science, 3},
          {303, "علوم تجربي", Science, 2},
          {401, "ادبيات فارسي", Literature, 2},
          {501, "زبان انگليسي", English, 2},
          {601, "تربيت بدني", Sport, 2},
          {701, "جغرافيا", Social, 2},
          {702, "تاريخ", Social, 3},
          {801, "معارف اسلامي", Religion, 3},
          {831, "مشاوره", Counselling, 3}});
    // Post 1 has no group of its own, because a teacher's group comes from the field taught.
    fill(a, "al_organ_posts",
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("train_group_id"),
          QStringLiteral("is_regional")},
         {{1, "دبير", QVariant(), 0},
          {2, "آموزگار", Primary, 0},
          {3, "مدير", Office, 0},
          {4, "معاون آموزشي", Office, 0},
          {5, "معاون اجرايي", Office, 0},
          {6, "مشاور", Counselling, 0},
          {7, "مربي پرورشي", Training, 0},
          {8, "متصدي امور دفتري", Office, 0},
          {9, "مربي تربيت بدني", Sport, 0},
          {10, "كارشناس منطقه", Office, 1}});
    fill(a, "b_train_hour_types", kIdName,
         {{1, "موظف"}, {2, "غير موظف (حق التدريس)"}, {3, "اضافه تدريس"}});
    fill(a, "b_employee_states", kIdName,
         {{1, "حقوق از همين واحد"}, {2, "حقوق از واحد ديگر"}, {3, "مامور"}});
    fill(a, "b_personeli_states", kIdName, {{1, "شاغل"}, {2, "مامور به خدمت"}, {3, "مرخصي"}});
    fill(a, "b_employee_types", kIdName,
         {{1, "رسمي"}, {2, "پيماني"}, {3, "قراردادي"}, {4, "حق التدريس"}});
    fill(a, "p_employee_types", kIdName,
         {{1, "شاغل"}, {2, "بازنشسته"}, {3, "مامور به خارج"}, {4, "مرخصي بدون حقوق"}});
    fill(a, "b_tovra_states", kIdName,
         {{1, "عادي"},
          {9, "غير قابل انتخاب"},
          {10, "سرجمع منطقه اي آموزگاري"},
          {17, "خارج از محاسبه نياز"},
          {91, "سرجمع منطقه اي اداري"},
          {92, "سرجمع منطقه اي مشاوره"},
          {93, "سرجمع منطقه اي پرورشي"}});
}

// Adds one region's data on top of what is stored and returns the counts of units, persons,
// letters and rows. Keys continue behind the existing ones, so a second call for the same region
// adds new units and persons and does not replace the first.
RegionCounts generateRegion(db::Connection& a, int regionCode, int persons, int lettersPerPerson,
                            const RegionOptions& options)
{
    db::Tx tx(a);
    ensureLetterLookups(a);
    // A seed of 0 means the region code is the seed, so a region gets the same choices on each
    // run. Any draw added or moved changes everything drawn after it; the braced lists below are
    // evaluated from left to right and count too.
    QRandomGenerator rng(options.seed ? options.seed : quint32(regionCode));
    DateValues day(a.dialect().driver());
    const int state = provinceId(a);
    ensureRegion(a, regionCode, state);

    // School years of the letters: the newest and those before it.
    const int newest = options.yearId > 0 ? options.yearId : currentYearId(a);
    const QVariant item =
        a.scalar(QStringLiteral("SELECT item_id FROM al_education_years WHERE id = ?"), {newest});
    // Used when the newest year has no row yet; ensureYear then creates it with this item.
    const int newestItem = item.isNull() ? 1405 : item.toInt();
    QList<int> years;
    // Walks down from the newest id and, once it reaches 1, goes on above the newest. With newest
    // 3 and five letters the order is 3, 2, 1, 4, 5. Ids are thus distinct and at least 1.
    for (int y = newest; years.size() < lettersPerPerson;
         y = y > 1 && y <= newest ? y - 1 : qMax(y, newest) + 1)
        if (y >= 1) years << y;
    std::sort(years.begin(), years.end()); // numbers and keys in the order of the years
    QHash<int, SchoolYearBounds> bounds;
    for (int y : years) {
        // The calendar year moves with the id: if id 3 is 1405, id 2 becomes 1404 and id 4 becomes
        // 1406.
        const int number = newestItem + (y - newest);
        ensureYear(a, y, number);
        bounds.insert(y, schoolYearBounds(number).value_or(SchoolYearBounds{}));
    }

    // Units.
    RegionCounts counts;
    // One unit for 40 persons by default, so 240 persons get 6. The minimum of 3 gives each of the
    // three sections a unit.
    counts.units = options.units > 0 ? options.units : qMax(3, persons / 40);
    QList<Unit> units;
    QHash<int, QList<qint64>> bySection;
    {
        BulkInsert insert(a, QStringLiteral("b_orgs"),
                          {"id", "name", "region_id", "state_id", "section_id", "organ_type_id",
                           "sex_id", "org_types_id", "status_id", "active", "shift_id", "tajzie",
                           "student_count", "c_classrooms", "address"});
        qint64 id = nextKey(a, "b_orgs", "id", qint64(regionCode) * 1000);
        for (int i = 0; i < counts.units; ++i, ++id) {
            // Sections take turns as 1, 2, 3, which spreads the units evenly.
            const int section = 1 + i % 3;
            const int classes = 4 + rng.bounded(12);
            QString name =
                QString::fromUtf8(kSectionPrefix[section]) + u' ' + pick(rng, kUnitNames);
            // A number is added once there are more units than names: with 20 names, units 21 to
            // 40 get 2 and the next 20 get 3. Names are drawn at random, so two units can still
            // share one.
            if (i >= int(std::size(kUnitNames)))
                name += QStringLiteral(" %1").arg(i / int(std::size(kUnitNames)) + 1);
            // The student count is tied to the classes, at 20 to 34 in each, so the two columns
            // fit together: 10 classes have 200 to 340 students.
            insert.add({id, name, regionCode, state, section, 1, 1 + rng.bounded(3), 1, 1, 1,
                        1 + rng.bounded(2), 0, classes * (20 + rng.bounded(15)), classes,
                        QStringLiteral("خيابان %1، پلاك %2")
                            .arg(pick(rng, kUnitNames))
                            .arg(1 + rng.bounded(200))});
            units << Unit{id, section};
            // Persons are placed by section later, so the ids are also kept by section.
            bySection[section] << id;
        }
        insert.flush();
    }

    // Persons, letters and rows.
    struct Person {
        qint64 code;
        Assignment work;
        // The units of the person's rows, one entry for each row; the same units are used in each
        // year.
        QList<qint64> units;
    };
    QList<Person> people;
    people.reserve(persons);
    {
        BulkInsert insert(a, QStringLiteral("p_master_1"),
                          {"f_cod", "f_nam", "f_fam", "f_fat", "f_shm", "f_shn", "f_mna", "f_par",
                           "f_emt", "f_vsh", "f_bdt", "f_sdc", "f_hes", "f_ctb", "f_tah", "f_jnc"});
        // The floor leaves 100000 codes for a region: 1301 starts at 130100001 when no higher code
        // exists.
        qint64 code = nextKey(a, "p_master_1", "f_cod", qint64(regionCode) * 100000);
        const int rows = qMax(1, options.rowsPerLetter);
        for (int i = 0; i < persons; ++i, ++code) {
            const bool female = rng.bounded(2) == 1;
            const QString first = female ? pick(rng, kFemaleNames) : pick(rng, kMaleNames);
            // 35 times 365 days from the start of 1965, so the latest birth date falls in December
            // 1999.
            const QDate birth = QDate(1965, 1, 1).addDays(rng.bounded(35 * 365));
            // The f_shm number is padded with zeros to ten digits: 1234567 becomes 0001234567. The
            // last value, f_jnc, must agree with the list the first name came from.
            insert.add({code, first, pick(rng, kLastNames), pick(rng, kMaleNames),
                        QStringLiteral("%1").arg(rng.bounded(1000000000), 10, 10, QLatin1Char('0')),
                        QString::number(1 + rng.bounded(900000)), regionCode,
                        QString::number(code % 1000000), 1, 1, day(birth), 1 + rng.bounded(29), 1,
                        1 + rng.bounded(5), 1 + rng.bounded(4), female ? 2 : 1});
            Person p{code, assignmentFor(rng), {}};
            // With one or two units some section has none; the first unit's section then stands
            // in, so the pool is never empty and bounded gets a positive limit.
            const QList<qint64>& pool = bySection.value(p.work.section).isEmpty()
                                            ? bySection.value(units.first().section)
                                            : bySection.value(p.work.section);
            const int first0 = rng.bounded(int(pool.size()));
            // Takes neighbours in the pool from a random start and wraps around: with 4 units,
            // start 3 and 2 rows, the picks are 3 and 0. Units repeat only if there are more rows
            // than units in the pool.
            for (int r = 0; r < rows; ++r)
                p.units << pool.at((first0 + r) % pool.size());
            people << p;
        }
        insert.flush();
    }

    // Adding 0.5 rounds to the nearest whole number: a share of 0.33 of 160 persons is 52.8 and
    // gives 53.
    const int numberedPerYear = int(options.confirmedShare * persons + 0.5);
    qint64 headId = nextKey(a, "b_significations_head", "id", 0);
    qint64 rowId = nextKey(a, "b_significations_detail", "id", 0);
    // A counter shared by all systems sorts before the region's own one, and the first row is
    // used. COALESCE lets a NULL flag count as 0.
    const db::Rows counter = a.query(
        QStringLiteral(
            "SELECT id, serial, pishnevis, pasnevis FROM al_letter_mng WHERE region_id = ? "
            "AND (system_id = ? OR all_systems = 1) ORDER BY COALESCE(all_systems, 0) DESC, id"),
        {regionCode, kLetterSystemId});
    const QString prefix = counter.isEmpty() ? QStringLiteral("%1/ب").arg(regionCode)
                                             : counter[0].text(QStringLiteral("pishnevis"));
    const QString suffix =
        counter.isEmpty() ? QString() : counter[0].text(QStringLiteral("pasnevis"));
    // The last number given, not the next one: it is raised before each use and stored at the end.
    qint64 serial = counter.isEmpty() ? 0 : counter[0].integer(QStringLiteral("serial"));
    // An ordered map, so that the draws for b_need below come in the same order on each run; a
    // hash could change it.
    std::map<std::pair<qint64, int>, int> assigned; // newest year's hours per unit and group

    BulkInsert heads(a, QStringLiteral("b_significations_head"),
                     {"id", "personnel_id", "year_id", "region_id", "state_id", "letterno",
                      "letterdate", "hours", "mainorg_id", "maintrain_field_id",
                      "maintrain_type_id", "maintrain_group_id", "post_id", "post_date",
                      "status_id", "isconfirmed", "lastchangedate", "lastuser"});
    BulkInsert details(a, QStringLiteral("b_significations_detail"),
                       {"id", "hid", "org_id", "post_id", "train_field_id", "train_group_id",
                        "train_type_id", "hours", "start_date", "end_date", "status_in_hokm",
                        "status_in_personeli", "status_in_tovra", "grp", "usenorms", "isconfirmed",
                        "lastchangedate", "lastuser"});
    for (int y : years) {
        const SchoolYearBounds& b = bounds[y];
        const bool newestYear = y == newest;
        // headId rises with each letter, and the rows made inside the loop take it as hid before
        // the header itself is added.
        for (int i = 0; i < people.size(); ++i, ++headId) {
            const Person& p = people.at(i);
            // Letters of other years are all confirmed. In the newest year the first
            // numberedPerYear persons are, and the rest stay open, so the demo has both kinds.
            const bool confirmed = !newestYear || i < numberedPerYear;
            const int rows = int(p.units.size());
            QList<SignRowFacts> facts;
            for (int r = 0; r < rows; ++r, ++rowId) {
                // The facts serve twice, for the stored row and for the header summary, which
                // keeps the two in agreement.
                SignRowFacts f;
                f.id = rowId;
                f.orgId = p.units.at(r);
                f.postId = p.work.postId;
                f.trainFieldId = p.work.fieldId.toInt();
                f.trainGroupId = p.work.groupId;
                f.trainTypeId = 1;
                // The first row takes the remainder, so the rows add up to the full hours: 36 over
                // 5 rows gives 8, 7, 7, 7, 7.
                f.hours = p.work.hours / rows + (r == 0 ? p.work.hours % rows : 0);
                f.startDate = b.first;
                f.endDate = b.last;
                facts << f;
                details.add({f.id, headId, f.orgId, f.postId, p.work.fieldId, f.trainGroupId, 1,
                             f.hours, day(f.startDate), day(f.endDate), r == 0 ? 1 : 2, 1, 1, 0, 0,
                             confirmed ? 1 : 0, day(b.first), 1});
                // Other years stay out, because the hours needed are written for the newest year
                // alone.
                if (newestYear) assigned[{f.orgId, f.trainGroupId}] += f.hours;
            }
            counts.rows += rows;
            // The header's hours, main unit, post and field are worked out from all rows of the
            // letter, not taken from the assignment.
            const SignSummary s = summarizeSignRows(facts);
            QVariant letterNo, letterDate;
            // An open letter keeps a NULL number and date and uses up no serial, so the numbers
            // have no gaps. Confirmed letters are dated within the first 30 days of the school
            // year.
            if (confirmed) {
                letterNo = formatLetterNumber(prefix, ++serial, suffix);
                letterDate = day(b.first.addDays(rng.bounded(30)));
            }
            // The summary has 0 for a missing field, which is turned back into NULL here.
            // status_id is 1 just for confirmed letters of the other years; the newest year's
            // letters have none.
            heads.add({headId, p.code, y, regionCode, state, letterNo, letterDate, s.hours,
                       s.mainOrgId, s.mainTrainFieldId ? QVariant(s.mainTrainFieldId) : QVariant(),
                       s.mainTrainTypeId, s.mainTrainGroupId, s.postId, day(s.postDate),
                       confirmed && !newestYear ? 1 : QVariant(), confirmed ? 1 : 0, day(b.first),
                       1});
            ++counts.letters;
        }
    }
    // Headers first: the rows refer to them.
    heads.flush();
    details.flush();
    counts.persons = persons;

    // Stores the last serial, so the next letter issued goes on from it. The limit is at least
    // 999999 and grows to twice the serial beyond that. Its column name is an SQL keyword and
    // needs the dialect's quotes.
    if (counter.isEmpty())
        a.exec(QStringLiteral(
                   "INSERT INTO al_letter_mng (region_id, system_id, all_systems, automatic, "
                   "pishnevis, serial, step, %1, pasnevis) VALUES (?, ?, 0, 1, ?, ?, 1, ?, ?)")
                   .arg(a.dialect().quoteIdentifier(QStringLiteral("limit"))),
               {regionCode, kLetterSystemId, prefix, serial, qMax<qint64>(999999, serial * 2),
                QString()});
    else
        a.exec(QStringLiteral("UPDATE al_letter_mng SET serial = ? WHERE id = ?"),
               {serial, counter[0]["id"]});

    if (options.withNeed) {
        BulkInsert need(
            a, QStringLiteral("b_need"),
            {"region_id", "org_id", "post_id", "train_group_id", "year_id", "grp", "hours"});
        // The need is the assigned hours plus 0 to 8, so no unit and group starts with more hours
        // than it needs: 48 assigned hours give a need of 48 to 56.
        for (const auto& [key, hours] : assigned)
            need.add(
                {regionCode, key.first, QVariant(), key.second, newest, 1, hours + rng.bounded(9)});
        need.flush();
    }
    tx.commit();
    return counts;
}

void buildLetterDemoData(db::Connection& a)
{
    db::Tx tx(a);
    ensureLetterLookups(a);
    // Set only when absent, so payroll values chosen earlier survive.
    for (const auto& [name, value] :
         {std::pair{"PAYROLLYEAR", "1405"}, std::pair{"PAYROLLMONTH", "7"}})
        if (a.query(QStringLiteral("SELECT 1 FROM al_parameters WHERE paramname = ?"),
                    {QLatin1String(name)})
                .isEmpty())
            a.exec(
                QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                {QLatin1String(name), QLatin1String(value)});

    RegionOptions one;
    one.units = 12;
    // Two letters each for 240 persons, so this region has an earlier year as well as the newest.
    // The demo forms and the limit of user 3 also use region 1301.
    generateRegion(a, 1301, 240, 2, one);
    addDemoNeedLines(a, 1301, 4);
    RegionOptions two;
    two.units = 8;
    // Puts the whole hours of a person into one row in one unit, a plainer case than in the first
    // region.
    two.rowsPerLetter = 1;
    generateRegion(a, 1302, 160, 1, two);

    const QStringList ruleColumns = {"id",           "priority",         "errorcode",
                                     "errormessage", "errordescription", "state_id",
                                     "region_id",    "signsqltext",      "signusertext",
                                     "signdsqltext", "signdusertext",    "orgsqltext",
                                     "orgusertext"};
    // Conditions describe the violation: SH stands for the header, SD for a row and O for the
    // unit, each followed by its readable wording. Rule 102 uses two of them together, post 2 in a
    // unit outside section 1. The generated staff rows of 36 hours just stay within the first
    // rule.
    fill(a, "b_signrules", ruleColumns,
         {{1, 1, 101, "ساعات يك سطر ابلاغ نبايد بيش از 36 ساعت باشد", "سقف ساعات هر سطر ابلاغ", 0,
           1000, QVariant(), QVariant(), "SD.hours > 36", "[ساعت] > 36", QVariant(), QVariant()},
          {3, 2, 102, "پست آموزگار فقط در واحدهاي مقطع ابتدايي مجاز است", "پست آموزگار و مقطع واحد",
           1, 0, QVariant(), QVariant(), "SD.post_id = 2", "[پست] = آموزگار", "O.section_id <> 1",
           "[مقطع] <> ابتدايي"},
          {5, 3, 103, "جمع ساعات ابلاغ نبايد بيش از 44 ساعت باشد", "سقف ساعات ابلاغ", 1, 1301,
           "SH.hours > 44", "[جمع ساعات] > 44", QVariant(), QVariant(), QVariant(), QVariant()}});
    // The 24 hours match what assignmentFor gives to posts 1 and 2.
    fill(a, "b_signhoursrules",
         {"id", "trainhours", "description", "state_id", "region_id", "signdsqltext",
          "signdusertext"},
         {{1, 24, "ساعت موظف هفتگي دبيران", 1, 0, "SD.post_id = 1", "[پست] = دبير"},
          {3, 24, "ساعت موظف هفتگي آموزگاران", 1, 0, "SD.post_id = 2", "[پست] = آموزگار"}});
    // Templates the letter wizard issues from: a maths teacher with extra hours, a primary
    // teacher and a school head.
    fill(a, "b_sign_templates", {"id", "name", "notes"},
         {{1, "دبير رياضي با اضافه تدريس", "24 ساعت موظف و 6 ساعت اضافه تدريس"},
          {3, "آموزگار تمام وقت", "آموزگار پايه در دبستان"},
          {5, "مدير واحد آموزشي", QVariant()}});
    // template_id refers to the templates above. Template 1 has two rows, 24 regular hours (type
    // 1) and 6 extra ones (type 3), 30 in total.
    fill(a, "b_sign_template_details",
         {"id", "template_id", "post_id", "train_field_id", "hours", "hour_type_id",
          "status_in_hokm", "status_in_personeli", "status_in_tovra"},
         {{1, 1, 1, 201, 24, 1, 1, 1, 1},
          {3, 1, 1, 201, 6, 3, 1, 1, 1},
          {5, 3, 2, 101, 24, 1, 1, 1, 1},
          {7, 5, 3, QVariant(), 36, 1, 1, 1, 1}});
    // The region user issues letters for the units of the own region only.
    if (!a.query(QStringLiteral("SELECT 1 FROM al_users WHERE id = 3")).isEmpty())
        fill(a, "al_userrolesignreclimit", {"user_id", "orgsqlstr", "orgfarsistr"},
             {{3, "O.region_id = 1301", "[منطقه] = 1301"}});
    buildSignerDemoData(a);
    tx.commit();
}

} // namespace server
