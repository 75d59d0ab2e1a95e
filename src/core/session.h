#pragma once

#include "core/ini_config.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

namespace foundation
{

// The session fields every form reads. The main window owns one, with the connection `a`,
// and hands a reference to each form it opens.
struct Session {
    int RegionId = 0;
    QString RegionIdText;
    QString RegionName;
    int RegionTypeId = 0;
    bool KoluRegion = false;
    int StateId = 0;
    QString StateName;
    int YearId = 0;
    QString YearName;
    int YearNumber = 0;
    int StatisticId = 0;
    QString StatisticName;
    int LetterGroup = 0;
    int UserId = 0;
    QString UserCode;
    QString UserFullName;
    bool IsAdmin = false;
    bool MasterLogin = false;
    bool UseIndyClient = false;
    int InstallLevel = 0;
    bool MultiDB = false;
    QString DbName;
    QString ServerName;
    QString DbUser;
    QString DbPassword;
    QString UdlFileName;
    QString MaintenanceMachine;
    QList<TDbNameList> DbNameLists;
    QStringList ServerNames;
    int LoginStatus = 0;
    QString LoginError;
    bool CanStart = false;
    int LoginRegionCode = 0;
    bool OrgDetailsChanged = false;
    bool SyncEnabled = false;
    // Send-window state; CheckSendWindow of this edition always opens it.
    QString SiteDate;
    QString SiteTime;
    // The region's send window (days of the month) and the hours allowed outside it.
    int SendStartDay = 0;
    int SendEndDay = 0;
    QString OutsideTimeStart;
    QString OutsideTimeEnd;
    // Closed until CheckSendWindow has run.
    bool SendWindowOk = false;
    bool WorkAllowed = false;

    db::Connection* a = nullptr;

    // This system is the multi-region edition.
    static constexpr bool IsMultiRegion() { return true; }
};

} // namespace foundation
