#include "core/region_scope.h"
#include "core/session.h"
#include "db/bulk_copy.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "db/transaction.h"
#include "server/common/region_map.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

#include <QDateTime>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace
{

using server::RegionRefKind;

// A region session's connections refuse, whatever the statement, a write of another region's
// row of every regional table, and let the region's own rows and the allowed cross-region rows
// through.
class RegionEngineTest : public rztest::DemoDbTest
{
protected:
    void SetUp() override
    {
        rztest::DemoDbTest::SetUp();
        // A region of another province, and the letter heads and events the references need.
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (2, 'x')"));
        a().exec(QStringLiteral("INSERT INTO b_regions (code, name, region_type_id, state_id) "
                                "VALUES (2101, 'x', 1, 2)"));
        for (int region : {1301, 1302}) {
            const qint64 person = personOf(region);
            a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, "
                                    "year_id, region_id) VALUES (?, ?, 6, ?)"),
                     {960000000 + region, person, region});
            a().exec(QStringLiteral("INSERT INTO p_events (id, f_prs) VALUES (?, ?)"),
                     {960000000 + region, person});
        }
        a().exec(QStringLiteral("INSERT INTO b_significations_head_archive (id, personnel_id, "
                                "year_id, region_id) VALUES (960000001, ?, 6, 1302)"),
                 {personOf(1302)});
        m_archivedHead = a().scalar(QStringLiteral(
            "SELECT id_num FROM b_significations_head_archive WHERE id = 960000001"));
    }

    qint64 value(const QString& sql, const QVariantList& v = {})
    {
        return a().scalar(sql, v).toLongLong();
    }
    qint64 personOf(int region)
    {
        return value(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = ?"), {region});
    }
    QVariant refValue(RegionRefKind kind, int region)
    {
        switch (kind) {
        case RegionRefKind::Code:
            return region;
        case RegionRefKind::Unit:
            // another unit or person each time: some tables key their rows by it
            return value(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id "
                                        "LIMIT 1 OFFSET ?"),
                         {region, m_pick++ % 10});
        case RegionRefKind::Person:
            return value(QStringLiteral("SELECT f_cod FROM p_master_1 WHERE f_mna = ? ORDER BY "
                                        "f_cod LIMIT 1 OFFSET ?"),
                         {region, m_pick++ % 100});
        case RegionRefKind::LetterHead:
        case RegionRefKind::Event:
            return 960000000 + region;
        }
        return {};
    }

    // A new row of `table` whose references are of `region` (the person's of `personRegion`
    // when given): its columns and values, keys new.
    struct Row {
        QStringList columns;
        QVariantList values;
        QStringList keys;
        QVariantList keyValues;
    };
    Row rowOf(const server::RegionalTable& t, int region, int personRegion = 0)
    {
        Row row;
        QSet<QString> refs;
        for (const server::RegionRef& ref : t.references()) {
            const QString column = QLatin1String(ref.column);
            refs.insert(column);
            row.columns << column;
            row.values << refValue(ref.kind, ref.kind == RegionRefKind::Person && personRegion
                                                 ? personRegion
                                                 : region);
        }
        const QSet<QString> required = notNull(QLatin1String(t.table));
        for (const db::CatalogueColumn& c : db::catalogueColumns(a(), QLatin1String(t.table))) {
            const QString name = c.name.toLower();
            if (c.identity || c.generated || refs.contains(name)) {
                if (c.key && refs.contains(name)) {
                    row.keys << name;
                    row.keyValues << row.values.at(row.columns.indexOf(name));
                }
                continue;
            }
            if (!c.key && name != QLatin1String("year_id") && !required.contains(name)) continue;
            const qint64 n = ++m_next;
            const QString type = c.typeName.toLower();
            QVariant v = n;
            if (name == QLatin1String("year_id") && !c.key)
                v = 6;
            else if (name == QLatin1String("id_num"))
                v = m_archivedHead; // an archived line belongs to an archived letter
            else if (type.contains(QLatin1String("char")) || type.contains(QLatin1String("text")))
                v = QStringLiteral("k%1").arg(n);
            else if (type.contains(QLatin1String("time")) || type.contains(QLatin1String("date")))
                v = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
            row.columns << name;
            row.values << v;
            if (c.key) {
                row.keys << name;
                row.keyValues << v;
            }
        }
        return row;
    }
    // The columns of a table that take no null and have no default.
    QSet<QString> notNull(const QString& table)
    {
        const db::Rows rows =
            pg() ? a().query(QStringLiteral("SELECT lower(column_name) FROM "
                                            "information_schema.columns WHERE table_schema = "
                                            "current_schema() AND table_name = ? AND is_nullable "
                                            "= 'NO' AND column_default IS NULL"),
                             {table})
                 : a().query(QStringLiteral("SELECT lower(name) FROM pragma_table_info(?) WHERE "
                                            "\"notnull\" = 1 AND dflt_value IS NULL"),
                             {table});
        QSet<QString> out;
        for (int i = 0; i < rows.size(); ++i)
            out.insert(rows.value(i, 0).toString());
        return out;
    }
    static QString insertSql(const QString& table, const Row& row, const QString& verb = {})
    {
        QStringList marks;
        for (int i = 0; i < row.columns.size(); ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT %1INTO %2 (%3) VALUES (%4)")
            .arg(verb, table, row.columns.join(QStringLiteral(", ")),
                 marks.join(QStringLiteral(", ")));
    }
    static QString keyWhere(const Row& row)
    {
        QStringList terms;
        for (const QString& k : row.keys)
            terms << k + QStringLiteral(" = ?");
        return terms.join(QStringLiteral(" AND "));
    }

    // The text a statement failed with; empty when it went through.
    static QString failure(const std::function<void()>& write)
    {
        try {
            write();
        } catch (const db::DbError& e) {
            return e.text();
        }
        return {};
    }

    // A connection of a region session (the demo's clerk placed in `region`).
    std::unique_ptr<db::Connection> sessionConnection(int region, bool admin = false)
    {
        auto c = database().connect();
        foundation::Session s =
            rztest::demoSession(admin ? rztest::DemoUser::Admin : rztest::DemoUser::Clerk);
        s.RegionId = region;
        s.RegionIdText = QString::number(region);
        foundation::applyRegionRule(*c, s);
        return c;
    }

    bool pg() const { return backend() == rztest::Backend::PostgreSQL; }
    qint64 m_next = 970000000;
    int m_pick = 0;
    QVariant m_archivedHead;
};
RZ_INSTANTIATE_DB_TEST(RegionEngineTest);

} // namespace

