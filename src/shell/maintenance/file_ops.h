#pragma once

#include <QString>

namespace shell::maintenance
{

// A unique, hidden file name beside `target` for writing its content before it is complete;
// the file is created empty and kept.
QString createPartFile(const QString& target, const QString& purpose);

// Flushes a file's content to the disk.
void syncFile(const QString& path);

// Moves `from` over `to` in one step (same file system), replacing `to`, and flushes the
// folder; false with the reason otherwise.
bool replaceFile(const QString& from, const QString& to, QString* error);

// Copies a file in full to `target`, flushing it; false with the reason otherwise.
bool copyFileSynced(const QString& source, const QString& target, QString* error);

// True when both paths name the same existing file.
bool sameFile(const QString& a, const QString& b);

// Removes a file and its SQLite side files (-wal, -shm, -journal).
void removeWithSideFiles(const QString& path);

} // namespace shell::maintenance
