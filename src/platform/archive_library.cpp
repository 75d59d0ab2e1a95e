/*
 * Loads libarchive at run time and offers its functions through one table of pointers, so the
 * program can start without the library. loadedLibrary answers null when loading failed, and la
 * turns that into an ArchiveError for callers that can't go on.
 */
#include "platform/archive_library.h"

#include "platform/archiver.h"
#include "platform/on_demand_library.h"

// Expects lib and l in scope. The one name serves as both symbol and member, so a Library member
// must be spelled exactly like the function it holds.
#define RZ_RESOLVE(name) resolveSymbol(lib, #name, &l.name)

namespace platform::archiver
{

namespace
{

const Library* load()
{
    void* lib = openLibrary("libarchive.so.13");
    if (!lib) return nullptr;
    static Library l;
    // The chain stops at the first symbol not found, and the partly filled table is then withheld.
    const bool ok =
        RZ_RESOLVE(archive_error_string) && RZ_RESOLVE(archive_write_new) &&
        RZ_RESOLVE(archive_write_free) && RZ_RESOLVE(archive_write_set_format_zip) &&
        RZ_RESOLVE(archive_write_zip_set_compression_deflate) &&
        RZ_RESOLVE(archive_write_open_filename) && RZ_RESOLVE(archive_write_header) &&
        RZ_RESOLVE(archive_write_data) && RZ_RESOLVE(archive_write_finish_entry) &&
        RZ_RESOLVE(archive_write_close) && RZ_RESOLVE(archive_read_new) &&
        RZ_RESOLVE(archive_read_free) && RZ_RESOLVE(archive_read_support_format_zip_seekable) &&
        RZ_RESOLVE(archive_read_open_filename) && RZ_RESOLVE(archive_read_next_header) &&
        RZ_RESOLVE(archive_read_data) && RZ_RESOLVE(archive_entry_new) &&
        RZ_RESOLVE(archive_entry_free) && RZ_RESOLVE(archive_entry_pathname) &&
        RZ_RESOLVE(archive_entry_pathname_utf8) && RZ_RESOLVE(archive_entry_set_pathname_utf8) &&
        RZ_RESOLVE(archive_entry_set_filetype) && RZ_RESOLVE(archive_entry_set_perm) &&
        RZ_RESOLVE(archive_entry_set_size) && RZ_RESOLVE(archive_entry_set_mtime);
    return ok ? &l : nullptr;
}

} // namespace

const Library* loadedLibrary()
{
    // Initialised once, even with several threads calling. A failure is kept too: a library
    // installed later is found only after a restart.
    static const Library* const loaded = load();
    return loaded;
}

const Library& la()
{
    if (const Library* l = loadedLibrary()) return *l;
    throw ArchiveError(QStringLiteral("کتابخانه فشرده سازي فايل (libarchive) بار نشد"));
}

} // namespace platform::archiver

#undef RZ_RESOLVE