// Every write statement of another region's row, on the session's main connection and on a
// clone of it, for every regional table of the map.
TEST_P(RegionEngineTest, ARegionSessionWritesNoOtherRegionsRow)
{
    const std::unique_ptr<db::Connection> main = sessionConnection(1302);
    const std::unique_ptr<db::Connection> clone = main->clone();
    const QString refusal = db::regionRefusalText();
    int tables = 0;
    for (const server::RegionalTable& t : server::regionalTables()) {
        const QString table = QLatin1String(t.table);
        if (!db::tableExists(a(), table)) continue;
        ++tables;
        const bool province = t.ownership == server::RegionOwnership::Province;
        const int other = province ? 2101 : 1301;
        for (db::Connection* c : {main.get(), clone.get()}) {
            SCOPED_TRACE(
                (table + (c == main.get() ? QStringLiteral(" main") : QStringLiteral(" clone")))
                    .toStdString());
            // Another region's row, planted by a connection of no region session.
            const Row theirs = rowOf(t, other);
            ASSERT_EQ(failure([&] { a().exec(insertSql(table, theirs), theirs.values); }),
                      QString());
            const Row fresh = rowOf(t, other);
            EXPECT_EQ(failure([&] { c->exec(insertSql(table, fresh), fresh.values); }), refusal);
            const QString first = QLatin1String(t.refs[0].column);
            if (!theirs.keys.isEmpty()) {
                EXPECT_EQ(failure([&] {
                              c->exec(QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %3")
                                          .arg(table, first, keyWhere(theirs)),
                                      theirs.keyValues);
                          }),
                          refusal);
                EXPECT_EQ(
                    failure([&] {
                        c->exec(
                            QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyWhere(theirs)),
                            theirs.keyValues);
                    }),
                    refusal);
                // The same keys written as the session's own row replace theirs.
                Row mine = rowOf(t, 1302);
                for (int i = 0; i < theirs.keys.size(); ++i)
                    mine.values[mine.columns.indexOf(theirs.keys[i])] = theirs.keyValues[i];
                EXPECT_EQ(failure([&] {
                              if (pg())
                                  c->exec(
                                      insertSql(table, mine) +
                                          QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET "
                                                         "%2 = EXCLUDED.%2")
                                              .arg(theirs.keys.join(QStringLiteral(", ")), first),
                                      mine.values);
                              else
                                  c->exec(insertSql(table, mine, QStringLiteral("OR REPLACE ")),
                                          mine.values);
                          }),
                          refusal);
            }
            if (pg()) {
                const Row copied = rowOf(t, other);
                EXPECT_EQ(failure([&] {
                              db::Tx tx(*c);
                              db::BulkInsert bulk(*c, table, copied.columns);
                              bulk.put(copied.values);
                              bulk.finish();
                              tx.commit();
                          }),
                          refusal);
                EXPECT_EQ(
                    failure([&] { c->exec(QStringLiteral("TRUNCATE %1 CASCADE").arg(table)); }),
                    refusal);
            } else {
                EXPECT_EQ(failure([&] { c->exec(QStringLiteral("DELETE FROM %1").arg(table)); }),
                          refusal);
            }
            // A row of the shared codes is every region's, not the session's.
            if (t.refs[0].kind == RegionRefKind::Code) {
                const Row shared = rowOf(t, server::kProvinceWideRegion);
                EXPECT_EQ(failure([&] { c->exec(insertSql(table, shared), shared.values); }),
                          refusal);
            }
            // The session's own rows go through.
            const Row mine = rowOf(t, province ? 1301 : 1302);
            EXPECT_EQ(failure([&] { c->exec(insertSql(table, mine), mine.values); }), QString());
            if (!mine.keys.isEmpty()) {
                EXPECT_EQ(failure([&] {
                              c->exec(QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %3")
                                          .arg(table, first, keyWhere(mine)),
                                      mine.keyValues);
                          }),
                          QString());
                EXPECT_EQ(
                    failure([&] {
                        c->exec(
                            QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyWhere(mine)),
                            mine.keyValues);
                    }),
                    QString());
            }
        }
    }
    EXPECT_GT(tables, 50);
}

