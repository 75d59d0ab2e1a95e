/*
 * Maps declared SQL types to field kinds and handles values by kind: normalizing, parsing typed
 * text, displaying and comparing. For numbers, Booleans and dates, both normalizeFieldValue and
 * parseFieldText turn blank text into the typed null that nullOf makes. fieldDisplayText shows a
 * null as empty text, and compareFieldValues puts it first. The comparison converts both sides by
 * kind, so it expects values that already fit the kind.
 */
#include "core/data_field.h"

#include "db/values.h"

#include <QDateTime>
#include <QRegularExpression>

// The first match wins, so the order counts: BIGINT and INT8 contain INT and must be tested before
// it. SMALLINT gives Integer, TIMESTAMP gives DateTime through TIME, and VARCHAR(20) matches
// nothing and ends as Text.
FieldKind fieldKindForDeclaredType(const QString& declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    if (t.startsWith(QLatin1String("BIGINT")) || t.startsWith(QLatin1String("INT8")))
        return FieldKind::LongInt;
    if (t.contains(QLatin1String("INT"))) return FieldKind::Integer;
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT")) return FieldKind::Boolean;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return FieldKind::DateTime;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUMERIC")) ||
        t.contains(QLatin1String("DECIMAL")) || t.contains(QLatin1String("MONEY")))
        return FieldKind::Float;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BYTEA")))
        return FieldKind::Blob;
    if (t == QLatin1String("TEXT") || t.contains(QLatin1String("CLOB"))) return FieldKind::Memo;
    return FieldKind::Text;
}

// Reads the number only where the parenthesis follows CHAR: "VARCHAR(50)" gives 50, while
// "NUMERIC(10,2)" gives 0, which stands for no size.
int fieldSizeForDeclaredType(const QString& declaredType)
{
    static const QRegularExpression size(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)\\s*\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = size.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

namespace
{

// Only a QString can be blank; a number or a byte array is not, whatever it holds.
bool isBlankText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

// The result is null but still carries a type, so code that looks at typeId sees the kind's type.
// Both integer kinds share LongLong, the type normalizeFieldValue gives them.
QVariant nullOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::LongInt:
        return QVariant(QMetaType(QMetaType::LongLong));
    case FieldKind::Float:
        return QVariant(QMetaType(QMetaType::Double));
    case FieldKind::Boolean:
        return QVariant(QMetaType(QMetaType::Bool));
    case FieldKind::DateTime:
        return QVariant(QMetaType(QMetaType::QDateTime));
    case FieldKind::Blob:
        return QVariant(QMetaType(QMetaType::QByteArray));
    default:
        return QVariant(QMetaType(QMetaType::QString));
    }
}

} // namespace

QVariant normalizeFieldValue(FieldKind kind, const QVariant& value)
{
    // A null that already has a type keeps it, even if it is not the kind's own; only an invalid
    // variant gets the kind's null.
    if (value.isNull()) return value.isValid() ? value : nullOf(kind);
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::LongInt: {
        if (value.typeId() == QMetaType::LongLong) return value;
        if (isBlankText(value)) return nullOf(kind);
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok) return n;
        // Text such as "12.7" is no whole number, so it is read as a double and cut to 12. Text
        // that is no number at all, such as "abc", comes back unchanged and not as null.
        const double d = value.toDouble(&ok);
        return ok ? QVariant(qlonglong(d)) : value;
    }
    case FieldKind::Float: {
        if (value.typeId() == QMetaType::Double) return value;
        if (isBlankText(value)) return nullOf(kind);
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d) : value;
    }
    case FieldKind::Boolean:
        if (value.typeId() == QMetaType::Bool) return value;
        if (isBlankText(value)) return nullOf(kind);
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            // Text other than the two words is read as a whole number: "2" is true, and "0" is
            // false, as is a word like "yes", because toInt gives 0 when it fails.
            return t == QLatin1String("true") || (t != QLatin1String("false") && t.toInt() != 0);
        }
        return value.toLongLong() != 0;
    case FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) return value;
        if (isBlankText(value)) return nullOf(kind);
        const QDateTime dt = db::toDateTime(value);
        // Unlike unreadable numbers, which are kept as they came, an unreadable date becomes null.
        return dt.isValid() ? QVariant(dt) : nullOf(kind);
    }
    case FieldKind::Blob:
        return value.typeId() == QMetaType::QByteArray ? value : QVariant(value.toByteArray());
    case FieldKind::Text:
    case FieldKind::Memo:
        return value.typeId() == QMetaType::QString ? value : QVariant(value.toString());
    }
    // Every case above returns, so this is reached only by a kind that has no case.
    return value;
}

