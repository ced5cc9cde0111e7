/*
 * Implements the query command, which applies one extraction rule to one page and prints the
 * values it finds. The rule comes either from --rule or from --type, --query, --attr and
 * --extract. The page comes from exactly one of --file, standard input, a plain fetch of --url, or
 * a browser render of --url. Every option combination and the rule's own validity are checked
 * before any page is read or fetched. The analysis runs through AnalyseInHelper with one rule, and
 * its values are printed one per line or as a single JSON array. Usage problems give ecUsage; a
 * failed fetch, render or rule application gives ecFailed.
 */
#include "cli/QueryCommand.h"

#include "analysis/AnalysisBudget.h"
#include "analysis/PageAnalysis.h"
#include "cli/CliArgs.h"
#include "cli/CliLanguage.h"
#include "cli/FetchOptions.h"
#include "cli/RuleText.h"
#include "cli/check/CheckOptions.h"
#include "core/TextUtil.h"
#include "core/Translate.h"
#include "sandbox/IsolatedAnalysis.h"
#include "net/CurlSession.h"
#include "net/DocumentFetch.h"
#include "render/SinglePageRender.h"
#include "render/BrowserProcess.h"
#include "sandbox/HelperLimits.h"
#include "net/RequestOptions.h"
#include "settings/OptionTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The fourth field is set only for --header, which the help calls repeatable and the code reads
// with Values rather than Value.
const std::vector<TCliOption> kOptions = {
    {"type", "TYPE", "query language: xpath, xquery, css, regex or template"},
    {"query", "TEXT", "the query, selector, regular expression or template"},
    {"attr", "NAME", "attribute to take instead of the element (xpath, xquery, css)"},
    {"extract", "MODE", "text (default), outer or inner HTML of each match, or any;\n"
                        "a regular expression always takes its whole match"},
    {"unique", nullptr, "drop values that repeat, letter case ignored (default)"},
    {"all", nullptr, "keep repeated values"},
    {"rule", "RULE", "the rule in the form of check --rule instead of --type, --query,\n"
                     "--attr and --extract: TYPE[,extract=MODE][,attr=NAME]:QUERY"},
    {"file", "PAGE", "read the page's bytes from this file"},
    {"stdin", nullptr, "read the page's bytes from standard input"},
    {"url", "ADDRESS", "fetch the page as a run and the rule tester do: redirects followed,\n"
                       "no proxy, the page decoded by the charset of its Content-Type header\n"
                       "too; a status other than 200 is an error (exit 1); the limits of a\n"
                       "run's request (see the end of this help)"},
    {"header", "'NAME: VALUE'", "with --url: an extra request header, repeatable", true},
    {"cookies", "FILE", "with --url: cookies to send, from a cookies.txt file"},
    {"render", nullptr, "with --url: load the page in headless Chromium (package chromium),\n"
                        "run its scripts and query the page as the browser built it, as\n"
                        "check --render does (network quiet for 500 ms after the load event)"},
    {"user-agent", "ROW|TEXT", "with --url: a row of the User-Agent table of \"check --help\",\n"
                               "or the text itself (default row 0; an empty text sends none)"},
    {"lang", "ru|en", "language of the translated messages (default as for check)"},
    {"json", nullptr, "print one JSON array of strings instead of one value per line"},
};

