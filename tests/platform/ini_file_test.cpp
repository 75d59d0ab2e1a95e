/*
 * Checks how INI text is read, changed in place and written back by IniFile. Parsing tests hand
 * bytes over through parsed; file tests put raw bytes in a temporary directory, load them, change
 * values with setValue, save, and then compare the bytes or load them into a second IniFile.
 * Section and key names match without regard to case, and lines that were not changed keep their
 * text and order. The encoding is found on reading and kept on saving until a value needs a
 * character it lacks.
 */
#include "platform/codepage.h"
#include "platform/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::IniFile;

namespace
{

// Gives an IniFile that was filled from memory and has no path, so its output is looked at through
// toBytes and not through save.
IniFile parsed(const QByteArray& bytes)
{
    IniFile ini;
    ini.parse(bytes);
    return ini;
}

// A file that cannot be opened gives empty bytes, which then fail the comparison in the caller.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, so it needs a void one. After a failure here
// the calling test still goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(IniFile, ReadsValuesWholeWithWindowsRules)
{
    // Each line stands for one rule. Blanks around key and value go, a matching pair of quotes is
    // taken off and a lone quote stays, the first of two equal keys wins, and the split is at the
    // first equals sign, so Eq holds "a=b".
    const IniFile ini = parsed("; leading comment=not a key\r\n"
                               "[MainCodes]\r\n"
                               "Code1=12-34;56,78\\90\r\n"
                               "  Spaced Key  =  padded value  \r\n"
                               "Empty=\r\n"
                               "NoEquals\r\n"
                               "Quoted=\" keep blanks \"\r\n"
                               "Single='x'\r\n"
                               "Half=\"x\r\n"
                               "Dup=first\r\n"
                               "DUP=second\r\n"
                               "Eq=a=b\r\n"
                               "[DataBaseList]\r\n"
                               "EDBNameStr=db1;db2;\r\n");
    // std::nullopt means there is no such key, while QString() means a key with nothing after its
    // equals sign.
    struct Case {
        const char* section;
        const char* key;
        std::optional<QString> expected;
    } cases[] = {
        {"MainCodes", "Code1", QStringLiteral("12-34;56,78\\90")},
        {"maincodes", "CODE1", QStringLiteral("12-34;56,78\\90")},
        {"MainCodes", "spaced key", QStringLiteral("padded value")},
        {"MainCodes", "Empty", QString()},
        {"MainCodes", "NoEquals", std::nullopt},
        {"MainCodes", "Missing", std::nullopt},
        {"MainCodes", "Quoted", QStringLiteral(" keep blanks ")},
        {"MainCodes", "Single", QStringLiteral("x")},
        {"MainCodes", "Half", QStringLiteral("\"x")},
        {"MainCodes", "dup", QStringLiteral("first")},
        {"MainCodes", "Eq", QStringLiteral("a=b")},
        {"MainCodes", "EDBNameStr", std::nullopt},
        {"DATABASELIST", "edbnamestr", QStringLiteral("db1;db2;")},
        {"NoSection", "Code1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const auto v = ini.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key));
        // Presence is asserted first, as reading an empty optional in the comparison below is
        // undefined.
        ASSERT_EQ(v.has_value(), c.expected.has_value());
        if (v) {
            EXPECT_EQ(*v, *c.expected);
        }
    }
    EXPECT_TRUE(ini.contains(QStringLiteral("MainCodes"), QStringLiteral("Empty")));
    EXPECT_EQ(ini.readString(QStringLiteral("MainCodes"), QStringLiteral("Missing"),
                             QStringLiteral("def")),
              QStringLiteral("def"));
    // The default is for a missing key only: Empty is there, so its empty value is returned and
    // not "def".
    EXPECT_EQ(
        ini.readString(QStringLiteral("MainCodes"), QStringLiteral("Empty"), QStringLiteral("def")),
        QString());
    // Sections come in the order of the file and with the case it uses; the comment line ahead of
    // the first header adds none.
    EXPECT_EQ(ini.sections(),
              (QStringList{QStringLiteral("MainCodes"), QStringLiteral("DataBaseList")}));
}

TEST(IniFile, WritesKeepOtherLinesAndOrder)
{
    const QByteArray original = "; installation file\r\n"
                                "[MainCodes]\r\n"
                                "code1 = old\r\n"
                                "; a comment inside\r\n"
                                "Code2=keep\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "x=1\r\n";
    IniFile ini = parsed(original);
    // The key is found as "code1" and keeps that spelling, but its line is written anew: "code1 =
    // old" becomes "code1=new;value", without the blanks.
    ASSERT_TRUE(ini.setValue(QStringLiteral("MAINCODES"), QStringLiteral("Code1"),
                             QStringLiteral("new;value")));
    // A new key goes after the section's last key and before the blank line, so the gap ahead of
    // [Other] stays where it was.
    ASSERT_TRUE(
        ini.setValue(QStringLiteral("maincodes"), QStringLiteral("Code3"), QStringLiteral("c")));
    // A section that does not exist is added at the end, with a blank line before it.
    ASSERT_TRUE(ini.setValue(QStringLiteral("Added"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(ini.toBytes(), QByteArray("; installation file\r\n"
                                        "[MainCodes]\r\n"
                                        "code1=new;value\r\n"
                                        "; a comment inside\r\n"
                                        "Code2=keep\r\n"
                                        "Code3=c\r\n"
                                        "\r\n"
                                        "[Other]\r\n"
                                        "x=1\r\n"
                                        "\r\n"
                                        "[Added]\r\n"
                                        "k=v\r\n"));

    EXPECT_TRUE(ini.removeKey(QStringLiteral("maincodes"), QStringLiteral("CODE2")));
    EXPECT_TRUE(ini.removeSection(QStringLiteral("other")));
    EXPECT_FALSE(ini.contains(QStringLiteral("MainCodes"), QStringLiteral("Code2")));
    EXPECT_FALSE(ini.hasSection(QStringLiteral("Other")));
    EXPECT_EQ(ini.readString(QStringLiteral("Added"), QStringLiteral("k")), QStringLiteral("v"));
}

TEST(IniFile, WrittenValuesReadBackUnchanged)
{
    // Several of these would change if written bare, because reading trims blanks and takes off
    // one pair of quotes. The written form has to protect them: "quoted" must come back with its
    // quotes.
    const QString values[] = {
        QStringLiteral(""),
        QStringLiteral("a;b,c\\d"),
        QStringLiteral("  blanks  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("= starts"),
        QStringLiteral("پايگاه داده اصلي;"),
        QStringLiteral("\"\""),
    };
    // The same object is kept for all values, so each one replaces the last under a single key.
    IniFile ini;
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        ASSERT_TRUE(ini.setValue(QStringLiteral("S"), QStringLiteral("k"), v));
        IniFile again;
        again.parse(ini.toBytes());
        EXPECT_EQ(again.value(QStringLiteral("S"), QStringLiteral("k")), std::optional<QString>(v));
    }
    // A line break would cut the value in two. The next three are refused since they would read
    // back as something else: a=b as key a, ;k as a comment, and S] as a header closed too early.
    EXPECT_FALSE(
        ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("two\nlines")));
    EXPECT_FALSE(ini.setValue(QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("v")));
    EXPECT_FALSE(ini.setValue(QStringLiteral("S"), QStringLiteral(";k"), QStringLiteral("v")));
    EXPECT_FALSE(ini.setValue(QStringLiteral("S]"), QStringLiteral("k"), QStringLiteral("v")));
}

TEST(IniFile, ReadsWindows1256FileAndKeepsItsEncoding)
{
    // Written with the Arabic forms of yeh and kaf, which Windows-1256 has; the Persian yeh used
    // further on has no code there.
    const QString caption = QStringLiteral("پايگاه داده اصلي كلوپا");
    const QByteArray bytes =
        "[DataBaseList]\r\nFDBNameStr=" + platform::toWindows1256(caption) + ";\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.ini"));
    // The bytes carry no mark of their encoding, so the loader has to tell it from the bytes
    // themselves.
    writeBytes(path, bytes);

    IniFile ini(path);
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Windows1256);
    EXPECT_EQ(ini.readString(QStringLiteral("DataBaseList"), QStringLiteral("FDBNameStr")),
              caption + u';');

    // The new value is plain ASCII and fits the old encoding, so the caption's bytes must be the
    // same after saving.
    ASSERT_TRUE(ini.setValue(QStringLiteral("DataBaseList"), QStringLiteral("EDBNameStr"),
                             QStringLiteral("db;")));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readBytes(path), QByteArray("[DataBaseList]\r\nFDBNameStr=") +
                                   platform::toWindows1256(caption) + ";\r\nEDBNameStr=db;\r\n");

