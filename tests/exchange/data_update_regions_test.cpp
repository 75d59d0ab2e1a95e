// The data update and the teaching-fee list as the region's user and the administrator run them,
// with rows planted at the real site: a region's own rows are updated whatever their own region
// column says, a session of every region moves a row between regions and a region's never does.
#include "core/abort.h"
#include "core/inbound_gate.h"
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/haghtadris.h"
#include "exchange/site/haghtadris_form.h"
#include "exchange/site/sync_data_form.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/sync_schemas.h"
#include "shell/region_clerk.h"
#include "support/data_update_run.h"
#include "support/modal_answers.h"
#include "support/receive_schema.h"
#include "support/region_leaks.h"
#include "support/row_texts.h"
#include "support/site_rows.h"
#include "support/site_server.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using exchange::SyncSchema;

namespace
{

class DataUpdateRegionsTest : public rztest::WithSiteServer<rztest::RegionClerkTest>
{
protected:
    // The user of region 1302 who holds the data update (43) and the head-office schema editor.
    foundation::Session regionUser()
    {
        addRegionUser(QStringLiteral("بروز رساني"), QStringLiteral("code IN (43, 152)"));
        foundation::Session s = login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
        EXPECT_EQ(foundation::dataRegionOf(a(), s), 1302);
        return s;
    }
    QVariant fieldOf(const QString& table, const QString& field)
    {
        return a().scalar(QStringLiteral("SELECT f.id FROM al_fields f JOIN al_tables t ON t.id = "
                                         "f.table_id WHERE t.table_name = ? AND f.field_name = ?"),
                          {table, field});
    }
    // A head-office receive schema over `table`, updating or inserting by `key`.
    int storeSchema(const QString& table, const QString& key, const QString& condition,
                    int importType = 2)
    {
        return rztest::storeReceiveSchema(a(), table, key, condition, importType);
    }
    // Runs every listed schema in the data window as `s`, answering its questions.
    QString runDataUpdate(const foundation::Session& s, const QStringList& answers = {},
                          QStringList* asked = nullptr)
    {
        return rztest::runDataUpdate(a(), s, answers, asked);
    }
    QVariant local(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values);
    }
    // The site's copy of a local row of `table` (every column the site has), `more` applied.
    void copyToSite(const QString& table, const QString& key, qint64 id, const QString& more = {},
                    const QVariantList& values = {})
    {
        rztest::copyRowToSite(a(), site(), table, key, id, more, values);
    }
};
RZ_INSTANTIATE_DB_TEST(DataUpdateRegionsTest);

} // namespace

// A letter line of the region whose own region column is empty (as the program writes them) is
// the region's by its letter: its data update updates it as it adds a new line; a line whose
// column names the region but whose letter is another region's is not written.
TEST_P(DataUpdateRegionsTest, ARegionsOwnLetterLineIsUpdatedByItsLetter)
{
    const foundation::Session s = regionUser();
    const qint64 own =
        local(QStringLiteral("SELECT MIN(d.id) FROM b_significations_detail d JOIN "
                             "b_significations_head h ON h.id = d.hid WHERE h.region_id = 1302"))
            .toLongLong();
    const qint64 other =
        local(QStringLiteral("SELECT MIN(d.id) FROM b_significations_detail d JOIN "
                             "b_significations_head h ON h.id = d.hid WHERE h.region_id = 1301"))
            .toLongLong();
    ASSERT_GT(own, 0);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(
        local(QStringLiteral("SELECT region_id FROM b_significations_detail WHERE id = ?"), {own})
            .isNull());
    const qint64 added = 99000001;
    copyToSite(QStringLiteral("b_significations_detail"), QStringLiteral("id"), own,
               QStringLiteral("hours = 17"));
    site().exec(
        QStringLiteral("INSERT INTO b_significations_detail (id, hid, org_id, hours) "
                       "SELECT ?, hid, org_id, 3 FROM b_significations_detail WHERE id = ?"),
        {added, own});
    // Another region's line named the region's by its column.
    copyToSite(QStringLiteral("b_significations_detail"), QStringLiteral("id"), other,
               QStringLiteral("hours = 19, region_id = 1302"));
    // The region's line whose column names another region.
    const qint64 marked = 99000002;
    site().exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, org_id, hours, "
                               "region_id) SELECT ?, hid, org_id, 4, 1301 FROM "
                               "b_significations_detail WHERE id = ?"),
                {marked, own});
    storeSchema(
        QStringLiteral("b_significations_detail"), QStringLiteral("id"),
        QStringLiteral("F.id IN (%1, %2, %3, %4)").arg(own).arg(added).arg(other).arg(marked));
    const auto before = rztest::regionDigest(a(), 1301);

    const QString log = runDataUpdate(s);

    EXPECT_EQ(rztest::regionDigest(a(), 1301), before) << log.toStdString();
    EXPECT_EQ(local(QStringLiteral("SELECT hours FROM b_significations_detail WHERE id = ?"), {own})
                  .toInt(),
              17)
        << log.toStdString();
    EXPECT_EQ(
        local(QStringLiteral("SELECT hours FROM b_significations_detail WHERE id = ?"), {added})
            .toInt(),
        3);
    EXPECT_EQ(
        local(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE id = ?"), {marked})
            .toInt(),
        0);
    EXPECT_TRUE(log.contains(QStringLiteral("2 سطر از منطقه ديگر بود و ثبت نشد")))
        << log.toStdString();
}

