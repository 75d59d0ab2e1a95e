#include "core/inbound_gate.h"
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_data_form.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/sync_schemas.h"
#include "shell/region_clerk.h"
#include "support/data_update_run.h"
#include "support/modal_answers.h"
#include "support/receive_schema.h"
#include "support/region_leaks.h"
#include "support/row_texts.h"
#include "support/site_server.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using exchange::SyncSchema;

namespace
{

// The tables no copy may write, whoever runs it.
const char* const kSystemTables[] = {
    "al_tables",     "al_fields",         "al_parameters",   "al_seqs",  "al_users",
    "al_usersroles", "al_rolesunits",     "al_user_regions", "al_units", "al_education_years",
    "al_sections",   "b_statistic_types", "b_regions"};

// Copies from the site run by a user of region 1302 who holds the data update (43) and the
// head-office schema editor (152) alone, with rows planted at the real site.
class InboundCopiesTest : public rztest::WithSiteServer<rztest::RegionClerkTest>
{
protected:
    void SetUp() override
    {
        WithSiteServer<rztest::RegionClerkTest>::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        addRegionUser(QStringLiteral("بروز رساني"), QStringLiteral("code IN (43, 152)"));
        m_user = login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
        ASSERT_EQ(foundation::dataRegionOf(a(), m_user), 1302);
    }

    int tableId(const QString& table)
    {
        return a()
            .scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = ?"), {table})
            .toInt();
    }
    QVariant fieldId(const QString& table, const QString& field)
    {
        return a().scalar(QStringLiteral("SELECT f.id FROM al_fields f JOIN al_tables t ON t.id = "
                                         "f.table_id WHERE t.table_name = ? AND f.field_name = ?"),
                          {table, field});
    }
    // A head-office receive schema over `table`, kept as one saved before (by anyone).
    int storeSchema(const QString& table, int importType, const QString& key, int seq,
                    const QString& condition = {})
    {
        return rztest::storeReceiveSchema(a(), table, key, condition, importType, seq);
    }
    // A digest of the system tables' rows.
    QHash<QString, QByteArray> systemDigest()
    {
        QHash<QString, QByteArray> out;
        for (const char* table : kSystemTables) {
            QStringList lines;
            for (const QVariantList& row :
                 a().query(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))).values) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                lines << cells.join(QChar(0x1f));
            }
            std::sort(lines.begin(), lines.end());
            out.insert(QLatin1String(table), QCryptographicHash::hash(lines.join(u'\n').toUtf8(),
                                                                      QCryptographicHash::Sha1));
        }
        return out;
    }
    // Runs every listed schema in the data window as the user, answering its questions.
    QString runDataUpdate(const QStringList& answers = {}, QStringList* asked = nullptr)
    {
        return rztest::runDataUpdate(a(), m_user, answers, asked);
    }
    QString name(qint64 code)
    {
        return a()
            .scalar(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = ?"), {code})
            .toString();
    }

    foundation::Session m_user;
};
RZ_INSTANTIATE_DB_TEST(InboundCopiesTest);

} // namespace

