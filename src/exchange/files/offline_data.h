#pragma once

// Offline update files (.ofl): SQL for the local database as scrambled lines, read and run batch
// by batch. The window is offline_data_form.h; this is its work apart from the widgets.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace exchange
{

// Scrambles one line at a time: each byte lowered by a fixed shift (modulo 256), the result in
// reverse order. Lines are Windows-1256 bytes, as the files carry them.
class THashCode
{
public:
    explicit THashCode(int shift = defaultShift()) : m_shift(shift & 0xff) {}
    QByteArray EncodeLine(QByteArrayView line) const;
    QByteArray DecodeLine(QByteArrayView line) const;

    // The shift of this installation: setting OfflineFileShift of the [Security] section of the
    // dat ini file, else kDefaultShift. A shift from 1 to 18 keeps the scrambled bytes of a
    // tab, printable ASCII and every letter of the code page clear of CR and LF, so the file
    // still splits into its lines.
    static int defaultShift();
    static constexpr int kDefaultShift = 7;

private:
    int m_shift;
};

// A file read and unscrambled.
struct OfflineFile {
    QString error;     // the Persian refusal; empty when the file was read
    QString header;    // line 0's text after "FILELOG", at most 100 characters
    int number = 0;    // line 1 as a number, 0 when it is not one
    QStringList lines; // every line; line 0 stays scrambled (as Windows-1256 text), the rest plain
};

// Reads and unscrambles a file: "فايل وجود ندارد", "فايل خالي است" (two lines or fewer),
// "محتواي فايل نا مناسب است" (line 0 without FILELOG). progress(k, count) is called after each
// line unscrambled.
OfflineFile readOfflineFile(const QString& path, const THashCode& hash,
                            const std::function<void(int, int)>& progress = {});

// What a line of the body is.
enum class OfflineLineKind { Statement, Section, Go };
OfflineLineKind offlineLineKind(const QString& line);
// A section line's title: the text after its first 10 characters, at most 200.
QString offlineSectionTitle(const QString& line);

// Runs the body (lines from 2 on) on the connection, one transaction per batch. Each batch is
// split into its statements; one that begins or ends a transaction fails the batch. A failing
// batch is logged with its line number and skipped; the next ones run. Text after the last GO
// is reported and not run. log(text) gets each log line; step(line) the line of each GO.
struct OfflineRunResult {
    bool failed = false; // a batch failed
    int batches = 0;     // batches run without error
};
// A file runs statements at will: the administrator's alone. Another session's run is refused
// (logged, failed) and nothing runs.
OfflineRunResult runOfflineFile(db::Connection& a, const foundation::Session& s,
                                const QStringList& lines,
                                const std::function<void(const QString&)>& log,
                                const std::function<void(int)>& step = {});
// The Persian refusal of a session that may not run a file; empty for the administrator.
QString offlineRunRefusal(const foundation::Session& s);

} // namespace exchange
