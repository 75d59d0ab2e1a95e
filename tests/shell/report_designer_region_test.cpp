// What the report designers read for a region's clerk: a file's contents, the values of a coded
// condition and a template's typed statement keep to the clerk's region and never show the
// users table or a secret column; the administrator still sees every region.
#include "core/access.h"
#include "core/data_set.h"
#include "region_clerk.h"
#include "reports/designer_host.h"
#include "reports/designer_steps.h"
#include "reports/report_design_std_form.h"
#include "reports/report_layout.h"
#include "reports/report_list_form.h"
#include "reports/report_modals.h"
#include "reports/report_region.h"
#include "reports/report_relations_dialog.h"
#include "reports/report_table_contents_dialog.h"
#include "reports/report_template_store.h"
#include "reports/report_value_pick.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_rows.h"
#include "server/reports/report_sql.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/shots.h"
#include "widgets/data_grid.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace rztest;

namespace
{

// Checks what a region's clerk can read through the report designers, against what the
// administrator reads. Expected figures come from direct SQL on the fixture's connection, and the
// same data is then fetched through dialogs or through the functions that build their statements.
// The tests that go through the main window open the report list, queue one answer per modal
// dialog in the order the dialogs will appear, and start the chain with a single key press.
// Results are copied into locals while a dialog is open and judged after it has closed. The other
// tests build the dialogs or statements directly, mostly once per role.
class DesignerRegionTest : public RegionClerkTest
{
protected:
    // Returns the first value of the statement as an int. A null value turns into 0, so the guards
    // that ask for more than 0 rows fail on it as well.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
    // The report list the clerk opens from the main window at 1366x768; null when it is missing.
    reports::TfrmRPG* openReportList(shell::Tadmin& w)
    {
        w.askOnClose = false;
        // The window gets a connection of its own, opened with the fixture database's settings, so
        // it sees the same data as a() without sharing its connection object.
        w.a.open(database().settings());
        w.s = clerk();
        // Must follow the assignment of the whole session above, which would overwrite the
        // pointer. From here on the session works on the window's connection instead of the one
        // clerk() gave it.
        w.s.a = &w.a;
        // Comes after the session is filled in and before the action is triggered, so that the
        // window's actions are set up for the clerk and not for an empty session.
        w.actions()->applySession();
        w.resize(1366, 768);
        w.show();
        QApplication::setActiveWindow(&w);
        w.actions()->action(QStringLiteral("act_RPG"))->trigger();
        // The form is looked up by type among the MDI children. Triggering an action that did not
        // open it therefore ends in null, which callers must assert on before using the result.
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* f = qobject_cast<reports::TfrmRPG*>(sub->widget())) return f;
        return nullptr;
    }
    // The column names and titles a contents dialog shows, and its rows' values of `column`.
    struct Shown {
        QStringList names, titles;
        QVariantList values;
        // Stays -1 when the contents were never opened. No COUNT(*) can equal that, so a dialog
        // that failed to open cannot pass for an empty table.
        int rows = -1;
    };
    static Shown shownBy(reports::TfrmShowContentTables& d, const QString& column)
    {
        Shown out;
        DataSet* set = d.contents();
        if (!set->isActive()) return out;
        for (int c = 0; c < set->fieldCount(); ++c) {
            // Lower case makes the later lookups independent of how the backend spells column
            // names. Callers must pass `column` in lower case too.
            out.names << set->field(c).name.toLower();
            // The title is read from the grid's header at the same index as the field, so names[c]
            // and titles[c] describe one column as long as the grid shows the fields in their own
            // order.
            out.titles << d.grid()->model()->headerData(c, Qt::Horizontal).toString();
        }
        out.rows = set->recordCount();
        // A column that is not shown gives -1, and the loop below then adds nothing. `values` is
        // empty in that case while `rows` still holds the real count, so a caller can tell the two
        // apart by comparing sizes.
        const int at = int(out.names.indexOf(column));
        for (int r = 0; at >= 0 && r < out.rows; ++r)
            out.values << set->record(r).value(at);
        return out;
    }
    // A report file of the administrator over the persons' codes and regions.
    int adminsReportFile()
    {
        const foundation::Session boss = admin();
        server::ReportRows file(a(), {960, QStringLiteral("همه پرسنل"), 7, 0, true});
        file.addFile(tableId(QStringLiteral("p_master_1")), QStringLiteral("اصلي"),
                     QStringLiteral("[الف]"));
        file.addField(reportField(QStringLiteral("p_master_1"), QStringLiteral("f_cod"),
                                  QStringLiteral("كد")));
        // The order of the two fields matters: the code is added first and the region second,
        // which is why kContentsCases looks for the region under "c2".
        file.addField(reportField(QStringLiteral("p_master_1"), QStringLiteral("f_mna"),
                                  QStringLiteral("منطقه")));
        // The statement is stored with the administrator's data region, so the file spans the
        // regions. That makes it a real test for the clerk, whose view has to be narrowed when the
        // file is read and not when it is stored.
        server::storeReportSql(a(), file.id(), foundation::dataRegionOf(a(), boss), true);
        // Report files share the id space of ordinary tables by an offset, so the result can go to
        // setTable() just like the id from tableId().
        return server::kReportFileTableBase + file.id();
    }
};
RZ_INSTANTIATE_DB_TEST(DesignerRegionTest);

} // namespace

