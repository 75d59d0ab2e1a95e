// Sync schemas, data versions and the run of headquarters schemas: rules, storage on both
// backends, and the windows on real widgets against the real site server.
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_data_form.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/sync_schemas.h"
#include "exchange/site/sync_versions_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/modal_answers.h"
#include "support/row_texts.h"
#include "support/site_server.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// A schema that passes the rules at every level with no columns chosen. The tests change one or
// two values from here, so a refusal can be put down to that change.
SyncSchema validSchema()
{
    SyncSchema s;
    s.tableId = 1;
    s.startup = false;
    s.periodType = 2;
    s.periodCount = 3;
    s.importType = 1;
    s.targetType = 2;
    return s;
}

} // namespace

TEST(SyncSchemaRules, RefusalsInOrderAndWhatTheSaveFixes)
{
    // One row per rule: change spoils the valid schema, type is the level (1 headquarters, 2
    // province, 3 regions) and fields is the number of chosen columns. An empty refusal means the
    // schema must be accepted.
    struct Case {
        const char* what;
        std::function<void(SyncSchema&)> change;
        int type;
        int fields;
        QString refusal;
    };
    const QString period = QStringLiteral("دوره زماني بروز رساني را مشخص كنيد");
    const QString target = QStringLiteral("نوع پايگاه داده مقصد را مشخص كنيد");
    const QString import = QStringLiteral("نوع بروز رساني داده ها را مشخص كنيد");
    const QString fields = QStringLiteral("فيلدهايي كه بايد در بروزرساني شركت كنند را مشخص كنيد");
    const Case cases[] = {
        {"valid", [](SyncSchema&) {}, 3, 0, {}},
        {"no period type", [](SyncSchema& s) { s.periodType = {}; }, 1, 0, period},
        {"no period count", [](SyncSchema& s) { s.periodCount = {}; }, 1, 0, period},
        {"startup needs no period",
         [](SyncSchema& s) {
             // A schema run at start has no use for a period, so both period values may be
             // missing.
             s.startup = true;
             s.periodType = {};
             s.periodCount = {};
         },
         2,
         0,
         {}},
        {"regions need a target", [](SyncSchema& s) { s.targetType = {}; }, 3, 0, target},
        {"headquarters need none", [](SyncSchema& s) { s.targetType = {}; }, 1, 0, {}},
        {"import type", [](SyncSchema& s) { s.importType = {}; }, 3, 0, import},
        {"period before import type",
         [](SyncSchema& s) {
             // Two faults at once: the period message is expected, which pins the period check
             // ahead of the import type check.
             s.importType = {};
             s.periodCount = {};
         },
         3, 0, period},
        {"columns without a field", [](SyncSchema& s) { s.starFields = false; }, 2, 0, fields},
        {"columns with a field", [](SyncSchema& s) { s.starFields = false; }, 2, 1, {}},
    };
    for (const Case& c : cases) {
        SyncSchema s = validSchema();
        // Wrong on purpose. An accepted schema must come back with importExport 1 and the level it
        // was prepared for, so 2 and 9 show that the values are overwritten and not merely left as
        // they were.
        s.importExport = 2;
        s.schemaType = 9;
        c.change(s);
        // The column count matters once starFields is off: with 0 columns the schema is refused,
        // with 1 it passes. The other rows pass 0 and rely on starFields being on by default.
        EXPECT_EQ(prepareSyncSchema(s, c.type, c.fields), c.refusal) << c.what;
        // What a refused schema holds afterwards is not part of the rules, so it isn't looked at.
        if (!c.refusal.isEmpty()) continue;
        EXPECT_EQ(s.importExport, 1) << c.what;
        EXPECT_EQ(s.schemaType, c.type) << c.what;
        // Headquarters and province schemas always come from the headquarters.
        if (c.type != 3)
            EXPECT_EQ(s.targetType.toInt(), 1) << c.what;
        else
            EXPECT_EQ(s.targetType.toInt(), 2) << c.what;
    }
}

