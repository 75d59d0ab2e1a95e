#pragma once

// The one check that no text longer than its column is written, on either backend (SQLite
// keeps any length, PostgreSQL refuses without naming the column). Every INSERT and UPDATE a
// connection runs with bound values passes it before it runs: a value bound straight to a
// column (a VALUES item or a SET item that is the value itself, or a THEN/ELSE result of a
// CASE there) is measured against the column's declared length. A longer text is refused with
// a Persian message that names the column by its dictionary title.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

namespace db
{

class Connection;
enum class SqlDialect : unsigned char;

// Native code of the refusal (DbError::nativeCode()).
inline constexpr const char* kTextTooLongCode = "rz-text-length";

// The refusal's text.
QString textTooLongMessage(const QString& fieldTitle, int maxLength);

// Which bound values of a statement go straight into which column of one table.
struct TextTargets {
    QString table; // lower case; empty when the statement writes no values it can place
    QList<QPair<int, QString>> columns; // (parameter index, lower-case column)
};
TextTargets textTargetsOf(const QString& sql, SqlDialect dialect);

class TextLengthGuard
{
public:
    // Throws DbError (kTextTooLongCode) when a bound text is longer than its column.
    void check(Connection& a, const QString& sql, const QVariantList& params);
    // Forgets the column lengths read (after the schema changed).
    void forget();

private:
    const TextTargets& targetsOf(const QString& sql, SqlDialect dialect);
    const QHash<QString, int>& lengthsOf(Connection& a, const QString& table);

    QHash<QString, TextTargets> m_targets;
    QHash<QString, QHash<QString, int>> m_lengths;
    bool m_busy = false;
};

} // namespace db