// Ctrl+F1 on a file in either designer, opened from the report list of the main window as the
// clerk opens it: the region's persons only, under the dictionary's titles.
TEST_P(DesignerRegionTest, TheFileContentsOfBothDesignersKeepToTheRegion)
{
    const int mine = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301"));
    // Without persons in another region the test would prove nothing: an unfiltered list would
    // have the same row count as a filtered one.
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302")), 0);
    const int persons = tableId(QStringLiteral("p_master_1"));
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced" : "standard");
        shell::Tadmin w;
        reports::TfrmRPG* list = openReportList(w);
        ASSERT_NE(list, nullptr);

        // Declared after the window, so it is destroyed first, while the connection it refers to
        // still exists.
        ReportModals m(w.a);
        Shown shown;
        // Starts as true so that a file picker that never appears fails the check below instead of
        // passing unnoticed.
        bool usersOffered = true;
        // The steps nest. This one runs while the designer is open; its Return brings up the file
        // picker, answered by the second step, its Ctrl+F1 the contents dialog, answered by the
        // third, and close() the question answered with "No". Adding a key press that opens
        // another dialog means adding a step at the matching place.
        m.steps << ReportModals::Step{QString(), [&](QDialog* d) {
                                          auto* files = d->findChild<QListWidget*>(
                                              QStringLiteral("lbxInputFile"));
                                          ASSERT_NE(files, nullptr);
                                          files->setFocus();
                                          files->setCurrentRow(files->count() - 1);
                                          QTest::keyClick(files, Qt::Key_Return);
                                          // The picked file is expected in the first row, so the
                                          // row is selected again before its contents are asked
                                          // for.
                                          files->setCurrentRow(0);
                                          QTest::keyClick(files, Qt::Key_F1, Qt::ControlModifier);
                                          d->close();
                                      }};
        // The file picker: the users table is not offered; the persons are picked.
        m.steps << ReportModals::Step{
            QString(), [&](QDialog* d) {
                DataSet* set = qobject_cast<TFarsiSearchDLG*>(d)->grid()->dataSet();
                // Has to be read before the next line, which answers the picker and ends its life.
                usersOffered =
                    set->locate(QStringLiteral("id"), tableId(QStringLiteral("al_users")));
                // enterOnRow() builds a step of its own; calling its action directly lets a single
                // queue entry both inspect the picker and choose the persons' file.
                enterOnRow(QString::number(persons)).action(d);
            }};
        m.steps << ReportModals::Step{
            QString(), [&](QDialog* d) {
                auto* c = qobject_cast<reports::TfrmShowContentTables*>(d);
                ASSERT_NE(c, nullptr);
                // The dialog is gone once Escape is pressed below, so its contents are copied out
                // first.
                shown = shownBy(*c, QStringLiteral("f_mna"));
                if (!advanced)
                    c->grab().save(shotsDir() + QStringLiteral("rpt_contents_region.png"));
                QTest::keyClick(c->grid(), Qt::Key_Escape);
            }};
        m.steps << button("No");
        list->setFocus();
        // Plain F2 opens the standard designer and Alt+F2 the advanced one. All the queued steps
        // are used up inside this call, and the checks after it rely on that.
        QTest::keyClick(list, Qt::Key_F2, advanced ? Qt::AltModifier : Qt::NoModifier);
        EXPECT_FALSE(usersOffered);
        EXPECT_EQ(shown.rows, mine) << m.texts.join(u'\n').toStdString();
        for (const QVariant& v : shown.values)
            ASSERT_EQ(v.toInt(), 1301);
        // The dictionary's Persian titles, not the columns' names.
        ASSERT_FALSE(shown.titles.isEmpty());
        EXPECT_FALSE(shown.titles.contains(QStringLiteral("f_mna")));
        // Besides the wording, this proves that the region's column is shown at all. If it were
        // missing, `shown.values` would be empty and the loop above would pass without comparing
        // anything.
        EXPECT_TRUE(shown.titles.contains(
            a().scalar(QStringLiteral("SELECT field_title FROM al_fields WHERE id = ?"),
                       {fieldId(QStringLiteral("p_master_1"), QStringLiteral("f_mna"))})
                .toString()
                .trimmed()));
    }
}