// Quoted text becomes a ? with its value set aside, while bare numbers stay in the text. 'O''Neil'
// gives the value O'Neil, and the N of N'...' goes with its literal. A comment leaves one blank,
// hence the three blanks before "and" in the second case; at the end of the condition it is
// trimmed. A second statement, a $1 marker, an unclosed comment or quote, an E'' literal and a
// double-quoted name are each refused.
TEST(SyncSchemaCondition, ValuesAreTakenOutAndCommentsDropped)
{
    struct Case {
        QString stored;
        QString text;
        QVariantList values;
        bool refused;
    } cases[] = {
        {QStringLiteral("F.sex_id = 1 /*مرد*/"), QStringLiteral("F.sex_id = 1"), {}, false},
        {QStringLiteral("F.name = 'O''Neil' /*نام*/ and F.region_id = 1301"),
         QStringLiteral("F.name = ?   and F.region_id = 1301"),
         {QStringLiteral("O'Neil")},
         false},
        {QStringLiteral("F.name like N'%علي%'"),
         QStringLiteral("F.name like ?"),
         {QStringLiteral("%علي%")},
         false},
        {QStringLiteral("F.id = 1; delete from b_orgs"), {}, {}, true},
        {QStringLiteral("F.id = $1"), {}, {}, true},
        {QStringLiteral("F.id = 1 /* open"), {}, {}, true},
        {QStringLiteral("F.name = 'open"), {}, {}, true},
        {QStringLiteral("F.name = E'a\\'b'"), {}, {}, true},
        {QStringLiteral("\"F\".id = 1"), {}, {}, true},
    };
    for (const Case& c : cases) {
        QString error;
        const SyncWhere w = syncWhereFromCondition(c.stored, &error);
        // The error text is the sign of refusal: it must be filled for a refused condition and
        // stay empty for an accepted one.
        EXPECT_EQ(!error.isEmpty(), c.refused) << c.stored.toStdString();
        if (c.refused) continue;
        EXPECT_EQ(w.text, c.text) << c.stored.toStdString();
        EXPECT_EQ(w.values, c.values) << c.stored.toStdString();
        EXPECT_TRUE(w.check().isEmpty());
    }
}

namespace
{

class SyncSchemaDbTest : public rztest::DbTest
{
protected:
    int tableId(const QString& name)
    {
        return a()
            .scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = ?"), {name})
            .toInt();
    }
    // A field name such as id or name can belong to many tables, so the lookup goes by table and
    // field together.
    int fieldId(const QString& table, const QString& field)
    {
        return a()
            .scalar(QStringLiteral(
                        "SELECT f.id FROM al_fields f JOIN al_tables t ON t.id = f.table_id WHERE "
                        "t.table_name = ? AND f.field_name = ?"),
                    {table, field})
            .toInt();
    }
    // Left at its defaults here; SyncDataTest fills in the region, year and user that its runs
    // need.
    foundation::Session m_session;
};
RZ_INSTANTIATE_DB_TEST(SyncSchemaDbTest);

} // namespace

