// The five C functions: argument checks, one parse per page and thread, dispatch
// to the query languages, and result texts owned by their handles.
#include "xmlquery/p1xmlquery.h"

#include "xmlquery/HtmlDocument.h"
#include "xmlquery/Interruption.h"
#include "xmlquery/LibxmlSetup.h"
#include "xmlquery/api/Evaluators.h"
#include "xmlquery/xquery/EvaluationLimits.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// What a handle points to: the result text, alive until p1xqFreeResult.
struct ResultText {
    // The pointer handed out as *result is json.c_str(), so the string must not change while its
    // handle is live.
    std::string json;
};

// This relies on the extract codes being the contiguous range 0 to 3 declared in the header.
bool IsExtractCode(int32_t code) { return code >= P1XQ_EXTRACT_TEXT && code <= P1XQ_EXTRACT_ANY; }

// Each output is cleared only when its pointer is given, so callers see null after every failure.
void ClearOutputs(const char** result, void** handle)
{
    if (result) *result = nullptr;
    if (handle) *handle = nullptr;
}

// *result stays readable because the string lives inside the heap object that *handle now owns.
// Both are set together and freed together by p1xqFreeResult.
int32_t Publish(std::string json, const char** result, void** handle)
{
    auto text = std::make_unique<ResultText>();
    text->json = std::move(json);
    *result = text->json.c_str();
    *handle = text.release();
    return P1XQ_OK;
}

// The thread's bounds hold from the start of one call to its end.
struct EvaluationScope {
    // Tying BeginEvaluation and EndEvaluation to a scope means the bounds end even when the
    // evaluation throws.
    EvaluationScope() { xq::BeginEvaluation(); }
    ~EvaluationScope() { xq::EndEvaluation(); }
};

// Runs one evaluation; every exception becomes the internal-fault status.
template <typename Evaluate>
int32_t Guarded(const char** result, void** handle, Evaluate&& evaluate)
{
    try {
        // libxml2 is prepared for the calling thread before any page is parsed or query run.
        xq::EnsureLibxmlForThread();
        const EvaluationScope scope;
        std::string json;
        const int32_t status = evaluate(json);
        // Whatever failed once the bounds were reached failed because of them.
        if (status != P1XQ_OK && status != P1XQ_ERR_MEMORY && status != P1XQ_ERR_NO_ENGINE &&
            xq::CurrentEvaluation().Due())
            return P1XQ_ERR_INTERRUPTED;
        // A failure publishes nothing, and the outputs stay null from the caller's ClearOutputs.
        if (status != P1XQ_OK) return status;
        return Publish(std::move(json), result, handle);
    } catch (const xq::Interrupted&) {
        // Outputs are reset so that no half-set pointer survives an exception.
        ClearOutputs(result, handle);
        return P1XQ_ERR_INTERRUPTED;
    } catch (...) {
        ClearOutputs(result, handle);
        return P1XQ_ERR_INTERNAL;
    }
}