// The first .arg binds to the first literal only. It turns the byte limit into MiB by shifting
// right 20 bits, so 10485760 gives 10. The --url limits are read from RunFetchLimits, the same
// limits the fetch itself uses.
QString Help()
{
    return QStringLiteral(
               "Usage: tollmarsh-cli query (--type TYPE --query TEXT [--attr NAME] [--extract MODE]\n"
               "                            | --rule RULE)\n"
               "                           (--file PAGE | --stdin | --url ADDRESS [--user-agent ROW|TEXT]\n"
               "                            [--header 'NAME: VALUE'...] [--cookies FILE] [--render])\n"
               "                           [--unique | --all] [--json]\n"
               "\n"
               "Applies one extraction rule to one page as a run does: the page is decoded as\n"
               "Windows-1251 or Windows-1252 when a META tag within its first 1024 bytes declares\n"
               "so (<meta charset=\"windows-1251\"> or <meta http-equiv=\"Content-Type\"\n"
               "content=\"...; charset=windows-1251\">; also cp1251, windows-1252, cp1252; the last\n"
               "such tag decides), otherwise as UTF-8. The page may be at most %1 MiB. The\n"
               "values are trimmed, blank ones are dropped and, with --unique, repeats too.\n"
               "Values are printed in UTF-8, one per line (a value may itself span lines; use\n"
               "--json to read them unambiguously). A regular expression that does not match\n"
               "prints nothing.\n"
               "\n"
               "Options:\n").arg(kMaxBodyBytes >> 20)
           + TCliArgs::OptionsHelp(kOptions)
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  tollmarsh-cli query --type css --query 'h1.title' --file page.html\n"
               "  tollmarsh-cli query --rule 'xpath://meta[@name=\"description\"]/@content' \\\n"
               "      --url https://example.com/ --json\n"
               "  curl -s https://example.com/ | tollmarsh-cli query --type regex --query '\\d+' --stdin\n"
               "\n"
               "Limits of --url: a whole transfer may take %1 s, a transfer that gets nothing\n"
               "for %2 s is abandoned, a body larger than %3 MiB is refused, and at most %4\n"
               "redirects are followed, to http and https only.\n\n")
                 .arg(RunFetchLimits().TimeoutSeconds)
                 .arg(RunFetchLimits().StallSeconds)
                 .arg(RunFetchLimits().MaxBodyBytes >> 20)
                 .arg(RunFetchLimits().MaxRedirects)
           + ExitCodesHelp(false);
}

// At most one byte more than a fetched body may have, so that an endless
// input (/dev/zero) is refused instead of filling the memory.
bool ReadPage(QIODevice& aDevice, QByteArray& aPage)
{
    aPage = aDevice.read(kMaxBodyBytes + 1);
    // Only a file device has its read error checked here; for any other device the bytes read so
    // far count as success.
    if (auto* file = qobject_cast<QFileDevice*>(&aDevice))
        return file->error() == QFileDevice::NoError;
    return true;
}

// Unlike CommandUsageError, this prints the message and the pointer to the help as two separate
// lines.
int UsageError(TCliIo& aIo, const QString& aMessage)
{
    WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: ") + aMessage);
    WriteLine(aIo.Err, Tr("\"tollmarsh-cli query --help\" describes the options."));
    return ecUsage;
}

// Returns ecOk with aRule filled in, or the usage code after the message is printed. The extract
// mode is first set to the query type's default and then replaced only when --extract is given and
// parses.
int RuleFromOptions(const TCliArgs& aArgs, TScrapRule& aRule, TCliIo& aIo)
{
    if (!aArgs.Has(QStringLiteral("type")))
        return UsageError(aIo, Tr("--type is required (or --rule RULE)"));
    if (!ParseQueryTypeName(aArgs.Value(QStringLiteral("type")), aRule.QueryType))
        return UsageError(aIo, Tr("unknown --type \"%1\" (xpath, xquery, css, regex or template)")
                                   .arg(aArgs.Value(QStringLiteral("type"))));
    if (!aArgs.Has(QStringLiteral("query")))
        return UsageError(aIo, Tr("--query is required"));
    aRule.Query = aArgs.Value(QStringLiteral("query"));
    aRule.Attribute = aArgs.Value(QStringLiteral("attr"));
    aRule.ExtractType = DefaultExtract(aRule.QueryType);
    if (aArgs.Has(QStringLiteral("extract"))
        && !ParseExtractName(aArgs.Value(QStringLiteral("extract")), aRule.ExtractType))
        return UsageError(aIo, Tr("unknown --extract \"%1\" (text, outer, inner or any)")
                                   .arg(aArgs.Value(QStringLiteral("extract"))));
    return ecOk;
}

