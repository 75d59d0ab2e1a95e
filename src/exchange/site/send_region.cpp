/*
 * Carries a region's data to a site: it runs the checks that come before a send, then transfers
 * the listed tables one by one and records how each ended. State between calls lives in four
 * numbered working tables (checks, errors, send list, site clock), filtered by region, and in the
 * session's site date and send window. open() must come first; fillSendTable, then readSendWindow,
 * must precede readSendLogs, and prepareChecks must precede runCheck. sendRow then handles one row
 * at a time, and finishSend sums up the statuses.
 */
#include "exchange/site/send_region.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/web_connection.h"
#include "platform/jalali.h"
#include "platform/result_set.h"
#include "platform/xlsx_writer.h"
#include "server/exchange/send_region.h"

#include <QAtomicInt>
#include <QRegularExpression>

namespace exchange
{

namespace
{

// Numbers the SendRegion objects of this process, so that each gets working table names of its
// own: the first uses tmp_param_1, the second tmp_param_2.
QAtomicInt g_windows;

// This one text form is stored as SiteDate, compared as text in clockRefusal and parsed again in
// siteMoment, so the three have to agree on it.
QString siteDateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

// Rebuilds a date and time from the session's two texts. A time that does not parse becomes
// midnight, which keeps the day.
QDateTime siteMoment(const foundation::Session& s)
{
    const QDate d = QDate::fromString(s.SiteDate, QStringLiteral("yyyy/MM/dd"));
    const QTime t = QTime::fromString(s.SiteTime, QStringLiteral("HH:mm:ss"));
    return QDateTime(d, t.isValid() ? t : QTime(0, 0));
}

// A column name cannot be a bound value, so it is joined into the SQL text; taking it from these
// fixed literals keeps other text out of the statement.
const char* targetColumn(SendTarget t)
{
    switch (t) {
    case SendTarget::DataCenter:
        return "datacenter";
    case SendTarget::State:
        return "state";
    case SendTarget::Setad:
        break;
    }
    return "setad";
}

} // namespace

// This spelling goes to the log procedures as @Target and into the names of stored unfinished
// marks. Changing it would make marks and log entries already in the database impossible to find.
QString targetName(SendTarget t)
{
    switch (t) {
    case SendTarget::DataCenter:
        return QStringLiteral("DataCenter");
    case SendTarget::State:
        return QStringLiteral("State");
    case SendTarget::Setad:
        break;
    }
    return QStringLiteral("Setad");
}

// The endpoint numbers used throughout: the data centre is the 4 and headquarters the 1 that other
// methods here pass straight to TWebConnectionEx.
quint8 targetEndpoint(SendTarget t)
{
    return t == SendTarget::DataCenter ? 4 : t == SendTarget::State ? 2 : 1;
}

QString lastSendParam(SendTarget t)
{
    return t == SendTarget::DataCenter ? QStringLiteral("LastSendData")
           : t == SendTarget::State    ? QStringLiteral("LastSendData_State")
                                       : QStringLiteral("LastSendData_Setad");
}

// The numbers are those runCheck stores: 1 while running, 2 with no error row, 3 with a blocking
// row or an exception, 4 with only other rows. A check not run yet has 0 and shows no text.
QString checkStatusText(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("در حال بررسي");
    case 2:
        return QStringLiteral("بررسي انجام شد");
    case 3:
        return QStringLiteral("خطا در بررسي");
    case 4:
        return QStringLiteral("هشدار");
    default:
        return {};
    }
}

// sendRow stores these: 1 before the transfer, then 2 or 3 by its result. 0 is a row not sent yet
// and gives an empty text.
QString sendStatusText(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("در حال ارسال");
    case 2:
        return QStringLiteral("ارسال با موفقيت انجام شد");
    case 3:
        return QStringLiteral("خطا در ارسال");
    default:
        return {};
    }
}

// A new row (0) goes out; a sent one (2) only when asked for again; a failed one (3) only while
// marked unfinished. sendRow clears that flag on its copy and saves it, so a row that fails in
// this run is not retried until readSendLogs sets the flag again.
bool shouldSend(int status, bool retrySend, bool unfinished)
{
    return status == 0 || (status == 2 && retrySend) || (status == 3 && unfinished);
}

// Trimming and lower case make " B_Orgs " and "b_orgs" share one mark: for State both give
// UnfinishedSend_State_b_orgs.
QString unfinishedSendParam(SendTarget target, const QString& table)
{
    return QStringLiteral("UnfinishedSend_") + targetName(target) + u'_' +
           table.trimmed().toLower();
}

