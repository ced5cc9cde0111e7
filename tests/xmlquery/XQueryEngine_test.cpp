// XQuery and XPath 3.1 over parsed pages: results, node mapping, validity,
// errors, page reuse and time limits.

#include "xmlquery/HtmlDocument.h"
#include "xmlquery/xquery/EvaluationLimits.h"
#include "xmlquery/xquery/EngineCounters.h"
#include "xmlquery/xquery/XQueryEngine.h"

#include <gtest/gtest.h>
#include <libxml/xpath.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace xq::xquery {
namespace {

// This page is shared by most tests. Its menu has three items, two with class "on". The second
// href holds an encoded ampersand, the price paragraph has a data attribute and a bold child, and
// a comment follows the paragraph.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>Shop</title></head>
<body>
  <ul id="menu">
    <li class="on"><a href="/A">Alpha</a></li>
    <li><a href="/B?x=1&amp;y=2">Beta</a></li>
    <li class="on"><a href="/C">Gamma</a></li>
  </ul>
  <p data-price="12.5">Price: <b>12.50</b> EUR</p>
  <!-- note -->
</body></html>)";

// The generation number goes with the document into Evaluate, which counts a page build only when
// it sees a generation it has not built yet.
struct Page {
    XmlDocPtr doc;
    std::uint64_t generation;
};

Page ParsePage(const std::string& html)
{
    // The first call returns generation 1,000,001, and each later call adds one.
    static std::uint64_t nextGeneration = 1'000'000;  // apart from the page cache's numbers
    return {ParseHtmlDocument(html), ++nextGeneration};
}

// The status starts as InternalError, so an Outcome that Evaluate never filled can't pass as Ok.
struct Outcome {
    Status status = Status::InternalError;
    std::vector<ResultItem> items;
    std::string error;
};

// Forwards the page's document pointer and generation to Evaluate, collecting items and the error
// text in one value.
Outcome Eval(const Page& page, const std::string& query, Language language = Language::XQuery31)
{
    Outcome run;
    run.status = Evaluate(page.doc.get(), page.generation, query, language, run.items, &run.error);
    return run;
}

// Every result as text: elements by their libxml2 name, atomics by value.
std::vector<std::string> Texts(const Outcome& run)
{
    std::vector<std::string> texts;
    for (const ResultItem& item : run.items) {
        switch (item.kind) {
        // Nodes print as their element name in angle brackets, as in "<li>", so tests can compare
        // node results as strings.
        case ResultItem::Node: texts.push_back("<" + std::string(reinterpret_cast<const char*>(item.node->name)) + ">"); break;
        case ResultItem::String: texts.push_back(item.text); break;
        case ResultItem::Number: {
            char buffer[32];
            // %g drops trailing zeros and prints up to six significant digits. So 25.0 prints "25"
            // and 34997 prints "34997", but 1234567 would print "1.23457e+06".
            std::snprintf(buffer, sizeof buffer, "%g", item.number);
            texts.emplace_back(buffer);
            break;
        }
        case ResultItem::Boolean: texts.push_back(item.boolean ? "true" : "false"); break;
        }
    }
    return texts;
}

using Strings = std::vector<std::string>;

TEST(XQueryEvaluate, FlworOverAPage)
{
    const Page page = ParsePage(kPage);
    // Only Alpha and Gamma have class "on". Descending order by name puts Gamma first, and concat
    // joins each name and href with a space.
    const Outcome run = Eval(page,
                         "for $li in //ul[@id = 'menu']/li "
                         "let $name := string($li/a) "
                         "where $li/@class = 'on' "
                         "order by $name descending "
                         "return concat($name, ' ', $li/a/@href)");
    ASSERT_EQ(run.status, Status::Ok) << run.error;
    EXPECT_EQ(Texts(run), (Strings{"Gamma /C", "Alpha /A"}));
}

