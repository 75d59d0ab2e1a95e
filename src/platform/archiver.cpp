/*
 * Packs a single file into a zip archive together with a line holding its SHA-256, and checks and
 * unpacks such archives through libarchive. compressFile() drives the writing side: writeArchive()
 * fills a temporary file, verifyArchive() reads it back against the source, and a rename then puts
 * it in place. extractFile() and verifyArchive() share openForReading() and readEntry(), which
 * have to follow the order of the entries, because the reader moves forward from one header to the
 * next. Failures travel as ArchiveError, and unique_ptr wrappers free the archive handles on the
 * way out.
 */
#include "platform/archiver.h"

#include "platform/archive_library.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace platform::archiver
{

namespace
{

constexpr qint64 kChunk = 1 << 20;

// A handle exists only after la() has delivered the library once, and unique_ptr does not call its
// deleter for a null pointer.
struct ReadDeleter {
    void operator()(archive* a) const { la().archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { la().archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteDeleter>;

QString libraryError(archive* a)
{
    const char* text = la().archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("خطاي فايل فشرده");
}

// Gives null rather than an exception when zip or deflate is refused: isAvailable() uses it as a
// probe, while writeArchive() turns null into an ArchiveError.
WriteArchive newZipWriter()
{
    WriteArchive w(la().archive_write_new());
    if (!w || la().archive_write_set_format_zip(w.get()) != ARCHIVE_OK ||
        la().archive_write_zip_set_compression_deflate(w.get()) != ARCHIVE_OK)
        return {};
    return w;
}

// fsync acts on the file and not just on the descriptor that wrote it, so a fresh read-only handle
// will do after libarchive has closed its own.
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

// Hex digest, two spaces, name and newline: for "a.db" that makes 64 + 2 + 4 + 1 = 71 bytes.
// digestOfLine() reads back only the first 64 characters, so the name in the line is not compared.
QByteArray checksumLine(const QByteArray& sha256, const QString& fileName)
{
    return sha256.toHex() + "  " + fileName.toUtf8() + '\n';
}

// The digest a checksum entry holds; empty when it holds none.
QByteArray digestOfLine(const QByteArray& line)
{
    const QByteArray hex = line.trimmed().left(64);
    // fromHex() skips characters that are not hex digits, so 64 characters with a bad one among
    // them give fewer than 32 bytes. The two size tests together refuse a short line as well as a
    // damaged one.
    const QByteArray digest = QByteArray::fromHex(hex);
    return hex.size() == 64 && digest.size() == 32 ? digest : QByteArray();
}

void writeEntryHeader(archive* w, const QString& name, qint64 size, qint64 mtime)
{
    std::unique_ptr<archive_entry, decltype(&::archive_entry_free)> entry(la().archive_entry_new(),
                                                                          la().archive_entry_free);
    la().archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    la().archive_entry_set_filetype(entry.get(), AE_IFREG);
    la().archive_entry_set_perm(entry.get(), 0644);
    la().archive_entry_set_size(entry.get(), size);
    la().archive_entry_set_mtime(entry.get(), mtime, 0);
    if (la().archive_write_header(w, entry.get()) != ARCHIVE_OK)
        throw ArchiveError(libraryError(w));
}

void writeArchive(const QString& source, const QString& archivePath)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw ArchiveError(
            QStringLiteral("خواندن فايل %1 ممکن نيست: %2").arg(source, in.errorString()));
    const QFileInfo info(source);

    WriteArchive w = newZipWriter();
    if (!w) throw ArchiveError(QStringLiteral("ساخت فايل فشرده zip پشتيباني نمي شود"));
    if (la().archive_write_open_filename(w.get(), QFile::encodeName(archivePath).constData()) !=
        ARCHIVE_OK)
        throw ArchiveError(libraryError(w.get()));

    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
    // The entry takes the bare file name without its folder, as verifyArchive() expects it, and
    // declares the size before any content has been read.
    writeEntryHeader(w.get(), info.fileName(), in.size(), mtime);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw ArchiveError(
                QStringLiteral("خواندن فايل %1 ممکن نيست: %2").arg(source, in.errorString()));
        if (n == 0) break;
        if (la().archive_write_data(w.get(), buffer.constData(), size_t(n)) != n)
            throw ArchiveError(libraryError(w.get()));
        hash.addData(QByteArrayView(buffer.constData(), n));
        total += n;
    }
    // The header has already declared a size, so a source that grew or shrank while it was being
    // read must not pass as a whole copy.
    if (total != info.size())
        throw ArchiveError(QStringLiteral("فايل %1 در حين فشرده سازي تغيير کرد").arg(source));
    if (la().archive_write_finish_entry(w.get()) != ARCHIVE_OK)
        throw ArchiveError(libraryError(w.get()));

    const QByteArray line = checksumLine(hash.result(), info.fileName());
    writeEntryHeader(w.get(), checksumEntryName(info.fileName()), line.size(), mtime);
    // Closing writes the central directory of the zip, so it is done here, where a failure can
    // still be reported; leaving it to the deleter would lose the error. The chain stops at the
    // first failing step.
    if (la().archive_write_data(w.get(), line.constData(), size_t(line.size())) != line.size() ||
        la().archive_write_finish_entry(w.get()) != ARCHIVE_OK ||
        la().archive_write_close(w.get()) != ARCHIVE_OK)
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
        throw ArchiveError(
            QStringLiteral("خواندن فايل %1 ممکن نيست: %2").arg(path, f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        throw ArchiveError(
            QStringLiteral("خواندن فايل %1 ممکن نيست: %2").arg(path, f.errorString()));
    return {f.size(), hash.result()};
}

QString entryName(archive_entry* entry)
{
    // The UTF-8 name is null when libarchive cannot convert the stored one; its raw bytes are then
    // read in the local encoding.
    const char* name = la().archive_entry_pathname_utf8(entry);
    return name ? QString::fromUtf8(name)
                : QString::fromLocal8Bit(la().archive_entry_pathname(entry));
}

// Opens the archive and reads its first entry's header; `firstName` takes the entry's name.
ReadArchive openForReading(const QString& archivePath, QString& firstName)
{
    // Through the central directory, as the usual unzip tools read it: an archive cut short
    // before its end fails here even when every entry before the cut is whole.
    ReadArchive r(la().archive_read_new());
    la().archive_read_support_format_zip_seekable(r.get());
    if (la().archive_read_open_filename(r.get(), QFile::encodeName(archivePath).constData(),
                                        kChunk) != ARCHIVE_OK)
        throw ArchiveError(libraryError(r.get()));
    archive_entry* entry = nullptr;
    if (la().archive_read_next_header(r.get(), &entry) != ARCHIVE_OK)
        throw ArchiveError(QStringLiteral("%1: فايلي براي خواندن در آن نيست: %2")
                               .arg(archivePath, libraryError(r.get())));
    // The entry belongs to the reader and is reused for the next header, so its name is copied out
    // now.
    firstName = entryName(entry);
    return r;
}

// Reads the current entry to its end, handing each piece to `sink`; returns its digest.
Digest readEntry(archive* r, const QString& archivePath,
                 const std::function<void(const char*, qint64)>& sink)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const la_ssize_t n = la().archive_read_data(r, buffer.data(), size_t(buffer.size()));
        if (n < 0) throw ArchiveError(QStringLiteral("%1: %2").arg(archivePath, libraryError(r)));
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        // The sink may be empty: verifyArchive() needs only the digest of the content.
        if (sink) sink(buffer.constData(), n);
        size += n;
    }
    return {size, hash.result()};
}

} // namespace

QString checksumEntryName(const QString& fileName)
{
    return fileName + QStringLiteral(".sha256");
}

bool isArchive(const QString& path)
{
    QFile f(path);
    // A file shorter than four bytes gives a shorter array and compares unequal. The signature is
    // that of a file entry, so a zip without entries gives false.
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("PK\x03\x04", 4);
}

bool extractFile(const QString& archivePath, const QString& target)
{
    QString name;
    // The archive is opened before the target, so one that cannot be opened leaves an existing
    // target file untouched.
    ReadArchive r = openForReading(archivePath, name);
    archive_entry* entry = nullptr;

    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ArchiveError(
            QStringLiteral("نوشتن فايل %1 ممکن نيست: %2").arg(target, out.errorString()));
    const Digest content = readEntry(r.get(), archivePath, [&](const char* data, qint64 n) {
        if (out.write(data, n) != n)
            throw ArchiveError(
                QStringLiteral("نوشتن فايل %1 ممکن نيست: %2").arg(target, out.errorString()));
    });
    // QFile buffers what it writes, so an error such as a full disk may show up only here. The
    // content is complete in the target before its checksum is compared, so a ChecksumError leaves
    // the written file behind.
    if (!out.flush())
        throw ArchiveError(
            QStringLiteral("نوشتن فايل %1 ممکن نيست: %2").arg(target, out.errorString()));
    out.close();

    const int next = la().archive_read_next_header(r.get(), &entry);
    if (next == ARCHIVE_EOF) return false;
    // A second entry is accepted only under the name derived from the first: after "a.db" it has
    // to be "a.db.sha256".
    if (next != ARCHIVE_OK || entryName(entry) != checksumEntryName(name))
        throw ArchiveError(QStringLiteral("%1: محتواي اضافه و ناشناخته دارد").arg(archivePath));
    QByteArray line;
    readEntry(r.get(), archivePath, [&](const char* data, qint64 n) { line.append(data, n); });
    const QByteArray stored = digestOfLine(line);
    if (stored.isEmpty())
        throw ChecksumError(QStringLiteral("%1: کد کنترلي آن خوانا نيست").arg(archivePath));
    if (stored != content.sha256)
        throw ChecksumError(
            QStringLiteral("%1: محتواي %2 با کد کنترلي آن يکسان نيست").arg(archivePath, name));
    if (la().archive_read_next_header(r.get(), &entry) != ARCHIVE_EOF)
        throw ArchiveError(QStringLiteral("%1: محتواي اضافه و ناشناخته دارد").arg(archivePath));
    return true;
}

QString extension()
{
    return QStringLiteral(".zip");
}

bool isAvailable()
{
    // The order matters: newZipWriter() goes through la(), which throws without the library, while
    // loadedLibrary() just returns null.
    return loadedLibrary() && bool(newZipWriter());
}

void verifyArchive(const QString& archivePath, const QString& source)
{
    // The source is hashed again instead of reusing the digest from writeArchive(), so a source
    // changed since the compression fails here too.
    const Digest expected = digestOfFile(source);
    const QString expectedName = QFileInfo(source).fileName();

    QString name;
    ReadArchive r = openForReading(archivePath, name);
    archive_entry* entry = nullptr;
    if (name != expectedName)
        throw ArchiveError(QStringLiteral("%1: فايل %2 در آن است و %3 انتظار مي رفت")
                               .arg(archivePath, name, expectedName));
    const Digest content = readEntry(r.get(), archivePath, {});
    if (content.size != expected.size || content.sha256 != expected.sha256)
        throw ArchiveError(
            QStringLiteral("%1: محتواي آن با %2 يکسان نيست").arg(archivePath, source));

    // Stricter than extractFile(): an archive that ends after the file's own entry is refused here
    // instead of being reported as unchecked.
    if (la().archive_read_next_header(r.get(), &entry) != ARCHIVE_OK ||
        entryName(entry) != checksumEntryName(expectedName))
        throw ArchiveError(QStringLiteral("%1: کد کنترلي ندارد").arg(archivePath));
    QByteArray line;
    readEntry(r.get(), archivePath, [&](const char* data, qint64 n) { line.append(data, n); });
    // An unreadable line gives an empty digest, which cannot equal the 32 bytes expected.
    if (digestOfLine(line) != expected.sha256)
        throw ArchiveError(
            QStringLiteral("%1: کد کنترلي آن با %2 يکسان نيست").arg(archivePath, source));
    if (la().archive_read_next_header(r.get(), &entry) != ARCHIVE_EOF)
        throw ArchiveError(QStringLiteral("%1: محتواي اضافه و ناشناخته دارد").arg(archivePath));
}

void compressFile(const QString& source, const QString& archivePath)
{
    const QFileInfo target(archivePath);
    // The same folder means the same file system, which rename() needs to replace the target in
    // one step. For "/data/a.zip" the name is "/data/.a.zip.", six random characters and ".part".
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX.part"));
    if (!temp.open())
        throw ArchiveError(QStringLiteral("ايجاد فايل در %1 ممکن نيست: %2")
                               .arg(target.absolutePath(), temp.errorString()));
    temp.close();

    writeArchive(source, temp.fileName());
    syncFile(temp.fileName());
    verifyArchive(temp.fileName(), source);

    // std::rename replaces an existing archive, which QFile::rename() would refuse to do. An
    // exception up to this point lets the QTemporaryFile destructor delete the partial file.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw ArchiveError(
            QStringLiteral("تغيير نام %1 به %2 ممکن نيست").arg(temp.fileName(), archivePath));
    temp.setAutoRemove(false);
    syncFolder(target.absolutePath());
}

} // namespace platform::archiver
