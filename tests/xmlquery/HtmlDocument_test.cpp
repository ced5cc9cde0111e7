// HTML parsing into libxml2 documents: browser-faithful structure and hostile input.
#include "xmlquery/HtmlDocument.h"
#include "xmlquery/NestingEstimate.h"
#include "xmlquery/NodeText.h"
#include "xmlquery/UnmatchedEndTags.h"
#include "xmlquery/Utf8Repair.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xpath.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The string values of an XPath node-set over a parsed page.
std::vector<std::string> Find(xmlDoc* doc, const char* xpath)
{
    std::vector<std::string> values;
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST xpath, context);
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            values.push_back(xq::NodeTextContent(result->nodesetval->nodeTab[i]));
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return values;
}

std::string Serialised(const std::string& html)
{
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument(html);
    return xq::NodeOuterHtml(reinterpret_cast<xmlNode*>(doc.get()));
}

using Strings = std::vector<std::string>;

// The time bound pages must meet in a release build; sanitizers slow every
// allocation (libxml2's too), so they get more room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kTimeBound = 6.0;
#else
constexpr double kTimeBound = 2.0;
#endif

// A page, an XPath over its parsed tree, and the values it must find.
struct PageCase { std::string html; const char* xpath; Strings expected; };

void ExpectFinds(const std::vector<PageCase>& aCases)
{
    for (const PageCase& c : aCases) {
        const xq::XmlDocPtr doc = xq::ParseHtmlDocument(c.html);
        ASSERT_NE(doc, nullptr) << c.html;
        EXPECT_EQ(Find(doc.get(), c.xpath), c.expected) << c.html << " | " << c.xpath;
    }
}

TEST(HtmlDocument, BuildsTheTreeABrowserBuilds)
{
    ExpectFinds({
        // Implied tbody: the path a browser's inspector copies.
        {"<table><tr><td>a</td><td>b</td></tr></table>", "/html/body/table/tbody/tr/td[2]", {"b"}},
        {"<title>T</title><p>x", "/html/head/title", {"T"}},
        // Misnested and unclosed tags are repaired the HTML5 way.
        {"<p>one<p>two<b>bold<i>both</b>italic</i>", "//p", {"one", "twoboldbothitalic"}},
        {"<b>1<p>2</b>3</p>", "//p/b", {"2"}},
        {"<ul><li>a<li>b</ul>", "//li", {"a", "b"}},
        // Names are lower-case and carry no namespace, so plain name tests match.
        {"<DIV CLASS=X><SPAN>s</SPAN></DIV>", "//div[@class='X']/span", {"s"}},
        {"<svg><circle r=1 /></svg>", "//svg/circle/@r", {"1"}},
        // SVG names as the DOM spells them.
        {"<svg viewbox='0 0 1 1'><lineargradient id=g /></svg>", "//svg/@viewBox", {"0 0 1 1"}},
        {"<svg><lineargradient id=g /><foreignobject>f</foreignobject></svg>", "//linearGradient/@id", {"g"}},
        {"<svg><foreignobject>f</foreignobject></svg>", "//foreignObject", {"f"}},
        // A repeated attribute keeps its first value.
        {"<p a=1 a=2 b=3>x</p>", "//p/@a", {"1"}},
        // '&' in attribute values and text stays literal; entities decode once.
        {"<a href='?a=1&b=2&amp;c=3'>x</a>", "//a/@href", {"?a=1&b=2&c=3"}},
        {"<p>&lt;b&gt; &amp;amp; &copy;</p>", "//p", {"<b> &amp; \xC2\xA9"}},
        // Comments and text nodes are kept.
        {"<div><!-- note -->t</div>", "//div/comment()", {" note "}},
        {"<div>a<br>b</div>", "//div/text()", {"a", "b"}},
        // Raw text.
        {"<script>if (a<b && c) x();</script>", "//script", {"if (a<b && c) x();"}},
        {"", "//body", {""}},
    });
}

TEST(HtmlDocument, KeepsOnlyTheFirstOfRepeatedAttributes)
{
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument("<p a=1 A=2 a=3 b=4>x</p>");
    EXPECT_EQ(Find(doc.get(), "//p/@*"), (Strings{"1", "4"}));
}

