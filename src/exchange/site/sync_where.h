#pragma once

#include <QString>
#include <QVariantList>

// The condition of a table copy: one text over the table with alias F, with "?" where a value
// stands. The site receives it with the values written in (its statements are texts); the local
// database receives the same text with the values bound.
namespace exchange
{

struct SyncWhere {
    SyncWhere() = default;
    SyncWhere(QString condition, QVariantList boundValues = {}, QString localCondition = {})
        : text(std::move(condition)), values(std::move(boundValues)),
          localText(std::move(localCondition))
    {
    }

    QString text;        // for the site; also for the local database when localText is empty
    QVariantList values; // one per "?", in order
    QString localText;   // the same condition in the local dialect, when it must differ
    // The condition written without the alias F from its reading (site and local), when it was
    // read; withoutAlias() takes these rather than editing the text.
    QString bareText;
    QString bareLocalText;

    bool isEmpty() const;
    // Empty when the condition may be used; otherwise the Persian reason. Values must be bound:
    // a text with quotes, a statement separator or a comment is refused, and so is a count of
    // "?" other than the count of values.
    QString check() const;
    // The site's text: numbers in the C locale, texts in quotes with their quotes doubled,
    // dates as 'yyyy/MM/dd', null as NULL.
    QString siteText() const;
    const QString& local() const { return localText.isEmpty() ? text : localText; }

    // The condition without the alias: bareText/bareLocalText when set, else the text with every
    // "F." prefix taken away (names outside quotes, at a word start).
    SyncWhere withoutAlias() const;
    // The condition and another joined by " and ", as the unit copy extends its condition.
    SyncWhere extended(const QString& prefix, const QString& clause) const;
};

// A value as the site's statement texts write it.
QString siteLiteral(const QVariant& value);
// Removes "F." (any case) where it starts a name.
QString removeAliasPrefix(const QString& text);

} // namespace exchange
