#include "expr/expr_chain.h"

#include "expr/expr_errors.h"

#include <cfenv>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{

// Only the invalid-operation, division-by-zero and overflow flags are cleared for a run and
// given back afterwards; inexact and underflow results are no errors and their flags stay as
// the arithmetic leaves them. Nothing is written in the usual case (no error flag set before or
// after), which matters: writing the flags stalls the processor longer than a whole run takes.
#if defined(__x86_64__) && defined(__SSE2__)
// Double arithmetic, ours and the C library's, runs in SSE on x86-64: its flags live in MXCSR.
constexpr unsigned kInvalidFlag = 0x01;
constexpr unsigned kDivideByZeroFlag = 0x04;
constexpr unsigned kOverflowFlag = 0x08;
constexpr unsigned kErrorFlags = kInvalidFlag | kDivideByZeroFlag | kOverflowFlag;

class FloatingPointFlags
{
public:
    FloatingPointFlags()
    {
        const unsigned csr = _mm_getcsr();
        m_callerFlags = csr & kErrorFlags;
        if (m_callerFlags) _mm_setcsr(csr & ~kErrorFlags);
    }
    ~FloatingPointFlags()
    {
        const unsigned csr = _mm_getcsr();
        const unsigned restored = (csr & ~kErrorFlags) | m_callerFlags;
        if (restored != csr) _mm_setcsr(restored);
    }
    FloatingPointFlags(const FloatingPointFlags&) = delete;
    FloatingPointFlags& operator=(const FloatingPointFlags&) = delete;

private:
    unsigned m_callerFlags;
};

struct RaisedFlags {
    bool invalid, divideByZero, overflow;
};
RaisedFlags raisedFlags()
{
    const unsigned csr = _mm_getcsr();
    return {(csr & kInvalidFlag) != 0, (csr & kDivideByZeroFlag) != 0, (csr & kOverflowFlag) != 0};
}
#else
constexpr int kErrorFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

class FloatingPointFlags
{
public:
    FloatingPointFlags() : m_callerFlags(fetestexcept(kErrorFlags))
    {
        if (m_callerFlags) feclearexcept(kErrorFlags);
    }
    ~FloatingPointFlags()
    {
        if (fetestexcept(kErrorFlags) != m_callerFlags) {
            feclearexcept(kErrorFlags);
            feraiseexcept(m_callerFlags);
        }
    }
    FloatingPointFlags(const FloatingPointFlags&) = delete;
    FloatingPointFlags& operator=(const FloatingPointFlags&) = delete;

private:
    int m_callerFlags;
};

struct RaisedFlags {
    bool invalid, divideByZero, overflow;
};
RaisedFlags raisedFlags()
{
    const int raised = fetestexcept(kErrorFlags);
    return {(raised & FE_INVALID) != 0, (raised & FE_DIVBYZERO) != 0, (raised & FE_OVERFLOW) != 0};
}
#endif

} // namespace

void raisePendingMathError()
{
    const RaisedFlags raised = raisedFlags();
    if (raised.invalid) throw ExpressionMathError(ExpressionMathError::Kind::InvalidOperation);
    if (raised.divideByZero) throw ExpressionMathError(ExpressionMathError::Kind::DivisionByZero);
    if (raised.overflow) throw ExpressionMathError(ExpressionMathError::Kind::Overflow);
}

void raiseMathError(ExpressionMathError::Kind kind)
{
    raisePendingMathError();
    throw ExpressionMathError(kind);
}

double runChain(std::vector<EvalStep>& steps)
{
    FloatingPointFlags flags;
    for (EvalStep& step : steps)
        step.routine(step);
    raisePendingMathError();
    return steps.back().result;
}
