/*
 * Turns the text of a formula into a chain of evaluation steps, in passes whose order is fixed.
 * The text is cut into words, signs and runs of "not" are reduced, text operands are bound into
 * single words, and a tree is built by priority, checked, optionally folded and written out with
 * operands ahead of their operators. Later passes rely on what earlier ones ruled out, balanced
 * brackets above all. Tokens and tree nodes hold plain pointers to words owned by the caller's
 * table or by the compilation, which hands its own words over together with the finished chain.
 */
#include "expr/expr_compiler.h"

#include "core/text_utils.h"
#include "expr/expr_errors.h"
#include "expr/expr_text_functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <typeinfo>

namespace
{

constexpr char16_t kQuote = u'\'';
constexpr char16_t kHexPrefix = u'$';

QString mathError(const QString& detail)
{
    return QStringLiteral("Error in math expression: ") + detail;
}

// ASCII only, like the letter test below: digits and letters of other scripts fail both and reach
// the last branches of scan, where they become one token per character.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c)
{
    // Lower case is enough because scan lowers the text before it tests characters.
    return isDigit(c) || (c >= u'a' && c <= u'f');
}
bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isNameChar(char16_t c)
{
    return isLetter(c) || isDigit(c) || c == u'_';
}

// Gives -1 for a null word, so that callers can ask about a neighbour past the end of a token list
// without a test of their own.
int kindOf(const TExprWord* word)
{
    return word ? word->ResultKind() : -1;
}
// Unlike kindOf, this needs a word that is not null.
bool isNamedOperator(const TExprWord* word, const char16_t* name)
{
    return word->IsOperator() && word->Name() == QStringView(name);
}

// A word of the expression tree with its operands. It owns the child nodes but not the word, so a
// tree can be dropped while the steps made from it go on reading the words' values.
struct Node {
    explicit Node(TExprWord* w) : word(w) {}
    TExprWord* word;
    std::array<std::unique_ptr<Node>, kMaxArguments> args;
    int argc = 0;
    // Height of the subtree, 1 for a lone word; addArgument raises it and enforces the limit.
    int depth = 1;
    // Filled in by markConstant; fold acts on it.
    bool constant = false;
};
using NodePtr = std::unique_ptr<Node>;
using Tokens = std::vector<TExprWord*>;
using TokenSpan = std::span<TExprWord* const>;

// The state of one compilation. An object serves for a single compile(), since that call moves the
// owned words out at its end.
class Compiler
{
public:
    Compiler(const QString& text, TExpressList& words, QChar decimalSeparator, bool optimize)
        : m_text(text), m_words(words), m_decimal(decimalSeparator.unicode()), m_optimize(optimize)
    {
    }

    std::unique_ptr<CompiledExpression> compile()
    {
        Tokens tokens = scan();
        if (tokens.empty()) throw EParserException(syntaxErrorText());
        // Has to pass before matchBrackets, which takes entries off its stack without asking
        // whether there are any. The passes in between remove brackets only as matching pairs, so
        // the balance proved here still holds there.
        checkBrackets(tokens);
        tokens = prePass(tokens);
        // From here on m_tokens must stay as it is: build works on spans into it, and m_match is
        // indexed by its positions.
        m_tokens = bindTexts(tokens);
        matchBrackets();
        NodePtr root = build(m_tokens, 0);
        // Needed before folding, which runs step routines and so must find their operands
        // complete.
        checkArguments(*root);
        if (m_optimize) {
            markConstant(*root);
            fold(root);
        }
        auto compiled = std::make_unique<CompiledExpression>();
        compiled->text = m_text;
        // Moving the vector hands over its buffer and the owned words sit behind unique_ptr, so
        // the pointers between steps and into the constants remain valid in the result.
        compiled->steps = linearize(std::move(root), &compiled->leafReferences);
        compiled->ownedWords = std::move(m_owned);
        return compiled;
    }

private:
    QString syntaxErrorText() const
    {
        return mathError(QStringLiteral("Syntax error in expression ") + m_text);
    }
    [[noreturn]] void syntaxError() const { throw EParserException(syntaxErrorText()); }

