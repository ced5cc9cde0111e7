/*
 * Recognizes a small set of XPath 3.1 and XQuery queries and rewrites each into the XPath 1.0 text
 * libxml2 will evaluate. The `Text` cursor is shared by `Predicate`, `Path` and `ForReturnString`,
 * each of which moves it only while its own grammar matches. `FindXPath1Equivalent` chooses the
 * grammar from how the query begins. It accepts a result only when the cursor has reached the end
 * of the query.
 */
#include "xmlquery/api/XPath31Shortcut.h"

namespace xq::api {

namespace {

// A cursor over the query; every method moves only when it matches.
class Text {
public:
    explicit Text(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    std::size_t At() const { return at_; }
    // `start` must be a position the cursor has already passed; the view covers exactly what was
    // consumed since then.
    std::string_view From(std::size_t start) const { return text_.substr(start, at_ - start); }

    void Spaces()
    {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }
    // At least one space (between keywords and names).
    bool SomeSpaces()
    {
        const std::size_t start = at_;
        Spaces();
        return at_ > start;
    }
    bool Take(std::string_view token)
    {
        // `substr` stops at the end of the text, so a token longer than the remaining text
        // compares unequal and the cursor stays put.
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }
    // An ASCII name without a prefix.
    bool Name(std::string* name = nullptr)
    {
        const std::size_t start = at_;
        if (at_ >= text_.size() || !(IsLetter(text_[at_]) || text_[at_] == '_')) return false;
        // Digits, '-' and '.' continue a name, so "h2" and "data-id" each read as one name, but a
        // ':' ends it. That leftover colon is what makes a prefixed name fail to match.
        while (at_ < text_.size() && (IsLetter(text_[at_]) || IsDigit(text_[at_]) || text_[at_] == '_' ||
                                      text_[at_] == '-' || text_[at_] == '.'))
            ++at_;
        if (name) name->assign(text_.substr(start, at_ - start));
        return true;
    }
    bool Digits()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
        return at_ > start;
    }
    // A string literal that reads the same in every language: no doubled quote
    // (an escape in XPath 3.1) and no '&' (a reference in XQuery).
    bool Literal()
    {
        if (at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"')) return false;
        const char quote = text_[at_];
        const std::size_t end = text_.find(quote, at_ + 1);
        if (end == std::string_view::npos) return false;
        const std::string_view body = text_.substr(at_ + 1, end - at_ - 1);
        if (body.find('&') != std::string_view::npos) return false;
        // A quote right after the closing one means a doubled quote; for example 'it''s' is
        // refused.
        if (end + 1 < text_.size() && text_[end + 1] == quote) return false;
        at_ = end + 1;
        return true;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    std::size_t at_ = 0;
};

// [@name], [@name = 'literal'] or [position].
bool Predicate(Text& text)
{
    if (!text.Take("[")) return false;
    text.Spaces();
    if (text.Take("@")) {
        if (!text.Name()) return false;
        text.Spaces();
        if (text.Take("=")) {
            text.Spaces();
            if (!text.Literal()) return false;
            text.Spaces();
        }
    } else {
        const std::size_t start = text.At();
        // A position that fits every language's numbers alike.
        if (!text.Digits() || text.At() - start > 9) return false;
    }
    text.Spaces();
    return text.Take("]");
}

// '/' or '//' steps of element names or '*' with predicates, the last one
// possibly an attribute.
bool Path(Text& text)
{
    bool steps = false;
    while (text.Take("/")) {
        // The optional second slash turns a step into "//". A third slash leaves a '/' that is
        // neither a name nor '*', so the path fails.
        text.Take("/");
        if (text.Take("@")) {
            if (!text.Name()) return false;
            return true;  // an attribute step ends the path
        }
        // Named axes that both languages read alike; the others stay with the engine.
        if (!text.Take("child::")) text.Take("descendant::");
        if (!text.Take("*") && !text.Name()) return false;
        // A failed `Predicate` may already have moved past "[" or "[@". Those leftover characters
        // then keep every caller from reaching its expected token or the end of the query, so the
        // whole match fails.
        while (Predicate(text)) {
        }
        steps = true;
    }
    return steps;
}

std::optional<XPath1Equivalent> ForReturnString(Text& text)
{
    std::string variable;
    // Each keyword must be followed by at least one space, so "for $a in//a" is refused.
    if (!text.Take("for") || !text.SomeSpaces() || !text.Take("$") || !text.Name(&variable) || !text.SomeSpaces() ||
        !text.Take("in") || !text.SomeSpaces())
        return std::nullopt;
    const std::size_t pathStart = text.At();
    if (!Path(text)) return std::nullopt;
    XPath1Equivalent equivalent;
    // The path is copied before " return" is read, so "for $a in //a return string($a)" gives
    // "//a".
    equivalent.path.assign(text.From(pathStart));
    equivalent.strings = true;
    std::string used;
    if (!text.SomeSpaces() || !text.Take("return") || !text.SomeSpaces() || !text.Take("string(")) return std::nullopt;
    text.Spaces();
    // The argument of `string()` must be the loop's own variable; "return string($b)" in a loop
    // over "$a" is refused.
    if (!text.Take("$") || !text.Name(&used) || used != variable) return std::nullopt;
    text.Spaces();
    if (text.Take("/")) {
        text.Spaces();
        if (!text.Take("@") || !text.Name(&equivalent.stringOfAttribute)) return std::nullopt;
        text.Spaces();
    }
    if (!text.Take(")")) return std::nullopt;
    return equivalent;
}

}  // namespace

std::optional<XPath1Equivalent> FindXPath1Equivalent(std::string_view query)
{
    Text text(query);
    text.Spaces();
    std::optional<XPath1Equivalent> found;
    const std::size_t start = text.At();
    // A for-expression is reread from the start with its own cursor. That cursor then replaces
    // `text`, so the end check applies after the whole expression.
    if (text.Take("for")) {
        Text again(query);
        again.Spaces();
        found = ForReturnString(again);
        text = again;
    } else if (text.Take("count(")) {
        text.Spaces();
        if (Path(text)) {
            text.Spaces();
            if (text.Take(")")) found = XPath1Equivalent{};
        }
    } else if (Path(text)) {
        found = XPath1Equivalent{};
    }
    if (!found) return std::nullopt;
    // In the non-`for` cases the path is everything consumed after the leading spaces, so "
    // count(//h2)" becomes "count(//h2)" and libxml2 does the counting.
    if (!found->strings) found->path.assign(text.From(start));
    text.Spaces();
    // Anything left over, such as " | //b", sends the query to the engine.
    if (!text.AtEnd()) return std::nullopt;
    return found;
}

}  // namespace xq::api
