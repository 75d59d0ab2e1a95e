// The standard designer's save (count test excluded) and reopening of a report of n columns,
// n main conditions and 5 condition groups, against the same definition rows inserted bare in
// one transaction and read back bare. Ratios are the bare time divided by the program's
// (higher is faster).
#include "bench_timing.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "reports/report_design_std_save.h"
#include "server/common/procedures.h"
#include "server/schema/dictionary_rows.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <cstdio>

using namespace reports;

namespace
{

// Field ids are built from this number as table * 1000 + column, so column c1 is 9851001. A column
// number of 1000 or more would run into the ids of table 9852.
constexpr int kTable = 9851;

// Creates the table and describes it to the dictionary in one transaction, so the columns and the
// dictionary rows that name them are committed together. Columns are numbered from 1, which
// makeDesign relies on when it builds field ids.
void makeTable(db::Connection& a, int columns)
{
    QStringList defs;
    server::DictTable t{kTable, u"bd_main", u"جدول آزمون", {}};
    // Static, so the texts outlive the call. A second backend appends the same texts again; with
    // 40 columns the lists then hold 80 entries, and indexes 0 to 39 still read c1 to c40.
    static QList<std::u16string> names, titles; // the dictionary rows point at these texts
    for (int k = 1; k <= columns; ++k) {
        defs << QStringLiteral("c%1 INTEGER").arg(k);
        names << QStringLiteral("c%1").arg(k).toStdU16String();
        titles << QStringLiteral("ستون %1").arg(k).toStdU16String();
    }
    // The pointers are taken in a loop of their own, after the lists have stopped growing. An
    // append may move the strings, and a pointer taken earlier would then dangle.
    for (int k = 0; k < columns; ++k)
        t.fields.append(server::DictField{names[k].c_str(), titles[k].c_str(), u"int"});
    db::Tx tx(a);
    a.exec(QStringLiteral("CREATE TABLE bd_main (%1)").arg(defs.join(u',')));
    server::describeTables(a, {t});
    tx.commit();
}

// Builds one "greater or equal" condition row: the operator's shown text and its code "3" are
// fixed together and must agree. Both callers leave the parentheses at the default "-", so field
// and value are what differ between the rows.
QStringList condition(int field, const QString& value, const QString& open = "-",
                      const QString& close = "-")
{
    QStringList r = DesignRows::blankRow();
    r[cOpen] = open;
    r[cFile] = "[جدول آزمون]";
    r[cTitle] = "ستون";
    r[cOperatorName] = "بزرگتر يا مساوي";
    r[cValue] = value;
    r[cClose] = close;
    r[cFieldId] = QString::number(field);
    r[cOperator] = "3";
    r[cDataType] = "int";
    r[cBox] = "1";
    return r;
}

// Fills a design in memory without touching the database: n field rows, a condition on each of
// those fields, then five group columns with two conditions set for each. The program's save and
// insertBare both start from this one design, so the two times are for the same content.
StdDesign makeDesign(int n)
{
    StdDesign d;
    d.number = "85";
    d.title = "آزمون سرعت";
    addDesignFile(d.files, d.aliases, QString::number(kTable), "جدول آزمون");
    // Drops the last row that a new grid brings, so the generated rows follow on directly.
    // insertBare reads the grids from row 1, so whatever stays in row 0 is not inserted.
    d.fields.rows.removeLast();
    d.conditions.rows.removeLast();
    for (int k = 1; k <= n; ++k) {
        QStringList f = DesignRows::blankRow();
        f[fSerial] = QString::number(k);
        f[fFile] = "[جدول آزمون]";
        f[fTitle] = QStringLiteral("ستون %1").arg(k);
        f[fType] = "N";
        f[fFieldId] = QString::number(kTable * 1000 + k);
        // Only the first column gets a sort order. insertBare derives SortType from this cell: "0"
        // when it is empty, "1" otherwise.
        if (k == 1) {
            f[fSort] = "1";
            f[fSortType] = kSortAscending;
        }
        d.fields.rows << f;
        d.conditions.rows << condition(kTable * 1000 + k, "0");
    }
    // Group columns continue the serials of the plain ones: with n = 40 they are 41 to 45. They
    // carry the field id -2 in place of a dictionary column's id, and a constant formula.
    for (int g = 1; g <= 5; ++g) {
        QStringList f = DesignRows::blankRow();
        f[fSerial] = QString::number(n + g);
        f[fFile] = kGroupFile;
        f[fTitle] = QStringLiteral("گروه %1").arg(g);
        f[fType] = "N";
        f[fKind] = "-2";
        f[fFieldId] = "-2";
        f[fGroupNo] = QString::number(g);
        f[fFormula] = "1";
        f[fSqlFormula] = "1";
        d.fields.rows << f;
        // Row 1 of the group's grid is overwritten in place and the second condition appended.
        // Group g tests columns g and g + 1, so group 5 needs column 6; this is why main() never
        // goes below six columns.
        d.groups[g - 1].rows[1] = condition(kTable * 1000 + g, QString::number(g));
        d.groups[g - 1].rows << condition(kTable * 1000 + g + 1, "0");
    }
    // Takes the whole field grid, so it runs after the last group column has been added.
    ComputeTempTags(d.fields);
    return d;
}

// The same rows, inserted bare.
void insertBare(db::Connection& a, const StdDesign& d, int number)
{
    // One commit covers all rows of the report; a commit for each row would make the baseline
    // slower and flatter the ratio.
    db::Tx tx(a);
    // The report row goes in first because its returned ID is the RPG_ID of each row below. The
    // number comes from the caller and not from the design, so repeated runs add separate reports.
    const qint64 id = a.scalar(QStringLiteral("INSERT INTO P_RPG (RepName, systemid, Region_Id, "
                                              "RepNO, IsAdvanced) VALUES (?, 7, 5, ?, 1) "
                                              "RETURNING ID"),
                               {d.title, number})
                          .toLongLong();
    // The returned sid links the alias row that follows to this table row, so these two inserts
    // cannot change places.
    const QVariant sid = a.scalar(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, "
                                                 "Join_Type) VALUES (?, ?, ?) RETURNING sid"),
                                  {id, kTable, d.files.join[0]});
    a.exec(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, ListNo, "
                          "P_RPG_Tables_id) VALUES (?, 1, ?, ?, 0, ?)"),
           {id, kTable, d.files.alias[0], sid});
    // One INSERT for each field row. The row index doubles as Select_Serial, so the columns are
    // numbered from 1 in grid order, the group columns last.
    for (int r = 1; r < d.fields.rowCount(); ++r)
        a.exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, Paging, "
                              "Field_Tilte, Field_DataType, TableName, Select_Serial, f_width, "
                              "CalculateF, CalculateL, GroupNO) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, "
                              "20, ?, ?, ?)"),
               {id, d.fields.cell(r, fFieldId).toLongLong(), d.fields.cell(r, fSort),
                d.fields.cell(r, fSort).isEmpty() ? "0" : "1", d.fields.cell(r, fTitle),
                d.fields.cell(r, fType), d.fields.cell(r, fFile), r, d.fields.cell(r, fFormula),
                d.fields.cell(r, fSqlFormula), d.fields.cell(r, fGroupNo).toInt()});
    for (int r = 1; r < d.conditions.rowCount(); ++r)
        a.exec(QStringLiteral("INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, "
                              "TableName, DataType, OpenParan, CloseParan, BoxId) VALUES (?, ?, "
                              "?, ?, ?, ?, ?, ?, 1)"),
               {id, d.conditions.cell(r, cFieldId).toLongLong(), d.conditions.cell(r, cOperator),
                d.conditions.cell(r, cValue), d.conditions.cell(r, cFile),
                d.conditions.cell(r, cDataType), d.conditions.cell(r, cOpen),
                d.conditions.cell(r, cClose)});
    // The groups are held from index 0 but stored with GroupNO from 1, matching the fGroupNo
    // values that makeDesign gives the group columns.
    for (int g = 0; g < 5; ++g)
        for (int r = 1; r < d.groups[g].rowCount(); ++r)
            a.exec(QStringLiteral("INSERT INTO P_RPG_Condition_Group (RPG_ID, Field_ID, Operand, "
                                  "Condition, TableName, DataType, OpenParan, CloseParan, "
                                  "GroupNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, d.groups[g].cell(r, cFieldId).toLongLong(), d.groups[g].cell(r, cOperator),
                    d.groups[g].cell(r, cValue), d.groups[g].cell(r, cFile),
                    d.groups[g].cell(r, cDataType), d.groups[g].cell(r, cOpen),
                    d.groups[g].cell(r, cClose), g + 1});
    tx.commit();
}

