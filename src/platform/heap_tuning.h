#pragma once

namespace platform
{

// Sets the C library's heap once at program start, before anything is allocated in bulk:
// blocks up to 32 MB come from the heap rather than mappings of their own, and up to 256 MB
// that was freed stays with the process for the next large read instead of going back to the
// system (each 4 KB the system hands out again costs a page fault). Without it the heap's own
// thresholds depend on what ran before, so the same read may take twice as long.
void tuneHeap();

} // namespace platform
