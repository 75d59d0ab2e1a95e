/*
 * Reads, edits and writes ini text held as a plain list of lines, with no separate index. parse()
 * splits the bytes into lines and remembers the encoding, byte order mark and line ending;
 * toBytes() joins the lines again from those settings. Lookups classify the lines afresh from the
 * top on every call, so an edit is seen at once and nothing has to be kept in step. Line numbers
 * from the find methods hold only until the next insertion or removal.
 */
#include "platform/ini_file.h"

#include "platform/codepage.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace platform
{
namespace
{

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
}

// Only the six ASCII blanks above count, so a no-break space stays part of a name or value. Text
// of blanks alone gives an empty view.
QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What one line of the file is.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QStringView name;
    QStringView value; // raw, blanks removed, quotes kept
};

// The views in the result point into text, so that string must outlive the Line. Text after ']' is
// ignored: "[db] x" has its bracket at 3 and gives the name "db". An unclosed '[' makes the line
// Other even when it contains '='.
Line classify(const QString& text)
{
    Line line;
    const QStringView s = trimBlanks(text);
    if (s.isEmpty() || s.front() == u';') return line;
    if (s.front() == u'[') {
        const qsizetype close = s.indexOf(u']');
        if (close < 0) return line;
        line.kind = Line::Section;
        line.name = trimBlanks(s.sliced(1, close - 1));
        return line;
    }
    const qsizetype eq = s.indexOf(u'=');
    if (eq <= 0) return line;
    line.name = trimBlanks(s.first(eq));
    if (line.name.isEmpty()) return line;
    line.kind = Line::Key;
    line.value = trimBlanks(s.sliced(eq + 1));
    return line;
}

QString unquote(QStringView raw)
{
    // The length test keeps a lone quote from serving as both ends of a pair.
    if (raw.size() >= 2 && (raw.front() == u'"' || raw.front() == u'\'') &&
        raw.back() == raw.front())
        return raw.sliced(1, raw.size() - 2).toString();
    return raw.toString();
}

// The text to write after '=' so that reading gives the value back unchanged.
QString quoteIfNeeded(const QString& value)
{
    if (value.isEmpty()) return value;
    const bool edgeBlank = isBlank(value.front()) || isBlank(value.back());
    // A value already in quotes gets a second pair, because unquote() strips one: 'x' is stored as
    // "'x'" and reads back as 'x'.
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    if (edgeBlank || quoted) return u'"' + value + u'"';
    return value;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

} // namespace

IniFile::IniFile(const QString& path)
{
    load(path);
}

bool IniFile::load(const QString& path)
{
    // The path is kept even when opening fails; the empty parse then drops the lines of an earlier
    // file.
    path_ = path;
    QFile file(path);
    if (!file.exists()) {
        parse(QByteArray());
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        parse(QByteArray());
        return false;
    }
    parse(file.readAll());
    return true;
}

void IniFile::parse(const QByteArray& bytes)
{
    lines_.clear();
    eol_ = QStringLiteral("\n");
    finalEol_ = true;
    bom_ = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom_ ? bytes.sliced(3) : bytes;

    // Stateless decoding counts a sequence cut off at the end as an error instead of waiting for
    // more bytes. One bad sequence anywhere sends the whole text to Windows-1256.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    encoding_ = Encoding::Utf8;
    if (utf8.hasError()) {
        text = fromWindows1256(body);
        encoding_ = Encoding::Windows1256;
        bom_ = false;
    }
    if (text.isEmpty()) return;

    // The first line break decides for the whole file, so mixed endings are written back as that
    // one kind.
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak > 0 && text[firstBreak - 1] == u'\r') eol_ = QStringLiteral("\r\n");
    lines_ = text.split(u'\n');
    // A text that ends in a break leaves an empty last piece: "a\nb\n" splits into three. It is
    // dropped and remembered, or appended keys would follow a blank line that the file does not
    // have.
    finalEol_ = lines_.back().isEmpty();
    if (finalEol_) lines_.removeLast();
    for (QString& l : lines_)
        if (l.endsWith(u'\r')) l.chop(1);
}