// A delete of the session's own letter cascades to a line another region's column names.
TEST_P(RegionEngineTest, ACascadedDeleteOfAnotherRegionsRowIsRefused)
{
    a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                            "region_id) VALUES (961000001, ?, 6, 1302)"),
             {personOf(1302)});
    a().exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, region_id) VALUES "
                            "(961000001, 961000001, 1301)"));
    const std::unique_ptr<db::Connection> c = sessionConnection(1302);
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("DELETE FROM b_significations_head WHERE id = 961000001"));
              }),
              db::regionRefusalText());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = "
                                   "961000001")),
              1);
    // The region's own letter and its lines, whose region column is empty, go.
    a().exec(QStringLiteral("UPDATE b_significations_detail SET region_id = NULL WHERE id = "
                            "961000001"));
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("DELETE FROM b_significations_head WHERE id = 961000001"));
              }),
              QString());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = "
                                   "961000001")),
              0);
}

// One update of many letter lines, the session's and one of another region's letter, writes none
// of them; the session's own lines alone go through.
TEST_P(RegionEngineTest, AnUpdateOfManyLinesWithOneOfAnotherRegionWritesNone)
{
    for (const int region : {1302, 1301}) {
        const qint64 head = 962000000 + region;
        a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                                "region_id) VALUES (?, ?, 6, ?)"),
                 {head, personOf(region), region});
        for (int line = 0; line < 50; ++line)
            a().exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, isconfirmed) "
                                    "VALUES (?, ?, 0)"),
                     {head * 100 + line, head});
    }
    const QString confirmed =
        QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE isconfirmed = 1 AND "
                       "hid IN (962001301, 962001302)");
    const std::unique_ptr<db::Connection> c = sessionConnection(1302);
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 "
                                         "WHERE hid IN (962001301, 962001302)"));
              }),
              db::regionRefusalText());
    EXPECT_EQ(value(confirmed), 0);
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 "
                                         "WHERE hid = 962001302"));
              }),
              QString());
    EXPECT_EQ(value(confirmed), 50);
}

