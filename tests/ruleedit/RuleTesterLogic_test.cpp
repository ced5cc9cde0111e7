/*
 * Tests the rule tester's logic without its window. RunTesterQuery turns a TTesterQuery (page
 * HTML, query text and type, extract mode, uniqueness flag) into a TTesterOutcome that carries a
 * warning, a focus hint, a result text, a value count and whether the result changed. Other tests
 * cover which extract modes each query type allows, how HTML files are decoded, how a page is
 * downloaded through a local test HTTP server with headers and cookies, and how
 * ApplyTesterQueryToRule copies the tester's query into a rule.
 */
#include "ruleedit/RuleTesterLogic.h"

#include "FetchFixtures.h"
#include "TestFolder.h"
#include "net/CurlSession.h"

#include <gtest/gtest.h>

namespace {

// Two class-x paragraphs differ only in the case of their text, a third paragraph has no class,
// and a link carries an href; uniqueness, case and attribute extraction each change the results
// below.
const QString kPage = QStringLiteral(
    "<html><body><p class='x'>One</p><p class='x'>one</p><p>Two</p>"
    "<a href='/a'>A</a></body></html>");

// By default a query is unique and extracts text content, as most cases below need.
TTesterQuery Query(TScrapQueryType aType, const QString& aText, bool bUnique = true,
                   TScrapExtractType aExtract = etTextContent)
{
    TTesterQuery query;
    query.Html = kPage;
    query.Query = aText;
    query.QueryType = aType;
    query.ExtractType = aExtract;
    query.ChkUnique = bUnique;
    return query;
}

}  // namespace

// A refused input leaves the previous result in place (ResultChanged false). FocusQuery is set
// only when the fault lies in the query text itself.
TEST(RuleTesterLogic, RefusedInputGetsItsWarningAndKeepsTheResult)
{
    const struct {
        TTesterQuery query;
        const char* warning;
        bool focus;
    } cases[] = {
        {[] { auto q = Query(qtXPath, "//p"); q.Html.clear(); return q; }(), "Загрузите HTML", false},
        {Query(qtXPath, ""), "Укажите текст запроса", true},
        {Query(qtXPath, "   "), "Текст правила некорректный", true},  // blanks are not "empty"
        {Query(qtXPath, "//p["), "Текст правила некорректный", true},
        {Query(qtRegEx, "(a"), "Текст правила некорректный", true},
        {Query(qtTemplate, "<p>{{"), "Текст шаблона некорректный", true},
        {Query(qtXPath, "//p", true, etUnknown), "Тип извлечения некорректный", false},
    };
    for (const auto& c : cases) {
        const TTesterOutcome outcome = RunTesterQuery(c.query);
        EXPECT_EQ(outcome.Warning.toStdString(), c.warning) << c.query.Query.toStdString();
        EXPECT_EQ(outcome.FocusQuery, c.focus) << c.warning;
        EXPECT_FALSE(outcome.ResultChanged) << c.warning;
    }
}

// Values are joined by CRLF. With ChkUnique set, the second class-x value, which differs from the
// first only in case, is dropped, leaving just "One".
TEST(RuleTesterLogic, ValuesOnePerLineWithOrWithoutRepeats)
{
    const struct {
        TTesterQuery query;
        const char* result;
    } cases[] = {
        {Query(qtXPath, "//p[@class='x']"), "One"},
        {Query(qtXPath, "//p[@class='x']", false), "One\r\none"},
        {Query(qtCssPath, "p", false), "One\r\none\r\nTwo"},
        {[] { auto q = Query(qtCssPath, "a"); q.Attribute = "href"; return q; }(), "/a"},
        {Query(qtXPath, "//p[1]", true, etOuterHTML), "<p class=\"x\">One</p>"},
        {Query(qtRegEx, "T[a-z]o", false, etAnyPart), "Two"},
        {Query(qtRegEx, "t[a-z]o"), ""},  // the first search minds the case
        {Query(qtRegEx, "nothing here"), ""},
        {Query(qtXPath, "//table"), ""},
    };
    // Each case is a successful run: there is no warning, and the result is replaced even when
    // nothing matched.
    for (const auto& c : cases) {
        const TTesterOutcome outcome = RunTesterQuery(c.query);
        EXPECT_TRUE(outcome.Warning.isEmpty()) << outcome.Warning.toStdString();
        EXPECT_TRUE(outcome.ResultChanged);
        EXPECT_EQ(outcome.Result.toStdString(), c.result) << c.query.Query.toStdString();
    }
}