// Turns the row's stored condition into SQL with bound values. "region_id = #REGION# AND year_id =
// #YEAR#" becomes "region_id = ? AND year_id = ?" with the region first and the year second. On
// failure `error` is filled, and the caller must test it before using `where`.
SendCondition sendCondition(const SendRow& row, int yearId, int regionId, int statisticId)
{
    SendCondition out;
    QString w = row.whereCond.trimmed();
    const QString d = row.dateCond.trimmed();
    // The date part counts only when the row's flag is set, and stands alone when there is no
    // other condition, so no leading AND is produced.
    if (row.dateCondition) w = w.isEmpty() ? d : w + QStringLiteral(" AND ") + d;
    static const QRegularExpression mark(QStringLiteral("#(YEAR|REGION|STATISTIC|DATEVALUE)#"));
    QString text;
    QVariantList values;
    qsizetype from = 0;
    for (auto it = mark.globalMatch(w); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous marker and this one, then one '?'. Values are
        // appended in the same pass, which keeps them in the order of the question marks even when
        // a marker occurs twice.
        text += w.mid(from, m.capturedStart() - from) + u'?';
        from = m.capturedEnd();
        const QString name = m.captured(1);
        if (name == QLatin1String("YEAR")) {
            values << yearId;
        } else if (name == QLatin1String("REGION")) {
            values << regionId;
        } else if (name == QLatin1String("STATISTIC")) {
            values << statisticId;
        } else {
            // The row keeps its date as Jalali text; it is bound as a Gregorian QDate so the
            // database compares dates and not texts. A date that does not convert stops here,
            // before a condition is built.
            const QDate day = QDate::fromString(JalaliToGregorian(row.dateValue.trimmed()),
                                                QStringLiteral("yyyy/MM/dd"));
            if (!day.isValid()) {
                out.error = QStringLiteral("شرط تاريخ جدول ") + row.description.trimmed() +
                            QStringLiteral(" معتبر نيست");
                return out;
            }
            values << day;
        }
    }
    // Adds what follows the last marker; a condition without markers is copied whole by this line.
    text += w.mid(from);
    out.where = SyncWhere(text, values);
    const QString refused = out.where.check();
    if (!refused.isEmpty())
        out.error = QStringLiteral("شرط جدول ") + row.description.trimmed() +
                    QStringLiteral(" قابل استفاده نيست: ") + refused;
    return out;
}

// Has the database work out the row's offset, so "2*1000" gives 2000. An empty expression is valid
// and means 0; false comes back with a message in `error` and an offset of 0.
bool replicateOffset(db::Connection& a, const QString& expression, qint64* offset, QString* error)
{
    *offset = 0;
    const QString e = expression.trimmed();
    if (e.isEmpty()) return true;
    // The expression is joined into the SELECT as text, so the pattern admits only digits, the
    // four operators, parentheses, spaces and tabs; a letter or a quote is refused before the
    // database sees it.
    static const QRegularExpression arithmetic(QStringLiteral("^[0-9+\\-*/() \\t]+$"));
    if (!arithmetic.match(e).hasMatch()) {
        *error = QStringLiteral("مقدار افزايش كد \"") + e + QStringLiteral("\" عدد نيست");
        return false;
    }
    try {
        bool ok = false;
        *offset = a.scalar(QStringLiteral("SELECT ") + e + QStringLiteral(" AS Replicate_Increase"))
                      .toLongLong(&ok);
        if (!ok) *offset = 0;
        return true;
    } catch (const db::DbError& x) {
        *error = QStringLiteral("مقدار افزايش كد \"") + e +
                 QStringLiteral("\" قابل محاسبه نيست: ") + x.text();
        return false;
    }
}

// Compares the day and the hour only, as texts. With the site at 10:05:00, a local 10:59 passes
// and a local 11:00 is refused; minutes and seconds are not looked at. An empty result means the
// clocks agree.
QString clockRefusal(const QDateTime& local, const QString& siteDate, const QString& siteTime)
{
    if (siteDateText(local.date()) != siteDate)
        return QStringLiteral("تاريخ سرور منطقه با تاريخ سرور سايت يكي نمي باشد امكان ارسال "
                              "اطلاعات وجود ندارد") +
               u'\n' + QStringLiteral(" لطفا تاريخ منطقه را به تاريخ سرور سايت كه ") + siteDate +
               QStringLiteral(" است تغيير دهيد ");
    if (local.time().toString(QStringLiteral("HH")) != siteTime.left(2))
        return QStringLiteral("ساعت سرور منطقه با ساعت سرور سايت يكي نمي باشد امكان ارسال "
                              "اطلاعات وجود ندارد") +
               u'\n' + QStringLiteral(" لطفا ساعت سرور منطقه را به ساعت سرور سايت كه ") +
               siteTime.left(5) + QStringLiteral(" است تغيير دهيد ");
    return {};
}

// Only chooses the table names; nothing is created in the database until open().
SendRegion::SendRegion(db::Connection& a, foundation::Session& session) : m_a(a), m_s(session)
{
    const QString n = QString::number(++g_windows);
    m_param = QStringLiteral("tmp_param_") + n;
    m_error = QStringLiteral("tmp_error_") + n;
    m_send = QStringLiteral("tmp_sendtable_") + n;
    m_serverDate = QStringLiteral("tmp_serverdate_") + n;
}

// Creates the working tables and loads the list of checks. Rows of this region are deleted before
// the insert, so opening again does not double the list.
void SendRegion::open()
{
    using server::SendTable;
    server::createSendTable(m_a, SendTable::Param, m_param);
    server::createSendTable(m_a, SendTable::Error, m_error);
    server::createSendTable(m_a, SendTable::Send, m_send);
    server::createSendTable(m_a, SendTable::ServerDate, m_serverDate);
    // The site clock table is not emptied here because refreshServerDate clears and refills it
    // each time it writes the date.
    for (const QString& t : {m_param, m_error, m_send})
        m_a.exec(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE region_id = ?"),
                 {m_s.RegionId});
    // Takes over the active checks with status 0, not run yet. A NULL systemid counts as 0, so
    // checks without a system are included beside those of system 7; params() applies the same
    // filter.
    m_a.exec(QStringLiteral("INSERT INTO ") + m_param +
                 QStringLiteral(" (id, param, paramname, paramsql, status, type, region_id, "
                                "systemid) SELECT id, param, param_name, param_sql, 0, "
                                "messages_type, ?, systemid FROM al_param_control WHERE active = 1 "
                                "AND COALESCE(systemid, 0) IN (0, 7)"),
             {m_s.RegionId});
}

