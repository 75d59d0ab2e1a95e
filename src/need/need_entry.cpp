/*
 * Tests the entry window's date, school year and unit in turn and returns the first problem with
 * its message, reading the year's bounds from the database only once the date is valid.
 */
#include "need/need_entry.h"

#include "server/common/school_year.h"
#include "server/need/need_balance.h"

namespace need
{

QString noUnitMessage()
{
    return QStringLiteral("نام واحد سازماني انتخاب نشده است ");
}

EntryCheck checkEntry(db::Connection& a, int yearId, const QString& dateText, bool unitChosen)
{
    const QString text = dateText.trimmed();
    const QDate day = server::jalaliInput(text);
    if (text.isEmpty() || !day.isValid())
        return {EntryProblem::BadDate,
                QStringLiteral(" تاريخ ملاك سيستم ، درست وارد نشده مثال 1389/07/01")};
    const auto year = server::schoolYearBoundsOf(a, yearId);
    // A year with no bounds counts as outside too; the message then has blanks for both ends.
    if (!year || !year->contains(day))
        return {
            EntryProblem::OutsideYear,
            QStringLiteral("تاريخ وارد شده بايد بين محدوده زماني %1 الي %2 باشد. لطفا اصلاح نماييد")
                .arg(year ? server::jalaliText(year->first) : QString(),
                     year ? server::jalaliText(year->last) : QString())};
    if (!unitChosen) return {EntryProblem::NoUnit, noUnitMessage()};
    return {};
}

} // namespace need