    // A character Windows-1256 lacks turns the file into UTF-8 rather than losing it.
    ASSERT_TRUE(
        ini.setValue(QStringLiteral("DataBaseList"), QStringLiteral("X"), QStringLiteral("ی€✓")));
    ASSERT_TRUE(ini.save());
    IniFile reread(path);
    EXPECT_EQ(reread.encoding(), IniFile::Encoding::Utf8);
    // The caption was not touched, but it must have been converted along with the file, or it
    // would no longer read back.
    EXPECT_EQ(reread.readString(QStringLiteral("DataBaseList"), QStringLiteral("FDBNameStr")),
              caption + u';');
    EXPECT_EQ(reread.readString(QStringLiteral("DataBaseList"), QStringLiteral("X")),
              QStringLiteral("ی€✓"));
}

TEST(IniFile, InvisibleCharactersAreNotDroppedFromAWindows1256File)
{
    // Neither U+FEFF nor U+200B has a Windows-1256 code. If the conversion dropped them without
    // notice, the value would come back as "abc".
    const QString value = QStringLiteral("a\uFEFFb\u200Bc");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.ini"));
    // One letter outside ASCII settles the encoding; pure ASCII bytes are the same in both.
    writeBytes(path, "[S]\r\nK=" + platform::toWindows1256(u"پ") + "\r\n");
    IniFile ini(path);
    ASSERT_EQ(ini.encoding(), IniFile::Encoding::Windows1256);
    ASSERT_TRUE(ini.setValue(QStringLiteral("S"), QStringLiteral("V"), value));
    ASSERT_TRUE(ini.save());
    IniFile reread(path);
    EXPECT_EQ(reread.readString(QStringLiteral("S"), QStringLiteral("V")), value);
    EXPECT_EQ(reread.readString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("پ"));
}

TEST(IniFile, Utf8WithBomAndMissingFile)
{
    // The mark at the front must not become part of the first header, or section S would not be
    // found. It is written out again, along with the bare \n line ends.
    IniFile bom = parsed("\xEF\xBB\xBF[S]\nk=\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n");
    EXPECT_EQ(bom.encoding(), IniFile::Encoding::Utf8);
    EXPECT_EQ(bom.readString(QStringLiteral("s"), QStringLiteral("K")), QStringLiteral("سلام"));
    EXPECT_TRUE(bom.toBytes().startsWith("\xEF\xBB\xBF[S]\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/new.ini"));
    IniFile fresh;
    // Loading a file that does not exist succeeds with no sections and keeps the path for save,
    // which also makes the missing directory "sub".
    EXPECT_TRUE(fresh.load(path));
    EXPECT_TRUE(fresh.sections().isEmpty());
    ASSERT_TRUE(fresh.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(readBytes(path), QByteArray("[S]\nk=v\n"));
}