// The value picker of a condition on the letters' person, in the standard designer the
// clerk opens from the report list: the region's persons only.
TEST_P(DesignerRegionTest, TheDesignersValuePickerOffersTheRegionsPersons)
{
    const int letters = tableId(QStringLiteral("b_significations_head"));
    const int person =
        fieldId(QStringLiteral("b_significations_head"), QStringLiteral("personnel_id"));
    shell::Tadmin w;
    reports::TfrmRPG* list = openReportList(w);
    ASSERT_NE(list, nullptr);

    ReportModals m(w.a);
    QSet<QString> offered;
    m.steps << ReportModals::Step{QString(), [&](QDialog* d) {
                                      auto* f = qobject_cast<reports::TfrmRpgDetails2*>(d);
                                      ASSERT_NE(f, nullptr);
                                      auto* files = f->findChild<QListWidget*>(
                                          QStringLiteral("lbxInputFile"));
                                      files->setFocus();
                                      files->setCurrentRow(files->count() - 1);
                                      QTest::keyClick(files, Qt::Key_Return);
                                      reports::ReportDesignGrid* c = f->conditionGrid();
                                      // Each Return on a condition cell opens the picker for that
                                      // cell, so the order title, operator, value must match the
                                      // queued steps: the field's id, then "0", then the step that
                                      // collects the values.
                                      clickCell(c, 1, reports::cTitle);
                                      QTest::keyClick(c, Qt::Key_Return);
                                      clickCell(c, 1, reports::cOperatorName);
                                      QTest::keyClick(c, Qt::Key_Return);
                                      clickCell(c, 1, reports::cValue);
                                      QTest::keyClick(c, Qt::Key_Return);
                                      d->close();
                                  }};
    m.steps << enterOnRow(QString::number(letters));
    m.steps << enterOnRow(QString::number(person));
    m.steps << enterOnRow(QStringLiteral("0"));
    // Gathers the offered codes and rejects the picker, so the condition gets no value. The codes
    // are trimmed here and in the expected set, which keeps padding in either source from causing
    // a difference.
    m.steps << ReportModals::Step{
        QString(), [&](QDialog* d) {
            DataSet* set = qobject_cast<TFarsiSearchDLG*>(d)->grid()->dataSet();
            for (int r = 0; r < set->recordCount(); ++r)
                offered.insert(set->record(r)
                                   .value(set->fieldIndex(QStringLiteral("code")))
                                   .toString()
                                   .trimmed());
            d->reject();
        }};
    m.steps << button("No");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    QSet<QString> mine;
    const db::Rows rows =
        a().query(QStringLiteral("SELECT f_cod FROM p_master_1 WHERE f_mna = 1301"));
    for (int i = 0; i < rows.size(); ++i)
        mine.insert(rows.value(i, 0).toString().trimmed());
    // Comparing whole sets catches both kinds of error: a person of another region offered, and a
    // person of the clerk's own region left out.
    EXPECT_EQ(offered, mine) << m.texts.join(u'\n').toStdString();
}