TEST(XQueryEvaluate, XPath31FunctionsInBothLanguages)
{
    const Page page = ParsePage(kPage);
    // Each case lists the expected Texts output. "xs:decimal(12.5) * 2" gives 25 as a number. The
    // contains() case finds Beta, whose li has no class, so it yields nothing.
    const struct {
        const char* query;
        Strings expected;
    } cases[] = {
        {"//li/a ! lower-case(.)", {"alpha", "beta", "gamma"}},
        {"string-join(//li/a, ', ')", {"Alpha, Beta, Gamma"}},
        {"//a[matches(@href, '^/[AB]')]/string()", {"Alpha", "Beta"}},
        {"//a[contains(@href, 'x=')]/../@class", {}},
        {"tokenize('a,b,,c', ',')", {"a", "b", "", "c"}},
        {"replace(//p/b, '\\.', ',')", {"12,50"}},
        {"upper-case(/html/head/title)", {"SHOP"}},
        {"//li[2]/a/@href/string()", {"/B?x=1&y=2"}},  // the entity was decoded once, by the parser
        {"count(//li)", {"3"}},
        {"xs:decimal(//p/@data-price) * 2", {"25"}},
        {"exists(//table)", {"false"}},
        {"//comment() ! normalize-space()", {"note"}},
        {"(1, 'two', true(), [3, [4]])", {"1", "two", "true", "3", "4"}},  // arrays flatten
        {"map { 'k': 1 }", {}},                                              // maps have no value
        {"()", {}},
    };
    // The same table runs under both languages, so every query here must also parse as XPath 3.1.
    // ASSERT_EQ on the status stops at the first failing query.
    for (Language language : {Language::XQuery31, Language::XPath31}) {
        for (const auto& c : cases) {
            const Outcome run = Eval(page, c.query, language);
            ASSERT_EQ(run.status, Status::Ok) << c.query << ": " << run.error;
            EXPECT_EQ(Texts(run), c.expected) << c.query;
        }
    }
}

TEST(XQueryEvaluate, ResultKindsFollowTheItemTypes)
{
    const Page page = ParsePage(kPage);
    // One item of each kind in a fixed order. An attribute and a text node come back as strings,
    // then a decimal, a boolean, a string and an element.
    const Outcome run = Eval(page, "(//p/@data-price, //li[1]/a/text(), 2.5, true(), 'x', //b)");
    ASSERT_EQ(run.status, Status::Ok) << run.error;
    ASSERT_EQ(run.items.size(), 6u);
    EXPECT_EQ(run.items[0].kind, ResultItem::String);  // attribute: its value
    EXPECT_EQ(run.items[0].text, "12.5");
    EXPECT_EQ(run.items[1].kind, ResultItem::String);  // text node: its data
    EXPECT_EQ(run.items[1].text, "Alpha");
    EXPECT_EQ(run.items[2].kind, ResultItem::Number);
    EXPECT_DOUBLE_EQ(run.items[2].number, 2.5);
    EXPECT_EQ(run.items[3].kind, ResultItem::Boolean);
    EXPECT_TRUE(run.items[3].boolean);
    EXPECT_EQ(run.items[4].kind, ResultItem::String);
    EXPECT_EQ(run.items[4].text, "x");
    EXPECT_EQ(run.items[5].kind, ResultItem::Node);
}

TEST(XQueryEvaluate, ElementResultsAreTheDocumentsOwnNodes)
{
    const Page page = ParsePage(kPage);
    // libxml2's own XPath gives the nodes the results must map to.
    std::vector<xmlNode*> expected;
    // libxml2's own XPath evaluates the same union. Its node set is in document order: html, three
    // li, three a, one b, which makes 8 nodes.
    xmlXPathContext* context = xmlXPathNewContext(page.doc.get());
    xmlXPathObject* found = xmlXPathEvalExpression(BAD_CAST "//li | //a | //b | /html", context);
    ASSERT_TRUE(found && found->nodesetval);
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) expected.push_back(found->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    ASSERT_EQ(expected.size(), 8u);

    const Outcome run = Eval(page, "//li | //a | //b | /html");
    ASSERT_EQ(run.status, Status::Ok) << run.error;
    std::vector<xmlNode*> nodes;
    for (const ResultItem& item : run.items) {
        ASSERT_EQ(item.kind, ResultItem::Node);
        nodes.push_back(item.node);
    }
    // Comparing pointers proves the engine returns the very xmlNode objects of this document, in
    // the same order. Copies would not compare equal here.
    EXPECT_EQ(nodes, expected);

    // The document node stands for its root element; nodes a query builds are text.
    const Outcome root = Eval(page, "/");
    ASSERT_EQ(root.items.size(), 1u);
    EXPECT_EQ(root.items[0].node, xmlDocGetRootElement(page.doc.get()));
    // The constructed element has no xmlNode in the page, so it arrives as the string value "Shop"
    // and not as a node.
    const Outcome built = Eval(page, "<made>{ //title/string() }</made>");
    ASSERT_EQ(built.status, Status::Ok) << built.error;
    EXPECT_EQ(Texts(built), Strings{"Shop"});
}

