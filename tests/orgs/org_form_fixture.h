#pragma once

#include "core/session.h"
#include "letters/modal_replies.h"
#include "orgs/org_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "widgets/data_navigator.h"

#include <QApplication>
#include <QTest>
#include <memory>

namespace rztest
{

// The unit register on the demo database, shown offscreen, its dialogs answered by a
// ModalReplies. The demo region 1301 has twelve units u[0..11]: u[0] has the annexes u[1] and
// u[2] and belongs to the complex u[3], which covers all three; u[4] is agricultural, u[5]
// inactive, u[6] dissolved this year, u[7] a free annex, and u[11] has the uncovered annexes
// u[8], u[9] and u[10]; the others are independent.
class OrgFormTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session.RegionId = rztest::demo::kRegion;
        session.YearId = rztest::demo::kYear;
        session.YearNumber = 1405;
        session.UserId = 1;
        session.UserCode = QStringLiteral("admin");
        session.IsAdmin = true;
        session.a = &a();
        const db::Rows rows =
            a().query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 ORDER BY id"));
        for (int i = 0; i < rows.size(); ++i)
            u << rows[i].integer(QStringLiteral("id"));
        ASSERT_EQ(u.size(), 12);
    }
    void TearDown() override
    {
        form.reset();
        replies.reset();
        DemoDbTest::TearDown();
    }

    orgs::TOrgForm& open()
    {
        replies = std::make_unique<ModalReplies>(a());
        form = std::make_unique<orgs::TOrgForm>(a(), session);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(1400, 900);
        form->OpenOrgList();
        form->show();
        return *form;
    }
    DataSet& orgsSet() { return form->reg().orgs(); }
    void select(qint64 id) { ASSERT_TRUE(orgsSet().locate(QStringLiteral("id"), id)); }
    void post() { form->navigator->click(DataNavigator::Post); }
    int count(const QString& sql, const QVariantList& params = {})
    {
        return a().scalar(sql, params).toInt();
    }
    QVariant stored(qint64 id, const char* column)
    {
        return a().scalar(
            QStringLiteral("SELECT %1 FROM b_orgs WHERE id = ?").arg(QLatin1String(column)), {id});
    }
    QStringList seen() const { return replies->texts(); }

    foundation::Session session;
    QList<qint64> u;
    std::unique_ptr<ModalReplies> replies;
    std::unique_ptr<orgs::TOrgForm> form;
};

} // namespace rztest
