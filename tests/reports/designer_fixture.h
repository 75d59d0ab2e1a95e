#pragma once

// The designers' tests: the report tables, an administrator's session of region 5 and the
// report list inside a main window of 1366x768.

#include "../server/report_fixture.h"
#include "core/session.h"
#include "designer_host.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

#include <memory>

namespace rztest
{

class DesignerDbTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        rpt::makeTables(a());
        a().exec(QStringLiteral("UPDATE al_tables SET personneli = 1 WHERE id IN (?, ?)"),
                 {rpt::kPerson, rpt::kUnit});
        s.RegionId = 5;
        s.RegionIdText = QStringLiteral("5");
        s.UserId = rztest::demo::kClerk;
        s.UserCode = QStringLiteral("u3");
        s.IsAdmin = true;
        s.a = &a();
        host = std::make_unique<DesignerHost>(a(), s);
    }
    void TearDown() override
    {
        host.reset();
        DbTest::TearDown();
    }

    foundation::Session s;
    std::unique_ptr<DesignerHost> host;
};

} // namespace rztest
