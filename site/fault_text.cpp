/*
 * Turns a raw database message into a Persian one by trying an ordered table of regular
 * expressions and putting the captured name into the paired sentence. The table covers the wording
 * of both SQLite and PostgreSQL, so several rows share one Persian text. The expressions are built
 * once, on the first call, and reused afterwards. Text that matches nothing comes back unchanged.
 */
#include "fault_text.h"

#include <QRegularExpression>

namespace site
{

QString persianFaultText(const QString& text)
{
    struct Pattern {
        const char* english; // the database's message; its first group is the name it carries
        const char16_t* persian;
    };
    static const Pattern patterns[] = {
        {"no such table: ([^\\s]+)", u"جدول %1 در سايت نيست"},
        {"relation \"([^\"]+)\" does not exist", u"جدول %1 در سايت نيست"},
        {"no such column: ([^\\s]+)", u"ستون %1 در سايت نيست"},
        {"column \"([^\"]+)\"(?: of relation \"[^\"]+\")? does not exist", u"ستون %1 در سايت نيست"},
        {"table \\S+ has no column named ([^\\s]+)", u"ستون %1 در سايت نيست"},
        {"UNIQUE constraint failed: ([^\\s]+)", u"رديف تكراري است (%1)"},
        {"duplicate key value violates unique constraint \"([^\"]+)\"", u"رديف تكراري است (%1)"},
        {"NOT NULL constraint failed: ([^\\s]+)", u"مقدار %1 نبايد خالي باشد"},
        {"null value in column \"([^\"]+)\"", u"مقدار %1 نبايد خالي باشد"},
        {"violates check constraint \"([^\"]+)\"", u"مقدار با شرط %1 سايت نمي خواند"},
        {"CHECK constraint failed: ([^\\s]+)", u"مقدار با شرط %1 سايت نمي خواند"},
        {"(FOREIGN KEY constraint failed)", u"رديف مرتبط در سايت نيست"},
        {"violates foreign key constraint \"([^\"]+)\"", u"رديف مرتبط در سايت نيست (%1)"},
        {"(canceling statement due to statement timeout)", u"زمان اجرا از حد مجاز گذشت"},
        {"^(interrupted)$", u"زمان اجرا از حد مجاز گذشت"},
        {"(database is locked)", u"پايگاه داده سايت مشغول است؛ لطفا دوباره اقدام نماييد"},
        {"(canceling statement due to lock timeout)",
         u"پايگاه داده سايت مشغول است؛ لطفا دوباره اقدام نماييد"},
    };
    // C++ lets one thread run this initialiser while others wait. Multiline mode makes ^ and $
    // match at line ends, so the row for interrupted needs a line of exactly that word.
    static const auto compiled = [] {
        QList<QPair<QRegularExpression, QString>> out;
        for (const Pattern& p : patterns)
            out.append({QRegularExpression(QString::fromLatin1(p.english),
                                           QRegularExpression::MultilineOption),
                        QString::fromUtf16(p.persian)});
        return out;
    }();
    for (const auto& [pattern, persian] : compiled) {
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch()) continue;
        const QString name = m.captured(1);
        // "no such table: kx_a" puts kx_a into the sentence. Some sentences have no %1, and arg()
        // on those would log a warning about a missing placeholder.
        return persian.contains(QLatin1String("%1")) ? persian.arg(name) : persian;
    }
    return text;
}

} // namespace site
