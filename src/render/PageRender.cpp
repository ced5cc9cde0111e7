/*
 * Renders one URL in the browser. It returns the serialized DOM with the status and final URL, or
 * a failure kind with a message. RenderPage builds a TPageSession, which runs Open, Navigate, Wait
 * and Serialize in that order and stops at the first step that puts a failure into FPage. Open
 * creates a fresh browser context and tab and attaches a flat session to it. Navigate handles the
 * page's events until Page.navigate is answered, and Wait runs until the main frame has loaded and
 * either the network is quiet or the selector matches. Every call shares one deadline, and the
 * destructor forgets the session and disposes of the context.
 */
#include "render/PageRender.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <set>
#include <vector>

namespace {

using namespace std::chrono;

// How often a wait for a selector asks the page.
constexpr int kSelectorPollMs = 100;
// Closing a context after the page, whatever became of it.
constexpr int kDisposeTimeoutMs = 3000;
// Serializing again after the document changed under the first try.
constexpr int kSerializeAttempts = 3;

// Patterns for Fetch.enable that pause only image, media and font requests, at the request stage,
// so that Handle can fail them.
QJsonArray BlockedTypePatterns()
{
    QJsonArray patterns;
    for (const char* type : {"Image", "Media", "Font"})
        patterns.append(QJsonObject{{QStringLiteral("resourceType"), QLatin1String(type)},
                                    {QStringLiteral("requestStage"), QStringLiteral("Request")}});
    return patterns;
}

// Must list the same types as BlockedTypePatterns. When the proxy login pauses every request, this
// decides which of them to fail.
bool IsBlockedType(const QString& aType)
{
    return aType == QLatin1String("Image") || aType == QLatin1String("Media") || aType == QLatin1String("Font");
}

// Each header line is split at its first colon: "X-A: b: c" gives the name "X-A" and the value "b:
// c". Lines with no colon, or a colon at position 0, are skipped, and a repeated name keeps its
// last value.
QJsonObject HeaderObject(const QStringList& aLines)
{
    QJsonObject headers;
    for (const QString& line : aLines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            headers.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return headers;
}

// One page in its context and tab; the context goes when this does.
class TPageSession {
public:
    // One deadline covers the whole render. A time limit of zero or less becomes 1 ms, so such a
    // page times out almost at once.
    TPageSession(TDevToolsPipe& aPipe, const TRenderRequest& aRequest, const std::atomic<bool>* aCancel)
        : FPipe(aPipe), FRequest(aRequest), FCancel(aCancel),
          FDeadline(steady_clock::now() + milliseconds(std::max(1, aRequest.Options.TimeLimitMs)))
    {
    }

    ~TPageSession()
    {
        if (!FSession.isEmpty())
            FPipe.ForgetSession(FSession);
        // Disposal is skipped after a cancel. Otherwise the call waits up to kDisposeTimeoutMs
        // with no cancel flag of its own.
        if (!FContext.isEmpty() && !Cancelled())
            FPipe.Call(QStringLiteral("Target.disposeBrowserContext"),
                       {{QStringLiteral("browserContextId"), FContext}}, {},
                       steady_clock::now() + milliseconds(kDisposeTimeoutMs));
    }

    TRenderedPage Render()
    {
        if (!Open())
            return std::move(FPage);
        if (!Navigate() || !Wait())
            return std::move(FPage);
        Serialize();
        return std::move(FPage);
    }

private:
    bool Cancelled() const { return FCancel && FCancel->load(); }

    // False when the page ends: FPage then says why.
    bool Call(const char* aMethod, const QJsonObject& aParams, QJsonObject* aResult = nullptr, bool bOnSession = true)
    {
        // Browser-level commands (context, target, attach) pass bOnSession false and go out
        // without a session id.
        const TDevToolsReply reply =
            FPipe.Call(QLatin1String(aMethod), aParams, bOnSession ? FSession : QString(), FDeadline, FCancel);
        if (reply.Ok) {
            if (aResult)
                *aResult = reply.Result;
            return true;
        }
        // The cause is chosen in this order: cancel, deadline, a closed browser, then a crash
        // already reported by Handle, whose message is kept. Anything else is a failed command,
        // named with the browser's error.
        if (Cancelled())
            return Fail(rfCancelled, QStringLiteral("cancelled"));
        if (steady_clock::now() >= FDeadline)
            return TimeUp();
        if (FPipe.Closed())
            return Fail(rfBrowser, reply.Error);
        if (FCrashed)
            return false;
        return Fail(rfCrash, QStringLiteral("%1: %2").arg(QLatin1String(aMethod), reply.Error));
    }

    bool Fail(TRenderFailure aFailure, const QString& aError)
    {
        FPage.Failure = aFailure;
        FPage.Error = aError;
        return false;
    }

    bool TimeUp()
    {
        // The limit is shown in seconds: 15000 ms reads "15 s" and 2500 ms reads "2.5 s".
        return Fail(rfTimeLimit, QStringLiteral("the page was not rendered within %1 s")
                                     .arg(FRequest.Options.TimeLimitMs / 1000.0));
    }

    bool Open()
    {
        // Each page gets its own browser context, so cookies and cache are not shared between
        // pages.
        QJsonObject context{{QStringLiteral("disposeOnDetach"), true}};
        if (!FRequest.Proxy.isEmpty()) {
            context.insert(QStringLiteral("proxyServer"), QStringLiteral("http://") + FRequest.Proxy);
            // Loopback addresses too go through the proxy the user chose.
            context.insert(QStringLiteral("proxyBypassList"), QStringLiteral("<-loopback>"));
        }
        QJsonObject result;
        if (!Call("Target.createBrowserContext", context, &result, false))
            return false;
        FContext = result.value(QStringLiteral("browserContextId")).toString();
        if (!Call("Target.createTarget",
                  {{QStringLiteral("url"), QStringLiteral("about:blank")}, {QStringLiteral("browserContextId"), FContext}},
                  &result, false))
            return false;
        const QString target = result.value(QStringLiteral("targetId")).toString();
        // With flatten, commands for the tab travel on the same pipe, carrying a sessionId.
        if (!Call("Target.attachToTarget", {{QStringLiteral("targetId"), target}, {QStringLiteral("flatten"), true}},
                  &result, false))
            return false;
        FSession = result.value(QStringLiteral("sessionId")).toString();
        // The session is registered before the enable calls, so events they cause are queued
        // instead of being dropped by Dispatch.
        FPipe.OpenSession(FSession, target);

        // Lifecycle events supply the load event that Wait needs. Network events feed the status,
        // the open requests and the quiet time, and Inspector reports a crashed or detached
        // target.
        if (!Call("Page.enable", {}) || !Call("Page.setLifecycleEventsEnabled", {{QStringLiteral("enabled"), true}})
            || !Call("Network.enable", {}) || !Call("Inspector.enable", {})
            || !Call("Network.setUserAgentOverride", {{QStringLiteral("userAgent"), FRequest.UserAgent}}))
            return false;
        if (const QJsonObject headers = HeaderObject(FRequest.Headers); !headers.isEmpty())
            if (!Call("Network.setExtraHTTPHeaders", {{QStringLiteral("headers"), headers}}))
                return false;
        // Proxy login needs every request paused, so it takes precedence over the type patterns;
        // Handle then fails the blocked types one by one.
        FAuth = !FRequest.Proxy.isEmpty() && !FRequest.ProxyUser.isEmpty();
        if (FAuth) {
            // Every request pauses, so that the proxy's challenge can be answered.
            return Call("Fetch.enable", {{QStringLiteral("handleAuthRequests"), true},
                                         {QStringLiteral("patterns"),
                                          QJsonArray{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}}}});
        }
        if (!FRequest.Options.LoadImages)
            return Call("Fetch.enable", {{QStringLiteral("patterns"), BlockedTypePatterns()}});
        return true;
    }

    // The answer comes after the response's headers: until then the events of
    // the page are handled, paused requests and the proxy's challenge included.
    bool Navigate()
    {
        // The navigation's answer may depend on paused requests being continued, so it is
        // collected with TakeReply while events are handled in between.
        const int id = FPipe.Begin(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), FRequest.Url}}, FSession);
        if (id == 0)
            return Fail(rfBrowser, QStringLiteral("browser closed"));
        std::optional<TDevToolsReply> reply;
        while (!(reply = FPipe.TakeReply(id))) {
            // Each wait for an event lasts at most 20 ms, so TakeReply is checked often. Fetch
            // events are handled at once, because a paused request may be what holds the answer
            // back.
            if (const std::optional<TDevToolsEvent> event =
                    FPipe.NextEvent(FSession, std::min(FDeadline, steady_clock::now() + milliseconds(20)), FCancel)) {
                // The rest waits until the main frame is known.
                if (!event->Method.startsWith(QLatin1String("Fetch.")))
                    FEarly.push_back(*event);
                else if (!Handle(*event))
                    break;
            }
            if (Cancelled() || steady_clock::now() >= FDeadline || FPage.Failure != rfNone)
                break;
        }
        // With no answer the id is abandoned, so a late answer is dropped. A failure already set
        // by Handle stands; otherwise cancel or the deadline is the cause.
        if (!reply) {
            FPipe.Abandon(id);
            if (FPage.Failure != rfNone)
                return false;
            if (Cancelled())
                return Fail(rfCancelled, QStringLiteral("cancelled"));
            return TimeUp();
        }
        // A failed answer on a closed channel counts as a browser failure; any other failed answer
        // is a navigation failure.
        if (!reply->Ok)
            return Fail(FPipe.Closed() ? rfBrowser : rfNavigation, reply->Error);
        const QJsonObject& result = reply->Result;
        FFrame = result.value(QStringLiteral("frameId")).toString();
        FLoader = result.value(QStringLiteral("loaderId")).toString();
        // A non-empty errorText means the navigation itself failed; Wait then looks at whether a
        // main-frame response arrived.
        FNavigationError = result.value(QStringLiteral("errorText")).toString();
        // The held-back events are replayed in arrival order now that FFrame is known, so the main
        // frame's response and load can be recognised.
        for (const TDevToolsEvent& event : FEarly)
            if (!Handle(event))
                return false;
        return true;
    }

    // Handles one event; false when it ends the page.
    bool Handle(const TDevToolsEvent& aEvent)
    {
        const QString& m = aEvent.Method;
        const QJsonObject& p = aEvent.Params;
        const auto text = [&](const char* aKey) { return p.value(QLatin1String(aKey)).toString(); };
        // FOpen tracks the requests in flight by id, and every network event restarts the quiet
        // clock.
        if (m == QLatin1String("Network.requestWillBeSent")) {
            FOpen.insert(text("requestId"));
            FLastNetwork = steady_clock::now();
        } else if (m == QLatin1String("Network.loadingFinished") || m == QLatin1String("Network.loadingFailed")) {
            FOpen.erase(text("requestId"));
            FLastNetwork = steady_clock::now();
        } else if (m == QLatin1String("Network.responseReceived")) {
            FLastNetwork = steady_clock::now();
            // Only the main frame's document response sets the status and final URL; a later
            // response for that frame overwrites them.
            if (text("type") == QLatin1String("Document") && text("frameId") == FFrame) {
                const QJsonObject response = p.value(QStringLiteral("response")).toObject();
                FPage.Status = long(response.value(QStringLiteral("status")).toDouble());
                FPage.FinalUrl = response.value(QStringLiteral("url")).toString();
            }
        } else if (m == QLatin1String("Page.frameNavigated")) {
            const QJsonObject frame = p.value(QStringLiteral("frame")).toObject();
            // A new navigation of the main frame changes the loader, so only the load event of the
            // newest document sets FLoaded.
            if (frame.value(QStringLiteral("id")).toString() == FFrame)
                FLoader = frame.value(QStringLiteral("loaderId")).toString();
        } else if (m == QLatin1String("Page.lifecycleEvent")) {
            if (text("name") == QLatin1String("load") && text("frameId") == FFrame && text("loaderId") == FLoader)
                FLoaded = true;
        } else if (m == QLatin1String("Fetch.requestPaused")) {
            const QString id = text("requestId");
            // Under proxy login every request pauses: blocked types are failed and the rest
            // continued. These commands are posted, not awaited, so handling an event never blocks
            // on the browser.
            if (!FRequest.Options.LoadImages && IsBlockedType(text("resourceType")))
                FPipe.Post(QStringLiteral("Fetch.failRequest"),
                           {{QStringLiteral("requestId"), id}, {QStringLiteral("errorReason"), QStringLiteral("BlockedByClient")}},
                           FSession);
            else
                FPipe.Post(QStringLiteral("Fetch.continueRequest"), {{QStringLiteral("requestId"), id}}, FSession);
        } else if (m == QLatin1String("Fetch.authRequired")) {
            // Only a challenge from the proxy is answered with credentials; a site's own login is
            // cancelled.
            const bool proxy = p.value(QStringLiteral("authChallenge")).toObject().value(QStringLiteral("source"))
                               == QLatin1String("Proxy");
            QJsonObject answer{{QStringLiteral("response"),
                                proxy ? QStringLiteral("ProvideCredentials") : QStringLiteral("CancelAuth")}};
            if (proxy) {
                answer.insert(QStringLiteral("username"), FRequest.ProxyUser);
                answer.insert(QStringLiteral("password"), FRequest.ProxyPassword);
            }
            FPipe.Post(QStringLiteral("Fetch.continueWithAuth"),
                       {{QStringLiteral("requestId"), text("requestId")}, {QStringLiteral("authChallengeResponse"), answer}},
                       FSession);
        } else if (m == QLatin1String("Inspector.targetCrashed") || m == QLatin1String("Target.targetCrashed")) {
            // FCrashed stops Call from replacing this message with the message of a failed
            // command.
            FCrashed = true;
            return Fail(rfCrash, QStringLiteral("the page's renderer crashed"));
        } else if (m == QLatin1String("Target.detachedFromTarget") || m == QLatin1String("Inspector.detached")) {
            FCrashed = true;
            return Fail(rfCrash, QStringLiteral("the page's tab was closed"));
        }
        return true;
    }

    bool Quiet(steady_clock::time_point aNow) const
    {
        const auto idle = duration_cast<milliseconds>(aNow - FLastNetwork).count();
        const int quiet = std::max(0, FRequest.Options.QuietMs);
        // Quiet means no request is open and the network has been idle for QuietMs, or the network
        // has been idle for QuietMs plus kRenderOpenRequestGraceMs even with requests still open.
        // With QuietMs 500, for example, a request that never ends still lets the wait finish
        // after 500 ms plus the grace.
        return (FOpen.empty() && idle >= quiet) || idle >= quiet + kRenderOpenRequestGraceMs;
    }

    bool SelectorFound()
    {
        QJsonObject result;
        // The selector is embedded as a JSON string literal: it is wrapped in an array,
        // serialized, and the brackets are cut off, which escapes quotes and backslashes. For
        // example, div"x becomes ["div\"x"] and then "div\"x".
        const QString expression = QStringLiteral("document.querySelector(%1) !== null")
                                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{FRequest.Options.WaitSelector})
                                                                  .toJson(QJsonDocument::Compact))
                                                .mid(1)
                                                .chopped(1));
        if (!Call("Runtime.evaluate", {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}},
                  &result))
            return false;
        return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toBool();
    }

    // Until loaded and quiet (or the selector is there); false when the page ends first.
    bool Wait()
    {
        const bool bySelector = !FRequest.Options.WaitSelector.isEmpty();
        auto nextPoll = steady_clock::now();
        // The quiet clock starts now, not at the last network event seen before the navigation's
        // answer.
        FLastNetwork = steady_clock::now();
        // A navigation error means no document will load. The drain below uses a deadline of now,
        // so it only takes events that are already queued.
        if (!FNavigationError.isEmpty()) {
            // The events that came before the answer tell whether a response arrived at all.
            while (const std::optional<TDevToolsEvent> event = FPipe.NextEvent(FSession, steady_clock::now(), FCancel))
                if (!Handle(*event))
                    return false;
            // No main-frame response was seen, so the navigation failed outright.
            if (FPage.Status == 0)
                return Fail(rfNavigation, FNavigationError);
            return true;  // an HTTP error without a body: the status says it all
        }
        for (;;) {
            const auto now = steady_clock::now();
            if (FLoaded) {
                // Selector polls start only after load and are spaced kSelectorPollMs apart. The
                // quiet test is not used when a selector is given, so a page that never shows the
                // selector runs until the deadline.
                if (bySelector && now >= nextPoll) {
                    if (SelectorFound())
                        return true;
                    if (FPage.Failure != rfNone)
                        return false;
                    nextPoll = steady_clock::now() + milliseconds(kSelectorPollMs);
                } else if (!bySelector && Quiet(now)) {
                    return true;
                }
            }
            // Before load only an event can change anything, so the wait may last until the
            // deadline. After load it wakes every 20 ms to check the quiet time and the next poll.
            const auto wake = FLoaded ? std::min(FDeadline, steady_clock::now() + milliseconds(20)) : FDeadline;
            const std::optional<TDevToolsEvent> event = FPipe.NextEvent(FSession, wake, FCancel);
            if (Cancelled())
                return Fail(rfCancelled, QStringLiteral("cancelled"));
            if (event) {
                if (!Handle(*event))
                    return false;
                continue;
            }
            // With no event and no cancel, only a closed channel or a passed deadline ends the
            // wait; otherwise the loop goes on.
            if (FPipe.Closed())
                return Fail(rfBrowser, QStringLiteral("browser closed"));
            if (steady_clock::now() >= FDeadline)
                return TimeUp();
        }
    }

    void Serialize()
    {
        for (int attempt = 1;; ++attempt) {
            QJsonObject document;
            // Depth 0 fetches only the root node, whose id is then used to ask for the outer HTML.
            if (!Call("DOM.getDocument", {{QStringLiteral("depth"), 0}}, &document))
                return;
            const int node = document.value(QStringLiteral("root")).toObject().value(QStringLiteral("nodeId")).toInt();
            QJsonObject outer;
            if (Call("DOM.getOuterHTML", {{QStringLiteral("nodeId"), node}}, &outer)) {
                // The HTML comes back as a string and is stored as UTF-8, whatever charset the
                // page declared.
                FPage.Html = outer.value(QStringLiteral("outerHTML")).toString().toUtf8();
                return;
            }
            // The browser's error page for an HTTP error without a body can
            // replace the document between the two calls, and the node is gone
            // with it: the new document is asked for.
            if (attempt == kSerializeAttempts || FPage.Failure != rfCrash || FCrashed)
                return;
            // Call's failure is cleared before the retry, so a success on the next try leaves
            // FPage without an error.
            FPage.Failure = rfNone;
            FPage.Error.clear();
        }
    }

    TDevToolsPipe& FPipe;
    // FRequest is a reference, so the request must outlive the session; RenderPage's scope ensures
    // that.
    const TRenderRequest& FRequest;
    const std::atomic<bool>* FCancel;
    const steady_clock::time_point FDeadline;
    TRenderedPage FPage;
    QString FContext, FSession, FFrame, FLoader, FNavigationError;
    bool FAuth = false, FLoaded = false, FCrashed = false;
    std::set<QString> FOpen;
    std::vector<TDevToolsEvent> FEarly;  // came before the navigation's answer
    steady_clock::time_point FLastNetwork;
};

}  // namespace

TRenderedPage RenderPage(TDevToolsPipe& aPipe, const TRenderRequest& aRequest, const std::atomic<bool>* aCancel)
{
    // The session forgets itself and disposes of its context when it leaves this scope, after
    // FPage has been moved into the result.
    TPageSession session(aPipe, aRequest, aCancel);
    return session.Render();
}