// One table to open, with what is needed to judge it. For the clerk, `ofRegion` is run with 1301
// bound to its single parameter, and each value of `column` must then be 1301.
struct ContentsCase {
    const char* table;    // empty: the administrator's report file over the persons
    const char* column;   // a column whose values tell the region
    const char* ofRegion; // the region's count of rows, as SQL with the region bound
};

// Each table reaches its region its own way; the administrator's report file holds every
// region's persons.
const ContentsCase kContentsCases[] = {
    {"p_master_1", "f_mna", "SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ?"},
    {"b_orgs", "region_id", "SELECT COUNT(*) FROM b_orgs WHERE region_id = ?"},
    {"b_significations_head", "region_id",
     "SELECT COUNT(*) FROM b_significations_head WHERE region_id = ?"},
    {"", "c2", "SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ?"},
};

TEST_P(DesignerRegionTest, EveryFilesContentsKeepToTheRegionAndHideTheSecrets)
{
    // Created once, before the loop, so that the administrator and the clerk open the very same
    // stored file and differ only in the session they open it with.
    const int reportFile = adminsReportFile();
    const foundation::Session clerkSession = clerk();
    const foundation::Session adminSession = admin();
    for (const ContentsCase& c : kContentsCases) {
        const QString table = QString::fromLatin1(c.table);
        SCOPED_TRACE(table.isEmpty() ? "report file" : c.table);
        const int id = table.isEmpty() ? reportFile : tableId(table);
        for (bool clerkUser : {true, false}) {
            ReportModals m(a());
            reports::TfrmShowContentTables d(a(), clerkUser ? clerkSession : adminSession);
            d.setTable(id, QStringLiteral("محتويات پرونده  x"));
            ASSERT_TRUE(d.openContents()) << m.texts.join(u'\n').toStdString();
            const Shown shown = shownBy(d, QString::fromLatin1(c.column));
            // Names are compared whole and in lower case. The units' table is the case that
            // matters here, since b_orgs has a column called pass.
            EXPECT_FALSE(shown.names.contains(QStringLiteral("pass")));
            EXPECT_FALSE(shown.titles.contains(QString::fromLatin1(c.column)));
            if (!clerkUser) {
                // The report file has no table name to count. It lists one row per person, so the
                // administrator must see as many rows as p_master_1 holds.
                const QString all = table.isEmpty() ? QStringLiteral("p_master_1") : table;
                EXPECT_EQ(shown.rows, count(QStringLiteral("SELECT COUNT(*) FROM ") + all));
                continue;
            }
            EXPECT_EQ(shown.rows, count(QString::fromLatin1(c.ofRegion), {1301}));
            // Guards the loop below: if the region's column were not among the fields, `values`
            // would be empty and no row would be checked.
            ASSERT_EQ(shown.values.size(), shown.rows);
            for (const QVariant& v : shown.values)
                ASSERT_EQ(v.toInt(), 1301);
        }
    }
}