// Reads the definition rows of one report table by table and drops them, so no time goes into
// building a design. insertBare adds nothing to P_Rpg_Relation, so that last query is a lookup
// without rows of its making.
void readBare(db::Connection& a, int id)
{
    for (const char* table : {"P_RPG_Tables", "P_RPG_AlTables", "P_RPG_Fields", "P_RPG_Condition",
                              "P_RPG_Condition_Group", "P_Rpg_Relation"})
        a.query(QStringLiteral("SELECT * FROM %1 WHERE RPG_ID = ?").arg(QLatin1String(table)),
                {id});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    // atoi gives 0 for text that is no number, so "abc" ends up as 6 columns, and the run count
    // below as 1.
    const int n = argc > 1 ? std::max(6, atoi(argv[1])) : 40;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    // Collects the save ratios of the backends, so that they are printed together as the last
    // lines of the output.
    QStringList last;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        makeTable(*a, n);
        foundation::Session s;
        // The same region that insertBare writes into Region_Id.
        s.RegionId = 5;
        s.RegionIdText = QStringLiteral("5");
        s.UserId = 1;
        s.IsAdmin = true;
        StdSaveState st;
        st.allRegions = true;
        // Kept const as the pattern: each save works on its own copy, so nothing the save changes
        // in the design reaches the next run.
        const StdDesign design = makeDesign(n);
        {
            // This first save is not timed. It creates the report, and openedRepNo then matches
            // the design's number 85, so the timed saves below all do the same work of replacing
            // it.
            StdDesign d = design;
            writeStdReport(*a, s, st, d); // the report saved over itself from here on
            st.openedRepNo = 85;
        }
        int bareNumber = 1000;
        // The number is raised before use, so the runs insert reports 1001, 1002 and so on, none
        // of them clashing with 85.
        const double bare = bench::seconds([&] { insertBare(*a, design, ++bareNumber); }, runs);
        const double save = bench::seconds(
            [&] {
                StdDesign d = design;
                writeStdReport(*a, s, st, d);
            },
            runs);
        const int bareId = a->scalar(QStringLiteral("SELECT MAX(ID) FROM P_RPG")).toInt();
        const double readRows = bench::seconds([&] { readBare(*a, bareId); }, runs);
        // Each run loads into a new, empty design. The report is found through st.reportId, so the
        // saves above have to come first.
        const double reopen = bench::seconds(
            [&] {
                StdDesign d;
                loadStdDesign(*a, st.reportId, d);
            },
            runs);
        const QString name = QString::fromStdString(rztest::backendName(backend));
        std::printf("%s: %d columns, %d conditions, 5 groups: save %.2f ms (bare rows %.2f ms), "
                    "reopen %.2f ms (bare read %.2f ms)\n",
                    qPrintable(name), n, n, save * 1e3, bare * 1e3, reopen * 1e3, readRows * 1e3);
        // With a bare read of 2 ms and a reopen of 8 ms this prints 0.250.
        std::printf("reopen-ratio %s %d %.3f (baseline: the definition rows read bare)\n",
                    qPrintable(name), n, readRows / reopen);
        last << QStringLiteral("report-ratio %1 85 %2 (baseline: the same definition rows inserted "
                               "bare in one transaction)")
                    .arg(name)
                    .arg(bare / save, 0, 'f', 3);
    });
    for (const QString& line : last)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
