/*
 * Evaluates XPath 3.1 and XQuery 3.1 texts against a cached page and returns the results as one
 * JSON array text. Evaluate first asks FindXPath1Equivalent whether libxml2's XPath 1.0 can answer
 * the same query. When it can and the document has exactly one root element, the libxml2 answer
 * stands whenever it reports xpath1. Otherwise the query goes to the script engine, whose status
 * is mapped to the library's codes and whose result items are converted one by one. The validity
 * checks accept any text with an XPath 1.0 equivalent without asking the engine.
 */
#include "xmlquery/api/Evaluators.h"
#include "xmlquery/api/XQueryResults.h"

#include "xmlquery/api/XPath31Shortcut.h"
#include "xmlquery/p1xmlquery.h"
#include "xmlquery/xquery/XQueryEngine.h"

#include <libxml/tree.h>

#include <vector>

namespace xq::api {
namespace {

// The engine's DOM holds the document's first root element; libxml2 answers
// for the same tree only when there is no other.
bool HasOneRootElement(const xmlDoc* doc)
{
    int roots = 0;
    // Only top-level siblings are walked. A comment, doctype or processing instruction beside the
    // root does not count, so a document with a comment and one element still qualifies.
    for (const xmlNode* node = doc->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE) ++roots;
    return roots == 1;
}

std::string StringValue(const xmlNode* node)
{
    // xmlNodeGetContent allocates the node's text (all descendant text for an element). It is
    // copied into a std::string before being freed, and a null result becomes the empty string.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// "for $v in PATH return string($v)" or "string($v/@name)" by libxml2.
int EvaluateStrings(const CachedPage& page, const XPath1Equivalent& equivalent, std::string& json, bool& xpath1)
{
    std::vector<xmlNode*> nodes;
    const int status = EvaluateXPath1Nodes(page, equivalent.path, nodes, xpath1);
    // With xpath1 left false, the status goes back only so the caller can fall through to the
    // engine. A libxml2 failure with xpath1 set is returned as the final status.
    if (!xpath1 || status != P1XQ_OK) return status;
    JsonArrayText out;
    for (const xmlNode* node : nodes) {
        // Without an attribute name, each node yields its own string value, as string($v) does.
        if (equivalent.stringOfAttribute.empty()) {
            out.AddString(StringValue(node));
            continue;
        }
        // Only elements carry attributes. Any other node, or an element without that attribute,
        // adds an empty string, so each matched node adds exactly one entry: three nodes give
        // three strings.
        const xmlAttr* attribute =
            node->type == XML_ELEMENT_NODE ? xmlHasProp(node, BAD_CAST equivalent.stringOfAttribute.c_str()) : nullptr;
        out.AddString(attribute ? StringValue(reinterpret_cast<const xmlNode*>(attribute)) : std::string());
    }
    json = std::move(out).Finish();
    return P1XQ_OK;
}

int Evaluate(const CachedPage& page, const std::string& query, xquery::Language language,
             const ValueOptions& options, std::string& json)
{
    // An empty query is refused as a compile error before either evaluator runs.
    if (query.empty()) return P1XQ_ERR_QUERY_COMPILE;
    // What XPath 1.0 means the same by needs no script engine.
    if (const auto equivalent = FindXPath1Equivalent(query); equivalent && HasOneRootElement(page.doc)) {
        bool xpath1 = false;
        const int status = equivalent->strings ? EvaluateStrings(page, *equivalent, json, xpath1)
                                               : EvaluateXPath1(page, equivalent->path, options, json, xpath1);
        // When xpath1 is false, libxml2 could not take the query and the engine evaluates it
        // instead. When it is true, the status is final, whether success or failure.
        if (xpath1) return status;
    }
    std::vector<xquery::ResultItem> items;
    // Each engine status maps to one library status, and an unknown value becomes the
    // internal-fault status.
    switch (xquery::Evaluate(page.doc, page.generation, query, language, items)) {
    case xquery::Status::Ok: break;
    case xquery::Status::CompileError: return P1XQ_ERR_QUERY_COMPILE;
    case xquery::Status::EvaluationError: return P1XQ_ERR_EVALUATION;
    case xquery::Status::MemoryLimit: return P1XQ_ERR_MEMORY;
    case xquery::Status::EngineMissing: return P1XQ_ERR_NO_ENGINE;
    default: return P1XQ_ERR_INTERNAL;
    }
    JsonArrayText out;
    for (const xquery::ResultItem& item : items) {
        switch (item.kind) {
        case xquery::ResultItem::Node:
            // A node item without a libxml2 node pointer is written as its text.
            if (item.node) AddNodeValue(out, item.node, options);
            else out.AddString(item.text);
            break;
        case xquery::ResultItem::Number: out.AddNumber(item.number); break;
        case xquery::ResultItem::Boolean: out.AddBoolean(item.boolean); break;
        // Any other item kind is written as its text string.
        default: out.AddString(item.text); break;
        }
    }
    json = std::move(out).Finish();
    return P1XQ_OK;
}

}  // namespace

int EvaluateXPath31(const CachedPage& page, const std::string& query, const ValueOptions& options,
                    std::string& json)
{
    return Evaluate(page, query, xquery::Language::XPath31, options, json);
}

// A text with an XPath 1.0 equivalent is valid in both languages: no engine is asked.
bool IsXPath31Valid(const std::string& query, std::string* reason)
{
    return !query.empty() &&
           (FindXPath1Equivalent(query) || xquery::IsValid(query, xquery::Language::XPath31, reason));
}

int EvaluateXQuery(const CachedPage& page, const std::string& query, const ValueOptions& options,
                   std::string& json)
{
    return Evaluate(page, query, xquery::Language::XQuery31, options, json);
}

bool IsXQueryValid(const std::string& query, std::string* reason)
{
    return !query.empty() &&
           (FindXPath1Equivalent(query) || xquery::IsValid(query, xquery::Language::XQuery31, reason));
}

}  // namespace xq::api
