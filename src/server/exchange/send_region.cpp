/*
 * Holds the building blocks for sending a region's data: the temporary tables, the checks run
 * beforehand, and the rules on when sending is open. A stored call text goes through
 * parseParamSql, which accepts only names that findSendCheck knows, and the check found there
 * writes its findings into an error table. Table names pass checkedSendTable before they are
 * joined into SQL. checkNationalCodes calls ValidateNIN inside its query, so the function must be
 * set up on the connection first, through registerValidateNin for SQLite or installValidateNin
 * where the dialect has stored functions. Two registered procedures answer the questions about the
 * last send and the access window.
 */
#include "server/exchange/send_region.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/sqlite_functions.h"
#include "db/values.h"
#include "server/common/school_year.h"
#include "server/exchange/send_status.h"

#include <QDateTime>
#include <QRegularExpression>
#include <sqlite3.h>

namespace server
{

namespace
{

// The last kind leaves the switch and takes the final return, so each path returns a value while
// the switch still names the kinds without a default.
const char* baseName(SendTable kind)
{
    switch (kind) {
    case SendTable::Param:
        return "tmp_param";
    case SendTable::Error:
        return "tmp_error";
    case SendTable::Send:
        return "tmp_sendtable";
    case SendTable::ServerDate:
        break;
    }
    return "tmp_serverdate";
}

// The text goes straight between the brackets of CREATE TABLE in createSendTable. It has the same
// shape as baseName, so a new kind needs an entry in both.
QString columnsOf(SendTable kind)
{
    switch (kind) {
    case SendTable::Param:
        return QStringLiteral("id INTEGER, param VARCHAR(200), paramname VARCHAR(200), "
                              "paramsql VARCHAR(200), status INTEGER, type INTEGER, "
                              "region_id INTEGER, systemid INTEGER");
    case SendTable::Error:
        return QStringLiteral("param_id INTEGER, org_id BIGINT, org_name VARCHAR(200), "
                              "type INTEGER, messages VARCHAR(2000), mess_help VARCHAR(2000), "
                              "region_id INTEGER");
    case SendTable::Send:
        return QStringLiteral(
            "id INTEGER, tablename VARCHAR(200), description VARCHAR(400), datacenter INTEGER, "
            "state INTEGER, setad INTEGER, datecondition INTEGER, datecond VARCHAR(500), "
            "online INTEGER, offline INTEGER, updatetype SMALLINT, wherecond VARCHAR(2000), "
            "masterfields1 VARCHAR(50), masterfields2 VARCHAR(50), masterfields3 VARCHAR(50), "
            "field_that_increase_replicate TEXT, replicate_increase VARCHAR(400), "
            "sendmethod VARCHAR(100), sended INTEGER, status INTEGER, maxcount INTEGER, "
            "datevalue VARCHAR(10), senddate VARCHAR(10), retrysend INTEGER, log TEXT, "
            "region_id INTEGER, connect_type INTEGER, sync_region_id INTEGER, unfinished INTEGER");
    case SendTable::ServerDate:
        break;
    }
    return QStringLiteral("serverdate VARCHAR(10), servertime VARCHAR(8), region_id INTEGER");
}

// Tries the fullest format first, and the whole text has to fit: "8:05" fails until "H:mm", and
// "7" is taken by "H" as seven o'clock. Text that fits none gives an invalid time, which
// sendAccessAllowed treats as no window.
QTime timeOf(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm", "H"}) {
        const QTime time = QTime::fromString(t, QLatin1String(f));
        if (time.isValid()) return time;
    }
    return {};
}

// The first and the day after the last day of the Jalali month of a day.
bool jalaliMonth(const QDate& day, QDate* first, QDate* next)
{
    const QString text = jalaliText(day);
    // The positions read below hold only for the ten-character form with the year first, the month
    // at 5 and the day at 8; a different length means there is no usable date.
    if (text.size() != 10) return false;
    // Month 12 has to roll over: for month 12 of 1405 the end is day 1 of month 1 of 1406. Using
    // the next month's first day avoids knowing how long a month is.
    const int y = text.left(4).toInt(), m = text.mid(5, 2).toInt();
    *first = jalaliDay(y, m, 1);
    *next = m == 12 ? jalaliDay(y + 1, 1, 1) : jalaliDay(y, m + 1, 1);
    return first->isValid() && next->isValid();
}

// NULL stays NULL rather than becoming 0, so a query can tell a missing code from a wrong one;
// checkNationalCodes relies on that.
void validateNinOfValue(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is asked for before its length, because fetching it may convert the value to UTF-8
    // and the byte count must describe that converted form. The QString takes a copy, so SQLite's
    // buffer isn't needed afterwards.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString code = QString::fromUtf8(bytes, sqlite3_value_bytes(argv[0]));
    sqlite3_result_int(context, validNationalCode(code) ? 1 : 0);
}

// Registered for exactly one argument, which is why the callback reads argv[0] without checking
// the count. The deterministic flag holds because the result depends on the code alone.
void installValidateNinFunction(void* handle)
{
    sqlite3_create_function_v2(static_cast<sqlite3*>(handle), "ValidateNIN", 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               validateNinOfValue, nullptr, nullptr, nullptr);
}

// The national codes of the region's employed personnel: an invalid code is a finding of the
// row's type, a missing one a warning.
void checkNationalCodes(db::Connection& a, const SendCheckCall& c)
{
    // The name becomes part of the INSERT text and can't be bound as a value, so it is checked
    // here first.
    const QString errors = checkedSendTable(SendTable::Error, c.errorTable);
    // A NULL f_hes counts as 1, so such persons are included. Missing codes need their own test,
    // because ValidateNIN gives NULL for them and NULL = 0 doesn't select a row.
    const db::Rows persons = a.query(
        QStringLiteral("SELECT f_cod, f_nam, f_fam, f_shm, ValidateNIN(f_shm) FROM p_master_1 "
                       "WHERE f_mna = ? AND COALESCE(f_hes, 1) = 1 AND (f_shm IS NULL OR "
                       "ValidateNIN(f_shm) = 0) ORDER BY f_cod"),
        {c.regionId});
    const QString insert =
        QStringLiteral("INSERT INTO ") + errors +
        QStringLiteral(" (param_id, org_id, org_name, type, messages, "
                       "mess_help, region_id) VALUES (?, NULL, NULL, ?, ?, ?, ?)");
    for (const QVariantList& p : persons.values) {
        // The three texts are filled in by one arg call, so a percent sign inside a name isn't
        // mistaken for a placeholder.
        const QString who =
            QStringLiteral("%1 %2 (%3)")
                .arg(p[1].toString().trimmed(), p[2].toString().trimmed(), p[0].toString());
        const QString code = p[3].toString().trimmed();
        // Blank text reaches this point through the ValidateNIN test, not the NULL test, but is
        // reported as missing as well. Missing codes get type 1; wrong ones get the type the
        // caller passed.
        if (code.isEmpty())
            a.execCached(insert,
                         {c.paramId, 1,
                          QStringLiteral("كد ملي پرسنل ") + who + QStringLiteral(" ثبت نشده است"),
                          QStringLiteral("كد ملي را در مشخصات پرسنل وارد نماييد"), c.regionId});
        else
            a.execCached(
                insert,
                {c.paramId, c.messagesType,
                 QStringLiteral("كد ملي ") + code + QStringLiteral(" پرسنل ") + who +
                     QStringLiteral(" معتبر نيست"),
                 QStringLiteral("كد ملي ده رقمي و رقم كنترل آن را در مشخصات پرسنل اصلاح نماييد"),
                 c.regionId});
    }
}

const QList<SendCheck>& sendChecks()
{
    // findSendCheck hands out pointers into this list, so it has to stay unchanged once built. The
    // number is how many arguments parseParamSql demands.
    static const QList<SendCheck> checks = {
        {QStringLiteral("Stp_CheckNationalCodes"), 0, checkNationalCodes},
    };
    return checks;
}

} // namespace

