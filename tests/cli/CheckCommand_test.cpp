/*
 * Exercises the "check" command from argument checks to finished reports, plus the parsers it
 * relies on: rule specs, report encodings, language choice and sitemap detection. Fixture tests
 * write kRuleSets to a fresh temporary folder in SetUp, build URL files with UrlFile and run the
 * command through Check, which gives each run its own journal unless the arguments already name
 * one. Fetching tests serve pages from a local TTestHttpServer. They judge a run by its exit code,
 * standard output or report bytes, standard error text and the requests the server recorded.
 * Report builds the exact CSV bytes a Russian-language run is expected to produce.
 */
#include "cli/CliLanguage.h"
#include "cli/RuleText.h"
#include "cli/check/CheckCommand.h"
#include "cli/check/ReportTarget.h"
#include "cli/check/UrlSource.h"
#include "core/CodePage.h"
#include "core/RuleSets.h"

#include "CommandRun.h"
#include "FetchFixtures.h"
#include "GzipBytes.h"
#include "TestFolder.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <memory>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every run writes its run file into a temporary folder, not beside the test program.
QStringList WithJournal(const QStringList& aArgs)
{
    // One folder shared by every call in the test program, removed when the program ends; the
    // counter gives each run a new file name, so no run resumes or collides with another's
    // journal.
    static QTemporaryDir runs;
    static int next = 0;
    // Arguments that already name a run file are passed through untouched, so a test can pick its
    // own journal and resume it later, as ReportFormatsByOptionAndByExtension does.
    if (aArgs.contains(QStringLiteral("--resume")) || aArgs.contains(QStringLiteral("--journal")))
        return aArgs;
    // For example, the third call without its own journal gets "--journal <folder>/run-3.sqlite"
    // appended after its other arguments.
    return aArgs + QStringList{QStringLiteral("--journal"), runs.filePath(QStringLiteral("run-%1.sqlite").arg(++next))};
}

// Every fixture test runs the command through here and reads the exit code, standard output and
// standard error from the returned TRun.
TRun Check(const QStringList& aArgs)
{
    return RunCommand(RunCheckCommand, WithJournal(aArgs));
}

// Starts with a UTF-8 byte-order mark and uses CRLF line ends, so the loader must accept both. It
// holds three sets: Main with two valid rules, Broken whose second rule "Paren" fails to compile,
// and Empty with no rules. Runs without --set use Main, the first set, as their Title and H1
// columns show. The "--set EMPTY" and "--set broken" cases reach these sets, so names match
// regardless of letter case.
const char kRuleSets[] =
    "\xEF\xBB\xBF[\r\n"
    "  {\"name\":\"Main\",\"rules\":[{\"name\":\"Title\",\"qtype\":0,\"query\":\"//title\",\"attr\":\"\",\"etype\":0},"
    "{\"name\":\"H1\",\"qtype\":2,\"query\":\"h1\",\"attr\":\"\",\"etype\":0}]},\r\n"
    "  {\"name\":\"Broken\",\"rules\":[{\"name\":\"Ok\",\"qtype\":0,\"query\":\"//a\",\"attr\":\"\",\"etype\":0},"
    "{\"name\":\"Paren\",\"qtype\":3,\"query\":\"(a\",\"attr\":\"\",\"etype\":0}]},\r\n"
    "  {\"name\":\"Empty\",\"rules\":[]}\r\n"
    "]\r\n";

// The last line a Russian-language CSV report ends with; the English form is checked in
// LanguageOptionChoosesTheReportsCaptions.
const char kFooter[] = "Отчет сгенерирован при помощи Tollmarsh ( https://tollmarsh.example/ )\r\n";

struct CheckCommandTest : ::testing::Test {
    TTestFolder dir;
    // Initialised from dir, which works only because dir is declared above it and is therefore
    // constructed first.
    QString rules = dir.FilePath("rules.json");

    void SetUp() override
    {
        qputenv("LANGUAGE", "en");  // messages in English; runs that compare reports ask for "--lang ru"
        // Every fixture test starts with kRuleSets on disk at the path in rules.
        Write(rules, kRuleSets);
    }
    // Truncates any existing file and returns the path, so a call can sit inside an argument list.
    // A failed open is recorded by EXPECT_TRUE, but the test goes on.
    QString Write(const QString& aPath, const QByteArray& aBytes)
    {
        QFile f(aPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return aPath;
    }
    // One URL per line with a final newline; every call writes the same urls.txt, so a later call
    // replaces the earlier list.
    QString UrlFile(const QStringList& aUrls)
    {
        return Write(dir.FilePath("urls.txt"), aUrls.join('\n').toUtf8() + '\n');
    }
    // Builds the bytes of a whole CSV report from its rows. For example, Report("A;B\r\n") gives
    // "A;B\r\n", a blank line "\r\n", then kFooter, all encoded in the system code page like a
    // report written with the default encoding.
    static QByteArray Report(const QString& aText)
    {
        return TCodePage::SystemDefault().Encode(aText + "\r\n" + QString::fromUtf8(kFooter));
    }
};

}  // namespace