// The page as a run and the rule tester load it; its messages on failure.
int FetchPage(const TCliArgs& aArgs, const QString& aUserAgent, QByteArray& aPage, QString& aContentType,
              TCliIo& aIo)
{
    // The curl guard is created before CookieJarOption and lives until the fetch ends, which the
    // jar requires.
    const TCurlGlobalGuard curlGlobal;
    TRequestExtras extras;
    extras.Headers = aArgs.Values(QStringLiteral("header"));
    QString error;
    // Without --cookies the name is empty, and the header describes that case as an empty jar
    // rather than a refusal.
    const auto jar = CookieJarOption(aArgs.Value(QStringLiteral("cookies")), error);
    if (!jar)
        return UsageError(aIo, error);
    // extras holds only a raw pointer. The jar stays owned by the unique_ptr until this function
    // returns, after FetchDocument has finished.
    extras.Cookies = jar.get();
    const TFetchedDocument fetched =
        FetchDocument(aArgs.Value(QStringLiteral("url")), aUserAgent, RunFetchLimits(), nullptr, extras);
    // A transfer that did not complete and a status other than 200 both give ecFailed, because the
    // page was the problem and not the usage.
    if (!fetched.Transferred) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: ") + Tr("Ошибка при получении страницы, исключение: ")
                               + fetched.Error);
        return ecFailed;
    }
    if (fetched.Status != 200) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: ") + Tr("Ошибка при получении страницы, код HTTP: ")
                               + QString::number(fetched.Status));
        return ecFailed;
    }
    aPage = fetched.Body;
    aContentType = fetched.ContentType;
    return ecOk;
}

// The page as a rendering run loads it (the cookie file is not given to the browser).
int RenderPageOfUrl(const TCliArgs& aArgs, const QString& aUserAgent, QByteArray& aPage, QString& aContentType,
                    TCliIo& aIo)
{
    // The browser program is looked up before anything is rendered, so a missing browser fails at
    // once with the install hint.
    if (FindBrowserProgram().isEmpty()) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: ")
                               + Tr("--render needs Chromium, which is not installed: sudo apt-get install chromium"));
        return ecFailed;
    }
    TRenderRequest request;
    request.Url = aArgs.Value(QStringLiteral("url"));
    request.UserAgent = aUserAgent;
    request.Headers = aArgs.Values(QStringLiteral("header"));
    const TRenderedPage page = RenderSinglePage(request, kBrowserMemoryLimitBytes);
    if (page.Failure != rfNone) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: ") + Tr("the page could not be rendered: %1").arg(page.Error));
        return ecFailed;
    }
    if (page.Status != 200) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: ") + Tr("Ошибка при получении страницы, код HTTP: ")
                               + QString::number(page.Status));
        return ecFailed;
    }
    aPage = page.Html;
    // Rendered HTML has no server header, so a fixed UTF-8 content type is given in its place.
    aContentType = QStringLiteral("text/html; charset=utf-8");
    return ecOk;
}

}  // namespace

