/*
 * Holds the report list's rules and database work as free functions that keep no state between
 * calls. A scope taken from the session says who is looking; it filters the list query and decides
 * what may be edited or deleted. A delete goes from the permission check through the question
 * naming dependent reports to the delete itself, and the caller must keep that order, because
 * deleteReport checks nothing. The remaining functions find the row to stand on afterwards and
 * check and create separators.
 */
#include "reports/report_list.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"

namespace reports
{

namespace
{

// Trims characters up to U+0020 only, as the list's number boxes are read.
QString trimControl(const QString& text)
{
    // QString::trimmed would also take Unicode spaces such as U+00A0; here they stay. A text of
    // blanks alone comes back empty.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

ReportListScope ReportListScope::of(const foundation::Session& s, int systemId)
{
    ReportListScope scope;
    scope.systemId = systemId;
    scope.regionIdText = s.RegionIdText;
    scope.userId = s.UserId;
    scope.userCode = s.UserCode;
    scope.isAdmin = s.IsAdmin;
    return scope;
}

// The names and their order repeat the SELECT in loadReportList, so a column added to one belongs
// in the other at the same place.
QStringList reportListColumns()
{
    return {QStringLiteral("RepNO"),        QStringLiteral("RepName"),
            QStringLiteral("Comment"),      QStringLiteral("IsRep"),
            QStringLiteral("Region_Id"),    QStringLiteral("ID"),
            QStringLiteral("StoreMode"),    QStringLiteral("MaxCount"),
            QStringLiteral("OwnerID"),      QStringLiteral("Permission"),
            QStringLiteral("IsAdvanced"),   QStringLiteral("SetDistinct"),
            QStringLiteral("FileReportNO"), QStringLiteral("ViewRpgName"),
            QStringLiteral("RepQuery")};
}

db::Rows loadReportList(db::Connection& a, const ReportListScope& scope)
{
    const QString sql = QStringLiteral(
        "SELECT RepNO, RepName, Comment, CASE COALESCE(IsReportFile, 0) WHEN 1 THEN '*' ELSE '' "
        "END AS IsRep, Region_Id, ID, StoreMode, MaxCount, OwnerID, Permission, IsAdvanced, "
        "SetDistinct, FileReportNO, ViewRpgName, RepQuery FROM P_RPG WHERE systemid = ? AND "
        "((Region_Id = ? AND (OwnerID = ? OR COALESCE(Permission, 7) > 0)) OR 1 = ?) "
        "ORDER BY RepNO, ID");
    // The values follow the question marks in order. The last is 1 for the manager, which makes "1
    // = ?" true and lifts the region and owner filter; the admin flag has no part in it.
    return a.query(sql,
                   {scope.systemId, scope.regionValue(), scope.userId, scope.isManager() ? 1 : 0});
}

QString reportListCaption(db::Connection& a)
{
    QString caption = QStringLiteral("گزارش ساز ");
    const db::Rows r = a.query(
        QStringLiteral("SELECT ParamValue FROM al_parameters WHERE paramname = 'ReportVersion'"));
    if (!r.isEmpty()) caption += QStringLiteral("نسخه ") + r.value(0, 0).toString();
    return caption;
}

QString editStandardReportMessage()
{
    return QStringLiteral("شما قادر به اصلاح اين گزارش نمي باشيد و فقط ميتوانيد از اين گزارش يک "
                          "کپي تهيه کنيد");
}

QString deleteRefusedMessage()
{
    return QStringLiteral("شما قادر به حذف اين گزارش نمي باشيد");
}

// For a user who is not the admin, 9999 can still be edited and 10000 can only be copied; the
// manager is held to this too.
bool isCopyOnlyForUser(const ReportListScope& scope, qint64 repNo)
{
    return !scope.isAdmin && repNo >= 10000;
}

// The region is compared for the manager alone, since loadReportList already holds other users to
// their own region. A manager of region "0" may delete report 500 with neither region nor owner,
// but not report 12000.
bool mayDeleteReport(const ReportListScope& scope, const ReportRowInfo& report)
{
    if (scope.isAdmin) return true;
    if (scope.isManager()) {
        QString region =
            report.regionId.isNull() ? QString() : report.regionId.toString().trimmed();
        if (region.isEmpty()) region = QStringLiteral("0");
        // Compared as text, so "07" and "7" are different regions.
        if (region != scope.regionIdText.trimmed()) return false;
    }
    // A report without an owner passes this check for everyone.
    if (!report.ownerId.isNull() && report.ownerId.toLongLong() != scope.userId) return false;
    return report.repNo < 10000;
}

// Takes this report's FileReportNO and looks for other reports that list it among their tables.
// Without a FileReportNO the result is empty, and DISTINCT names a report once even if it uses the
// table several times.
QStringList dependentReportNumbers(db::Connection& a, int reportId)
{
    const db::Rows r = a.query(
        QStringLiteral("SELECT DISTINCT p.RepNO FROM P_RPG_AlTables t INNER JOIN P_RPG p ON p.ID "
                       "= t.RPG_ID WHERE t.Tableid IN (SELECT f.FileReportNO FROM P_RPG f WHERE "
                       "f.FileReportNO IS NOT NULL AND f.ID = ?) AND p.ID <> ? ORDER BY p.RepNO"),
        {reportId, reportId});
    QStringList numbers;
    for (int i = 0; i < r.size(); ++i)
        numbers << r.value(i, 0).toString();
    return numbers;
}

QString deleteWarningText(const QStringList& numbers)
{
    if (numbers.isEmpty()) return QStringLiteral(" ");
    return QStringLiteral(" گزارشهايي به شماره هاي ") + numbers.join(QLatin1Char(',')) +
           QStringLiteral(" از روي اين گزارش ساخته شده اند") + QLatin1Char('\n') +
           QStringLiteral(" ودر صورت حذف شدن ،گزارشهاي مربوطه بدرستي کار نخواهند کرد") +
           QLatin1Char('\n');
}

QString deleteQuestion(const QStringList& numbers)
{
    return deleteWarningText(numbers) + QStringLiteral("  ") +
           QStringLiteral("آيا از حذف گزارش مورد نظر اطمينان داريد؟");
}

void deleteReport(db::Connection& a, const ReportRowInfo& report)
{
    {
        db::Tx tx(a);
        a.exec(QStringLiteral("DELETE FROM P_RPG WHERE ID = ?"), {report.id});
        // A table name cannot be bound as a parameter, so it is put into the text from this fixed
        // list; the ID stays bound.
        for (const char* table : {"P_RPG_AlTables", "P_RPG_Condition", "P_RPG_Condition_Group",
                                  "P_RPG_Fields", "P_Rpg_Relation", "P_RPG_Tables"})
            a.exec(QStringLiteral("DELETE FROM %1 WHERE RPG_ID = ?").arg(QLatin1String(table)),
                   {report.id});
        // The report file's columns go with its registration, or the dictionary views would
        // still offer them.
        a.exec(QStringLiteral("DELETE FROM al_RPT_fields WHERE rpt_id = ?"), {report.id});
        a.exec(QStringLiteral("DELETE FROM al_RPT_tables WHERE id = ?"), {report.id});
        tx.commit();
    }
    // Runs after the transaction's block has closed. An exception in a delete skips it and the
    // view stays; a failure here comes when the rows are already gone.
    a.call(QStringLiteral("USP_RPT_DropView"), {{QStringLiteral("@ViewName"), report.viewName},
                                                {QStringLiteral("@RPG_ID"), report.id}});
}

int rowOfReportNumber(const db::Rows& list, qint64 savedRepNo, qint64 previousRepNo)
{
    // Only one number is searched: with 120 saved and 80 before, a list without 120 gives -1 and
    // does not fall back to 80.
    const qint64 wanted = savedRepNo >= 1 ? savedRepNo : previousRepNo;
    const int column = list.columnIndex(QStringLiteral("RepNO"));
    if (column < 0) return -1;
    for (int i = 0; i < list.size(); ++i) {
        const QVariant v = list.value(i, column);
        // A NULL number would read as 0 and match a wanted 0, so it is passed over.
        if (!v.isNull() && v.toLongLong() == wanted) return i;
    }
    return -1;
}

// If the last of ten rows (index 9) was deleted, nine remain and the result is 8.
int rowAfterReopen(int rememberedRow, int rowCount)
{
    if (rowCount <= 0) return -1;
    if (rememberedRow >= 0 && rememberedRow < rowCount) return rememberedRow;
    return rowCount - 1;
}

int separatorNumber(const QString& text)
{
    bool ok = false;
    const QString t = trimControl(text);
    const int n = t.toInt(&ok);
    // toInt accepts a leading plus, so "+5" is refused separately. " 12 " gives 12, while "0",
    // "-3", "12a" and numbers beyond the int range give -1.
    if (!ok || n <= 0 || t.startsWith(QLatin1Char('+'))) return -1;
    return n;
}

QString separatorNumberMessage()
{
    return QStringLiteral("لطفا شماره گزارش را صحيح وارد کنيد");
}

QString separatorTitleMessage()
{
    return QStringLiteral("لطفا عنوان گزارش را صحيح وارد کنيد");
}

// The number is passed on as given, so separatorNumber has to be asked first; only the title is
// trimmed here.
void createSeparator(db::Connection& a, const ReportListScope& scope, const QString& title,
                     int number)
{
    a.call(QStringLiteral("USP_RPT_Create_Seperator"),
           {{QStringLiteral("@RepName"), trimControl(title)},
            {QStringLiteral("@systemid"), scope.systemId},
            {QStringLiteral("@RepNO"), number},
            {QStringLiteral("@Region_Id"), scope.regionValue()}});
}

} // namespace reports