QString checkedSendTable(SendTable kind, const QString& name)
{
    const QString base = QLatin1String(baseName(kind));
    // Blank means the plain base name. Lowering the case makes the comparison below, and the name
    // used in SQL, independent of how the caller wrote it.
    const QString n = name.trimmed().isEmpty() ? base : name.trimmed().toLower();
    // "tmp_error" and "tmp_error_12" pass as error tables; "tmp_error12", "tmp_error_" and the
    // name of another kind are refused.
    static const QRegularExpression number(QStringLiteral("^_[0-9]{1,9}$"));
    if (n != base && !(n.startsWith(base) && number.match(n.mid(base.size())).hasMatch()))
        throw db::DbError(QStringLiteral("نام جدول موقت معتبر نيست: ") + name);
    // The normalised name is returned, so callers must build their SQL with it and not with the
    // text they passed in.
    return n;
}

void createSendTable(db::Connection& a, SendTable kind, const QString& name)
{
    // An existing table is left as it is, including its rows, so a caller that wants an empty one
    // has to clear it.
    a.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ") + checkedSendTable(kind, name) +
           QStringLiteral(" (") + columnsOf(kind) + u')');
}

// The first nine digits are weighted 10 down to 2 and summed, and the rest of dividing by 11 fixes
// the tenth. 123456789 sums to 210, rest 1, so the last digit must be 1; 001234567 sums to 112,
// rest 2, so it must be 11 - 2 = 9.
bool validNationalCode(const QString& code)
{
    static const QRegularExpression ten(QStringLiteral("^[0-9]{10}$"));
    // Guarantees ten ASCII digits, which the indexing and the subtraction of '0' below depend on.
    if (!ten.match(code).hasMatch()) return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (code[i].unicode() - u'0') * (10 - i);
    const int r = sum % 11;
    const int check = code[9].unicode() - u'0';
    // Rests 0 and 1 are used directly, since 11 - r would give 11 or 10, which isn't a single
    // digit.
    return r < 2 ? check == r : check == 11 - r;
}