TEST(XQueryEvaluate, NamesXmlCannotHoldStillBuildThePage)
{
    // "1bad" and a name holding a quote are not legal XML attribute names, and \x01 is not a legal
    // XML character. The query must still see "data-ok" and the control character.
    const Page page = ParsePage(
        "<div 1bad=\"x\" data-ok=\"y\" a\"b=\"z\"><my:tag>inner</my:tag><p>text \x01 with control</p></div>");
    const Outcome run = Eval(page, "(//div/@data-ok/string(), count(//div/@*), //p/string())");
    ASSERT_EQ(run.status, Status::Ok) << run.error;
    ASSERT_EQ(run.items.size(), 3u);
    EXPECT_EQ(run.items[0].text, "y");
    EXPECT_EQ(run.items[2].text, "text \x01 with control");
    // The parser wraps the fragment in html and body, hence the //body/div path. The prefixed name
    // stays "my:tag" as one literal name.
    const Outcome inner = Eval(page, "//body/div/*[1]");
    ASSERT_EQ(inner.status, Status::Ok) << inner.error;
    ASSERT_EQ(inner.items.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(inner.items[0].node->name), "my:tag");
}

// Valid cases include queries that fail only when run, such as division by zero. Every invalid
// case must name an XPST (static) error code in its message.
TEST(XQueryValidity, SyntaxAndStaticErrorsAreInvalid)
{
    const struct {
        const char* query;
        Language language;
        bool valid;
    } cases[] = {
        {"//li[@class = 'on']/a", Language::XPath31, true},
        {"for $x in //li where $x/@class return $x", Language::XQuery31, true},
        {"declare function local:twice($n) { 2 * $n }; local:twice(4)", Language::XQuery31, true},
        {"1 div 0", Language::XQuery31, true},  // fails only when evaluated
        {"xs:integer('x')", Language::XPath31, true},
        {"//li[", Language::XPath31, false},
        {"for $x in", Language::XQuery31, false},
        {"", Language::XPath31, false},
        {" \n ", Language::XQuery31, false},
        {"no-such-function(1)", Language::XPath31, false},
        {"$undeclared + 1", Language::XQuery31, false},
        {"let $a := 1 return $b", Language::XQuery31, false},
        {"local:missing()", Language::XQuery31, false},
        // XQuery-only syntax is not XPath.
        {"for $x in (1, 2) where $x > 1 return $x", Language::XPath31, false},
        {"declare variable $v := 1; $v", Language::XPath31, false},
        {"<a/>", Language::XPath31, false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(IsValid(c.query, c.language, &error), c.valid) << c.query << ": " << error;
        if (!c.valid) {
            EXPECT_NE(error.find("XPST"), std::string::npos) << c.query << ": " << error;
        }
    }
}

// count(//table) is 0 on this page, so the idiv case divides by zero. The error() case is found by
// its description "stopped" in the message.
TEST(XQueryEvaluate, ErrorsAreReportedByKind)
{
    const Page page = ParsePage(kPage);
    const struct {
        const char* query;
        Status status;
        const char* code;
    } cases[] = {
        {"//li[", Status::CompileError, "XPST0003"},
        {"unknown-function()", Status::CompileError, "XPST0017"},
        {"xs:integer(//title)", Status::EvaluationError, "FORG0001"},
        {"error(xs:QName('local:stop'), 'stopped')", Status::EvaluationError, "stopped"},
        {"//li ! (xs:integer(1) idiv (count(//table)))", Status::EvaluationError, "FOAR0001"},
    };
    for (const auto& c : cases) {
        const Outcome run = Eval(page, c.query);
        EXPECT_EQ(run.status, c.status) << c.query << ": " << run.error;
        if (c.status == Status::CompileError) {
            // Compile errors must begin with their code, since rfind with position 0 matches only
            // there. Evaluation errors need only contain it, as checked below.
            EXPECT_EQ(run.error.rfind(c.code, 0), 0u) << run.error;  // the code comes first
        }
        EXPECT_NE(run.error.find(c.code), std::string::npos) << c.query << ": " << run.error;
        EXPECT_TRUE(run.items.empty());
    }
    // The engine is still usable after errors.
    EXPECT_EQ(Eval(page, "count(//li)").status, Status::Ok);

    // The output is pre-filled with one item to show that a null document clears the results as
    // well as returning InternalError.
    std::vector<ResultItem> out{ResultItem{}};
    std::string error;
    EXPECT_EQ(Evaluate(nullptr, 1, "1", Language::XQuery31, out, &error), Status::InternalError);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(error.empty());
}

TEST(XQueryEvaluate, PageIsBuiltOncePerGeneration)
{
    const Page first = ParsePage(kPage);
    // PageBuildCount is read before the three queries on the first page. All three share one
    // generation, so only one build may happen.
    const int before = PageBuildCount();
    ASSERT_EQ(Eval(first, "count(//li)").status, Status::Ok);
    ASSERT_EQ(Eval(first, "//title/string()").status, Status::Ok);
    ASSERT_EQ(Eval(first, "//a", Language::XPath31).status, Status::Ok);
    EXPECT_EQ(PageBuildCount() - before, 1);

    // A new generation of the same document object is built again.
    const Page again{ParseHtmlDocument("<p>one</p><p>two</p>"), first.generation + 500'000};
    const Outcome run = Eval(again, "//p");
    ASSERT_EQ(run.status, Status::Ok) << run.error;
    EXPECT_EQ(PageBuildCount() - before, 2);
    ASSERT_EQ(run.items.size(), 2u);
    EXPECT_EQ(run.items[0].node->doc, again.doc.get());

    // The page cache's generations work the same way.
    const CachedPage cached = PageForThread(kPage);
    // Both calls reuse out. It holds 3 items after //a, not 6, so Evaluate replaces the vector's
    // contents instead of appending. The cached page costs one more build, the third.
    std::vector<ResultItem> out;
    ASSERT_EQ(Evaluate(cached.doc, cached.generation, "//li", Language::XQuery31, out), Status::Ok);
    ASSERT_EQ(Evaluate(cached.doc, cached.generation, "//a", Language::XQuery31, out), Status::Ok);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].node->doc, cached.doc);
    EXPECT_EQ(PageBuildCount() - before, 3);
}

