#pragma once
// One page rendered outside a run (the query command, the rule tester): a
// browser of its own, started for the page and ended after it.

#include "render/PageRender.h"

#include <atomic>

// rfBrowser when no browser is installed (FindBrowserProgram) or it could not start.
TRenderedPage RenderSinglePage(const TRenderRequest& aRequest, qint64 aMemoryLimitBytes,
                               const std::atomic<bool>* aCancel = nullptr);
