#pragma once

#include "db/procedures.h"

#include <QVariant>

// Shorthands for the parameter lists of registered procedures.
namespace server
{

inline db::ProcParam in(const char* name, const char* type, const QVariant& fallback = {})
{
    return {QLatin1String(name), QLatin1String(type), fallback};
}

inline db::ProcParam out(const char* name, const char* type)
{
    return {QLatin1String(name), QLatin1String(type), QVariant(), true};
}

} // namespace server
