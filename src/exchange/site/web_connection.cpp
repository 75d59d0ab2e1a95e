/*
 * Sends SQL text to the site through platform::SiteCall and turns the reply into rows, a number or
 * a message for the user. A call has two halves: startExchange clears old errors and launches the
 * request, then finishCall or finishExchange waits for the reply and reads it. Failures are
 * negative: -4 no reply, -3 an unreadable one, -11 a fault told by the site, -1 a statement reply
 * without a usable number. Connections of the process share one reply file, so an exchange must
 * end before the next begins. Between BeginStage and CommitStage or DropStage, statements go out
 * as numbered parts.
 */
#include "exchange/site/web_connection.h"

#include "core/session.h"
#include "exchange/site/site_wait.h"
#include "platform/config_paths.h"
#include "platform/data_packet.h"
#include "platform/ini_file.h"
#include "platform/site_http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <optional>
#include <utility>

namespace exchange
{

namespace
{
const QString kQueryNoReply = QStringLiteral("خطا در دريافت داده ها");
const QString kStatementNoReply = QStringLiteral("خطا در ارسال داده ها");
const QString kUnreadable = QStringLiteral("خطا در دريافت اطلاعات . تنظيمات اينترنت را چک کنيد  ");
const QString kCodePrefix = QStringLiteral("خطاي بروز رساني:خطاي شماره");
// What the user is told of a call that got no reply.
QString failureText(platform::SiteFailure why)
{
    switch (why) {
    case platform::SiteFailure::NoModule:
        return QStringLiteral("بخش ارتباط با سايت در اين رايانه نصب نيست");
    case platform::SiteFailure::NoAddress:
        return QStringLiteral("آدرس سايت تعيين نشده است");
    case platform::SiteFailure::Unreachable:
        return QStringLiteral("سايت در دسترس نيست");
    case platform::SiteFailure::TimedOut:
        return QStringLiteral("سايت در زمان مقرر پاسخ نداد");
    case platform::SiteFailure::Refused:
        return QStringLiteral("سايت درخواست را نپذيرفت");
    case platform::SiteFailure::BadReply:
        return QStringLiteral("پاسخ سايت ناقص يا نامعتبر است");
    case platform::SiteFailure::LocalFile:
        return QStringLiteral("پاسخ سايت در اين رايانه ذخيره نشد");
    case platform::SiteFailure::Cancelled:
        return QStringLiteral("انتظار براي پاسخ سايت لغو شد");
    case platform::SiteFailure::None:
        break;
    }
    return {};
}

// A site fault comes as a packet of one row in one field named ERROR.
bool faultFields(const QList<platform::ResultField>& fields)
{
    // Only the shape of the fields is tested here, in any letter case; callers check for exactly
    // one row as well. A query that returns one row with a single column named ERROR would
    // therefore be taken for a fault.
    return fields.size() == 1 && fields.first().name.toUpper() == QLatin1String("ERROR");
}

} // namespace

// Cuts the message out of a SOAP fault; text without the tag name comes back unchanged. The + 1
// skips the bracket that closes the opening tag, and the - 2 drops the bracket and slash before
// the closing name. For the message "Bad login" the closing name is found at 11, and left(9) keeps
// just the message. Without a closing tag, up to 10000 characters are returned.
QString siteFaultText(const QString& text)
{
    const QString tag = QStringLiteral("faultstring");
    int at = text.indexOf(tag);
    if (at < 0) return text;
    QString rest = text.mid(at + tag.size() + 1, 10000);
    at = rest.indexOf(tag);
    if (at >= 0) rest = rest.left(qMax(0, at - 2));
    return rest;
}

QString TWebConnectionEx::resultFolder()
{
    // Static, so the folder is made on the first call, shared by all connections and removed when
    // the process ends normally.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/rezaroruzu-site-XXXXXX"));
    return folder.path();
}

TWebConnectionEx::TWebConnectionEx(quint8 endpointKind, const foundation::Session& session)
{
    const platform::IniFile dat(platform::datIniPath());
    const platform::IniFile conn(platform::connectionStringIniPath());
    init(resolveSiteEndpoint(endpointKind, session.KoluRegion, session.RegionId, dat, conn,
                             readSiteAddresses(dat)),
         readSiteCredentials(dat));
}

TWebConnectionEx::TWebConnectionEx(const SiteEndpoint& endpoint, const SiteCredentials& credentials)
{
    init(endpoint, credentials);
}

void TWebConnectionEx::init(const SiteEndpoint& endpoint, const SiteCredentials& credentials)
{
    SiteUrl = endpoint.url;
    SitePort = endpoint.port;
    SiteConnectionString = endpoint.connectionString;
    SiteUser = credentials.user;
    SitePassword = credentials.password;
    ResultFile = resultFolder() + QStringLiteral("/Cl.cds");
    // The path is the same for each connection, so creating one also deletes a reply another has
    // not read yet. Create none between the start and the finish of another's exchange.
    QFile::remove(ResultFile);
}

// The bare file name from the connection string: "C:\data\region.udl" gives "region". Without a
// backslash the search starts at the beginning (-1 + 1 = 0). The name ends at its first dot, and
// without a dot the result is empty.
QString TWebConnectionEx::ConnectionFileName() const
{
    QString name =
        SiteConnectionString.mid(SiteConnectionString.lastIndexOf(QLatin1Char('\\')) + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

// Defaulted here, where the full type of platform::SiteCall is known; destroying the call that
// m_call owns needs it.
TWebConnectionEx::~TWebConnectionEx() = default;
TWebConnectionEx::TWebConnectionEx(TWebConnectionEx&&) noexcept = default;
TWebConnectionEx& TWebConnectionEx::operator=(TWebConnectionEx&&) noexcept = default;

void TWebConnectionEx::startExchange(const QString& sql, bool dateOnly)
{
    LastErrorText.clear();
    LastErrorDetails.clear();
    m_failure = platform::SiteFailure::None;
    // finishCall takes the existence of this file as the sign of a reply, so a leftover would pass
    // for the answer to the new request.
    QFile::remove(ResultFile);
    platform::SiteRequest request;
    request.url = SiteUrl;
    request.port = SitePort;
    request.user = SiteUser;
    request.password = SitePassword;
    request.connectionString = SiteConnectionString;
    request.sql = sql;
    request.dateOnly = dateOnly;
    request.timeoutMs = m_timeoutMs;
    request.cancellable = m_cancellable && SiteWait::available();
    m_call = std::make_unique<platform::SiteCall>();
    m_call->start(request, ResultFile);
}

// Waits for the reply: its size, or -4 when there is none (LastErrorText then says why).
qint64 TWebConnectionEx::finishCall()
{
    QString failure;
    bool replied = false;
    if (m_call) {
        // The SiteWait lives just as long as finish() blocks, and is made only for calls that may
        // be cancelled.
        std::optional<SiteWait> wait;
        if (m_cancellable) wait.emplace(m_call.get());
        replied = m_call->finish(&failure);
    }
    if (!replied) {
        m_failure = m_call ? m_call->failure() : platform::SiteFailure::NoModule;
        // Without a reply there must be some reason, or failureText would return an empty string.
        if (m_failure == platform::SiteFailure::None) m_failure = platform::SiteFailure::BadReply;
        LastErrorDetails = failure;
    }
    // The file has the last word: if it exists, the call counts as answered, and a failure noted
    // above is wiped.
    const QFileInfo info(ResultFile);
    if (!info.exists()) return -4;
    m_failure = platform::SiteFailure::None;
    LastErrorDetails.clear();
    return info.size();
}

qint64 TWebConnectionEx::finishExchange(platform::ResultSet& dataSet)
{
    dataSet.close();
    qint64 result = finishCall();
    if (result >= 0) {
        QString loadError;
        // A small reply is read where it already is; a damaged one leaves the set closed and
        // gives -3 below.
        const QByteArray& small = m_call->smallReply();
        // The bytes in memory are used only when their count equals the file's size, which shows
        // that they are the whole reply; otherwise the file is read.
        const bool read = !small.isEmpty() && small.size() == result
                              ? platform::readDataPacket(small, &dataSet, &loadError)
                              : platform::readDataPacketFile(ResultFile, &dataSet, &loadError);
        if (read && dataSet.rowCount() == 1 && faultFields(dataSet.fields())) {
            LastErrorDetails = dataSet.value(0, 0).toString();
            LastErrorText = siteFaultText(LastErrorDetails);
            dataSet.close();
            m_call.reset();
            return -11;
        }
        if (!dataSet.isOpen()) {
            result = -3;
            LastErrorDetails = loadError;
        }
    }
    m_call.reset();
    return result;
}

qint64 TWebConnectionEx::finishExchange(platform::DataPacketRows& rows)
{
    rows.close();
    qint64 result = finishCall();
    if (result >= 0) {
        QString loadError;
        const QByteArray small = m_call->smallReply();
        const bool inMemory = !small.isEmpty() && small.size() == result;
        bool read =
            inMemory ? rows.openBytes(small, &loadError) : rows.openFile(ResultFile, &loadError);
        // A fault is read whole to tell it from data of the same shape.
        if (read && faultFields(rows.fields())) {
            platform::ResultSet fault;
            read = inMemory ? platform::readDataPacket(small, &fault, &loadError)
                            : platform::readDataPacketFile(ResultFile, &fault, &loadError);
            if (read && fault.rowCount() == 1) {
                LastErrorDetails = fault.value(0, 0).toString();
                LastErrorText = siteFaultText(LastErrorDetails);
                rows.close();
                m_call.reset();
                return -11;
            }
            // If the second, whole reading fails, the rows are closed too, so the reply ends as -3
            // below instead of passing as data.
            if (!read) rows.close();
        }
        if (!rows.isOpen()) {
            result = -3;
            LastErrorDetails = loadError;
        }
    }
    m_call.reset();
    return result;
}

qint64 TWebConnectionEx::Exchange(const QString& sql, platform::ResultSet& dataSet)
{
    startExchange(sql);
    return finishExchange(dataSet);
}

// Sets the user's text for a negative code; 0 and above change nothing. For -11 the site's own
// fault text is already there and stays. Another code without a text gets the prefix and its
// number, such as -1.
void TWebConnectionEx::setTextFor(qint64 code, const QString& noReplyText)
{
    if (code == -4)
        LastErrorText = noReplyText + QStringLiteral(" : ") + failureText(m_failure);
    else if (code == -3)
        LastErrorText = kUnreadable;
    else if (code < 0 && LastErrorText.isEmpty())
        LastErrorText = kCodePrefix + QString::number(code);
}

// Returns the reply's size in bytes, not a row count. The last two parameters are ignored. Queries
// do not pass through stagedText, so they go out as plain SQL even while a stage is open.
qint64 TWebConnectionEx::SelectAtSite(const QString& sql, platform::ResultSet& dataSet,
                                      const QStringList*, bool)
{
    const qint64 r = Exchange(sql, dataSet);
    setTextFor(r, kQueryNoReply);
    return r;
}

qint64 TWebConnectionEx::SelectRowsAtSite(const QString& sql, platform::DataPacketRows& rows)
{
    startExchange(sql);
    const qint64 r = finishExchange(rows);
    setTextFor(r, kQueryNoReply);
    return r;
}

QString TWebConnectionEx::unreadableReplyText()
{
    return kUnreadable;
}

qint64 TWebConnectionEx::ExecuteAtSite(const QString& sql)
{
    startExchange(stagedText(sql));
    return FinishExecuteAtSite();
}

// The first half of ExecuteAtSite; the caller must follow it with FinishExecuteAtSite before
// starting anything else on this connection.
void TWebConnectionEx::StartExecuteListAtSite(const QStringList& statements)
{
    startExchange(stagedText(statements.join(QLatin1Char('\n'))));
}

// With a stage open, puts a line with the stage id and part number before the SQL. Numbers start
// at 0 and are used up when the text is built, even if sending then fails: three sends carry parts
// 0, 1 and 2, and CommitStage reports 3.
QString TWebConnectionEx::stagedText(const QString& sql)
{
    if (m_stage.isEmpty()) return sql;
    return QStringLiteral("exec rz_stage_part @stage = '") + m_stage +
           QStringLiteral("', @part = ") + QString::number(m_stageParts++) + QLatin1Char('\n') +
           sql;
}

void TWebConnectionEx::BeginStage()
{
    m_stage = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_stageParts = 0;
}

qint64 TWebConnectionEx::CommitStage()
{
    // Taking the id out closes the stage on this side whatever the site answers: later statements
    // go out unstaged, and a DropStage after this does nothing.
    const QString id = std::exchange(m_stage, QString());
    // The site carries out the whole send before it answers: that wait is neither cut short nor
    // cancelled, since the site may have committed by then.
    const int timeout = std::exchange(m_timeoutMs, qMax(m_timeoutMs, kCommitWaitMs));
    const bool cancellable = std::exchange(m_cancellable, false);
    startExchange(QStringLiteral("exec rz_stage_commit @stage = '") + id +
                  QStringLiteral("', @parts = ") + QString::number(m_stageParts));
    const qint64 r = FinishExecuteAtSite();
    // Put back only after the finish, because finishCall reads m_cancellable as well.
    m_timeoutMs = timeout;
    m_cancellable = cancellable;
    return r;
}

void TWebConnectionEx::DropStage()
{
    const QString id = std::exchange(m_stage, QString());
    if (id.isEmpty()) return;
    // Dropping is a clean-up, and startExchange clears the error fields. They are saved and
    // restored so that the caller can still show the error that led here; the result of the drop
    // itself is ignored.
    const QString error = LastErrorText;
    const QString details = LastErrorDetails;
    const platform::SiteFailure failure = m_failure;
    // The drop waits at most 10 seconds: a limit of 30000 becomes 10000, while one of 5000 stays.
    const int timeout = std::exchange(m_timeoutMs, qMin(m_timeoutMs, 10000));
    startExchange(QStringLiteral("exec rz_stage_drop @stage = '") + id + QLatin1Char('\''));
    FinishExecuteAtSite();
    m_timeoutMs = timeout;
    LastErrorText = error;
    LastErrorDetails = details;
    m_failure = failure;
}

// Reads the number in the first cell of the reply. NULL counts as 0, while an empty reply or a
// value that is no integer gives -1. A negative number from the site looks like a failure to
// callers that test for < 0.
qint64 TWebConnectionEx::FinishExecuteAtSite()
{
    platform::ResultSet reply;
    const qint64 r = finishExchange(reply);
    setTextFor(r, kStatementNoReply);
    if (r < 0) return r;
    if (!reply.isOpen() || reply.isEmpty() || reply.fieldCount() == 0) return -1;
    const QVariant first = reply.value(0, 0);
    if (first.isNull()) return 0;
    bool ok = false;
    const qint64 v = first.toLongLong(&ok);
    return ok ? v : -1;
}

// The list travels as one request with one result, so a failure does not tell which statement
// caused it. In an open stage the whole list is one part.
qint64 TWebConnectionEx::ExecuteListAtSite(const QStringList& statements)
{
    return ExecuteAtSite(statements.join(QLatin1Char('\n')));
}

QDateTime TWebConnectionEx::GetServerDate()
{
    // The wait for the clock offers "انصراف" as every other call does.
    const int timeout = std::exchange(m_timeoutMs, qMin(m_timeoutMs, kSilentSiteMs));
    startExchange(QString(), true);
    // The clock's reply is plain text and not a data packet, so finishCall is used directly and
    // the text is parsed below.
    const qint64 size = finishCall();
    m_timeoutMs = timeout;
    QDateTime when;
    if (size >= 0) {
        QByteArray body = m_call->smallReply();
        if (body.size() != size) {
            QFile f(ResultFile);
            if (f.open(QIODevice::ReadOnly)) body = f.read(4096);
        }
        when = platform::packetDateTime(QString::fromLatin1(body.trimmed()));
        if (!when.isValid()) {
            // Something arrived but was no date: it is reported as a bad reply, with its first 200
            // bytes kept as details. The caller gets an invalid QDateTime, as for any other
            // failure.
            m_failure = platform::SiteFailure::BadReply;
            LastErrorDetails = QString::fromLatin1(body.left(200));
        }
    }
    m_call.reset();
    QFile::remove(ResultFile);
    LastErrorText = when.isValid() ? QString() : failureText(m_failure);
    if (when.isValid()) LastErrorDetails.clear();
    return when;
}

} // namespace exchange
