#pragma once

// The compression library, loaded when an archive is first written or read (see
// on_demand_library.h). Members carry the library's own names.

#include <archive.h>
#include <archive_entry.h>

namespace platform::archiver
{

struct Library {
    decltype(&::archive_error_string) archive_error_string;
    decltype(&::archive_write_new) archive_write_new;
    decltype(&::archive_write_free) archive_write_free;
    decltype(&::archive_write_set_format_zip) archive_write_set_format_zip;
    decltype(&::archive_write_zip_set_compression_deflate)
        archive_write_zip_set_compression_deflate;
    decltype(&::archive_write_open_filename) archive_write_open_filename;
    decltype(&::archive_write_header) archive_write_header;
    decltype(&::archive_write_data) archive_write_data;
    decltype(&::archive_write_finish_entry) archive_write_finish_entry;
    decltype(&::archive_write_close) archive_write_close;
    decltype(&::archive_read_new) archive_read_new;
    decltype(&::archive_read_free) archive_read_free;
    decltype(&::archive_read_support_format_zip_seekable) archive_read_support_format_zip_seekable;
    decltype(&::archive_read_open_filename) archive_read_open_filename;
    decltype(&::archive_read_next_header) archive_read_next_header;
    decltype(&::archive_read_data) archive_read_data;
    decltype(&::archive_entry_new) archive_entry_new;
    decltype(&::archive_entry_free) archive_entry_free;
    decltype(&::archive_entry_pathname) archive_entry_pathname;
    decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8;
    decltype(&::archive_entry_set_pathname_utf8) archive_entry_set_pathname_utf8;
    decltype(&::archive_entry_set_filetype) archive_entry_set_filetype;
    decltype(&::archive_entry_set_perm) archive_entry_set_perm;
    decltype(&::archive_entry_set_size) archive_entry_set_size;
    decltype(&::archive_entry_set_mtime) archive_entry_set_mtime;
};

// The library, or nullptr when it cannot be loaded.
const Library* loadedLibrary();
// Throws ArchiveError when the library cannot be loaded.
const Library& la();

} // namespace platform::archiver