// Every case must be refused as a usage error, with its reason on standard error and nothing on
// standard output.
TEST_F(CheckCommandTest, BadInputExitsWithTwoAndSaysWhy)
{
    // The URL in this file only has to be valid; each case below is refused over its other
    // arguments.
    const QString urls = UrlFile({"http://127.0.0.1:9/"});
    // Neither line is an http URL, so the file yields no address to check.
    const QString noUrls = Write(dir.FilePath("none.txt"), "ftp://x/\nnot a url\n");
    const struct {
        QStringList Args;
        const char* Said;
    } cases[] = {
        {{}, "--urls FILE is required"},
        {{"--urls", urls, "--bogus"}, "bogus"},
        {{"--urls", dir.FilePath("missing.txt"), "--rules", rules}, "URL file not found"},
        {{"--urls", urls, "--rules", dir.FilePath("missing.json")}, "rule-set file not found"},
        {{"--urls", urls, "--rules", urls}, "not a valid rule-set file"},
        {{"--urls", urls, "--rules", rules, "--set", "nope"}, "no rule set named \"nope\""},
        {{"--urls", urls, "--rules", rules, "--set", "EMPTY"}, "has no rules"},
        {{"--urls", urls, "--rules", rules, "--set", "broken"}, "rule 2 \"Paren\""},
        {{"--urls", urls, "--rules", rules, "--threads", "11"}, "--threads must be a whole number from 1 to 10"},
        {{"--urls", urls, "--rules", rules, "--delay", "1000"}, "--delay must be"},
        {{"--urls", urls, "--rules", rules, "--user-agent", "16"}, "row 16 is not in the table"},
        {{"--urls", urls, "--rules", rules, "--unique", "--all"}, "exclude each other"},
        {{"--urls", noUrls, "--rules", rules}, "no URL to check"},
        {{"--urls", urls, "--rules", rules, "--use-proxies", "--proxies", dir.FilePath("p.json")},
         "proxy list file not found"},
        {{"--urls", urls, "--rules", rules, "--retries", "6"}, "--retries must be a whole number from 0 to 5"},
        {{"--urls", urls, "--rules", rules, "--retries", "-1"}, "--retries must be"},
        {{"--urls", urls, "--rules", rules, "--header", "Accept-Language ru"}, "--header must be 'NAME: VALUE'"},
        {{"--urls", urls, "--rules", rules, "--header", "A: b\r\nX: y"}, "--header must be"},
        {{"--urls", urls, "--rules", rules, "--cookies", dir.FilePath("c.txt")}, "cookie file not found"},
        {{"--urls", urls, "--rules", rules, "--cookies", rules}, "not a cookies.txt file"},
        {{"--urls", urls, "--rules", rules, "--format", "ods"}, "--format must be one of csv, xlsx, jsonl, not \"ods\""},
        {{"--urls", urls, "--rules", rules, "--format", "xlsx", "--no-footer"}, "--no-footer is for the CSV report"},
        {{"--urls", urls, "--rules", rules, "--out", dir.FilePath("r.jsonl"), "--no-footer"},
         "the jsonl report has no footer"},
        {{"--urls", urls, "--rules", rules, "--format", "jsonl", "--encoding", "utf-8"},
         "--encoding is for the CSV report"},
        {{"--urls", urls, "--rules", rules, "--encoding", "latin-1"}, "--encoding must be one of"},

        {{"--urls", urls, "--rules", rules, "--render-wait", "100"}, "--render-wait goes with --render"},
        {{"--urls", urls, "--rules", rules, "--render-selector", "li"}, "--render-selector goes with --render"},
        {{"--urls", urls, "--rules", rules, "--render", "--render-wait", "10001"}, "--render-wait must be"},
        {{"--urls", urls, "--rules", rules, "--render", "--render-wait", "x"}, "--render-wait must be"},
    };
    for (const auto& c : cases) {
        const TRun run = Check(c.Args);
        // c.Said is streamed so a failing case can be told apart from the others.
        EXPECT_EQ(run.Code, ecUsage) << c.Said;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Said))) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
    }
    // The Broken set's refusal names the rule's position and also carries the regular-expression
    // compiler's own reason.
    EXPECT_TRUE(Check({"--urls", urls, "--rules", rules, "--set", "broken"}).Err.contains("missing closing parenthesis"));
}

TEST_F(CheckCommandTest, HelpListsEveryOption)
{
    const TRun run = Check({"--help"});
    EXPECT_EQ(run.Code, ecOk);
    // Only presence in the help text is checked; order and wording are not.
    for (const char* option : {"--urls", "--rules", "--set", "--threads", "--delay", "--user-agent",
                               "--proxies", "--use-proxies", "--unique", "--all", "--hide-empty",
                               "--out", "--verbose", "--retries", "--obey-robots", "--header", "--cookies",
                               "--reason-column", "--render", "--render-wait", "--render-selector",
                               "--render-images"})
        EXPECT_TRUE(run.Out.contains(option)) << option;
}

// The decision rests on the text itself: a leading byte-order mark and whitespace are skipped
// before the tag. A URL line that happens to contain a tag is not a sitemap, and neither is empty
// text.
TEST(CheckUrlSource, SitemapsAreToldApartByContent)
{
    EXPECT_TRUE(LooksLikeSitemap("<?xml version=\"1.0\"?><urlset/>"));
    EXPECT_TRUE(LooksLikeSitemap("\xEF\xBB\xBF \r\n<urlset>"));
    EXPECT_FALSE(LooksLikeSitemap("http://example.com/<x>"));
    EXPECT_FALSE(LooksLikeSitemap(""));
}

