/*
 * Backs the rule tester window without the window itself: it decides which extract modes a query
 * type offers and which one stays selected, gets a page by plain request, headless browser, stored
 * run or local file, and runs one query on it. A query passes TesterPrecheck, then
 * TesterValidityOutcome with a TRuleValidity from TesterQueryValidity, then RunTesterAnalysis.
 * Each step returns a TTesterOutcome, and a non-empty Warning stops the chain; RunTesterQuery runs
 * all three in one call. Downloads return a TTesterDownload that holds either a Warning or, with
 * Ok set, the decoded Text.
 */
#include "ruleedit/RuleTesterLogic.h"

#include "analysis/AnalysisBudget.h"
#include "analysis/PageAnalysis.h"
#include "core/Translate.h"
#include "net/CookieShare.h"
#include "net/DocumentFetch.h"
#include "net/RequestOptions.h"
#include "runs/StoredPages.h"

#include "render/BrowserProcess.h"
#include "render/SinglePageRender.h"
#include "sandbox/HelperLimits.h"
#include "sandbox/IsolatedAnalysis.h"

#include <QStringDecoder>

// Query types not listed here, including -1 for none selected, leave both flags false, so no
// extract mode is offered.
TTesterExtractChoice TesterExtractChoice(int aQueryType)
{
    TTesterExtractChoice choice;
    switch (aQueryType) {
    case qtXPath:
    case qtXQuery:
    case qtCssPath:
    case qtTemplate:
        choice.TextModesEnabled = true;
        break;
    case qtRegEx:
        choice.AnyPartEnabled = true;
        break;
    default:
        break;
    }
    return choice;
}

TScrapExtractType TesterExtractAfterTypeChange(const TTesterExtractChoice& aChoice, TScrapExtractType aCurrent)
{
    // Text modes are the types up to etInnerHTML in enum order. For example, switching from XPath
    // with etInnerHTML selected to a regular expression gives etAnyPart, and switching back gives
    // etTextContent rather than the old inner-HTML choice.
    const bool currentEnabled = aCurrent <= etInnerHTML ? aChoice.TextModesEnabled
                                : aCurrent == etAnyPart ? aChoice.AnyPartEnabled
                                                        : false;
    if (currentEnabled)
        return aCurrent;
    if (aChoice.TextModesEnabled)
        return etTextContent;
    if (aChoice.AnyPartEnabled)
        return etAnyPart;
    // With neither group enabled, the selection is left as it was.
    return aCurrent;
}

TTesterOutcome TesterPrecheck(const TTesterQuery& aQuery)
{
    TTesterOutcome outcome;
    // A missing page is reported before a missing query, and only the missing query asks for focus
    // on the query field.
    if (aQuery.Html.isEmpty()) {
        outcome.Warning = Tr("Загрузите HTML");
    } else if (aQuery.Query.isEmpty()) {
        outcome.Warning = Tr("Укажите текст запроса");
        outcome.FocusQuery = true;
    }
    return outcome;
}

TRuleValidity TesterQueryValidity(const TTesterQuery& aQuery)
{
    TScrapRule rule;
    rule.QueryType = aQuery.QueryType;
    rule.Query = aQuery.Query;
    return CheckRuleValidity(rule);
}

TTesterOutcome TesterValidityOutcome(const TTesterQuery& aQuery, const TRuleValidity& aValidity)
{
    TTesterOutcome outcome;
    // A refused query takes precedence over a bad extract type, so at most one warning is shown.
    if (!aValidity.Valid) {
        outcome.Warning =
            aQuery.QueryType == qtTemplate ? Tr("Текст шаблона некорректный") : Tr("Текст правила некорректный");
        outcome.Reason = aValidity.Reason;
        outcome.FocusQuery = true;
    } else if (aQuery.QueryType != qtRegEx && aQuery.ExtractType > etAnyPart) {
        outcome.Warning = Tr("Тип извлечения некорректный");
    }
    return outcome;
}

