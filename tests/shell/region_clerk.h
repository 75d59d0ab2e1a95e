#pragma once

// A session opened by the real login on the demo database: the user and password are checked
// by the login, the session completed as the main window completes it, and every right asked
// of the access check as the program asks it.

#include "core/password_service.h"
#include "core/session.h"
#include "server/reports/report_rows.h"
#include "shell/login_logic.h"
#include "shell/session_start.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answers.h" // onModal

#include <QApplication>
#include <QTimer>
#include <functional>

namespace rztest
{

class RegionClerkTest : public DemoDbTest
{
protected:
    // Logs in; a refused login fails the test and leaves the session empty.
    foundation::Session login(const QString& user, const QString& password, int region)
    {
        foundation::Session s;
        s.a = &a();
        const shell::LoginResult r =
            shell::authenticate(a(), s, user, password, region, m_passwords);
        EXPECT_EQ(r.outcome, shell::LoginOutcome::Accepted) << r.message.toStdString();
        if (r.outcome != shell::LoginOutcome::Accepted) return {};
        s.UserId = r.userId;
        s.UserCode = r.userCode;
        s.UserFullName = r.userName;
        shell::startLoggedSession(s);
        shell::readSessionParameters(a(), s);
        return s;
    }
    // The demo's clerk of region 1301 with the clerk's role.
    foundation::Session clerk()
    {
        return login(QStringLiteral("karbar1"), QStringLiteral("549"), demo::kRegion);
    }
    foundation::Session admin()
    {
        return login(QStringLiteral("admin"), QStringLiteral("admin"), demo::kRegion);
    }

    // Adds the user "karbar2" (password "pw78") of region 1302 with one role, named `roleName`,
    // that holds the access units `unitCondition` picks of al_units.
    void addRegionUser(const QString& roleName, const QString& unitCondition,
                       const QVariantList& values = {})
    {
        a().exec(QStringLiteral("INSERT INTO al_roles (id, code, name, description, system_id) "
                                "VALUES (2, 'R2', ?, '', 1)"),
                 {roleName});
        a().exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT "
                                "2, id, 1 FROM al_units WHERE ") +
                     unitCondition,
                 values);
        a().exec(QStringLiteral("INSERT INTO al_users (id, usercode, name, password, "
                                "must_change_password) VALUES (78, 'karbar2', ?, ?, 0)"),
                 {QStringLiteral("كاربر ناحيه دو"),
                  foundation::PasswordService::hash(QStringLiteral("pw78"))});
        a().exec(QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (78, "
                                "1302)"));
        a().exec(QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (2, 78, "
                                "2)"));
    }

    // A report field over `column` of `table` in the report's first file ("[الف]").
    server::ReportRows::Field reportField(const QString& table, const QString& column,
                                          const QString& title, const QString& type = "N")
    {
        server::ReportRows::Field f;
        f.fieldId = fieldId(table, column);
        f.alias = QStringLiteral("[الف]");
        f.title = title;
        f.type = type;
        return f;
    }

    int tableId(const QString& name)
    {
        return a()
            .scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"),
                    {name.toLower()})
            .toInt();
    }
    int fieldId(const QString& table, const QString& field)
    {
        return a()
            .scalar(QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND "
                                   "lower(field_name) = ?"),
                    {tableId(table), field.toLower()})
            .toInt();
    }

    foundation::PasswordService m_passwords;
};

} // namespace rztest
