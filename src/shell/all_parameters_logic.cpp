/*
 * Loads the database-wide parameters with their lists of choices, and stores a new selection with
 * everything that depends on it. loadAllParameters supplies the form, markYearChosen records a
 * year as soon as it is picked, and saveAllParameters does the final write. Both writers check the
 * session's rank first and throw Abort with the same text when it is too low. A move between years
 * 18 and 19 is tested in one place, and both writers skip work for it. The result of a save tells
 * the caller what to announce and whether the program has to end.
 */
#include "shell/all_parameters_logic.h"

#include "core/abort.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/parameters.h"
#include "db/transaction.h"
#include "platform/trim.h"
#include "server/common/proc_parameters.h"
#include "shell/security_defaults.h"
#include "shell/session_rank.h"
#include "shell/session_start.h"

namespace shell
{

namespace
{
// Updates the row first and inserts one when no row was touched, so a parameter missing from the
// table is created by its first save.
void writeParameter(db::Connection& a, const QString& name, const QString& value)
{
    if (a.exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = ?"),
               {value, name}) <= 0)
        a.exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
               {name, value});
}

// Reads the id and name rows and sets index to the one whose id equals current. With ids 17, 18,
// 19 and current " 18 " the trimmed text matches the second row, so index is 1. When nothing
// matches index stays 0, the first row, and an empty result gives -1.
QList<ParameterChoice> choices(db::Connection& a, const QString& sql, const QString& current,
                               int& index)
{
    QList<ParameterChoice> out;
    const db::Rows rows = a.query(sql);
    index = rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < rows.size(); ++i) {
        out.append(
            {int(rows[i].integer(QStringLiteral("id"))), rows[i].text(QStringLiteral("name"))});
        if (QString::number(out.last().id) == current.trimmed()) index = i;
    }
    return out;
}
} // namespace

AllParameters loadAllParameters(db::Connection& a)
{
    AllParameters p;
    // The outer join keeps the THISSTATE row even when no state has that id: stateId is then
    // filled and stateName has no name to show. The id is cast to text because parameter values
    // are compared as text.
    const db::Rows state =
        a.query(QStringLiteral("SELECT p.paramvalue, s.name FROM al_parameters p LEFT OUTER JOIN "
                               "p_states s ON CAST(s.id AS VARCHAR(20)) = TRIM(p.paramvalue) "
                               "WHERE p.paramname = ?"),
                {QStringLiteral("THISSTATE")});
    if (!state.isEmpty()) {
        p.stateId = state[0].text(QStringLiteral("paramvalue"));
        p.stateName = state[0].text(QStringLiteral("name"));
    }
    p.version = programBuildVersion();
    p.years = choices(a, QStringLiteral("SELECT id, name FROM al_education_years ORDER BY id"),
                      db::ParameterValue(a, QStringLiteral("THISYEAR")), p.yearIndex);
    p.periods = choices(
        a, QStringLiteral("SELECT id, name FROM b_statistic_types WHERE active = 1 ORDER BY id"),
        db::ParameterValue(a, QStringLiteral("THISYEARSTATISTIC")), p.periodIndex);
    return p;
}

// True for 18 to 19 and for 19 to 18. False for 18 to 18, because nothing moves, and for 18 to 20,
// because one end lies outside the pair.
bool isYear18And19Move(int currentYearId, int chosenYearId)
{
    auto in = [](int y) { return y == 18 || y == 19; };
    return in(currentYearId) && in(chosenYearId) && currentYearId != chosenYearId;
}

QString yearAndPeriodRefusal()
{
    return QStringLiteral(
        "سال تحصيلي و دوره آماري كل پايگاه داده را تنها مدير سيستم مي تواند تغيير دهد");
}

// The mark is stored under the session's own region and year. The chosen year serves just to
// recognise a move between 18 and 19, which writes nothing.
void markYearChosen(db::Connection& a, const foundation::Session& s, int chosenYearId)
{
    if (!isProvinceWide(s)) throw Abort(yearAndPeriodRefusal());
    if (isYear18And19Move(s.YearId, chosenYearId)) return;
    const QString name = QStringLiteral("CHANGEORGDETAILS");
    db::Tx tx(a);
    // A repeated choice updates the existing mark to "1" again; the insert runs when the region
    // and year have no such row yet.
    if (a.exec(
            QStringLiteral(
                "UPDATE al_parameter_details SET paramvalue_detail = ? WHERE paramname_detail = ? "
                "AND region_id = ? AND year_id = ?"),
            {QStringLiteral("1"), name, s.RegionId, s.YearId}) <= 0)
        a.exec(
            QStringLiteral(
                "INSERT INTO al_parameter_details (paramname_detail, paramvalue_detail, region_id, "
                "year_id) VALUES (?, ?, ?, ?)"),
            {name, QStringLiteral("1"), s.RegionId, s.YearId});
    tx.commit();
}