TTesterOutcome RunTesterAnalysis(const TTesterQuery& aQuery, const std::atomic<bool>* aCancel)
{
    TTesterOutcome outcome;
    // The page may be anything the web gave: it is parsed in a helper process.
    TAnalysisRequest request;
    request.Form = pfText;
    request.Text = aQuery.Html;
    request.ChkUnique = aQuery.ChkUnique;
    request.RuleBudgetMs = kRuleTimeBudgetMs;
    TScrapRule rule;
    ApplyTesterQueryToRule(aQuery, rule);
    // ApplyTesterQueryToRule leaves some extract types out of a rule, so the tester's own
    // selection is set afterwards; otherwise a regular expression would not run with the mode
    // chosen in the tester.
    rule.ExtractType = aQuery.ExtractType;
    request.Rules.push_back(rule);
    const TIsolatedAnalysis analysis = AnalyseInHelper(request, aCancel);
    // A cancelled run leaves ResultChanged false, so the window keeps what it already shows.
    if (analysis.Failure == hfCancelled) {
        outcome.Cancelled = true;
        return outcome;
    }
    outcome.ResultChanged = true;
    // No outcome at all means the helper itself failed: its failure text is shown and ValueCount
    // stays -1.
    if (analysis.Outcomes.empty()) {
        outcome.Result = analysis.FailureText;
        return outcome;
    }
    const TRuleOutcome& ruleOutcome = analysis.Outcomes.front();
    // A rule that did not apply keeps ValueCount at -1. A regular expression, or a library status
    // of 0, shows the rule's own failure text; any other status, e.g. 5, gives the translated
    // error line carrying that code.
    if (!ruleOutcome.Applied) {
        // a search that passed its bounds says so instead of an empty box
        outcome.Result = aQuery.QueryType == qtRegEx || ruleOutcome.LibraryStatus == 0
                             ? ruleOutcome.Failure
                             : FormatText(Tr("ОШИБКА, код: %d"), {ruleOutcome.LibraryStatus});
        return outcome;
    }
    // Values are joined with CR LF and nothing follows the last one, so three values give two line
    // breaks; an applied rule with no values gives an empty Result and ValueCount 0.
    outcome.Result = ruleOutcome.Values.join(QStringLiteral("\r\n"));
    outcome.ValueCount = int(ruleOutcome.Values.size());
    return outcome;
}

TTesterOutcome RunTesterQuery(const TTesterQuery& aQuery)
{
    // Each step runs only while the one before left Warning empty, and its outcome replaces the
    // earlier one; the analysis here gets no cancel flag.
    TTesterOutcome outcome = TesterPrecheck(aQuery);
    if (outcome.Warning.isEmpty())
        outcome = TesterValidityOutcome(aQuery, TesterQueryValidity(aQuery));
    if (outcome.Warning.isEmpty())
        outcome = RunTesterAnalysis(aQuery);
    return outcome;
}

void ApplyTesterQueryToRule(const TTesterQuery& aQuery, TScrapRule& aRule)
{
    aRule.Query = aQuery.Query;
    aRule.QueryType = aQuery.QueryType;
    aRule.Attribute = aQuery.Attribute;
    // Only the text modes of non-regex queries are copied; etAnyPart, or any mode of a regular
    // expression, leaves the rule's extract type unchanged.
    if (aQuery.QueryType != qtRegEx && aQuery.ExtractType <= etInnerHTML)
        aRule.ExtractType = aQuery.ExtractType;
}

namespace {

TTesterDownload RenderTesterPage(const QString& aURL, const TTesterFetch& aFetch, const std::atomic<bool>* aAbort)
{
    TTesterDownload download;
    // Checked first, so a missing browser gives an install hint instead of a render failure.
    if (FindBrowserProgram().isEmpty()) {
        download.Warning = Tr("Для выполнения JavaScript нужен браузер Chromium, но он не найден. "
                              "Установите его (sudo apt-get install chromium) или выключите выполнение JavaScript.");
        return download;
    }
    TRenderRequest request;
    request.Url = aURL;
    request.UserAgent = aFetch.UserAgent;
    request.Headers = aFetch.Headers;
    // The wait is clamped into the allowed range, so a setting outside it still renders.
    request.Options.QuietMs = std::clamp(aFetch.RenderWaitMs, kRenderQuietMinMs, kRenderQuietMaxMs);
    // Trimmed, so a selector made only of blanks is sent empty.
    request.Options.WaitSelector = aFetch.RenderSelector.trimmed();
    request.Options.LoadImages = aFetch.RenderImages;
    const TRenderedPage page = RenderSinglePage(request, kBrowserMemoryLimitBytes, aAbort);
    // A browser failure is reported before the HTTP status; only status 200 counts as loaded, so a
    // 204 or a 404 becomes a warning.
    if (page.Failure != rfNone)
        download.Warning = Tr("Ошибка при загрузке страницы в браузере: ") + page.Error;
    else if (page.Status != 200)
        download.Warning = Tr("Ошибка при получении страницы, код HTTP: ") + QString::number(page.Status);
    else {
        // The browser's HTML is taken as UTF-8 and is not decoded by Content-Type or META tags as
        // the plain download is.
        download.Text = QString::fromUtf8(page.Html);
        download.Ok = true;
    }
    return download;
}

}  // namespace

