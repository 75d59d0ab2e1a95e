#pragma once

#include <QString>
#include <stdexcept>

namespace platform
{

// A failed compression or a failed check of an archive; text() is technical, for the details.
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

// Compressed copies of single files (database backups): zip archives with deflate, written
// through libarchive.
namespace archiver
{

// The file name extension of the archives written here.
QString extension(); // ".zip"

// True when the library can write deflate-compressed zip archives.
bool isAvailable();

// Compresses `source` into the archive `archivePath`, one entry named after the source file.
// The archive is written under a temporary name beside its target, read back and compared
// with the source, and renamed to `archivePath` only when it is complete and equal; an
// existing archive of that name is replaced. Throws ArchiveError.
void compressFile(const QString& source, const QString& archivePath);

// Reads the whole archive and checks that it holds exactly one entry, named after `source`,
// with the same content. Throws ArchiveError with the reason when it does not.
void verifyArchive(const QString& archivePath, const QString& source);

} // namespace archiver
} // namespace platform
