#pragma once

#include <QString>
#include <QStringList>

namespace shell
{

// The keys of the [Security] section of the installation's ini file whose value is still the
// built-in one (missing, or set to it): AdminKey, MaintenanceCode, DefaultPassword, SiteUser,
// SitePassword, OfflineFileShift.
QStringList defaultSecurityKeys(const QString& iniPath);

// The administrator's notice at login while any such key is left; empty when none is.
QString defaultSecurityNotice(const QStringList& keys, const QString& iniPath);
QString defaultSecurityNoticeTitle();

} // namespace shell
