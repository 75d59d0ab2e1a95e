/*
 * Turns expression texts into compiled chains and runs them on demand against a table of named
 * words. CompileExpression hands out an index into the stored chains, and the evaluation methods
 * use that index to run a chain. The chains refer directly to words and to the addresses of their
 * values, so redefining a word also rewrites the chains already compiled. The expression list and
 * the key list run in parallel: an index means the same entry in both until ClearExpressions
 * empties them.
 */
#include "expr/expression_parser.h"

#include "core/text_utils.h"
#include "expr/expr_chain.h"
#include "expr/expr_compiler.h"
#include "expr/expr_functions.h"
#include "expr/expr_number_format.h"

#include <limits>

namespace
{

QString parseMathError(const QString& detail)
{
    return QStringLiteral("Error in math expression: ") + detail;
}

// Texts, brackets and separators are told apart while compiling; a word of one of these kinds
// can only be replaced by a word of the same kind.
bool kindsCompatible(const TExprWord* a, const TExprWord* b)
{
    // Relies on the order of the kinds: TextKind and those after it must match exactly, while two
    // kinds below it may replace each other.
    const bool aStructural = a->ResultKind() >= TextKind;
    const bool bStructural = b->ResultKind() >= TextKind;
    if ((aStructural || bStructural) && a->ResultKind() != b->ResultKind()) return false;
    // Leaves are not steps of their own: a function has no value a chain could read instead.
    return !(a->isLeaf() && !b->isLeaf());
}

} // namespace

TExpressionParser::TExpressionParser()
{
    DefineWords();
}

TExpressionParser::~TExpressionParser()
{
    // Drops the chains while the words they point to still exist.
    ClearExpressions();
}

void TExpressionParser::DefineWords()
{
    // Standard words take the same route as the caller's, so a caller can redefine one later
    // within the limits of ReplaceWord.
    for (std::unique_ptr<TExprWord>& word : standardExpressionWords(QString(ArgumentSeparator)))
        AddWord(std::move(word));
}

void TExpressionParser::AddNumberVariable(const QString& name, double* address)
{
    if (!address)
        throw ExpressionError(parseMathError(QStringLiteral("No storage for variable ") + name));
    AddWord(std::make_unique<TDoubleVariable>(name, address));
}

void TExpressionParser::AddStringVariable(const QString& name, QByteArray* address)
{
    if (!address)
        throw ExpressionError(parseMathError(QStringLiteral("No storage for variable ") + name));
    AddWord(std::make_unique<TStringVariable>(name, address));
}

void TExpressionParser::AddTextFunction(const QString& name, const QString& description,
                                        TextRoutine routine)
{
    AddWord(std::make_unique<TSimpleStringFunction>(name, description, routine));
}

void TExpressionParser::AddWord(std::unique_ptr<TExprWord> word)
{
    // The order matters: chains are redirected while the old word still exists, and only then does
    // it leave the table. A refused replacement throws first, so the table keeps the old word.
    if (TExprWord* old = m_words.find(word->Name())) {
        ReplaceWord(old, word.get());
        m_words.take(old->Name());
    }
    m_words.insert(std::move(word));
}