// The whole run against a local server: statuses, a redirect, a Windows-1251
// page, two rules, unique values, the report compared byte for byte.
TEST_F(CheckCommandTest, RunsEveryUrlAndWritesTheReport)
{
    TTestHttpServer server;
    // "One" appears twice; the default unique mode keeps it once. The report row therefore shows
    // One and Two, and Results is 3 (one title plus two headings).
    server.Respond("/a", 200,
                   "<html><head><title>Hello</title></head><body><h1>One</h1><h1>One</h1>"
                   "<h1>Two</h1></body></html>");
    // The report keeps the listed /old address but shows the status and title of the page it
    // redirects to.
    server.Redirect("/old", "/moved");
    server.Respond("/moved", 200, "<html><head><title>Moved</title></head><body></body></html>");
    // The page declares its charset only in a meta tag; the fourth report row checks that the
    // title is read by that declaration.
    server.Respond("/cp", 200,
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                   "<title>\xCF\xF0\xE8\xE2\xE5\xF2</title>"
                   "</head><body><h1>A</h1></body></html>",
                   "text/html");
    ASSERT_TRUE(server.Start());
    const QString base = QString::fromStdString(server.BaseUrl());
    const QString out = dir.FilePath("report.csv");

    // Two threads and a 1500 ms delay; --lang ru makes the captions match Report's Russian header.
    const TRun run = Check({"--urls", UrlFile({base + "/a", base + "/old", base + "/missing", base + "/cp"}),
                            "--rules", rules, "--threads", "2", "--delay", "1500", "--out", out, "--lang", "ru"});

    // The 404 of /missing makes the whole run end as failed even though a report is written.
    EXPECT_EQ(run.Code, ecFailed) << run.Err.toStdString();
    QFile report(out);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray written = report.readAll();
    // Columns run as far as the widest page: /a needs H1 #2, so rows with fewer values leave empty
    // cells, and /missing leaves Results empty.
    EXPECT_EQ(QString::fromUtf8(written).toStdString(), QString::fromUtf8(Report(QString::fromUtf8("№;URL;Код ответа;Результаты;Title #1;H1 #1;H1 #2\r\n"
                                                         "1;%1/a;200;3;Hello;One;Two\r\n"
                                                         "2;%1/old;200;1;Moved;;\r\n"
                                                         "3;%1/missing;404;;;;\r\n"
                                                         "4;%1/cp;200;2;Привет;A;\r\n")
                                           .arg(base))).toStdString());
    // Four listed URLs plus one extra request to follow the redirect to /moved.
    ASSERT_EQ(server.RequestCount(), 5u);
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].Path, "/a");  // in list order
    EXPECT_FALSE(requests[0].Header("User-Agent").empty());
}

// --all keeps repeated values, giving /a four results and an H1 #3 column. --hide-empty drops the
// /empty row, and /a, the second listed URL, is numbered 1.
TEST_F(CheckCommandTest, AllValuesAndHiddenEmptyPagesOnStandardOutput)
{
    TTestHttpServer server;
    server.Respond("/a", 200, "<title>Hello</title><h1>One</h1><h1>One</h1><h1>Two</h1>");
    server.Respond("/empty", 200, "<p>nothing here</p>");
    ASSERT_TRUE(server.Start());
    const QString base = QString::fromStdString(server.BaseUrl());

    const TRun run = Check({"--urls", UrlFile({base + "/empty", base + "/a"}), "--rules", rules, "--all",
                            "--hide-empty", "--user-agent", "Probe/1.0", "--lang", "ru"});

    EXPECT_EQ(run.Code, ecOk) << run.Err.toStdString();
    EXPECT_EQ(run.Out, Report(QString::fromUtf8("№;URL;Код ответа;Результаты;Title #1;H1 #1;H1 #2;H1 #3\r\n"
                                                "1;%1/a;200;4;Hello;One;One;Two\r\n")
                                  .arg(base)));
    // The hidden page is still fetched; only its row is left out.
    ASSERT_EQ(server.RequestCount(), 2u);
    // A text value is sent as the User-Agent as given, while a number such as "16" was taken as a
    // row of a table in BadInputExitsWithTwoAndSaysWhy.
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "Probe/1.0");
}

