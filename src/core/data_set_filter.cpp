/*
 * Decides which loaded rows pass the filter. FilterConditions::accepts walks the conditions of a
 * row and hands each field value to filterConditionHolds, which answers the emptiness tests itself
 * and breaks lists and ranges into single comparisons. Those go through compareHolds, which reads
 * the typed text as the field's kind before comparing. Nothing is kept between calls, so the text
 * is parsed again for each row.
 */
#include "core/data_set_filter.h"

#include "core/data_set.h"
#include "core/persian_match.h"
#include "core/text_utils.h"
#include "platform/jalali.h"

const QStringList& filterOpCaptions()
{
    // Follows the order of FilterOp, since a caption is found by the operator's index.
    static const QStringList captions = {
        QStringLiteral("مساوي"),       QStringLiteral("نامساوي"),   QStringLiteral("کمتر مساوي"),
        QStringLiteral("بيشتر مساوي"), QStringLiteral("کمتر از"),   QStringLiteral("بيشتر از"),
        QStringLiteral("خالي است"),    QStringLiteral("خالي نيست"), QStringLiteral("در ليست است"),
        QStringLiteral("بين"),
    };
    return captions;
}

QString filterAndWord()
{
    return QStringLiteral("و");
}
QString filterOrWord()
{
    return QStringLiteral("يا");
}

namespace
{

// The typed text as a value of the field's kind; dates are typed as Jalali text.
bool typedValue(const Field& field, const QString& text, QVariant* value)
{
    const QString t = trimText(text);
    if (field.kind == FieldKind::DateTime) {
        if (const std::optional<QDate> day = typedJalaliDate(t)) {
            *value = QDateTime(*day, QTime(0, 0));
            return true;
        }
    }
    // Text that parses to null counts as no value, so callers never compare against a typed null.
    return parseFieldText(field.kind, t, value) && !value->isNull();
}

int compareTyped(const Field& field, const QVariant& value, const QVariant& typed)
{
    // Both sides are trimmed and folded alike, so differences that searchFold removes do not
    // count.
    if (field.kind == FieldKind::Text || field.kind == FieldKind::Memo)
        return QString::compare(searchFold(trimText(value.toString())),
                                searchFold(trimText(typed.toString())));
    if (field.kind == FieldKind::DateTime) {
        // Dates compare by day: a typed day matches any time on it.
        const QDate a = value.toDateTime().date(), b = typed.toDateTime().date();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    return compareFieldValues(field.kind, value, typed);
}

bool isEmptyValue(const QVariant& value)
{
    return value.isNull() || trimText(value.toString()).isEmpty();
}

bool compareHolds(const Field& field, const QVariant& value, FilterOp op, const QString& text)
{
    QVariant typed;
    if (!typedValue(field, text, &typed))
        return op == FilterOp::NotEqual; // nothing equals a value that is no value
    // A null passes NotEqual and fails the other comparisons; it is not ranked below real values.
    if (value.isNull()) return op == FilterOp::NotEqual;
    const int c = compareTyped(field, value, typed);
    switch (op) {
    case FilterOp::Equal:
        return c == 0;
    case FilterOp::NotEqual:
        return c != 0;
    case FilterOp::LessOrEqual:
        return c <= 0;
    case FilterOp::GreaterOrEqual:
        return c >= 0;
    case FilterOp::Less:
        return c < 0;
    case FilterOp::Greater:
        return c > 0;
    default:
        return false;
    }
}

} // namespace

bool filterConditionHolds(const Field& field, const QVariant& value, FilterOp op,
                          const QString& text)
{
    switch (op) {
    case FilterOp::IsEmpty:
        return isEmptyValue(value);
    case FilterOp::IsNotEmpty:
        return !isEmptyValue(value);
    case FilterOp::InList: {
        const QStringList items = text.split(u',');
        for (const QString& item : items)
            if (compareHolds(field, value, FilterOp::Equal, item)) return true;
        return false;
    }
    case FilterOp::Between: {
        const QStringList bounds = text.split(u',');
        // Needs exactly one comma. Both ends are included: "10,20" takes 10 and 20, while "20,10"
        // matches no number.
        if (bounds.size() != 2) return false;
        return compareHolds(field, value, FilterOp::GreaterOrEqual, bounds[0]) &&
               compareHolds(field, value, FilterOp::LessOrEqual, bounds[1]);
    }
    default:
        return compareHolds(field, value, op, text);
    }
}

bool FilterConditions::accepts(const Record& record) const
{
    // OR of AND-chains.
    bool chain = true;
    for (int i = 0; i < m_items.size(); ++i) {
        const FilterCondition& c = m_items[i];
        // An OR closes the chain before it. For A AND B OR C with A false, B is skipped, then C
        // starts a new chain and alone decides. The first condition's orJoin is ignored, and an
        // empty list accepts the row.
        if (i > 0 && c.orJoin) {
            if (chain) return true;
            chain = true;
        }
        if (!chain) continue;
        const int f = record.dataSet().fieldIndex(c.field);
        if (f < 0) continue;
        chain = filterConditionHolds(record.dataSet().field(f), record.value(f), c.op, c.value);
    }
    return chain;
}
