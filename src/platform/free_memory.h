#pragma once

namespace platform
{

// Hands the memory the allocator holds free back to the system (after a window that held many
// rows has let them go), so that the program's size falls again; nothing where the C library
// cannot.
void releaseFreedMemory();

} // namespace platform
