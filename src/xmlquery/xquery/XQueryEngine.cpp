#include "xmlquery/xquery/XQueryEngine.h"

#include "xmlquery/xquery/ErrorText.h"
#include "xmlquery/xquery/ScriptHost.h"

#include <cstring>

namespace xq::xquery {

namespace {

void SetError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

bool IsXQuery(Language language) { return language == Language::XQuery31; }

// The grammar has no empty expression; the engine would quietly return nothing.
bool IsBlank(const std::string& query)
{
    return query.find_first_not_of(" \t\r\n") == std::string::npos;
}

const char* const kEmptyQueryError = "XPST0003: the query is empty";

// The items as the script encodes them (js/entry.js): a kind byte each, then an
// element's index (4 bytes), a number (8), a boolean (1) or a string (length in
// 4 bytes, UTF-8), all in little-endian order.
template <typename T>
bool Take(const std::string& bytes, std::size_t& at, T& value)
{
    if (bytes.size() - at < sizeof(T)) return false;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

bool ReadResults(const ScriptHost& host, const std::string& bytes, std::vector<ResultItem>& out, std::string* error)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char kind = bytes[at++];
        ResultItem item;
        bool read = true;
        switch (kind) {
        case 'n': {
            std::uint32_t index = 0;
            read = Take(bytes, at, index);
            item.kind = ResultItem::Node;
            item.node = read ? host.Element(index) : nullptr;
            if (read && !item.node) {
                SetError(error, "the XQuery engine returned an unknown node");
                out.clear();
                return false;
            }
            break;
        }
        case 'd':
            item.kind = ResultItem::Number;
            read = Take(bytes, at, item.number);
            break;
        case 'b': {
            std::uint8_t flag = 0;
            read = Take(bytes, at, flag);
            item.kind = ResultItem::Boolean;
            item.boolean = flag != 0;
            break;
        }
        case 's': {
            std::uint32_t length = 0;
            read = Take(bytes, at, length) && bytes.size() - at >= length;
            if (read) {
                item.text.assign(bytes, at, length);
                at += length;
            }
            break;
        }
        default: read = false;
        }
        if (!read) {
            SetError(error, "the XQuery engine sent malformed results");
            out.clear();
            return false;
        }
        out.push_back(std::move(item));
    }
    return true;
}

}  // namespace

Status Evaluate(xmlDoc* doc, std::uint64_t generation, const std::string& queryUtf8, Language language,
                std::vector<ResultItem>& out, std::string* error)
{
    out.clear();
    if (!doc) {
        SetError(error, "no document to query");
        return Status::InternalError;
    }
    if (IsBlank(queryUtf8)) {
        SetError(error, kEmptyQueryError);
        return Status::CompileError;
    }
    ScriptHost& host = ScriptHost::ForThisThread();
    const ScriptCall page = host.Page(doc, generation);
    if (!page.ok) {
        SetError(error, page.engineMissing ? page.error : "the page could not be prepared for XQuery: " + page.error);
        if (page.engineMissing) return Status::EngineMissing;
        if (page.outOfMemory) return Status::MemoryLimit;
        return page.timedOut ? Status::EvaluationError : Status::InternalError;
    }
    const ScriptCall results = host.Evaluate(queryUtf8, IsXQuery(language));
    if (!results.ok) {
        SetError(error, TidyErrorMessage(results.error));
        if (results.engineMissing) return Status::EngineMissing;
        if (results.outOfMemory) return Status::MemoryLimit;
        return IsStaticErrorCode(FindErrorCode(results.error)) ? Status::CompileError : Status::EvaluationError;
    }
    return ReadResults(host, results.value, out, error) ? Status::Ok : Status::InternalError;
}

bool IsValid(const std::string& queryUtf8, Language language, std::string* error)
{
    if (IsBlank(queryUtf8)) {
        SetError(error, kEmptyQueryError);
        return false;
    }
    const ScriptCall checked = ScriptHost::ForThisThread().Check(queryUtf8, IsXQuery(language));
    if (checked.ok) return true;
    if (checked.engineMissing) {  // nothing can run it, so it is no use as a rule
        SetError(error, checked.error);
        return false;
    }
    // Only a syntax or static error makes the query invalid; anything raised while
    // the checker folded constants (or a check that ran out of time) is left to
    // the evaluation to report.
    if (!IsStaticErrorCode(FindErrorCode(checked.error))) return true;
    SetError(error, TidyErrorMessage(checked.error));
    return false;
}

}  // namespace xq::xquery
