#pragma once

// The words an expression can name, the evaluation step and the word list.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <map>
#include <memory>

class TExprWord;
struct EvalStep;

using StepRoutine = void (*)(EvalStep&);
// A text function: two texts in (the second empty when absent), one number out.
using TextRoutine = double (*)(QByteArrayView, QByteArrayView);

constexpr int kMaxArguments = 6;

// One compiled step: the routine reads its arguments through their addresses and
// writes its result in place.
struct EvalStep {
    StepRoutine routine = nullptr;
    double result = 0;
    TExprWord* word = nullptr;
    std::array<double*, kMaxArguments> args{};
};

// The routine of constants and variables: the result is the value at the first address.
void CopyStep(EvalStep& step);

enum ExprResultKind {
    NumberKind = 0,
    LogicalKind = 1,
    TextKind = 2,
    OpenBracketKind = 3,
    CloseBracketKind = 4,
    SeparatorKind = 5,
};

// 'A'..'Z' become 'a'..'z'; every other character stays.
QString lowerAscii(QString text);

class TExprWord
{
public:
    TExprWord(const QString& name, StepRoutine routine);
    virtual ~TExprWord() = default;
    TExprWord(const TExprWord&) = delete;
    TExprWord& operator=(const TExprWord&) = delete;

    const QString& Name() const { return m_name; }
    StepRoutine stepRoutine() const { return m_routine; }
    bool isLeaf() const { return m_routine == &CopyStep; }

    virtual bool IsOperator() const { return false; }
    virtual QByteArrayView AsText() const { return {}; }
    virtual bool CanVary() const { return false; }
    virtual ExprResultKind ResultKind() const { return NumberKind; }
    virtual int ArgumentCount() const { return 0; }
    virtual QString Description() const { return {}; }
    virtual double* ValueAddress() { return nullptr; }

private:
    QString m_name;
    StepRoutine m_routine;
};

class TDoubleConstant : public TExprWord
{
public:
    TDoubleConstant(const QString& name, double value) : TExprWord(name, &CopyStep), m_value(value)
    {
    }
    double* ValueAddress() override { return &m_value; }
    double value() const { return m_value; }

private:
    double m_value;
};

class TConstant : public TDoubleConstant
{
public:
    TConstant(const QString& name, double value, const QString& description)
        : TDoubleConstant(name, value), m_description(description)
    {
    }
    QString Description() const override { return m_description; }

private:
    QString m_description;
};

class TBooleanConstant : public TDoubleConstant
{
public:
    using TDoubleConstant::TDoubleConstant;
    ExprResultKind ResultKind() const override { return LogicalKind; }
};

// A name that no word defines; it keeps its value between evaluations.
class TGeneratedVariable : public TDoubleConstant
{
public:
    explicit TGeneratedVariable(const QString& name) : TDoubleConstant(name, 0) {}
    bool CanVary() const override { return true; }
};

// A number in the caller's storage.
class TDoubleVariable : public TExprWord
{
public:
    TDoubleVariable(const QString& name, double* address)
        : TExprWord(name, &CopyStep), m_address(address)
    {
    }
    double* ValueAddress() override { return m_address; }
    bool CanVary() const override { return true; }

private:
    double* m_address;
};

class TStringConstant : public TExprWord
{
public:
    // The literal as scanned; one enclosing pair of quotes is removed.
    explicit TStringConstant(const QString& literal);
    QByteArrayView AsText() const override { return m_text; }
    ExprResultKind ResultKind() const override { return TextKind; }

private:
    QByteArray m_text;
};

// Bytes in the caller's storage (a field of a fixed-record file, for instance).
class TStringVariable : public TExprWord
{
public:
    TStringVariable(const QString& name, QByteArray* address)
        : TExprWord(name, nullptr), m_address(address)
    {
    }
    QByteArrayView AsText() const override;
    bool CanVary() const override { return true; }
    ExprResultKind ResultKind() const override { return TextKind; }

private:
    QByteArray* m_address;
};

class TLeftBracket : public TExprWord
{
public:
    TLeftBracket() : TExprWord(QStringLiteral("("), nullptr) {}
    ExprResultKind ResultKind() const override { return OpenBracketKind; }
};

class TRightBracket : public TExprWord
{
public:
    TRightBracket() : TExprWord(QStringLiteral(")"), nullptr) {}
    ExprResultKind ResultKind() const override { return CloseBracketKind; }
};

class TComma : public TExprWord
{
public:
    explicit TComma(const QString& separator) : TExprWord(separator, nullptr) {}
    ExprResultKind ResultKind() const override { return SeparatorKind; }
};

class TFunction : public TExprWord
{
public:
    // Throws ExpressionError "Too many arguments" above six arguments.
    TFunction(const QString& name, const QString& description, int priority, bool isOperator,
              int argumentCount, StepRoutine routine);

    bool IsOperator() const override { return m_isOperator; }
    int ArgumentCount() const override { return m_argumentCount; }
    QString Description() const override { return m_description; }
    // The smaller, the tighter an operator binds; ordinary functions have 0.
    int Priority() const { return m_priority; }

private:
    QString m_description;
    int m_priority;
    bool m_isOperator;
    int m_argumentCount;
};

// Never folded (random numbers).
class TVaryingFunction : public TFunction
{
public:
    using TFunction::TFunction;
    bool CanVary() const override { return true; }
};

class TBooleanFunction : public TFunction
{
public:
    using TFunction::TFunction;
    ExprResultKind ResultKind() const override { return LogicalKind; }
};

// A text function. Without operands it is the template that compiling copies into a
// word bound to the operands of one call.
class TSimpleStringFunction : public TFunction
{
public:
    TSimpleStringFunction(const QString& name, const QString& description, TextRoutine routine,
                          TExprWord* operand1 = nullptr, TExprWord* operand2 = nullptr);

    bool CanVary() const override;
    TextRoutine textRoutine() const { return m_textRoutine; }
    TExprWord* operand(int index) const { return m_operands[index]; }
    void replaceOperand(TExprWord* oldWord, TExprWord* newWord);

private:
    TextRoutine m_textRoutine;
    std::array<TExprWord*, 2> m_operands;
};

class TVaryingStringFunction : public TSimpleStringFunction
{
public:
    using TSimpleStringFunction::TSimpleStringFunction;
    bool CanVary() const override { return true; }
};

// A comparison of two texts.
class TLogicalStringOper : public TSimpleStringFunction
{
public:
    using TSimpleStringFunction::TSimpleStringFunction;
    ExprResultKind ResultKind() const override { return LogicalKind; }
};

// The words of one evaluator, keyed on the name without regard to case.
class TExpressList
{
public:
    TExprWord* find(const QString& name) const;
    // The list must not hold a word of that name.
    TExprWord* insert(std::unique_ptr<TExprWord> word);
    std::unique_ptr<TExprWord> take(const QString& name);
    void clear() { m_words.clear(); }

    struct NameLess {
        bool operator()(const QString& a, const QString& b) const;
    };
    using Map = std::map<QString, std::unique_ptr<TExprWord>, NameLess>;
    const Map& items() const { return m_words; }

private:
    Map m_words;
};
