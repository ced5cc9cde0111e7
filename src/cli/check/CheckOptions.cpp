/*
 * Turns the arguments of check into a TCheckOptions. TCliArgs parses them against one static
 * option table, which also produces the option help. ParseCheckOptions reads the options, refuses
 * conflicting, misplaced or out-of-range ones with a translated message, and keeps the
 * TCheckOptions defaults for options not given. ReadRuleAndReportOptions validates the report
 * choice with ResolveReportChoice, so a bad format or encoding is refused before any run begins;
 * the check command later resolves the same choice without checking it again. CheckUsageText
 * builds the full help from the table, the User-Agent rows and the transfer limits.
 */
#include "cli/check/CheckOptions.h"

#include "net/RequestOptions.h"
#include "core/Translate.h"

#include "settings/OptionTables.h"

#include "cli/CliArgs.h"
#include "cli/CliIo.h"
#include "cli/FetchOptions.h"
#include "cli/check/ReportTarget.h"
#include "net/DocumentFetch.h"
#include "engine/PageWorker.h"

namespace {

// The range is inclusive. On failure aValue is left untouched, so the field keeps its default.
// With a range of 1 to 10, "0", "11", "5.5" and "" all fail.
bool ParseWholeNumber(const QString& aText, int aMin, int aMax, int& aValue)
{
    bool ok = false;
    const int value = aText.toInt(&ok);
    if (!ok || value < aMin || value > aMax)
        return false;
    aValue = value;
    return true;
}

}  // namespace

// Any text that is not a whole number is sent as given, including an empty text, which the check
// command later reports.
bool ResolveUserAgent(const QString& aValue, QString& aUserAgent, QString& aError)
{
    bool isNumber = false;
    const int row = aValue.toInt(&isNumber);
    if (!isNumber) {
        aUserAgent = aValue;
        return true;
    }
    // Numbers outside 0 to CustomUserAgentRow-1 are refused rather than sent as text. For example,
    // "-1" is an error, not a User-Agent.
    if (row < 0 || row >= CustomUserAgentRow) {
        aError = Tr("--user-agent: row %1 is not in the table (0 to %2), "
                                "give the text itself instead")
                     .arg(aValue)
                     .arg(CustomUserAgentRow - 1);
        return false;
    }
    aUserAgent = QString::fromUtf8(UserAgentRow(row).userAgent);
    return true;
}

