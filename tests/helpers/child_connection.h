#pragma once

// The connection a child process of a test opens: driver (sqlite or postgres), database,
// host, port and user from its arguments, the password from REZ_CHILD_DB_PASSWORD.

#include "db/connection_settings.h"

#include <QStringList>
#include <QtGlobal>

inline db::ConnectionSettings childConnection(const QStringList& args, int first = 1)
{
    if (args[first] == QLatin1String("postgres"))
        return db::ConnectionSettings::postgres(args[first + 2], args[first + 3].toInt(),
                                                args[first + 1], args[first + 4],
                                                qEnvironmentVariable("REZ_CHILD_DB_PASSWORD"));
    return db::ConnectionSettings::sqlite(args[first + 1]);
}