// The administrator's data update moves a person between regions, as the head office did; the
// region's user never moves one, his own to another region or another's to his.
TEST_P(DataUpdateRegionsTest, OnlyASessionOfEveryRegionMovesARow)
{
    storeSchema(QStringLiteral("p_master_1"), QStringLiteral("f_cod"),
                QStringLiteral("F.f_cod IN (1001, 1002, 1003)"));
    copyToSite(QStringLiteral("p_master_1"), QStringLiteral("f_cod"), 1001,
               QStringLiteral("f_mna = 1302"));
    copyToSite(QStringLiteral("p_master_1"), QStringLiteral("f_cod"), 1002);
    copyToSite(QStringLiteral("p_master_1"), QStringLiteral("f_cod"), 1003,
               QStringLiteral("f_mna = 1301"));
    const auto regionOf = [&](qint64 code) {
        return local(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {code})
            .toInt();
    };

    const foundation::Session clerk2 = regionUser();
    QString log = runDataUpdate(clerk2);
    EXPECT_EQ(regionOf(1001), 1301) << log.toStdString();
    EXPECT_EQ(regionOf(1003), 1302) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("از منطقه ديگر بود"))) << log.toStdString();

    a().exec(QStringLiteral("DELETE FROM al_sync_schema_logs"));
    const foundation::Session head = admin();
    ASSERT_EQ(foundation::dataRegionOf(a(), head), 0);
    log = runDataUpdate(head);
    EXPECT_EQ(regionOf(1001), 1302) << log.toStdString();
    EXPECT_EQ(regionOf(1003), 1301) << log.toStdString();
    EXPECT_EQ(regionOf(1002), 1301) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("از منطقه ديگر بود"))) << log.toStdString();
}

// The administrator's refresh of the province's free teaching-fee staff: rows the site brings
// back are replaced, not counted as removed; only a row the site no longer holds is asked about.
TEST_P(DataUpdateRegionsTest, TheHaghtadRefreshAsksOnlyAboutRowsThatDoNotComeBack)
{
    foundation::Session head = admin();
    head.YearId = 18;
    head.StateId = 1;
    const auto never = [&](const QString& q) {
        ADD_FAILURE() << q.toStdString();
        return true;
    };
    QStringList log;
    // The first refresh fills the list.
    ASSERT_EQ(exchange::refreshHaghtad(a(), head, &log, {}, never), exchange::ListRefresh::Done)
        << log.join(u'\n').toStdString();
    const QStringList first =
        rztest::rowTexts(a(), QStringLiteral("SELECT id, personnel_id FROM b_haghtad ORDER BY id"));
    ASSERT_FALSE(first.isEmpty());
    // The same rows again: nothing to ask.
    log.clear();
    EXPECT_EQ(exchange::refreshHaghtad(a(), head, &log, {}, never), exchange::ListRefresh::Done)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(rztest::rowTexts(a(), QStringLiteral("SELECT id, personnel_id FROM b_haghtad ORDER "
                                                   "BY id")),
              first);
    // The window asks its one question and says the list came: nothing about rows removed.
    {
        exchange::TfrmReciveHaghTadris form(a(), head);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.show();
        form.tabs->setCurrentIndex(1);
        rztest::ModalAnswers modal(a());
        QTest::mouseClick(form.btnHaghtad, Qt::LeftButton);
        ASSERT_EQ(modal.messages().size(), 2) << modal.messages().join(u'\n').toStdString();
        EXPECT_TRUE(modal.messages()[0].contains(QStringLiteral("جايگزين مي شود")));
        EXPECT_EQ(modal.messages()[1], QStringLiteral("عمليات با موفقيت به پايان رسيد"));
        EXPECT_EQ(modal.maxOpenTransactions(), 0);
    }
    EXPECT_EQ(rztest::rowTexts(a(), QStringLiteral("SELECT id, personnel_id FROM b_haghtad ORDER "
                                                   "BY id")),
              first);
    // One row more here that the site does not hold: asked about, named by its count.
    a().exec(QStringLiteral("INSERT INTO b_haghtad (id, region_id, personnel_id) VALUES (99, 1301, "
                            "9)"));
    QStringList asked;
    log.clear();
    EXPECT_EQ(exchange::refreshHaghtad(a(), head, &log, {},
                                       [&](const QString& q) {
                                           asked << q;
                                           return false;
                                       }),
              exchange::ListRefresh::Done);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral(" 1 رديف"))) << asked[0].toStdString();
}

