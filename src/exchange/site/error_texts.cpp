/*
 * Turns a raw database or site error into a text for a Persian reader and, separately, appends raw
 * texts to a log file. A raw text is tried against an ordered table of regular expressions; a hit
 * gives a fixed Persian sentence, with the table or column it names shown by its dictionary title.
 * Without a hit, identifiers in the text are swapped for titles and the result is kept only if no
 * English is left. Translating writes nothing to the log, so a caller that wants the raw text kept
 * must log it itself.
 */
#include "exchange/site/error_texts.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/site/sync_class.h"
#include "platform/config_paths.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

namespace exchange
{

namespace
{

// Says which dictionary lookup the captured name needs. None marks a message whose Persian text is
// used as it is, without a captured name.
enum class Name { None, Table, Column };

// A row's parts must agree: a Name other than None needs a first capture group in english and a %1
// in persian, because userErrorText fills one from the other.
struct Pattern {
    const char* english; // the database's message; its first group is the name it carries
    Name name;
    const char16_t* persian;
};

// The messages of SQLite and PostgreSQL an exchange meets, locally or from the site.
const Pattern kPatterns[] = {
    {"no such column: ([\\w.]+)", Name::Column, u"ستون %1 در پايگاه داده نيست"},
    {"column \"([^\"]+)\"(?: of relation \"[^\"]+\")? does not exist", Name::Column,
     u"ستون %1 در پايگاه داده نيست"},
    {"has no column named ([\\w.]+)", Name::Column, u"ستون %1 در پايگاه داده نيست"},
    {"no such table: (?:main\\.)?([\\w.]+)", Name::Table, u"جدول %1 در پايگاه داده نيست"},
    {"relation \"([^\"]+)\" does not exist", Name::Table, u"جدول %1 در پايگاه داده نيست"},
    {"UNIQUE constraint failed: ([\\w.]+)", Name::Column, u"رديف تكراري است (%1)"},
    {"duplicate key value violates unique constraint", Name::None, u"رديف تكراري است"},
    {"NOT NULL constraint failed: ([\\w.]+)", Name::Column, u"مقدار %1 نبايد خالي باشد"},
    {"null value in column \"([^\"]+)\"", Name::Column, u"مقدار %1 نبايد خالي باشد"},
    {"check constraint", Name::None, u"مقدار وارد شده با شرط جدول نمي خواند"},
    {"foreign key", Name::None, u"رديف مرتبط با اين رديف وجود ندارد"},
    {"statement timeout|^interrupted$", Name::None, u"زمان اجرا از حد مجاز گذشت"},
    {"database is locked|lock timeout|deadlock", Name::None,
     u"پايگاه داده در اختيار كاربر ديگري است ، دوباره سعي كنيد"},
    {"datatype mismatch|invalid input syntax", Name::None, u"نوع مقدار با ستون نمي خواند"},
    {"syntax error", Name::None, u"دستور ارسال شده نادرست است"},
};

const QString kDetailsInLog =
    QStringLiteral("خطاي پايگاه داده ؛ جزئيات آن در فايل گزارش انتقال اطلاعات ثبت شد");

// Both names are compared in upper case, so the case used by the database's message does not
// matter. An unknown column and a failed query both give an empty string: the caller is already
// reporting an error and falls back to the bare name.
QString columnTitle(db::Connection& a, const QString& table, const QString& column)
{
    if (table.isEmpty()) return {};
    try {
        return a
            .scalar(QStringLiteral("SELECT f.field_title FROM al_fields f JOIN al_tables t ON "
                                   "t.id = f.table_id WHERE upper(t.table_name) = upper(?) AND "
                                   "upper(f.field_name) = upper(?)"),
                    {table, column})
            .toString()
            .trimmed();
    } catch (const db::DbError&) {
        return {};
    }
}

// A name of a message as the user knows it: a table by its title, a column ("t.c", "F.c" or
// "c") by its title in its table or in the table of the copy.
QString titled(db::Connection& a, const QString& name, Name kind, const QString& table)
{
    // The last part is the name itself and the part before it the owner: "b_orgs.name" gives owner
    // b_orgs and column name, while "F.name" gives owner F, which is replaced by the copy's table.
    const QStringList parts = name.split(u'.');
    if (kind == Name::Table) {
        const QString t = dictionaryTableTitle(a, parts.last());
        return t.isEmpty() ? parts.last() : t;
    }
    QString owner = parts.size() > 1 ? parts[parts.size() - 2] : QString();
    if (owner.size() <= 1) owner = table; // an alias of the copy's table
    QString t = columnTitle(a, owner, parts.last());
    // An owner the dictionary does not know may be a longer alias, so the copy's table gets a
    // second try before the bare column name is returned.
    if (t.isEmpty() && owner != table) t = columnTitle(a, table, parts.last());
    return t.isEmpty() ? parts.last() : t;
}

} // namespace

QString dictionaryTableTitle(db::Connection& a, const QString& table)
{
    if (table.isEmpty()) return {};
    try {
        return a
            .scalar(QStringLiteral(
                        "SELECT table_title FROM al_tables WHERE upper(table_name) = upper(?)"),
                    {table})
            .toString()
            .trimmed();
    } catch (const db::DbError&) {
        return {};
    }
}

// Each word needs two letters or more, with only spaces or , : ; between them. "disk full" matches
// and "error 12" does not; "form_id name" does, through "id name", so two untitled identifiers
// side by side count as English.
bool holdsEnglish(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}[ ,:;]+[A-Za-z]{2,}"));
    return words.match(text).hasMatch();
}