    // Creates a word that lives as long as the compiled expression. The raw pointer stays valid
    // while m_owned grows, because only the unique_ptr is moved, not the word.
    template <class Word, class... Args> Word* own(Args&&... args)
    {
        auto word = std::make_unique<Word>(std::forward<Args>(args)...);
        Word* raw = word.get();
        m_owned.push_back(std::move(word));
        return raw;
    }

    // For words the passes themselves depend on; a table without the word makes the expression
    // fail as a syntax error.
    TExprWord* requireWord(const QString& name) const
    {
        TExprWord* word = m_words.find(name);
        if (!word) syntaxError();
        return word;
    }

    // ---- Scanning ----

    enum class TokenType { Name, Number, Hex, Text };

    // Cuts the lowered text into tokens, taking the longest match for each kind. Bad characters
    // are not refused here: whatever fits no branch becomes a one-character name, and later passes
    // reject it where it does not fit.
    Tokens scan()
    {
        const QString s = trimText(lowerAscii(m_text));
        const qsizetype n = s.size();
        // Reading past the end gives a null character, which matches none of the tests, so the
        // look-ahead below needs no bounds checks.
        auto at = [&](qsizetype k) -> char16_t { return k < n ? s[k].unicode() : u'\0'; };
        Tokens tokens;
        qsizetype i = 0;
        while (i < n) {
            const char16_t c = s[i].unicode();
            if (c == u' ') {
                ++i;
                continue;
            }
            const qsizetype start = i;
            TokenType type = TokenType::Name;
            // With at least one hex digit after the $ this is a number that stops at the first
            // other character: $fog gives $f and then the name og. Without one, as in $g1, the
            // whole run is a name.
            if (c == kHexPrefix) {
                ++i;
                if (isHexDigit(at(i))) {
                    while (isHexDigit(at(i)))
                        ++i;
                    type = TokenType::Hex;
                } else {
                    while (isNameChar(at(i)))
                        ++i;
                }
            } else if (isDigit(c) || c == m_decimal) {
                // Runs before any punctuation is considered, so with a comma as decimal separator
                // 1,2 is one number and not two arguments. A number may begin with the separator,
                // as in .5, and a sign right after e belongs to the number.
                while (isDigit(at(i)))
                    ++i;
                if (at(i) == m_decimal) {
                    ++i;
                    while (isDigit(at(i)))
                        ++i;
                }
                if (at(i) == u'e') {
                    ++i;
                    if (at(i) == u'+' || at(i) == u'-') ++i;
                    while (isDigit(at(i)))
                        ++i;
                }
                type = TokenType::Number;
            } else if (c == kQuote) {
                // The next quote closes the text; there is no escape, and a doubled quote gives
                // two text tokens side by side. A text left open takes everything up to the end.
                const qsizetype close = s.indexOf(QChar(kQuote), i + 1);
                i = close < 0 ? n : close + 1;
                type = TokenType::Text;
            } else if (isLetter(c) || c == u'_') {
                while (isNameChar(at(i)))
                    ++i;
            } else if (c == u'!' || c == u':') {
                ++i;
                if (at(i) == u'=') ++i;
            } else if (c == u'&' || c == u'|') {
                ++i;
                if (at(i) == c) ++i;
            } else if (c == u'<' || c == u'>' || c == u'=') {
                ++i;
                if (at(i) == u'<' || at(i) == u'=' || at(i) == u'>') ++i;
            } else if (c == u'+' || c == u'-') {
                ++i;
                // A doubled sign is one token only if the table knows such a word. Otherwise a--b
                // yields two minus tokens, and prePass makes the second one a sign.
                if (at(i) == c && m_words.find(QString(2, QChar(c)))) ++i;
            } else if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(at(i + 1))) {
                // Keeps a surrogate pair together, so that a token never holds half a character.
                i += 2;
            } else {
                ++i;
            }
            const QString token = trimText(s.mid(start, i - start));
            // A character that trims to nothing is dropped here; the test at the top of the loop
            // skips plain spaces only.
            if (!token.isEmpty()) tokens.push_back(makeToken(token, type));
        }
        return tokens;
    }

