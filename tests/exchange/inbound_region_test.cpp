// What the site may bring into a region's database: the unit exchange and the site features run
// as a region-1302 user holding only the path's unit, with rows planted at the real site, and
// every other region's rows compared before and after, on each backend.
#include "core/access.h"
#include "core/inbound_gate.h"
#include "core/session.h"
#include "exchange/site/error_texts.h"
#include "exchange/site/haghtadris_form.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/surplus_forms.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/unit_details.h"
#include "exchange/site/unit_exchange.h"
#include "list_replace_road.h"
#include "shell/region_clerk.h"
#include "support/modal_answers.h"
#include "support/qstring_printer.h"
#include "support/region_leaks.h"
#include "support/row_texts.h"
#include "support/site_rows.h"
#include "support/site_server.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

class InboundRegionTest : public rztest::WithSiteServer<rztest::RegionClerkTest>
{
protected:
    // The user of region 1302 whose role holds the access units `unitCondition` picks.
    foundation::Session regionUser(const QString& unitCondition)
    {
        addRegionUser(QStringLiteral("نقش آزمون"), unitCondition);
        foundation::Session s = login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
        EXPECT_EQ(foundation::dataRegionOf(a(), s), 1302);
        EXPECT_FALSE(foundation::HasAccess(a(), s, foundation::AllRegionsUnit));
        return s;
    }
    // The tables of the other regions whose rows changed since `before`, one a line.
    std::string changed(const QHash<QString, QByteArray>& before, int region = 1301)
    {
        const QHash<QString, QByteArray> after = rztest::regionDigest(a(), region);
        QStringList out;
        for (auto it = before.begin(); it != before.end(); ++it)
            if (after.value(it.key()) != it.value()) out << it.key();
        return out.join(u'\n').toStdString();
    }
    UnitExchangePrompts noting()
    {
        UnitExchangePrompts p;
        p.ask = [this](const QString& text) {
            shown << QStringLiteral("?") + text;
            return true;
        };
        p.message = [this](const QString& text) { shown << text; };
        p.details = [this](const QString& text, const QString& d) {
            shown << text + QStringLiteral("|") + d;
        };
        p.balloon = p.message;
        return p;
    }
    QVariant local(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values);
    }
    // Another region's row planted at the site as a row of 1302: a whole row of 1302 of the
    // site's `table` takes the key `id` (`more` sets other columns).
    void plant(const QString& table, qint64 id, const QString& more = {},
               const QVariantList& values = {})
    {
        rztest::plantAsRegion1302(site(), table, id, more, values);
    }

    QStringList shown;
};
RZ_INSTANTIATE_DB_TEST(InboundRegionTest);

const QString kPlanted = QStringLiteral("نام کاشته شده");

} // namespace

// The unit details download names units by id: a unit of 1301 named 1302's at the site is
// neither moved nor renamed, and its annexes stay; the refused rows are told in the memo.
TEST_P(InboundRegionTest, UnitDetailsKeepAnotherRegionsUnitAndAnnexes)
{
    a().exec(QStringLiteral("DELETE FROM b_org_appends WHERE id = 1301003"));
    a().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id) VALUES (1301003, 1301001)"));
    plant(QStringLiteral("b_orgs"), 1301003, QStringLiteral(", name = ?"), {kPlanted});
    site().exec(QStringLiteral("DELETE FROM b_org_appends WHERE id = 1301003"));
    site().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id, region_id, is_master) "
                               "VALUES (1301003, 1302001, 1302, 0)"));
    const foundation::Session s = regionUser(QStringLiteral("id = 28"));
    const auto before = rztest::regionDigest(a(), 1301);

    OrgDetailsDownload d(a(), s);
    d.PrepareDownload();
    ASSERT_TRUE(d.Download({true, true, false, false}, {noting(), {}, {}, {}}));
    EXPECT_EQ(changed(before), "") << d.memo.join(u'\n').toStdString();
    EXPECT_EQ(local(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = 1301003")).toInt(),
              1301);
    EXPECT_NE(local(QStringLiteral("SELECT name FROM b_orgs WHERE id = 1301003")).toString(),
              kPlanted);
    EXPECT_EQ(
        local(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE id = 1301003")).toInt(), 1);
    const QString memo = d.memo.join(u'\n');
    EXPECT_TRUE(memo.contains(QStringLiteral("از منطقه ديگر بود و ثبت نشد"))) << memo.toStdString();
}

// Given no annex of the region, the unit details download leaves the region's annexes and says
// that nothing came, as the units register's fetch does.
TEST_P(InboundRegionTest, UnitDetailsAnnexesOfAnEmptyReplyStay)
{
    a().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id) VALUES (1302001, 1302002), "
                            "(1302003, 1302004)"));
    site().exec(QStringLiteral("DELETE FROM b_org_appends"));
    const foundation::Session s = regionUser(QStringLiteral("id = 28"));
    OrgDetailsDownload d(a(), s);
    d.PrepareDownload();
    ASSERT_TRUE(d.Download({false, true, false, false}, {noting(), {}, {}, {}}));
    EXPECT_FALSE(d.appendsFailed);
    EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE id IN (1302001, "
                                   "1302003)"))
                  .toInt(),
              2);
    EXPECT_TRUE(d.memo.contains(NoAppendsReceivedText())) << d.memo.join(u'\n').toStdString();
}