// Replaces the region's send list with the active online tables flagged for this target. Each row
// starts as not sent, so statuses from an earlier target or run are lost here, and readSendLogs
// has to restore what the logs know.
void SendRegion::fillSendTable(SendTarget target)
{
    m_a.exec(QStringLiteral("DELETE FROM ") + m_send + QStringLiteral(" WHERE region_id = ?"),
             {m_s.RegionId});
    // The starting date is 30 days before the database's today, kept as Jalali text for
    // sendCondition to convert back. Rows without a date condition get NULL.
    const QString before = DateTimeToJalali(localNow().date().addDays(-30));
    m_a.exec(QStringLiteral("INSERT INTO ") + m_send +
                 QStringLiteral(
                     " (id, tablename, description, datacenter, state, setad, datecondition, "
                     "datecond, online, offline, updatetype, wherecond, masterfields1, "
                     "masterfields2, masterfields3, field_that_increase_replicate, "
                     "replicate_increase, sendmethod, sended, status, maxcount, datevalue, "
                     "senddate, retrysend, log, region_id, connect_type, sync_region_id) "
                     "SELECT ast.id, ast.tablename, ast.description, ast.datacenter, ast.state, "
                     "ast.setad, ast.datecondition, ast.datecond, ast.online, ast.offline, "
                     "ast.updatetype, ast.wherecond, ast.masterfields1, ast.masterfields2, "
                     "ast.masterfields3, ast.field_that_increase_replicate, "
                     "ast.replicate_increase, ast.sendmethod, 0, 0, 0, CASE WHEN "
                     "ast.datecondition = 1 THEN ? ELSE NULL END, NULL, 0, NULL, ?, "
                     "ast.connect_type, ast.sync_region_id FROM al_sendtable ast WHERE "
                     "ast.active = 1 AND ast.online = 1 AND ast.") +
                 QLatin1String(targetColumn(target)) + QStringLiteral(" = 1"),
             {before, m_s.RegionId});
}

QList<ParamRow> SendRegion::params() const
{
    const db::Rows r = m_a.query(QStringLiteral("SELECT id, param, paramname, paramsql, status, "
                                                "type, systemid FROM ") +
                                     m_param +
                                     QStringLiteral(" WHERE region_id = ? AND COALESCE(systemid, "
                                                    "0) IN (0, 7) ORDER BY id"),
                                 {m_s.RegionId});
    QList<ParamRow> out;
    // Values are taken by position, so the order of the SELECT list and of the ParamRow fields
    // must change together.
    for (const QVariantList& v : r.values)
        out << ParamRow{v[0].toInt(), v[1].toString(), v[2].toString(), v[3].toString(),
                        v[4].toInt(), v[5].toInt(),    v[6].toInt()};
    return out;
}

// The unit id stays a QVariant because it can be NULL, as in the row checkDuplicateUnits adds when
// its query fails.
QList<ErrorRow> SendRegion::errorsOf(int paramId) const
{
    const db::Rows r =
        m_a.query(QStringLiteral("SELECT param_id, org_id, org_name, type, messages, "
                                 "mess_help FROM ") +
                      m_error + QStringLiteral(" WHERE param_id = ? AND region_id = ?"),
                  {paramId, m_s.RegionId});
    QList<ErrorRow> out;
    for (const QVariantList& v : r.values)
        out << ErrorRow{v[0].toInt(),    v[1],           v[2].toString(), v[3].toInt(),
                        v[4].toString(), v[5].toString()};
    return out;
}

// Returns copies of the list as it stands in the working table. Changing a row has no lasting
// effect until saveSendRow writes it back.
QList<SendRow> SendRegion::sendRows() const
{
    const db::Rows r = m_a.query(
        QStringLiteral("SELECT id, tablename, description, datecondition, datecond, updatetype, "
                       "wherecond, masterfields1, masterfields2, masterfields3, "
                       "field_that_increase_replicate, replicate_increase, sendmethod, sended, "
                       "status, datevalue, senddate, retrysend, log, connect_type, sync_region_id, "
                       "unfinished FROM ") +
            m_send + QStringLiteral(" WHERE region_id = ? ORDER BY id"),
        {m_s.RegionId});
    QList<SendRow> out;
    for (const QVariantList& v : r.values) {
        SendRow s;
        s.id = v[0].toInt();
        s.tableName = v[1].toString();
        s.description = v[2].toString();
        s.dateCondition = v[3].toInt() != 0;
        s.dateCond = v[4].toString();
        s.updateType = v[5].toInt();
        s.whereCond = v[6].toString();
        // The three key columns sit at positions 7, 8 and 9, which is why the fields after them
        // continue from 10. They are trimmed here, since they are later passed on as column names.
        for (int i = 0; i < 3; ++i)
            s.masterFields[i] = v[7 + i].toString().trimmed();
        s.offsetColumns = v[10].toString();
        s.replicateIncrease = v[11].toString();
        s.sendMethod = v[12].toString();
        s.sended = v[13].toInt();
        s.status = v[14].toInt();
        s.dateValue = v[15].toString();
        s.sendDate = v[16].toString();
        s.retrySend = v[17].toInt() != 0;
        s.log = v[18].toString();
        s.connectType = v[19].toInt();
        s.syncRegionId = v[20].toInt() != 0;
        s.unfinished = v[21].toInt() != 0;
        out << s;
    }
    return out;
}