QByteArray IniFile::toBytes() const
{
    QString text = lines_.join(eol_);
    if (!lines_.isEmpty() && finalEol_) text += eol_;
    if (encoding_ == Encoding::Windows1256) {
        // ok turns false when a character does not fit Windows-1256; the whole text then goes out
        // as UTF-8.
        bool ok = false;
        const QByteArray bytes = toWindows1256(text, &ok);
        if (ok) return bytes;
    }
    const QByteArray utf8 = text.toUtf8();
    return bom_ ? QByteArray("\xEF\xBB\xBF") + utf8 : utf8;
}

bool IniFile::save() const
{
    if (path_.isEmpty()) return false;
    // An ini file holds the database login and keys: the user's alone.
    PrivateSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(toBytes());
    return file.commit();
}

bool IniFile::saveAs(const QString& path)
{
    path_ = path;
    return save();
}

// Finds only the first section of that name, so keys under a later header with the same name are
// not reached.
int IniFile::findSection(const QString& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const Line l = classify(lines_[i]);
        if (l.kind == Line::Section && sameName(l.name, section)) return i;
    }
    return -1;
}

// Gives the index one past the section's last line, which is lines_.size() for the last section.
int IniFile::sectionEnd(int headerLine) const
{
    int i = headerLine + 1;
    while (i < lines_.size() && classify(lines_[i]).kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(int headerLine, const QString& key) const
{
    const int end = sectionEnd(headerLine);
    for (int i = headerLine + 1; i < end; ++i) {
        const Line l = classify(lines_[i]);
        if (l.kind == Line::Key && sameName(l.name, key)) return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const int header = findSection(section);
    if (header < 0) return std::nullopt;
    const int line = findKey(header, key);
    if (line < 0) return std::nullopt;
    return unquote(classify(lines_[line]).value);
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return value(section, key).has_value();
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString& text : lines_) {
        const Line l = classify(text);
        if (l.kind == Line::Section) out << l.name.toString();
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const int header = findSection(section);
    if (header < 0) return out;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line l = classify(lines_[i]);
        if (l.kind == Line::Key) out << l.name.toString();
    }
    return out;
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // classify() trims the names it reads, so a name stored with its outer blanks would not be
    // found again.
    const QString name = trimBlanks(key).toString();
    const QString sect = trimBlanks(section).toString();
    // All checks come before the first change, so a refused call leaves the lines as they were.
    if (name.isEmpty() || name.contains(u'=') || name.startsWith(u'[') || name.startsWith(u';') ||
        hasLineBreak(name) || sect.contains(u']') || hasLineBreak(sect) || hasLineBreak(value))
        return false;

    const QString stored = quoteIfNeeded(value);
    int header = findSection(sect);
    if (header < 0) {
        if (!lines_.isEmpty() && !trimBlanks(lines_.back()).isEmpty()) lines_ << QString();
        lines_ << u'[' + sect + u']' << name + u'=' + stored;
        return true;
    }
    const int line = findKey(header, name);
    // The line is rebuilt, so blanks around the name and '=' go: "Name = 1" becomes "Name=2".
    if (line >= 0) {
        // Keep the spelling of the name as the file has it.
        lines_[line] = classify(lines_[line]).name.toString() + u'=' + stored;
        return true;
    }
    // The new key goes above the blank lines that end the section. With "[a]", "x=1", "" and "[b]"
    // the end is 3 and the key is inserted at 2, keeping the gap before "[b]".
    int insertAt = sectionEnd(header);
    while (insertAt > header + 1 && trimBlanks(lines_[insertAt - 1]).isEmpty())
        --insertAt;
    lines_.insert(insertAt, name + u'=' + stored);
    return true;
}

bool IniFile::removeKey(const QString& section, const QString& key)
{
    const int header = findSection(section);
    if (header < 0) return false;
    const int line = findKey(header, key);
    if (line < 0) return false;
    // Only the first match goes; a repeated key further down in the section then becomes the one
    // that is read.
    lines_.removeAt(line);
    return true;
}

bool IniFile::removeSection(const QString& section)
{
    const int header = findSection(section);
    if (header < 0) return false;
    // Comments and blank lines up to the next header go with the section.
    lines_.remove(header, sectionEnd(header) - header);
    return true;
}

} // namespace platform
