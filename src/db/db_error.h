#pragma once

#include <QString>
#include <stdexcept>

namespace db
{

// The reason a region session's connection gives when a statement writes another region's row
// (the engine's region rule raises it, on both backends).
inline const QString& regionRefusalText()
{
    static const QString text =
        QStringLiteral("اين رديف از منطقه ديگري است و كاربر اين منطقه آن را تغيير نمي دهد");
    return text;
}

// A failed statement or connection, carrying the database's own message text (the region
// rule's reason alone when the database gave it).
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& text, const QString& nativeCode = {})
        : std::runtime_error(text.toStdString()), m_text(text), m_nativeCode(nativeCode)
    {
        // The region rule's reason is shown as it is, without the database's wrapping.
        if (m_text.contains(regionRefusalText())) m_text = regionRefusalText();
    }
    const QString& text() const { return m_text; }
    // SQLSTATE on PostgreSQL, the extended result code on SQLite; may be empty.
    const QString& nativeCode() const { return m_nativeCode; }

private:
    QString m_text;
    QString m_nativeCode;
};

} // namespace db