// Every refusal of a rule names the set, the rule, the member and what is allowed.
TEST_F(CheckCommandTest, RuleSetRefusalsSayWhereAndWhatIsAllowed)
{
    const QString urls = UrlFile({"http://127.0.0.1:9/"});
    // Builds a one-set file whose first rule is valid and whose second has the given members, so
    // every message must name rule 2.
    const auto rule = [](const char* aMembers) {
        return QByteArray("[{\"name\":\"Shop\",\"rules\":[{\"name\":\"Ok\",\"qtype\":0,\"query\":\"//a\",\"attr\":\"\","
                          "\"etype\":0},{") + aMembers + "}]}]";
    };
    const struct {
        QByteArray File;
        const char* Said;
    } cases[] = {
        {rule("\"name\":\"Price\",\"qtype\":\"css\",\"query\":\"b\",\"attr\":\"\",\"etype\":0"),
         "set 1 \"Shop\", rule 2 \"Price\": \"qtype\" is the string \"css\"; it must be a whole number from 0 to 4"},
        {rule("\"name\":\"Price\",\"qtype\":9,\"query\":\"b\",\"attr\":\"\",\"etype\":0"), "\"qtype\" is 9; it must be"},
        {rule("\"name\":\"Price\",\"qtype\":2,\"query\":\"b\",\"etype\":0"),
         "rule 2 \"Price\": the member \"attr\" is missing; it must be a string"},
        {rule("\"name\":\"Price\",\"qtype\":2,\"query\":\"b\",\"attr\":\"\",\"etype\":2.5"),
         "\"etype\" is 2.5; it must be a whole number from 0 to 3 (0 text, 1 outer HTML"},
        {rule("\"name\":\"Price\",\"qtype\":2,\"query\":7,\"attr\":\"\",\"etype\":0"), "\"query\" is a number; it must be a string"},
        {"[{\"name\":\"Shop\",\"rules\":\"none\"}]", "set 1 \"Shop\": \"rules\" is a string; it must be an array"},
        {"[{\"name\":\"Shop\"}]", "the member \"rules\" is missing"},
        {"[\"Shop\"]", "set 1: a set must be an object"},
        {"[{\"name\":\"Shop\",\r\n \"rules\":[{\"name\":\"x\" \"qtype\":0}]}]", "line 2, column"},
        {"\xEF\xBB\xBF[\xFF]", "not UTF-8"},
        {"[]", "holds no rule set"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same r.json before the run.
        const TRun run = Check({"--urls", urls, "--rules", Write(dir.FilePath("r.json"), c.File)});
        EXPECT_EQ(run.Code, ecUsage) << c.Said;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Said))) << run.Err.toStdString();
    }
}

// An invalid query of each language is refused with its compiler's reason.
TEST_F(CheckCommandTest, InvalidRulesGiveTheCompilersReason)
{
    const QString urls = UrlFile({"http://127.0.0.1:9/"});
    const struct {
        const char* Text;
        const char* Said;
    } cases[] = {
        {"xpath://a/b/@", "invalid XPath query: invalid expression at character 8"},
        {"xpath://a[", "left open or closed unopened"},
        {"css:div >", "invalid CSS selector: combinator '>' at column 5"},
        {"template:<div><span></div>", "invalid HTML template: line 1, column 6: <span> is not closed"},
        {"xquery:for $a in", "invalid XQuery: XPST0003"},
        {"regex:a(b", "invalid regular expression: missing closing parenthesis at offset 3"},
        {"css:   ", "the query is empty"},
    };
    for (const auto& c : cases) {
        // The first rule is valid, so the refusal must point at the second one, which has no name=
        // and so carries the positional name "Rule 2".
        const TRun run = Check({"--urls", urls, "--rule", QString::fromUtf8("xpath,name=Fine://a"), "--rule",
                                QString::fromUtf8(c.Text)});
        EXPECT_EQ(run.Code, ecUsage) << c.Text;
        EXPECT_TRUE(run.Err.contains("rule 2 \"Rule 2\"")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Said))) << run.Err.toStdString();
    }
}

// A spec is "type[,key=value...]:query". The query is everything after the first colon, so colons
// inside it survive ("\\d+:\\d+", "img.main:first-child"). The type matches regardless of letter
// case ("XQuery"). Without name= the rule is called "Rule <index>", while an empty name= gives an
// empty name. Without extract=, regex rules get etAnyPart and the others shown get etTextContent.
TEST(CheckRuleSpec, EveryTypeAndExtractMode)
{
    const struct {
        const char* Text;
        TScrapQueryType Type;
        TScrapExtractType Extract;
        const char* Name;
        const char* Attr;
        const char* Query;
    } cases[] = {
        {"xpath://h1", qtXPath, etTextContent, "Rule 3", "", "//h1"},
        {"XQuery,extract=outer:for $a in //a return $a", qtXQuery, etOuterHTML, "Rule 3", "", "for $a in //a return $a"},
        {"css,name=Image,attr=src:img.main:first-child", qtCssPath, etTextContent, "Image", "src", "img.main:first-child"},
        {"css,extract=inner,name=Box:div", qtCssPath, etInnerHTML, "Box", "", "div"},
        {"regex:\\d+:\\d+", qtRegEx, etAnyPart, "Rule 3", "", "\\d+:\\d+"},
        {"template,extract=any:<b>{.}</b>", qtTemplate, etAnyPart, "Rule 3", "", "<b>{.}</b>"},
        {"css,name=:p", qtCssPath, etTextContent, "", "", "p"},
    };
    for (const auto& c : cases) {
        TScrapRule rule;
        QString error;
        // The index 3 given here becomes the default name "Rule 3" seen in the cases.
        ASSERT_TRUE(ParseRuleSpec(QString::fromUtf8(c.Text), 3, rule, error)) << c.Text << error.toStdString();
        EXPECT_EQ(rule.QueryType, c.Type) << c.Text;
        EXPECT_EQ(rule.ExtractType, c.Extract) << c.Text;
        EXPECT_EQ(rule.Name, QString::fromUtf8(c.Name)) << c.Text;
        EXPECT_EQ(rule.Attribute, QString::fromUtf8(c.Attr)) << c.Text;
        EXPECT_EQ(rule.Query, QString::fromUtf8(c.Query)) << c.Text;
    }
    // Refused in turn: no type prefix, an unknown type, an unknown key, an unknown extract value
    // and a repeated key.
    for (const char* bad : {"h1", "html:h1", "css,colour=red:h1", "css,extract=all:h1", "css,name=a,name=b:h1"}) {
        TScrapRule rule;
        QString error;
        EXPECT_FALSE(ParseRuleSpec(QString::fromUtf8(bad), 1, rule, error)) << bad;
        // Every refusal starts with the option and the index passed in, "--rule 1" here.
        EXPECT_TRUE(error.startsWith("--rule 1")) << error.toStdString();
    }
}