TTesterDownload DownloadTesterPage(const QString& aURL, const QString& aUserAgent, const std::atomic<bool>* aAbort)
{
    // The defaults of TTesterFetch apply: no extra headers, no cookie file and no rendering.
    TTesterFetch fetch;
    fetch.UserAgent = aUserAgent;
    return DownloadTesterPage(aURL, fetch, aAbort);
}

TTesterDownload DownloadTesterPage(const QString& aURL, const TTesterFetch& aFetch, const std::atomic<bool>* aAbort)
{
    TTesterDownload download;
    // Headers are checked before either path, so a malformed line also stops a browser render; bad
    // is the index of the first such line, and that line is quoted in the warning.
    if (const qsizetype bad = FirstInvalidHeader(aFetch.Headers); bad >= 0) {
        download.Warning = Tr("Строка заголовков запроса «%1» не имеет вида «Имя: значение». "
                              "Исправьте ее на странице настроек.").arg(aFetch.Headers[bad]);
        return download;
    }
    // The rendering path never reads the cookie file.
    if (aFetch.Render)
        return RenderTesterPage(aURL, aFetch, aAbort);
    QString cookieError;
    // The jar stays owned here and outlives FetchDocument, which gets only its raw pointer through
    // extras.
    const std::unique_ptr<TCookieShare> jar = CookieShareFromFile(aFetch.CookieFile, cookieError);
    if (!jar) {
        download.Warning = Tr("Не удалось прочитать файл cookies %1: %2").arg(aFetch.CookieFile, cookieError);
        return download;
    }
    TRequestExtras extras;
    extras.Headers = aFetch.Headers;
    extras.Cookies = jar.get();
    const TFetchedDocument fetched = FetchDocument(aURL, aFetch.UserAgent, RunFetchLimits(), aAbort, extras);
    // A failed transfer, a status other than 200 and a success are told apart; only status 200
    // yields text.
    if (!fetched.Transferred) {
        download.Warning = Tr("Ошибка при получении страницы, исключение: ") + fetched.Error;
    } else if (fetched.Status != 200) {
        download.Warning = Tr("Ошибка при получении страницы, код HTTP: ") + QString::number(fetched.Status);
    } else {
        download.Text = DecodePageText(fetched.Body, fetched.ContentType);
        download.Ok = true;
    }
    return download;
}

TTesterDownload LoadTesterPageFromRun(const QString& aRunFile, const QString& aURL)
{
    TTesterDownload download;
    TStoredPage page;
    QString error;
    // No HTTP status is checked here; the stored body is decoded with its stored content type, as
    // a download would be.
    if (!ReadStoredPageOf(aRunFile, aURL, page, error)) {
        download.Warning = FormatText(Tr("Страница %s не взята из файла проверки: %s"), {aURL, error});
        return download;
    }
    download.Text = DecodePageText(page.Body, page.ContentType);
    download.Ok = true;
    return download;
}

QString DecodeHtmlFile(const QByteArray& aBytes, const TCodePage& aCodePage)
{
    // A byte-order mark picks the encoding; without one, the bytes go to aCodePage. A leading
    // U+FEFF still present after decoding is removed, so the text starts at the page's first
    // character.
    if (const auto encoding = QStringConverter::encodingForData(aBytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder.decode(aBytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    return aCodePage.Decode(aBytes);
}
