#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace server
{

class ReportSqlDialect;

// A column of one of a statement's files: the file's place (the report's files in their order,
// then the lookups of coded columns) and the column's dictionary name.
struct ReportColumnRef {
    int file = -1;
    QString field;
};

// The SQL formula of a computed or group column (`CalculateL`), kept in the form the designers
// write ("ISNULL([alias].[field],0)*2"). Only the report's aliases with their dictionary
// fields, numbers, + - * / ( ), ISNULL(x, y) and blanks are taken; anything else is refused.
class ReportFormula
{
public:
    // Finds the file of an alias and checks its field: the column reference, or nullopt with
    // a Persian reason in *why.
    using Resolver = std::function<std::optional<ReportColumnRef>(
        const QString& alias, const QString& field, QString* why)>;

    // Throws ReportSqlError naming `where` when the text is outside the grammar.
    static ReportFormula parse(const QString& text, const Resolver& resolve, const QString& where);

    const QString& text() const { return m_text; }
    // The formula as the dialect writes it; the bracketed dialect gives the stored text back.
    QString render(const ReportSqlDialect& dialect,
                   const std::function<QString(const ReportColumnRef&)>& column) const;

private:
    struct Token {
        enum class Kind { Number, Column, Operator, Open, Close, Comma, IsNull } kind;
        QString text;
        int column = -1; // place in m_columns
    };
    QString m_text;
    QList<Token> m_tokens;
    QList<ReportColumnRef> m_columns;
};

} // namespace server