// --save-rules writes a file the loader reads; a set of the same name is
// replaced and the others stay.
TEST_F(CheckCommandTest, SavedRulesReadBackByTheLoader)
{
    // Saving needs no --urls. --set main replaces the existing Main set, and "replaced" on
    // standard error says so.
    const TRun first = Check({"--rule", "css,name=Image,attr=src,extract=outer:img", "--rule", "regex:\\d+",
                              "--save-rules", rules, "--set", "main"});
    ASSERT_EQ(first.Code, ecOk) << first.Err.toStdString();
    EXPECT_TRUE(first.Err.contains("replaced")) << first.Err.toStdString();
    const QString fresh = dir.FilePath("fresh.json");
    // Without --set, a new file gets a single set named "Main", as checked below.
    ASSERT_EQ(Check({"--rule", "template:<b>{.}</b>", "--save-rules", fresh}).Code, ecOk);

    TScrapRuleSets sets;
    ASSERT_TRUE(sets.LoadFromFile(rules));
    // Main was replaced in place, so the file still holds three sets, and Broken is kept.
    ASSERT_EQ(sets.Count(), 3);
    const TScrapRuleSet* main = sets.GetByName("Main");
    ASSERT_TRUE(main);
    ASSERT_EQ(main->Count(), 2);
    EXPECT_EQ(main->Rule(0)->Name, "Image");
    EXPECT_EQ(main->Rule(0)->QueryType, qtCssPath);
    EXPECT_EQ(main->Rule(0)->ExtractType, etOuterHTML);
    EXPECT_EQ(main->Rule(0)->Attribute, "src");
    EXPECT_EQ(main->Rule(1)->QueryType, qtRegEx);
    EXPECT_EQ(main->Rule(1)->Query, "\\d+");
    EXPECT_TRUE(sets.GetByName("Broken"));

    ASSERT_TRUE(sets.LoadFromFile(fresh));
    ASSERT_EQ(sets.Count(), 1);
    EXPECT_EQ(sets.At(0)->Name, "Main");
    EXPECT_EQ(sets.At(0)->Rule(0)->QueryType, qtTemplate);

    // A file that is not a rule-set file is not overwritten.
    const QString other = Write(dir.FilePath("notes.json"), "{\"notes\":1}");
    // A JSON file that is not a list of rule sets is refused, and its bytes must stay as they
    // were.
    EXPECT_EQ(Check({"--rule", "css:h1", "--save-rules", other}).Code, ecUsage);
    QFile kept(other);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{\"notes\":1}");

    // Nor one whose writing would lose a member or a character it holds.
    for (const QByteArray& text :
         {QByteArray("[{\"name\":\"A\",\"comment\":\"mine\",\"rules\":[]}]"),
          QByteArray("[{\"name\":\"A\",\"rules\":[{\"name\":\"\\ud800\",\"qtype\":0,\"query\":\"//a\","
                     "\"attr\":\"\",\"etype\":0}]}]")}) {
        const QString annotated = Write(dir.FilePath("annotated.json"), text);
        const TRun refused = Check({"--rule", "css:h1", "--save-rules", annotated});
        EXPECT_EQ(refused.Code, ecUsage) << refused.Err.toStdString();
        QFile same(annotated);
        ASSERT_TRUE(same.open(QIODevice::ReadOnly));
        EXPECT_EQ(same.readAll(), text);
    }
}

