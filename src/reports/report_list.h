#pragma once

// What the report list decides, apart from its window: the list of one system and region, the
// delete rules and the delete itself, the re-location and the separator checks.

#include "db/rows.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

// Who looks at the list: the session's fields the list reads.
struct ReportListScope {
    int systemId = 7;
    QString regionIdText; // "0" for the admin and the manager
    int userId = 0;
    QString userCode;
    bool isAdmin = false;

    static ReportListScope of(const foundation::Session& s, int systemId);
    // The manager flag: the user code is exactly "manager".
    bool isManager() const { return userCode == QLatin1String("manager"); }
    qint64 regionValue() const { return regionIdText.trimmed().toLongLong(); }
};

// The columns of the list, shown ones first in the grid's order.
QStringList reportListColumns();

// The reports of the system the user may see, by number: those of the session's region that
// the user owns or that are open to others (Permission, NULL read as 7, above 0); every report
// of the system for the manager.
db::Rows loadReportList(db::Connection& a, const ReportListScope& scope);

// The caption: "گزارش ساز " and, when the parameter ReportVersion is set, "نسخه " and its value.
QString reportListCaption(db::Connection& a);

QString editStandardReportMessage();
QString deleteRefusedMessage();
// The edit of a report numbered 10000 or more is copy-only for everyone but the admin.
bool isCopyOnlyForUser(const ReportListScope& scope, qint64 repNo);

// A report's row as the delete checks it.
struct ReportRowInfo {
    int id = 0;
    qint64 repNo = 0;
    QVariant regionId;
    QVariant ownerId;
    QString viewName;
};

// True when the user may delete the report: the admin always; the manager only a report of
// the session's region (empty counting as "0"); nobody another user's report; and, since only
// the admin changes standard reports, nobody else a report numbered 10000 or more.
bool mayDeleteReport(const ReportListScope& scope, const ReportRowInfo& report);

// The numbers of the reports that read this one as a report file, by number.
QStringList dependentReportNumbers(db::Connection& a, int reportId);
// The warning before a delete: the dependent reports (comma-joined) or a single blank.
QString deleteWarningText(const QStringList& numbers);
// The whole question asked before a delete.
QString deleteQuestion(const QStringList& numbers);

// Deletes the report's header, its six kinds of detail rows, its report-file registration in
// one transaction, then drops its view.
void deleteReport(db::Connection& a, const ReportRowInfo& report);

// The row to stand on after the list was opened again: the first row numbered savedRepNo when
// that is 1 or more, else the first numbered previousRepNo; -1 when neither is listed.
int rowOfReportNumber(const db::Rows& list, qint64 savedRepNo, qint64 previousRepNo);
// The remembered row when it is still valid, else the last row; -1 for an empty list.
int rowAfterReopen(int rememberedRow, int rowCount);

// The separator dialog's checks: the number as a whole number above 0 (else -1), the title
// trimmed.
int separatorNumber(const QString& text);
QString separatorNumberMessage();
QString separatorTitleMessage();
// Creates the separator report in the list's system and the session's region.
void createSeparator(db::Connection& a, const ReportListScope& scope, const QString& title,
                     int number);

} // namespace reports