// Every schema records who saved it; those saved before count as the administrator's. A region's
// user changes and deletes only his region's schemas, in the editor as through its writes; the
// administrator changes every schema.
TEST_P(DataUpdateRegionsTest, ARegionsUserChangesOnlyHisRegionsSchemas)
{
    EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM al_fields f JOIN al_tables t ON t.id = "
                                   "f.table_id WHERE t.table_name = 'al_sync_schemas' AND "
                                   "f.field_name IN ('saved_by', 'saved_region')"))
                  .toInt(),
              2);
    const int head = storeSchema(QStringLiteral("p_master_1"), QStringLiteral("f_cod"),
                                 QStringLiteral("F.f_cod > 0"));
    EXPECT_EQ(exchange::loadSyncSchema(a(), head).savedRegion, 0);
    EXPECT_TRUE(exchange::loadSyncSchema(a(), head).savedBy.isNull());
    const int other = storeSchema(QStringLiteral("p_master_1"), QStringLiteral("f_cod"),
                                  QStringLiteral("F.f_mna = 1301"));
    a().exec(QStringLiteral("UPDATE al_sync_schemas SET saved_region = 1301 WHERE id = ?"),
             {other});
    const foundation::Session s = regionUser();
    const QString before = rztest::rowTexts(a(), QStringLiteral("SELECT * FROM al_sync_schemas "
                                                                "ORDER BY id"))
                               .join(u'\n');

    for (int id : {head, other}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(exchange::syncSchemaEditRefusal(a(), s, id).isEmpty());
        SyncSchema changed = exchange::loadSyncSchema(a(), id);
        changed.whereSql = QStringLiteral("F.f_cod > 1");
        EXPECT_THROW(exchange::saveSyncSchema(a(), s, changed), Abort);
        EXPECT_THROW(exchange::deleteSyncSchema(a(), s, id), Abort);
        EXPECT_THROW(
            exchange::addSyncSchemaField(
                a(), s, id, fieldOf(QStringLiteral("p_master_1"), QStringLiteral("f_nam")).toInt()),
            Abort);
    }
    EXPECT_EQ(rztest::rowTexts(a(), QStringLiteral("SELECT * FROM al_sync_schemas ORDER BY id"))
                  .join(u'\n'),
              before);

    // In the editor: the administrator's schema is not saved, and the user is told why.
    {
        orgs::TFrmSyncSchema editor(a(), s);
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        editor.OpenSchemas(1);
        int row = -1;
        for (int i = 0; i < editor.grdSchemas->rowCount(); ++i) {
            editor.selectSchema(i);
            if (editor.current().id == head) row = i;
        }
        ASSERT_GE(row, 0);
        editor.selectSchema(row);
        editor.edtName->setText(QStringLiteral("x"));
        rztest::ModalAnswers modal(a());
        EXPECT_FALSE(editor.saveSchema());
        ASSERT_EQ(modal.messages().size(), 1);
        EXPECT_TRUE(modal.messages()[0].contains(QStringLiteral("مدير سيستم")))
            << modal.messages()[0].toStdString();
        // Nor deleted: the refusal comes before the question.
        editor.deleteSchema();
        ASSERT_EQ(modal.messages().size(), 2);
        EXPECT_TRUE(modal.messages()[1].contains(QStringLiteral("مدير سيستم")))
            << modal.messages()[1].toStdString();
    }
    EXPECT_EQ(exchange::loadSyncSchema(a(), head).name, QStringLiteral("p_master_1"));

    // His own schema is his: saved with his user and region, changed and deleted by him.
    SyncSchema own = exchange::loadSyncSchema(a(), head);
    own.id = 0;
    own.whereSql = QStringLiteral("F.f_cod > 5");
    const int mine = exchange::saveSyncSchema(a(), s, own);
    EXPECT_EQ(exchange::loadSyncSchema(a(), mine).savedRegion, 1302);
    EXPECT_EQ(exchange::loadSyncSchema(a(), mine).savedBy.toInt(), 78);
    EXPECT_TRUE(exchange::syncSchemaEditRefusal(a(), s, mine).isEmpty());
    own.whereSql = QStringLiteral("F.f_cod > 6");
    EXPECT_NO_THROW(exchange::saveSyncSchema(a(), s, own));
    // The administrator changes every schema; saved by him, it is his.
    const foundation::Session adm = admin();
    EXPECT_TRUE(exchange::syncSchemaEditRefusal(a(), adm, other).isEmpty());
    SyncSchema taken = exchange::loadSyncSchema(a(), other);
    EXPECT_NO_THROW(exchange::saveSyncSchema(a(), adm, taken));
    EXPECT_EQ(exchange::loadSyncSchema(a(), other).savedRegion, 0);
    EXPECT_NO_THROW(exchange::deleteSyncSchema(a(), s, mine));
    EXPECT_TRUE(exchange::loadSyncSchema(a(), mine).id == 0);
}

