#pragma once
// What the rule tester does, without its window: the choice of extract modes
// by query type, loading a page by URL or from a file, and running one query.

#include "core/CodePage.h"
#include "core/ScrapRules.h"
#include "ruleedit/RuleValidity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

// The extract options the tester offers for a query type (none selected = -1).
struct TTesterExtractChoice {
    bool TextModesEnabled = false;  // "Просто текст", "Внешний HTML", "Внутренний HTML"
    bool AnyPartEnabled = false;    // "Любой код страницы"
};
// aQueryType -1 when no type is selected.
TTesterExtractChoice TesterExtractChoice(int aQueryType);
// The extract type to select after a type change: the current one while it is
// enabled, else etTextContent or etAnyPart, whichever is enabled; aCurrent for
// none (etUnknown when nothing is selected).
TScrapExtractType TesterExtractAfterTypeChange(const TTesterExtractChoice& aChoice, TScrapExtractType aCurrent);

struct TTesterQuery {
    QString Html;
    QString Query;
    QString Attribute;
    TScrapQueryType QueryType = qtTemplate;
    TScrapExtractType ExtractType = etUnknown;  // of the enabled, selected button
    bool ChkUnique = true;
};

struct TTesterOutcome {
    QString Warning;          // translated; empty when the query ran
    QString Reason;           // with a refused query: the compiler's reason and place
    bool FocusQuery = false;  // the warning is about the query text
    bool ResultChanged = false;
    QString Result;           // values one per line, no empty last line
    int ValueCount = -1;      // the number of values; -1 when the rule failed
    bool Cancelled = false;   // stopped by the user: nothing to show
};

// A run in three steps, so the window can check the query and analyse the page
// off its own thread:
// 1. the HTML and the query are there (Warning empty: go on);
TTesterOutcome TesterPrecheck(const TTesterQuery& aQuery);
// 2. the query's validity (from the background checks) and the extract mode;
TTesterOutcome TesterValidityOutcome(const TTesterQuery& aQuery, const TRuleValidity& aValidity);
// 3. the rule applied to the page in a helper process; a set aCancel ends it
//    within about 20 ms with Cancelled.
TTesterOutcome RunTesterAnalysis(const TTesterQuery& aQuery, const std::atomic<bool>* aCancel = nullptr);
// The three in a row, the validity checked on the calling thread.
TTesterOutcome RunTesterQuery(const TTesterQuery& aQuery);

// The validity as the tester asks it: a rule of that text and type.
TRuleValidity TesterQueryValidity(const TTesterQuery& aQuery);

// "Use in rule": the tester's query, type, attribute and extract mode into
// aRule. A regular expression's fixed mode leaves the rule's extract type as
// it was, as the rule panel does.
void ApplyTesterQueryToRule(const TTesterQuery& aQuery, TScrapRule& aRule);

struct TTesterDownload {
    bool Ok = false;
    QString Warning;  // translated, when not Ok
    QString Text;     // the page decoded by its META character set
};

// What the tester's download sends besides the address: the options page's
// User-Agent, extra headers and cookie file, as a run sends them.
struct TTesterFetch {
    QString UserAgent;
    QStringList Headers;  // "Name: value"
    QString CookieFile;   // empty: none
    // The page loaded in a headless browser with its scripts run, as a
    // rendering run loads it (the cookie file is not given to the browser).
    bool Render = false;
    int RenderWaitMs = 500;   // network quiet after the load event
    QString RenderSelector;   // not empty: waited for instead
    bool RenderImages = false;
};

// One GET request without a proxy, as a run's request: the same limits (http
// and https only, at most 20 redirects, 64 MB of body, no more than 60 s
// without a byte and 120 s in all), headers and cookies, and the page decoded
// as a run decodes it (the charset of the Content-Type header, else of its
// META tags); a set aAbort ends it within about 50 ms.
TTesterDownload DownloadTesterPage(const QString& aURL, const TTesterFetch& aFetch,
                                   const std::atomic<bool>* aAbort = nullptr);
TTesterDownload DownloadTesterPage(const QString& aURL, const QString& aUserAgent,
                                   const std::atomic<bool>* aAbort = nullptr);

// The page of aURL kept in the run file aRunFile, decoded as the download
// decodes a page (its Content-Type's charset, else its META tags); no request.
TTesterDownload LoadTesterPageFromRun(const QString& aRunFile, const QString& aURL);

// A local HTML file's text: by its byte-order mark (UTF-8, UTF-16) or, without
// one, in aCodePage.
QString DecodeHtmlFile(const QByteArray& aBytes, const TCodePage& aCodePage);
