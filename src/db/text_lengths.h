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
#include <memory>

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

// One per connection, used by the connection's thread only. A statement's text is parsed once:
// its targets are kept by text, with the lengths of their columns once read; both are forgotten
// with the lengths (a table made, changed or dropped, or the connection closed).
class TextLengthGuard
{
public:
    // Throws DbError (kTextTooLongCode) when a bound text is longer than its column.
    void check(Connection& a, const QString& sql, const QVariantList& params);
    // Forgets the column lengths read and the statements placed (after the schema changed).
    void forget();

private:
    // A statement's bound values that go straight to a column, with the column's length.
    struct Target {
        int param = 0;
        QString column;
        int max = 0; // 0: no length
    };
    struct Plan {
        QString table; // empty: nothing to check
        QList<Target> targets;
        bool measured = false; // the lengths are placed
    };
    std::shared_ptr<Plan> planOf(const QString& sql, SqlDialect dialect);
    void measure(Connection& a, Plan& plan);
    const QHash<QString, int>& lengthsOf(Connection& a, const QString& table);

    QHash<QString, std::shared_ptr<Plan>> m_plans;
    // The statement checked last and its plan: a loop writing with one text skips the lookup.
    QString m_lastSql;
    std::shared_ptr<Plan> m_last;
    QHash<QString, QHash<QString, int>> m_lengths;
    bool m_busy = false;
};

} // namespace db