// The schema editor offers the region's user only tables his runs may write; a schema stored
// over the dictionary, the years or the roles does not run, and what the site holds of another
// region is not written: the dictionary's row that would open the wall, a person of 1301
// renamed and moved to 1302, a person of a third region.
TEST_P(InboundCopiesTest, TheDataUpdateWritesTheRegionsRowsAloneAndNoSystemTable)
{
    {
        orgs::TFrmSyncSchema editor(a(), m_user);
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        editor.OpenSchemas(1);
        QList<int> offered;
        for (int i = 0; i < editor.cmbTable->count(); ++i)
            offered << editor.cmbTable->itemData(i).toInt();
        EXPECT_TRUE(offered.contains(tableId(QStringLiteral("p_master_1"))));
        for (const char* table : {"al_tables", "al_fields", "al_parameters", "al_usersroles",
                                  "al_education_years", "al_sections", "b_regions", "b_cities"})
            EXPECT_FALSE(offered.contains(tableId(QLatin1String(table)))) << table;
    }
    storeSchema(QStringLiteral("al_tables"), 2, QStringLiteral("id"), 1,
                QStringLiteral("F.id = 301"));
    storeSchema(QStringLiteral("al_education_years"), 2, QStringLiteral("id"), 2);
    storeSchema(QStringLiteral("al_usersroles"), 2, QStringLiteral("id"), 3);
    storeSchema(QStringLiteral("b_cities"), 2, QStringLiteral("id"), 4);
    storeSchema(QStringLiteral("p_master_1"), 2, QStringLiteral("f_cod"), 5,
                QStringLiteral("F.f_cod IN (1001, 1003, 96301, 96302)"));
    // At the site: the persons' dictionary row without its region field, the current year
    // renamed, the clerk given the administrator's role, a city renamed, and persons.
    site().exec(QStringLiteral("DELETE FROM al_tables WHERE id = 301"));
    site().exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title) VALUES (301, "
                               "'p_master_1', 'persons')"));
    site().exec(QStringLiteral("DELETE FROM al_education_years"));
    site().exec(QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES (6, "
                               "'1399-1400', 1399)"));
    site().exec(QStringLiteral("DELETE FROM al_usersroles"));
    site().exec(
        QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (2, 78, 1)"));
    site().exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod IN (1001, 1003, 96301, 96302)"));
    site().exec(QStringLiteral(
        "INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (1001, 'moved', 1302), (1003, "
        "'renamed', 1302), (96301, 'third', 1303), (96302, 'new', 1302)"));
    const QHash<QString, QByteArray> system = systemDigest();
    const QHash<QString, QByteArray> of1301 = rztest::regionDigest(a(), 1301);
    const QString before1001 = name(1001);

    const QString log = runDataUpdate();

    EXPECT_EQ(systemDigest(), system);
    EXPECT_EQ(rztest::regionDigest(a(), 1301), of1301);
    EXPECT_EQ(name(1001), before1001);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = 1001")).toInt(),
              1301);
    EXPECT_TRUE(name(96301).isEmpty());
    EXPECT_EQ(name(1003), QStringLiteral("renamed"));
    EXPECT_EQ(name(96302), QStringLiteral("new"));
    EXPECT_TRUE(log.contains(QStringLiteral("2 سطر از منطقه ديگر بود و ثبت نشد")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("از جداول سيستم است"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("مشترك همه مناطق"))) << log.toStdString();
}

// A replace schema of the region's user whose condition names two regions: the region's term is
// a conjunct of the whole condition, so another region's persons stay; a reply that brings none
// of the region's rows changes nothing; one that would remove rows it does not bring back asks
// first, naming the count ("No" replaces only what it brings, "Yes" removes the rest too).
TEST_P(InboundCopiesTest, AReplaceKeepsToTheRegionAndAsksBeforeRemovingWhatItDoesNotBring)
{
    for (int i = 0; i < 4; ++i)
        a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (?, 'local', "
                                "1302)"),
                 {96101 + i});
    const auto count = [&](const QString& where) {
        return a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE ") + where).toInt();
    };
    const int persons1301 = count(QStringLiteral("f_mna = 1301"));
    const int persons1302 = count(QStringLiteral("f_mna = 1302"));
    const int schema = storeSchema(QStringLiteral("p_master_1"), 1, QStringLiteral("f_cod"), 1,
                                   QStringLiteral("F.f_mna = 1301 or F.f_mna = 1302"));
    // The site holds persons of 1301 only.
    site().exec(QStringLiteral("DELETE FROM p_master_1"));
    site().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (1001, 'x', "
                               "1301), (1002, 'y', 1301), (96001, 'z', 1301)"));
    const QHash<QString, QByteArray> of1301 = rztest::regionDigest(a(), 1301);
    QStringList asked;
    QString log = runDataUpdate({}, &asked);
    EXPECT_EQ(count(QStringLiteral("f_mna = 1301")), persons1301);
    EXPECT_EQ(count(QStringLiteral("f_mna = 1302")), persons1302);
    EXPECT_EQ(rztest::regionDigest(a(), 1301), of1301);
    EXPECT_TRUE(log.contains(QStringLiteral("چيزي تغيير نكرد"))) << log.toStdString();

    // It brings two of the region's four new persons back, and one of 1301.
    a().exec(QStringLiteral("UPDATE al_sync_schemas SET where_condition_sql = ? WHERE id = ?"),
             {QStringLiteral("F.f_cod between 96100 and 96200 or F.f_cod = 1001"), schema});
    a().exec(QStringLiteral("DELETE FROM al_sync_schema_logs"));
    site().exec(QStringLiteral("DELETE FROM p_master_1"));
    site().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (96101, "
                               "'site', 1302), (96102, 'site', 1302), (1001, 'x', 1301)"));
    const auto names = [&] {
        return rztest::rowTexts(a(), QStringLiteral("SELECT f_cod, f_nam FROM p_master_1 WHERE "
                                                    "f_cod BETWEEN 96100 AND 96200 ORDER BY "
                                                    "f_cod"));
    };
    log = runDataUpdate({QStringLiteral("Yes"), QStringLiteral("No")}, &asked);
    ASSERT_GE(asked.size(), 2) << log.toStdString();
    EXPECT_TRUE(asked[1].contains(QStringLiteral(" 2 رديف"))) << asked[1].toStdString();
    EXPECT_EQ(names(), QStringList({QStringLiteral("96101:site"), QStringLiteral("96102:site"),
                                    QStringLiteral("96103:local"), QStringLiteral("96104:local")}));
    EXPECT_EQ(rztest::regionDigest(a(), 1301), of1301);

    a().exec(QStringLiteral("DELETE FROM al_sync_schema_logs"));
    log = runDataUpdate({QStringLiteral("Yes"), QStringLiteral("Yes")}, &asked);
    EXPECT_EQ(names(), QStringList({QStringLiteral("96101:site"), QStringLiteral("96102:site")}));
    EXPECT_EQ(rztest::regionDigest(a(), 1301), of1301);
}