void registerValidateNin()
{
    db::addSqliteFunctions(&installValidateNinFunction);
}

void installValidateNin(db::Connection& a)
{
    // The same rule as validNationalCode written in SQL, so the two must change together. Here i
    // runs from 1 to 9 and the weight is 11 - i, which equals 10 - i for the loop's 0 to 8.
    const QStringList statements = a.dialect().storedFunction(QStringLiteral(
        "CREATE OR REPLACE FUNCTION ValidateNIN(code VARCHAR) RETURNS INTEGER LANGUAGE sql "
        "IMMUTABLE PARALLEL SAFE AS $fn$\n"
        "SELECT CASE WHEN code IS NULL THEN NULL WHEN code !~ '^[0-9]{10}$' THEN 0 ELSE "
        "(SELECT CASE WHEN (s % 11 < 2 AND c = s % 11) OR (s % 11 >= 2 AND c = 11 - s % 11) "
        "THEN 1 ELSE 0 END FROM (SELECT SUM(CAST(substr(code, i, 1) AS INTEGER) * (11 - i)) AS s, "
        "CAST(substr(code, 10, 1) AS INTEGER) AS c FROM generate_series(1, 9) AS g(i)) AS x) END\n"
        "$fn$"));
    // If the dialect returns no statements, the loop does nothing.
    for (const QString& s : statements)
        a.exec(s);
}

