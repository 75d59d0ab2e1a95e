/*
 * Recognises the staging requests of a send and keeps its parts on disk until the commit reads
 * them back in order. add turns a part into tagged bytes through keptPart and appends them, after
 * their length, to the stage's file; take removes the stage from the hash and hands each part to
 * the reader, as text or as statements rebuilt by shapedStatements. Shape numbers have a meaning
 * only with the ParsedShapes of the same stage. lock_ guards the hash and each stage's own lock
 * guards its file, so a slow write holds up only that stage.
 */
#include "send_stage.h"

#include "site_catalog.h"
#include "statement_forms.h"
#include "statement_parser.h"
#include "sync_forms.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtEndian>

namespace site
{

namespace
{

const QString kBadStage = QStringLiteral("درخواست ارسال مرحله اي نامعتبر است");
const QString kUnknownStage = QStringLiteral("ارسال مرحله اي در سايت يافت نشد يا ناقص است");
const QString kStageOrder = QStringLiteral("بخشهاي ارسال مرحله اي به ترتيب نرسيده است");
const QString kStageFull = QStringLiteral("سايت مشغول است؛ ارسالهاي نيمه تمام بسيار است");
const QString kStageLarge = QStringLiteral("حجم ارسال از حد مجاز سايت بيشتر است");
const QString kStageFile = QStringLiteral("سايت نمي تواند داده هاي ارسال را نگه دارد");

// A part as kept: 'T' and its text in UTF-8, or 'S' and each statement's shape number, count
// of values and values (a kind, then the number or the text).
QByteArray keptPart(QStringView body, ParsedShapes& shapes)
{
    const QString text = body.toString();
    QString scriptError;
    if (parseXmlBatchScript(text, &scriptError) || !scriptError.isEmpty())
        return QByteArray("T") + text.toUtf8();
    const std::optional<std::vector<ShapedRow>> rows =
        StatementParser(text, siteCatalog(), siteGrammar()).shapedRows(shapes);
    if (!rows) return QByteArray("T") + text.toUtf8();
    QByteArray out("S");
    // Append makes the stream start after the 'S'; WriteOnly alone would start at offset 0 and
    // overwrite the tag.
    QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
    for (const ShapedRow& r : *rows) {
        s << qint32(r.shape) << quint32(r.values.size());
        for (const Literal& v : r.values) {
            s << quint8(v.kind);
            if (v.kind == Literal::Kind::Integer)
                s << qint64(v.integer);
            else
                s << v.text;
        }
    }
    return out;
}

// The statements of a part kept by its shapes; false when the bytes are not such a part.
bool shapedStatements(const QByteArray& kept, const ParsedShapes& shapes,
                      std::vector<std::unique_ptr<Statement>>* out)
{
    QDataStream s(kept);
    s.skipRawData(1);
    while (!s.atEnd()) {
        qint32 shape = -1;
        quint32 count = 0;
        s >> shape >> count;
        // The count is checked before the vector is sized by it, since a damaged count could
        // otherwise ask for memory for some four billion values. 65536 itself still passes.
        if (s.status() != QDataStream::Ok || count > 65536) return false;
        std::vector<Literal> values(count);
        for (quint32 i = 0; i < count; ++i) {
            Literal& v = values[i];
            quint8 kind = 0;
            s >> kind;
            v.kind = Literal::Kind(kind);
            v.source = int(i);
            if (v.kind == Literal::Kind::Integer)
                s >> v.integer;
            else
                s >> v.text;
        }
        // A read past the end sets the stream's status instead of throwing, so one check after the
        // loop covers the whole row.
        if (s.status() != QDataStream::Ok) return false;
        std::unique_ptr<Statement> statement = shapes.statement(shape, std::move(values));
        if (!statement) return false;
        out->push_back(std::move(statement));
    }
    return true;
}

} // namespace

// Text without the prefix gives nullopt and leaves *error alone. Once the prefix matches, a
// malformed line still returns a request, with the default kind Part, so the caller must look at
// *error before using it. *error is not cleared on success.
std::optional<StageRequest> parseStageRequest(const QString& text, QString* error)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    static const QLatin1String prefix("exec rz_stage_");
    if (QStringView(text).mid(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const qsizetype end = text.indexOf(QLatin1Char('\n'), at);
    const QStringView head = QStringView(text).mid(at, end < 0 ? -1 : end - at).trimmed();
    static const QRegularExpression form(
        QStringLiteral(
            "^exec rz_stage_(part|commit|drop) @stage = '([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
            "[0-9a-f]{4}-[0-9a-f]{12})'(?:, @(part|parts) = ([0-9]{1,9}))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(head.toString());
    StageRequest r;
    if (!m.hasMatch()) {
        *error = kBadStage;
        return r;
    }
    const QString kind = m.captured(1).toLower();
    const QString number = m.captured(3).toLower();
    r.kind = kind == QLatin1String("part")     ? StageRequest::Part
             : kind == QLatin1String("commit") ? StageRequest::Commit
                                               : StageRequest::Drop;
    r.id = m.captured(2).toLower();
    r.number = m.captured(4).toLongLong();
    // The pattern accepts either word with any kind, so the pairing is checked here: a commit with
    // @part = 3, or a drop with any number, is refused.
    const bool shape = r.kind == StageRequest::Part     ? number == QLatin1String("part")
                       : r.kind == StageRequest::Commit ? number == QLatin1String("parts")
                                                        : number.isEmpty();
    const QStringView rest = end < 0 ? QStringView() : QStringView(text).mid(end + 1);
    if (r.kind == StageRequest::Part) r.body = rest;
    if (!shape || (r.kind != StageRequest::Part && !rest.trimmed().isEmpty())) *error = kBadStage;
    return r;
}

struct SendStages::Stage {
    QMutex lock;
    std::unique_ptr<QTemporaryFile> file;
    ParsedShapes shapes;
    qint64 parts = 0;
    // Guarded by SendStages::lock_, not by the lock above: forgetIdle reads it without taking the
    // stage's own lock.
    QDateTime touched;
};

SendStages::SendStages() = default;
SendStages::~SendStages() = default;

// The caller holds lock_. An add at 12:00:00 removes the stages last touched before 11:00:00; one
// touched at exactly 11:00:00 stays. A thread still working on a removed stage keeps it alive
// through its own shared_ptr.
void SendStages::forgetIdle(const QDateTime& now)
{
    const QDateTime since = now.addSecs(-kIdleSeconds);
    stages_.removeIf([&](QHash<QString, std::shared_ptr<Stage>>::iterator it) {
        return it.value()->touched < since;
    });
}

QString SendStages::add(const QString& id, qint64 part, QStringView body)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::shared_ptr<Stage> stage;
    {
        QMutexLocker lock(&lock_);
        forgetIdle(now);
        stage = stages_.value(id);
        if (!stage) {
            if (part != 0) return kStageOrder;
            if (stages_.size() >= kMostStages) return kStageFull;
            stage = std::make_shared<Stage>();
            stage->file = std::make_unique<QTemporaryFile>();
            if (!stage->file->open()) return kStageFile;
            stages_.insert(id, stage);
        }
        stage->touched = now;
    }
    // Declared after stage, so the mutex is unlocked before the last shared_ptr can go, even when
    // drop has taken the stage out of the hash.
    QMutexLocker lock(&stage->lock);
    if (part != stage->parts) return kStageOrder;
    QByteArray bytes;
    try {
        bytes = keptPart(body, stage->shapes);
    } catch (const Refusal&) {
        // Kept as it came: the commit refuses it, as it refuses the whole stage.
        bytes = QByteArray("T") + body.toUtf8();
    }
    // The 8 is the length written before each part: a text of 100 bytes becomes 101 with its tag
    // and adds 109 to the file.
    if (stage->file->size() + bytes.size() + 8 > kMostBytes) {
        drop(id);
        return kStageLarge;
    }
    const qint64 size = qToLittleEndian(qint64(bytes.size()));
    if (stage->file->write(reinterpret_cast<const char*>(&size), 8) != 8 ||
        stage->file->write(bytes) != bytes.size()) {
        drop(id);
        return kStageFile;
    }
    // Counted only after both writes succeed, so parts is at once the number kept and the next
    // number accepted; a part sent twice is refused.
    ++stage->parts;
    return {};
}

QString SendStages::take(const QString& id, qint64 parts, Reader& reader)
{
    std::shared_ptr<Stage> stage;
    {
        QMutexLocker lock(&lock_);
        // Taken out before anything is checked, so a failed commit cannot be repeated with the
        // same stage; the temporary file goes with the last shared_ptr.
        stage = stages_.take(id);
    }
    if (!stage) return parts == 0 ? QString() : kUnknownStage; // a send of no rows
    QMutexLocker lock(&stage->lock);
    if (stage->parts != parts) return kUnknownStage;
    QTemporaryFile& f = *stage->file;
    if (!f.flush() || !f.seek(0)) return kStageFile;
    for (qint64 i = 0; i < parts; ++i) {
        qint64 size = 0;
        if (f.read(reinterpret_cast<char*>(&size), 8) != 8) return kStageFile;
        size = qFromLittleEndian(size);
        const QByteArray bytes = f.read(size);
        if (bytes.size() != size || bytes.isEmpty()) return kStageFile;
        if (bytes.front() == 'T') {
            reader.part(QString::fromUtf8(bytes.constData() + 1, bytes.size() - 1));
            continue;
        }
        std::vector<std::unique_ptr<Statement>> statements;
        if (bytes.front() != 'S' || !shapedStatements(bytes, stage->shapes, &statements))
            return kStageFile;
        reader.part(std::move(statements));
    }
    return {};
}

void SendStages::drop(const QString& id)
{
    QMutexLocker lock(&lock_);
    stages_.remove(id);
}

} // namespace site
