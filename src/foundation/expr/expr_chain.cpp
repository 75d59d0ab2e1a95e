/*
 * Runs the steps of a compiled chain in order and turns floating-point flags raised on the way
 * into exceptions.
 */
#include "foundation/expr/expr_chain.h"

#include "foundation/expr/expr_errors.h"

#include <cfenv>

namespace
{

// Clears the floating-point flags for one run and gives the caller's flags back afterwards.
class FloatingPointFlags
{
public:
    FloatingPointFlags()
    {
        fegetexceptflag(&m_saved, FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
    }
    ~FloatingPointFlags() { fesetexceptflag(&m_saved, FE_ALL_EXCEPT); }
    FloatingPointFlags(const FloatingPointFlags&) = delete;
    FloatingPointFlags& operator=(const FloatingPointFlags&) = delete;

private:
    fexcept_t m_saved;
};

} // namespace

void raisePendingMathError()
{
    // When several flags are set, the first test wins: invalid operation before division by zero
    // before overflow.
    const int raised = fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (raised & FE_INVALID) throw ExpressionMathError(ExpressionMathError::Kind::InvalidOperation);
    if (raised & FE_DIVBYZERO) throw ExpressionMathError(ExpressionMathError::Kind::DivisionByZero);
    if (raised & FE_OVERFLOW) throw ExpressionMathError(ExpressionMathError::Kind::Overflow);
}

void raiseMathError(ExpressionMathError::Kind kind)
{
    // An error already flagged by an earlier step takes precedence over the given kind.
    raisePendingMathError();
    throw ExpressionMathError(kind);
}

double runChain(std::vector<EvalStep>& steps)
{
    // Restores the caller's flags even when the check below throws. The chain must hold at least
    // one step, because back() is read.
    FloatingPointFlags flags;
    for (EvalStep& step : steps)
        step.routine(step);
    raisePendingMathError();
    return steps.back().result;
}