// Writes back only what a send changes; the table name, conditions and method stay as
// fillSendTable copied them. Empty dates are stored as NULL, not as empty text.
void SendRegion::saveSendRow(const SendRow& row)
{
    m_a.exec(
        QStringLiteral("UPDATE ") + m_send +
            QStringLiteral(" SET sended = ?, status = ?, datevalue = ?, senddate = ?, "
                           "retrysend = ?, log = ?, unfinished = ? WHERE id = ? AND region_id = ?"),
        {row.sended, row.status, row.dateValue.isEmpty() ? QVariant() : QVariant(row.dateValue),
         row.sendDate.isEmpty() ? QVariant() : QVariant(row.sendDate), row.retrySend ? 1 : 0,
         row.log, row.unfinished ? 1 : 0, row.id, m_s.RegionId});
}

// Asks the database server for the time, not this computer, as it is the server's clock that is
// held against the site's.
QDateTime SendRegion::localNow()
{
    return db::toDateTime(m_a.scalar(QStringLiteral("SELECT ") + m_a.dialect().now()));
}

// Puts headquarters' date and time in the session. When headquarters gives no valid date, the
// local database's clock is used and the returned notice says why; an empty notice means the site
// answered.
QString SendRegion::readSiteDateTime()
{
    TWebConnectionEx site(1, m_s);
    QDateTime when = site.GetServerDate();
    QString notice;
    if (!when.isValid()) {
        notice = QStringLiteral("سيستم قادر به دريافت تاريخ و ساعت جاري از ستاد نيست: ") +
                 site.GetConnectionLastError();
        when = localNow();
    }
    m_s.SiteDate = siteDateText(when.date());
    m_s.SiteTime = when.time().toString(QStringLiteral("HH:mm:ss"));
    return notice;
}

// Keeps one row for the region with the session's site date and time. runCheck hands this table's
// name to the checks, so it must be refreshed after SiteDate changes.
void SendRegion::refreshServerDate()
{
    server::createSendTable(m_a, server::SendTable::ServerDate, m_serverDate);
    m_a.exec(QStringLiteral("DELETE FROM ") + m_serverDate + QStringLiteral(" WHERE region_id = ?"),
             {m_s.RegionId});
    m_a.exec(QStringLiteral("INSERT INTO ") + m_serverDate +
                 QStringLiteral(" (serverdate, servertime, region_id) VALUES (?, ?, ?)"),
             {m_s.SiteDate, m_s.SiteTime, m_s.RegionId});
}

// Readies a round of checks. The returned text is a reason to stop; `notice` only reports that the
// local clock stood in for the site's, and is left untouched when the date was known already.
QString SendRegion::prepareChecks(SendTarget target, QString* notice)
{
    if (target == SendTarget::DataCenter) {
        TWebConnectionEx centre(4, m_s);
        // Used as a test that the data centre answers: the date it gives is not stored, and on
        // failure the old errors are still in place.
        if (!centre.GetServerDate().isValid())
            return QStringLiteral("سيستم قادر به دريافت تنظيمات تاريخ سرور از پايگاه نيست: ") +
                   centre.GetConnectionLastError();
    }
    if (m_s.SiteDate.isEmpty()) *notice = readSiteDateTime();
    refreshServerDate();
    // Results of the previous round go first, because runCheck judges a check by the rows it finds
    // in this table.
    m_a.exec(QStringLiteral("DELETE FROM ") + m_error + QStringLiteral(" WHERE region_id = ?"),
             {m_s.RegionId});
    return {};
}

// Stores one finding of a check. Type 0 is the blocking kind that runCheck and hasBlockingErrors
// look for. A null name is stored as NULL, while an empty one stays empty text.
void SendRegion::addError(int paramId, const QVariant& orgId, const QString& orgName, int type,
                          const QString& message, const QString& help)
{
    m_a.exec(QStringLiteral("INSERT INTO ") + m_error +
                 QStringLiteral(" (param_id, org_id, org_name, type, messages, mess_help, "
                                "region_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {paramId, orgId, orgName.isNull() ? QVariant() : QVariant(orgName), type, message,
              help, m_s.RegionId});
}

// Asks the data centre for the repeated units instead of running a local check. Its rows have type
// 1, including the one for a failed query, so they lead to a warning and do not block.
void SendRegion::checkDuplicateUnits(const ParamRow& row)
{
    TWebConnectionEx centre(4, m_s);
    platform::ResultSet r;
    const QString sql = duplicateUnitsQuery(m_s.RegionId);
    if (centre.SelectAtSite(sql, r) < 0) {
        addError(row.id, QVariant(), QString(), 1,
                 QStringLiteral(" خطا در دريافت كدواحدهاي تكراري تجزيه شده از ستاد"),
                 QStringLiteral("لطفا تست اتصال راچك كرده و سپس بررسي اطلاعات نماييد"));
        return;
    }
    // The answer's columns are read by position: unit code, unit name, then the two regions named
    // in the message. No rows means no error is added.
    for (int i = 0; i < r.rowCount(); ++i)
        addError(row.id, r.value(i, 0), r.value(i, 1).toString(), 1,
                 QStringLiteral("واحد مورد نظر در دو منطقه ") + r.value(i, 2).toString() +
                     QStringLiteral(" و ") + r.value(i, 3).toString() +
                     QStringLiteral(" تكرار شده و تيك تجزيه ندارد "),
                 QStringLiteral("سيكل تجزيه اين واحد ناقص انجام شده و ميبايست در يكي از اين دو "
                                "مناطق تيك تجزيه واحد موردنظر خورده و مراحل تجزيه را كامل نمود"));
}