// The users table is the administrator's alone: the clerk is told so and reads nothing; the
// administrator sees every user but no password.
TEST_P(DesignerRegionTest, TheUsersTableIsTheAdministratorsAlone)
{
    const int users = tableId(QStringLiteral("al_users"));
    {
        const foundation::Session s = clerk();
        ReportModals m(a());
        reports::TfrmShowContentTables d(a(), s);
        d.setTable(users, QStringLiteral("x"));
        EXPECT_FALSE(d.openContents());
        EXPECT_FALSE(d.contents()->isActive());
        // The message may arrive only once the event loop runs, so the test waits up to three
        // seconds for it. texts[0] must not be read before that.
        QTRY_COMPARE_WITH_TIMEOUT(m.texts.size(), 1, 3000);
        EXPECT_TRUE(m.texts[0].contains(QStringLiteral("مدير"))) << m.texts[0].toStdString();
    }
    // Nor is it offered as the other side of a relation: the letters' last user refers to it.
    const int letters = tableId(QStringLiteral("b_significations_head"));
    for (bool clerkUser : {true, false}) {
        const foundation::Session s = clerkUser ? clerk() : admin();
        reports::TfrmRptShowRelations d(a());
        // The hidden file is set before the inputs and before the dialog is shown, so it is
        // already known by the time the relations are read.
        d.setHiddenFile(reports::hiddenFileFor(s));
        d.setInputs(letters, 7);
        d.show();
        ASSERT_TRUE(d.relations()->isActive());
        // The administrator's pass is the control: it shows that the relation to the users table
        // exists, so the clerk's failed lookup is due to the hiding and not to missing data.
        EXPECT_EQ(d.relations()->locate(QStringLiteral("کد2"), users), !clerkUser);
        d.close();
    }
    const foundation::Session s = admin();
    reports::TfrmShowContentTables d(a(), s);
    d.setTable(users, QStringLiteral("x"));
    ASSERT_TRUE(d.openContents());
    const Shown shown = shownBy(d, QStringLiteral("usercode"));
    EXPECT_EQ(shown.rows, count(QStringLiteral("SELECT COUNT(*) FROM al_users")));
    EXPECT_FALSE(shown.names.contains(QStringLiteral("password")));
}