// Qt's JSON.parse crashes on one array of about 600 000 values, so the page
// arrives in chunks that may end anywhere, here inside an attribute list.
TEST(XQueryEvaluate, PageArrivesInChunksThatEndAnywhere)
{
    // 24,997 empty comments come before the paragraph with three attributes, and 10,000 after it.
    // The count must come to 34,997 comments plus both paragraphs and attribute c.
    std::string html = "<body>";
    for (int i = 0; i < 24'997; ++i) html += "<!---->";
    html += "<p a=1 b=2 c=3>first</p>";
    for (int i = 0; i < 10'000; ++i) html += "<!---->";
    html += "<p>last</p></body>";
    const Page page = ParsePage(html);
    const Outcome run = Eval(page, "count(/html/body/comment()), /html/body/p/string(), string(/html/body/p[1]/@c)");
    ASSERT_EQ(run.status, Status::Ok) << run.error;
    EXPECT_EQ(Texts(run), (std::vector<std::string>{"34997", "first", "last", "3"}));
}

// Without Node.js nothing runs: evaluations and checks say what is missing.
TEST(XQueryEngine, AMissingNodeJsIsNamed)
{
    ::setenv("TOLLMARSH_NODE", "/nonexistent/node", 1);
    // The variable points at a path that does not exist. A new thread is used because it has no
    // worker yet, so the engine must try to start one there.
    Outcome run;
    bool valid = true;
    std::string reason;
    // The lambda captures by reference, and join() comes before any result is read. The variable
    // is unset only after the thread is done.
    std::thread fresh([&] {  // a thread without a worker yet
        const Page page = ParsePage(kPage);
        run = Eval(page, "count(//li)");
        valid = IsValid("//li", Language::XPath31, &reason);
    });
    fresh.join();
    ::unsetenv("TOLLMARSH_NODE");
    EXPECT_EQ(run.status, Status::EngineMissing);
    EXPECT_NE(run.error.find("need Node.js"), std::string::npos) << run.error;
    EXPECT_FALSE(valid);
    EXPECT_NE(reason.find("need Node.js"), std::string::npos) << reason;
}

// TearDown puts both limits back even when an assertion ends a test early, so a 1 ms limit never
// reaches a later test.
class XQueryTimeLimit : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetEvaluationTimeLimit(kDefaultEvaluationLimit);
        SetScriptMemoryLimit(kDefaultScriptMemoryLimit);
    }
};