// The staffing rules of the site, by id: a rule of 1301 named 1302's at the site stays 1301's.
TEST_P(InboundRegionTest, SiteRulesKeepAnotherRegionsRule)
{
    const qint64 rule = a().scalar(QStringLiteral("SELECT MIN(id) FROM b_samandehi_setad WHERE "
                                                  "region_id = 1301"))
                            .toLongLong();
    ASSERT_GT(rule, 0);
    const foundation::Session s = regionUser(QStringLiteral("id = 28"));
    plant(QStringLiteral("b_samandehi_setad"), rule, QStringLiteral(", state_id = ?, name = ?"),
          {s.StateId, kPlanted});
    const auto before = rztest::regionDigest(a(), 1301);
    TSyncClass sync(a(), s);
    sync.OfflineMode = false;
    QStringList log;
    TransferRequest r = siteRulesRequest(s);
    r.Log = &log;
    sync.TransferTable(r);
    EXPECT_EQ(changed(before), "") << log.join(u'\n').toStdString();
    EXPECT_EQ(local(QStringLiteral("SELECT region_id FROM b_samandehi_setad WHERE id = ?"), {rule})
                  .toInt(),
              1301);
    const QString told = log.join(u'\n');
    EXPECT_TRUE(told.contains(QStringLiteral("از منطقه ديگر بود و ثبت نشد"))) << told.toStdString();
}

// A user without any unit receives the province's confirmations: a dissolved unit of 1301 the
// site names for 1302 stays dissolved, here and at the site, and the window says why.
TEST_P(InboundRegionTest, DissolvedUnitOfAnotherRegionIsNotReactivated)
{
    a().exec(
        QStringLiteral("UPDATE b_orgs SET active = 0, destroy_types_id = 5 WHERE id = 1301004"));
    site().exec(QStringLiteral("DELETE FROM b_monhal_orgs"));
    site().exec(QStringLiteral("INSERT INTO b_monhal_orgs (id, section_id, region_id, name, "
                               "confirmed, processed) VALUES (1301004, 1, 1302, 'x', 1, 0)"));
    const foundation::Session s = regionUser(QStringLiteral("1 = 0"));
    const auto before = rztest::regionDigest(a(), 1301);
    ReceiveMonhalOrgs(a(), s, noting());
    EXPECT_EQ(changed(before), "");
    EXPECT_EQ(local(QStringLiteral("SELECT active FROM b_orgs WHERE id = 1301004")).toInt(), 0);
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("1301004"))) << shown[0].toStdString();
    EXPECT_EQ(site().scalar(QStringLiteral("SELECT processed FROM b_monhal_orgs")).toInt(), 0);
}

// New units: a unit of 1301 founded this year that the site names as a new unit of 1302 is
// neither moved nor renamed, nor are its properties replaced; the reception names it.
TEST_P(InboundRegionTest, NewUnitOfAnotherRegionIsNotTaken)
{
    const QVariant year =
        local(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = 'THISYEAR'"));
    a().exec(QStringLiteral("UPDATE b_orgs SET found_year = ? WHERE id = 1301005"), {year.toInt()});
    a().exec(QStringLiteral("DELETE FROM kx_org_properties WHERE org_id = 1301005"));
    a().exec(QStringLiteral("INSERT INTO kx_org_properties (org_id, type, master_id) VALUES "
                            "(1301005, 'organ', 7), (1301005, 'sex', 2)"));
    site().exec(QStringLiteral("INSERT INTO kx_new_orgs (id, name, region_id, address_type_id, "
                               "admin_confirmed, proceed) VALUES (1301005, ?, 1302, 1, 1, 0)"),
                {kPlanted});
    site().exec(QStringLiteral("INSERT INTO kx_org_properties (org_id, type, master_id) VALUES "
                               "(1301005, 'section', 3)"));
    const foundation::Session s = regionUser(QStringLiteral("id = 67"));
    const auto before = rztest::regionDigest(a(), 1301);
    const NewOrgsReply reply = FetchApprovedNewOrgs(s);
    ASSERT_GE(reply.result, 0) << reply.error.toStdString();
    const NewOrgsReception r = ReceiveNewOrgs(a(), s, reply.rows);
    EXPECT_EQ(changed(before), "");
    EXPECT_EQ(local(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = 1301005")).toInt(),
              1301);
    EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM kx_org_properties WHERE org_id = 1301005"))
                  .toInt(),
              2);
    EXPECT_TRUE(r.details.contains(QStringLiteral("1301005"))) << r.details.toStdString();
}

// Teaching-fee persons: the region's own person the site places in 1301 stays 1302's with the
// rows it has, and a new person the site places in 1301 comes into 1302.
TEST_P(InboundRegionTest, TeachingFeePersonsKeepToTheSessionsRegion)
{
    site().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna, "
                               "sync_region_id) VALUES (1003, 'x', 'y', 1301, 1301)"));
    site().exec(QStringLiteral("INSERT INTO p_master_1_region (f_cod, sync_region_id) VALUES "
                               "(1003, 1301)"));
    site().exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1301 WHERE f_cod = 5001"));
    ASSERT_EQ(local(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = 1003")).toInt(),
              1302);
    const foundation::Session s = regionUser(QStringLiteral("id = 807"));
    const auto before = rztest::regionDigest(a(), 1301);
    TfrmReciveHaghTadris form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    for (const char* code : {"1003", "5001"}) {
        SCOPED_TRACE(code);
        form.edtCode->setText(QLatin1String(code));
        rztest::ModalAnswers answers(a());
        answers.answers = {QStringLiteral("Yes")};
        QTest::mouseClick(form.btnLookUp, Qt::LeftButton);
        ASSERT_EQ(answers.messages().size(), 2) << answers.messages().join(u'\n').toStdString();
        EXPECT_EQ(answers.maxOpenTransactions(), 0);
        EXPECT_EQ(local(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"),
                        {QLatin1String(code)})
                      .toInt(),
                  1302);
    }
    EXPECT_EQ(changed(before), "");
}

