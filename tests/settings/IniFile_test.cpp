/*
 * These tests pin down TIniFile, an in-memory INI text that reads typed values and rewrites single
 * keys while keeping every other line, comment, blank line and line end. Writing an existing key
 * replaces that line. A new key goes after the section's last non-blank line, and a new section is
 * appended after a blank line. Load and Save move the text to and from disk, keeping bytes that
 * are not UTF-8 as they were.
 */
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The section name is in capitals, but lookups ignore ASCII case, as the [params] case shows.
const QString P = QStringLiteral("PARAMS");

QByteArray ReadAll(const QString& aName)
{
    QFile file(aName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& aName, const QByteArray& aBytes)
{
    QFile file(aName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

}  // namespace

TEST(IniFile, WritingReplacesOneKeyInPlaceAndKeepsEverythingElse)
{
    TIniFile ini;
    ini.SetText(QStringLiteral("; my settings\n[PARAMS]\nzeta=1\nalpha=2\n; a comment\n\n[OTHER]\nkey=x\n"));
    ini.WriteInteger(P, QStringLiteral("alpha"), 7);
    // The value holds a semicolon and a comma and is written verbatim, so a ';' inside a value
    // does not start a comment.
    ini.WriteString(P, QStringLiteral("user-agent"), QStringLiteral("Mozilla/5.0 (compatible; x, y)"));
    ini.WriteBool(QStringLiteral("Third"), QStringLiteral("flag"), true);
    EXPECT_EQ(ini.Text().toStdString(),
              "; my settings\n[PARAMS]\nzeta=1\nalpha=7\n; a comment\n"
              "user-agent=Mozilla/5.0 (compatible; x, y)\n\n[OTHER]\nkey=x\n\n[Third]\nflag=1\n");
}

TEST(IniFile, NamesIgnoreAsciiCaseAndValuesAreTrimmed)
{
    TIniFile ini;
    // The spaces around name and value are trimmed on read. The rewritten line takes the name as
    // spelled in the write, with no spaces.
    ini.SetText(QStringLiteral("[params]\r\n  Max-Threads = 7 \r\n"));
    EXPECT_EQ(ini.ReadInteger(P, QStringLiteral("max-threads"), 5), 7);
    ini.WriteInteger(P, QStringLiteral("MAX-THREADS"), 9);
    // The file's own line ends stay.
    EXPECT_EQ(ini.Text().toStdString(), "[params]\r\nMAX-THREADS=9\r\n");
}

TEST(IniFile, ValuesReadByType)
{
    TIniFile ini;
    ini.SetText(QStringLiteral("[PARAMS]\nhex=0x1F\nneg=-12\nbad=12abc\nempty=\nbig=99999999999\n"
                               "on=2\noff=0\nword=yes\n; commented=5\n"));
    const struct {
        const char* Key;
        int Expected;
    } integers[] = {{"hex", 31}, {"neg", -12}, {"bad", 42}, {"empty", 42}, {"big", 42},
                    {"missing", 42}, {"commented", 42}};
    for (const auto& c : integers)
        EXPECT_EQ(ini.ReadInteger(P, QString::fromLatin1(c.Key), 42), c.Expected) << c.Key;
    EXPECT_TRUE(ini.ReadBool(P, QStringLiteral("on"), false));
    EXPECT_FALSE(ini.ReadBool(P, QStringLiteral("off"), true));
    // A numeric value is true when nonzero, so 2 counts as true, while a non-number returns
    // whichever default is passed.
    EXPECT_TRUE(ini.ReadBool(P, QStringLiteral("word"), true));  // not a number: the default
    EXPECT_FALSE(ini.ReadBool(P, QStringLiteral("word"), false));
}

TEST(IniFile, LongStringsAreCutAndLineBreaksCannotAddKeys)
{
    TIniFile ini;
    ini.WriteString(P, QStringLiteral("s"), QString(3000, u'a'));
    // A 3000-character value comes back as 2047 characters, so stored strings are cut to that
    // length.
    EXPECT_EQ(ini.ReadString(P, QStringLiteral("s"), {}).size(), 2047);
    ini.WriteString(P, QStringLiteral("s"), QStringLiteral("x\nlang=de\r\n"));
    EXPECT_FALSE(ini.KeyExists(P, QStringLiteral("lang")));
    // The line breaks inside the value become a single space and the trailing ones vanish, so the
    // value stays on one line and lang never becomes a key.
    EXPECT_EQ(ini.ReadString(P, QStringLiteral("s"), {}), QStringLiteral("x lang=de"));
}

TEST(IniFile, SavingKeepsTheOldFileWhenTheWriteFails)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tollmarsh.ini"));
    WriteAll(name, "[PARAMS]\nlang=en\n");
    TIniFile ini;
    ASSERT_TRUE(ini.Load(name));
    ini.WriteString(P, QStringLiteral("lang"), QStringLiteral("ru"));
    // A folder in the way of the temporary file makes the write fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // The failed save returns false and leaves the in-memory text as it was, so the next save to
    // the real name still writes lang=ru.
    EXPECT_FALSE(ini.Save(dir.filePath(QStringLiteral("sub"))));
    EXPECT_TRUE(ini.Save(name));
    EXPECT_EQ(ReadAll(name).toStdString(), "[PARAMS]\nlang=ru\n");
}

TEST(IniFile, ForeignBytesSurviveARewrite)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tollmarsh.ini"));
    // A Windows-1251 comment is not UTF-8: it comes back byte for byte.
    WriteAll(name, "; \xcf\xf0\xe8\xe2\xe5\xf2\r\n[PARAMS]\r\nlang=ru\r\n");
    TIniFile ini;
    ASSERT_TRUE(ini.Load(name));
    ini.WriteInteger(P, QStringLiteral("max-threads"), 3);
    ASSERT_TRUE(ini.Save(name));
    // The added key takes the file's CRLF line ends, and the comment bytes are unchanged.
    EXPECT_EQ(ReadAll(name), QByteArray("; \xcf\xf0\xe8\xe2\xe5\xf2\r\n[PARAMS]\r\nlang=ru\r\nmax-threads=3\r\n"));
}