TEST(RuleTesterLogic, ALibraryFailureIsTheOnlyLineOfTheResult)
{
    // count(1) yields a number rather than nodes. The library's failure is reported as a single
    // error line, not as a warning, and the value count is -1.
    const TTesterOutcome outcome = RunTesterQuery(Query(qtXPath, "count(1)"));
    EXPECT_TRUE(outcome.Warning.isEmpty());
    EXPECT_TRUE(outcome.ResultChanged);
    EXPECT_TRUE(outcome.Result.startsWith("ОШИБКА, код: ")) << outcome.Result.toStdString();
    EXPECT_FALSE(outcome.Result.contains('\n'));
}

// The tester's page is parsed in a helper process: a crash there is a result line.
TEST(RuleTesterLogic, ACrashOfTheAnalysisHelperIsTheResult)
{
    // This query text makes the helper crash. The run that follows still works, so one crash does
    // not break later tests.
    const TTesterOutcome crashed = RunTesterQuery(Query(qtRegEx, "#fault:crash"));
    EXPECT_TRUE(crashed.ResultChanged);
    EXPECT_TRUE(crashed.Result.startsWith("the analysis helper ")) << crashed.Result.toStdString();
    EXPECT_EQ(RunTesterQuery(Query(qtXPath, "//table")).Result, QString());
}

TEST(RuleTesterLogic, ExtractChoicesFollowTheQueryType)
{
    // XPath and template queries enable the text modes, a regular expression enables only
    // any-part, and the unknown type -1 enables neither.
    EXPECT_TRUE(TesterExtractChoice(qtXPath).TextModesEnabled);
    EXPECT_FALSE(TesterExtractChoice(qtXPath).AnyPartEnabled);
    EXPECT_TRUE(TesterExtractChoice(qtTemplate).TextModesEnabled);
    EXPECT_TRUE(TesterExtractChoice(qtRegEx).AnyPartEnabled);
    EXPECT_FALSE(TesterExtractChoice(qtRegEx).TextModesEnabled);
    EXPECT_FALSE(TesterExtractChoice(-1).TextModesEnabled || TesterExtractChoice(-1).AnyPartEnabled);

    // After a type change an allowed mode is kept; otherwise the mode becomes text content, or
    // any-part for a regular expression. For example, XPath with etAnyPart gives etTextContent,
    // and regex with etOuterHTML gives etAnyPart.
    EXPECT_EQ(TesterExtractAfterTypeChange(TesterExtractChoice(qtXPath), etAnyPart), etTextContent);
    EXPECT_EQ(TesterExtractAfterTypeChange(TesterExtractChoice(qtXPath), etInnerHTML), etInnerHTML);
    EXPECT_EQ(TesterExtractAfterTypeChange(TesterExtractChoice(qtRegEx), etOuterHTML), etAnyPart);
}

TEST(RuleTesterLogic, HtmlFilesAreReadByTheirByteOrderMarkOrTheDefaultCodePage)
{
    const TCodePage cp1251("WINDOWS-1251");
    const QString text = QStringLiteral("<p>Привет</p>");
    // A UTF-8 BOM takes precedence over the cp1251 default.
    EXPECT_EQ(DecodeHtmlFile("\xEF\xBB\xBF" + text.toUtf8(), cp1251), text);
    QByteArray utf16("\xFF\xFE", 2);
    // Appends the string's UTF-16 code units after the FF FE mark.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(DecodeHtmlFile(utf16, cp1251), text);
    EXPECT_EQ(DecodeHtmlFile(cp1251.Encode(text), cp1251), text);
    // no META character set is consulted for files
    const QByteArray declared = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">" +
                                text.toUtf8();
    // The META names windows-1251, yet the UTF-8 default is applied, so the bytes decode exactly
    // as fromUtf8 would.
    EXPECT_EQ(DecodeHtmlFile(declared, TCodePage("UTF-8")), QString::fromUtf8(declared));
}