// A report that could not be written is known before anything is fetched.
TEST_F(CheckCommandTest, UnusableOutIsRefusedBeforeTheFirstRequest)
{
    TTestHttpServer server;
    server.Respond("/a", 200, "<h1>A</h1>");
    // The sitemap source shows the --out check also comes before the sitemap is downloaded.
    server.Respond("/sitemap.xml", 200, "<urlset><url><loc>" + server.Url("/a") + "</loc></url></urlset>",
                   "application/xml");
    ASSERT_TRUE(server.Start());
    const QString urls = UrlFile({QString::fromStdString(server.Url("/a"))});
    const QString sitemap = QString::fromStdString(server.Url("/sitemap.xml"));
    const struct {
        QString Source;
        QString Out;
        const char* Said;
    } cases[] = {
        {urls, dir.FilePath("missing/r.csv"), "does not exist"},
        {sitemap, dir.FilePath("missing/r.csv"), "does not exist"},
        {urls, dir.Path(), "it is a folder"},
        {urls, urls + "/r.csv", "is not a folder"},
    };
    for (const auto& c : cases) {
        const TRun run = Check({"--urls", c.Source, "--rule", "css:h1", "--out", c.Out});
        EXPECT_EQ(run.Code, ecUsage);
        // Every message starts with "--out <path>: " and then the reason.
        EXPECT_TRUE(run.Err.contains("--out " + c.Out + ": ")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Said)) << run.Err.toStdString();
    }
    // No case may reach the server, not even for the sitemap.
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A sitemap index by address: the children in order (one gzip-compressed),
// every request with the run's User-Agent and spaced by the delay; a run from
// --rule rules, a summary and a report in UTF-8 with a byte-order mark.
TEST_F(CheckCommandTest, SitemapIndexByAddressWithAGzipChild)
{
    TTestHttpServer server;
    const std::string base = "http://127.0.0.1:";
    // The index lists a.xml before b.xml.gz, and the request order below follows it.
    server.Route("/index.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<sitemapindex><sitemap><loc>" + server.Url("/a.xml") + "</loc></sitemap><sitemap><loc>"
                            + server.Url("/b.xml.gz") + "</loc></sitemap></sitemapindex>",
                        "application/xml");
    });
    server.Route("/a.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<urlset><url><loc>" + server.Url("/p1") + "</loc></url></urlset>", "application/xml");
    });
    // The second child is sent gzip-compressed, so the command must unpack it before reading its
    // addresses.
    server.Route("/b.xml.gz", [&](const httplib::Request&, httplib::Response& res) {
        const QByteArray gz = GzipBytes(QByteArray::fromStdString("<urlset><url><loc>" + server.Url("/p2")
                                                                   + "</loc></url></urlset>"));
        res.set_content(gz.toStdString(), "application/gzip");
    });
    server.Respond("/p1", 200, "<h1>Caf\xC3\xA9</h1>");
    server.Respond("/p2", 200, "<h1>Two</h1>");
    ASSERT_TRUE(server.Start());
    const QString out = dir.FilePath("report.csv");

    // With --threads 1 the five requests come one after another, so their order and the gaps
    // between them can be checked.
    const TRun run = Check({"--urls", QString::fromStdString(server.Url("/index.xml")), "--rule", "css,name=H:h1",
                            "--user-agent", "Probe/2", "--threads", "1", "--encoding", "utf-8-bom", "--out", out});

    ASSERT_EQ(run.Code, ecOk) << run.Err.toStdString();
    const auto requests = server.Requests();
    // The index, its two children, then the two pages.
    ASSERT_EQ(requests.size(), 5u);
    const char* order[] = {"/index.xml", "/a.xml", "/b.xml.gz", "/p1", "/p2"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].Path, order[i]);
        EXPECT_EQ(requests[i].Header("User-Agent"), "Probe/2");
        if (i > 0)
            EXPECT_GE(requests[i].TimeMs - requests[i - 1].TimeMs, 1450) << order[i];
    }
    QFile report(out);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray bytes = report.readAll();
    // A byte-order mark, then the English caption, since SetUp set LANGUAGE to en and no --lang is
    // given.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFNo.;URL;")) << bytes.left(20).toHex().toStdString();
    // The page's UTF-8 text is written to the report unchanged.
    EXPECT_TRUE(bytes.contains(";200;1;Caf\xC3\xA9\r\n"));
    // The summary goes to standard error because --quiet is not given.
    EXPECT_TRUE(run.Err.contains("Checked 2 of 2 URLs in")) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("200 OK: 2 (2 with values)"));
    EXPECT_TRUE(run.Err.contains("Report: " + out));
}

// Each name gives a code page and a separate byte-order-mark flag. Names match regardless of
// letter case ("UTF-8-BOM"). Characters a code page cannot hold come out as "?": six for the
// Cyrillic word in windows-1252, and one each for é and è in windows-1251.
TEST(CheckReportEncoding, EveryEncodingByName)
{
    const QString text = QString::fromUtf8("Café crème Привет");
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"utf-8", text.toUtf8()},
        {"UTF-8-BOM", "\xEF\xBB\xBF" + text.toUtf8()},
        {"windows-1252", "Caf\xE9 cr\xE8me ??????"},
        {"windows-1251", "Caf? cr?me \xCF\xF0\xE8\xE2\xE5\xF2"},
        {"locale", TCodePage::SystemDefault().Encode(text)},
    };
    for (const auto& c : cases) {
        TReportEncoding encoding;
        ASSERT_TRUE(ParseReportEncoding(c.Name, encoding)) << c.Name;
        const QByteArray bytes = encoding.CodePage.Encode(text);
        EXPECT_EQ((encoding.ByteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + bytes, c.Bytes) << c.Name;
    }
    TReportEncoding encoding;
    // An unsupported name is refused, matching the "--encoding must be one of" usage case.
    EXPECT_FALSE(ParseReportEncoding("latin-1", encoding));
}