    // Numbers and texts become words owned by this compilation. An unknown name becomes a
    // generated variable in the caller's table, where it stays even if a later pass throws, so the
    // next expression that uses the name finds the same word.
    TExprWord* makeToken(const QString& token, TokenType type)
    {
        switch (type) {
        case TokenType::Number:
            return own<TDoubleConstant>(token, numberValue(token));
        case TokenType::Hex: {
            // The word is named by its decimal value, so $1f is called 31 and isIntegerLiteral
            // accepts it as an exponent.
            const qint32 value = hexValue(token);
            return own<TDoubleConstant>(QString::number(value), double(value));
        }
        case TokenType::Text:
            return own<TStringConstant>(token);
        case TokenType::Name:
            break;
        }
        if (TExprWord* word = m_words.find(token)) return word;
        return m_words.insert(std::make_unique<TGeneratedVariable>(token));
    }

    // digits [sep digits] [e [+|-] digits], converted without regard to the locale.
    double numberValue(const QString& token) const
    {
        std::string text;
        int mantissaDigits = 0;
        int exponentDigits = 0;
        bool inExponent = false;
        for (const QChar ch : token) {
            const char16_t c = ch.unicode();
            if (c == m_decimal) {
                text += '.';
            } else {
                text += char(c);
                if (c == u'e')
                    inExponent = true;
                else if (isDigit(c))
                    ++(inExponent ? exponentDigits : mantissaDigits);
            }
        }
        // The scanner lets incomplete numbers through, and they are caught here: a lone separator
        // has no mantissa digits, and 2exp(1) is cut into 2e and xp, where 2e has no exponent
        // digits.
        if (mantissaDigits == 0 || (inExponent && exponentDigits == 0))
            throw ExpressionConvertError(u'\'' + token +
                                         QStringLiteral("' is not a valid floating point value"));
        double value = 0;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value);
        if (result.ec == std::errc::invalid_argument || result.ptr != end)
            throw ExpressionConvertError(u'\'' + token +
                                         QStringLiteral("' is not a valid floating point value"));
        // from_chars reports too large and too small with the same code and leaves the value
        // untouched, so the size of the number has to be worked out from its text.
        if (result.ec == std::errc::result_out_of_range) {
            if (decimalMagnitude(text) > 0)
                throw ExpressionMathError(ExpressionMathError::Kind::Overflow);
            return 0; // underflow is no error
        }
        return value;
    }

    // Roughly the power of ten of a well-formed number text; only its sign matters.
    static long long decimalMagnitude(const std::string& text)
    {
        // Adds the place of the first nonzero digit to the exponent. 1e400 gives 1 + 400 = 401, an
        // overflow; 0.001e-400 gives -2 - 400 = -402, an underflow. The exponent is capped while
        // it is read, so a long run of digits cannot overflow the sum.
        const std::size_t e = text.find('e');
        const std::string mantissa = text.substr(0, e);
        long long exponent = 0;
        if (e != std::string::npos) {
            std::size_t k = e + 1;
            const bool negative = k < text.size() && text[k] == '-';
            if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
            for (; k < text.size(); ++k)
                exponent = std::min(exponent * 10 + (text[k] - '0'), 1000000LL);
            if (negative) exponent = -exponent;
        }
        const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
        const std::size_t firstNonZero = mantissa.find_first_not_of("0.");
        if (firstNonZero == std::string::npos) return 0;
        const long long position = firstNonZero < point ? (long long)(point - firstNonZero)
                                                        : -(long long)(firstNonZero - point - 1);
        return position + exponent;
    }

    // Reads up to 32 bits and takes them as a signed number: $7fffffff is 2147483647, $ffffffff is
    // -1, and $100000000 is refused. Testing after every digit also keeps the 64-bit accumulator
    // from overflowing, while leading zeros do no harm.
    static qint32 hexValue(const QString& token)
    {
        quint64 value = 0;
        for (qsizetype i = 1; i < token.size(); ++i) {
            const char16_t c = token[i].unicode();
            value = value * 16 + (isDigit(c) ? c - u'0' : c - u'a' + 10);
            if (value > 0xFFFFFFFFull)
                throw ExpressionConvertError(u'\'' + token +
                                             QStringLiteral("' is not a valid integer value"));
        }
        return qint32(quint32(value));
    }

    // ---- Brackets and pre-pass ----

    static void checkBrackets(const Tokens& tokens)
    {
        // A closing bracket too many stops the loop at -1, which the test below refuses just like
        // a bracket left open; so )( fails although its counts agree.
        int depth = 0;
        for (const TExprWord* token : tokens) {
            if (token->ResultKind() == OpenBracketKind)
                ++depth;
            else if (token->ResultKind() == CloseBracketKind && --depth < 0)
                break;
        }
        if (depth != 0) throw EParserException(QStringLiteral("Unequal brackets"));
    }

    static bool isSignWord(const TExprWord* word)
    {
        return isNamedOperator(word, u"+") || isNamedOperator(word, u"-");
    }

    // Works in two sweeps. The first rewrites signs and "not" into out; the second looks at
    // neighbouring pairs, which are only final once the first is done, and picks the integer
    // power. Both sign words are fetched up front, so the table must hold them even for an
    // expression without signs.
    Tokens prePass(const Tokens& in) const
    {
        TExprWord* minusSign = requireWord(QStringLiteral("-@"));
        TExprWord* plusSign = requireWord(QStringLiteral("+@"));
        Tokens out;
        out.reserve(in.size());
        for (std::size_t i = 0; i < in.size();) {
            TExprWord* word = in[i];
            // Taken from out rather than in, so the decision rests on the words as already
            // rewritten, with cancelled ones gone.
            const TExprWord* previous = out.empty() ? nullptr : out.back();
            const int previousKind = kindOf(previous);
            // A plus or minus is a sign when no operand stands before it: at the start, after a
            // separator, an opening bracket or a two-argument operator. The whole run shrinks to
            // one word by parity: in a - - + 3 the first minus subtracts, and the remaining - +
            // becomes a single -@.
            if (isSignWord(word) &&
                (!previous || previousKind == SeparatorKind || previousKind == OpenBracketKind ||
                 (previous->IsOperator() && previous->ArgumentCount() == 2))) {
                bool minus = false;
                for (; i < in.size() && isSignWord(in[i]); ++i)
                    minus ^= in[i]->Name() == u"-";
                out.push_back(minus ? minusSign : plusSign);
                continue;
            }
            if (isNamedOperator(word, u"not") &&
                (!previous || previousKind == OpenBracketKind || previous->IsOperator())) {
                std::size_t run = 0;
                for (; i < in.size() && isNamedOperator(in[i], u"not"); ++i)
                    ++run;
                // Pairs cancel: "not not not a" keeps one "not", and "not not a" keeps none.
                if (run % 2) out.push_back(word);
                continue;
            }
            out.push_back(word);
            ++i;
        }

        for (std::size_t i = 0; i < out.size(); ++i) {
            TExprWord* word = out[i];
            TExprWord* next = i + 1 < out.size() ? out[i + 1] : nullptr;
            const int kind = kindOf(word);
            const int nextKind = kindOf(next);
            if (word->isLeaf() && next && next->isLeaf())
                throw EParserException(mathError(
                    word->Name() + QStringLiteral(" two space limited variables/constants")));
            // Stands ahead of the general test for a leaf before a bracket, so that a misspelt
            // function name gets the more precise message.
            if (dynamic_cast<TGeneratedVariable*>(word) && nextKind == OpenBracketKind)
                throw EParserException(
                    mathError(word->Name() + QStringLiteral(" is an unknown function")));
            if (kind == OpenBracketKind && (!next || nextKind == CloseBracketKind))
                throw EParserException(mathError(QStringLiteral("Empty brackets ()")));
            if (kind == CloseBracketKind && nextKind == OpenBracketKind)
                throw EParserException(mathError(QStringLiteral("Missing operand between )(")));
            if (kind == CloseBracketKind && next && next->isLeaf())
                throw EParserException(
                    mathError(QStringLiteral("Missing operand between ) and constant/variable")));
            if (word->isLeaf() && nextKind == OpenBracketKind)
                throw EParserException(
                    mathError(QStringLiteral("Missing operand between constant/variable and (")));
            // Looks only at the very next word, so x^2 takes the integer power, while x^-2 keeps
            // the real one because a sign word stands in between.
            if (isNamedOperator(word, u"^") && next && isIntegerLiteral(next))
                out[i] = requireWord(QStringLiteral("^@"));
        }
        return out;
    }

    // A number written in the expression without a decimal separator. A literal such as 2e-1
    // holds none either but is no integer; it keeps the real power.
    bool isIntegerLiteral(TExprWord* word) const
    {
        // Compares the exact type, so a word of a class derived from TDoubleConstant does not
        // count. The name is still the number as written, which is how 2.0 is told from 2.
        if (typeid(*word) != typeid(TDoubleConstant) || word->Name().contains(QChar(m_decimal)))
            return false;
        const double value = *word->ValueAddress();
        return std::trunc(value) == value;
    }

    // ---- Text operands ----

    Tokens bindTexts(const Tokens& in)
    {
        if (in.empty()) syntaxError();
        // Right to left; `right` holds the tokens after position i, nearest last.
        Tokens right{in.back()};
        auto after = [&](std::size_t k) -> TExprWord* {
            return k <= right.size() ? right[right.size() - k] : nullptr;
        };
        // The index is signed because a single token makes it start at -1, which skips the loop.
        for (qsizetype i = qsizetype(in.size()) - 2; i >= 0;) {
            TExprWord* token = in[i];
            if (token->ResultKind() != TextKind) {
                right.push_back(token);
                --i;
                continue;
            }
            // A text two places after a text function is its first argument. The nearest words to
            // the right must then be a separator, a text and a closing bracket, or just the
            // closing bracket; they come off the stack, and moving back by 3 passes the text, the
            // opening bracket and the function.
            auto* function = i >= 2 ? dynamic_cast<TSimpleStringFunction*>(in[i - 2]) : nullptr;
            if (function) {
                if (kindOf(in[i - 1]) != OpenBracketKind) syntaxError();
                TExprWord* second = after(2);
                if (kindOf(second) == TextKind) {
                    if (kindOf(after(1)) != SeparatorKind || kindOf(after(3)) != CloseBracketKind)
                        syntaxError();
                    right.resize(right.size() - 3);
                } else {
                    if (kindOf(after(1)) != CloseBracketKind) syntaxError();
                    right.pop_back();
                    second = nullptr;
                }
                right.push_back(bindFunction(function, token, second));
                i -= 3;
                continue;
            }
            // Text, operator, text: the operator and the right-hand text are replaced by the
            // comparison. In 'a'='b'='c' the right pair is bound first, and 'a' then faces a
            // comparison instead of a text, so it is left over and refused below.
            TExprWord* other = after(2);
            if (kindOf(other) == TextKind) {
                const QString op = after(1)->Name();
                const TextRoutine routine = textComparisonRoutine(op);
                if (!routine)
                    throw EParserException(op + QStringLiteral(" is not a valid string operand"));
                right.resize(right.size() - 2);
                right.push_back(own<TLogicalStringOper>(op, QString(), routine, token, other));
                --i;
                continue;
            }
            right.push_back(token);
            --i;
        }
        Tokens out(right.rbegin(), right.rend());
        for (const TExprWord* token : out) {
            if (token->ResultKind() == TextKind)
                throw EParserException(mathError(
                    token->Name() +
                    QStringLiteral(" is a text outside a text comparison or text function")));
        }
        return out;
    }

    // The varying class is kept for functions that can vary, so that markConstant can still tell
    // them apart and leave them unfolded.
    TExprWord* bindFunction(TSimpleStringFunction* function, TExprWord* first, TExprWord* second)
    {
        if (function->CanVary())
            return own<TVaryingStringFunction>(function->Name(), function->Description(),
                                               function->textRoutine(), first, second);
        return own<TSimpleStringFunction>(function->Name(), function->Description(),
                                          function->textRoutine(), first, second);
    }

    // ---- Tree ----

    static int priorityOf(const TExprWord* word)
    {
        const auto* function = dynamic_cast<const TFunction*>(word);
        return function ? function->Priority() : 0;
    }

    // The depth is checked here as well as in build, because a chain such as a+b+c+d grows by the
    // loop in build without any recursion. The limit also bounds the recursive passes over the
    // finished tree and its destruction.
    static void addArgument(Node& node, NodePtr child)
    {
        if (node.argc == kMaxArguments)
            throw EParserException(mathError(
                QStringLiteral("Syntax error: function or operand has too many arguments")));
        node.depth = std::max(node.depth, child->depth + 1);
        if (node.depth > kMaxExpressionDepth)
            throw EParserException(mathError(QStringLiteral("Expression nested too deeply")));
        node.args[node.argc++] = std::move(child);
    }

    // Matching brackets of the final token list, so that skipping a bracketed group costs one
    // step whatever its length.
    void matchBrackets()
    {
        m_match.assign(m_tokens.size(), 0);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            const int kind = m_tokens[i]->ResultKind();
            if (kind == OpenBracketKind) {
                open.push_back(i);
            } else if (kind == CloseBracketKind) {
                m_match[i] = open.back();
                m_match[open.back()] = i;
                open.pop_back();
            }
        }
    }

    // Valid only for spans that lie inside m_tokens, as the positions come from pointer
    // differences.
    std::size_t offsetOf(TokenSpan tokens) const
    {
        return std::size_t(tokens.data() - m_tokens.data());
    }

    // Index of the bracket that closes the one at `open`.
    std::size_t closingBracket(TokenSpan tokens, std::size_t open) const
    {
        const std::size_t base = offsetOf(tokens);
        return m_match[base + open] - base;
    }

    // The first word outside brackets, from `from` on, that takes arguments and binds no
    // tighter than minPriority.
    std::size_t operatorPosition(TokenSpan tokens, std::size_t from, int minPriority) const
    {
        for (std::size_t i = from; i < tokens.size(); ++i) {
            const TExprWord* word = tokens[i];
            if (word->ResultKind() == OpenBracketKind)
                i = closingBracket(tokens, i);
            else if (word->ArgumentCount() > 0 && priorityOf(word) >= minPriority)
                return i;
        }
        return tokens.size();
    }

    // Takes the first operator outside brackets with what stands before it, then lets the loop
    // make the tree so far the left operand of each following operator. For a-b-c this gives
    // (a-b)-c; for a+b*c the operand of + runs past the tighter * and is built as b*c one level
    // down.
    NodePtr build(TokenSpan tokens, int level)
    {
        if (level > kMaxExpressionDepth)
            throw EParserException(mathError(QStringLiteral("Expression nested too deeply")));
        // Peels brackets only while the first one closes at the very end, so (a)+(b) is left
        // alone.
        while (tokens.size() >= 2 && tokens.front()->ResultKind() == OpenBracketKind &&
               closingBracket(tokens, 0) == tokens.size() - 1)
            tokens = tokens.subspan(1, tokens.size() - 2);
        if (tokens.empty()) syntaxError();
        if (tokens.size() == 1) return makeNode(tokens[0]);

        const std::size_t position = operatorPosition(tokens, 0, 0);
        if (position == tokens.size()) syntaxError();
        NodePtr node = makeNode(tokens[position]);
        std::size_t next;
        if (!node->word->IsOperator()) {
            // A function call: nothing may stand before it, and its arguments follow in brackets.
            if (position != 0 || position + 1 >= tokens.size() ||
                tokens[position + 1]->ResultKind() != OpenBracketKind)
                syntaxError();
            const std::size_t close = closingBracket(tokens, position + 1);
            addCallArguments(*node, tokens.subspan(position + 2, close - position - 2), level);
            next = close + 1;
        } else {
            if (position > 0) addArgument(*node, build(tokens.first(position), level + 1));
            next = addOperand(*node, tokens, position, level);
        }
        // Always moves on, since addOperand returns a position past the operator it was given.
        while (next < tokens.size()) {
            TExprWord* word = tokens[next];
            if (!word->IsOperator()) syntaxError();
            NodePtr parent = makeNode(word);
            addArgument(*parent, std::move(node));
            next = addOperand(*parent, tokens, next, level);
            node = std::move(parent);
        }
        return node;
    }

    // The operand after the operator at `position` runs up to the next operator that binds no
    // tighter; an empty operand is left out. Gives where the operand stopped.
    std::size_t addOperand(Node& node, TokenSpan tokens, std::size_t position, int level)
    {
        const std::size_t stop = operatorPosition(tokens, position + 1, priorityOf(node.word));
        if (stop > position + 1)
            addArgument(node, build(tokens.subspan(position + 1, stop - position - 1), level + 1));
        return stop;
    }

    void addCallArguments(Node& node, TokenSpan inside, int level)
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= inside.size(); ++i) {
            // The end of the list counts as one more separator, which closes the last argument.
            // Empty places are skipped, so f(a,,b) passes two arguments.
            const int kind = i < inside.size() ? inside[i]->ResultKind() : SeparatorKind;
            if (kind == OpenBracketKind) {
                i = closingBracket(inside, i);
            } else if (kind == SeparatorKind) {
                if (i > start)
                    addArgument(node, build(inside.subspan(start, i - start), level + 1));
                start = i + 1;
            }
        }
    }

    // Refuses words that have no step routine, since the chain could not run them.
    NodePtr makeNode(TExprWord* word) const
    {
        if (!word->stepRoutine()) syntaxError();
        return std::make_unique<Node>(word);
    }

    static void checkArguments(Node& node)
    {
        const int needed = node.word->ArgumentCount();
        if (node.argc < needed)
            throw EParserException(mathError(
                QStringLiteral("Syntax error: function or operand has too few arguments")));
        // Surplus arguments are visited before they are dropped, so a malformed one is still an
        // error.
        for (int k = 0; k < node.argc; ++k)
            checkArguments(*node.args[k]);
        // Arguments beyond the word's count are never evaluated.
        for (int k = needed; k < node.argc; ++k)
            node.args[k].reset();
        node.argc = needed;
    }

    // ---- Folding ----

    static bool markConstant(Node& node)
    {
        bool constant = !node.word->CanVary();
        // The recursive call stands first so that it runs even when an earlier operand varies:
        // fold needs the mark on every node.
        for (int k = 0; k < node.argc; ++k)
            constant = markConstant(*node.args[k]) && constant;
        node.constant = constant;
        return constant;
    }

    // Replaces the topmost constant subtrees by their values: 2*3+x becomes 6+x. The shape of the
    // tree decides, so x+2+3, which is (x+2)+3, stays as it is.
    void fold(NodePtr& node)
    {
        if (node->word->isLeaf()) return;
        if (!node->constant) {
            for (int k = 0; k < node->argc; ++k)
                fold(node->args[k]);
            return;
        }
        const bool logical = node->word->ResultKind() == LogicalKind;
        std::vector<EvalStep> steps = linearize(std::move(node), nullptr);
        // A math error in a constant part, such as 1/0, therefore leaves compile() as an exception
        // instead of waiting for the first run.
        const double value = runChain(steps);
        // 17 significant digits are enough to give back the same double.
        const QString name = QString::number(value, 'g', 17);
        TExprWord* constant = logical ? static_cast<TExprWord*>(own<TBooleanConstant>(name, value))
                                      : own<TDoubleConstant>(name, value);
        node = std::make_unique<Node>(constant);
    }

    // ---- Chain ----

    static std::size_t countSteps(const Node& node)
    {
        if (node.word->isLeaf()) return 0;
        std::size_t count = 1;
        for (int k = 0; k < node.argc; ++k)
            count += countSteps(*node.args[k]);
        return count;
    }

    using References = std::vector<CompiledExpression::LeafReference>;

    // Turns the tree into steps and drops its nodes; the steps need only the words.
    static std::vector<EvalStep> linearize(NodePtr root, References* references)
    {
        std::vector<EvalStep> steps;
        // Steps hold addresses of results inside this vector, so it must not reallocate while it
        // fills. The exact count is reserved first, and countSteps has to agree with what
        // appendSteps pushes.
        steps.reserve(std::max<std::size_t>(1, countSteps(*root)));
        // A lone leaf gets a copying step, so the chain is never empty and runChain can take the
        // result of its last step.
        if (root->word->isLeaf()) {
            EvalStep step;
            step.routine = &CopyStep;
            step.word = root->word;
            step.args[0] = root->word->ValueAddress();
            steps.push_back(step);
            if (references) references->push_back({0, 0, root->word});
        } else {
            appendSteps(*root, steps, references);
        }
        return steps;
    }

    // Appends the operands' steps before the node's own, so a run in order finds its inputs ready.
    // For a+b*c, step 0 multiplies and step 1 adds a to the result of step 0; the references come
    // out as b and c for step 0, then a for step 1.
    static double* appendSteps(Node& node, std::vector<EvalStep>& steps, References* references)
    {
        EvalStep step;
        step.routine = node.word->stepRoutine();
        step.word = node.word;
        // Held back until the step is pushed, because its index is known only after the operands'
        // steps are in place.
        References leaves;
        for (int k = 0; k < node.argc; ++k) {
            Node& child = *node.args[k];
            if (child.word->isLeaf()) {
                step.args[k] = child.word->ValueAddress();
                leaves.push_back({0, k, child.word});
            } else {
                step.args[k] = appendSteps(child, steps, references);
            }
        }
        steps.push_back(step);
        if (references) {
            for (CompiledExpression::LeafReference leaf : leaves) {
                leaf.step = int(steps.size() - 1);
                references->push_back(leaf);
            }
        }
        return &steps.back().result;
    }

    // The text as given, before lowering; messages and the compiled expression show it in this
    // form.
    const QString m_text;
    TExpressList& m_words;
    const char16_t m_decimal;
    const bool m_optimize;
    std::vector<std::unique_ptr<TExprWord>> m_owned;
    Tokens m_tokens;
    std::vector<std::size_t> m_match;
};

} // namespace

// Throws EParserException for a malformed expression, ExpressionConvertError for an unreadable
// number and ExpressionMathError for an overflowing literal or a failing constant part. The result
// points at values of words in the table, so these must outlive it or be replaced through
// leafReferences.
std::unique_ptr<CompiledExpression> compileExpressionText(const QString& text, TExpressList& words,
                                                          QChar decimalSeparator, bool optimize)
{
    return Compiler(text, words, decimalSeparator, optimize).compile();
}
