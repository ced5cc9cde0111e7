#pragma once
// The page as a flat token stream that the script side turns into its own DOM
// in one request. Internal to the XQuery engine.

#include <libxml/tree.h>
#include <string>
#include <vector>

namespace xq::xquery {

// Tokens (a JSON array of numbers and strings):
//   1, name, attribute count, name, value, ...   element start
//   2                                            element end
//   3, data                                      text
//   4, data                                      comment
enum DomToken { kOpen = 1, kClose = 2, kText = 3, kComment = 4 };

struct DomStream {
    std::string text;  // one JSON array
    // Every element written, in the order of its start token: the script side
    // numbers its elements the same way, so a result maps back to a node.
    std::vector<xmlNode*> elements;
};

// Walks the document without recursion. Text directly under the document is
// left out and only the first root element is written, as a DOM document
// holds no text and one element.
DomStream WriteDomStream(xmlDoc* doc);

// Appends text as a JSON string literal (quotes included).
void AppendJsonString(std::string& out, const char* text, std::size_t length);

}  // namespace xq::xquery
