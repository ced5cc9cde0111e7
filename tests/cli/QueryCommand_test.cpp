/*
 * Tests the query command in this process: each case calls RunQueryCommand through Query, which
 * feeds a page from a buffer as standard input and collects standard output and standard error as
 * UTF-8 text. The cases cover the ways values are printed, JSON output, charset detection from a
 * meta element or from the HTTP header, the input size limit, usage errors that exit 2, rules that
 * fail or crash the analysis helper and exit 1, and fetching with --url from a local
 * TTestHttpServer. Tests inside the anonymous namespace compare exit codes with literal numbers,
 * while the ones after it use ecOk, ecUsage and ecFailed.
 */
#include "cli/QueryCommand.h"

#include "FetchFixtures.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Output is decoded to QString so the tests can compare it with Cyrillic literals directly; Code
// starts at -1 so that a result which was never set cannot pass as a success.
struct TRun {
    int Code = -1;
    QString Out;
    QString Err;
};

// QBuffer reads through a non-const QByteArray pointer, so the const argument is copied into
// inData, which lives until the command returns. All three buffers are opened before TCliIo is
// built, and out and err are decoded as UTF-8 only after the command has finished writing.
TRun Query(const QStringList& aArgs, const QByteArray& aStdin = {})
{
    QByteArray inData = aStdin;
    QBuffer in(&inData);
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliIo io{in, out, err};
    TRun run;
    run.Code = RunQueryCommand(aArgs, io);
    run.Out = QString::fromUtf8(out.data());
    run.Err = QString::fromUtf8(err.data());
    return run;
}

// The four li items are "One", " one ", "Two" and a blank one, so the expected outputs can show
// trimming, the dropping of blank values and the handling of duplicates; the div mixes a child
// element with text for the inner and outer HTML extracts.
const QByteArray kPage =
    "<html><body><ul><li>One</li><li> one </li><li>Two</li><li>  </li></ul>"
    "<a href=\"/a\">A</a><a href=\"/b\">B</a><div id=\"d\"><b>x</b> y</div></body></html>";

TEST(QueryCommand, PrintsValuesOnePerLine)
{
    // In the first case " one " is trimmed and then dropped as a repeat of "One", so duplicates
    // are compared without case; with --all it stays, giving three lines. The blank item is left
    // out in both cases.
    const struct {
        const char* Name;
        QStringList Args;
        const char* Expected;
    } cases[] = {
        {"unique by default", {"--type", "xpath", "--query", "//li"}, "One\nTwo\n"},
        {"all", {"--type", "xpath", "--query", "//li", "--all"}, "One\none\nTwo\n"},
        {"css attribute", {"--type", "css", "--query", "a", "--attr", "href"}, "/a\n/b\n"},
        {"outer HTML", {"--type", "xpath", "--query", "//div/b", "--extract", "outer"}, "<b>x</b>\n"},
        {"inner HTML", {"--type", "xpath", "--query", "//div", "--extract", "inner"}, "<b>x</b> y\n"},
        {"regex whole matches", {"--type", "regex", "--query", "<li>\\s*(o)ne", "--all"},
         "<li>One\n<li> one\n"},
        {"regex caseless only: nothing", {"--type", "regex", "--query", "TWO"}, ""},
        {"query finds nothing", {"--type", "xpath", "--query", "//table"}, ""},
    };
    for (const auto& c : cases) {
        // --stdin is appended to every case so kPage is the input; an empty Expected means the
        // command exits 0 and prints nothing at all.
        const TRun run = Query(c.Args + QStringList{"--stdin"}, kPage);
        EXPECT_EQ(run.Code, 0) << c.Name << ": " << run.Err.toStdString();
        EXPECT_EQ(run.Out, QString::fromUtf8(c.Expected)) << c.Name;
    }
}