void TExpressionParser::ReplaceWord(TExprWord* oldWord, TExprWord* newWord)
{
    // Both checks come before the first change, so a refusal leaves all chains as they were.
    if (oldWord->ArgumentCount() != newWord->ArgumentCount())
        throw ExpressionError(parseMathError(
            QStringLiteral("Cannot replace variable/function NFuntionArg doesn't match")));
    if (!kindsCompatible(oldWord, newWord))
        throw ExpressionError(parseMathError(QStringLiteral("Cannot replace variable/function ") +
                                             oldWord->Name() +
                                             QStringLiteral(" by a word of another kind")));
    double* newValue = newWord->ValueAddress();
    for (const std::unique_ptr<CompiledExpression>& expression : m_expressions) {
        std::vector<EvalStep>& steps = expression->steps;
        // A leaf has its address stored in the argument slot of the step that reads it. A
        // reference with step 2 and argument 1 therefore redirects steps[2].args[1].
        for (CompiledExpression::LeafReference& leaf : expression->leafReferences) {
            if (leaf.word == oldWord) {
                leaf.word = newWord;
                steps[leaf.step].args[leaf.argument] = newValue;
            }
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EvalStep& step = steps[i];
            if (step.word != oldWord) continue;
            step.word = newWord;
            step.routine = newWord->stepRoutine();
            // A function that becomes a variable now reads its value through args[0]. Recording
            // that slot lets a later replacement find it; a leaf replacing a leaf is already
            // recorded and must not be added twice.
            if (newWord->isLeaf() && !oldWord->isLeaf()) {
                step.args[0] = newValue;
                expression->leafReferences.push_back({int(i), 0, newWord});
            }
        }
        // Text functions owned by the expression hold operand words of their own, which neither
        // loop above reaches.
        for (const std::unique_ptr<TExprWord>& owned : expression->ownedWords) {
            if (auto* function = dynamic_cast<TSimpleStringFunction*>(owned.get()))
                function->replaceOperand(oldWord, newWord);
        }
    }
}

int TExpressionParser::CompileExpression(const QString& text)
{
    if (trimText(text).isEmpty()) {
        m_currentIndex = -1;
        return -1;
    }
    // The key comes from the untrimmed text, so the same formula with an extra leading blank gets
    // an entry of its own.
    const QString key = lowerAscii(text);
    for (std::size_t i = 0; i < m_expressionKeys.size(); ++i) {
        if (m_expressionKeys[i] == key) {
            m_currentIndex = int(i);
            return m_currentIndex;
        }
    }
    // Compiling comes before both appends: if it throws, the lists stay in step and the current
    // index keeps its value.
    std::unique_ptr<CompiledExpression> compiled =
        compileExpressionText(text, m_words, DecimalSeparator, m_optimize);
    m_expressions.push_back(std::move(compiled));
    m_expressionKeys.push_back(key);
    m_currentIndex = int(m_expressions.size() - 1);
    return m_currentIndex;
}

const CompiledExpression& TExpressionParser::entry(int index) const
{
    if (index < 0 || std::size_t(index) >= m_expressions.size())
        throw ExpressionError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_expressions[std::size_t(index)];
}

double TExpressionParser::EvaluateExpression(int index)
{
    if (index < 0) return std::numeric_limits<double>::quiet_NaN();
    // Running a chain writes results into its steps, hence the cast from the const entry.
    return runChain(const_cast<CompiledExpression&>(entry(index)).steps);
}

QString TExpressionParser::EvaluateAsText(int index)
{
    const double value = EvaluateExpression(index);
    // The last step yields the value of the whole expression, so its word decides whether this is
    // a logical result. A logical 0.05 reads "False", while 0.5 falls through and is shown as a
    // number.
    if (index >= 0 && entry(index).steps.back().word->ResultKind() == LogicalKind) {
        if (value > -0.1 && value < 0.1) return QStringLiteral("False");
        if (value > 0.9 && value < 1.1) return QStringLiteral("True");
    }
    return formatExpressionNumber(value);
}

QString TExpressionParser::CurrentExpressionText() const
{
    if (m_currentIndex < 0 || std::size_t(m_currentIndex) >= m_expressions.size()) return {};
    return m_expressions[std::size_t(m_currentIndex)]->text;
}

void TExpressionParser::ClearExpressions()
{
    // Indexes handed out earlier become invalid, and the next compile starts again at 0. The words
    // stay defined.
    m_expressions.clear();
    m_expressionKeys.clear();
    m_currentIndex = -1;
}

void TExpressionParser::ListFunctions(QStringList& list) const
{
    for (const auto& [name, word] : m_words.items()) {
        if (word->Description().isEmpty()) continue;
        QString entry = word->Name();
        // One separator fewer than there are arguments: three give "(,,)", one gives "()", and a
        // word without arguments gets no brackets.
        if (word->ArgumentCount() > 0)
            entry += u'(' + QString(word->ArgumentCount() - 1, ArgumentSeparator) + u')';
        list.append(entry);
    }
}

TExprWord* TExpressionParser::findWord(const QString& name) const
{
    return m_words.find(lowerAscii(name));
}