// --lang, else lang of Tollmarsh.ini (any letter case), else the system language.
TEST(CheckLanguage, OptionThenSettingsFileThenSystem)
{
    QTemporaryDir dir;
    const auto ini = [&](const char* aName, const QByteArray& aText) {
        const QString path = dir.filePath(aName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aText);
        return path;
    };
    // The system language is read from LANGUAGE; the old value is restored at the end. Only EXPECT
    // checks come before that, so the restoring line always runs.
    const QByteArray previous = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "ru_RU");
    // With no settings file, ru_RU yields "ru", with the region dropped.
    EXPECT_EQ(ChooseCliLanguage("", dir.filePath("none.ini")), "ru");
    const QString english = ini("en.ini", "[PARAMS]\r\nlang=EN\r\n");
    // The settings file's lang under [PARAMS] wins over the system language, and "EN" is taken as
    // "en".
    EXPECT_EQ(ChooseCliLanguage("", english), "en");
    // An explicit option wins over the settings file.
    EXPECT_EQ(ChooseCliLanguage("ru", english), "ru");
    const QString german = ini("de.ini", "[PARAMS]\r\nlang=de\r\n");
    EXPECT_EQ(ChooseCliLanguage("", german), "ru");  // an unknown code falls back to the system
    qputenv("LANGUAGE", "de_DE");
    // A system language the command does not offer falls back to English.
    EXPECT_EQ(ChooseCliLanguage("", german), "en");
    qputenv("LANGUAGE", previous);
}

TEST_F(CheckCommandTest, LanguageOptionChoosesTheReportsCaptions)
{
    TTestHttpServer server;
    server.Respond("/a", 200, "<h1>A</h1>");
    ASSERT_TRUE(server.Start());
    const QString urls = UrlFile({QString::fromStdString(server.Url("/a"))});
    // Without --out the report goes to standard output; --quiet leaves standard error empty.
    const TRun english = Check({"--urls", urls, "--rule", "css,name=H:h1", "--lang", "en", "--quiet"});
    ASSERT_EQ(english.Code, ecOk) << english.Err.toStdString();
    EXPECT_TRUE(english.Out.startsWith("No.;URL;Response code;Results;H #1\r\n"));
    EXPECT_TRUE(english.Out.endsWith("\r\nReport generated by Tollmarsh ( https://tollmarsh.example/ )\r\n"));
    EXPECT_TRUE(english.Err.isEmpty()) << english.Err.toStdString();  // --quiet: no summary

    // The command line's own messages follow the language too, refusals of the arguments included.
    const TRun russian = Check({"--urls", urls, "--rule", "css,name=H:h1", "--threads", "0", "--lang", "ru"});
    EXPECT_EQ(russian.Code, ecUsage);
    // The refusal of --threads 0 comes out in Russian, so language is chosen before arguments are
    // checked.
    EXPECT_TRUE(russian.Err.contains(QString::fromUtf8("--threads: целое число от 1 до 10"))) << russian.Err.toStdString();
    // The "--lang=ru" form with an equals sign is accepted as well.
    const TRun summary = Check({"--urls", urls, "--rule", "css,name=H:h1", "--lang=ru"});
    EXPECT_TRUE(summary.Err.contains(QString::fromUtf8("Проверено URL: 1 из 1 за"))) << summary.Err.toStdString();
    EXPECT_TRUE(summary.Out.startsWith(TCodePage::SystemDefault().Encode(QString::fromUtf8("№;URL;Код ответа;"))));
}