TEST(QueryCommand, JsonOutput)
{
    // --all keeps the repeated "one", so the array holds three strings; it is compared after
    // parsing, so spacing in the JSON does not matter.
    const TRun run = Query({"--type", "xpath", "--query", "//li", "--all", "--json", "--stdin"}, kPage);
    ASSERT_EQ(run.Code, 0);
    EXPECT_EQ(QJsonDocument::fromJson(run.Out.toUtf8()).array(),
              QJsonArray::fromStringList({"One", "one", "Two"}));
    // No match of a regular expression: an empty array.
    const TRun none = Query({"--type", "regex", "--query", "zzz", "--json", "--stdin"}, kPage);
    ASSERT_EQ(none.Code, 0);
    // Here the raw text is compared: even with no value the command prints an empty array followed
    // by a line break.
    EXPECT_EQ(none.Out, "[]\n");
    // Values with quotes, line breaks and Cyrillic survive the round trip.
    const QByteArray page = "<p>\"\xD0\xAF\"\nline</p>";
    // (?s) lets the dot cross the line break, so the single match runs from the first quote to the
    // end of the page; it holds quotes, a newline and non-ASCII bytes that the JSON must escape
    // and then restore.
    const TRun tricky = Query({"--type", "regex", "--query", "(?s)\".*", "--json", "--stdin"}, page);
    ASSERT_EQ(tricky.Code, 0);
    EXPECT_EQ(QJsonDocument::fromJson(tricky.Out.toUtf8()).array(),
              QJsonArray::fromStringList({QStringLiteral("\"Я\"\nline</p>")}));
}

TEST(QueryCommand, ReadsAWindows1251File)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("page.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The meta element names windows-1251, so the heading bytes are decoded by that charset. The
    // regex query below, given as Unicode text, can match only if the pattern runs on the decoded
    // page and not on the raw bytes.
    file.write("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
               "</head><body><h1>\xCF\xF0\xE8\xE2\xE5\xF2</h1></body></html>");
    file.close();
    const TRun run = Query({"--type", "css", "--query", "h1", "--file", file.fileName()});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("Привет\n"));
    const TRun regex = Query({"--type", "regex", "--query", QStringLiteral("Привет"), "--file", file.fileName()});
    EXPECT_EQ(regex.Out, QStringLiteral("Привет\n"));
}

TEST(QueryCommand, ReadsAnHtml5CharsetPageAndRefusesAnEndlessOne)
{
    // Same decoding as above, but here the charset comes from the short HTML5 form of the meta
    // element, and the page arrives on standard input.
    const QByteArray page = "<meta charset=\"windows-1251\"><h1>\xCF\xF0\xE8\xE2\xE5\xF2</h1>";
    EXPECT_EQ(Query({"--type", "css", "--query", "h1", "--stdin"}, page).Out, QStringLiteral("Привет\n"));

    // /dev/zero never ends, so reading has to stop at the size limit named in the message; the
    // command then exits 2.
    const TRun endless = Query({"--type", "regex", "--query", "a", "--file", "/dev/zero"});
    EXPECT_EQ(endless.Code, 2);
    EXPECT_TRUE(endless.Err.contains(QStringLiteral("larger than the limit of 67108864 bytes")))
        << endless.Err.toStdString();
}

TEST(QueryCommand, UsageErrorsExitWith2)
{
    const struct {
        const char* Name;
        QStringList Args;
        const char* ErrorPart;
    } cases[] = {
        {"no type", {"--query", "//a", "--stdin"}, "--type is required"},
        {"bad type", {"--type", "sql", "--query", "x", "--stdin"}, "unknown --type \"sql\""},
        {"no query", {"--type", "xpath", "--stdin"}, "--query is required"},
        {"bad extract", {"--type", "xpath", "--query", "//a", "--extract", "all", "--stdin"},
         "unknown --extract"},
        {"unique and all", {"--type", "xpath", "--query", "//a", "--unique", "--all", "--stdin"},
         "exclude each other"},
        {"no input", {"--type", "xpath", "--query", "//a"}, "exactly one of --file PAGE and --stdin"},
        {"two inputs", {"--type", "xpath", "--query", "//a", "--stdin", "--file", "x"}, "exactly one"},
        {"unknown option", {"--type", "xpath", "--query", "//a", "--stdin", "--fast"}, "unknown option"},
        {"missing file", {"--type", "xpath", "--query", "//a", "--file", "/nonexistent/page.html"},
         "cannot read"},
        {"invalid regex", {"--type", "regex", "--query", "a(b", "--stdin"},
         "invalid regular expression: missing closing parenthesis"},
        {"invalid XPath", {"--type", "xpath", "--query", "//a[", "--stdin"}, "invalid XPath query"},
        {"invalid CSS", {"--type", "css", "--query", "a[", "--stdin"}, "invalid CSS selector"},
        {"empty query", {"--type", "css", "--query", "", "--stdin"}, "the query is empty"},
        {"render without url", {"--type", "css", "--query", "a", "--stdin", "--render"}, "--render is only used with --url"},
    };
    // Every refusal must exit 2, give its reason on standard error and leave standard output
    // empty; kPage is passed as input to every case.
    for (const auto& c : cases) {
        const TRun run = Query(c.Args, kPage);
        EXPECT_EQ(run.Code, 2) << c.Name;
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.ErrorPart))) << c.Name << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << c.Name;
    }
}

