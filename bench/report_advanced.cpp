// The advanced designer's save (count test excluded) of a report of n columns and n conditions
// spread over nine groups: the definition rows and the stored texts in one transaction, against
// the same definition rows inserted bare in one transaction; the view and the field list that
// follow the count test are timed apart.
// Ratios are the bare time divided by the program's (higher is faster).
#include "bench_timing.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "reports/report_design_adv.h"
#include "server/common/procedures.h"
#include "server/schema/dictionary_rows.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <cstdio>

using namespace reports::adv;

namespace
{

// Also the base of the field ids: makeDefinition numbers column k as kTable * 1000 + k, so column
// 7 is 9852007.
constexpr int kTable = 9852;
// Length of each field, condition and relation row; it must stay above the highest cell index used
// below.
constexpr int kCells = 51;

// Creates the table and its dictionary rows in one transaction, so neither is there without the
// other.
void makeTable(db::Connection& a, int columns)
{
    QStringList defs;
    server::DictTable t{kTable, u"bd_adv", u"جدول پيشرفته", {}};
    // All texts are appended before the second loop takes c_str(), because a growing list may move
    // its strings and leave earlier pointers dangling. Being static, the lists grow again on each
    // backend, but the first entries keep the same texts as long as the column count is the same.
    static QList<std::u16string> names, titles; // the dictionary rows point at these texts
    for (int k = 1; k <= columns; ++k) {
        defs << QStringLiteral("c%1 INTEGER").arg(k);
        names << QStringLiteral("c%1").arg(k).toStdU16String();
        titles << QStringLiteral("ستون %1").arg(k).toStdU16String();
    }
    for (int k = 0; k < columns; ++k)
        t.fields.append(server::DictField{names[k].c_str(), titles[k].c_str(), u"int"});
    db::Tx tx(a);
    a.exec(QStringLiteral("CREATE TABLE bd_adv (%1)").arg(defs.join(u',')));
    server::describeTables(a, {t});
    tx.commit();
}

// Builds the report in memory as the designer would hold it: one table under one alias, n columns,
// and one condition on each column.
Definition makeDefinition(int n)
{
    Definition d;
    d.number = 80;
    d.title = QStringLiteral("آزمون سرعت پيشرفته");
    d.regionId = 5;
    d.ownerId = 1;
    d.files.alias << QStringLiteral("[جدول پيشرفته]");
    d.files.tableId << QString::number(kTable);
    d.files.join << QStringLiteral("اصلي");
    d.aliases.tableId << QString::number(kTable);
    d.aliases.aliasName << d.files.alias[0];
    d.aliases.w << QStringLiteral("1");
    d.aliases.listNo << QStringLiteral("0");
    // Row 0 of the three grids is a blank row; the data starts at 1, which is why insertBare loops
    // from 1.
    d.fields << QStringList(kCells);
    d.conditions << QStringList(kCells);
    d.relations << QStringList(kCells);
    for (int k = 1; k <= n; ++k) {
        QStringList f(kCells);
        f[afSerial] = QString::number(k);
        f[afFile] = d.files.alias[0];
        f[afTitle] = QStringLiteral("ستون %1").arg(k);
        f[afType] = QStringLiteral("N");
        f[afFieldId] = QString::number(kTable * 1000 + k);
        // Only the first column sorts. The others leave the cell empty, which insertBare turns
        // into sort type 0.
        if (k == 1) {
            f[afSort] = QStringLiteral("1");
            f[afSortType] = QStringLiteral("صعودي");
        }
        d.fields << f;
        QStringList c(kCells);
        c[acFile] = d.files.alias[0];
        c[acTitle] = f[afTitle];
        c[acOperatorName] = QStringLiteral("بزرگتر يا مساوي");
        c[acValue] = QStringLiteral("0");
        c[acFieldId] = f[afFieldId];
        c[acOperator] = QStringLiteral("3");
        c[acDataType] = QStringLiteral("int");
        c[acNumber] = QString::number(k);
        // Deals the conditions out to the groups in turn: condition 11 goes to group 2, so its
        // second mark is 2 and the other marks are 0.
        for (int g = 1; g <= kGroups; ++g)
            c[acMark1 + g - 1] =
                (k - 1) % kGroups + 1 == g ? QString::number(g) : QStringLiteral("0");
        d.conditions << c;
    }
    // Has to agree with the marks set above, where every condition belongs to a group.
    d.allGroupsEmpty = false;
    return d;
}

// The same rows, inserted bare.
void insertBare(db::Connection& a, const Definition& d, int number)
{
    // Parents go first, because the report id returned by the first insert and the sid returned by
    // the second are needed as keys by the rows that follow.
    db::Tx tx(a);
    const qint64 id = a.scalar(QStringLiteral("INSERT INTO P_RPG (RepName, systemid, Region_Id, "
                                              "RepNO, IsAdvanced) VALUES (?, 7, 5, ?, 0) "
                                              "RETURNING ID"),
                               {d.title, number})
                          .toLongLong();
    const QVariant sid = a.scalar(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, "
                                                 "Join_Type) VALUES (?, ?, ?) RETURNING sid"),
                                  {id, kTable, d.files.join[0]});
    a.exec(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, ListNo, "
                          "P_RPG_Tables_id) VALUES (?, 1, ?, ?, 0, ?)"),
           {id, kTable, d.files.alias[0], sid});
    // Skips the blank row 0 and stores the row number as Select_Serial, so the columns are
    // numbered from 1.
    for (int r = 1; r < d.fields.size(); ++r)
        a.exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, Paging, "
                              "Field_Tilte, Field_DataType, TableName, Select_Serial, f_width) "
                              "VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, 20)"),
               {id, d.fields[r][afFieldId].toLongLong(), d.fields[r][afSort],
                d.fields[r][afSort].isEmpty() ? "0" : "1", d.fields[r][afTitle],
                d.fields[r][afType], d.fields[r][afFile], r});
    for (int r = 1; r < d.conditions.size(); ++r) {
        const QStringList& c = d.conditions[r];
        QVariantList v{
            id, c[acFieldId].toLongLong(), c[acOperator], c[acValue], c[acFile], c[acDataType]};
        // The marks follow the six fixed values in the order BoxId1 to BoxId9. The statement has
        // fifteen placeholders, so it fits only while kGroups is nine.
        for (int g = 0; g < kGroups; ++g)
            v << c[acMark1 + g].toInt();
        a.exec(
            QStringLiteral("INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, "
                           "TableName, DataType, BoxId1, BoxId2, BoxId3, BoxId4, BoxId5, BoxId6, "
                           "BoxId7, BoxId8, BoxId9) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)"),
            v);
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    // At least nine columns, so that each of the nine groups receives a condition.
    const int n = argc > 1 ? std::max(9, atoi(argv[1])) : 40;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QStringList last;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        makeTable(*a, n);
        Definition design = makeDefinition(n);
        // The first save happens outside the timing and supplies the report id; the timed saves
        // then rewrite that report instead of creating one.
        design.reportId = writeDefinition(*a, design); // saved over itself from here on
        design.openedRepNo = design.number;
        // Raised before each bare run, so those reports are numbered from 2001 and share a number
        // neither with each other nor with report 80.
        int bareNumber = 2000;
        const double bare = bench::seconds([&] { insertBare(*a, design, ++bareNumber); }, runs);
        const double save = bench::seconds([&] { writeDefinition(*a, design); }, runs);
        // Works on the report saved just before and is printed separately; it does not enter the
        // ratio.
        const double finish =
            bench::seconds([&] { finishDefinition(*a, design, design.reportId); }, runs);
        const QString name = QString::fromStdString(rztest::backendName(backend));
        std::printf("%s: %d columns, %d conditions in 9 groups: save %.2f ms (bare rows %.2f ms); "
                    "then view and field list %.2f ms\n",
                    qPrintable(name), n, n, save * 1e3, bare * 1e3, finish * 1e3);
        // Bare time over save time: 4 ms against 5 ms gives 0.800. The 80 in the text is the
        // report number set in makeDefinition, and the lines are printed together after the last
        // backend.
        last << QStringLiteral("report-ratio %1 80 %2 (baseline: the same definition rows inserted "
                               "bare in one transaction)")
                    .arg(name)
                    .arg(bare / save, 0, 'f', 3);
    });
    for (const QString& line : last)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