void SendRegion::setParamStatus(int id, int status)
{
    m_a.exec(QStringLiteral("UPDATE ") + m_param +
                 QStringLiteral(" SET status = ? WHERE id = ? AND region_id = ?"),
             {status, id, m_s.RegionId});
}

// Runs one check and derives its status from the rows it left in the error table. `row` and the
// working table are updated together, so the caller's copy stays current.
int SendRegion::runCheck(ParamRow& row)
{
    row.status = 1;
    // Stored before the work starts, so the table shows the check as running while it lasts.
    setParamStatus(row.id, 1);
    const QString param = row.param.trimmed().toUpper();
    // This one check is recognised by name and needs the site; the others are described by their
    // paramsql text, which is parsed into a routine name and arguments.
    if (param == QLatin1String("CHECKORGREPETITIVE")) {
        checkDuplicateUnits(row);
    } else {
        const server::ParamSqlCall call = server::parseParamSql(row.paramSql);
        // A text that cannot be parsed becomes a type 0 row, so a wrongly defined check blocks and
        // is not passed over.
        if (!call.error.isEmpty()) {
            addError(row.id, QVariant(), QString(), 0, call.error,
                     QStringLiteral("روال بررسي اين سطر را در جدول بررسي هاي پيش از ارسال اصلاح "
                                    "نماييد"));
        } else {
            server::SendCheckCall c;
            c.paramId = row.id;
            c.messagesType = row.type;
            c.args = call.args;
            c.regionId = m_s.RegionId;
            c.siteDate = m_s.SiteDate;
            c.errorTable = m_error;
            c.serverDateTable = m_serverDate;
            try {
                server::findSendCheck(call.name)->run(m_a, c);
            } catch (...) {
                // Without this the check would stay at 1, running, after an exception. The
                // exception still goes on to the caller, and the error rows are not examined.
                row.status = 3;
                setParamStatus(row.id, 3);
                throw;
            }
        }
    }
    // No rows gives 2, types 1 and 0 give 3, and types 1 and 1 give 4. A NULL type is tested
    // separately because toInt() would turn it into the blocking 0.
    const db::Rows found = m_a.query(QStringLiteral("SELECT type FROM ") + m_error +
                                         QStringLiteral(" WHERE param_id = ? AND region_id = ?"),
                                     {row.id, m_s.RegionId});
    bool blocking = false;
    for (const QVariantList& v : found.values)
        blocking = blocking || (!v[0].isNull() && v[0].toInt() == 0);
    row.status = found.isEmpty() ? 2 : blocking ? 3 : 4;
    setParamStatus(row.id, row.status);
    return row.status;
}

// The constant 1 makes the scalar non-null as soon as one row matches, so null means there is
// none; hasErrorsOf and isUnfinished use the same test.
bool SendRegion::hasBlockingErrors() const
{
    return !m_a.scalar(QStringLiteral("SELECT 1 FROM ") + m_error +
                           QStringLiteral(" WHERE type = 0 AND region_id = ?"),
                       {m_s.RegionId})
                .isNull();
}

bool SendRegion::hasErrorsOf(int paramId) const
{
    return !m_a.scalar(QStringLiteral("SELECT 1 FROM ") + m_error +
                           QStringLiteral(" WHERE param_id = ? AND region_id = ?"),
                       {paramId, m_s.RegionId})
                .isNull();
}

// Deletes the al_logs entries of the four numbered steps whose check has status 3; logs of steps
// that did not fail are kept.
void SendRegion::forgetFailedSteps()
{
    static const char* const steps[] = {"CheckSigns", "DownloadOrgHead", "DownloadOrgAttachment",
                                        "DownloadOrgDetail"};
    const db::Rows failed = m_a.query(QStringLiteral("SELECT id FROM ") + m_param +
                                          QStringLiteral(" WHERE id IN (1, 2, 3, 4) AND status = 3 "
                                                         "AND region_id = ? AND systemid = 7"),
                                      {m_s.RegionId});
    // The check id is the step's place counted from 1: id 3 takes steps[2], DownloadOrgAttachment.
    // The query's IN (1, 2, 3, 4) keeps the index inside the array, so the two must be extended
    // together.
    for (const QVariantList& v : failed.values)
        m_a.exec(QStringLiteral("DELETE FROM al_logs WHERE type = ? AND region_id = ?"),
                 {QString::fromLatin1(steps[v[0].toInt() - 1]), m_s.RegionId});
}

// The data centre is asked for its own target and headquarters for the other two. A failed query
// or an empty answer gives an empty text, so this count does not hold up a send.
QString SendRegion::activeUsersText(SendTarget target)
{
    TWebConnectionEx site(target == SendTarget::DataCenter ? 4 : 1, m_s);
    platform::ResultSet r;
    if (site.SelectAtSite(activeUsersQuery(), r) > 0 && r.rowCount() > 0 && r.fieldCount() > 0)
        return QStringLiteral(" تعداد كاربر فعال:  ") + r.value(0, 0).toString();
    return {};
}

