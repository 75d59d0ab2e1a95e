/*
 * Checks that compressFile packs a file and its checksum into a zip archive and that verifyArchive
 * accepts such an archive only while it is intact and matches the source. Each test but the first
 * works in its own folder under the test temp directory, writes a source file there and then looks
 * at what the archiver leaves behind. The result is read back through libarchive directly, so a
 * mistake shared by compressFile and verifyArchive would still show. Failures are expected as
 * ArchiveError, without a finished archive or a .part file left over.
 */
#include "platform/archiver.h"
#include "support/db_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace
{

// Empties the folder first, since files from an earlier run would upset the checks for leftovers
// and missing archives.
QString freshDir(const QString& name)
{
    const QString dir = rztest::testTempDir() + QStringLiteral("/archiver_") + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// ASSERT macros need a function that returns void. A failure marks the test as failed and ends
// this helper, but the calling test goes on. The file is closed when f goes out of scope, so the
// bytes are on disk on return.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    // An unreadable file and an empty one both give an empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Half random (incompressible), half repetitive, larger than one read buffer.
QByteArray sampleContent(int size)
{
    // Starting uninitialized is fine because the loop writes each byte. For size 17 the first 8
    // bytes are random and the other 9 cycle through the letters a to g; for size 0 nothing is
    // written. The random part differs from run to run.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = i < size / 2 ? char(QRandomGenerator::global()->bounded(256)) : char('a' + i % 7);
    return data;
}

struct Entry {
    QString name;
    QByteArray data;
};

// An independent reader: every entry of a zip archive through libarchive.
QList<Entry> readZip(const QString& path, QString* error)
{
    // Problems are reported through error, which is left untouched on success, so the caller must
    // pass an empty string. Entries read before a problem are still returned.
    QList<Entry> entries;
    archive* r = archive_read_new();
    archive_read_support_format_zip(r);
    if (archive_read_open_filename(r, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(archive_error_string(r));
        archive_read_free(r);
        return entries;
    }
    archive_entry* e = nullptr;
    int rc;
    // Anything but ARCHIVE_OK ends the loop, warnings included. Only ARCHIVE_EOF counts as a
    // normal end, which is checked after it.
    while ((rc = archive_read_next_header(r, &e)) == ARCHIVE_OK) {
        Entry entry{QString::fromUtf8(archive_entry_pathname_utf8(e)), {}};
        char buffer[65536];
        la_ssize_t n;
        // archive_read_data returns 0 at the end of the entry and a negative value on an error, so
        // the two are told apart after the loop.
        while ((n = archive_read_data(r, buffer, sizeof buffer)) > 0)
            entry.data.append(buffer, n);
        if (n < 0) *error = QString::fromLocal8Bit(archive_error_string(r));
        entries << entry;
    }
    if (rc != ARCHIVE_EOF) *error = QString::fromLocal8Bit(archive_error_string(r));
    archive_read_free(r);
    return entries;
}

QStringList leftovers(const QString& dir)
{
    // Hidden files are listed too, because a partial file whose name starts with a dot would
    // otherwise go unnoticed.
    return QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(Archiver, IsAvailableWithZipExtension)
{
    EXPECT_TRUE(platform::archiver::isAvailable());
    EXPECT_EQ(platform::archiver::extension(), QStringLiteral(".zip"));
}

TEST(Archiver, CompressesSizesOfEveryKindIntoOneVerifiedEntry)
{
    const QString dir = freshDir(QStringLiteral("roundtrip"));
    // Empty, small, and larger than the one-megabyte chunk; a Persian file name.
    for (int size : {0, 17, 3 * 1024 * 1024 + 5}) {
        const QString source = dir + QStringLiteral("/پشتيبان-%1.bak").arg(size);
        const QByteArray content = sampleContent(size);
        writeFile(source, content);
        const QString archive = source + platform::archiver::extension();
        ASSERT_NO_THROW(platform::archiver::compressFile(source, archive)) << size;

        QString error;
        const QList<Entry> entries = readZip(archive, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // The file, then its checksum in sha256sum's format.
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].name, QFileInfo(source).fileName());
        EXPECT_EQ(entries[0].data, content) << size;
        EXPECT_EQ(entries[1].name, QFileInfo(source).fileName() + QStringLiteral(".sha256"));
        // A digest in hex, two spaces, the file name and a newline, which sha256sum -c can check
        // once both entries are unpacked. The digest is taken over the uncompressed content.
        EXPECT_EQ(entries[1].data,
                  QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "  " +
                      QFileInfo(source).fileName().toUtf8() + '\n');
        EXPECT_NO_THROW(platform::archiver::verifyArchive(archive, source));
        EXPECT_EQ(readFile(source), content) << "the source is left as it was";
    }
    EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(u' ').toStdString();
}

TEST(Archiver, ReplacesAnExistingArchive)
{
    const QString dir = freshDir(QStringLiteral("replace"));
    const QString source = dir + QStringLiteral("/db.bak");
    const QString archive = source + QStringLiteral(".zip");
    // The old file is not even a zip archive, so reading exactly two entries afterwards shows that
    // it was replaced and not appended to.
    writeFile(archive, "an old archive");
    writeFile(source, "new backup content");
    platform::archiver::compressFile(source, archive);
    QString error;
    const QList<Entry> entries = readZip(archive, &error);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].data, QByteArray("new backup content"));
}

TEST(Archiver, VerifyRejectsDamagedAndForeignArchives)
{
    const QString dir = freshDir(QStringLiteral("verify"));
    const QString source = dir + QStringLiteral("/db.bak");
    const QByteArray content = sampleContent(200000);
    writeFile(source, content);
    const QString archive = source + QStringLiteral(".zip");
    platform::archiver::compressFile(source, archive);
    const QByteArray good = readFile(archive);

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    // XOR with a non-zero value is sure to change the byte. The random half of the content hardly
    // shrinks, so the middle of the archive lies in the file's data and not in a header.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x55);
    const Case cases[] = {
        {"truncated to half", good.left(good.size() / 2)},
        {"cut before the central directory", good.left(good.size() - 30)},
        {"one byte changed in the data", flipped},
        {"not an archive", QByteArray("PK but nothing else")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        const QString damaged = dir + QStringLiteral("/damaged.zip");
        // The same file is used for each case; opening it for writing truncates it, so no bytes of
        // the previous case remain.
        writeFile(damaged, c.bytes);
        EXPECT_THROW(platform::archiver::verifyArchive(damaged, source), platform::ArchiveError)
            << c.what;
    }

    // A sound archive whose content is no longer that of the source.
    writeFile(source, content + "x");
    // The archive is the undamaged one from above. It is refused only because the source has grown
    // by one byte, so verification has to read the source again.
    EXPECT_THROW(platform::archiver::verifyArchive(archive, source), platform::ArchiveError);
}

TEST(Archiver, FailureLeavesNoArchiveAndNoPartialFile)
{
    const QString dir = freshDir(QStringLiteral("failure"));
    EXPECT_THROW(platform::archiver::compressFile(dir + QStringLiteral("/missing.bak"),
                                                  dir + QStringLiteral("/missing.bak.zip")),
                 platform::ArchiveError);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/missing.bak.zip")));
    EXPECT_TRUE(leftovers(dir).isEmpty());

    // Here the source is fine and the target folder is missing. compressFile does not create it
    // but fails with the same error type.
    writeFile(dir + QStringLiteral("/db.bak"), "content");
    EXPECT_THROW(platform::archiver::compressFile(dir + QStringLiteral("/db.bak"),
                                                  dir + QStringLiteral("/no/such/folder/db.zip")),
                 platform::ArchiveError);
}
