#pragma once
// Options of the command-line check run and their validation.

#include "cli/ReportChoice.h"
#include "engine/RunSettings.h"

#include <QString>
#include <QStringList>

struct TCheckOptions {
    QString UrlsFile;       // a text file or a sitemap (file or http(s) address), told apart by content
    QString RulesFile;      // empty: Tollmarsh.json beside the executable
    QString SetName;        // empty: the first set of the file; with --rule the name of the new set
    QStringList RuleSpecs;  // --rule, in order; used instead of a rule-set file
    QString SaveRulesFile;  // --save-rules: the --rule rules are stored there as a set
    int Threads = TRunSettings().MaxThreads;
    int Delay = TRunSettings().RequestDelay;  // ms
    QString UserAgent;      // the text sent; set from a table row or given as text
    QString ProxiesFile;    // empty: proxies.json beside the executable
    bool UseProxies = false;
    bool Unique = true;
    bool HideURLsWithoutResults = false;  // --hide-empty
    bool Verbose = false;
    bool Quiet = false;     // no progress and no summary
    QString OutFile;        // empty: standard output
    QString Encoding;       // a name of ReportEncodingNames(); empty: the locale's code page
    QString Language;       // "ru", "en"; empty: Tollmarsh.ini, else the system language
    int Retries = TRunSettings().Retries;  // --retries
    bool ObeyRobots = false;               // --obey-robots
    QStringList Headers;                   // --header, in order
    QString CookieFile;                    // --cookies
    bool ReasonColumn = false;             // --reason-column
    QString JournalFile;    // --journal: the run file; empty: a new file in "runs" beside the program
    QString ResumeFile;     // --resume: continue the run of this run file with its own URLs, rules and settings
    bool Help = false;
    QString Format;         // --format: a name of ReportFormatNames(); empty: from --out's extension, else csv
    bool NoFooter = false;  // --no-footer (CSV only)
    bool KeepPages = false;  // --keep-pages: pages that answer 200 are kept in the run file
    QString ReapplyFile;     // reapply: the run file whose kept pages are analysed again

    bool Render = false;                                // --render
    int RenderWaitMs = TRunSettings().RenderWaitMs;     // --render-wait
    QString RenderSelector;                             // --render-selector
    bool RenderImages = false;                          // --render-images
};

// The report's options of a check run.
TReportChoice ReportChoiceOf(const TCheckOptions& aOptions);

// A row number of the User-Agent table picks that row's text; anything else is
// the text itself. The custom row has no text of its own.
bool ResolveUserAgent(const QString& aValue, QString& aUserAgent, QString& aError);

class TCliArgs;

// The options check and reapply share: the rules (--rules, --set, --rule),
// the report (--out, --format, --encoding, --reason-column) and the console
// (--lang, --quiet, --verbose); a command's table may lack some. False with a
// message when they contradict each other or a name is unknown.
bool ReadRuleAndReportOptions(const TCliArgs& aArgs, TCheckOptions& aOptions, QString& aError);

// Reads the arguments that follow "check". False with a message on bad usage.
bool ParseCheckOptions(const QStringList& aArgs, TCheckOptions& aOptions, QString& aError);

QString CheckUsageText();
