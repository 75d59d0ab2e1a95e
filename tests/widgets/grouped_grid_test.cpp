/*
 * Feeds a small fixed set of rows to GroupedGrid and checks the tree, the sums and the exported
 * workbook. The grid gets columns, then group fields, then rows, and its model turns them into
 * nested group, detail and footer rows. One grid is then regrouped, ungrouped, filtered and
 * exported in turn, so each step starts from the state left by the one before. No database is
 * needed; the export is read back with the unzip tool.
 */
#include "support/db_fixture.h"
#include "widgets/grouped_grid.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTreeView>
#include <gtest/gtest.h>

namespace
{

// SECTION is in capitals while the column definition says section, so names must match regardless
// of case. Rows of different sections are interleaved, and the last need is null, to test grouping
// and summing.
db::Rows sample()
{
    db::Rows r;
    r.columns = {QStringLiteral("SECTION"), QStringLiteral("unit"), QStringLiteral("post"),
                 QStringLiteral("need"), QStringLiteral("deviation")};
    r.values = {{QStringLiteral("ابتدايي"), QStringLiteral("دبستان سعدي"),
                 QStringLiteral("آموزگار"), 30.0, 6.0},
                {QStringLiteral("متوسطه"), QStringLiteral("دبيرستان فردوسي"),
                 QStringLiteral("دبير"), 24.0, -4.0},
                {QStringLiteral("ابتدايي"), QStringLiteral("دبستان سعدي"), QStringLiteral("مدير"),
                 44.0, 0.0},
                {QStringLiteral("ابتدايي"), QStringLiteral("دبستان حافظ"), QStringLiteral("مدير"),
                 44.0, -2.4},
                {QStringLiteral("متوسطه"), QStringLiteral("دبيرستان فردوسي"),
                 QStringLiteral("مدير"), QVariant(), 4.0}};
    return r;
}

// The flag after the title says whether the column is shown. Section and unit are hidden, which
// makes column 2 the first visible one.
QList<GroupedColumn> columns()
{
    return {{QStringLiteral("section"), QStringLiteral("دوره تحصيلي"), false, ColumnSummary::None},
            {QStringLiteral("unit"), QStringLiteral("نام واحد"), false, ColumnSummary::None},
            {QStringLiteral("post"), QStringLiteral("عنوان پست"), true, ColumnSummary::Count},
            {QStringLiteral("need"), QStringLiteral("نياز"), true, ColumnSummary::Sum},
            {QStringLiteral("deviation"), QStringLiteral("انحراف"), true, ColumnSummary::Sum}};
}

// The tree as text: a group line "title : value (n)", its lines indented, a footer "=" sums.
QStringList outline(const GroupedRowsModel& m, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        const int kind = i.data(GroupedRowsModel::KindRole).toInt();
        const QString pad(depth * 2, u' ');
        if (kind == GroupedRowsModel::GroupRow) {
            out << pad + m.index(r, 2, parent).data().toString(); // the first shown column
            // Children hang under the column 0 index. A group's footer is one of its children, so
            // it prints one level deeper than the group's title.
            out += outline(m, i, depth + 1);
        } else if (kind == GroupedRowsModel::FooterRow) {
            out << pad + QStringLiteral("= %1 %2 %3")
                             .arg(m.index(r, 2, parent).data().toString(),
                                  m.index(r, 3, parent).data().toString(),
                                  m.index(r, 4, parent).data().toString());
        } else {
            out << pad + m.index(r, 2, parent).data().toString();
        }
    }
    return out;
}

} // namespace

TEST(GroupedGridTest, GroupsSumsRegroupsFiltersAndExports)
{
    GroupedGrid grid;
    grid.setColumns(columns());
    grid.setGroupFields({QStringLiteral("section"), QStringLiteral("unit")});
    grid.setRows(sample());
    const GroupedRowsModel& m = *grid.model();
    // Groups come out sorted, not in input order: حافظ precedes سعدي although it was entered
    // later. Sums are rounded for display only: 6 + 0 - 2.4 = 3.6 shows as 4. The null need adds
    // nothing, so 24 stays 24.
    EXPECT_EQ(outline(m),
              (QStringList{"دوره تحصيلي : ابتدايي (3)", "  نام واحد : دبستان حافظ (1)", "    مدير",
                           "    = 1 44 -2", "  نام واحد : دبستان سعدي (2)", "    آموزگار",
                           "    مدير", "    = 2 74 6", "  = 3 118 4", "دوره تحصيلي : متوسطه (2)",
                           "  نام واحد : دبيرستان فردوسي (2)", "    دبير", "    مدير",
                           "    = 2 24 ", // a sum of 0 is blank
                           "  = 2 24 "}));
    // Grand totals over all five rows: need is 30 + 24 + 44 + 44 = 142, deviation 6 - 4 + 0 - 2.4
    // + 4 = 3.6, shown as 4.
    EXPECT_EQ(grid.footer()->item(0, 3)->text(), QStringLiteral("142"));
    EXPECT_EQ(grid.footer()->item(0, 4)->text(), QStringLiteral("4"));
    EXPECT_EQ(grid.footer()->item(0, 2)->text(), QStringLiteral("5"));
    EXPECT_TRUE(grid.view()->isColumnHidden(0));
    EXPECT_EQ(m.rows().size(), 5); // each row held once

    // The user takes the section out of the grouping.
    grid.removeGroupField(QStringLiteral("section"));
    // Without the section level the three units move to the top; the grand total sits in the
    // separate footer table and adds no row here.
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.index(0, 2).data().toString(), QStringLiteral("نام واحد : دبستان حافظ (1)"));
    grid.addGroupField(QStringLiteral("post"));
    EXPECT_EQ(m.groupFields(), (QStringList{"unit", "post"}));

    // A column filter keeps the rows of the chosen values, footers follow.
    grid.setGroupFields({});
    // Three rows have the post مدير, with needs 44, 44 and null, hence the sum of 88.
    grid.model()->setColumnFilter(2, {QStringLiteral("مدير")});
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(grid.footer()->item(0, 3)->text(), QStringLiteral("88"));

    const QString book = QDir(rztest::testTempDir()).filePath(QStringLiteral("grouped.xlsx"));
    grid.exportXlsx(book);
    ASSERT_TRUE(QFile::exists(book));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // All checks on the grid have run by now; only reading the workbook is skipped.
    if (unzip.isEmpty()) GTEST_SKIP() << "no unzip to read the workbook back";
    // An xlsx file is a zip archive; unzip -p writes the named part to standard output.
    const auto part = [&](const char* name) {
        QProcess p;
        p.start(unzip, {QStringLiteral("-p"), book, QLatin1String(name)});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString strings = part("xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains(QStringLiteral("عنوان پست")));
    EXPECT_TRUE(strings.contains(QStringLiteral("مدير")));
    // The < ties the match to the end of a text element, so a longer word such as دبيرستان would
    // not count.
    EXPECT_FALSE(strings.contains(QStringLiteral("دبير<")));       // filtered out
    EXPECT_FALSE(strings.contains(QStringLiteral("دوره تحصيلي"))); // a hidden column
    const QString sheet = part("xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), 4); // titles and three rows
    // The export keeps the exact number, where the grid shows -2.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>-2.4</v>")));
}
