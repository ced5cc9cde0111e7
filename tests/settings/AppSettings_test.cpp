/*
 * These tests pin down the settings layer. ReadStoredSettings turns an INI file's PARAMS section
 * into a TStoredSettings, using defaults for keys that are missing or unreadable. SettingsToWrite
 * turns the options page values and their change marks into an ordered list of key/value pairs,
 * and WriteSettings merges that list into a file without touching its other lines. Smaller helpers
 * choose the language row and rule set index, and print and parse the tester window size.
 * TSingleInstance keeps a lock file per folder, and ShowAlreadyRunning reports a refused start
 * through a recording dialog in the stored language.
 */
#include "RecordingDialogs.h"
#include "settings/AppSettings.h"
#include "settings/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from this helper only, so a failed open records a failure while the calling
// test goes on.
void WriteAll(const QString& aName, const QByteArray& aBytes)
{
    QFile file(aName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

// A missing or unreadable file gives an empty array, so comparisons against expected text fail
// instead of reading stale data.
QByteArray ReadAll(const QString& aName)
{
    QFile file(aName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(AppSettings, MissingFileOrKeysGiveTheDefaults)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tollmarsh.ini"));
    // The loop runs twice, first with no file at all (empty text skips the write), then with a
    // file whose only key is not a number. Both must give the same defaults, so max-threads=abc
    // falls back to 5 just as a missing key does.
    for (const QByteArray& text : {QByteArray(), QByteArray("[PARAMS]\nmax-threads=abc\n")}) {
        if (!text.isEmpty())
            WriteAll(name, text);
        const TStoredSettings s = ReadStoredSettings(name);
        EXPECT_EQ(s.Lang, QString());
        EXPECT_EQ(s.MaxThreads, 5);
        EXPECT_EQ(s.ReqPreDelay, 100);
        EXPECT_EQ(s.UserAgentRow, 0);
        EXPECT_EQ(s.RuleSetNdx, 0);
        EXPECT_EQ(s.ProxyTestURL, QString::fromLatin1(DefaultProxyTestURL));
        EXPECT_TRUE(s.UniqueResults);
        EXPECT_FALSE(s.UseProxies || s.ImportNoClear || s.ClearWithoutResult);
    }
}

TEST(AppSettings, StoredValuesAreRead)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tollmarsh.ini"));
    // These values cover parser edge cases. 0x8 reads as 8, import-no-clear=5 counts as true,
    // ruleset-ndx keeps its negative value, and tester-size comes back as raw text, unparsed.
    WriteAll(name, "[PARAMS]\nlang=EN\nmax-threads=0x8\nreq-predelay=2500\nimport-no-clear=5\n"
                   "user-agent=16\ncustom-user-agent=My Bot/1\nclear-without-result=1\nruleset-ndx=-1\n"
                   "proxy-test-url=http://127.0.0.1:1/\nuse-proxies=1\nunique-results=0\ntester-size=1000x700 max\n");
    const TStoredSettings s = ReadStoredSettings(name);
    EXPECT_EQ(s.Lang, QStringLiteral("EN"));
    EXPECT_EQ(s.MaxThreads, 8);
    EXPECT_EQ(s.ReqPreDelay, 2500);
    EXPECT_TRUE(s.ImportNoClear);
    EXPECT_EQ(s.UserAgentRow, 16);
    EXPECT_EQ(s.CustomUserAgent, QStringLiteral("My Bot/1"));
    EXPECT_TRUE(s.ClearWithoutResult);
    EXPECT_EQ(s.RuleSetNdx, -1);
    EXPECT_EQ(s.ProxyTestURL, QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_TRUE(s.UseProxies);
    EXPECT_FALSE(s.UniqueResults);
    EXPECT_EQ(s.TesterSize, QStringLiteral("1000x700 max"));
}

// The rule tester's size: read back as written; anything else is no size.
TEST(AppSettings, TheTestersSizeTextReadsBackAndRefusesNonsense)
{
    // Each size is printed, then parsed back, and width, height and the maximized flag must all
    // survive, with and without the flag.
    for (const TWindowSize size : {TWindowSize{true, 1000, 700, false}, TWindowSize{true, 1920, 1040, true}})
    {
        const TWindowSize back = ParseWindowSize(WindowSizeText(size));
        EXPECT_TRUE(back.Known);
        EXPECT_EQ(back.Width, size.Width);
        EXPECT_EQ(back.Height, size.Height);
        EXPECT_EQ(back.Maximized, size.Maximized);
    }
    // A maximized size gets " max" after WIDTHxHEIGHT, and a default-constructed size is unknown
    // and prints as an empty string.
    EXPECT_EQ(WindowSizeText(TWindowSize{true, 900, 600, true}), "900x600 max");
    EXPECT_EQ(WindowSizeText(TWindowSize{}), QString());
    // The refused texts include a missing part, a word other than max, trailing words, a sign and
    // exponent notation. They also include sizes out of range at both ends: 50x50 is too small and
    // 99999x600 too large.
    for (const char* text : {"", "900", "900x", "x600", "900x600 min", "50x50", "900x600 max more", "-900x600",
                             "99999x600", "9e2x600"})
        EXPECT_FALSE(ParseWindowSize(QString::fromLatin1(text)).Known) << text;
}

TEST(AppSettings, CloseWritesTheMarkedSettingsInOrderThenTheRuleSetIndex)
{
    TOptionValues v;
    v.MaxThreads = 10;
    v.PreDelay = 2000;
    v.UserAgentRow = 16;
    v.CustomUserAgent = QStringLiteral("CustomBot/1.2");
    v.CustomUserAgentEnabled = true;
    v.LangCode = QStringLiteral("en");
    v.UseProxies = true;
    TChangedMarks all;
    // Marking every option makes SettingsToWrite emit every key. The expected string fixes their
    // order, which ends with ruleset-ndx.
    for (int i = 0; i < int(TOption::Count); ++i)
        all.Set(TOption(i));
    // Joins the pairs as key=value separated by spaces, so a whole write list, order included,
    // compares as one string.
    const auto keys = [](const TSettingWrites& aWrites) {
        QStringList list;
        for (const auto& [key, value] : aWrites)
            list.append(key + u'=' + value);
        return list.join(u' ').toStdString();
    };
    // Fields left unset come from TOptionValues defaults, for example retries=2, keep-pages=1,
    // render-wait=500 and request-headers=[] as an empty JSON array.
    EXPECT_EQ(keys(SettingsToWrite(v, all, 2)),
              "max-threads=10 req-predelay=2000 user-agent=16 custom-user-agent=CustomBot/1.2 lang=en "
              "import-no-clear=0 clear-without-result=0 use-proxies=1 unique-results=1 "
              "retries=2 obey-robots=0 request-headers=[] cookie-file= reason-column=0 keep-pages=1 "
              "render=0 render-wait=500 render-selector= render-images=0 ruleset-ndx=2");
    // With no marks, only the rule set index is written; it is written on every call.
    EXPECT_EQ(keys(SettingsToWrite(v, TChangedMarks(), -1)), "ruleset-ndx=-1");
    // The custom text only while its field is enabled.
    v.CustomUserAgentEnabled = false;
    TChangedMarks some;
    some.Set(TOption::UserAgent);
    some.Set(TOption::CustomUserAgent);
    // custom-user-agent is left out even though it is marked, while the marked user-agent row is
    // still written.
    EXPECT_EQ(keys(SettingsToWrite(v, some, 0)), "user-agent=16 ruleset-ndx=0");
}

TEST(AppSettings, WritingKeepsTheOtherLinesOfTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tollmarsh.ini"));
    // The file has a leading comment, CRLF line ends, an unrelated key and a second section. The
    // result shows max-threads replaced in place and ruleset-ndx appended at the end of PARAMS,
    // before [Other], with CRLF on the new line.
    WriteAll(name, "; mine\r\n[PARAMS]\r\nproxy-test-url=http://x/\r\nmax-threads=50\r\n[Other]\r\na=b\r\n");
    ASSERT_TRUE(WriteSettings(name, {{QStringLiteral("max-threads"), QStringLiteral("10")},
                                     {QStringLiteral("ruleset-ndx"), QStringLiteral("-1")}}));
    EXPECT_EQ(ReadAll(name).toStdString(),
              "; mine\r\n[PARAMS]\r\nproxy-test-url=http://x/\r\nmax-threads=10\r\nruleset-ndx=-1\r\n"
              "[Other]\r\na=b\r\n");
    // A missing file is created.
    const QString fresh = dir.filePath(QStringLiteral("new.ini"));
    ASSERT_TRUE(WriteSettings(fresh, {{QStringLiteral("ruleset-ndx"), QStringLiteral("-1")}}));
    // A file created from nothing gets its own [PARAMS] header and plain LF line ends.
    EXPECT_EQ(ReadAll(fresh).toStdString(), "[PARAMS]\nruleset-ndx=-1\n");
}

// The fetching options: defaults keep the old behaviour, and what the options
// page writes (headers as a JSON array on one line) reads back the same.
TEST(AppSettings, FetchingOptionsRoundTrip)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tollmarsh.ini"));
    // Nothing has been written at this path yet, so this read gives the defaults.
    const TStoredSettings defaults = ReadStoredSettings(name);
    EXPECT_EQ(defaults.Retries, 2);
    EXPECT_FALSE(defaults.ObeyRobots || defaults.ReasonColumn || defaults.Render || defaults.RenderImages);
    EXPECT_EQ(defaults.RenderWaitMs, 500);
    EXPECT_TRUE(defaults.KeepPages);  // a window run keeps its pages unless told not to
    EXPECT_TRUE(defaults.RequestHeaders.isEmpty());
    EXPECT_TRUE(defaults.CookieFile.isEmpty());

    TOptionValues v;
    v.Retries = 5;
    v.ObeyRobots = true;
    // Headers carry quotes, equals signs, commas and non-ASCII text, and the cookie path a
    // semicolon, so the round trip must keep such characters intact.
    v.RequestHeaders = QStringList{QStringLiteral("Accept-Language: ru-RU, en;q=0.5"),
                                   QStringLiteral("Authorization: Bearer \"x\" = y"),
                                   QStringLiteral("X-Name: значение")};
    v.CookieFile = QStringLiteral("/home/u/куки; cookies.txt");
    v.ReasonColumn = true;
    v.KeepPages = false;
    v.Render = true;
    v.RenderWaitMs = 1500;
    v.RenderSelector = QStringLiteral("ul.items > li[data-id=\"1\"], .price");
    v.RenderImages = true;
    TChangedMarks marks;
    for (TOption option : {TOption::Retries, TOption::ObeyRobots, TOption::RequestHeaders, TOption::CookieFile,
                           TOption::ReasonColumn, TOption::KeepPages, TOption::Render, TOption::RenderWait,
                           TOption::RenderSelector, TOption::RenderImages})
        marks.Set(option);
    const TSettingWrites writes = SettingsToWrite(v, marks, 0);
    ASSERT_TRUE(WriteSettings(name, writes));
    // Checks that each value stays on one line: one newline per written key, plus one for the
    // [PARAMS] header.
    EXPECT_EQ(ReadAll(name).count('\n'), qsizetype(writes.size()) + 1);  // one line per key
    const TStoredSettings s = ReadStoredSettings(name);
    EXPECT_EQ(s.Retries, 5);
    EXPECT_TRUE(s.ObeyRobots);
    EXPECT_EQ(s.RequestHeaders, v.RequestHeaders);
    EXPECT_EQ(s.CookieFile, v.CookieFile);
    EXPECT_TRUE(s.ReasonColumn);
    EXPECT_FALSE(s.KeepPages);
    EXPECT_TRUE(s.Render);
    EXPECT_EQ(s.RenderWaitMs, 1500);
    EXPECT_EQ(s.RenderSelector, v.RenderSelector);
    EXPECT_TRUE(s.RenderImages);

    // A value that is not a JSON array of strings gives no headers.
    WriteAll(name, "[PARAMS]\nrequest-headers=Accept: x\n");
    // Plain header text that is not JSON is dropped entirely rather than read as one header.
    EXPECT_TRUE(ReadStoredSettings(name).RequestHeaders.isEmpty());
}

TEST(AppSettings, LanguageRowByCodeThenBySystemLanguage)
{
    const struct {
        const char* Lang;
        int SystemId;
        int Row;
    } cases[] = {
        {"", 0x0419, 0}, {"", 0x0409, 1}, {"", 0x0407, 1}, {"EN", 0x0419, 1},
        {"ru", 0x0409, 0}, {"de", 0x0419, 0}, {"de", 0x0409, 1},
    };
    // A stored code picks its row directly, and "EN" in capitals gives row 1 whatever the system.
    // An empty or unknown code such as "de" falls back to the system language, where one system id
    // gives row 0 and the others give row 1.
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLanguageRow(QString::fromLatin1(c.Lang), c.SystemId), c.Row)
            << c.Lang << " " << c.SystemId;
}

TEST(AppSettings, RuleSetIndexFallsBackToTheFirstSet)
{
    // A stored index is kept only within 0..count-1. Index 3 of 3 sets, or -1, falls back to 0,
    // and with no sets at all the result is -1.
    EXPECT_EQ(ChooseRuleSetIndex(2, 3), 2);
    EXPECT_EQ(ChooseRuleSetIndex(3, 3), 0);
    EXPECT_EQ(ChooseRuleSetIndex(-1, 3), 0);
    EXPECT_EQ(ChooseRuleSetIndex(0, 0), -1);
}

TEST(SingleInstance, ASecondInstanceIsRefusedAndAStaleLockTakenOver)
{
    // The second object must fail while the first holds the lock. Leaving the block destroys both,
    // which frees the lock so a new object can take it.
    QTemporaryDir dir;
    {
        TSingleInstance first(dir.path());
        ASSERT_TRUE(first.TryAcquire());
        TSingleInstance second(dir.path());
        EXPECT_FALSE(second.TryAcquire());
    }
    TSingleInstance again(dir.path());
    ASSERT_TRUE(again.TryAcquire());
    const QString lockName = again.LockFileName();

    // A crashed instance leaves its lock file behind, naming a process that is gone.
    QTemporaryDir other;
    TSingleInstance probe(other.path());
    // The lock text names a process taken as gone, so TryAcquire must treat the lock as stale and
    // take it. The last check shows that lock file names differ per folder.
    WriteAll(probe.LockFileName(), "999999999\ntollmarsh\n\n");
    EXPECT_TRUE(probe.TryAcquire());
    EXPECT_NE(lockName, probe.LockFileName());
}

TEST(SingleInstance, TheRefusalSpeaksTheStoredLanguage)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tollmarsh.ini"));
    const struct {
        const char* File;  // none: no settings file
        const char* Text;
    } cases[] = {
        {nullptr, "Программа уже запущена"},
        {"[PARAMS]\nlang=ru\n", "Программа уже запущена"},
        {"[PARAMS]\nmax-threads=3\n", "Программа уже запущена"},
        {"[PARAMS]\nlang=en\n", "Program already started!"},
        {"[PARAMS]\nlang=RU\n", "Program already started!"},  // compared exactly
    };
    // The file is removed first so one case's settings cannot leak into the next. The table shows
    // Russian when the file or the lang key is missing or lang is exactly ru, and English for any
    // other lang value.
    for (const auto& c : cases) {
        QFile::remove(name);
        if (c.File)
            WriteAll(name, c.File);
        TRecordingDialogs dialogs;
        ShowAlreadyRunning(dialogs, name);
        ASSERT_EQ(dialogs.Calls.size(), 1u);
        EXPECT_EQ(dialogs.Calls[0].Kind, TRecordingDialogs::TKind::Warning);
        EXPECT_EQ(dialogs.Calls[0].Text.toStdString(), c.Text) << (c.File ? c.File : "(none)");
        // The title must match the language of the shown text. English text starts with P, so its
        // title is Warning; otherwise the title is the Russian one.
        EXPECT_EQ(AlreadyRunningMessage(name).Title.toStdString(),
                  dialogs.Calls[0].Text.startsWith(u'P') ? "Warning" : "Предупреждение");
    }
}
