/*
 * Turns a table-copy condition, kept as text with "?" marks and a separate value list, into the
 * forms its users need. check() decides whether the condition may be used, and siteText() then
 * merges the values into the text through fillIn and siteLiteral. withoutAlias() and extended()
 * work on a copy and return it, so the original condition is never changed.
 */
#include "exchange/site/sync_where.h"

#include "platform/trim.h"

#include <QDate>
#include <QDateTime>

namespace exchange
{

namespace
{

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Replaces each "?" of the text by what `value` gives for the value in its place.
template <class F> QString fillIn(const QString& text, const QVariantList& values, F value)
{
    // Values are taken in order, one per "?". Only the source text is scanned, so a "?" inside a
    // value just written is not filled again. With 5 and "a", "F.id=? and F.nm=?" becomes "F.id=5
    // and F.nm='a'". A "?" beyond the last value stays as it is.
    QString out;
    out.reserve(text.size() + 16 * values.size());
    int next = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('?') && next < values.size())
            out += value(values.at(next++));
        else
            out += c;
    }
    return out;
}

} // namespace

QString siteLiteral(const QVariant& value)
{
    // This must come before the type switch: a null variant can still carry a type, and a null
    // integer would otherwise be written as 0.
    if (value.isNull()) return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("yyyy/MM/dd")) +
               QLatin1Char('\'');
    case QMetaType::QDateTime:
        return QLatin1Char('\'') +
               value.toDateTime().date().toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('\'');
    default: {
        QString t = value.toString();
        // Doubling keeps a quote from ending the literal: O'Neil becomes 'O''Neil'.
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    }
}

// Drops an F and its dot only when no letter, digit or underscore stands before the F. So "F.id=1
// and ref.id=2" becomes "id=1 and ref.id=2"; the f of "ref" follows an e and stays.
QString removeAliasPrefix(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == QLatin1Char('F') || c == QLatin1Char('f')) && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('.') && (i == 0 || !isNameChar(text.at(i - 1)))) {
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

bool SyncWhere::isEmpty() const
{
    return trimText(text).isEmpty();
}

// Both texts are tested, and each must match the one shared value list by itself. An empty
// localText skips the count, since local() then uses text.
QString SyncWhere::check() const
{
    for (const QString* t : {&text, &localText}) {
        if (t->contains(QLatin1Char('\'')) || t->contains(QLatin1Char('"')) ||
            t->contains(QLatin1Char(';')) || t->contains(QLatin1String("--")) ||
            t->contains(QLatin1String("/*")) || t->contains(QLatin1Char('$')) ||
            t->contains(QLatin1Char('`')) || t->contains(QLatin1Char('\\')))
            return QStringLiteral("شرط انتقال جدول نامعتبر است: مقادير بايد جداگانه داده شوند");
        if (!t->isEmpty() && t->count(QLatin1Char('?')) != values.size())
            return QStringLiteral("شرط انتقال جدول نامعتبر است: تعداد مقادير با شرط نمي خواند");
    }
    return {};
}

QString SyncWhere::siteText() const
{
    return fillIn(text, values, [](const QVariant& v) { return siteLiteral(v); });
}

// The bare texts are cleared in the result because its main texts are already the ones without the
// alias.
SyncWhere SyncWhere::withoutAlias() const
{
    SyncWhere w = *this;
    if (!bareText.isEmpty()) {
        w.text = bareText;
        w.localText = bareLocalText;
    } else {
        w.text = removeAliasPrefix(text);
        if (!localText.isEmpty()) w.localText = removeAliasPrefix(localText);
    }
    w.bareText.clear();
    w.bareLocalText.clear();
    return w;
}

// The values are copied unchanged, so the clause must bring no "?" of its own, or check() would
// refuse the result. An empty localText stays empty, which keeps local() on the extended text.
SyncWhere SyncWhere::extended(const QString& prefix, const QString& clause) const
{
    SyncWhere w = *this;
    w.text = text + prefix + clause;
    if (!localText.isEmpty()) w.localText = localText + prefix + clause;
    if (!bareText.isEmpty()) {
        w.bareText = bareText + prefix + removeAliasPrefix(clause);
        w.bareLocalText = bareLocalText + prefix + removeAliasPrefix(clause);
    }
    return w;
}

} // namespace exchange
