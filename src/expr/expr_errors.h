#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Errors raised by the expression evaluator. Every one carries the text callers show or log.
class ExpressionError : public std::exception
{
public:
    explicit ExpressionError(const QString& message) : m_message(message), m_utf8(message.toUtf8())
    {
    }
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that does not compile.
class EParserException : public ExpressionError
{
public:
    using ExpressionError::ExpressionError;
};

// A number or integer text that does not convert ("2e", a position written as 'x').
class ExpressionConvertError : public ExpressionError
{
public:
    using ExpressionError::ExpressionError;
};

// Invalid operation, division by zero or overflow while computing a value.
class ExpressionMathError : public ExpressionError
{
public:
    enum class Kind {
        InvalidOperation,
        DivisionByZero,
        Overflow,
        IntegerDivisionByZero,
        IntegerOverflow
    };

    explicit ExpressionMathError(Kind kind) : ExpressionError(textOf(kind)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

    static QString textOf(Kind kind)
    {
        switch (kind) {
        case Kind::InvalidOperation:
            return QStringLiteral("Invalid floating point operation");
        case Kind::DivisionByZero:
            return QStringLiteral("Floating point division by zero");
        case Kind::Overflow:
            return QStringLiteral("Floating point overflow");
        case Kind::IntegerDivisionByZero:
            return QStringLiteral("Division by zero");
        case Kind::IntegerOverflow:
            return QStringLiteral("Integer overflow");
        }
        return {};
    }

private:
    Kind m_kind;
};