// Query takes no plain words, so the arguments go to TCliArgs unchanged.
int RunQueryCommand(const QStringList& aArgs, TCliIo& aIo)
{
    ApplyCliLanguage(LangOption(aArgs));
    const TCliArgs args(aArgs, kOptions);
    if (!args.Ok())
        return UsageError(aIo, args.Error());
    if (args.HelpRequested()) {
        WriteText(aIo.Out, Help());
        return ecOk;
    }

    TScrapRule rule;
    if (args.Has(QStringLiteral("rule"))) {
        // --rule replaces the four separate rule options, so giving any of them as well is refused
        // by name.
        for (const char* other : {"type", "query", "attr", "extract"})
            if (args.Has(QString::fromLatin1(other)))
                return UsageError(aIo, Tr("--rule and --%1 exclude each other").arg(QString::fromLatin1(other)));
        QString error;
        if (!ParseRuleSpec(args.Value(QStringLiteral("rule")), 1, rule, error))
            return UsageError(aIo, error);
    } else if (const int code = RuleFromOptions(args, rule, aIo); code != ecOk) {
        return code;
    }
    if (args.Has(QStringLiteral("unique")) && args.Has(QStringLiteral("all")))
        return UsageError(aIo, Tr("--unique and --all exclude each other"));
    // Unique is the default; only --all turns it off.
    const bool unique = !args.Has(QStringLiteral("all"));
    QString error;
    // Counts the page sources given: for example --file and --url together count 2 and are
    // refused, and none at all counts 0.
    const int sources = int(args.Has(QStringLiteral("file"))) + int(args.Has(QStringLiteral("stdin")))
                        + int(args.Has(QStringLiteral("url")));
    if (sources != 1)
        return UsageError(aIo, Tr("give exactly one of --file PAGE and --stdin (or --url ADDRESS)"));
    // These options only change how a URL is loaded, so they are refused when no --url is given.
    for (const char* urlOnly : {"user-agent", "header", "cookies", "render"})
        if (args.Has(QString::fromLatin1(urlOnly)) && !args.Has(QStringLiteral("url")))
            return UsageError(aIo, Tr("--%1 is only used with --url").arg(QString::fromLatin1(urlOnly)));
    if (!CheckHeaderOptions(args.Values(QStringLiteral("header")), error))
        return UsageError(aIo, error);
    // The User-Agent starts as row 0 of the table; --user-agent replaces it with a row or with
    // literal text.
    QString userAgent = QString::fromUtf8(UserAgentRow(0).userAgent);
    if (args.Has(QStringLiteral("user-agent")) && !ResolveUserAgent(args.Value(QStringLiteral("user-agent")), userAgent, error))
        return UsageError(aIo, error);

    // The rule is validated before any page is loaded, so an invalid rule never triggers a fetch
    // or a render.
    const TRuleValidity validity = CheckRuleValidity(rule);
    if (!validity.Valid) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: ") + RuleRefusal(rule, validity));
        return ecUsage;
    }

    QByteArray page;
    QString contentType;
    // --render takes the browser path; --url alone uses the plain fetch.
    if (args.Has(QStringLiteral("url")) && args.Has(QStringLiteral("render"))) {
        if (const int code = RenderPageOfUrl(args, userAgent, page, contentType, aIo); code != ecOk)
            return code;
    } else if (args.Has(QStringLiteral("url"))) {
        if (const int code = FetchPage(args, userAgent, page, contentType, aIo); code != ecOk)
            return code;
    } else if (args.Has(QStringLiteral("file"))) {
        const QString path = args.Value(QStringLiteral("file"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            WriteLine(aIo.Err, Tr("tollmarsh-cli query: cannot read \"%1\": %2")
                                   .arg(path, file.errorString()));
            return ecUsage;
        }
        if (!ReadPage(file, page)) {
            WriteLine(aIo.Err, Tr("tollmarsh-cli query: cannot read \"%1\": %2")
                                   .arg(path, file.errorString()));
            return ecUsage;
        }
    } else if (!ReadPage(aIo.In, page)) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: cannot read the page from standard input"));
        return ecUsage;
    }
    // This applies to every source. ReadPage reads one byte over the limit, so any longer input
    // shows up here as exactly the limit plus one bytes.
    if (page.size() > kMaxBodyBytes) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli query: the page is larger than the limit of %1 bytes")
                               .arg(kMaxBodyBytes));
        return ecUsage;
    }

    TAnalysisRequest request;
    request.Body = page;
    request.ContentType = contentType;
    request.ChkUnique = unique;
    request.RuleBudgetMs = kRuleTimeBudgetMs;
    request.Rules.push_back(rule);
    const TIsolatedAnalysis analysis = AnalyseInHelper(request);
    // With no outcome at all, the helper-level failure text explains why. With an outcome that was
    // not applied, the rule's own failure text is used.
    if (analysis.Outcomes.empty() || !analysis.Outcomes.front().Applied) {
        const QString failure =
            analysis.Outcomes.empty() ? analysis.FailureText : analysis.Outcomes.front().Failure;
        WriteLine(aIo.Err, Tr("tollmarsh-cli query: the rule cannot be applied: ") + failure);
        return ecFailed;
    }
    const QStringList values = analysis.Outcomes.front().Values;
    if (args.Has(QStringLiteral("json"))) {
        // The compact JSON array is one line, followed by a newline, so values that contain
        // newlines stay unambiguous.
        aIo.Out.write(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
        aIo.Out.write("\n");
    } else {
        for (const QString& value : values)
            WriteLine(aIo.Out, value);
    }
    return ecOk;
}
