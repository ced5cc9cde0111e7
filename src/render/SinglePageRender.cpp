/*
 * Fills browser options from FindBrowserProgram and the memory limit, fails with rfBrowser when no
 * program is found, and otherwise renders one page through a TRenderBrowser whose destructor ends
 * its browser on return.
 */
#include "render/SinglePageRender.h"

#include "render/RenderBrowser.h"

TRenderedPage RenderSinglePage(const TRenderRequest& aRequest, qint64 aMemoryLimitBytes,
                               const std::atomic<bool>* aCancel)
{
    TRenderBrowserOptions options;
    options.Program = FindBrowserProgram();
    options.MemoryLimitBytes = aMemoryLimitBytes;
    if (options.Program.isEmpty()) {
        TRenderedPage page;
        page.Failure = rfBrowser;
        page.Error = QStringLiteral("chromium is not installed");
        return page;
    }
    TRenderBrowser browser(std::move(options), aCancel);
    return browser.Render(aRequest);
}