TEST_P(SyncSchemaDbTest, SavedSchemaReadsBackAndDeletesWithItsColumns)
{
    SyncSchema s = validSchema();
    s.name = QStringLiteral("واحدها");
    s.tableId = tableId(QStringLiteral("b_orgs"));
    s.seq = 4;
    s.runType = 2;
    s.forceDate = QDateTime(QDate(2026, 3, 21), QTime(0, 0));
    s.whereSql = QStringLiteral("F.region_id = 1301");
    s.whereTitle = QStringLiteral("منطقه = 1301");
    s.masterField[0] = fieldId(QStringLiteral("b_orgs"), QStringLiteral("id"));
    // Key 1 is skipped on purpose, so that the gap between keys 0 and 2 can be followed through
    // the save and the load.
    s.masterField[2] = fieldId(QStringLiteral("b_orgs"), QStringLiteral("name"));
    ASSERT_TRUE(prepareSyncSchema(s, 3, 0).isEmpty());
    const int id = saveSyncSchema(a(), s);
    EXPECT_GT(id, 0);
    // Stays in the table while the first is deleted. It is saved without prepareSyncSchema, and
    // the last check of this test finds it at level 1.
    SyncSchema second = validSchema();
    second.tableId = s.tableId;
    EXPECT_NE(saveSyncSchema(a(), second), id);

    const SyncSchema back = loadSyncSchema(a(), id);
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.seq.toInt(), 4);
    EXPECT_EQ(back.schemaType, 3);
    EXPECT_EQ(back.targetType.toInt(), 2);
    EXPECT_EQ(back.forceDate.toDateTime().date(), QDate(2026, 3, 21));
    EXPECT_TRUE(back.masterField[1].isNull());
    EXPECT_EQ(back.whereTitle, s.whereTitle);
    // An unset key in the middle keeps its place, empty.
    EXPECT_EQ(syncSchemaKeys(a(), back), QStringList({"id", "", "name"}));

    // Adding the same column twice must leave one row, so a repeated click in the window does no
    // harm.
    addSyncSchemaField(a(), id, fieldId(QStringLiteral("b_orgs"), QStringLiteral("name")));
    addSyncSchemaField(a(), id, fieldId(QStringLiteral("b_orgs"), QStringLiteral("name")));
    EXPECT_EQ(syncSchemaFields(a(), id).size(), 1);
    // Written by hand because no run takes place here; without it the check that the logs go with
    // the schema would pass on an empty table.
    a().exec(
        QStringLiteral("INSERT INTO al_sync_schema_logs (schema_id, terminated) VALUES (?, 1)"),
        {id});
    deleteSyncSchema(a(), id);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_sync_schema_fields WHERE schema_id = ?"),
                   {id})
            .toInt(),
        0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_sync_schema_logs WHERE schema_id = ?"),
                   {id})
            .toInt(),
        0);
    // The deleted schema was the one at level 3, so that list is empty, while the schema at level
    // 1 is untouched.
    EXPECT_EQ(loadSyncSchemas(a(), 3).size(), 0);
    EXPECT_EQ(loadSyncSchemas(a(), 1).size(), 1);
}

// Walks one schema through its refusals in the order the rules are checked, lifting one cause at a
// time, then saves it with all columns and again with chosen ones.
TEST_P(SyncSchemaDbTest, SchemaWindowKeepsTheRulesOfItsLevel)
{
    orgs::TFrmSyncSchema form(a(), m_session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenSchemas(1);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("تنظيم بروز رساني براي ستاد"));
    EXPECT_EQ(form.cmbRunType->count(), 2); // no versions at the headquarters
    // The target isn't asked for here because preparing a headquarters schema sets it to 1
    // whatever was chosen.
    EXPECT_FALSE(form.cmbTarget->isVisible());

    form.newSchema();
    form.cmbTable->setCurrentIndex(form.cmbTable->findData(tableId(QStringLiteral("b_orgs"))));
    form.cmbRunType->setCurrentIndex(form.cmbRunType->findData(2));
    EXPECT_TRUE(form.grpPeriod->isVisible());
    form.cmbImportType->setCurrentIndex(0);
    // Index -1 clears the choice, so the period type reaches the rules as missing.
    form.cmbPeriodType->setCurrentIndex(-1);
    QString shown;
    // The answer is arranged before the call that raises the message, since that call doesn't come
    // back until the message is closed. The text is read afterwards.
    answerMessage(&shown);
    EXPECT_FALSE(form.saveSchema());
    EXPECT_EQ(shown, QStringLiteral("دوره زماني بروز رساني را مشخص كنيد"));

    // Columns of an unsaved schema cannot be chosen.
    form.chkStarFields->setChecked(false);
    EXPECT_TRUE(form.grpFields->isVisible());
    answerMessage(&shown);
    // A chosen column is stored under its schema's id, and a schema has none until its first save.
    form.addField();
    EXPECT_EQ(shown, QStringLiteral("ابتدا شماي بروز رساني را ذخيره كنيد "));
    answerMessage(&shown);
    EXPECT_FALSE(form.saveSchema());
    // Now the columns are missing as well, yet the period is still the first thing reported.
    EXPECT_EQ(shown, QStringLiteral("دوره زماني بروز رساني را مشخص كنيد"));
    // Run at start lifts the need for a period, so the next refusal is the one about the columns.
    form.chkStartup->setChecked(true);
    answerMessage(&shown);
    EXPECT_FALSE(form.saveSchema());
    EXPECT_EQ(shown, QStringLiteral("فيلدهايي كه بايد در بروزرساني شركت كنند را مشخص كنيد"));

    form.chkStarFields->setChecked(true);
    ASSERT_TRUE(form.saveSchema());
    const int id = form.current().id;
    EXPECT_GT(id, 0);
    EXPECT_EQ(form.grdSchemas->rowCount(), 1);
    // The window offered no target, so the stored 1 comes from the preparation.
    EXPECT_EQ(loadSyncSchema(a(), id).targetType.toInt(), 1);

    // Now its columns may be chosen, and the schema saved without all columns.
    form.chkStarFields->setChecked(false);
    form.cmbField->setCurrentIndex(
        form.cmbField->findData(fieldId(QStringLiteral("b_orgs"), QStringLiteral("name"))));
    form.addField();
    EXPECT_EQ(form.lstFields->count(), 1);
    // The same save was refused above with no column; one chosen column is enough.
    ASSERT_TRUE(form.saveSchema());
    EXPECT_FALSE(loadSyncSchema(a(), id).starFields);

    // Another level does not list it; the regions' window asks for the target.
    form.OpenSchemas(3);
    EXPECT_EQ(form.grdSchemas->rowCount(), 0);
    // One more than at the headquarters: here the run by versions is offered too.
    EXPECT_EQ(form.cmbRunType->count(), 3);
    EXPECT_TRUE(form.cmbTarget->isVisible());
}

