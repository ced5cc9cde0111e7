#include "xmlquery/MyHtmlInput.h"

#include "xmlquery/AsciiText.h"

#include <algorithm>
#include <string>

namespace xq {
namespace {

constexpr std::size_t kNotIgnored = std::string_view::npos;

// After the name of a start or end tag: the position after its '>' as the
// HTML tokenizer reads attributes, or kNotIgnored where the page ends first.
std::size_t SkipTagRest(std::string_view html, std::size_t at)
{
    enum class State { BeforeName, Name, AfterName, BeforeValue, Quoted, Unquoted, AfterQuoted, SelfClosing };
    // Right after the name comes a blank, '/' or '>', read as after a quoted value.
    State state = State::AfterQuoted;
    char quote = 0;
    for (; at < html.size(); ++at) {
        const char c = html[at];
        const bool blank = IsHtmlSpace(c);
        switch (state) {
        case State::BeforeName:
            if (c == '/' || c == '>') {
                state = State::AfterName;
                --at;  // read again
            } else if (!blank) {
                state = State::Name;  // '=' and quotes begin a name here too
            }
            break;
        case State::Name:
            if (blank || c == '/' || c == '>') {
                state = State::AfterName;
                --at;
            } else if (c == '=') {
                state = State::BeforeValue;
            }
            break;
        case State::AfterName:
            if (c == '>') return at + 1;
            if (c == '/') state = State::SelfClosing;
            else if (c == '=') state = State::BeforeValue;
            else if (!blank) state = State::Name;
            break;
        case State::BeforeValue:
            if (c == '>') return at + 1;
            if (c == '"' || c == '\'') {
                quote = c;
                state = State::Quoted;
            } else if (!blank) {
                state = State::Unquoted;
            }
            break;
        case State::Quoted:
            if (c == quote) state = State::AfterQuoted;
            break;
        case State::Unquoted:
            if (c == '>') return at + 1;
            if (blank) state = State::BeforeName;
            break;
        case State::AfterQuoted:
        case State::SelfClosing:
            if (c == '>') return at + 1;
            if (c == '/' && state == State::AfterQuoted) {
                state = State::SelfClosing;
            } else {
                if (!blank) --at;
                state = State::BeforeName;
            }
            break;
        }
    }
    return kNotIgnored;
}

// The position after the markup at `at` ('<' and one more character) when it
// leaves the tree builder before the page's head: a comment, a declaration,
// the <html> start tag or an end tag that is ignored there. kNotIgnored for an
// element, and where the page ends first.
std::size_t SkipIgnoredMarkup(std::string_view html, std::size_t at)
{
    const std::string_view rest = html.substr(at);
    if (rest.substr(0, 4) == "<!--") {
        // "<!-->" and "<!--->" are whole comments; others end at "-->" or "--!>".
        if (rest.substr(4, 1) == ">") return at + 5;
        if (rest.substr(4, 2) == "->") return at + 6;
        const std::size_t end = std::min(rest.find("-->", 4), rest.find("--!>", 4));
        if (end == std::string_view::npos) return kNotIgnored;
        return at + end + (rest[end + 2] == '>' ? 3 : 4);
    }
    const bool endTag = rest[1] == '/';
    if (rest[1] == '!' || rest[1] == '?' || (endTag && (rest.size() < 3 || !IsAsciiLetter(rest[2])))) {
        // declarations and bogus comments end at the first '>'
        const std::size_t end = rest.find('>');
        return end == std::string_view::npos ? kNotIgnored : at + end + 1;
    }
    const std::size_t nameStart = endTag ? 2 : 1;
    std::size_t nameEnd = nameStart;
    while (nameEnd < rest.size() && !IsHtmlSpace(rest[nameEnd]) && rest[nameEnd] != '/' && rest[nameEnd] != '>')
        ++nameEnd;
    const std::string name = LowerAscii(rest.substr(nameStart, nameEnd - nameStart));
    const bool ignored = endTag ? name != "html" && name != "head" && name != "body" && name != "br" : name == "html";
    return ignored ? SkipTagRest(html, at + nameEnd) : kNotIgnored;
}

// Whether `at` starts markup, which ends the text before it.
bool StartsMarkup(std::string_view html, std::size_t at)
{
    if (at + 1 >= html.size() || html[at] != '<') return false;
    const char next = html[at + 1];
    return IsAsciiLetter(next) || next == '!' || next == '?' || next == '/';
}

}  // namespace

std::string_view WithoutSpaceBeforeFirstText(std::string_view html, std::string& storage)
{
    std::size_t at = 0;
    for (;;) {
        const std::size_t space = at;
        while (at < html.size() && IsHtmlSpace(html[at])) ++at;
        if (at >= html.size()) return html;
        if (StartsMarkup(html, at)) {
            // Markup ends the space as a text of its own, which is harmless; an
            // element or head ends the search.
            at = SkipIgnoredMarkup(html, at);
            if (at == kNotIgnored) return html;
            continue;
        }
        if (at == space) return html;
        storage.reserve(html.size() - (at - space));
        storage.assign(html.substr(0, space)).append(html.substr(at));
        return storage;
    }
}

}  // namespace xq