// Returns false for text that does not fit the kind, but writes to value even then, for instance 0
// for a bad number. Callers must test the result before they use the value.
bool parseFieldText(FieldKind kind, const QString& text, QVariant* value)
{
    const QString t = text.trimmed();
    // Blank input clears the field. Text and Memo go on to the switch instead, where an empty
    // string is stored as a value.
    if (t.isEmpty() && kind != FieldKind::Text && kind != FieldKind::Memo) {
        *value = nullOf(kind);
        return true;
    }
    bool ok = true;
    switch (kind) {
    case FieldKind::Integer:
    // Stricter than normalizeFieldValue: "12.7" is refused here, not cut to 12.
    case FieldKind::LongInt:
        *value = t.toLongLong(&ok);
        break;
    case FieldKind::Float:
        *value = t.toDouble(&ok);
        break;
    case FieldKind::Boolean: {
        const QString l = t.toLower();
        // Only these four words are accepted, so "2" is refused although normalizeFieldValue reads
        // it as true.
        ok = l == QLatin1String("true") || l == QLatin1String("false") || l == QLatin1String("1") ||
             l == QLatin1String("0");
        *value = l == QLatin1String("true") || l == QLatin1String("1");
        break;
    }
    case FieldKind::DateTime: {
        static const QStringList formats = {QStringLiteral("yyyy/MM/dd"),
                                            QStringLiteral("yyyy/MM/dd HH:mm"),
                                            QStringLiteral("yyyy/MM/dd HH:mm:ss")};
        QDateTime dt;
        // A format must match the whole text: "2024/03/05 14:30" fails the first and fits the
        // second. db::toDateTime is tried only after all three have failed.
        for (const QString& f : formats) {
            dt = QDateTime::fromString(t, f);
            if (dt.isValid()) break;
        }
        if (!dt.isValid()) dt = db::toDateTime(t);
        ok = dt.isValid();
        *value = dt;
        break;
    }
    case FieldKind::Blob:
        *value = t.toUtf8();
        break;
    case FieldKind::Text:
    // Stores the text as typed, not the trimmed copy, so leading and trailing spaces survive.
    case FieldKind::Memo:
        *value = text;
        break;
    }
    return ok;
}

QString fieldDisplayText(FieldKind kind, const QVariant& value)
{
    if (value.isNull()) return QString();
    switch (kind) {
    case FieldKind::DateTime: {
        const QDateTime dt =
            value.typeId() == QMetaType::QDateTime ? value.toDateTime() : db::toDateTime(value);
        if (!dt.isValid()) return value.toString();
        // A time of exactly midnight is left out, so 2024/03/05 00:00:00 shows as 2024/03/05;
        // parseFieldText reads that back as the same midnight.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy/MM/dd"))
                                        : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case FieldKind::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Float:
        // Fifteen significant digits hide the rounding residue of binary fractions: 0.1 + 0.2
        // shows as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case FieldKind::Blob:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

// Gives a negative number, 0 or a positive number. A null sorts before any value, and two nulls
// are equal.
int compareFieldValues(FieldKind kind, const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::LongInt: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldKind::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldKind::Boolean:
        return int(a.toBool()) - int(b.toBool());
    case FieldKind::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        // Compares by character code with regard to case, not by the rules of a language, so "B"
        // sorts before "a".
        return QString::compare(a.toString(), b.toString());
    }
}
