/*
 * Catches whatever a data action throws, has it described with the help of the connection, shows
 * message and details, and reports false.
 */
#include "widgets/guarded_action.h"

#include "core/data_errors.h"
#include "widgets/data_prompts.h"

namespace orgs
{

bool guardedAction(QWidget* parent, db::Connection& a, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        const DataActionFailure f = describeDataFailure(a, std::current_exception());
        dataprompts::showFailure(parent, f.message, f.details);
        return false;
    }
}

} // namespace orgs
