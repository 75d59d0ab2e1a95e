#pragma once

// A shared library opened when a feature first needs it rather than at the program's start, so
// that a start maps none of it and of what it pulls in.

namespace platform
{

// The library by its file name (e.g. "libpq.so.5"), shared with whoever loaded it already;
// nullptr when it cannot be loaded. It stays loaded.
void* openLibrary(const char* soname);
// A module built with the program, by its file name, from the folder "lib" beside the
// program's folder or else from the program's folder itself; nullptr when neither holds a
// loadable one. It stays loaded.
void* openProgramModule(const char* fileName);
// The library's own symbol, or nullptr.
void* librarySymbol(void* library, const char* name);

template <typename F> bool resolveSymbol(void* library, const char* name, F* out)
{
    *out = reinterpret_cast<F>(librarySymbol(library, name));
    return *out != nullptr;
}

} // namespace platform
