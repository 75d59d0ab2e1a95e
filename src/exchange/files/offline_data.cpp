/*
 * Reads an encoded update file and runs the SQL batches it carries. readOfflineFile splits the
 * file into lines, decodes them and checks the marker in the first one; runOfflineFile then takes
 * those lines, skips the first two, gathers statements until a GO line and runs each batch in its
 * own transaction. A failed batch is logged and marks the result, but the batches after it still
 * run. Only an administrator's session gets past the check at the start of a run.
 */
#include "exchange/files/offline_data.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/dialect.h"
#include "db/error_text.h"
#include "db/one_statement.h"
#include "db/sql_tokenizer.h"
#include "db/transaction.h"
#include "exchange/site/error_texts.h"
#include "platform/codepage.h"
#include "platform/config_paths.h"
#include "platform/ini_file.h"

#include <QFile>
#include <QRegularExpression>

namespace exchange
{

// Reverses the line and subtracts the shift from each byte, modulo 256; DecodeLine reverses again
// and adds it back. With a shift of 3 the bytes 10 20 become 17 7, and decoding gives 10 20. Both
// sides need the same shift.
QByteArray THashCode::EncodeLine(QByteArrayView line) const
{
    QByteArray out(line.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        out[line.size() - 1 - i] = char((uchar(line[i]) - m_shift) & 0xff);
    return out;
}

QByteArray THashCode::DecodeLine(QByteArrayView line) const
{
    QByteArray out(line.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        out[line.size() - 1 - i] = char((uchar(line[i]) + m_shift) & 0xff);
    return out;
}

int THashCode::defaultShift()
{
    const platform::IniFile ini(platform::datIniPath());
    bool ok = false;
    const int shift = ini.readString(QStringLiteral("Security"), QStringLiteral("OfflineFileShift"))
                          .trimmed()
                          .toInt(&ok);
    // A missing or non-numeric setting falls back to the constant. Any integer works, since
    // encoding and decoding keep only the low eight bits.
    return ok ? shift : kDefaultShift;
}

namespace
{

// The lines of a file as a text editor reads them: ended by CR LF, LF or CR.
QList<QByteArray> splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        lines << bytes.mid(start, i - start);
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line. Real blank
        // lines are kept, so indexes match the file's lines; a line end at the very end adds
        // nothing.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) lines << bytes.mid(start);
    return lines;
}

// Server-specific switches the files may carry around inserts with explicit keys; both
// backends take explicit keys as they are.
bool isDroppedWrapper(const QString& statement)
{
    static const QRegularExpression wrapper(QStringLiteral("^\\s*set\\s+identity_insert\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return wrapper.match(statement).hasMatch();
}

// Runs one batch in a transaction of its own; throws DbError or Abort-like DbError text.
void runBatch(db::Connection& a, const QString& text)
{
    const db::SqlDialect dialect = a.dialect().tokenDialect();
    QStringList statements;
    for (const db::SqlStatementRange& r : db::splitSqlStatements(text, dialect)) {
        const QString s = r.text(text).toString();
        if (isDroppedWrapper(s)) continue;
        // Such a statement would end or nest the batch's own transaction. The test is made while
        // collecting, so a refused batch has run nothing.
        if (db::isTransactionControlSql(s, dialect))
            throw db::DbError(QStringLiteral("دستورهاي شروع و پايان تراكنش در فايل پذيرفته نيست"));
        statements << s;
    }
    // A batch of dropped wrappers alone opens no transaction, yet the caller counts it as run.
    if (statements.isEmpty()) return;
    db::Tx tx(a);
    for (const QString& s : statements) {
        db::requireOneStatement(a, s);
        a.exec(s);
    }
    // Reached only when each statement of the batch has run without throwing.
    tx.commit();
}

} // namespace

OfflineFile readOfflineFile(const QString& path, const THashCode& hash,
                            const std::function<void(int, int)>& progress)
{
    OfflineFile out;
    QFile f(path);
    if (path.isEmpty() || !f.exists()) {
        out.error = QStringLiteral("فايل وجود ندارد");
        return out;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("فايل خوانده نشد: ") + f.errorString();
        return out;
    }
    const QList<QByteArray> raw = splitLines(f.readAll());
    // Two lines are the header and the number, so a file needs a third to have any content.
    if (raw.size() <= 2) {
        out.error = QStringLiteral("فايل خالي است");
        return out;
    }
    const QString first = platform::fromWindows1256(hash.DecodeLine(raw[0]));
    if (!first.contains(QStringLiteral("FILELOG"))) {
        out.error = QStringLiteral("محتواي فايل نا مناسب است");
        return out;
    }
    // Skips the seven letters of FILELOG and takes up to 100 characters after them.
    out.header = first.mid(7, 100);
    out.lines.reserve(raw.size());
    // The first line is kept as stored, not decoded; it holds index 0 so that the number stays at
    // 1 and the content starts at 2.
    out.lines << platform::fromWindows1256(raw[0]);
    for (qsizetype i = 1; i < raw.size(); ++i) {
        out.lines << platform::fromWindows1256(hash.DecodeLine(raw[i]));
        if (progress) progress(int(i), int(raw.size()));
    }
    bool ok = false;
    out.number = out.lines[1].trimmed().toInt(&ok);
    if (!ok) out.number = 0;
    return out;
}

OfflineLineKind offlineLineKind(const QString& line)
{
    if (line.contains(QStringLiteral("SECTIONLOG"))) return OfflineLineKind::Section;
    if (line.trimmed().compare(QStringLiteral("GO"), Qt::CaseInsensitive) == 0)
        return OfflineLineKind::Go;
    return OfflineLineKind::Statement;
}

QString offlineSectionTitle(const QString& line)
{
    // SECTIONLOG has ten letters; the title is what follows, up to 200 characters.
    return line.mid(10, 200);
}

QString offlineRunRefusal(const foundation::Session& s)
{
    return s.IsAdmin ? QString()
                     : QStringLiteral("اجراي فايل بروز رساني فقط براي مدير سيستم مجاز است");
}

OfflineRunResult runOfflineFile(db::Connection& a, const foundation::Session& s,
                                const QStringList& lines,
                                const std::function<void(const QString&)>& log,
                                const std::function<void(int)>& step)
{
    if (const QString refused = offlineRunRefusal(s); !refused.isEmpty()) {
        log(refused);
        OfflineRunResult none;
        none.failed = true;
        return none;
    }
    OfflineRunResult result;
    const QString rule = QStringLiteral("----------------------");
    QString text;
    for (int i = 2; i < lines.size(); ++i) {
        const QString& line = lines[i];
        switch (offlineLineKind(line)) {
        case OfflineLineKind::Section:
            log(rule);
            log(offlineSectionTitle(line));
            log(rule);
            // Statements gathered without a GO before a new section are discarded, not run.
            text.clear();
            break;
        case OfflineLineKind::Statement:
            // The space keeps the last word of one line apart from the first word of the next.
            text += u' ' + line;
            break;
        case OfflineLineKind::Go:
            try {
                runBatch(a, text);
                ++result.batches;
            } catch (const std::exception& e) {
                const auto* dbError = dynamic_cast<const db::DbError*>(&e);
                const QString raw = dbError ? dbError->text() : QString::fromUtf8(e.what());
                const QString message = userErrorText(a, raw);
                // When the user sees a reworded message, the raw text goes to the error log under
                // the same line index, so the two can be matched.
                if (message != raw.trimmed())
                    logErrorDetail(QStringLiteral("offline ") + QString::number(i), raw);
                log(QStringLiteral("خطا در اجراي دستور : ") + QString::number(i) +
                    QStringLiteral(" : ") + message);
                result.failed = true;
            }
            // Called after a failed batch too, so the progress keeps moving. Unlike step, log is
            // called without a test and must be set.
            if (step) step(i + 1);
            text.clear();
            break;
        }
    }
    // The lines after the last GO were read too: the count ends at the last line.
    if (step) step(int(lines.size()));
    if (!text.trimmed().isEmpty()) log(QStringLiteral("دستورهاي پس از آخرين GO اجرا نشد"));
    log(QStringLiteral("دريافت اطلاعات تمام شد"));
    return result;
}

} // namespace exchange