// Reads the allowed days and hours from the data centre into the session, where lastSendOf and
// accessRefusal take them. The returned text joins a clock notice, if there was one, with the
// reason for a failure; empty means both went well.
QString SendRegion::readSendWindow()
{
    QString notice;
    if (m_s.SiteDate.isEmpty()) {
        notice = readSiteDateTime();
        refreshServerDate();
    }
    TWebConnectionEx centre(4, m_s);
    platform::ResultSet r;
    const qint64 got = centre.SelectAtSite(sendWindowQuery(m_s.RegionId), r);
    // The answer counts only with exactly four columns, a row and a start day other than 0; a NULL
    // start day reads as 0 and is treated as no setting.
    if (got >= 0 && r.fieldCount() == 4 && r.rowCount() > 0 && r.value(0, 0).toInt() != 0) {
        m_s.WorkAllowed = true;
        m_s.SendStartDay = r.value(0, 0).toInt();
        m_s.SendEndDay = r.value(0, 1).toInt();
        m_s.OutsideTimeStart = r.value(0, 2).toString();
        m_s.OutsideTimeEnd = r.value(0, 3).toString();
        return notice;
    }
    m_s.SendWindowOk = false;
    m_s.WorkAllowed = false;
    QString why = QStringLiteral("سيستم قادر به دريافت تنظيمات نميباشد");
    // The connection's text is added only when the call itself failed; an answer that came but
    // held no usable window has no such error to show.
    if (got < 0) why += QStringLiteral(": ") + centre.GetConnectionLastError();
    return notice.isEmpty() ? why : notice + u'\n' + why;
}

// Asks the local log for the table's last send to this target, given the session's site date and
// window days, so those must be read first. A null result is taken by the callers as no send
// found.
QVariant SendRegion::lastSendOf(const QString& table, SendTarget target)
{
    const db::ProcResult r = m_a.call(QStringLiteral("Stp_GetSendLog"),
                                      {{QStringLiteral("@Type"), table},
                                       {QStringLiteral("@ServerDate"), m_s.SiteDate},
                                       {QStringLiteral("@StartDay"), m_s.SendStartDay},
                                       {QStringLiteral("@EndDay"), m_s.SendEndDay},
                                       {QStringLiteral("@LastDate"), QVariant()},
                                       {QStringLiteral("@Target"), targetName(target)},
                                       {QStringLiteral("@St_online"), 1},
                                       {QStringLiteral("@ThisRegion_id"), m_s.RegionId}});
    return r.output(QStringLiteral("@LastDate"));
}

// Keeps at most one mark per table, target, region and year. Delete and insert share a
// transaction, so a failure between them does not lose an existing mark. The stored date is
// informative: isUnfinished looks only at whether the row exists.
void SendRegion::markUnfinished(const QString& table, SendTarget target, bool unfinished)
{
    const QString p = unfinishedSendParam(target, table);
    db::Tx tx(m_a);
    m_a.exec(QStringLiteral("DELETE FROM al_parameter_details WHERE paramname_detail = ? AND "
                            "region_id = ? AND year_id = ?"),
             {p, m_s.RegionId, m_s.YearId});
    if (unfinished)
        m_a.exec(QStringLiteral("INSERT INTO al_parameter_details (paramname_detail, "
                                "paramvalue_detail, region_id, year_id) VALUES (?, ?, ?, ?)"),
                 {p, m_s.SiteDate, m_s.RegionId, m_s.YearId});
    tx.commit();
}

bool SendRegion::isUnfinished(const QString& table, SendTarget target)
{
    return !m_a.scalar(QStringLiteral("SELECT 1 FROM al_parameter_details WHERE paramname_detail "
                                      "= ? AND region_id = ? AND year_id = ?"),
                       {unfinishedSendParam(target, table), m_s.RegionId, m_s.YearId})
                .isNull();
}

// Restores statuses in a freshly filled list. An unfinished mark is looked at before the log,
// since a success logged earlier would otherwise show the table as sent. A table with neither
// keeps status 0 and goes out with the next send.
void SendRegion::readSendLogs(SendTarget target)
{
    for (SendRow& row : sendRows()) {
        if (isUnfinished(row.tableName, target)) {
            // Sent again by the next send, whatever an earlier send of the period left.
            row.status = 3;
            row.unfinished = true;
            row.log =
                QStringLiteral("ارسال قبلي اين جدول كامل نشد و با ارسال بعدي دوباره ارسال مي شود");
            // `row` is a copy from sendRows(), so each branch that changes it has to save it.
            saveSendRow(row);
            continue;
        }
        const QVariant last = lastSendOf(row.tableName, target);
        if (last.isNull()) continue;
        row.status = 2;
        row.sendDate = DateTimeToJalali(db::toDateTime(last).date());
        saveSendRow(row);
    }
}

