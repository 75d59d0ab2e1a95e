#pragma once

#include "statement_parser.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryFile;

// A send staged in parts: the requests of one table's send are kept aside by the site, unrun,
// and carried out together in one transaction when the client commits them, so that a send
// that stops halfway leaves the site's table as it was. The client marks each request with a
// first line of its own:
//   exec rz_stage_part @stage = 'ID', @part = N      followed by the part's statements
//   exec rz_stage_commit @stage = 'ID', @parts = N   runs parts 0..N-1 in one transaction
//   exec rz_stage_drop @stage = 'ID'                 forgets the stage
// ID is a UUID the client chose; parts come in order, one after the reply of the one before.
// A part's statements are read when it comes: the stage keeps each as the number of its shape
// and its values, so the commit only runs them; a part whose statements have no shape to
// number, an XML batch script, or a part refused (at the commit, which refuses the stage) is
// kept as its text.
namespace site
{

struct StageRequest {
    enum Kind { Part, Commit, Drop } kind = Part;
    QString id;
    qint64 number = 0; // the part's number, or the count of parts to commit
    QStringView body;  // a part's statements (a view into the request's text)
};

// Empty when the text is not a stage request; otherwise the request, or the Persian reason it
// is refused in *error.
std::optional<StageRequest> parseStageRequest(const QString& text, QString* error);

// The parts kept, each stage in a temporary file of its own. Safe from several threads.
class SendStages
{
public:
    SendStages();
    ~SendStages();

    // Reads and keeps a part; the Persian reason when it is refused (out of order, too many
    // stages or too large).
    QString add(const QString& id, qint64 part, QStringView body);
    // Takes the stage out for its commit: its parts in order, through `each` (which returns
    // false to stop). The Persian reason when the stage is unknown or its parts are not
    // `parts`; the stage is gone afterwards either way.
    class Reader
    {
    public:
        virtual ~Reader() = default;
        // A part kept as its text.
        virtual void part(const QString& statements) = 0;
        // A part kept as its statements' shapes, read again.
        virtual void part(std::vector<std::unique_ptr<Statement>> statements) = 0;
    };
    QString take(const QString& id, qint64 parts, Reader& reader);
    void drop(const QString& id);

    static constexpr int kMostStages = 64;
    static constexpr qint64 kMostBytes = qint64(4) << 30;
    static constexpr int kIdleSeconds = 3600;

private:
    struct Stage;
    void forgetIdle(const QDateTime& now);

    QMutex lock_;
    QHash<QString, std::shared_ptr<Stage>> stages_;
};

} // namespace site