// The script engine has no heap limit: a string doubled 31 times would take
// 4 GB before the time limit fired.
TEST_F(XQueryTimeLimit, QueryThatAllocatesWithoutBoundIsStopped)
{
    const Page page = ParsePage(kPage);
    // The first evaluation starts the engine before the lower memory limit is set.
    ASSERT_EQ(Eval(page, "1").status, Status::Ok);
    // 256 << 20 is 268,435,456 bytes, which the error message must report as "256 MB".
    SetScriptMemoryLimit(std::size_t(256) << 20);
    // Doubling "a" 31 times would make a string of 2^31 characters, far over the limit. After the
    // limit is restored, the next query must work again.
    const Outcome run = Eval(page, "string-length(fold-left(1 to 31, 'a', function($a, $b) { $a || $a }))");
    EXPECT_EQ(run.status, Status::MemoryLimit) << run.error;
    EXPECT_NE(run.error.find("256 MB"), std::string::npos) << run.error;
    SetScriptMemoryLimit(kDefaultScriptMemoryLimit);
    const Outcome next = Eval(page, "count(//li)");
    ASSERT_EQ(next.status, Status::Ok) << next.error;
}

TEST_F(XQueryTimeLimit, EndlessQueryIsStopped)
{
    const Page page = ParsePage(kPage);
    ASSERT_EQ(Eval(page, "1").status, Status::Ok);  // the engine exists before timing
    // The loop would run 10^12 times. With a 300 ms limit the call must end with a "stopped" error
    // well within the 5 seconds allowed.
    SetEvaluationTimeLimit(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = Eval(page, "sum(for $i in 1 to 1000000000000 return $i mod 7)");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, Status::EvaluationError);
    EXPECT_NE(run.error.find("stopped"), std::string::npos) << run.error;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // The next query runs normally.
    SetEvaluationTimeLimit(kDefaultEvaluationLimit);
    const Outcome next = Eval(page, "count(//li)");
    ASSERT_EQ(next.status, Status::Ok) << next.error;
    EXPECT_EQ(Texts(next), Strings{"3"});
}