namespace {

const std::vector<TCliOption>& CheckOptionTable()
{
    // The table is built once and shared by parsing and help. The last field, true, is set only on
    // --rule and --header, the two options whose help calls them repeatable. A new option added
    // here appears in the help, but ParseCheckOptions must still read it.
    static const std::vector<TCliOption> options = {
        {"urls", "FILE|URL", "URLs to check: a text file with one URL per line, or a sitemap\n"
                             "(told apart by content): a file or an http(s) address, plain or\n"
                             "gzip-compressed, a URL set or a sitemap index whose child sitemaps\n"
                             "are fetched in order; at most 5000 URLs are taken"},
        {"rules", "FILE", "rule-set file (default: Tollmarsh.json beside the program);\n"
                          "its format: docs/rule-sets.md"},
        {"set", "NAME", "rule set to use (default: the first set of the file);\n"
                        "with --rule: the name of the set --save-rules writes (default Main)"},
        {"rule", "RULE", "a rule given on the command line instead of --rules, repeatable:\n"
                         "TYPE[,name=NAME][,extract=MODE][,attr=ATTRIBUTE]:QUERY\n"
                         "TYPE xpath, xquery, css, regex or template; MODE text (default),\n"
                         "outer, inner or any; everything after the first \":\" is the query",
         true},
        {"save-rules", "FILE", "write the --rule rules into the rule-set file FILE as the set\n"
                               "--set NAME (a set of that name is replaced, others are kept);\n"
                               "without --urls nothing is fetched"},
        {"threads", "N", "worker threads, 1 to 10 (default 5)"},
        {"delay", "MS", "milliseconds between request starts, 1500 to 10000 (default 1500);\n"
                        "the delay spaces the starts across all threads, so more threads\n"
                        "only help when pages take longer than the delay to load"},
        {"user-agent", "ROW|TEXT", "User-Agent: a row of the table below, or the text itself\n"
                                   "(default row 0); an empty text sends the default below"},
        {"proxies", "FILE", "proxy list file (default: proxies.json beside the program)"},
        {"use-proxies", nullptr, "send each page's request through a random proxy of the list"},
        {"unique", nullptr, "keep each value once per rule and page (default)"},
        {"all", nullptr, "keep every value found"},
        {"hide-empty", nullptr, "leave out the URLs whose page loaded but gave no value"},
        {"out", "FILE", "write the report to FILE (default: standard output); checked before\n"
                        "the first request; a FIFO or device is written to, not replaced"},
        {"encoding", "NAME", "the report's encoding: locale (default: the locale's code page),\n"
                             "utf-8, utf-8-bom (what spreadsheets need to see UTF-8),\n"
                             "windows-1251 or windows-1252; characters the encoding cannot\n"
                             "hold become \"?\""},
        {"format", "NAME", FormatOptionHelp},
        {"no-footer", nullptr, NoFooterOptionHelp},
        {"lang", "ru|en", "language of the report's captions, its footer and the messages\n"
                          "(default: lang of Tollmarsh.ini beside the program, else the\n"
                          "system language: Russian on a Russian system, English elsewhere)"},
        {"retries", "N", "tries after a transient failure (refused or reset connection, timeout,\n"
                         "HTTP 429, 502, 503, 504), 0 to 5 (default 2); the wait doubles from\n"
                         "the delay and is never shorter than the server's Retry-After\n"
                         "(at most 120 s; a longer one ends the page with its reason)"},
        {"obey-robots", nullptr, "fetch robots.txt once per site and skip the addresses it\n"
                                 "disallows for the User-Agent; its Crawl-delay spaces that site"},
        {"header", "'NAME: VALUE'", "an extra request header, repeatable", true},
        {"cookies", "FILE", "cookies to send, from a cookies.txt file (the Netscape format);\n"
                            "cookies the pages set are kept for the run"},
        {"reason-column", nullptr, "add a last report column with each failed URL's reason"},
        {"quiet", nullptr, "no progress and no summary on standard error"},
        {"verbose", nullptr, "print the run's log lines on standard error"},
        {"journal", "FILE", "write the run into the run file FILE as it goes (default: a new\n"
                            "file in the folder \"runs\" beside the program); FILE must not exist"},
        {"resume", "FILE", "continue the run of the run file FILE, interrupted (Ctrl+C, kill,\n"
                           "crash) or not: only its URLs without results are fetched, with its\n"
                           "own rules and settings, and the report is that of the whole run;\n"
                           "only --out, --format, --encoding, --no-footer, --reason-column,\n"
                           "--proxies, --lang, --quiet, --verbose go with it"},
        {"keep-pages", nullptr, "keep every page that answers 200 in the run file, compressed, so that\n"
                                "tollmarsh-cli reapply can apply other rules to it without fetching"},
        {"render", nullptr, "load each page in headless Chromium (package chromium) and run its\n"
                            "scripts; the rules see the page as the browser built it. The status is\n"
                            "the main document's; each page has 30 s, then it fails"},
        {"render-wait", "MS", "with --render: after the load event, wait until the network has been\n"
                              "quiet this long, 0 to 10000 (default 500)"},
        {"render-selector", "CSS", "with --render: wait until this CSS selector matches instead"},
        {"render-images", nullptr, "with --render: load images, media and fonts too (slower)"},
    };
    return options;
}

}  // namespace

// Validation and report writing both take the report options through this one function, so they
// see the same five fields.
TReportChoice ReportChoiceOf(const TCheckOptions& aOptions)
{
    return {aOptions.Format, aOptions.Encoding, aOptions.NoFooter, aOptions.ReasonColumn, aOptions.OutFile};
}

bool ReadRuleAndReportOptions(const TCliArgs& aArgs, TCheckOptions& aOptions, QString& aError)
{
    aOptions.RulesFile = aArgs.Value("rules");
    aOptions.SetName = aArgs.Value("set");
    aOptions.RuleSpecs = aArgs.Values("rule");
    aOptions.OutFile = aArgs.Value("out");
    aOptions.Format = aArgs.Value("format");
    aOptions.Encoding = aArgs.Value("encoding");
    aOptions.NoFooter = aArgs.Has("no-footer");
    aOptions.ReasonColumn = aArgs.Has("reason-column");
    // The value is lowercased before the check below, so "EN" is accepted. The error message shows
    // the value as typed.
    aOptions.Language = aArgs.Value("lang").toLower();
    aOptions.Quiet = aArgs.Has("quiet");
    aOptions.Verbose = aArgs.Has("verbose");
    if (aArgs.Has("rule") && aArgs.Has("rules")) {
        aError = Tr("--rule and --rules exclude each other: give the rules on the command line "
                                "or in a rule-set file");
        return false;
    }
    if (aArgs.Has("quiet") && aArgs.Has("verbose")) {
        aError = Tr("--quiet and --verbose exclude each other");
        return false;
    }
    if (aArgs.Has("lang") && aOptions.Language != u"ru" && aOptions.Language != u"en") {
        aError = Tr("--lang must be ru or en, not \"%1\"").arg(aArgs.Value("lang"));
        return false;
    }
    // The resolved options are thrown away: only the refusal and its message matter here.
    TReportOptions report;
    return ResolveReportChoice(ReportChoiceOf(aOptions), report, aError);
}