// The cross-region rows the program writes: surplus letters issued elsewhere for the region's
// staff, the province's teaching-fee list, and the administrator's move of a row.
TEST_P(RegionEngineTest, TheAllowedCrossRegionWritesGoThrough)
{
    const std::unique_ptr<db::Connection> c = sessionConnection(1302);
    const QString refusal = db::regionRefusalText();
    const server::RegionalTable& surplus =
        *server::regionalTable(QStringLiteral("b_significations_surplus"));
    // Issued by 1301 for a person of 1302: the region's; for a person of 1301: not.
    const Row received = rowOf(surplus, 1301, 1302);
    EXPECT_EQ(failure([&] {
                  c->exec(insertSql(QStringLiteral("b_significations_surplus"), received),
                          received.values);
              }),
              QString());
    const Row foreign = rowOf(surplus, 1301, 1301);
    EXPECT_EQ(failure([&] {
                  c->exec(insertSql(QStringLiteral("b_significations_surplus"), foreign),
                          foreign.values);
              }),
              refusal);
    // The province's list: a row of 1301 yes, of another province no, and never moved.
    const server::RegionalTable& haghtad = *server::regionalTable(QStringLiteral("b_haghtad"));
    const Row province = rowOf(haghtad, 1301);
    EXPECT_EQ(failure([&] {
                  c->exec(insertSql(QStringLiteral("b_haghtad"), province), province.values);
              }),
              QString());
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("UPDATE b_haghtad SET region_id = 1302 WHERE id = ?"),
                          province.keyValues);
              }),
              refusal);
    // A person of another province, fetched as teaching-fee staff, keeps his region and is
    // refreshed; one of the province's regions is not.
    a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_mna) VALUES (964000001, 2101)"));
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x' WHERE f_cod = "
                                         "964000001"));
              }),
              QString());
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1301 WHERE f_cod = "
                                         "964000001"));
              }),
              refusal);
    // A region session never moves a person; the administrator's session does.
    const qint64 person = personOf(1301);
    EXPECT_EQ(failure([&] {
                  c->exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1302 WHERE f_cod = ?"),
                          {person});
              }),
              refusal);
    const std::unique_ptr<db::Connection> admin = sessionConnection(1301, true);
    EXPECT_EQ(failure([&] {
                  admin->exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1302 WHERE f_cod = ?"),
                              {person});
              }),
              QString());
    EXPECT_EQ(value(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {person}),
              1302);
}

// The rule travels with every connection the session opens: a clone, a clone of a clone, and
// the connection opened again; a session that becomes the administrator's drops it.
TEST_P(RegionEngineTest, EveryConnectionOfTheSessionCarriesTheRule)
{
    const std::unique_ptr<db::Connection> main = sessionConnection(1302);
    const std::unique_ptr<db::Connection> clone = main->clone();
    const std::unique_ptr<db::Connection> second = clone->clone();
    const qint64 person = personOf(1301);
    const auto rename = [&](db::Connection& c) {
        return failure([&] {
            c.exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'x' WHERE f_cod = ?"), {person});
        });
    };
    EXPECT_EQ(rename(*main), db::regionRefusalText());
    EXPECT_EQ(rename(*clone), db::regionRefusalText());
    EXPECT_EQ(rename(*second), db::regionRefusalText());
    main->close();
    main->open(database().settings());
    EXPECT_EQ(rename(*main), db::regionRefusalText());
    // Shown as it is, not as the database's text.
    EXPECT_EQ(db::FormatDbErrorText(a(), db::regionRefusalText()), db::regionRefusalText());
    // The administrator's session on the same connection writes every region.
    foundation::applyRegionRule(*main, rztest::demoSession());
    EXPECT_EQ(rename(*main), QString());
    EXPECT_EQ(rename(*main->clone()), QString());
    // A plain connection carries no rule.
    EXPECT_EQ(rename(a()), QString());
}