TEST_P(SyncSchemaDbTest, VersionListsMoveTablesBetweenThem)
{
    const int orgs = tableId(QStringLiteral("b_orgs"));
    const int regions = tableId(QStringLiteral("b_regions"));
    // Run type 1 ties a schema to versions. These two must be offered in the version window, and
    // the periodic one saved after them, with run type 2, must not.
    for (int table : {orgs, regions}) {
        SyncSchema s = validSchema();
        s.tableId = table;
        s.runType = 1;
        ASSERT_TRUE(prepareSyncSchema(s, 2, 0).isEmpty());
        saveSyncSchema(a(), s);
    }
    SyncSchema periodic = validSchema();
    periodic.tableId = tableId(QStringLiteral("al_sections"));
    periodic.runType = 2;
    ASSERT_TRUE(prepareSyncSchema(periodic, 2, 0).isEmpty());
    saveSyncSchema(a(), periodic);

    orgs::TFrmSyncVersions form(a(), m_session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenSyncVersions();
    form.show();
    // Tables are chosen for a version, so nothing can be added until one exists.
    EXPECT_FALSE(form.btnAdd->isEnabled());
    form.edtName->setText(QStringLiteral("نسخه اول"));
    form.edtDate->setText(QStringLiteral("1405/01/15"));
    ASSERT_TRUE(form.insertVersion());
    ASSERT_GT(form.currentVersion(), 0);
    // Only versioned schemas' tables are offered.
    EXPECT_EQ(form.lstRemaining->count(), 2);
    EXPECT_TRUE(form.btnAdd->isEnabled());
    EXPECT_FALSE(form.btnRemove->isEnabled());

    // Moves the second table first, so that the single move works on the current row and not just
    // on the top one.
    form.lstRemaining->setCurrentRow(1);
    form.addOne();
    EXPECT_EQ(form.lstRemaining->count(), 1);
    EXPECT_EQ(form.grdChosen->rowCount(), 1);
    form.addAll();
    EXPECT_EQ(form.lstRemaining->count(), 0);
    // The button follows the list: with nothing left to move it is off.
    EXPECT_FALSE(form.btnAddAll->isEnabled());
    const QList<SyncVersionTable> chosen = chosenVersionTables(a(), form.currentVersion());
    ASSERT_EQ(chosen.size(), 2);
    // The tables are numbered from 1 within the version, without gaps, whether they came one at a
    // time or all together.
    EXPECT_EQ(chosen[0].seq.toInt(), 1);
    EXPECT_EQ(chosen[1].seq.toInt(), 2);

    // removeOne takes the current row of the grid, so one has to be set first.
    form.grdChosen->setCurrentCell(0, 1);
    form.removeOne();
    EXPECT_EQ(form.grdChosen->rowCount(), 1);
    form.removeAll();
    EXPECT_EQ(form.grdChosen->rowCount(), 0);
    // Removing a table from the version offers it again, so both are back in the list.
    EXPECT_EQ(form.lstRemaining->count(), 2);

    // A date that is no Jalali date is refused and nothing changes.
    QString shown;
    // Month 13 doesn't exist. The stored date must remain the one from 1405/01/15: the year 1405
    // begins on 21 March 2026, and 14 days later is 4 April.
    form.edtDate->setText(QStringLiteral("1405/13/01"));
    answerMessage(&shown);
    EXPECT_FALSE(form.updateVersion());
    EXPECT_EQ(shown, QStringLiteral("تاريخ نسخه درست نيست"));
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT verdate FROM al_sync_versions")).toDateTime().date(),
        QDate(2026, 4, 4));
}

