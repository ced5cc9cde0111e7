/*
 * Serializes a libxml2 document into the flat token array declared in DomStream.h. Each token is
 * appended with a trailing comma to DomStream::text, and every element is recorded in start order.
 * WriteDomStream walks the top level, writing comments and the first root element's subtree, then
 * turns the last comma into the closing bracket. AppendNode decides per node type what is written
 * and whether its children are visited. AppendJsonString escapes every string put into the array.
 */
#include "xmlquery/xquery/DomStream.h"

#include <cstring>

namespace xq::xquery {

namespace {

// Null libxml2 text is written as the empty string.
const char* Chars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

std::string& NextToken(DomStream& stream) { return stream.text; }

void AppendToken(DomStream& stream, DomToken token)
{
    std::string& out = NextToken(stream);
    // Tokens 1 to 4 each become a single digit: kClose gives "2,".
    out += static_cast<char>('0' + token);
    out += ',';
}

void AppendCount(DomStream& stream, std::size_t count)
{
    std::string& out = NextToken(stream);
    out += std::to_string(count);
    out += ',';
}

void AppendString(DomStream& stream, const xmlChar* text)
{
    std::string& out = NextToken(stream);
    const char* chars = Chars(text);
    AppendJsonString(out, chars, std::strlen(chars));
    out += ',';
}

void AppendAttributeValue(DomStream& out, xmlAttr* attr)
{
    const xmlNode* child = attr->children;
    // An attribute whose value is a single text node is written straight from that node. Any other
    // shape (no child, several children, or a non-text child) goes through xmlNodeGetContent,
    // which builds the joined value that must then be freed.
    if (child && !child->next && child->type == XML_TEXT_NODE) {  // the usual case: no copy
        AppendString(out, child->content);
        return;
    }
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
    AppendString(out, value);
    xmlFree(value);
}

void AppendElementStart(DomStream& out, xmlNode* element)
{
    AppendToken(out, kOpen);
    AppendString(out, element->name);
    // Attributes are counted first because the count precedes the name/value pairs. For example,
    // <a href=x id=y> gives 1,"a",2,"href","x","id","y",.
    std::size_t count = 0;
    for (xmlAttr* attr = element->properties; attr; attr = attr->next) ++count;
    AppendCount(out, count);
    for (xmlAttr* attr = element->properties; attr; attr = attr->next) {
        AppendString(out, attr->name);
        AppendAttributeValue(out, attr);
    }
}

// Writes the node's own token; returns true when its children follow.
bool AppendNode(DomStream& stream, xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        // The element is pushed before its start token is written, so elements[i] is the i-th
        // element in the stream.
        stream.elements.push_back(node);
        AppendElementStart(stream, node);
        return true;
    case XML_TEXT_NODE:
    // CDATA is written as ordinary text.
    case XML_CDATA_SECTION_NODE:
        AppendToken(stream, kText);
        AppendString(stream, node->content);
        return false;
    case XML_COMMENT_NODE:
        AppendToken(stream, kComment);
        AppendString(stream, node->content);
        return false;
    default:  // doctype, processing instructions, entity references: not part of the page's DOM
        return false;
    }
}

}  // namespace

void AppendJsonString(std::string& out, const char* text, std::size_t length)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

DomStream WriteDomStream(xmlDoc* doc)
{
    DomStream stream;
    stream.text = "[";
    if (doc) {
        bool rootWritten = false;
        for (xmlNode* top = doc->children; top; top = top->next) {
            // Top-level comments are written wherever they stand, before or after the root.
            if (top->type == XML_COMMENT_NODE) {
                AppendNode(stream, top);
                continue;
            }
            // Only the first element is written. Later top-level elements, text and other nodes
            // are skipped.
            if (top->type != XML_ELEMENT_NODE || rootWritten) continue;
            rootWritten = true;
            // Depth-first walk of the root element's subtree without recursion.
            xmlNode* node = top;
            while (node) {
                // Descend only into an element that has children.
                if (AppendNode(stream, node) && node->children) {
                    node = node->children;
                    continue;
                }
                // At this point the node has no children to visit. An element is closed at once,
                // while text and comments need no close token.
                if (node->type == XML_ELEMENT_NODE) AppendToken(stream, kClose);
                // Climbing through last children closes each parent. Stopping at top keeps the
                // root's siblings out: <a><b/></a> gives 1,"a",0,1,"b",0,2,2.
                while (node != top && !node->next) {
                    node = node->parent;
                    AppendToken(stream, kClose);
                }
                node = node == top ? nullptr : node->next;
            }
        }
    }
    // An empty stream still holds just "[", so "]" is appended, giving "[]".
    if (stream.text.back() == ',') stream.text.back() = ']';  // the comma after the last token
    else stream.text += ']';
    return stream;
}

}  // namespace xq::xquery
