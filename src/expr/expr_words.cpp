/*
 * Implements the words of an expression and the name-ordered list that owns them. Leaf words are
 * evaluated by CopyStep through an address, while text functions are evaluated by
 * StringFunctionStep, which fetches operands from the word itself.
 */
#include "expr/expr_words.h"

#include "expr/expr_errors.h"

namespace
{

constexpr char kQuoteChar = '\'';

// Ignores the step's argument addresses. The cast is unchecked, so step.word must be a
// TSimpleStringFunction; a missing operand is passed as an empty text.
void StringFunctionStep(EvalStep& step)
{
    auto* function = static_cast<TSimpleStringFunction*>(step.word);
    const TExprWord* first = function->operand(0);
    const TExprWord* second = function->operand(1);
    step.result = function->textRoutine()(first ? first->AsText() : QByteArrayView(),
                                          second ? second->AsText() : QByteArrayView());
}

char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

} // namespace

void CopyStep(EvalStep& step)
{
    step.result = *step.args[0];
}

QString lowerAscii(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + 32);
    }
    return text;
}

TExprWord::TExprWord(const QString& name, StepRoutine routine)
    : m_name(lowerAscii(name)), m_routine(routine)
{
}

// The name keeps the quotes but is lowered in case; the text loses one pair of quotes and keeps
// its case.
TStringConstant::TStringConstant(const QString& literal) : TExprWord(literal, nullptr)
{
    QString text = literal;
    // A single quote character is both front and back, so the size test turns it into an empty
    // text.
    if (!text.isEmpty() && text.front() == QChar(kQuoteChar) && text.back() == QChar(kQuoteChar))
        text = text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
    m_text = text.toUtf8();
}

// Returns a view into the caller's bytes, read anew on each call; it must not be kept once they
// change.
QByteArrayView TStringVariable::AsText() const
{
    QByteArrayView text(*m_address);
    if (text.size() >= 2 && text.front() == kQuoteChar && text.back() == kQuoteChar)
        return text.sliced(1, text.size() - 2);
    return text;
}

TFunction::TFunction(const QString& name, const QString& description, int priority, bool isOperator,
                     int argumentCount, StepRoutine routine)
    : TExprWord(name, routine), m_description(description), m_priority(priority),
      m_isOperator(isOperator), m_argumentCount(argumentCount)
{
    // EvalStep has a fixed array of kMaxArguments addresses, so a larger count could not be
    // stored.
    if (argumentCount > kMaxArguments) throw ExpressionError(QStringLiteral("Too many arguments"));
}

TSimpleStringFunction::TSimpleStringFunction(const QString& name, const QString& description,
                                             TextRoutine routine, TExprWord* operand1,
                                             TExprWord* operand2)
    : TFunction(name, description, 0, false, 0, &StringFunctionStep),
      m_textRoutine(routine), m_operands{operand1, operand2}
{
}

// With constant operands alone the result cannot change, which makes the call eligible for
// folding.
bool TSimpleStringFunction::CanVary() const
{
    for (const TExprWord* operand : m_operands) {
        if (operand && operand->CanVary()) return true;
    }
    return false;
}

// Replaces both slots if the same word fills them. Operands are not owned, so the old word is not
// deleted.
void TSimpleStringFunction::replaceOperand(TExprWord* oldWord, TExprWord* newWord)
{
    for (TExprWord*& operand : m_operands) {
        if (operand == oldWord) operand = newWord;
    }
}

// Folds ASCII letters alone; other characters compare by UTF-16 code unit. A name that begins
// another sorts first.
bool TExpressList::NameLess::operator()(const QString& a, const QString& b) const
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = upperAscii(a[i].unicode());
        const char16_t y = upperAscii(b[i].unicode());
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

TExprWord* TExpressList::find(const QString& name) const
{
    auto it = m_words.find(name);
    return it == m_words.end() ? nullptr : it->second.get();
}

TExprWord* TExpressList::insert(std::unique_ptr<TExprWord> word)
{
    // Saved before ownership moves into the map; it stays valid until the word is taken out or the
    // list is cleared.
    TExprWord* raw = word.get();
    m_words.emplace(raw->Name(), std::move(word));
    return raw;
}

// Hands ownership to the caller and removes the entry, which frees the name for a new insert. An
// unknown name gives null.
std::unique_ptr<TExprWord> TExpressList::take(const QString& name)
{
    auto it = m_words.find(name);
    if (it == m_words.end()) return nullptr;
    std::unique_ptr<TExprWord> word = std::move(it->second);
    m_words.erase(it);
    return word;
}
