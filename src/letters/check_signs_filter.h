#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace letters
{

// A condition over the letter-row view b_significations_v: SQL fragments that each begin
// with " AND " and hold only whitelisted columns and '?' placeholders, with their values.
struct SignFilter {
    QString sql;
    QVariantList params;

    void add(const QString& fragment, const QVariant& value)
    {
        sql += fragment;
        params << value;
    }
    bool operator==(const SignFilter&) const = default;
};

// The columns a fixed filter text may name: " and <column> = <integer>".
const QStringList& signFilterColumns();

// Parses the program's own fixed filter texts, a sequence of " and <column> = <integer>"
// (as the need-based letter forms pass " and year_id =6 and org_id = 501"), into bound
// conditions. Columns are compared without regard to case and must be in the whitelist;
// nullopt for any other text.
std::optional<SignFilter> parseSignFilter(const QString& text);

// The filter dialog's record and text boxes; an empty value sets no condition.
struct CheckSignsLimit {
    QString fromDate; // Jalali "yyyy/MM/dd"
    QString toDate;
    QString fromNumber; // letter numbers, compared as text
    QString toNumber;
    QVariant orgId;
    QVariant personnelId;
    QVariant sectionId;
    QVariant postId;
};

struct CheckSignsCondition {
    SignFilter filter;
    // The whole year is checked: the run is logged.
    bool logRun = true;
    // Why the dialog's values make no condition (a typed date that is no valid date); empty
    // when they do.
    QString refusal;
};

// The condition of the dialog: the year, then the dates and numbers of the header and the
// unit, person, post and section of the row, each only when set. A typed date that is no
// valid Jalali date is refused (it would silently widen the run to the whole year); the
// to-date takes its whole day.
CheckSignsCondition buildCheckSignsCondition(const CheckSignsLimit& limit, int yearId);

} // namespace letters