TEST_F(XQueryTimeLimit, PageThatCannotBeBuiltInTimeIsNotRetried)
{
    // 3,000 list items make a page that can't be built within 1 ms. The first Eval builds
    // generation page.generation under the default limit, so fresh needs a generation of its own.
    std::string html = "<ul>";
    for (int i = 0; i < 3000; ++i) html += "<li>item</li>";
    const Page page = ParsePage(html + "</ul>");
    ASSERT_EQ(Eval(page, "1").status, Status::Ok);  // the engine exists before timing
    SetEvaluationTimeLimit(std::chrono::milliseconds(1));
    const Page fresh{ParseHtmlDocument(html + "</ul>"), page.generation + 1};
    const Outcome first = Eval(fresh, "count(//li)");
    ASSERT_EQ(first.status, Status::EvaluationError) << first.error;
    EXPECT_NE(first.error.find("stopped"), std::string::npos) << first.error;

    // Even with time to spare, the same page fails at once with the same error...
    SetEvaluationTimeLimit(kDefaultEvaluationLimit);
    // A build that timed out is not tried again for the same generation. Under the default limit
    // the same error returns, and no new build is counted.
    const int builds = PageBuildCount();
    const Outcome again = Eval(fresh, "count(//li)");
    EXPECT_EQ(again.status, Status::EvaluationError);
    EXPECT_EQ(again.error, first.error);
    EXPECT_EQ(PageBuildCount(), builds);
    // ...while a new generation of it is built.
    const Page rebuilt{ParseHtmlDocument(html + "</ul>"), fresh.generation + 1};
    const Outcome counted = Eval(rebuilt, "count(//li)");
    ASSERT_EQ(counted.status, Status::Ok) << counted.error;
    EXPECT_EQ(Texts(counted), Strings{"3000"});
}

TEST_F(XQueryTimeLimit, StoppingAnywhereLeavesTheEngineSound)
{
    // Putting nodes into document order sorts them with a script comparator
    // called from the engine's built-in sort; on a deep page nearly all the time
    // goes there, so the stops below land inside it.
    std::string deep;
    // Ends with 1500 nested divs; limits rise from 40 ms by 23 ms per round up to 293 ms. Odd
    // rounds count divs and even rounds sort them, and at least one round must be stopped.
    for (int i = 0; i < 1500; ++i) deep += "<div>";
    const Page page = ParsePage(deep + "<span>1</span><span>2</span>");
    ASSERT_EQ(Eval(page, "1").status, Status::Ok);
    int stopped = 0;
    for (int round = 0; round < 12; ++round) {
        SetEvaluationTimeLimit(std::chrono::milliseconds(40 + round * 23));
        const Outcome run = Eval(page, round % 2 ? "count(//div)" : "for $d in //div order by count($d/ancestor::*) return $d");
        EXPECT_TRUE(run.status == Status::Ok || run.status == Status::EvaluationError) << run.error;
        if (run.status == Status::EvaluationError) ++stopped;
    }
    EXPECT_GT(stopped, 0);
    SetEvaluationTimeLimit(kDefaultEvaluationLimit);
    // After all the stops, a sorting query on the same page must still order the two spans
    // correctly.
    const Outcome after = Eval(page, "for $s in /descendant::span order by number($s) descending return string($s)");
    ASSERT_EQ(after.status, Status::Ok) << after.error;
    EXPECT_EQ(Texts(after), (Strings{"2", "1"}));
}

TEST_F(XQueryTimeLimit, DeepRecursionAndDeepPagesFailCleanly)
{
    const Page page = ParsePage(kPage);
    // The recursion never ends, so it must stop with an evaluation error and a message rather than
    // a crash.
    const Outcome recursion =
        Eval(page, "declare function local:down($n) { local:down($n + 1) + 1 }; local:down(1)");
    EXPECT_EQ(recursion.status, Status::EvaluationError);
    EXPECT_FALSE(recursion.error.empty());

    // Deep pages build in linear time; queries whose work grows with the depth
    // either answer or fail with an error (stack limit or time limit), never crash.
    std::string deep;
    // 3,000 nested divs. The three queries below are given a 1 s limit, and each may either answer
    // or fail with an evaluation error.
    for (int i = 0; i < 3000; ++i) deep += "<div>";
    deep += "<span>bottom</span>";
    const Page deepPage = ParsePage(deep);
    const Outcome found = Eval(deepPage, "/descendant::span/string()");
    ASSERT_EQ(found.status, Status::Ok) << found.error;
    EXPECT_EQ(Texts(found), Strings{"bottom"});
    SetEvaluationTimeLimit(std::chrono::milliseconds(1000));
    for (const char* query : {"string(/)", "count(//div)", "//span/ancestor::div[last()]"}) {
        const Outcome run = Eval(deepPage, query);
        EXPECT_TRUE(run.status == Status::Ok || run.status == Status::EvaluationError) << query << ": " << run.error;
    }
}

}  // namespace
}  // namespace xq::xquery
