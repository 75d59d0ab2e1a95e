#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform
{

// An ini file read and written with the Windows profile rules: sections and
// keys compared without regard to case, the first match wins, a value is the
// whole text after '=' without surrounding blanks (one pair of matching quotes
// around it is removed), and ';' starts a comment only at the start of a line.
// A line "key=" is an empty value; no line is a missing key.
//
// The file is kept as its lines, so writes change only the lines they touch.
// UTF-8 is read and written; bytes that are not valid UTF-8 are read as
// Windows-1256 and written back in it while every character fits.
class IniFile
{
public:
    enum class Encoding { Utf8, Windows1256 };

    IniFile() = default;
    // Loads the file; a missing file reads as empty and is created by save().
    explicit IniFile(const QString& path);

    // False when the file exists but cannot be read.
    bool load(const QString& path);
    // Writes the file in one step (temporary file, then rename). Creates its folder.
    bool save() const;
    bool saveAs(const QString& path);

    void parse(const QByteArray& bytes);
    QByteArray toBytes() const;

    QString path() const { return path_; }
    Encoding encoding() const { return encoding_; }

    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Sets or adds a key; false for a name or value that no ini line can hold
    // (line breaks, '=' or a leading '[' or ';' in a key, ']' in a section).
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    bool removeSection(const QString& section);

private:
    int findSection(const QString& section) const;
    int sectionEnd(int headerLine) const;
    int findKey(int headerLine, const QString& key) const;

    QString path_;
    QStringList lines_;
    QString eol_ = QStringLiteral("\n");
    bool bom_ = false;
    bool finalEol_ = true;
    Encoding encoding_ = Encoding::Utf8;
};

} // namespace platform