// The values offered for a coded condition over persons and units are the region's.
TEST_P(DesignerRegionTest, TheValuePickerOffersTheRegionsRows)
{
    struct Case {
        const char* table;
        const char* field;          // coded by a master of another table
        const char* masterOfRegion; // the master's codes of the region
        const char* all;
    } cases[] = {
        {"b_significations_head", "personnel_id", "SELECT f_cod FROM p_master_1 WHERE f_mna = 1301",
         "SELECT f_cod FROM p_master_1"},
        {"b_significations_head", "mainorg_id", "SELECT id FROM b_orgs WHERE region_id = 1301",
         "SELECT id FROM b_orgs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const int field = fieldId(QLatin1String(c.table), QLatin1String(c.field));
        ASSERT_GT(field, 0);
        for (bool clerkUser : {true, false}) {
            const foundation::Session s = clerkUser ? clerk() : admin();
            const reports::CodedValues list = reports::codedValuesStatement(a(), s, field);
            ASSERT_FALSE(list.sql.isEmpty());
            QSet<QString> codes;
            // The statement is run with its own bound values, as the two belong together; the SQL
            // alone may contain parameters.
            const db::Rows rows = a().query(list.sql, list.values);
            for (int i = 0; i < rows.size(); ++i)
                codes.insert(rows[i].text(QStringLiteral("code")).trimmed());
            QSet<QString> expected;
            const db::Rows want = a().query(QLatin1String(clerkUser ? c.masterOfRegion : c.all));
            for (int i = 0; i < want.size(); ++i)
                expected.insert(want.value(i, 0).toString().trimmed());
            EXPECT_EQ(codes, expected);
        }
    }
    // A condition coded by the users table offers the clerk nothing.
    const int byUser = fieldId(QStringLiteral("b_significations_head"), QStringLiteral("lastuser"));
    ASSERT_GT(byUser, 0);
    // An empty statement is how the function says that there is nothing to offer. The
    // administrator's non-empty result for the same field shows that the field is coded in the
    // first place.
    EXPECT_TRUE(reports::codedValuesStatement(a(), clerk(), byUser).sql.isEmpty());
    EXPECT_FALSE(reports::codedValuesStatement(a(), admin(), byUser).sql.isEmpty());
}

namespace
{

// A typed statement and its expected fate on each backend. The two can differ: a table name in
// backquotes runs on SQLite but is refused on PostgreSQL, naming the backquote. Such a case still
// needs `ofRegion` for the backend that runs it; it may be null only when both refuse.
struct TypedCase {
    const char* sql;
    const char* refusedSqlite; // the word named by the refusal; null: it runs
    const char* refusedPg;
    const char* ofRegion; // of a statement that runs: its count of rows for the region bound
};

// Fits statements that yield one row per person of the region. The comma join with b_orgs
// qualifies too, because its condition pins o.id to a single unit and so does not multiply the
// persons.
const char* const kPersons = "SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ?";

// Every statement that runs shows the persons' region in its first column.
const TypedCase kTypedCases[] = {
    {"SELECT f_mna FROM p_master_1", nullptr, nullptr, kPersons},
    {"SELECT f_mna FROM 'p_master_1'", "'p_master_1'", "'p_master_1'", nullptr},
    {"SELECT f_mna FROM \"p_master_1\"", nullptr, nullptr, kPersons},
    {"SELECT f_mna FROM `p_master_1`", nullptr, "`", kPersons},
    {"SELECT f_mna FROM [p_master_1]", nullptr, "[", kPersons},
    {"SELECT f_mna FROM p_master_1 p JOIN 'p_master_1' q ON q.f_cod = p.f_cod", "'p_master_1'",
     "'p_master_1'", nullptr},
    {"SELECT f_mna FROM p_master_1 WHERE length(query_to_xml('select * from p_master_1', true, "
     "false, '')::text) > 0",
     "query_to_xml", "query_to_xml", nullptr},
    {"SELECT table_to_xml('p_master_1', true, false, '') FROM p_master_1", "table_to_xml",
     "table_to_xml", nullptr},
    {"SELECT pg_read_file('/etc/passwd') FROM p_master_1", "pg_read_file", "pg_read_file", nullptr},
    {"SELECT f_mna FROM p_master_1 WHERE f_cod IN (SELECT CAST(name AS INTEGER) FROM "
     "sqlite_master)",
     "sqlite_master", "sqlite_master", nullptr},
    {"SELECT relname FROM pg_class", "pg_class", "pg_class", nullptr},
    {"SELECT table_name FROM information_schema.tables", "information_schema", "information_schema",
     nullptr},
    {"SELECT f_mna FROM main.p_master_1", "main", "main", nullptr},
    {"SELECT f_mna, md5(f_nam) FROM p_master_1", "md5", "md5", nullptr},
    {"SELECT f_mna, load_extension('x') FROM p_master_1", "load_extension", "load_extension",
     nullptr},
    {"SELECT usercode, password FROM al_users", "password", "password", nullptr},
    {"SELECT u.usercode FROM al_users u", "al_users", "al_users", nullptr},
    {"SELECT o.name, o.pass FROM b_orgs o", "pass", "pass", nullptr},
    {"WITH p_master_1 AS (SELECT * FROM b_orgs) SELECT f_mna FROM p_master_1", "WITH", "WITH",
     nullptr},
    {"SELECT f_mna FROM p_master_1 WHERE f_cod IN (TABLE p_master_1)", "TABLE", "TABLE", nullptr},
    {"SELECT f_mna FROM p_master_1; SELECT f_mna FROM p_master_1", ";", ";", nullptr},
    // Nested and joined reads of known tables keep to the region.
    {"SELECT x.f_mna FROM (SELECT f_mna, f_cod FROM p_master_1) x", nullptr, nullptr, kPersons},
    {"SELECT f_mna FROM p_master_1 WHERE f_cod IN (SELECT personnel_id FROM b_significations_head "
     "h WHERE h.personnel_id IS NOT NULL)",
     nullptr, nullptr,
     "SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ? AND f_cod IN (SELECT personnel_id FROM "
     "b_significations_head WHERE region_id = 1301)"},
    {"SELECT p.f_mna, upper(p.f_nam), COALESCE(o.name, '') FROM p_master_1 p, b_orgs o WHERE "
     "o.id = (SELECT MIN(id) FROM b_orgs)",
     nullptr, nullptr, kPersons},
};

} // namespace

TEST_P(DesignerRegionTest, TypedStatementsRunOnlyWhatIsKnownAndKeepToTheRegion)
{
    const foundation::Session s = clerk();
    const int region = foundation::dataRegionOf(a(), s);
    // One of the counts in kTypedCases has 1301 written into its subquery, so the cases hold only
    // for this region.
    ASSERT_EQ(region, 1301);
    const bool pg = GetParam() == Backend::PostgreSQL;
    for (const TypedCase& c : kTypedCases) {
        SCOPED_TRACE(c.sql);
        const char* refused = pg ? c.refusedPg : c.refusedSqlite;
        reports::TypedStatement kept;
        QString message;
        // The message stays empty when the statement is accepted. Other exception types are not
        // caught, so they are not mistaken for a refusal.
        try {
            kept = reports::keepSqlToRegion(a(), QString::fromUtf8(c.sql), region);
        } catch (const reports::ReportLayoutError& e) {
            message = e.text();
        }
        if (refused) {
            // The quotation marks are part of the comparison: a message naming «password» does not
            // contain «pass», so a refusal for the wrong word is noticed.
            EXPECT_TRUE(message.contains(QStringLiteral("«") + QString::fromUtf8(refused) +
                                         QStringLiteral("»")))
                << message.toStdString();
            continue;
        }
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
        const db::Rows rows = a().query(kept.sql, kept.values);
        // The count alone could match by chance with rows of another region, so the loop below
        // also checks the first column of each row. That is why the statements that run must
        // select f_mna first.
        EXPECT_EQ(rows.size(), count(QString::fromUtf8(c.ofRegion), {region}));
        for (int i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows.value(i, 0).toInt(), region);
    }
    // The demo's stored templates still run for the clerk.
    const db::Rows items = a().query(
        QStringLiteral("SELECT item_id FROM rb_item WHERE template IS NOT NULL ORDER BY item_id"));
    // Keeps the loop from passing on an empty list of templates.
    ASSERT_GT(items.size(), 0);
    for (int i = 0; i < items.size(); ++i) {
        const reports::ReportLayout layout =
            reports::loadStoredTemplate(a(), items.value(i, 0).toInt());
        QString message;
        try {
            // The template's statement is built for the clerk's region and then run. Its rows are
            // not compared; the point is that the rules tested above do not refuse the reports
            // already stored.
            const reports::TypedStatement kept = reports::layoutStatement(a(), layout.data, region);
            a().query(kept.sql, kept.values);
        } catch (const reports::ReportLayoutError& e) {
            message = e.text();
        }
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    }
    // The administrator's statement reads every region, as it did.
    const foundation::Session boss = admin();
    // Only the SQL is passed on, without bound values, so this also expects the administrator's
    // statement to carry no parameter for a region. The row count must be that of the whole table.
    EXPECT_EQ(
        a().query(reports::keepSqlToRegion(a(), QStringLiteral("SELECT f_mna FROM p_master_1"),
                                           foundation::dataRegionOf(a(), boss), boss.IsAdmin)
                      .sql)
            .size(),
        count(QStringLiteral("SELECT COUNT(*) FROM p_master_1")));
}
