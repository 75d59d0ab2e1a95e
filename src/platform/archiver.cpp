#include "platform/archiver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace platform::archiver
{

namespace
{

constexpr qint64 kChunk = 1 << 20;

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteDeleter>;

QString libraryError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("archive error");
}

WriteArchive newZipWriter()
{
    WriteArchive w(archive_write_new());
    if (!w || archive_write_set_format_zip(w.get()) != ARCHIVE_OK ||
        archive_write_zip_set_compression_deflate(w.get()) != ARCHIVE_OK)
        return {};
    return w;
}

void syncFile(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) ::fsync(f.handle());
}

void syncFolder(const QString& folder)
{
    QFile dir(folder);
    if (dir.open(QIODevice::ReadOnly)) ::fsync(dir.handle());
}

void writeArchive(const QString& source, const QString& archivePath)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw ArchiveError(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    const QFileInfo info(source);

    WriteArchive w = newZipWriter();
    if (!w) throw ArchiveError(QStringLiteral("zip archives with deflate are not supported"));
    if (archive_write_open_filename(w.get(), QFile::encodeName(archivePath).constData()) !=
        ARCHIVE_OK)
        throw ArchiveError(libraryError(w.get()));

    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), info.fileName().toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), in.size());
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(w.get(), entry.get()) != ARCHIVE_OK)
        throw ArchiveError(libraryError(w.get()));

    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw ArchiveError(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        if (n == 0) break;
        if (archive_write_data(w.get(), buffer.constData(), size_t(n)) != n)
            throw ArchiveError(libraryError(w.get()));
        total += n;
    }
    if (total != info.size())
        throw ArchiveError(QStringLiteral("%1 changed while it was compressed").arg(source));
    if (archive_write_finish_entry(w.get()) != ARCHIVE_OK ||
        archive_write_close(w.get()) != ARCHIVE_OK)
        throw ArchiveError(libraryError(w.get()));
}

struct Digest {
    qint64 size = 0;
    QByteArray sha256;
};

Digest digestOfFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ArchiveError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        throw ArchiveError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return {f.size(), hash.result()};
}

} // namespace

QString extension()
{
    return QStringLiteral(".zip");
}

bool isAvailable()
{
    return bool(newZipWriter());
}

void verifyArchive(const QString& archivePath, const QString& source)
{
    const Digest expected = digestOfFile(source);
    const QString expectedName = QFileInfo(source).fileName();

    // Through the central directory, as the usual unzip tools read it: an archive cut short
    // before its end fails here even when every entry before the cut is whole.
    ReadArchive r(archive_read_new());
    archive_read_support_format_zip_seekable(r.get());
    if (archive_read_open_filename(r.get(), QFile::encodeName(archivePath).constData(), kChunk) !=
        ARCHIVE_OK)
        throw ArchiveError(libraryError(r.get()));

    archive_entry* entry = nullptr;
    if (archive_read_next_header(r.get(), &entry) != ARCHIVE_OK)
        throw ArchiveError(
            QStringLiteral("%1: no readable entry: %2").arg(archivePath, libraryError(r.get())));
    const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
    if (name != expectedName)
        throw ArchiveError(
            QStringLiteral("%1: entry %2, expected %3").arg(archivePath, name, expectedName));

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(r.get(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            throw ArchiveError(QStringLiteral("%1: %2").arg(archivePath, libraryError(r.get())));
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        size += n;
    }
    if (size != expected.size || hash.result() != expected.sha256)
        throw ArchiveError(
            QStringLiteral("%1: the content differs from %2").arg(archivePath, source));
    const int next = archive_read_next_header(r.get(), &entry);
    if (next != ARCHIVE_EOF)
        throw ArchiveError(QStringLiteral("%1: unexpected further content").arg(archivePath));
}

void compressFile(const QString& source, const QString& archivePath)
{
    const QFileInfo target(archivePath);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX.part"));
    if (!temp.open())
        throw ArchiveError(QStringLiteral("cannot create a file in %1: %2")
                               .arg(target.absolutePath(), temp.errorString()));
    temp.close();

    writeArchive(source, temp.fileName());
    syncFile(temp.fileName());
    verifyArchive(temp.fileName(), source);

    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw ArchiveError(
            QStringLiteral("cannot rename %1 to %2").arg(temp.fileName(), archivePath));
    temp.setAutoRemove(false);
    syncFolder(target.absolutePath());
}

} // namespace platform::archiver