// Has the procedure compare the site's date and time with the send window; a return value other
// than 0 allows the send. An administrator passes whatever the answer is. A refusal gives two
// texts, the reason and the permitted days and hours.
QStringList SendRegion::accessRefusal()
{
    const db::ProcResult r = m_a.call(QStringLiteral("Stp_AccessSendData"),
                                      {{QStringLiteral("@SERVERDATE"), m_s.SiteDate},
                                       {QStringLiteral("@SERVERTIME"), m_s.SiteTime},
                                       {QStringLiteral("@STARTDAY"), m_s.SendStartDay},
                                       {QStringLiteral("@ENDDAY"), m_s.SendEndDay},
                                       {QStringLiteral("@OutsideTimeStart"), m_s.OutsideTimeStart},
                                       {QStringLiteral("@OutsideTimeEnd"), m_s.OutsideTimeEnd}});
    if (r.returnValue.toInt() != 0 || m_s.IsAdmin) return {};
    return {QStringLiteral("امكان ارسال اطلاعات خارج از محدوده زماني تعيين شده امكان پذير نيست"),
            QStringLiteral("محدوده زماني مجاز ارسال براي شما يكي از حالتهاي زير است \nاز روز ") +
                QString::number(m_s.SendStartDay) + QStringLiteral(" تا روز ") +
                QString::number(m_s.SendEndDay) + QStringLiteral(" هر ماه ") + u'\n' +
                QStringLiteral(" هر روز بعد از ساعت  ") + m_s.OutsideTimeStart + u'\n' +
                QStringLiteral(" هر روز قبل از ساعت ") + m_s.OutsideTimeEnd};
}

// Sends one table through TSyncClass and frames its log lines with a title and a result line. The
// result is taken from the Failed flag, since messages are diverted to the log and not shown.
bool SendRegion::sendTableToSite(const SendRow& row, const SendCondition& c, SendTarget target,
                                 QStringList* log, const Progress& progress, qint64 offset,
                                 const SyncTray& tray)
{
    TSyncClass sync(m_a, m_s);
    if (tray.show) sync.Tray = tray;
    // The region is passed only for rows that ask for it; 0 stands for no region.
    sync.SyncRegionId = row.syncRegionId ? m_s.RegionId : 0;
    sync.Failed = false;
    sync.ShowMessage = [log](const QString& text) {
        *log << text;
    }; // no box in the middle of a send
    const QString title = row.description.trimmed();
    *log << QStringLiteral(
                "-------------------------------------------------------------------------")
         << QStringLiteral(" ") << QStringLiteral("ارسال ") + title << QStringLiteral(" ");
    TransferRequest r;
    r.SchemaId = 0;
    r.TableName = row.tableName.trimmed();
    r.Direction = 2;
    // An update type of 1 stays 1, and whatever else is stored is sent as 2, so a NULL or unknown
    // value becomes 2.
    r.ImportType = quint8(row.updateType == 1 ? 1 : 2);
    r.LogAtSite = 1;
    r.EndpointKind = targetEndpoint(target);
    r.AllColumns = true;
    r.WhereText = c.where;
    r.UseIndy = row.connectType == 1;
    r.Keys = {row.masterFields[0], row.masterFields[1], row.masterFields[2]};
    r.Log = log;
    r.Progress = progress;
    // The columns are stored one per line. Splitting drops empty lines, trimming removes a
    // carriage return left by Windows line ends, and the later removeAll drops lines that held
    // only blanks, so "id\r\n \r\n" gives just "id".
    r.OffsetColumns = row.offsetColumns.split(u'\n', Qt::SkipEmptyParts);
    for (QString& col : r.OffsetColumns)
        col = col.trimmed();
    r.OffsetColumns.removeAll(QString());
    r.IdOffset = offset;
    // The units table has its own transfer routine; the name is compared in upper case because the
    // stored spelling may vary.
    if (r.TableName.toUpper() == QLatin1String("B_ORGS"))
        sync.TransferOrgsTable(r);
    else
        sync.TransferTable(r);
    const bool failed = sync.Failed;
    *log << QStringLiteral(" ");
    if (failed)
        *log << QStringLiteral(" بروز رساني ") + title +
                    QStringLiteral(
                        " در سايت با خطا مواجه شد لطفا بعدا مجددا اين عمل را تکرار کنيد ");
    else
        *log << QStringLiteral(" بروز رساني ") + title +
                    QStringLiteral(" در سايت با موفقيت انجام شد ");
    *log << QStringLiteral(" ");
    return !failed;
}