namespace
{

// The data window against the real site server.
class SyncDataTest : public rztest::WithSiteServer<SyncSchemaDbTest>
{
protected:
    void SetUp() override
    {
        WithSiteServer<SyncSchemaDbTest>::SetUp();
        // The base SetUp may have skipped or failed without leaving this function, and a() is
        // needed below.
        if (HasFatalFailure() || IsSkipped()) return;
        m_session.RegionId = rztest::demo::kRegion;
        m_session.YearId = rztest::demo::kYear;
        m_session.UserCode = QStringLiteral("admin");
        m_session.a = &a();
    }
};
RZ_INSTANTIATE_DB_TEST(SyncDataTest);

} // namespace

// Three schemas are saved: one that works, one whose table is unknown and one run at start. The
// run must bring the first, mark the second as failed without stopping for it, and leave the third
// out of the list.
TEST_P(SyncDataTest, RunsTheTickedSchemasAndMarksAFailedOne)
{
    // Units 970001 and 970002 belong to region 1301 and 970003 to region 1302, so a condition on
    // 1301 must bring exactly two.
    for (int i = 0; i < 3; ++i)
        m_siteDb->exec(
            QStringLiteral(
                "INSERT INTO b_orgs (id, name, region_id, state_id, section_id, organ_type_id, "
                "org_types_id, active, tajzie) VALUES (?, ?, ?, 1, 1, 1, 1, 1, 0)"),
            {970001 + i, QStringLiteral("واحد سايت %1").arg(i), i == 2 ? 1302 : 1301});
    SyncSchema units = validSchema();
    units.tableId = tableId(QStringLiteral("b_orgs"));
    units.seq = 1;
    units.importType = 2;
    units.masterField[0] = fieldId(QStringLiteral("b_orgs"), QStringLiteral("id"));
    // The name part keeps other units of region 1301 on the site out of the count. The quoted
    // value and the trailing comment also send a condition of the kind the formula editor stores
    // through the parser.
    units.whereSql = QStringLiteral("F.region_id = 1301 and F.name like N'واحد سايت%' /*منطقه*/");
    ASSERT_TRUE(prepareSyncSchema(units, 1, 0).isEmpty());
    saveSyncSchema(a(), units);
    // A schema whose table the dictionary no longer has.
    SyncSchema lost = validSchema();
    lost.tableId = 999999;
    lost.seq = 2;
    ASSERT_TRUE(prepareSyncSchema(lost, 1, 0).isEmpty());
    saveSyncSchema(a(), lost);
    // Run at start: not listed.
    SyncSchema atStart = validSchema();
    atStart.tableId = units.tableId;
    atStart.startup = true;
    ASSERT_TRUE(prepareSyncSchema(atStart, 1, 0).isEmpty());
    saveSyncSchema(a(), atStart);

    orgs::TFrmSyncData form(a(), m_session);
    form.OpenOverdueSchemas();
    form.show();
    ASSERT_EQ(form.grdSchemas->rowCount(), 2);
    EXPECT_FALSE(form.lblWarning->isVisible());

    QString shown;
    // The rows start unticked, so a run now has nothing to do and says so.
    answerMessage(&shown);
    EXPECT_FALSE(form.runSelected());
    EXPECT_EQ(shown, QStringLiteral("جدولي انتخاب نشده است"));

    form.selectAll(true);
    {
        // The schema that cannot run is refused before anything is asked; the one that runs
        // updates by its keys, so no question comes.
        rztest::ModalAnswers answers(a());
        // True although one schema fails: a failed table is reported in the message and in its
        // row, not by the return value.
        EXPECT_TRUE(form.runSelected());
        ASSERT_EQ(answers.messages().size(), 1);
        EXPECT_EQ(answers.messages()[0], QStringLiteral("انتقال 1 جدول انجام نشد"));
        // No message may come up while a transaction is open, as it would stay open, with its
        // locks, until the user answers.
        EXPECT_EQ(answers.maxOpenTransactions(), 0);
    }
    EXPECT_EQ(form.statusOf(0), QStringLiteral("انتقال انجام شد"));
    EXPECT_EQ(form.statusOf(1), QStringLiteral("خطا در انتقال"));
    // 970003 is left out of the two: it is on the site but fails the condition.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id BETWEEN 970001 AND 970003"))
            .toInt(),
        2);
    const QString log = form.mmoLog->toPlainText();
    EXPECT_TRUE(log.endsWith(QStringLiteral("تعداد ركورد منتقل شده : 2"))) << log.toStdString();
    {
        // The log reads right to left, whatever its lines begin with.
        const QTextOption o = form.mmoLog->document()->defaultTextOption();
        EXPECT_EQ(o.textDirection(), Qt::RightToLeft);
        // The alignment can carry a vertical part too, so it is masked off before comparing.
        EXPECT_EQ(o.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        const QTextBlock first = form.mmoLog->document()->firstBlock();
        EXPECT_EQ(first.textDirection(), Qt::RightToLeft) << first.text().toStdString();
    }
    // The refused schema's reason, once, before the runs.
    EXPECT_EQ(log.count(QStringLiteral("جدول شماي بروز رساني در فرهنگ داده ها نيست")), 1)
        << log.toStdString();
    EXPECT_TRUE(log.startsWith(QStringLiteral(" : جدول شماي بروز رساني در فرهنگ داده ها نيست")))
        << log.toStdString();
    // One finished run is logged, that of the units; the refused schema leaves no finished run
    // behind.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_sync_schema_logs WHERE terminated = 1"))
            .toInt(),
        1);
    // A row with a status keeps it: running again finds nothing to run.
    form.selectAll(false);
    EXPECT_EQ(form.grdSchemas->item(0, 0)->checkState(), Qt::Checked);
    answerMessage(&shown);
    EXPECT_FALSE(form.runSelected());
    EXPECT_EQ(shown, QStringLiteral("جدولي انتخاب نشده است"));
}