// Ignores case and surrounding spaces. The pointer refers to the static list, so the caller
// doesn't own it; an unknown name gives null.
const SendCheck* findSendCheck(const QString& name)
{
    for (const SendCheck& c : sendChecks())
        if (c.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Reports a problem through the error text and leaves the name empty, so a caller has to look at
// one of them before using the arguments.
ParamSqlCall parseParamSql(const QString& paramSql)
{
    ParamSqlCall out;
    QString text = paramSql;
    // Has to happen before the match, because the pattern accepts only whole numbers as arguments.
    // The 7 is also the systemid that Stp_GetSendLog filters on.
    text.replace(QStringLiteral("#SystemID#"), QStringLiteral("7"), Qt::CaseInsensitive);
    text = text.trimmed();
    if (text.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) text = text.mid(4);
    // A name, optionally followed by whole numbers separated by commas, and nothing else. Eighteen
    // digits at most keeps each number within 64 bits, so the conversion below can't overflow.
    static const QRegularExpression call(QStringLiteral(
        "^([A-Za-z_][A-Za-z0-9_]*)(\\s+(-?[0-9]{1,18})(\\s*,\\s*-?[0-9]{1,18})*)?$"));
    const QRegularExpressionMatch m = call.match(text);
    const SendCheck* check = m.hasMatch() ? findSendCheck(m.captured(1)) : nullptr;
    if (!check) {
        out.error = QStringLiteral("روال بررسي \"") + paramSql.trimmed() +
                    QStringLiteral("\" در سيستم تعريف نشده است");
        return out;
    }
    // Takes the spelling from the list, not the one in the text.
    out.name = check->name;
    // The match starts at the beginning of the text, so the length of the name is also where the
    // arguments start. For a tail of "5, #SystemID#" this leaves "5, 7" and the arguments 5 and 7.
    const QString rest = text.mid(m.capturedLength(1)).trimmed();
    // Splitting an empty text would give one empty piece, which converts to 0 and would count as
    // an argument.
    if (!rest.isEmpty())
        for (const QString& n : rest.split(u','))
            out.args << n.trimmed().toLongLong();
    if (out.args.size() != check->argCount) {
        out.error = QStringLiteral("تعداد مقادير روال بررسي \"") + check->name +
                    QStringLiteral("\" درست نيست");
        out.name.clear();
    }
    return out;
}

// Open on the days of the Jalali month from startDay to endDay, both included, and on other days
// only within the outside hours.
bool sendAccessAllowed(const QDate& day, const QTime& time, int startDay, int endDay,
                       const QString& outsideStart, const QString& outsideEnd)
{
    // A start day of 0 closes sending altogether, even within the outside hours.
    if (startDay <= 0 || !day.isValid()) return false;
    const QString j = jalaliText(day);
    if (j.size() == 10) {
        const int d = j.mid(8, 2).toInt();
        if (d >= startDay && d <= endDay) return true;
    }
    const QTime from = timeOf(outsideStart), to = timeOf(outsideEnd);
    // An unreadable time or two equal ones mean there is no window, not one that lasts the whole
    // day.
    if (!from.isValid() || !to.isValid() || !time.isValid() || from == to) return false;
    // The start belongs to the window and the end doesn't. With 20:00 to 06:00 the next line
    // applies instead: 23:00 and 05:00 are inside, 06:00 isn't.
    if (from < to) return time >= from && time < to;
    return time >= from || time < to; // across midnight
}

void registerSendRegionProcedures(db::ProcedureRegistry& registry)
{
    registry.add(
        {QStringLiteral("Stp_GetSendLog"),
         {{QStringLiteral("@Type"), QStringLiteral("text"), QString(), false, true},
          {QStringLiteral("@ServerDate"), QStringLiteral("text"), QVariant()},
          {QStringLiteral("@StartDay"), QStringLiteral("int"), 0},
          {QStringLiteral("@EndDay"), QStringLiteral("int"), 0},
          {QStringLiteral("@LastDate"), QStringLiteral("datetime"), QVariant(), true},
          {QStringLiteral("@Target"), QStringLiteral("text"), QString()},
          {QStringLiteral("@St_online"), QStringLiteral("int"), 1},
          {QStringLiteral("@ThisRegion_id"), QStringLiteral("int"), 0}},
         [](db::Connection& a, db::ProcCall& call) {
             QDate today = sendDateOf(call[QStringLiteral("@ServerDate")]);
             // Without a readable server date the local clock decides which month is searched.
             if (!today.isValid()) today = QDate::currentDate();
             QDate first, next;
             // Cleared before the first early return, so a value passed in by the caller can't
             // come back looking like a found date.
             call.setOutput(QStringLiteral("@LastDate"), QVariant());
             if (!jalaliMonth(today, &first, &next)) return;
             // Looks for the newest matching log entry in the current Jalali month. The upper
             // bound is the next month's first midnight and is excluded, so entries late on the
             // last day still count.
             const QVariant last = a.scalar(
                 QStringLiteral("SELECT MAX(logdate) FROM al_logs WHERE type = ? AND target = ? "
                                "AND online = ? AND region_id = ? AND systemid = 7 AND "
                                "logdate >= ? AND logdate < ?"),
                 {call[QStringLiteral("@Type")].toString().left(50),
                  call[QStringLiteral("@Target")], call[QStringLiteral("@St_online")],
                  call[QStringLiteral("@ThisRegion_id")], QDateTime(first, QTime(0, 0)),
                  QDateTime(next, QTime(0, 0))});
             // MAX over no rows gives NULL; the output then stays empty, meaning nothing was
             // logged this month.
             if (!last.isNull()) call.setOutput(QStringLiteral("@LastDate"), db::toDateTime(last));
         }});
    registry.add({QStringLiteral("Stp_AccessSendData"),
                  {{QStringLiteral("@SERVERDATE"), QStringLiteral("text"), QVariant()},
                   {QStringLiteral("@SERVERTIME"), QStringLiteral("text"), QVariant()},
                   {QStringLiteral("@STARTDAY"), QStringLiteral("int"), 0},
                   {QStringLiteral("@ENDDAY"), QStringLiteral("int"), 0},
                   {QStringLiteral("@OutsideTimeStart"), QStringLiteral("text"), QString()},
                   {QStringLiteral("@OutsideTimeEnd"), QStringLiteral("text"), QString()}},
                  [](db::Connection&, db::ProcCall& call) {
                      // Needs no database access: the texts are converted, sendAccessAllowed
                      // decides, and the answer is returned as 1 or 0. With the defaults the start
                      // day is 0, so the answer is 0.
                      call.result.returnValue =
                          sendAccessAllowed(sendDateOf(call[QStringLiteral("@SERVERDATE")]),
                                            timeOf(call[QStringLiteral("@SERVERTIME")].toString()),
                                            call[QStringLiteral("@STARTDAY")].toInt(),
                                            call[QStringLiteral("@ENDDAY")].toInt(),
                                            call[QStringLiteral("@OutsideTimeStart")].toString(),
                                            call[QStringLiteral("@OutsideTimeEnd")].toString())
                              ? 1
                              : 0;
                  }});
}

} // namespace server