bool ParseCheckOptions(const QStringList& aArgs, TCheckOptions& aOptions, QString& aError)
{
    const TCliArgs args(aArgs, CheckOptionTable());
    if (!args.Ok()) {
        aError = args.Error();
        return false;
    }
    // --help returns before every other check, so help is printed even when other options
    // conflict.
    aOptions.Help = args.HelpRequested();
    if (aOptions.Help)
        return true;

    aOptions.UrlsFile = args.Value("urls");
    aOptions.SaveRulesFile = args.Value("save-rules");
    aOptions.ProxiesFile = args.Value("proxies");
    aOptions.UseProxies = args.Has("use-proxies");
    aOptions.HideURLsWithoutResults = args.Has("hide-empty");
    aOptions.JournalFile = args.Value("journal");
    aOptions.ResumeFile = args.Value("resume");
    // The options refused here are those a stored run's own URLs, rules and settings decide.
    // Options about the report, proxies, language and console output stay allowed.
    if (args.Has("resume")) {
        // The run's own URLs, rules and settings are used: nothing may override them.
        for (const char* other : {"urls", "rules", "rule", "set", "save-rules", "threads", "delay", "user-agent",
                                  "use-proxies", "unique", "all", "hide-empty", "journal", "retries",
                                  "obey-robots", "header", "cookies", "keep-pages", "render", "render-wait",
                                  "render-selector", "render-images"}) {
            if (args.Has(QString::fromLatin1(other))) {
                aError = Tr("--resume continues a run with its own URLs, rules and settings: --%1 cannot be "
                            "given with it")
                             .arg(QString::fromLatin1(other));
                return false;
            }
        }
        if (aOptions.ResumeFile.isEmpty()) {
            aError = Tr("--resume needs the run file to continue");
            return false;
        }
    }
    if (args.Has("unique") && args.Has("all")) {
        aError = Tr("--unique and --all exclude each other");
        return false;
    }
    // Collecting unique values is the default; only --all turns it off.
    aOptions.Unique = !args.Has("all");
    // This call comes after the --resume checks, so "--rule" with "--resume" is refused as a
    // resume conflict first.
    if (!ReadRuleAndReportOptions(args, aOptions, aError))
        return false;
    if (args.Has("save-rules") && !args.Has("rule")) {
        aError = Tr("--save-rules writes the rules given with --rule; none is given");
        return false;
    }

    // Each numeric option is parsed only when given; an absent one keeps the default in
    // TCheckOptions.
    if (args.Has("threads")
        && !ParseWholeNumber(args.Value("threads"), ThreadLimitMin, ThreadLimitMax, aOptions.Threads)) {
        aError = Tr("--threads must be a whole number from %1 to %2, not \"%3\"")
                     .arg(ThreadLimitMin).arg(ThreadLimitMax).arg(args.Value("threads"));
        return false;
    }
    if (args.Has("delay")
        && !ParseWholeNumber(args.Value("delay"), RequestDelayMin, RequestDelayMax, aOptions.Delay)) {
        aError = Tr("--delay must be a whole number of milliseconds from %1 to %2, not \"%3\"")
                     .arg(RequestDelayMin).arg(RequestDelayMax).arg(args.Value("delay"));
        return false;
    }
    if (args.Has("retries")
        && !ParseWholeNumber(args.Value("retries"), RetriesMin, RetriesMax, aOptions.Retries)) {
        aError = Tr("--retries must be a whole number from %1 to %2, not \"%3\"")
                     .arg(RetriesMin).arg(RetriesMax).arg(args.Value("retries"));
        return false;
    }
    aOptions.ObeyRobots = args.Has("obey-robots");
    aOptions.KeepPages = args.Has("keep-pages");
    aOptions.Render = args.Has("render");
    // This check comes before --render-wait is parsed, so "--render-wait x" without --render is
    // refused for the missing --render.
    for (const char* renderOnly : {"render-wait", "render-selector", "render-images"}) {
        if (args.Has(QString::fromLatin1(renderOnly)) && !aOptions.Render) {
            aError = Tr("--%1 goes with --render").arg(QString::fromLatin1(renderOnly));
            return false;
        }
    }
    if (args.Has("render-wait")
        && !ParseWholeNumber(args.Value("render-wait"), kRenderQuietMinMs, kRenderQuietMaxMs, aOptions.RenderWaitMs)) {
        aError = Tr("--render-wait must be a whole number of milliseconds from %1 to %2, not \"%3\"")
                     .arg(kRenderQuietMinMs).arg(kRenderQuietMaxMs).arg(args.Value("render-wait"));
        return false;
    }
    aOptions.RenderSelector = args.Value("render-selector");
    aOptions.RenderImages = args.Has("render-images");
    aOptions.Headers = args.Values("header");
    if (!CheckHeaderOptions(aOptions.Headers, aError))
        return false;
    aOptions.CookieFile = args.Value("cookies");
    // Row 0 is the default, and --user-agent replaces it only when given.
    aOptions.UserAgent = QString::fromUtf8(UserAgentRow(0).userAgent);
    if (args.Has("user-agent") && !ResolveUserAgent(args.Value("user-agent"), aOptions.UserAgent, aError))
        return false;
    // A run needs --urls; only --save-rules alone or --resume can do without it.
    if (aOptions.UrlsFile.isEmpty() && aOptions.SaveRulesFile.isEmpty() && aOptions.ResumeFile.isEmpty()) {
        aError = Tr("--urls FILE is required");
        return false;
    }
    return true;
}

