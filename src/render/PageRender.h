#pragma once
// One page rendered in a browser context of its own: the task's proxy and
// User-Agent apply to every request the page makes, and cookies and storage
// go with the context. The page is given until the network has been quiet
// after its load event (or until a selector appears), within a time limit;
// then its DOM is serialized.

#include "render/DevToolsPipe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// The whole page, from the first command to the serialized DOM.
constexpr int kRenderTimeLimitMs = 30000;
constexpr int kRenderQuietDefaultMs = 500;
constexpr int kRenderQuietMinMs = 0, kRenderQuietMaxMs = 10000;
// A request that stays open (a long poll, a stream) does not hold the page
// forever: after this long without any network event beyond the quiet time,
// the page counts as quiet anyway.
constexpr int kRenderOpenRequestGraceMs = 2000;

struct TRenderOptions {
    int QuietMs = kRenderQuietDefaultMs;  // network quiet after the load event
    QString WaitSelector;                 // not empty: wait for it instead of quiet
    bool LoadImages = false;              // images, media and fonts
    int TimeLimitMs = kRenderTimeLimitMs;
};

struct TRenderRequest {
    QString Url;
    QString UserAgent;
    QStringList Headers;     // "Name: value"
    QString Proxy;           // "host:port"; empty: none
    QString ProxyUser, ProxyPassword;
    TRenderOptions Options;
};

enum TRenderFailure : unsigned char {
    rfNone,
    rfNavigation,  // the browser could not load the address (Error is its net::ERR_ text)
    rfTimeLimit,
    rfCrash,       // the page's renderer crashed or its tab went away
    rfBrowser,     // the browser ended (Error says why: "memory limit", "browser closed")
    rfCancelled,
};

struct TRenderedPage {
    TRenderFailure Failure = rfNone;
    QString Error;
    long Status = 0;   // the main document's HTTP status (the last one after redirects)
    QString FinalUrl;
    QByteArray Html;   // UTF-8
};

// A set aCancel ends the page at once (rfCancelled).
TRenderedPage RenderPage(TDevToolsPipe& aPipe, const TRenderRequest& aRequest, const std::atomic<bool>* aCancel);
