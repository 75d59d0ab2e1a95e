#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace server
{

// How a report statement is written for one database. The runnable dialects name files and
// columns by short generated aliases (t1, m1, c1) and dictionary names; the bracketed dialect
// writes the stored aliases and titles in the old bracketed form and serves only to
// reproduce stored texts.
class ReportSqlDialect
{
public:
    virtual ~ReportSqlDialect() = default;

    // True: files and columns get generated aliases; false: stored aliases and titles.
    virtual bool generatedNames() const = 0;
    virtual QString selectStart(bool advanced) const = 0;
    // A table or column name of the data dictionary.
    virtual QString name(const QString& dictionaryName) const;
    // The alias of a column: generated ("c3") or the bracketed caption.
    virtual QString columnAlias(int position, const QString& caption) const;
    virtual QString persianDate(const QString& expr) const = 0;
    virtual QString coalesce() const = 0;
    // A coded value shown as its code, a blank and its description.
    virtual QString codeAndDescription(const QString& code, const QString& description) const = 0;
    // The description of a master row from its identifier columns.
    virtual QString description(const QStringList& columns) const = 0;
    // The list test of IN / NOT IN over a dictionary column.
    virtual QString inList(const QString& column, bool negate, const QString& table,
                           const QString& field) const = 0;
    // A GROUP BY item: the column's position, or its expression for the bracketed form.
    virtual QString groupByItem(int position, const QString& expr) const = 0;
    // A typed value as a literal of the dialect; `stored` is the text the definition keeps.
    virtual QString literal(const QVariant& value, const QString& stored) const = 0;
    // A text as a literal of the dialect.
    virtual QString textLiteral(const QString& text) const;
    // The line break that ends the tested text of the count test.
    virtual QString countTestBreak() const { return QStringLiteral("\n"); }
};

class BracketReportDialect : public ReportSqlDialect
{
public:
    bool generatedNames() const override { return false; }
    QString selectStart(bool advanced) const override;
    QString name(const QString& dictionaryName) const override { return dictionaryName; }
    QString columnAlias(int position, const QString& caption) const override;
    QString persianDate(const QString& expr) const override;
    QString coalesce() const override { return QStringLiteral("ISNULL"); }
    QString codeAndDescription(const QString& code, const QString& description) const override;
    QString description(const QStringList& columns) const override;
    QString inList(const QString& column, bool negate, const QString& table,
                   const QString& field) const override;
    QString groupByItem(int position, const QString& expr) const override;
    QString literal(const QVariant& value, const QString& stored) const override;
};

// What SQLite and PostgreSQL share; they differ only in date literals.
class RunnableReportDialect : public ReportSqlDialect
{
public:
    bool generatedNames() const override { return true; }
    QString selectStart(bool advanced) const override;
    QString persianDate(const QString& expr) const override;
    QString coalesce() const override { return QStringLiteral("COALESCE"); }
    QString codeAndDescription(const QString& code, const QString& description) const override;
    QString description(const QStringList& columns) const override;
    QString inList(const QString& column, bool negate, const QString& table,
                   const QString& field) const override;
    QString groupByItem(int position, const QString& expr) const override;
    QString literal(const QVariant& value, const QString& stored) const override;

protected:
    virtual QString dateLiteral(const QVariant& value) const = 0;
};

class SqliteReportDialect : public RunnableReportDialect
{
protected:
    QString dateLiteral(const QVariant& value) const override;
};

class PostgresReportDialect : public RunnableReportDialect
{
public:
    // E'...' with its backslashes and quotes doubled: one value whether the server's
    // standard_conforming_strings is on or off.
    QString textLiteral(const QString& text) const override;

protected:
    QString dateLiteral(const QVariant& value) const override;
};

// A text between single quotes, its quotes doubled.
QString reportTextLiteral(const QString& text);

} // namespace server