// Validity checks run under the same thread setup and bounds. Any exception, an interruption
// included, reads as invalid (0).
template <typename Check>
int32_t GuardedCheck(Check&& check)
{
    try {
        xq::EnsureLibxmlForThread();
        const EvaluationScope scope;
        return check() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Copies as much of the text as fits, never splitting a UTF-8 sequence.
void CopyReason(const std::string& aText, char* aBuffer, int32_t aSize)
{
    // Nothing is written for a null buffer or a non-positive size, not even the terminator.
    if (!aBuffer || aSize <= 0) return;
    // This leaves room for the NUL: with size 5, at most 4 bytes are copied.
    size_t n = std::min(aText.size(), size_t(aSize - 1));
    // Only when the text is cut, n moves back over UTF-8 continuation bytes (10xxxxxx). For "aé"
    // (61 C3 A9) and size 3, n starts at 2 on A9, a continuation byte, so n becomes 1 and only "a"
    // is copied.
    if (n < aText.size())
        while (n > 0 && (static_cast<unsigned char>(aText[n]) & 0xC0) == 0x80) --n;
    aText.copy(aBuffer, n);
    aBuffer[n] = '\0';
}

}  // namespace

extern "C" {

int32_t p1xqProcessXQuery(const char* html, const char* query, const char* attribute, int32_t mode,
                          int32_t queryCode, int32_t extractCode, const char** result, void** handle)
{
    // Outputs are cleared first, so every return, argument errors included, leaves them null.
    ClearOutputs(result, handle);
    if (!html || !query || !attribute || !result || !handle || mode != P1XQ_MODE_HTML_JSON ||
        !IsExtractCode(extractCode))
        return P1XQ_ERR_ARGUMENTS;
    if (queryCode != P1XQ_QUERY_XPATH && queryCode != P1XQ_QUERY_XQUERY && queryCode != P1XQ_QUERY_CSS)
        return P1XQ_ERR_ARGUMENTS;
    return Guarded(result, handle, [&](std::string& json) -> int32_t {
        const std::string queryText(query);
        // An empty query is a compile error, not an argument error.
        if (queryText.empty()) return P1XQ_ERR_QUERY_COMPILE;
        const xq::api::ValueOptions options{attribute, extractCode};
        const xq::CachedPage page = xq::PageForThread(html);
        // A page without a document is reported as an internal fault rather than as a query error.
        if (!page.doc) return P1XQ_ERR_INTERNAL;
        switch (queryCode) {
        case P1XQ_QUERY_XPATH: return xq::api::EvaluateXPath(page, queryText, options, json);
        case P1XQ_QUERY_XQUERY: return xq::api::EvaluateXQuery(page, queryText, options, json);
        // Only P1XQ_QUERY_CSS reaches the default, because the query code was checked above.
        default: return xq::api::EvaluateCss(page, queryText, options, json);
        }
    });
}

int32_t p1xqProcessTemplate(const char* html, const char* templateText, int32_t mode, int32_t queryCode,
                            int32_t extractCode, const char** result, void** handle)
{
    ClearOutputs(result, handle);
    if (!html || !templateText || !result || !handle || mode != P1XQ_MODE_HTML_JSON ||
        queryCode != P1XQ_QUERY_TEMPLATE || !IsExtractCode(extractCode))
        return P1XQ_ERR_ARGUMENTS;
    return Guarded(result, handle, [&](std::string& json) -> int32_t {
        const std::string text(templateText);
        // An empty template is a parse error, not an argument error.
        if (text.empty()) return P1XQ_ERR_TEMPLATE_PARSE;
        const xq::CachedPage page = xq::PageForThread(html);
        if (!page.doc) return P1XQ_ERR_INTERNAL;
        return xq::api::EvaluateTemplate(page, text, extractCode, json);
    });
}

void p1xqSetThreadInterrupt(int32_t budgetMs, int32_t (*interrupted)(void*), void* context)
{
    // A negative budget is treated as 0, which means no budget.
    xq::SetThreadInterrupt(xq::InterruptSource{budgetMs > 0 ? budgetMs : 0, interrupted, context});
}

void p1xqSetThreadWorkerObserver(void (*started)(int32_t pid, void* context), void* context)
{
    xq::SetThreadWorkerObserver(xq::WorkerObserver{started, context});
}

void p1xqSetScriptMemoryLimit(int64_t bytes)
{
    // Zero or negative sizes are ignored, so the previous limit stays in force.
    if (bytes > 0)
        xq::xquery::SetScriptMemoryLimit(std::size_t(bytes));
}

// Deleting through the unique_ptr frees the ResultText, and with it the text *result pointed to. A
// null handle deletes nothing.
void p1xqFreeResult(void* handle)
{
    // Takes back the ownership Publish handed out.
    std::unique_ptr<ResultText> text(static_cast<ResultText*>(handle));
}

int32_t p1xqIsQueryValid(const char* query, int32_t validationCode)
{
    // A null or empty query is invalid without any check being run.
    if (!query || !*query) return 0;
    return GuardedCheck([&] {
        const std::string text(query);
        switch (validationCode) {
        case P1XQ_VALID_XPATH: return xq::api::IsXPathValid(text);
        case P1XQ_VALID_XQUERY: return xq::api::IsXQueryValid(text);
        case P1XQ_VALID_CSS: return xq::api::IsCssValid(text);
        // An unknown validation code is simply invalid.
        default: return false;
        }
    });
}

int32_t p1xqIsTemplateValid(const char* templateText)
{
    // A null or empty template is invalid without the engine or parser being consulted.
    if (!templateText || !*templateText) return 0;
    return GuardedCheck([&] { return xq::api::IsTemplateValid(templateText); });
}

int32_t p1xqExplainInvalid(const char* text, int32_t validationCode, char* reason, int32_t size)
{
    std::string why;
    const int32_t valid = GuardedCheck([&] {
        // A null text is checked as the empty string rather than being refused here, so a reason
        // is still produced.
        const std::string query(text ? text : "");
        switch (validationCode) {
        case P1XQ_VALID_XPATH: return xq::api::IsXPathValid(query, &why);
        case P1XQ_VALID_XQUERY: return xq::api::IsXQueryValid(query, &why);
        case P1XQ_VALID_CSS: return xq::api::IsCssValid(query, &why);
        // A template is selected by query code 8, which no validation code shares.
        case P1XQ_QUERY_TEMPLATE: return xq::api::IsTemplateValid(query, &why);
        default: why = "unknown validation code"; return false;
        }
    });
    // An exception in the check, or a validator that gives no reason, still yields a non-empty
    // reason.
    if (!valid && why.empty()) why = "the check failed";
    // A valid text writes an empty string into the buffer.
    CopyReason(valid ? std::string() : why, reason, size);
    return valid;
}

}  // extern "C"