// A schema the region's user saved runs with his region's reach, whoever runs it: the
// administrator's data update shows whose schema it is and its condition, and writes none of
// another region's persons through it.
TEST_P(DataUpdateRegionsTest, ARegionsSchemaRunsWithTheRegionsReach)
{
    const foundation::Session s = regionUser();
    SyncSchema schema;
    schema.name = QStringLiteral("persons");
    schema.tableId = tableId(QStringLiteral("p_master_1"));
    schema.seq = 1;
    schema.runType = 2;
    schema.periodType = 1;
    schema.periodCount = 1;
    schema.importType = 2;
    schema.starFields = true;
    schema.whereSql = QStringLiteral("F.f_cod IN (1001, 96302)");
    schema.masterField[0] = fieldOf(QStringLiteral("p_master_1"), QStringLiteral("f_cod"));
    ASSERT_TRUE(exchange::prepareSyncSchema(schema, 1, 0).isEmpty());
    exchange::saveSyncSchema(a(), s, schema);
    copyToSite(QStringLiteral("p_master_1"), QStringLiteral("f_cod"), 1001,
               QStringLiteral("f_nam = 'renamed'"));
    site().exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod = 96302"));
    site().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (96302, "
                               "'new', 1302)"));
    const auto before = rztest::regionDigest(a(), 1301);

    const foundation::Session head = admin();
    orgs::TFrmSyncData form(a(), head);
    form.OpenOverdueSchemas();
    form.show();
    ASSERT_EQ(form.grdSchemas->rowCount(), 1);
    EXPECT_EQ(form.grdSchemas->item(0, 5)->text(), QStringLiteral("كاربر ناحيه دو - منطقه 1302"));
    EXPECT_EQ(form.grdSchemas->item(0, 6)->text(), QStringLiteral("F.f_cod IN (1001, 96302)"));
    form.selectAll(true);
    rztest::ModalAnswers modal(a());
    form.runSelected();
    const QString log = form.mmoLog->toPlainText();
    EXPECT_EQ(rztest::regionDigest(a(), 1301), before) << log.toStdString();
    EXPECT_NE(local(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = 1001")).toString(),
              QStringLiteral("renamed"));
    EXPECT_EQ(local(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = 96302")).toString(),
              QStringLiteral("new"));
    EXPECT_TRUE(log.contains(QStringLiteral("1 سطر از منطقه ديگر بود و ثبت نشد")))
        << log.toStdString();
}