// The fetching options of a whole run: a retried 503, robots.txt, a header
// and a cookie seen by the server, the reason column and the failure counts.
TEST_F(CheckCommandTest, FetchingOptionsReachTheServerAndTheReport)
{
    TTestHttpServer server;
    server.Respond("/robots.txt", 200, "User-agent: *\nDisallow: /private\n", "text/plain");
    // The counter lives on the heap and is shared by the handler's copy, so it stays valid on the
    // server's threads. fetch_add returns the old value, so only the very first request gets 503.
    auto busy = std::make_shared<std::atomic<int>>(0);
    server.Route("/busy", [busy](const httplib::Request&, httplib::Response& res) {
        if (busy->fetch_add(1) == 0) {
            res.status = 503;
            return;
        }
        res.set_content("<h1>Up</h1>", "text/html");
    });
    server.Respond("/private", 200, "<h1>Hidden</h1>");
    ASSERT_TRUE(server.Start());
    const QString base = QString::fromStdString(server.BaseUrl());
    const QString cookies = dir.FilePath("cookies.txt");
    ASSERT_TRUE(WriteCookieFile(cookies, "sid", "v1"));
    // Shared by both runs below; only --reason-column differs.
    const QStringList args = {"--urls", UrlFile({base + "/busy", base + "/private", base + "/missing"}),
                              "--rule", "css,name=H:h1", "--retries", "1", "--obey-robots",
                              "--header", "Accept-Language: ru-RU", "--cookies", cookies, "--lang", "ru"};

    const TRun run = Check(args + QStringList{"--reason-column"});
    EXPECT_EQ(run.Code, ecFailed) << run.Err.toStdString();
    // /busy succeeds on its single retry. /private is refused by robots.txt without being fetched
    // and gets a text status. /missing keeps its 404, and the reason column explains each failure.
    EXPECT_EQ(QString::fromUtf8(run.Out).toStdString(),
              QString::fromUtf8(Report(QString::fromUtf8("№;URL;Код ответа;Результаты;H #1;Причина ошибки\r\n"
                                                          "1;%1/busy;200;1;Up;\r\n"
                                                          "2;%1/private;запрещено robots.txt;;;robots.txt\r\n"
                                                          "3;%1/missing;404;;;код HTTP: 404\r\n")
                                           .arg(base)))
                  .toStdString());
    // Failures are counted by reason on standard error, one for each kind here.
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8("Ошибки по причинам: код HTTP: 1, robots.txt: 1")))
        << run.Err.toStdString();
    std::vector<std::string> paths;
    // Every request, robots.txt included, must carry both the extra header and the cookie from the
    // file.
    for (const auto& request : server.Requests()) {
        paths.push_back(request.Path);
        EXPECT_EQ(request.Header("Accept-Language"), "ru-RU") << request.Path;
        EXPECT_EQ(request.Header("Cookie"), "sid=v1") << request.Path;
    }
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), "/robots.txt");  // before any page of the site
    std::sort(paths.begin(), paths.end());
    // After sorting: /busy twice (503, then the retry), robots.txt once, /missing once, and no
    // /private.
    EXPECT_EQ(paths, (std::vector<std::string>{"/busy", "/busy", "/missing", "/robots.txt"}));

    // Without --reason-column the report is what it always was.
    const TRun plain = Check(args);
    EXPECT_FALSE(QString::fromUtf8(plain.Out).contains(QString::fromUtf8("Причина ошибки")));
    EXPECT_TRUE(plain.Out.startsWith(TCodePage::SystemDefault().Encode(QString::fromUtf8("№;URL;Код ответа;Результаты;H #1\r\n"))));
}

// Every format reaches the file or standard output; the format follows --out's
// extension unless --format names it; a finished run's report comes again in
// any format with --resume.
TEST_F(CheckCommandTest, ReportFormatsByOptionAndByExtension)
{
    TTestHttpServer server;
    server.Respond("/a", 200, "<title>Hello</title><h1>One</h1><h1>Two</h1>");
    ASSERT_TRUE(server.Start());
    const QString base = QString::fromStdString(server.BaseUrl());
    const QString urls = UrlFile({base + "/a"});
    // Named explicitly so the last step can resume this same run.
    const QString journal = dir.FilePath("formats.sqlite");
    const QString csvRows = QString::fromUtf8("№;URL;Код ответа;Результаты;Title #1;H1 #1;H1 #2\r\n"
                                              "1;%1/a;200;3;Hello;One;Two\r\n")
                                .arg(base);

    const TRun bare = Check({"--urls", urls, "--rules", rules, "--lang", "ru", "--no-footer", "--journal", journal});
    EXPECT_EQ(bare.Code, ecOk) << bare.Err.toStdString();
    // --no-footer leaves exactly the header and rows, with no blank line and no footer.
    EXPECT_EQ(bare.Out, TCodePage::SystemDefault().Encode(csvRows));

    const QString xlsx = dir.FilePath("report.xlsx");
    // No --format: the .xlsx extension of --out chooses the format, and the file starts with the
    // zip signature.
    const TRun byName = Check({"--urls", urls, "--rules", rules, "--out", xlsx});
    EXPECT_EQ(byName.Code, ecOk) << byName.Err.toStdString();
    EXPECT_TRUE(TTestFolder::Read(xlsx).startsWith("PK\x03\x04"));  // a zip package

    const TRun csvNamed = Check({"--urls", urls, "--rules", rules, "--format", "csv", "--out", dir.FilePath("r.xlsx")});
    EXPECT_EQ(csvNamed.Code, ecOk) << csvNamed.Err.toStdString();
    // The csv rows land in a file named .xlsx.
    EXPECT_TRUE(TTestFolder::Read(dir.FilePath("r.xlsx")).contains(";URL;"));  // --format wins over the name

    const TRun piped = Check({"--urls", urls, "--rules", rules, "--format", "xlsx"});
    EXPECT_EQ(piped.Code, ecOk) << piped.Err.toStdString();  // standard output is no terminal here
    EXPECT_TRUE(piped.Out.startsWith("PK\x03\x04"));

    const TRun resumed = Check({"--resume", journal, "--format", "jsonl"});
    EXPECT_EQ(resumed.Code, ecOk) << resumed.Err.toStdString();
    // The jsonl report here is one object per line; with one URL, the trimmed output is a single
    // object.
    const QJsonObject row = QJsonDocument::fromJson(resumed.Out.trimmed()).object();
    EXPECT_EQ(row["url"].toString(), base + "/a");
    EXPECT_EQ(row["status"].toInt(), 200);
    // Values are keyed by rule name and keep both headings in order.
    EXPECT_EQ(row["values"].toObject()["H1"].toVariant().toStringList(), (QStringList{"One", "Two"}));
    // One request from each of the four fetching runs above: bare, byName, csvNamed and piped.
    EXPECT_EQ(server.RequestCount(), 4u);  // the resumed run fetched nothing
}
