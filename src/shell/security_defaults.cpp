#include "shell/security_defaults.h"

#include "exchange/files/offline_data.h"
#include "exchange/site/site_endpoint.h"
#include "platform/ini_file.h"
#include "shell/login_logic.h"

namespace shell
{

QStringList defaultSecurityKeys(const QString& iniPath)
{
    const platform::IniFile ini(iniPath);
    const LoginSecrets builtIn;
    const LoginSecrets set = LoginSecrets::fromIni(iniPath);
    const exchange::SiteCredentials siteBuiltIn =
        exchange::readSiteCredentials(platform::IniFile());
    const exchange::SiteCredentials site = exchange::readSiteCredentials(ini);
    QStringList keys;
    if (set.adminKey == builtIn.adminKey) keys << QStringLiteral("AdminKey");
    if (set.maintenanceCode == builtIn.maintenanceCode) keys << QStringLiteral("MaintenanceCode");
    if (set.defaultPassword == builtIn.defaultPassword) keys << QStringLiteral("DefaultPassword");
    if (site.user == siteBuiltIn.user) keys << QStringLiteral("SiteUser");
    if (site.password == siteBuiltIn.password) keys << QStringLiteral("SitePassword");
    bool shiftSet = false;
    const int shift = ini.readString(QStringLiteral("Security"), QStringLiteral("OfflineFileShift"))
                          .trimmed()
                          .toInt(&shiftSet);
    if (!shiftSet || (shift & 0xff) == exchange::THashCode::kDefaultShift)
        keys << QStringLiteral("OfflineFileShift");
    return keys;
}

QString defaultSecurityNoticeTitle()
{
    return QStringLiteral("کليدهاي امنيتي پيش فرض");
}

QString defaultSecurityNotice(const QStringList& keys, const QString& iniPath)
{
    if (keys.isEmpty()) return {};
    return QStringLiteral("کليدهاي زير هنوز مقدار پيش فرض سيستم را دارند و هر کسي که آن را بداند "
                          "مي تواند از آنها استفاده کند: ") +
           keys.join(QStringLiteral("، ")) +
           QStringLiteral("\nلطفا مقدار تازه اي براي آنها در بخش [Security] فايل ") + iniPath +
           QStringLiteral(" بنويسيد.");
}

} // namespace shell