QString userErrorText(db::Connection& a, const QString& raw, const QString& table)
{
    // Compiled once, in the order of kPatterns, since the loop below uses one index for both
    // lists. The multiline option lets ^interrupted$ match a line holding just that word.
    static const auto compiled = [] {
        QList<QRegularExpression> out;
        for (const Pattern& p : kPatterns)
            out << QRegularExpression(QString::fromLatin1(p.english),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::MultilineOption);
        return out;
    }();
    const QString text = raw.trimmed();
    // The first hit wins, so the order of the rows matters: 'column "x" of relation "y" does not
    // exist' also fits the later relation pattern and would be reported as a missing table if that
    // one came first.
    for (int i = 0; i < compiled.size(); ++i) {
        const QRegularExpressionMatch m = compiled[i].match(text);
        if (!m.hasMatch()) continue;
        const QString persian = QString::fromUtf16(kPatterns[i].persian);
        if (kPatterns[i].name == Name::None) return persian;
        return persian.arg(titled(a, m.captured(1), kPatterns[i].name, table));
    }
    // A Persian text (the site's own) may still name tables and columns.
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*\\b"));
    QString out;
    qsizetype from = 0;
    for (auto it = identifier.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        const QString name = m.captured();
        // Only names with an underscore are looked up, which spares ordinary Latin words a query
        // and a mistaken title. A table title is preferred to a column title.
        QString title = name.contains(u'_') ? dictionaryTableTitle(a, name) : QString();
        if (title.isEmpty() && name.contains(u'_')) title = columnTitle(a, table, name);
        out += title.isEmpty() ? name : title;
        from = m.capturedEnd();
    }
    out += text.mid(from);
    // The test runs on the text after the titles are in, so a message whose only English was table
    // and column names can still be shown.
    return holdsEnglish(out) ? kDetailsInLog : out;
}

// Gives up silently when the folder or the file cannot be opened, so a failure to log does not
// disturb the handling of the error itself.
void logErrorDetail(const QString& where, const QString& raw)
{
    const QString folder = TSyncClass::logFolder();
    if (!platform::ensureFolder(folder)) return;
    QFile f(folder + QStringLiteral("/errors.log"));
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) +
             QStringLiteral(" ") + where + QStringLiteral(" : ") + raw + u'\n')
                .toUtf8());
}

} // namespace exchange
