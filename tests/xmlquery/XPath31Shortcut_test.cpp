// XPath 3.1 and XQuery queries that libxml2 answers for the script engine:
// which texts qualify, and that their values are the engine's own.
#include "xmlquery/api/XPath31Shortcut.h"
#include "xmlquery/p1xmlquery.h"
#include "xmlquery/xquery/EngineCounters.h"

#include <gtest/gtest.h>

#include <string>

namespace xq::api {
namespace {

// Each row gives a query, whether FindXPath1Equivalent accepts it, and the path, string flag and
// attribute it must report. The surrounding spaces of the second query are trimmed, but the spaces
// inside "count( //a[@href] )" are kept. A FLWOR that returns string($a/@title) becomes path //a
// with strings set and attribute "title". An empty attribute means the string of each node itself.
TEST(XPath31Shortcut, OnlyTextsThatMeanTheSameInXPath1Qualify)
{
    const struct {
        const char* query;
        bool found;
        const char* path;
        bool strings;
        const char* attribute;
    } cases[] = {
        {"//h2", true, "//h2", false, ""},
        {"  /html/body//a[@class = 'x'][2]/@href ", true, "/html/body//a[@class = 'x'][2]/@href", false, ""},
        {"count( //a[@href] )", true, "count( //a[@href] )", false, ""},
        {"/descendant::a[@href]/child::b", true, "/descendant::a[@href]/child::b", false, ""},
        {"//div/*[1]", true, "//div/*[1]", false, ""},
        {"for $h in //h2 return string($h)", true, "//h2", true, ""},
        {"for $a in /descendant::a[@href] return string($a/@href)", true, "/descendant::a[@href]", true, "href"},
        {"for $a in //a\n  return string( $a / @title )", true, "//a", true, "title"},
        // Left to the engine.
        {"//h2/string()", false, "", false, ""},
        {"//svg:rect", false, "", false, ""},
        {"//a[@title = 'it''s']", false, "", false, ""},  // an escaped quote in 3.1 only
        {"//a[@title = '&amp;']", false, "", false, ""},  // a reference in XQuery only
        {"//a[@href != 'x']", false, "", false, ""},
        {"//li[last()]", false, "", false, ""},
        {"//li[99999999999]", false, "", false, ""},
        {"//a/@*", false, "", false, ""},
        {"//text()", false, "", false, ""},
        {"/ancestor::a", false, "", false, ""},
        {"(//h2)", false, "", false, ""},
        {"//h2 | //h3", false, "", false, ""},
        {"for $h in //h2 return string($x)", false, "", false, ""},
        {"for $h in //h2 return $h", false, "", false, ""},
        {"/", false, "", false, ""},
        {"", false, "", false, ""},
    };
    // ASSERT_EQ on found-ness ends the test at the first wrong verdict. The three fields are
    // compared only for accepted queries, because the empty expectations of rejected rows describe
    // nothing.
    for (const auto& c : cases) {
        const auto found = FindXPath1Equivalent(c.query);
        ASSERT_EQ(found.has_value(), c.found) << c.query;
        if (!found) continue;
        EXPECT_EQ(found->path, c.path) << c.query;
        EXPECT_EQ(found->strings, c.strings) << c.query;
        EXPECT_EQ(found->stringOfAttribute, c.attribute) << c.query;
    }
}

// Runs one query through the public p1xq entry point in HTML-to-JSON mode as XQuery and returns
// the JSON text. The text is copied into a std::string before p1xqFreeResult releases the handle.
std::string Json(const std::string& html, const std::string& query, int extract)
{
    const char* result = nullptr;
    void* handle = nullptr;
    const int status = p1xqProcessXQuery(html.c_str(), query.c_str(), "", P1XQ_MODE_HTML_JSON, P1XQ_QUERY_XQUERY,
                                         extract, &result, &handle);
    // A failure comes back as text such as "status 3", so the caller's EXPECT_EQ prints it next to
    // the other answer instead of crashing on a null result.
    if (status != P1XQ_OK) return "status " + std::to_string(status);
    std::string json = result;
    p1xqFreeResult(handle);
    return json;
}

// The same query in parentheses is no path any more, so the engine answers it.
TEST(XPath31Shortcut, ValuesAreTheEnginesOwn)
{
    const std::string page =
        "<!DOCTYPE html><!-- top --><html><head><title>T &amp; t</title></head><body>"
        "<h2 id=a>One <b>bold</b><!-- c --></h2><h2>Two</h2>"
        "<div class=x><a href='/1' title='it&apos;s'>first</a><p>p <a href='/2'>second</a></p></div>"
        "<div><a>no link</a><svg><use xlink:href='#s'/></svg><a href=''>empty</a></div>"
        "<ul><li>1</li><li class=on>2</li><li>3</li></ul><table><tr><td>cell</td></tr></table>"
        "<p 1bad=x data-ok=y>attrs</p></body></html>";
    const char* const queries[] = {
        "//h2",
        "//a/@href",
        "count(//a)",
        "count(//a[@href])",
        "//div[@class = 'x']//a",
        "/html/body/div[2]/a[1]",
        "//ul/li[2]",
        "/descendant::a[2]",
        "//tbody/tr/td",
        "//use/@href",
        "//p/@data-ok",
        "//a[@title = \"it's\"]",
        "//nothing",
        "for $h in //h2 return string($h)",
        "for $a in /descendant::a[@href] return string($a/@href)",
        "for $a in //a return string($a/@title)",
        "for $v in //a/@href return string($v)",
    };
    // Worker starts are counted around the whole loop. Shortcut answers must start none, so at
    // most one start is allowed, for the parenthesised queries.
    const int startsBefore = xquery::WorkerStartCount();
    for (const char* query : queries) {
        ASSERT_TRUE(FindXPath1Equivalent(query)) << query;
        // Both extraction modes are compared, text and outer markup, so each of the 17 queries
        // yields two shortcut/engine pairs.
        for (const int extract : {P1XQ_EXTRACT_TEXT, P1XQ_EXTRACT_OUTER}) {
            const std::string shortcut = Json(page, query, extract);
            // The parentheses make the query fail FindXPath1Equivalent, as "(//h2)" does in the
            // table above, so this call takes the engine path.
            const std::string engine = Json(page, std::string("(") + query + ")", extract);
            EXPECT_EQ(shortcut, engine) << query;
            // rfind with position 0 matches only at the start, so this checks the answer is a JSON
            // array and not a "status N" string. Two equal failures would otherwise pass the
            // comparison above.
            EXPECT_EQ(shortcut.rfind("[", 0), 0u) << query << ": " << shortcut;
        }
    }
    // Only the parenthesised forms needed a worker, this thread's one.
    EXPECT_LE(xquery::WorkerStartCount() - startsBefore, 1);
}

}  // namespace
}  // namespace xq::api