QString CheckUsageText()
{
    QString rows;
    // One line for each offered row, 0 to CustomUserAgentRow-1, with the row number padded to two
    // places.
    for (int row = 0; row < CustomUserAgentRow; ++row)
        rows += QStringLiteral("  %1  %2\n").arg(row, 2).arg(QString::fromUtf8(UserAgentRow(row).displayName));
    const TTransferLimits limits;
    // %1, the stall time, appears twice in the text, and arg fills both places. The byte limits
    // are divided down to whole MiB, and a part is dropped: for example, 10.5 MiB would show as
    // 10.
    return QStringLiteral("Usage: tollmarsh-cli check --urls FILE|URL (--rules FILE [--set NAME] | --rule RULE...)\n"
                          "                           [options]\n"
                          "       tollmarsh-cli check --resume RUNFILE [--out FILE] [--format NAME] [--encoding NAME]\n"
                          "       tollmarsh-cli check --rule RULE... --save-rules FILE [--set NAME]\n"
                          "\n"
                          "Fetches every URL, applies the rules of a rule set to every page that answers\n"
                          "200 and writes the results as a CSV report: \";\" between fields, a field holding\n"
                          "\";\", a double quote or a line break in double quotes, CR LF line ends, an\n"
                          "empty line and a footer line at the end. A summary follows on standard error.\n"
                          "--format xlsx writes a spreadsheet instead (the header row stays in view and\n"
                          "filters, numbers are numbers, URLs are links); standard output takes it only\n"
                          "when it is not a terminal. --format jsonl writes one JSON object per URL:\n"
                          "num, url, status, outcome, error and values, every rule by name with the list\n"
                          "of its values (a second rule of the same name as \"NAME #2\").\n"
                          "The rule-set file is described in docs/rule-sets.md.\n"
                          "\n"
                          "Options:\n")
           + TCliArgs::OptionsHelp(CheckOptionTable())
           + QStringLiteral("\nUser-Agent rows:\n") + rows
           + QStringLiteral("An empty --user-agent sends: %1\n").arg(TPageWorker::DefaultUserAgent())
           + QStringLiteral(
                 "\nExamples:\n"
                 "  tollmarsh-cli check --urls urls.txt --rule 'css,name=Title:h1' --out report.csv\n"
                 "  tollmarsh-cli check --urls https://example.com/sitemap.xml --rules rules.json \\\n"
                 "      --set Shop --threads 3 --delay 2000 --encoding utf-8-bom --out report.csv\n"
                 "  tollmarsh-cli check --rule 'xpath,name=Title://title' \\\n"
                 "      --rule 'css,name=Image,attr=src:img.product' --save-rules rules.json --set Shop\n"
                 "\n"
                 "Limits of every page request: connecting may take %1 s, a transfer that gets\n"
                 "nothing for %1 s is abandoned, and a whole transfer may take %6 s (through a\n"
                 "proxy the whole request is limited to 10 s instead); a body larger than %2 MiB\n"
                 "is refused; at most %7 redirects are followed, to http and https only. A sitemap\n"
                 "request is limited to %3 s in all, %4 MiB and %5 redirects, and sitemap requests\n"
                 "are spaced by the delay too.\n"
                 "Ctrl+C stops the run and writes the report of the URLs finished so far;\n"
                 "a second Ctrl+C ends the program at once. Every finished URL is in the run\n"
                 "file at once, so a run stopped in any way continues with --resume.\n\n")
                 .arg(limits.StallSeconds)
                 .arg(limits.MaxBodyBytes / (1024 * 1024))
                 .arg(TFetchLimits().TimeoutSeconds)
                 .arg(TFetchLimits().MaxBodyBytes / (1024 * 1024))
                 .arg(TFetchLimits().MaxRedirects)
                 .arg(limits.TimeLimitMs / 1000)
                 .arg(limits.MaxRedirects)
           + ExitCodesHelp(true);
}