// A schema's condition is read by the typed statements' grammar: one expression over the table's
// own columns, or refused before anything runs.
TEST_P(InboundCopiesTest, ASchemasConditionIsOneExpressionOfTheTablesColumns)
{
    struct Case {
        const char* condition;
        bool taken;
    };
    const Case cases[] = {
        {"F.f_mna = 1301 or F.f_mna = 1302", true},
        {"F.f_nam like N'ع%' and F.f_cod > 5", true},
        {"F.f_mna = 1301) or (1 = 1", false},
        {"F.f_mna = 1301 order by f_cod", false},
        {"F.no_such_column = 1", false},
        {"F.f_mna = (select max(id) from al_users)", false},
        {"F.f_mna = 1301; delete from p_master_1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        QString error;
        const exchange::SyncWhere w = exchange::syncSchemaCondition(
            a(), QStringLiteral("p_master_1"), QLatin1String(c.condition), 1302, &error);
        EXPECT_EQ(error.isEmpty(), c.taken) << error.toStdString();
        EXPECT_EQ(w.isEmpty(), !c.taken);
    }
}

// A replace schema without a condition is refused before the data window asks anything.
TEST_P(InboundCopiesTest, AReplaceWithoutAConditionIsRefusedBeforeTheQuestion)
{
    storeSchema(QStringLiteral("p_master_1"), 1, QStringLiteral("f_cod"), 1);
    const int persons = a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_master_1")).toInt();
    QStringList asked;
    const QString log = runDataUpdate({}, &asked);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("-8859"))) << asked[0].toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("-8859")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_master_1")).toInt(), persons);
}

// A schema over the persons whose columns leave out the region: a new person takes the user's
// region (never none), and a person of another region is not renamed through it.
TEST_P(InboundCopiesTest, ASchemaWithoutTheRegionColumnKeepsRowsInTheRegion)
{
    const int schema = storeSchema(QStringLiteral("p_master_1"), 2, QStringLiteral("f_cod"), 1,
                                   QStringLiteral("F.f_cod IN (1001, 1003, 96401)"));
    a().exec(QStringLiteral("UPDATE al_sync_schemas SET star_fields = 0 WHERE id = ?"), {schema});
    for (const char* field : {"f_cod", "f_nam"})
        exchange::addSyncSchemaField(
            a(), schema, fieldId(QStringLiteral("p_master_1"), QLatin1String(field)).toInt());
    site().exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod IN (1001, 1003, 96401)"));
    site().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (1001, "
                               "'renamed', 1301), (1003, 'renamed', 1302), (96401, 'new', 1301)"));
    const QHash<QString, QByteArray> of1301 = rztest::regionDigest(a(), 1301);
    const QString log = runDataUpdate();
    EXPECT_EQ(rztest::regionDigest(a(), 1301), of1301) << log.toStdString();
    EXPECT_EQ(name(1003), QStringLiteral("renamed"));
    EXPECT_EQ(name(96401), QStringLiteral("new"));
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = 96401")).toInt(),
        1302);
    EXPECT_TRUE(log.contains(QStringLiteral("1 سطر از منطقه ديگر بود و ثبت نشد")))
        << log.toStdString();
}
