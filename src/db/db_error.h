#pragma once

#include <QString>
#include <stdexcept>

namespace db
{

// A failed statement or connection, carrying the database's own message text.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& text, const QString& nativeCode = {})
        : std::runtime_error(text.toStdString()), m_text(text), m_nativeCode(nativeCode)
    {
    }
    const QString& text() const { return m_text; }
    // SQLSTATE on PostgreSQL, the extended result code on SQLite; may be empty.
    const QString& nativeCode() const { return m_nativeCode; }

private:
    QString m_text;
    QString m_nativeCode;
};

} // namespace db