TEST(QueryCommand, RuleThatCannotBeAppliedExitsWith1)
{
    // The input is forty "a" followed by "!b", so the nested quantifier in (a+)+$ cannot match at
    // the end. The expected outcome is not an empty result but exit 1 with "cannot be applied",
    // which keeps it apart from a usage error.
    const QByteArray page = QByteArray(40, 'a') + "!b";
    const TRun run = Query({"--type", "regex", "--query", "(a+)+$", "--stdin"}, page);
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.contains("cannot be applied")) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
}

// The page is analysed in a helper process: its crash is this command's error.
TEST(QueryCommand, ACrashOfTheAnalysisHelperExitsWith1)
{
    // The query #fault:crash is expected to crash the helper that analyses the page; the message
    // must begin with the command's prefix and the "cannot be applied" reason, and the exit code
    // must be 1.
    const TRun run = Query({"--type", "regex", "--query", "#fault:crash", "--stdin"}, kPage);
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.startsWith("tollmarsh-cli query: the rule cannot be applied: the analysis helper "))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST(QueryCommand, HelpDocumentsEveryOption)
{
    const TRun run = Query({"--help"});
    EXPECT_EQ(run.Code, 0);
    // "Exit codes" is checked along with the options, so the help text must also contain that
    // section.
    for (const char* option : {"--type", "--query", "--attr", "--extract", "--unique", "--all", "--file",
                               "--stdin", "--json", "--help", "Exit codes"})
        EXPECT_TRUE(run.Out.contains(QLatin1String(option))) << option;
}

}  // namespace

// Each refusal names a place in the query: the line and column of a template, the column of a CSS
// selector, an XQuery error code, the character position in an XPath expression, or the number of
// a malformed --rule. Every one of them must exit with ecUsage.
TEST(QueryCommandReasons, InvalidQueriesSayWhyWithThePlace)
{
    const struct {
        QStringList Args;
        const char* Said;
    } cases[] = {
        {{"--type", "template", "--query", "<ul>\n<li>{.}</ul>", "--stdin"}, "invalid HTML template: line 2, column"},
        {{"--type", "css", "--query", "a[", "--stdin"}, "at column 2"},
        {{"--type", "xquery", "--query", "for $a in", "--stdin"}, "XPST0003"},
        {{"--rule", "xpath,extract=outer://a/b/@", "--stdin"}, "invalid expression at character 8"},
        {{"--rule", "css", "--stdin"}, "--rule 1 \"css\": no \":\" before the query"},
        {{"--rule", "css:a", "--type", "css", "--stdin"}, "--rule and --type exclude each other"},
    };
    for (const auto& c : cases) {
        const TRun run = Query(c.Args, "<p>x</p>");
        EXPECT_EQ(run.Code, ecUsage) << c.Said;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Said))) << run.Err.toStdString();
    }
}

