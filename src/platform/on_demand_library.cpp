/*
 * Opens shared libraries at run time and looks up their symbols; no handle is closed here, so
 * resolved addresses stay valid.
 */
#include "platform/on_demand_library.h"

#include <QByteArray>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace platform
{

void* openLibrary(const char* soname)
{
    // RTLD_NOLOAD only finds a copy that is already mapped; the second call does the loading.
    if (void* loaded = dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) return loaded;
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* openProgramModule(const char* fileName)
{
    char program[PATH_MAX];
    if (!realpath("/proc/self/exe", program)) return nullptr;
    QByteArray folder(program);
    // Keeps the trailing slash: "/opt/x/bin/app" gives "/opt/x/bin/".
    folder.truncate(folder.lastIndexOf('/') + 1);
    for (const QByteArray& path : {folder + "../lib/" + fileName, folder + fileName}) {
        if (void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) return module;
    }
    return nullptr;
}

void* librarySymbol(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

} // namespace platform