// Sends one row if its status calls for it and saves each stage. The unfinished mark is set before
// the transfer and removed only after success, so an error, an exception or a crash in between
// leaves it for readSendLogs to find.
void SendRegion::sendRow(SendRow& row, SendTarget target, QStringList* log,
                         const Progress& progress, const SyncTray& tray)
{
    if (!shouldSend(row.status, row.retrySend, row.unfinished)) return;
    row.unfinished = false; // not again in this run
    log->clear();
    const SendCondition c = sendCondition(row, m_s.YearId, m_s.RegionId, m_s.StatisticId);
    qint64 offset = 0;
    QString error = c.error;
    // Evaluated only while there is no earlier error, so the condition's message is not
    // overwritten by the offset's.
    if (error.isEmpty()) replicateOffset(m_a, row.replicateIncrease, &offset, &error);
    const QString method = row.sendMethod.trimmed();
    const bool known =
        method == QLatin1String("SendTovra") || method == QLatin1String("CS_Method") ||
        method == QLatin1String("UpdateInsertEx") || method == QLatin1String("ExportDataEx");
    // An undefined method is logged but leaves the status as it was and sets no mark: a row at 0
    // stays there, and finishSend then reports that not all was sent.
    if (!known) {
        *log << QStringLiteral("روش ارسال \"") + row.sendMethod + QStringLiteral("\" براي جدول ") +
                    row.description.trimmed() + QStringLiteral(" تعريف نشده است و ارسال نشد");
        row.log = log->join(u'\n');
        saveSendRow(row);
        return;
    }
    // Saved before the transfer so the list shows the row as being sent, with the percentage of an
    // earlier send cleared.
    row.status = 1;
    row.sended = 0;
    saveSendRow(row);
    // Marked before the first byte goes: a send that stops anyhow shows as failed next time.
    markUnfinished(row.tableName, target, true);
    bool ok = false;
    // A bad condition or offset stops the row here, after the mark was set; it ends with status 3
    // and is offered again once corrected.
    if (!error.isEmpty()) {
        *log << error;
    } else if (method == QLatin1String("SendTovra") || method == QLatin1String("CS_Method")) {
        ok = sendTableToSite(row, c, target, log, progress, offset, tray);
    } else {
        TSyncClass xml(m_a, m_s);
        if (tray.show) xml.Tray = tray;
        xml.SyncRegionId = row.syncRegionId ? m_s.RegionId : 0;
        TransferRequest r;
        r.TableName = row.tableName.trimmed();
        r.EndpointKind = targetEndpoint(target);
        r.LogAtSite = 1;
        r.KeyColumn = row.masterFields[0];
        r.WhereText = c.where;
        r.UseIndy = row.connectType == 1;
        r.Log = log;
        r.Progress = progress;
        // UpdateInsertEx gets no offset. ExportDataEx takes one offset column, where the other
        // transfer takes a list, so the stored text is used whole.
        if (method == QLatin1String("UpdateInsertEx")) {
            xml.UpdateInsertEx(r);
        } else {
            r.OffsetColumn = row.offsetColumns.trimmed();
            r.IdOffset = offset;
            xml.ExportDataEx(r);
        }
        ok = !xml.Failed;
        // The error is added only when the log does not contain it yet, which avoids showing the
        // same text twice.
        if (!ok && !xml.LastError.isEmpty() && !log->join(u'\n').contains(xml.LastError))
            *log << xml.LastError;
    }
    row.status = ok ? 2 : 3;
    if (ok) {
        row.sended = 100;
        // Order matters below: the mark goes, the success is logged with the site's time, and only
        // then is the last send read back, so the row shows the same date readSendLogs would find
        // later.
        markUnfinished(row.tableName, target, false);
        m_a.call(QStringLiteral("Stp_InsertLog"),
                 {{QStringLiteral("@Type"), row.tableName.trimmed()},
                  {QStringLiteral("@UserID"), m_s.UserId},
                  {QStringLiteral("@LogDate"), siteMoment(m_s)},
                  {QStringLiteral("@SystemID"), 7},
                  {QStringLiteral("@Target"), targetName(target)},
                  {QStringLiteral("@St_online"), 1},
                  {QStringLiteral("@ThisRegion_id"), m_s.RegionId}});
        const QVariant last = lastSendOf(row.tableName.trimmed(), target);
        if (!last.isNull()) row.sendDate = DateTimeToJalali(db::toDateTime(last).date());
    }
    row.log = log->join(u'\n');
    saveSendRow(row);
}

// Sums up the run: a failed row outweighs an unsent one, and an empty list counts as unsent. The
// target's last-send date is stored only when neither was found.
QString SendRegion::finishSend(SendTarget target)
{
    const QList<SendRow> rows = sendRows();
    bool failed = false, unsent = rows.isEmpty();
    for (const SendRow& r : rows) {
        failed = failed || r.status == 3;
        unsent = unsent || r.status == 0;
    }
    if (failed) return QStringLiteral("خطا در ارسال اطلاعات");
    if (unsent) return QStringLiteral("تمامي اطلاعات ارسال نشده است");
    const QString p = lastSendParam(target);
    db::Tx tx(m_a);
    // Updates the parameter first and inserts it when no row was changed, so the first send of a
    // year creates it and later ones overwrite it. Both run in one transaction.
    if (m_a.exec(QStringLiteral("UPDATE al_parameter_details SET paramvalue_detail = ? WHERE "
                                "paramname_detail = ? AND region_id = ? AND year_id = ?"),
                 {m_s.SiteDate, p, m_s.RegionId, m_s.YearId}) <= 0)
        m_a.exec(QStringLiteral("INSERT INTO al_parameter_details (paramname_detail, "
                                "paramvalue_detail, region_id, year_id) VALUES (?, ?, ?, ?)"),
                 {p, m_s.SiteDate, m_s.RegionId, m_s.YearId});
    tx.commit();
    return QStringLiteral("ارسال اطلاعات با موفقيت انجام شد");
}

// Writes the errors of a single check to a spreadsheet. Each row lists its values in the order of
// the titles above, so a new column has to be added in both places.
void SendRegion::exportErrors(const QString& path, int paramId) const
{
    platform::XlsxTable t;
    t.sheetName = QStringLiteral("Errors");
    t.titles = {QStringLiteral("كد بررسي"), QStringLiteral("كد واحد"), QStringLiteral("نام واحد"),
                QStringLiteral("نوع"),      QStringLiteral("پيام"),    QStringLiteral("راهنما")};
    for (const ErrorRow& e : errorsOf(paramId))
        t.rows << QVariantList{e.paramId, e.orgId, e.orgName, e.type, e.messages, e.messHelp};
    platform::writeXlsx(path, t);
}

} // namespace exchange