// Converting attributes must not walk the element's list for every new one:
// 60 000 distinct attributes took 34 s. Repeats, values with '&' and the id
// index still behave.
TEST(HtmlDocument, ManyAttributesConvertInLinearTime)
{
    std::string html = "<p id=first a=1 a=2 q='x&amp;y&z'";
    for (int i = 0; i < 60'000; ++i) html += " n" + std::to_string(i) + "=" + std::to_string(i);
    html += ">x</p><b id=second>y</b>";
    const auto start = std::chrono::steady_clock::now();
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument(html);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kTimeBound);
    EXPECT_EQ(Find(doc.get(), "//p/@*").size(), 60'003u);
    EXPECT_EQ(Find(doc.get(), "//p/@a"), Strings{"1"});
    EXPECT_EQ(Find(doc.get(), "//p/@q"), Strings{"x&y&z"});
    EXPECT_EQ(Find(doc.get(), "//p/@n59999"), Strings{"59999"});
    EXPECT_EQ(Find(doc.get(), "id('second')"), Strings{"y"});
    EXPECT_EQ(Find(doc.get(), "//@n0/.."), Strings{"x"});
}

TEST(HtmlDocument, RepairsInvalidUtf8SoXPathStillWorks)
{
    // A stray Latin-1 byte and a truncated sequence in text and attributes.
    const std::string html = "<p title='caf\xE9'>na\xEFve \xE2\x82</p><p>ok \xD0\x96</p>";
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument(html);
    EXPECT_EQ(Find(doc.get(), "//p"), (Strings{"na\xEF\xBF\xBDve \xEF\xBF\xBD", "ok \xD0\x96"}));
    EXPECT_EQ(Find(doc.get(), "//p/@title"), (Strings{"caf\xEF\xBF\xBD"}));
}

// Found by fuzzing: MyHTML cuts the white space off the front of a first text by
// moving its start, and an append to that text then wrote past its block (a
// sanitizer build aborts). A page cut off inside a tag came back as the tag's
// letters glued to the text; a browser drops the unfinished tag.
TEST(HtmlDocument, PagesThatTrippedTheHtml5ParserReadAsABrowserReadsThem)
{
    const std::string space(12, ' ');
    ExpectFinds({
        {space + "h<ermina\xB9" "e", "//body", {"h"}},
        {space + "h<abcdefghijklmnopq", "//body", {"h"}},
        {space + "eh'</script>" + space + "<svg>ermina<p/<p>", "//body/text()", {"eh'" + space}},
        {"<!DOCTYPE html>" + space + "text <b>bold</b>", "//body", {"text bold"}},
        {"<!-- c --> \n<html lang=en>" + space + "t", "//body", {"t"}},
        {"<html a='>' b=\">\">\t\t</p>" + space + "x<i>y", "//body", {"xy"}},
        {"<p>x<a href='y", "//body", {"x"}},
        {"<p>x<a href=y", "//a", {}},
        {"<p>x</p", "//body", {"x"}},
        {"<p>x<", "//p", {"x<"}},
        {"<title>a<b", "//title", {"a<b"}},
        {"<script>if (a<b", "//script", {"if (a<b"}},
        {"<!-- a<b", "//comment()", {" a<b"}},
    });
    // Shapes around the first text, with white space before it.
    const char* pieces[] = {"h", " ", "<", "ermina", "<a", "</", "<p>", "&amp;", "<script>", "<!--", "-->", "'", "=",
                            ">", "/", "<b c", "\n", "<title>", "<table>", "<td>", "<svg>", "<!x>", "<html>", "<head>",
                            "\xD0\x96", "            ", "abcdefghijklmnopqrstuvw", "</script>"};
    unsigned state = 20'251'213;
    for (int page = 0; page < 3000; ++page) {
        std::string html(12 + page % 7, ' ');
        for (int i = 0; i <= page % 14; ++i) {
            state = state * 1'103'515'245u + 12'345u;
            html += pieces[(state >> 16) % std::size(pieces)];
        }
        ASSERT_NE(xq::ParseHtmlDocument(html), nullptr) << html;
    }
}

TEST(Utf8Repair, ReplacesEachMaximalInvalidSubpart)
{
    struct Case { std::string in, out; };
    const std::string R = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", "\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\x80z", "a" + R + "z"},
        {"\xC0\xAF", R + R},                    // overlong form
        {"\xE2\x82", R},                        // truncated at the end
        {"\xE2\x82z", R + "z"},                 // truncated before ASCII
        {"\xED\xA0\x80", R + R + R},            // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},    // above U+10FFFF
        {"\xF0\x9F\x98", R},
        {"\xFF\xFE", R + R},
    };
    for (const Case& c : cases) {
        std::string storage;
        EXPECT_EQ(std::string(xq::MakeValidUtf8(c.in, storage)), c.out);
    }
}

