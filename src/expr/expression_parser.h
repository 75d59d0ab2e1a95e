#pragma once

// The expression language: a text is compiled once into a chain of steps over doubles and
// evaluated on demand against variables bound by address to the caller's storage.
//
//   double hours = 0;
//   TExpressionParser parser;
//   parser.AddNumberVariable("hours", &hours);
//   const int check = parser.CompileExpression("hours >= 0 and hours <= 24");
//   hours = 30;
//   parser.EvaluateAsText(check);   // "False"
//
// Errors are exceptions derived from ExpressionError (expr_errors.h). Every evaluator is
// independent and touches no process-wide state.

#include "expr/expr_errors.h"
#include "expr/expr_words.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct CompiledExpression;

class TExpressionParser
{
public:
    // Fixed characters, whatever the machine's locale.
    static constexpr QChar DecimalSeparator = u'.';
    static constexpr QChar ArgumentSeparator = u',';
    static constexpr QChar HexPrefix = u'$';

    TExpressionParser();
    ~TExpressionParser();
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    // The storage must outlive every evaluation; ":=", "++" and "--" write into it.
    void AddNumberVariable(const QString& name, double* address);
    // Raw bytes, read at evaluation time (the decoders work on bytes, not on characters).
    void AddStringVariable(const QString& name, QByteArray* address);
    void AddTextFunction(const QString& name, const QString& description, TextRoutine routine);
    // Every definition goes through here; a word of the same name is replaced everywhere.
    void AddWord(std::unique_ptr<TExprWord> word);
    // Points every compiled chain at newWord instead of oldWord. Both must take the same number
    // of arguments, and a number leaf cannot become a function nor a text a number.
    void ReplaceWord(TExprWord* oldWord, TExprWord* newWord);

    // -1 for an empty text; the index of an earlier compile of the same text (without regard to
    // case); otherwise the index of the new entry. Raises and adds nothing when compiling fails.
    int CompileExpression(const QString& text);
    // NaN for a negative index.
    double EvaluateExpression(int index);
    // "True"/"False" for logical results near 1/0, otherwise ten significant digits.
    QString EvaluateAsText(int index);
    QString CurrentExpressionText() const;
    int CurrentIndex() const { return m_currentIndex; }
    int expressionCount() const { return int(m_expressions.size()); }
    void ClearExpressions();

    // Names of the words with a description, in name order; "max(,)" for two arguments.
    void ListFunctions(QStringList& list) const;
    TExprWord* findWord(const QString& name) const;

    bool Optimize() const { return m_optimize; }
    void setOptimize(bool optimize) { m_optimize = optimize; }

private:
    void DefineWords();
    const CompiledExpression& entry(int index) const;

    TExpressList m_words;
    std::vector<std::unique_ptr<CompiledExpression>> m_expressions;
    std::vector<QString> m_expressionKeys;
    int m_currentIndex = -1;
    bool m_optimize = true;
};