// Checks both pairs in a fixed order and returns the first refusal: repeats that differ, blanks
// alone, too short, then both keys equal. Comparison and length use trimmed text, so " abc" and
// "abc" count as the same entry and surrounding blanks do not help to reach the minimum length.
QString guardKeysRefusal(const NewGuardKeys& keys)
{
    const QString admin = trimText(keys.adminKey), code = trimText(keys.maintenanceCode);
    if (admin != trimText(keys.adminKeyAgain))
        return QStringLiteral("کليد مدير سيستم و تکرار آن يکسان نيستند");
    if (code != trimText(keys.maintenanceCodeAgain))
        return QStringLiteral("رمز نگهداري و تکرار آن يکسان نيستند");
    // A pair left empty keeps its key; one of blanks alone is no key.
    for (const QString* typed : {&keys.adminKey, &keys.maintenanceCode})
        if (!typed->isEmpty() && trimText(*typed).isEmpty())
            return QStringLiteral("کليد يا رمزي که فقط فاصله باشد پذيرفته نمي شود");
    for (const QString* given : {&admin, &code})
        if (!given->isEmpty() && given->size() < kMinimumGuardKeyLength)
            return QStringLiteral("کليد و رمز بايد دست کم %1 نويسه باشند")
                .arg(kMinimumGuardKeyLength);
    // Two empty pairs are equal as well but mean that no key changes, so equality counts only when
    // something was typed.
    if (!admin.isEmpty() && admin == code)
        return QStringLiteral("کليد مدير سيستم و رمز نگهداري نبايد يکسان باشند");
    return {};
}

SaveAllParametersResult
saveAllParameters(db::Connection& a, const foundation::Session& s, const QString& stateId,
                  int yearId, int periodId, bool changed,
                  const std::function<void(const QString&, const QString&)>& notice,
                  const NewGuardKeys& keys)
{
    SaveAllParametersResult r;
    // A session without province-wide rank may pass through here only with values equal to the
    // stored ones. If no year is selected the form sends 0, and a stored "18" then differs from
    // "0" and the save is refused.
    if (!isProvinceWide(s)) {
        // The database's year and period (and its province) stay as they are.
        const auto stored = [&](const char* name) {
            return db::ParameterValue(a, QString::fromLatin1(name)).trimmed();
        };
        if (changed || stored("THISSTATE") != stateId.trimmed() ||
            stored("THISYEAR") != QString::number(yearId) ||
            stored("THISYEARSTATISTIC") != QString::number(periodId))
            throw Abort(yearAndPeriodRefusal());
    }
    // The pairs are checked before setGuardKeys stores anything, so a refused key also leaves the
    // three parameters unwritten.
    if (const QString refused = guardKeysRefusal(keys); !refused.isEmpty()) throw Abort(refused);
    setGuardKeys(a, s, keys.adminKey, keys.maintenanceCode);
    db::Tx tx(a);
    writeParameter(a, QStringLiteral("THISSTATE"), stateId);
    writeParameter(a, QStringLiteral("THISYEAR"), QString::number(yearId));
    writeParameter(a, QStringLiteral("THISYEARSTATISTIC"), QString::number(periodId));
    if (changed) {
        // When just the period changed, the year equals the session's year; isYear18And19Move is
        // false for equal ids, so the confirmations are reset even in year 18 or 19.
        if (!isYear18And19Move(s.YearId, yearId)) {
            a.exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 0 WHERE hid IN "
                                  "(SELECT id FROM b_significations_head WHERE year_id IN (0, ?))"),
                   {yearId});
            a.exec(QStringLiteral(
                       "UPDATE b_significations_head SET isconfirmed = 0 WHERE year_id IN (0, ?)"),
                   {yearId});
            r.confirmationsReset = true;
        }
        // Depends on the chosen year alone, so a change from 18 to 19 imports the headers although
        // it leaves the confirmations alone. The notice comes first because the user waits while
        // the import runs.
        if (yearId == 19) {
            const QString title = QStringLiteral("سيستم كلوپا - بخش ابلاغ");
            if (notice)
                notice(title, QStringLiteral(
                                  "سيستم در حال بروزآوري سربرگهاي ابلاغ است  . لطفا صبر كنيد...."));
            server::importHeadSign(a, s.RegionId, yearId);
            r.headersImported = true;
        }
        r.endProgram = true;
    }
    tx.commit();
    // Announced after the commit, so that the user hears of the new headers once they are really
    // stored.
    if (r.headersImported && notice)
        notice(QStringLiteral("سيستم كلوپا - بخش ابلاغ"),
               QStringLiteral("سربرگ ابلاغ براي پرسنل واجد شرايط اضافه شد"));
    return r;
}

} // namespace shell
