#include "platform/on_demand_library.h"

#include <dlfcn.h>

namespace platform
{

void* openLibrary(const char* soname)
{
    if (void* loaded = dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) return loaded;
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

} // namespace platform
