/*
 * Maps the [PARAMS] section of the settings file to typed values and back. ReadStoredSettings
 * loads a TIniFile and reads each key, falling back to the struct's own default. SettingsToWrite
 * turns the changed marks into an ordered key and value list, which WriteSettings applies to a
 * freshly loaded file before saving it. Booleans are stored as "1" or "0", and the header list as
 * one compact JSON array. The remaining helpers parse and format the tester's window size, pick
 * the language row and rule-set index at start, and choose the text shown on a second start.
 */
#include "AppSettings.h"
#include "ExportChoice.h"

#include "IniFile.h"
#include "OptionTables.h"
#include "core/TextUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace {

// The one section that every key here is read from and written to; TIniFile matches its name
// ignoring ASCII case.
const QString Section = QString::fromLatin1(SettingsSection);

// The form that TIniFile::ReadBool reads back: "0" is false and any other integer is true.
QString Bool(bool aValue)
{
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

// The header list on one line of the settings file: a JSON array of strings.
QString HeadersText(const QStringList& aHeaders)
{
    // Example: {"X-A: 1"} gives ["X-A: 1"], and an empty list gives [], which reads back as no
    // headers.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(aHeaders)).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array, including the empty text of a missing key, gives no headers;
// non-string entries are dropped, so [1,"X: y"] gives only "X: y".
QStringList HeadersFromText(const QString& aText)
{
    QStringList headers;
    for (const QJsonValue& value : QJsonDocument::fromJson(aText.toUtf8()).array())
        if (value.isString())
            headers << value.toString();
    return headers;
}

}  // namespace

TStoredSettings ReadStoredSettings(const QString& sFileName)
{
    TStoredSettings s;
    TIniFile ini;
    // A missing file loads as empty text, so every key below keeps its default; a file that exists
    // but cannot be read also returns all defaults.
    if (!ini.Load(sFileName))
        return s;
    s.Lang = ini.ReadString(Section, QStringLiteral("lang"), s.Lang);
    s.MaxThreads = ini.ReadInteger(Section, QStringLiteral("max-threads"), s.MaxThreads);
    s.ReqPreDelay = ini.ReadInteger(Section, QStringLiteral("req-predelay"), s.ReqPreDelay);
    s.ImportNoClear = ini.ReadBool(Section, QStringLiteral("import-no-clear"), s.ImportNoClear);
    s.UserAgentRow = ini.ReadInteger(Section, QStringLiteral("user-agent"), s.UserAgentRow);
    s.CustomUserAgent = ini.ReadString(Section, QStringLiteral("custom-user-agent"), s.CustomUserAgent);
    s.ClearWithoutResult =
        ini.ReadBool(Section, QStringLiteral("clear-without-result"), s.ClearWithoutResult);
    s.RuleSetNdx = ini.ReadInteger(Section, QStringLiteral("ruleset-ndx"), s.RuleSetNdx);
    s.ProxyTestURL = ini.ReadString(Section, QStringLiteral("proxy-test-url"), s.ProxyTestURL);
    s.UseProxies = ini.ReadBool(Section, QStringLiteral("use-proxies"), s.UseProxies);
    s.UniqueResults = ini.ReadBool(Section, QStringLiteral("unique-results"), s.UniqueResults);
    s.Retries = ini.ReadInteger(Section, QStringLiteral("retries"), s.Retries);
    s.ObeyRobots = ini.ReadBool(Section, QStringLiteral("obey-robots"), s.ObeyRobots);
    // Read with an empty default rather than a stored one, so a missing key gives an empty header
    // list.
    s.RequestHeaders = HeadersFromText(ini.ReadString(Section, QStringLiteral("request-headers"), QString()));
    s.CookieFile = ini.ReadString(Section, QStringLiteral("cookie-file"), s.CookieFile);
    s.ReasonColumn = ini.ReadBool(Section, QStringLiteral("reason-column"), s.ReasonColumn);
    s.TesterSize = ini.ReadString(Section, QString::fromLatin1(TesterSizeKey), s.TesterSize);
    s.ExportFormat = ini.ReadString(Section, QString::fromLatin1(ExportFormatKey), s.ExportFormat);
    s.ExportEncoding = ini.ReadString(Section, QString::fromLatin1(ExportEncodingKey), s.ExportEncoding);

    s.KeepPages = ini.ReadBool(Section, QStringLiteral("keep-pages"), s.KeepPages);

    s.Render = ini.ReadBool(Section, QStringLiteral("render"), s.Render);
    s.RenderWaitMs = ini.ReadInteger(Section, QStringLiteral("render-wait"), s.RenderWaitMs);
    s.RenderSelector = ini.ReadString(Section, QStringLiteral("render-selector"), s.RenderSelector);
    s.RenderImages = ini.ReadBool(Section, QStringLiteral("render-images"), s.RenderImages);
    return s;
}

TWindowSize ParseWindowSize(const QString& aText)
{
    TWindowSize size;
    // simplified() collapses runs of blanks, so " 1280x860   max " splits into exactly two words.
    const QStringList words = aText.simplified().split(u' ', Qt::SkipEmptyParts);
    // Only one size word, optionally followed by exactly "max", is accepted; "1280x860 min" and "1
    // 2 3" both stay unknown.
    if (words.isEmpty() || words.size() > 2 || (words.size() == 2 && words[1] != u"max"))
        return size;
    const QStringList sides = words[0].split(u'x');
    bool wide = false, high = false;
    // The word must split into exactly two parts; "1280x860x2" leaves both flags false, so the
    // size is unknown.
    if (sides.size() == 2) {
        size.Width = sides[0].toInt(&wide);
        size.Height = sides[1].toInt(&high);
    }
    // a window smaller than a few controls or larger than any screen is no size to restore
    constexpr int kLeast = 200, kMost = 20000;
    // Example: "150x900" parses both numbers, but 150 < 200 makes Known false, although Width and
    // Height still hold 150 and 900.
    size.Known = wide && high && size.Width >= kLeast && size.Height >= kLeast && size.Width <= kMost &&
                 size.Height <= kMost;
    // "max" counts only for a known size.
    size.Maximized = size.Known && words.size() == 2;
    return size;
}

QString WindowSizeText(const TWindowSize& aSize)
{
    // An unknown size gives empty text, which ParseWindowSize reads back as unknown.
    if (!aSize.Known)
        return QString();
    return QStringLiteral("%1x%2").arg(aSize.Width).arg(aSize.Height) +
           (aSize.Maximized ? QStringLiteral(" max") : QString());
}

TSettingWrites SettingsToWrite(const TOptionValues& v, const TChangedMarks& aMarks, int aRuleSetNdx)
{
    TSettingWrites writes;
    // Only marked options are written, so the file keeps its stored value for every control left
    // unchanged.
    const auto add = [&](TOption aOption, const char* aKey, const QString& aValue) {
        if (aMarks.IsSet(aOption))
            writes.append({QString::fromLatin1(aKey), aValue});
    };
    add(TOption::MaxThreads, "max-threads", QString::number(v.MaxThreads));
    add(TOption::PreDelay, "req-predelay", QString::number(v.PreDelay));
    add(TOption::UserAgent, "user-agent", QString::number(v.UserAgentRow));
    // The custom text is written only while its field can be edited.
    if (v.CustomUserAgentEnabled)
        add(TOption::CustomUserAgent, "custom-user-agent", v.CustomUserAgent);
    add(TOption::Lang, "lang", v.LangCode);
    add(TOption::ImportNoClear, "import-no-clear", Bool(v.ImportNoClear));
    add(TOption::ClearWithoutResult, "clear-without-result", Bool(v.ClearWithoutResult));
    add(TOption::UseProxies, "use-proxies", Bool(v.UseProxies));
    add(TOption::UniqueResults, "unique-results", Bool(v.UniqueResults));
    add(TOption::Retries, "retries", QString::number(v.Retries));
    add(TOption::ObeyRobots, "obey-robots", Bool(v.ObeyRobots));
    add(TOption::RequestHeaders, "request-headers", HeadersText(v.RequestHeaders));
    add(TOption::CookieFile, "cookie-file", v.CookieFile);
    add(TOption::ReasonColumn, "reason-column", Bool(v.ReasonColumn));
    add(TOption::KeepPages, "keep-pages", Bool(v.KeepPages));

    add(TOption::Render, "render", Bool(v.Render));
    add(TOption::RenderWait, "render-wait", QString::number(v.RenderWaitMs));
    add(TOption::RenderSelector, "render-selector", v.RenderSelector);
    add(TOption::RenderImages, "render-images", Bool(v.RenderImages));
    // Appended last and regardless of any mark. Example: with only Retries marked and index 3, the
    // result is [("retries","2"),("ruleset-ndx","3")].
    writes.append({QStringLiteral("ruleset-ndx"), QString::number(aRuleSetNdx)});
    return writes;
}

bool WriteSettings(const QString& sFileName, const TSettingWrites& aWrites)
{
    TIniFile ini;
    // A missing file loads as empty, so the keys then go into a new [PARAMS] section and Save
    // creates the file.
    if (!ini.Load(sFileName))
        return false;  // never replace a file that could not be read
    // Each pair replaces its key's line in place, or adds the key to the section, in list order.
    for (const auto& [key, value] : aWrites)
        ini.WriteString(Section, key, value);
    return ini.Save(sFileName);
}

int ChooseLanguageRow(const QString& sLang, int aSystemLanguageId)
{
    // The stored code is matched with ASCII case folding, so "EN" selects the "en" row; an empty
    // code goes straight to the system-id search.
    if (!sLang.isEmpty())
        for (int row = 0; row < LanguageRowCount; ++row)
            if (SameTextASCII(QString::fromLatin1(LanguageRow(row).code), sLang))
                return row;
    // The first row whose id is the system's or 0 wins, so rows with a specific id must come
    // before the id-0 row. Example: 0x0419 gives row 0, and 0x0409 gives row 1.
    for (int row = 0; row < LanguageRowCount; ++row) {
        const int id = LanguageRow(row).languageId;
        if (id == aSystemLanguageId || id == 0)
            return row;
    }
    return 0;
}

// 0x0409 matches no row's id, so ChooseLanguageRow falls through to the row whose id is 0.
int SystemLanguageId()
{
    // Only Russian has a row of its own; every other language takes the row of id 0.
    return QLocale::system().language() == QLocale::Russian ? 0x0419 : 0x0409;
}

int ChooseRuleSetIndex(int aStoredNdx, int aSetCount)
{
    // Example: stored index 5 with 3 sets gives 0, stored 2 gives 2, and 0 sets gives -1 whatever
    // was stored.
    if (aSetCount <= 0)
        return -1;
    return aStoredNdx < 0 || aStoredNdx >= aSetCount ? 0 : aStoredNdx;
}

TAlreadyRunningMessage AlreadyRunningMessage(const QString& sSettingsFileName)
{
    TIniFile ini;
    // "ru" stays when the file cannot be loaded or has no "lang" key.
    QString lang = QStringLiteral("ru");
    if (ini.Load(sSettingsFileName))
        lang = ini.ReadString(Section, QStringLiteral("lang"), lang);
    // The comparison is exact, so "RU" or "en" both give the English box.
    if (lang == QLatin1String("ru"))
        return {QString::fromUtf8("Программа уже запущена"), QString::fromUtf8("Предупреждение"), true};
    return {QStringLiteral("Program already started!"), QStringLiteral("Warning"), false};
}
