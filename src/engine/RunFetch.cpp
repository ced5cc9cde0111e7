/*
 * Builds what the workers of one run share for fetching, from its settings: the retry count is
 * clamped into its range, the robots flag and extra headers are copied, a cookie jar is filled
 * from the cookie file, and render options are derived. When the cookie file is refused, no
 * fetching state is made and aError carries the reason.
 */
#include "engine/RunFetch.h"

std::unique_ptr<TRunFetch> MakeRunFetch(const TRunSettings& aSettings, QString& aError)
{
    auto fetch = std::make_unique<TRunFetch>();
    fetch->Retries = std::clamp(aSettings.Retries, RetriesMin, RetriesMax);
    fetch->ObeyRobots = aSettings.ObeyRobots;
    fetch->Extras.Headers = aSettings.Headers;
    fetch->Cookies = CookieShareFromFile(aSettings.CookieFile, aError);
    // aError was set by CookieShareFromFile. Extras.Cookies is only set after this point, so it
    // points into a jar that this TRunFetch owns.
    if (!fetch->Cookies)
        return nullptr;
    fetch->Extras.Cookies = fetch->Cookies.get();
    fetch->Render = RunRenderOptions(aSettings);
    return fetch;
}

TRenderOptions RunRenderOptions(const TRunSettings& aSettings)
{
    TRenderOptions options;
    options.QuietMs = std::clamp(aSettings.RenderWaitMs, kRenderQuietMinMs, kRenderQuietMaxMs);
    // A selector of only spaces becomes empty, which means waiting for network quiet instead of a
    // selector.
    options.WaitSelector = aSettings.RenderSelector.trimmed();
    options.LoadImages = aSettings.RenderImages;
    return options;
}