// The surplus receive takes the letters other regions issued for the region's outgoing staff:
// such a letter is the region's by its person, though its region column names the issuer.
TEST_P(InboundRegionTest, SurplusReceiveTakesTheLettersIssuedForTheRegionsStaff)
{
    const qint64 person = 1003;
    a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                            "region_id, state_id, letterno) VALUES (880001, ?, 6, 1302, 1, "
                            "'1302/1')"),
             {person});
    a().exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, org_id, "
                            "train_group_id, hours, status_in_tovra, region_id) VALUES (8800010, "
                            "880001, 1302001, 83, 4, 49, 1302)"));
    a().exec(QStringLiteral("INSERT INTO b_significations_surplus (id, hid, personnel_id, "
                            "year_id, region_id, state_id, letterno, status_in_tovra) VALUES "
                            "(770001, 77000, ?, 6, 1301, 1, '1301/7', 59)"),
             {person});
    site().exec(QStringLiteral("INSERT INTO b_significations_surplus (id, hid, personnel_id, "
                               "year_id, region_id, state_id, letterno, status_in_tovra) VALUES "
                               "(770002, 77000, ?, 6, 1301, 1, 'planted', 59)"),
                {person});
    const foundation::Session s = regionUser(QStringLiteral("1 = 0"));
    const auto before = rztest::regionDigest(a(), 1301);
    TFrmReceiveSignifications_Surplus form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    {
        rztest::ModalAnswers answers(a());
        form.receiveClick();
        EXPECT_EQ(answers.maxOpenTransactions(), 0);
    }
    // Of region 1301's rows only the letter it issued for 1302's person changed.
    EXPECT_EQ(changed(before), "b_significations_surplus")
        << form.log.memo->toPlainText().toStdString();
    EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM b_significations_surplus WHERE "
                                   "personnel_id = ?"),
                    {person})
                  .toInt(),
              1);
    EXPECT_EQ(local(QStringLiteral("SELECT letterno FROM b_significations_surplus WHERE "
                                   "personnel_id = ?"),
                    {person})
                  .toString(),
              QStringLiteral("planted"));
}

// The administrator's refresh of the contract permits of his session's region: a reply with
// none changes nothing and says so; otherwise the permits the site does not bring back are
// asked about, by count, before anything is written ("No" keeps them), and that region's
// permits alone are replaced.
TEST_P(InboundRegionTest, ContractPermitsRefreshReplacesTheRegionsPermitsAlone)
{
    a().exec(QStringLiteral("INSERT INTO p_gharardari_mojavez (id, region_id, year_id, "
                            "personnel_id) VALUES (990001, 1301, 6, 7001), (990002, 1301, 6, "
                            "7002), (990003, 1302, 6, 7003)"));
    const auto rows = [&] {
        return rztest::rowTexts(a(), QStringLiteral("SELECT id, region_id, personnel_id FROM "
                                                    "p_gharardari_mojavez ORDER BY id"));
    };
    site().exec(QStringLiteral("DELETE FROM p_gharardari_mojavez"));
    const foundation::Session admin = this->admin();
    ASSERT_EQ(admin.RegionId, 1301);
    TfrmReciveHaghTadris form(a(), admin);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    form.tabs->setCurrentIndex(2);
    rztest::expectListReplaceRoad(
        a(), form.btnContracts, QStringLiteral("p_gharardari_mojavez"), rows,
        [&] {
            site().exec(QStringLiteral("INSERT INTO p_gharardari_mojavez (id, region_id, "
                                       "year_id, personnel_id, sync_region_id) VALUES (990001, "
                                       "1301, 6, 7101, 1301)"));
        },
        {{"No", {"990001:1301:7101", "990002:1301:7002", "990003:1302:7003"}},
         {"Yes", {"990001:1301:7101", "990003:1302:7003"}}});
}
