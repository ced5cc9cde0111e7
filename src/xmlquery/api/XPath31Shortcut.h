#pragma once
// XPath 3.1 and XQuery queries that mean exactly what the same path means in
// XPath 1.0 over the page, so libxml2 answers them and the script engine's
// worker is not needed: plain paths of element names ("//h2",
// "/html/body//a[@class = 'x']", "//a/@href", "/descendant::a[1]"), their count(), and
// "for $v in PATH return string($v)" or "string($v/@name)". The engine's DOM is
// built from the same document, so the nodes, their order and their string
// values are the same. Anything else (functions, variables elsewhere, a name
// with a prefix, a literal with '&' or an escaped quote) goes to the engine.

#include <optional>
#include <string>
#include <string_view>

namespace xq::api {

struct XPath1Equivalent {
    std::string path;            // the XPath 1.0 text to evaluate
    bool strings = false;        // for ... return string(...): one string per node of path
    std::string stringOfAttribute;  // with strings: the attribute's value, not the node's string value
};

std::optional<XPath1Equivalent> FindXPath1Equivalent(std::string_view query);

}  // namespace xq::api
