#pragma once

#include "core/abort.h"

#include <QString>
#include <functional>

namespace rztest
{

// The message of the Abort that `f` throws, or "<accepted>" when it runs through.
inline QString refusal(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Abort& e) {
        return e.message();
    }
    return QStringLiteral("<accepted>");
}

} // namespace rztest
