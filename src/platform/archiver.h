#pragma once

#include <QString>
#include <stdexcept>

namespace platform
{

// A failed compression or a failed check of an archive; text() is for the details of a message.
class ArchiveError : public std::runtime_error
{
public:
    explicit ArchiveError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The archive's content differs from the checksum stored with it.
class ChecksumError : public ArchiveError
{
public:
    using ArchiveError::ArchiveError;
};

// Compressed copies of single files (database backups): zip archives with deflate, written
// through libarchive.
namespace archiver
{

// The file name extension of the archives written here.
QString extension(); // ".zip"

// True when the library can write deflate-compressed zip archives.
bool isAvailable();

// The entry beside a file's entry that holds the SHA-256 of the file, as sha256sum writes it.
QString checksumEntryName(const QString& fileName);

// True when the file starts like a zip archive.
bool isArchive(const QString& path);

// Compresses `source` into the archive `archivePath`: one entry named after the source file,
// then its checksum entry.
// The archive is written under a temporary name beside its target, read back and compared
// with the source, and renamed to `archivePath` only when it is complete and equal; an
// existing archive of that name is replaced. Throws ArchiveError.
void compressFile(const QString& source, const QString& archivePath);

// Reads the whole archive and checks that it holds the entry of `source` with the same
// content, and its checksum entry. Throws ArchiveError with the reason when it does not.
void verifyArchive(const QString& archivePath, const QString& source);

// Writes the one file of an archive to `target`. When the archive carries the file's checksum
// (archives written before it did carry none) the content must match it, else ChecksumError.
// Returns whether a checksum was checked. Throws ArchiveError.
bool extractFile(const QString& archivePath, const QString& target);

} // namespace archiver
} // namespace platform