TEST(Utf8Repair, ValidityCheckAgreesWithTheRepair)
{
    const std::string longAscii(37, 'a');
    for (const std::string& text : {std::string(), longAscii, longAscii + "\xD0\x96" + longAscii,
                                    longAscii + "\x80", std::string("\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80"), std::string("\xC0\xAF"),
                                    std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"),
                                    longAscii + "\xE2\x82"}) {
        std::string storage;
        const bool unchanged = xq::MakeValidUtf8(text, storage).data() == text.data();
        EXPECT_EQ(xq::IsValidUtf8(text), unchanged) << text;
    }
    EXPECT_TRUE(xq::IsValidUtf8(longAscii + "\xD0\x96"));
    EXPECT_FALSE(xq::IsValidUtf8(longAscii + "\xFF"));
}

TEST(HtmlDocument, ThreadCacheParsesEachPageOnce)
{
    const std::string first = "<p>one</p>";
    const std::string second = "<p>two</p>";
    const xq::CachedPage a = xq::PageForThread(first);
    const xq::CachedPage again = xq::PageForThread(std::string(first));
    EXPECT_EQ(a.doc, again.doc);
    EXPECT_EQ(a.generation, again.generation);
    const xq::CachedPage b = xq::PageForThread(second);
    EXPECT_NE(b.generation, a.generation);
    EXPECT_EQ(Find(b.doc, "//p"), (Strings{"two"}));
    const xq::CachedPage c = xq::PageForThread(first);
    EXPECT_NE(c.generation, b.generation);
    EXPECT_EQ(Find(c.doc, "//p"), (Strings{"one"}));
}

std::string Nested(const char* open, const char* close, int depth, const char* inner = "deep")
{
    std::string html;
    for (int i = 0; i < depth; ++i) html += open;
    html += inner;
    for (int i = 0; i < depth; ++i) html += close;
    return html;
}

TEST(NestingEstimate, CountsOpenElementsOnlyWhereTheyNest)
{
    EXPECT_EQ(xq::EstimateTreeConstructionWork("<div><div><div></div></div></div>"), 0u + 1 + 2);
    // Tags that never stay open, raw text and comments add nothing.
    EXPECT_EQ(xq::EstimateTreeConstructionWork("<div>" + Nested("<p>", "", 1000) + "</div>"), 1000u);
    EXPECT_EQ(xq::EstimateTreeConstructionWork("<script>" + Nested("<div>", "", 1000) + "</script>"), 0u);
    EXPECT_EQ(xq::EstimateTreeConstructionWork("<!--" + Nested("<div>", "", 1000) + "-->"), 0u);
    EXPECT_EQ(xq::EstimateTreeConstructionWork("<div title='<div><div>'></div>"), 0u);
    // Self-closing counts only inside SVG and MathML.
    EXPECT_EQ(xq::EstimateTreeConstructionWork("<svg><g/><g/></svg>"), 2u);
    EXPECT_EQ(xq::EstimateTreeConstructionWork(Nested("<div>", "</div>", 1000)), 999u * 1000 / 2);
}

