/*
 * Builds the data that the report tests share: real tables with a few rows, their descriptions in
 * the dictionary, and two stored example reports. makeTables() has to run first, because the
 * examples name tables and fields by the dictionary ids that it describes. standardExample() and
 * advancedExample() then write a report through ReportRows, using field() and condition() to fill
 * the parts, and return the id under which tests find it again. All of it is constexpr or inline,
 * so several test sources can include the header.
 */
#pragma once

#include "db/connection.h"
#include "server/reports/report_rows.h"
#include "server/schema/dictionary_rows.h"
#include "support/db_fixture.h"

// Tables of the report tests: T1 (people), T2 (amounts), RT_KIND (a master with a describing
// column) and RT_PERSON / RT_UNIT for the advanced designer's worked example.
namespace rpt
{

constexpr int kT1 = 9101;
constexpr int kT2 = 9102;
constexpr int kKind = 9103;
constexpr int kPerson = 9104;
constexpr int kUnit = 9105;

// Dictionary ids: table id * 1000 + position from 1.
constexpr int f(int table, int position)
{
    // Positions must stay below 1000 to keep the ids of neighbouring tables apart: f(9101, 2) is
    // 9101002, but f(9101, 1001) would equal f(9102, 1).
    return table * 1000 + position;
}
// T1: code, name, active, region_id, born ; T2: t1_code, amount, kind, kind2 ;
// RT_KIND: id, title ; person: name, sex, unitref, hours1, hours2 ; unit: id, title
inline const int T1_code = f(kT1, 1), T1_name = f(kT1, 2), T1_active = f(kT1, 3),
                 T1_region = f(kT1, 4), T1_born = f(kT1, 5);
inline const int T2_t1 = f(kT2, 1), T2_amount = f(kT2, 2), T2_kind = f(kT2, 3),
                 T2_kind2 = f(kT2, 4);
inline const int P_name = f(kPerson, 1), P_sex = f(kPerson, 2), P_unitref = f(kPerson, 3),
                 P_h1 = f(kPerson, 4), P_h2 = f(kPerson, 5);
inline const int U_id = f(kUnit, 1), U_title = f(kUnit, 2);

inline void makeTables(db::Connection& a)
{
    for (const char* sql : {
             "CREATE TABLE T1 (code INTEGER, name VARCHAR(50), active INTEGER, region_id INTEGER, "
             "born TIMESTAMP)",
             "CREATE TABLE T2 (t1_code INTEGER, amount INTEGER, kind INTEGER, kind2 INTEGER)",
             "CREATE TABLE RT_KIND (id INTEGER, title VARCHAR(50))",
             "CREATE TABLE person (name VARCHAR(50), sex INTEGER, unitref INTEGER, hours1 "
             "INTEGER, hours2 INTEGER)",
             "CREATE TABLE unit (id INTEGER, title VARCHAR(50))",
         })
        a.exec(QString::fromLatin1(sql));
    // Describes the tables just created. A text such as T1.code in a column's fifth place links it
    // to that field, and the true after title marks the describing column of a master table. T2
    // has two links to RT_KIND, so the tests can check that both are found.
    server::describeTables(
        a, {{kT1,
             u"T1",
             u"الف",
             {{u"code", u"كد", u"int"},
              {u"name", u"نام", u"string", 50},
              {u"active", u"فعال", u"int"},
              {u"region_id", u"منطقه", u"int"},
              {u"born", u"تاريخ تولد", u"datetime"}}},
            {kKind,
             u"RT_KIND",
             u"نوع",
             {{u"id", u"كد", u"int"}, {u"title", u"عنوان", u"string", 50, u"", true}}},
            {kT2,
             u"T2",
             u"ب",
             {{u"t1_code", u"كد الف", u"int", 0, u"T1.code"},
              {u"amount", u"مبلغ", u"int"},
              {u"kind", u"نوع", u"int", 0, u"RT_KIND.id"},
              {u"kind2", u"نوع دوم", u"int", 0, u"RT_KIND.id"}}},
            {kPerson,
             u"person",
             u"Person",
             {{u"name", u"Name", u"string", 50},
              {u"sex", u"Sex", u"int"},
              {u"unitref", u"Unit", u"int", 0, u"unit.id"},
              {u"hours1", u"Hours 1", u"int"},
              {u"hours2", u"Hours 2", u"int"}}},
            {kUnit,
             u"unit",
             u"Unit",
             {{u"id", u"Id", u"int"}, {u"title", u"Title", u"string", 50, u"", true}}}});
    // Runs the statement once for each row, so the values must stand in the order of the question
    // marks.
    const auto rows = [&a](const char* sql, const QList<QVariantList>& values) {
        for (const QVariantList& v : values)
            a.exec(QString::fromLatin1(sql), v);
    };
    // Codes 1 and 2 are active and code 3 is not, which gives the condition on active in
    // standardExample() a row to leave out. The missing birth date is a null that still carries
    // the date type.
    rows("INSERT INTO T1 (code, name, active, region_id, born) VALUES (?, ?, ?, ?, ?)",
         {{1, QStringLiteral("علي"), 1, 5, QDateTime(QDate(2000, 3, 20), QTime(0, 0))},
          {2, QStringLiteral("رضا"), 1, 6, QDateTime(QDate(2001, 3, 21), QTime(0, 0))},
          {3, QStringLiteral("حسن"), 0, 5, QVariant(QMetaType(QMetaType::QDateTime))}});
    // Code 1 has two rows, 100 of kind 2 and 50 of kind 1, so its sum of 150 differs from what a
    // condition on kind 2 lets through, which is 100.
    rows("INSERT INTO T2 (t1_code, amount, kind, kind2) VALUES (?, ?, ?, ?)",
         {{1, 100, 2, 1}, {1, 50, 1, 2}, {2, 70, 2, 2}, {3, 10, 2, 1}});
    rows("INSERT INTO RT_KIND (id, title) VALUES (?, ?)",
         {{1, QStringLiteral("نقدي")}, {2, QStringLiteral("اعتباري")}});
    // Against the conditions of advancedExample(), Ann passes: her sex is null and her name is
    // not. Bob and the nameless person have sex 1 and belong to unit 2, whose title is null, so
    // neither group holds for them.
    rows("INSERT INTO person (name, sex, unitref, hours1, hours2) VALUES (?, ?, ?, ?, ?)",
         {{QStringLiteral("Ann"), QVariant(QMetaType(QMetaType::Int)), 1, 2, 3},
          {QStringLiteral("Bob"), 1, 2, 4, 5},
          {QVariant(QMetaType(QMetaType::QString)), 1, 2, 1, 1}});
    rows("INSERT INTO unit (id, title) VALUES (?, ?)",
         {{1, QStringLiteral("North")}, {2, QVariant(QMetaType(QMetaType::QString))}});
}

using Field = server::ReportRows::Field;
using Condition = server::ReportRows::Condition;

inline Field field(int id, const char16_t* alias, const char16_t* title, const char* type = "A")
{
    // This local hides the id function f() inside the body.
    Field f;
    f.fieldId = id;
    f.alias = QString::fromUtf16(alias);
    f.title = QString::fromUtf16(title);
    f.type = QString::fromLatin1(type);
    return f;
}

inline Condition condition(int id, const char16_t* alias, const char* operand, const QString& value)
{
    Condition c;
    c.fieldId = id;
    c.alias = QString::fromUtf16(alias);
    c.operand = QString::fromLatin1(operand);
    c.value = value;
    return c;
}

// The standard designer's worked example: files T1 (الف) and T2 (ب) joined by AND.
inline int standardExample(db::Connection& a, bool distinct = false, int number = 1)
{
    // The 7 is the system id that the procedure tests pass along with the report number.
    server::ReportRows r(a, {number, QStringLiteral("نمونه"), 7, 0, true, distinct});
    r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    r.addFile(kT2, QStringLiteral("AND"), QStringLiteral("[ب]"));
    r.addRelation(QStringLiteral("[الف]"), T1_code, QStringLiteral("[ب]"), T2_t1);
    Field name = field(T1_name, u"[الف]", u"نام");
    name.sort = QStringLiteral("1");
    name.sortType = QStringLiteral("1");
    name.paging = true;
    r.addField(name);
    Field amount = field(T2_amount, u"[ب]", u"مبلغ", "N");
    amount.function = QStringLiteral("sum");
    amount.showLevel = QStringLiteral("1");
    amount.tempTag = QStringLiteral(",1,");
    r.addField(amount);
    // Computed fields have no dictionary entry, so they take negative ids and an empty alias, and
    // the formula supplies the value. Tests find this one by Field_ID = -1.
    Field twice = field(-1, u"", u"دو برابر", "N");
    twice.formula = QStringLiteral("[ب].[amount]*2");
    r.addField(twice);
    Field group = field(-2, u"", u"تعداد نوع1", "N");
    group.formula = QStringLiteral("1");
    // Ties the field to the group condition numbered 1 below, the one on kind. The condition on
    // active belongs to the report as a whole.
    group.groupNo = 1;
    r.addField(group);
    r.addGroupCondition(1, condition(T2_kind, u"[ب]", "0", QStringLiteral("2")));
    r.addCondition(condition(T1_active, u"[الف]", "0", QStringLiteral("1")));
    // The stored report outlives r; the id is its key in P_RPG and the RPG_ID of its detail rows.
    return r.id();
}

// The advanced designer's worked example over person and unit.
inline int advancedExample(db::Connection& a, bool distinct = true)
{
    server::ReportRows r(a, {2, QStringLiteral("Persons"), 7, 0, false, distinct, 0});
    r.addFile(kPerson, QStringLiteral("اصلي"), QStringLiteral("[Person]"));
    r.addFile(kUnit, QStringLiteral("AND"), QStringLiteral("[Unit]"));
    r.addRelation(QStringLiteral("[Person]"), P_unitref, QStringLiteral("[Unit]"), U_id);
    r.addField(field(P_name, u"[Person]", u"Name"));
    Field unit = field(U_title, u"[Unit]", u"Unit name");
    unit.sort = QStringLiteral("1");
    unit.sortType = QStringLiteral("1");
    r.addField(unit);
    Field hours = field(-1, u"", u"Hours", "N");
    hours.formula = QStringLiteral("[Person].[hours1]+[Person].[hours2]");
    r.addField(hours);
    // The box numbers form the groups: sex and name share group 1 and must both hold, while title
    // stands alone in group 2 as the alternative.
    Condition sex = condition(P_sex, u"[Person]", "14", QStringLiteral("IS NULL"));
    sex.boxes[0] = 1;
    r.addCondition(sex);
    Condition name = condition(P_name, u"[Person]", "15", QStringLiteral("IS NOT NULL"));
    name.boxes[0] = 1;
    r.addCondition(name);
    Condition title = condition(U_title, u"[Unit]", "15", QStringLiteral("IS NOT NULL"));
    title.boxes[1] = 2;
    r.addCondition(title);
    return r.id();
}

} // namespace rpt