// --url loads the page as the rule tester does: redirects followed, the given
// User-Agent, a status other than 200 refused with the tester's message.
TEST(QueryCommandUrl, FetchesThePageOrSaysWhyNot)
{
    TTestHttpServer server;
    // The redirect turns the first fetch into two requests, /old and then /page, so index 1 is the
    // followed request, and it must carry the given User-Agent.
    server.Redirect("/old", "/page");
    server.Respond("/page", 200, "<h1>One</h1><h1>Two</h1>");
    server.Respond("/gone", 404, "<h1>Gone</h1>");
    ASSERT_TRUE(server.Start());
    // qputenv changes the environment of the whole test process, so tests that run later also see
    // LANGUAGE=en.
    qputenv("LANGUAGE", "en");

    const TRun ok = Query({"--rule", "css:h1", "--url", QString::fromStdString(server.Url("/old")), "--user-agent",
                           "Probe/3", "--lang", "en"});
    EXPECT_EQ(ok.Code, ecOk) << ok.Err.toStdString();
    EXPECT_EQ(ok.Out, "One\nTwo\n");
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[1].Header("User-Agent"), "Probe/3");

    const TRun gone = Query({"--rule", "css:h1", "--url", QString::fromStdString(server.Url("/gone")), "--lang", "en"});
    EXPECT_EQ(gone.Code, ecFailed);
    EXPECT_TRUE(gone.Err.contains("Error while fetching the page, HTTP code: 404")) << gone.Err.toStdString();
    EXPECT_TRUE(gone.Out.isEmpty());

    // Nothing is expected to accept a connection on port 9 of the local host. With --lang ru the
    // fetch error comes in Russian, which shows that --lang chooses the language of the messages.
    const TRun refused = Query({"--rule", "css:h1", "--url", "http://127.0.0.1:9/", "--lang", "ru"});
    EXPECT_EQ(refused.Code, ecFailed);
    EXPECT_TRUE(refused.Err.contains(QString::fromUtf8("Ошибка при получении страницы, исключение: "))) << refused.Err.toStdString();

    // --user-agent is only used with --url; combined with --stdin it is a usage error.
    EXPECT_EQ(Query({"--rule", "css:h1", "--stdin", "--user-agent", "x"}).Code, ecUsage);
}

// --url decodes a page as a run does: by the charset its Content-Type header
// names when the page itself names none; headers and cookies go with it.
TEST(QueryCommandUrl, HeaderCharsetHeadersAndCookies)
{
    TTestHttpServer server;
    ServeHeaderCharsetPage(server, "/cp");
    ASSERT_TRUE(server.Start());
    QTemporaryDir dir;
    const QString cookies = dir.filePath("cookies.txt");
    ASSERT_TRUE(WriteCookieFile(cookies, "session", "abc123"));
    const QString url = QString::fromStdString(server.Url("/cp"));
    // Both --header options and the cookie file travel with the single request and are checked
    // header by header below; the cookie file written above becomes the Cookie header
    // session=abc123.
    const TRun run = Query({"--rule", "css:h1", "--url", url, "--header", "Accept-Language: ru-RU",
                            "--header", "X-Probe: 1", "--cookies", cookies, "--lang", "en"});
    EXPECT_EQ(run.Code, ecOk) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QString::fromUtf8("Привет\n"));
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.Header("Accept-Language"), "ru-RU");
    EXPECT_EQ(request.Header("X-Probe"), "1");
    EXPECT_EQ(request.Header("Cookie"), "session=abc123");

    const struct {
        QStringList Args;
        const char* Said;
    } refusals[] = {
        {{"--url", url, "--header", "no colon"}, "--header must be 'NAME: VALUE'"},
        {{"--url", url, "--header", "Bad Name: x"}, "--header must be 'NAME: VALUE'"},
        {{"--url", url, "--cookies", dir.filePath("missing.txt")}, "--cookies"},
        {{"--stdin", "--header", "A: b"}, "--header is only used with --url"},
        {{"--stdin", "--cookies", cookies}, "--cookies is only used with --url"},
    };
    // Each refusal must be found before any request is made, which the request count of 1 after
    // the loop confirms. A header value without a colon and a header name containing a blank fail
    // the same check.
    for (const auto& c : refusals) {
        const TRun refused = Query(QStringList{"--rule", "css:h1", "--lang", "en"} + c.Args);
        EXPECT_EQ(refused.Code, ecUsage) << c.Said;
        EXPECT_TRUE(refused.Err.contains(QString::fromUtf8(c.Said))) << refused.Err.toStdString();
    }
    EXPECT_EQ(server.RequestCount(), 1u);  // nothing was fetched for a refusal

    // The help names the limits the fetch really uses.
    const TRun help = Query({"--help"});
    // The help text wraps between "20" and "redirects", so this check depends on that exact line
    // break.
    EXPECT_TRUE(help.Out.contains("may take 120 s")) << help.Out.toStdString();
    EXPECT_TRUE(help.Out.contains("at most 20\nredirects")) << help.Out.toStdString();
}