// A region's user saves, in the schema window, a schema that empties the table and writes it
// anew under a condition naming another region, and runs it in the data window: that region's
// persons stay as they were and the site's rows of it are not written. A schema of that kind
// over a table whose rows keep no region is the administrator's alone, at save and at run.
TEST_P(SyncDataTest, ARegionsSchemaDeletesAndWritesItsRegionsRowsAlone)
{
    // Locally region 1301 has persons 96001 to 96003 and region 1302 has 96101, all named 'local'.
    // The site gets 96001 and 96101 named 'site', so any row written from there can be told by its
    // name.
    for (int i = 0; i < 3; ++i)
        a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (?, 'local', "
                                "1301)"),
                 {96001 + i});
    a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (96101, 'local', "
                            "1302)"));
    // Clears both regions on the site, so that its reply can hold no persons but the two inserted
    // next.
    m_siteDb->exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_mna IN (1301, 1302)"));
    m_siteDb->exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (96001, "
                                  "'site', 1301), (96101, 'site', 1302)"));
    // The user belongs to 1302 while the schema's condition will name 1301. This is set before the
    // windows are made, so both work for this region from the start.
    m_session.RegionId = 1302;
    // The codes above 96000 are this test's own persons, and the fixed order lets two readings be
    // compared as lists.
    const auto persons = [&](int region) {
        return rztest::rowTexts(
            a(),
            QStringLiteral("SELECT f_cod, f_nam FROM p_master_1 WHERE f_mna = ? "
                           "AND f_cod > 96000 ORDER BY f_cod"),
            {region});
    };
    const QStringList of1301 = persons(1301);
    // Makes sure there is something to lose; two empty lists would also compare as equal further
    // down.
    ASSERT_EQ(of1301.size(), 3);

    orgs::TFrmSyncSchema schemas(a(), m_session);
    schemas.setAttribute(Qt::WA_DeleteOnClose, false);
    schemas.OpenSchemas(1);
    schemas.show();
    // Fills in everything the rules ask for at this level: a run by period, with a period type and
    // count, and import type 1, which empties the table and writes it anew.
    const auto newSchema = [&](const QString& table) {
        schemas.newSchema();
        schemas.cmbTable->setCurrentIndex(schemas.cmbTable->findData(tableId(table)));
        schemas.chkStartup->setChecked(false);
        schemas.cmbRunType->setCurrentIndex(schemas.cmbRunType->findData(2));
        schemas.cmbPeriodType->setCurrentIndex(0);
        schemas.spnPeriodCount->setValue(1);
        schemas.cmbImportType->setCurrentIndex(schemas.cmbImportType->findData(1));
    };
    // Tables his runs may not write are not offered.
    EXPECT_EQ(schemas.cmbTable->findData(tableId(QStringLiteral("b_regions"))), -1);
    EXPECT_EQ(schemas.cmbTable->findData(tableId(QStringLiteral("al_tables"))), -1);
    // Over the persons with the condition of region 1301: saved.
    newSchema(QStringLiteral("p_master_1"));
    ASSERT_TRUE(schemas.saveSchema());
    const int id = schemas.current().id;
    // The condition as the formula editor writes it.
    a().exec(QStringLiteral("UPDATE al_sync_schemas SET where_condition_sql = ?, "
                            "where_condition_title = ? WHERE id = ?"),
             {QStringLiteral("F.f_mna = 1301"), QStringLiteral("منطقه = 1301"), id});
    // One saved before by the administrator over the regions' list.
    SyncSchema shared = validSchema();
    // The window doesn't offer this table to him, so the schema is saved through the functions
    // instead. That way the refusal at run time is tested apart from the one at save.
    shared.tableId = tableId(QStringLiteral("b_regions"));
    shared.seq = 9;
    ASSERT_TRUE(prepareSyncSchema(shared, 1, 0).isEmpty());
    saveSyncSchema(a(), shared);
    // Counted before the run, to show afterwards that the refused schema emptied nothing.
    const int regions = a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_regions")).toInt();

    orgs::TFrmSyncData form(a(), m_session);
    form.OpenOverdueSchemas();
    form.show();
    ASSERT_EQ(form.grdSchemas->rowCount(), 2);
    form.selectAll(true);
    {
        rztest::ModalAnswers answers(a());
        EXPECT_TRUE(form.runSelected());
        // The second message is the one checked. value(1) gives an empty string if there is no
        // such message, so the check fails instead of reading past the end of the list.
        EXPECT_EQ(answers.messages().value(1), QStringLiteral("انتقال 1 جدول انجام نشد"));
    }
    // Had the condition decided which rows are replaced, 96001 would now be named 'site' and 96002
    // and 96003 would be gone.
    EXPECT_EQ(persons(1301), of1301);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_regions")).toInt(), regions);
    const QString log = form.mmoLog->toPlainText();
    // The reply held another region's person alone: nothing of the region's is replaced.
    EXPECT_TRUE(log.contains(QStringLiteral("چيزي تغيير نكرد"))) << log.toStdString();
    // The reason given for the schema over the regions' list, which is the one table counted as
    // not done in the message.
    EXPECT_TRUE(log.contains(QStringLiteral("از جداول سيستم است"))) << log.toStdString();
}
