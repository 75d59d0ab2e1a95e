#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace letters
{

// The header summary with the row being saved (outputs of FindSignHInfo; empty ones as 0).
struct SignHInfo {
    int hours = 0;
    qint64 mainOrgId = 0;
    int mainTrainFieldId = 0;
    int mainTrainGroupId = 0;
    int mainPostId = 0;
    QDate mainPostDate;
};

struct SignHInfoInput {
    qint64 hid = 0;
    qint64 rowId = 0;
    int hours = 0;
    qint64 orgId = 0;
    int trainFieldId = 0;
    int trainGroupId = 0;
    int trainTypeId = 0;
    QDate startDate;
    QDate endDate;
    int postId = 0;
    int statusInHokm = 0;
};

SignHInfo findSignHInfo(db::Connection& a, const SignHInfoInput& in);
void updateSignHInfo(db::Connection& a, qint64 hid);

// One error row of the rule check, cut to the list's sizes.
struct RuleError {
    QString orgName;
    QString message;
};

// Letter-form values of the rule check's named parameters.
struct RuleCheckRow {
    QString letterNo;
    QDate letterDate;
    int yearId = 0, regionId = 0;
    qint64 personnelId = 0;
    SignHInfo summary;
    qint64 orgId = 0;
    int trainFieldId = 0, trainTypeId = 0;
    QDate startDate, endDate;
    int trainGroupId = 0, hours = 0, statusInHokm = 0, postId = 0, statusInPersoneli = 0,
        statusInTovra = 0, tarazGroup = 0, stateId = 0, grp = 0;
    bool existing = false;
    qint64 id = 0;
    int userId = 0;
    int thisRegion = 0;
};

// Calls SP_CheckRules in letter-form mode; no error means the row passed.
QList<RuleError> checkRules(db::Connection& a, const RuleCheckRow& row);

// Copies a header and its rows into the archive; false when the copy was not made.
bool copySignificationsToArchive(db::Connection& a, qint64 headerId);

// A change-log entry through RecTableLog.
void recTableLog(db::Connection& a, const QString& table, qint64 id, const QString& type,
                 int userId);

// True when the person is on the region's personnel list.
bool personInRegion(db::Connection& a, const QVariant& personnelId, int regionId);

// Deletes a header with its rows, keeping their copies in the deleted-letter store.
void deleteLetter(db::Connection& a, qint64 headerId, int userId);

} // namespace letters
