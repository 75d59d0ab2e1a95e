#pragma once

#include <QString>

namespace db
{
class Connection;
}
namespace foundation
{
class PasswordService;
}

namespace shell
{

struct ChangePasswordInput {
    QString current;
    QString next;
    QString repeat;
};

// Runs the checks of a password change in order and stores the new password when they
// pass. Returns the message to show: the first failure, or the success text (`ok` true).
QString changePassword(db::Connection& a, const foundation::PasswordService& passwords, int userId,
                       const QString& userCode, bool forced, const ChangePasswordInput& in,
                       bool& ok);

} // namespace shell