// The tester loads a page as a run does: the charset of the Content-Type
// header when the page names none, the options' headers and cookie file; a
// header line it cannot send or a cookie file it cannot read is a warning.
TEST(RuleTesterDownload, DecodesByTheHeaderCharsetAndSendsHeadersAndCookies)
{
    // Holds curl's global setup for the length of the test.
    const TCurlGlobalGuard curlGlobal;
    TTestHttpServer server;
    ServeHeaderCharsetPage(server, "/cp");
    ASSERT_TRUE(server.Start());
    TTestFolder dir;
    const QString cookies = dir.FilePath("cookies.txt");
    ASSERT_TRUE(WriteCookieFile(cookies, "sid", "v1"));
    const QString url = QString::fromStdString(server.Url("/cp"));
    // User agent, extra header lines and cookie file, in that order.
    TTesterFetch fetch{QStringLiteral("Tester/1"), {QStringLiteral("Accept-Language: ru-RU")}, cookies};
    const TTesterDownload page = DownloadTesterPage(url, fetch);
    ASSERT_TRUE(page.Ok) << page.Warning.toStdString();
    EXPECT_TRUE(page.Text.contains(QString::fromUtf8("<h1>Привет</h1>"))) << page.Text.toStdString();
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.Header("User-Agent"), "Tester/1");
    EXPECT_EQ(request.Header("Accept-Language"), "ru-RU");
    EXPECT_EQ(request.Header("Cookie"), "sid=v1");

    fetch.Headers << QStringLiteral("not a header");
    // A bad header line is refused before any request is sent, as the final RequestCount of 1
    // confirms.
    const TTesterDownload badHeader = DownloadTesterPage(url, fetch);
    EXPECT_FALSE(badHeader.Ok);
    EXPECT_TRUE(badHeader.Warning.contains(QStringLiteral("«not a header»"))) << badHeader.Warning.toStdString();
    fetch.Headers.removeLast();
    fetch.CookieFile = dir.FilePath("missing.txt");
    // A missing cookie file is also refused before any request, and the warning names its path.
    const TTesterDownload badCookies = DownloadTesterPage(url, fetch);
    EXPECT_FALSE(badCookies.Ok);
    EXPECT_TRUE(badCookies.Warning.contains(fetch.CookieFile));
    EXPECT_EQ(server.RequestCount(), 1u);
}

// "Use in rule" copies what the tester shows into the rule, keeping its name;
// a regular expression leaves the rule's extract type, as the panel does.
TEST(RuleTesterLogic, UseInRuleCopiesTheQueryTypeAttributeAndExtractMode)
{
    TScrapRule rule;
    rule.Name = "Links";
    rule.ExtractType = etInnerHTML;
    TTesterQuery css = Query(qtCssPath, "a.next", true, etOuterHTML);
    css.Attribute = "href";
    // The rule keeps its name "Links"; the query, type, attribute and extract mode come from the
    // tester.
    ApplyTesterQueryToRule(css, rule);
    EXPECT_EQ(rule.Name, "Links");
    EXPECT_EQ(rule.Query, "a.next");
    EXPECT_EQ(rule.QueryType, qtCssPath);
    EXPECT_EQ(rule.Attribute, "href");
    EXPECT_EQ(rule.ExtractType, etOuterHTML);

    // A regular expression keeps the rule's current extract mode, so etOuterHTML survives despite
    // the etAnyPart passed.
    ApplyTesterQueryToRule(Query(qtRegEx, "\\d+", true, etAnyPart), rule);
    EXPECT_EQ(rule.QueryType, qtRegEx);
    EXPECT_EQ(rule.ExtractType, etOuterHTML);
}

// The count of values comes with them; a failed rule has none, a stopped run
// says so and shows nothing.
TEST(RuleTesterLogic, TheOutcomeCountsTheValuesAndACancelledRunIsNoResult)
{
    // All three paragraphs without uniqueness give 3, no match gives 0, and a library failure
    // gives -1.
    EXPECT_EQ(RunTesterQuery(Query(qtXPath, "//p", false)).ValueCount, 3);
    EXPECT_EQ(RunTesterQuery(Query(qtXPath, "//table")).ValueCount, 0);
    EXPECT_EQ(RunTesterQuery(Query(qtXPath, "count(1)")).ValueCount, -1);

    // The cancel flag is set before the run starts, and this query makes the helper stall, so the
    // run ends as cancelled and keeps the old result.
    const std::atomic<bool> cancel{true};
    const TTesterOutcome stopped = RunTesterAnalysis(Query(qtRegEx, "#fault:stall"), &cancel);
    EXPECT_TRUE(stopped.Cancelled);
    EXPECT_FALSE(stopped.ResultChanged);
}