// Shapes that hid deep nesting or a flood of elements from the estimate, so
// that the HTML5 parser spent seconds to hours on them.
std::vector<std::pair<std::string, std::string>> HiddenCostPages()
{
    std::string formatting;
    for (int i = 0; i < 2000; ++i) formatting += "<b id=" + std::to_string(i) + ">";
    for (int i = 0; i < 2000; ++i) formatting += "<p>deep";
    std::string stray;
    for (int i = 0; i < 12'000; ++i) stray += "<div></x>";
    return {
        {"empty comment <!-->", "<!-->" + Nested("<div>", "", 12'000) + "-->"},
        {"title inside svg", "<svg><title>" + Nested("<div>", "", 12'000) + "</title></svg>"},
        {"stray quote in a tag", "<p '>" + Nested("<div>", "", 12'000)},
        {"unmatched end tags", stray + "deep"},
        {"formatting left open over paragraphs", formatting},
    };
}

TEST(NestingEstimate, SeesThroughTheShapesThatHidCost)
{
    for (const auto& [name, html] : HiddenCostPages())
        EXPECT_GT(xq::EstimateTreeConstructionWork(html), xq::kMaxTreeConstructionWork) << name;
    // Ordinary uses of the same constructs stay cheap.
    EXPECT_LT(xq::EstimateTreeConstructionWork("<p class='a'>x</p><!-->" + Nested("<div>", "</div>", 100)), 6000u);
    EXPECT_LT(xq::EstimateTreeConstructionWork(Nested("<p><b>x</b>", "", 1000)), 10'000u);
}

TEST(HtmlDocument, ShapesThatHidCostParseFast)
{
    for (const auto& [name, html] : HiddenCostPages()) {
        const auto start = std::chrono::steady_clock::now();
        const xq::XmlDocPtr doc = xq::ParseHtmlDocument(html);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(doc) << name;
        // The bounded fallback parser reads "<!-->" as the start of a comment.
        if (name.rfind("empty comment", 0) != 0) {
            EXPECT_NE(xq::NodeTextContent(reinterpret_cast<xmlNode*>(doc.get())).find("deep"), std::string::npos)
                << name;
        }
        EXPECT_LT(seconds, kTimeBound) << name;
    }
}

TEST(HtmlDocument, DeepNestingStaysFastAndKeepsItsText)
{
    struct Case { const char* open; const char* close; int depth; };
    const Case cases[] = {
        {"<div>", "</div>", 40'000},     // balanced
        {"<div>", "", 40'000},           // never closed
        {"<span><b>", "</b></span>", 20'000},
        {"<table><tr><td>", "</td></tr></table>", 15'000},
        {"<ul><li>", "", 15'000},        // the costliest shape for the HTML5 parser
    };
    for (const Case& c : cases) {
        const std::string html = Nested(c.open, c.close, c.depth);
        const auto start = std::chrono::steady_clock::now();
        const xq::XmlDocPtr doc = xq::ParseHtmlDocument(html);
        const std::string text = xq::NodeTextContent(reinterpret_cast<xmlNode*>(doc.get()));
        const std::string outer = xq::NodeOuterHtml(reinterpret_cast<xmlNode*>(doc.get()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(text, "deep") << c.open;
        EXPECT_NE(outer.find("deep"), std::string::npos);
        // The HTML5 parser alone would take several seconds here.
        EXPECT_LT(seconds, kTimeBound) << c.open << " x " << c.depth;
    }
}

TEST(HtmlDocument, HugePagesStayFast)
{
    std::string html = "<table>";
    int rows = 0;
    while (html.size() < (7u << 20)) html += "<tr><td>cell " + std::to_string(++rows) + "</td><td>&amp;</td></tr>";
    html += "</table>";
    const auto start = std::chrono::steady_clock::now();
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument(html);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Find(doc.get(), "(//tr)[last()]/td[1]"), Strings{"cell " + std::to_string(rows)});
    EXPECT_LT(seconds, kTimeBound);
}

// libxml2's own parse of a text, serialised, as the fallback path reads it.
std::string LibxmlTree(std::string_view html)
{
    xmlDoc* doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                     HTML_PARSE_RECOVER | XML_PARSE_HUGE);
    if (!doc) return "(none)";
    xmlChar* text = nullptr;
    int size = 0;
    htmlDocDumpMemoryFormat(doc, &text, &size, 0);
    std::string tree(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    xmlFreeDoc(doc);
    return tree;
}

struct RewriteCase { std::string name, html; bool rewrites; };

std::vector<RewriteCase> UnmatchedEndTagPages()
{
    const std::string spans = Nested("<span>", "", 300, "");
    return {
        {"stray end tags under nesting", spans + "a</x></y> </x>\n</x>b", true},
        {"blank before the tag", "<div><p>x</p>  </x>y</div><ul> </q><li>z</ul>", true},
        {"tag names are case-blind", spans + "<B>x</B></X ></Xyz\t>", true},
        {"attributes in an end tag", spans + "</x a=\"b>c\">d", true},
        {"text the tag splits", "<p>&</x>amp; <</x>b </</x>div> t</x>;</p>", true},
        {"cdata is text to this parser", "<div><![CDATA[</x>]]></div>", true},
        {"end tag of an element opened before", "<div><x></x>" + spans + "</x></div>", false},
        {"implied elements stay closable", "<span>a</p></body></head></html><b>c</b>", false},
        {"nothing open yet", "</x>text</y><p>t</p>", false},
        {"after the root closed", "<p>a</p></html></x><b>b</b>", false},
        {"script text", spans + "<script>if (a</x>b) {}</x></script>", false},
        {"end tag right at a script's start", spans + "<script></x>var a;</script></x>", true},
        {"style text, case-blind end", "<span><style>p{}</x></STYLE></x>", true},
        {"script closed by a longer name", "<span><script>a</scripts>b</script></x>", true},
        {"comment text", spans + "<!-- </x> --></x><!--> </x> -->", true},
        {"comment closed by --!>", "<span><!-- </x> --!></x>", true},
        {"unterminated comment", spans + "<!-- </x>", false},
        {"attribute values", spans + "<a title='</x>' href=\"</y>\" data=</z>>t</a></x>", true},
        {"unterminated quote", spans + "<a title='</x>>", false},
        {"processing instruction", spans + "<?php </x> ?></x><? </y>", true},
        {"doctype", "<!DOCTYPE html PUBLIC \"-//W3C//DTD </x>\" '</y>'><span></x>", true},
        {"doctype then an end tag", "<span><!DOCTYPE x></x>", false},
        {"a NUL ends the page", spans + "</x>\0</y>", true},
        {"empty element", "<span><br></br><br/></x>", true},
        // Found by fuzzing: a self-closed root empties the parser's stack, and a
        // declaration right after another is text that opens the script.
        {"self-closed root", "<html/></u><p>hi</p>", false},
        {"second declaration is text", "x<!DOCTYPE><!DOCTYPE<script><e></a></script>", false},
    };
}

// The rewrite must leave libxml2's tree exactly as it was, touch only markup,
// and find the tags it is meant to find.
TEST(UnmatchedEndTags, LeaveLibxmlsTreeAsItWas)
{
    for (const RewriteCase& c : UnmatchedEndTagPages()) {
        std::string storage;
        const std::string_view rewritten = xq::DropUnmatchedEndTags(c.html, storage);
        EXPECT_EQ(rewritten.data() != c.html.data(), c.rewrites) << c.name;
        EXPECT_EQ(LibxmlTree(rewritten), LibxmlTree(c.html)) << c.name;
    }
}

// Random pages from the pieces that matter, against libxml2's own parse.
TEST(UnmatchedEndTags, RandomPagesKeepTheirTree)
{
    const char* pieces[] = {"<span>", "<div>", "<x>", "</x>", "</y>", "</span>", "</div>", " ", "\n", "t", "&",
                            "&amp;", "<", "</", "<script>", "</script>", "<style>", "</style>", "<!--", "-->",
                            "<p>", "</p>", "<td>", "<table>", "</table>", "'", "\"", "=", ">", "<a href=",
                            "<!DOCTYPE html>", "<?x ", "</html>", "<html>", "<body>", "</body>", "<br>", "/>",
                            "<noscript>", "<title>", "</z >", "<html/>", "<!DOCTYPE", "<!DOCTYPE>", "<p/>"};
    unsigned state = 20'261'210;
    int rewritten = 0;
    for (int page = 0; page < 400; ++page) {
        std::string html;
        const int length = 5 + page % 60;
        for (int i = 0; i < length; ++i) {
            state = state * 1'103'515'245u + 12'345u;
            html += pieces[(state >> 16) % std::size(pieces)];
        }
        std::string storage;
        const std::string_view text = xq::DropUnmatchedEndTags(html, storage);
        rewritten += text.data() != html.data();
        ASSERT_EQ(LibxmlTree(text), LibxmlTree(html)) << html;
    }
    EXPECT_GT(rewritten, 40);
}

// Pages past the HTML5 parser's limits go to libxml2's parser; deep nesting with
// end tags that match nothing cost it depth x tags before they were rewritten.
TEST(HtmlDocument, DeepNestingWithUnmatchedEndTagsKeepsItsContent)
{
    const std::string spans = Nested("<span>", "", 60'000, "deep");
    std::string stray;
    for (int i = 0; i < 60'000; ++i) stray += i % 2 ? "</x>" : " </div>";
    std::string large;
    while (large.size() < (6u << 20) + 1000) large += "<p class=pad>padding &amp; text</p>\n";
    struct Case { std::string name, html, xpath; Strings expected; };
    const Case cases[] = {
        {"text after the stray tags stays inside", spans + stray + "<b>tail</b>", "//b[ancestor::span]", {"tail"}},
        {"script keeps its end tags as text", spans + stray + "<script>a</x>b</div></script>",
         "(//span)[last()]/script", {"a</x>b</div>"}},
        {"style and comments too", spans + stray + "<style>p</x>{}</style><!-- </x> -->",
         "(//span)[last()]/style | (//span)[last()]/comment()", {"p</x>{}", " </x> "}},
        {"attribute values too", spans + stray + "<a title='</x>'>t</a>", "(//span)[last()]/a/@title", {"</x>"}},
        {"a real end tag still closes", "<i>" + spans + stray + "</i><b id=after>t</b>",
         "//b[@id='after'][not(ancestor::span)]", {"t"}},
        {"a page over 6 MiB", large + spans + stray + "<b>tail</b>", "//b[ancestor::span]", {"tail"}},
    };
    for (const Case& c : cases) {
        const xq::XmlDocPtr doc = xq::ParseHtmlDocument(c.html);
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(Find(doc.get(), c.xpath.c_str()), c.expected) << c.name;
        // The stray tags' blanks stay in the innermost span's text, as without the rewrite.
        EXPECT_EQ(Find(doc.get(), "(//span)[last()]/text()[starts-with(., 'deep')]").size(), 1u) << c.name;
    }
}

TEST(HtmlDocument, ModerateNestingKeepsTheHtml5Tree)
{
    // Below the fallback threshold the implied tbody is still there.
    const std::string html = Nested("<div>", "</div>", 2000, "<table><tr><td>x</td></tr></table>");
    ASSERT_LE(xq::EstimateTreeConstructionWork(html), xq::kMaxTreeConstructionWork);
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument(html);
    EXPECT_EQ(Find(doc.get(), "//table/tbody/tr/td"), (Strings{"x"}));
}

TEST(HtmlDocument, SurvivesBinaryGarbage)
{
    std::string garbage;
    unsigned state = 12345;
    for (int i = 0; i < 200'000; ++i) {
        state = state * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(((state >> 16) & 0xFF) | 1));  // no NUL: texts are C strings
    }
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument(garbage);
    ASSERT_NE(doc, nullptr);
    xq::NodeOuterHtml(reinterpret_cast<xmlNode*>(doc.get()));
}

TEST(NodeText, SerialisesLikeABrowser)
{
    struct Case { const char* html; const char* expected; };
    const Case cases[] = {
        {"<p class=\"a&quot;b\" title='x&amp;y'>1 &lt; 2 &gt; 0 &amp; \xC2\xA0</p>",
         "<p class=\"a&quot;b\" title=\"x&amp;y\">1 &lt; 2 &gt; 0 &amp; &nbsp;</p>"},
        {"<br><img src=a.png><input value=v>", "<br><img src=\"a.png\"><input value=\"v\">"},
        {"<div><script>a<b&&c</script><style>p>a{}</style></div>",
         "<div><script>a<b&&c</script><style>p>a{}</style></div>"},
        {"<div><!--c--><p>t</p></div>", "<div><!--c--><p>t</p></div>"},
        {"<div><noscript>a &lt; <b>b</b></noscript></div>", "<div><noscript>a &lt; <b>b</b></noscript></div>"},
        {"<textarea>a &lt; b</textarea><pre>x</pre>", "<textarea>a &lt; b</textarea><pre>x</pre>"},
        {"<svg viewBox='0 0 2 2'><circle/><a xlink:href='#u'></a></svg>",
         "<svg viewBox=\"0 0 2 2\"><circle></circle><a xlink:href=\"#u\"></a></svg>"},
    };
    for (const Case& c : cases) {
        const std::string all = Serialised(c.html);
        const std::string body = all.substr(all.find("<body>") + 6, all.rfind("</body>") - all.find("<body>") - 6);
        EXPECT_EQ(body, c.expected);
    }
}

TEST(NodeText, ExtractsByCode)
{
    const xq::XmlDocPtr doc = xq::ParseHtmlDocument("<div id=d>a<b>b</b><br>c</div>");
    xmlXPathContext* context = xmlXPathNewContext(doc.get());
    xmlXPathObject* found = xmlXPathEvalExpression(BAD_CAST "//div", context);
    ASSERT_EQ(found->nodesetval->nodeNr, 1);
    const xmlNode* div = found->nodesetval->nodeTab[0];
    EXPECT_EQ(xq::ExtractNode(div, 0), "abc");
    EXPECT_EQ(xq::ExtractNode(div, 1), "<div id=\"d\">a<b>b</b><br>c</div>");
    EXPECT_EQ(xq::ExtractNode(div, 2), "a<b>b</b><br>c");
    EXPECT_EQ(xq::ExtractNode(div, 3), "<div id=\"d\">a<b>b</b><br>c</div>");
    const xmlNode* attribute = reinterpret_cast<const xmlNode*>(div->properties);
    for (int code = 0; code <= 3; ++code) EXPECT_EQ(xq::ExtractNode(attribute, code), "d");
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
}

}  // namespace
