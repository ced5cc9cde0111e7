#pragma once
// What the workers of one run share about fetching beyond the pacing pool:
// the retry count, extra headers, the cookie jar, robots.txt and the health of
// the proxies. The run controller makes one per run and keeps it until every
// worker has ended.

#include "engine/RobotsGate.h"
#include "engine/RunSettings.h"
#include "net/CookieShare.h"
#include "net/RequestOptions.h"
#include "proxies/ProxyHealth.h"
#include "render/RenderBrowser.h"

#include <memory>

struct TRunFetch {
    int Retries = 0;
    bool ObeyRobots = false;
    TRequestExtras Extras;  // Extras.Cookies points into Cookies
    std::unique_ptr<TCookieShare> Cookies;
    TRobotsGate Robots;
    TProxyHealth ProxyHealth;
    // Set when the run renders its pages: the browser the workers share, and how each page is waited for.
    std::unique_ptr<TRenderBrowser> Browser;
    TRenderOptions Render;
};

// None with aError (English) when the cookie file cannot be read. Needs a
// TCurlGlobalGuard.
std::unique_ptr<TRunFetch> MakeRunFetch(const TRunSettings& aSettings, QString& aError);
// How a run's pages are rendered, from its settings.
TRenderOptions RunRenderOptions(const TRunSettings& aSettings);
