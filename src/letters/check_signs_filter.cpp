/*
 * Turns two kinds of input into SQL conditions with bound values: the program's fixed filter texts
 * and the boxes of the limit dialog. Both go through SignFilter::add, which appends a fragment and
 * its value together, so placeholders and parameters stay in the same order. Fixed texts are read
 * clause by clause against the column whitelist. Dialog values start from the year, and the
 * finished condition is compared with that start to decide whether the run is logged.
 */
#include "letters/check_signs_filter.h"

#include "core/data_errors.h"
#include "core/text_utils.h"
#include "platform/jalali.h"

#include <QDate>
#include <QRegularExpression>

namespace letters
{

const QStringList& signFilterColumns()
{
    static const QStringList columns = {
        QStringLiteral("year_id"),      QStringLiteral("region_id"), QStringLiteral("org_id"),
        QStringLiteral("personnel_id"), QStringLiteral("post_id"),   QStringLiteral("section_id"),
        QStringLiteral("mainorg_id"),   QStringLiteral("hid"),       QStringLiteral("did")};
    return columns;
}

std::optional<SignFilter> parseSignFilter(const QString& text)
{
    // \G ties a match to the offset given to match(), so stray text between clauses ends the parse
    // instead of being skipped. At most 18 digits always fit a 64-bit integer.
    static const QRegularExpression clause(
        QStringLiteral("\\G\\s*and\\s+([A-Za-z_]+)\\s*=\\s*(-?\\d{1,18})\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    SignFilter filter;
    qsizetype pos = 0;
    // An empty text skips the loop and gives an empty filter, not nullopt. " and year_id =6 and
    // org_id = 501" becomes " AND year_id = ? AND org_id = ?" with 6 and 501.
    while (pos < text.size()) {
        const QRegularExpressionMatch m = clause.match(text, pos);
        if (!m.hasMatch() || m.capturedLength() == 0) return std::nullopt;
        const QString column = m.captured(1).toLower();
        // The column name goes into the SQL as text, so it must pass the whitelist first; the
        // number is bound.
        if (!signFilterColumns().contains(column)) return std::nullopt;
        filter.add(QStringLiteral(" AND %1 = ?").arg(column), m.captured(2).toLongLong());
        pos = m.capturedEnd();
    }
    return filter;
}

namespace
{

std::optional<QDate> typedDate(const QString& jalali)
{
    const QString text = jalali.trimmed();
    if (!IsDateTextPlausible(text) || !IsValidJalaliDate(text)) return std::nullopt;
    const QDate day = QDate::fromString(JalaliToGregorian(text), QStringLiteral("yyyy/MM/dd"));
    if (!day.isValid()) return std::nullopt;
    return day;
}

// Something was typed into a masked date box (its empty text keeps the separators).
bool typed(const QString& maskedDate)
{
    for (const QChar c : maskedDate)
        if (c.isDigit()) return true;
    return false;
}

bool isSet(const QVariant& v)
{
    return !v.isNull() && v.isValid() && !v.toString().trimmed().isEmpty();
}

} // namespace

CheckSignsCondition buildCheckSignsCondition(const CheckSignsLimit& limit, int yearId)
{
    CheckSignsCondition c;
    c.filter.add(QStringLiteral(" AND year_id = ?"), yearId);
    const SignFilter yearOnly = c.filter;
    // Checked before any date is added: on refusal the filter holds just the year, so callers must
    // look at refusal first.
    for (const QString& d : {limit.fromDate, limit.toDate})
        if (typed(d) && !typedDate(d)) {
            c.refusal = invalidDateMessage();
            return c;
        }
    if (const auto from = typedDate(limit.fromDate))
        c.filter.add(QStringLiteral(" AND letterdate >= ?"), QDateTime(*from, QTime(0, 0)));
    // A letter dated on the last day with a time of day still belongs to that day.
    if (const auto to = typedDate(limit.toDate))
        c.filter.add(QStringLiteral(" AND letterdate < ?"), QDateTime(to->addDays(1), QTime(0, 0)));
    const QString fromNumber = trimText(limit.fromNumber);
    // stored numbers end with a blank; the comparison leaves it out
    if (!fromNumber.isEmpty()) c.filter.add(QStringLiteral(" AND TRIM(letterno) >= ?"), fromNumber);
    const QString toNumber = trimText(limit.toNumber);
    if (!toNumber.isEmpty()) c.filter.add(QStringLiteral(" AND TRIM(letterno) <= ?"), toNumber);
    if (isSet(limit.orgId))
        c.filter.add(QStringLiteral(" AND org_id = ?"), limit.orgId.toLongLong());
    if (isSet(limit.personnelId))
        c.filter.add(QStringLiteral(" AND personnel_id = ?"), limit.personnelId.toLongLong());
    if (isSet(limit.postId))
        c.filter.add(QStringLiteral(" AND post_id = ?"), limit.postId.toLongLong());
    if (isSet(limit.sectionId))
        c.filter.add(QStringLiteral(" AND org_id IN (SELECT id FROM b_orgs WHERE section_id = ?)"),
                     limit.sectionId.toLongLong());
    // One condition beyond the year makes the filters differ and turns logging off.
    c.logRun = c.filter == yearOnly;
    return c;
}

} // namespace letters
