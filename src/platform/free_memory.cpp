/*
 * Trims glibc's heap on request; does nothing elsewhere.
 */
#include "platform/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform
{

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // Pad 0 leaves only minimal slack at the heap's top.
    malloc_trim(0);
#endif
}

} // namespace platform
