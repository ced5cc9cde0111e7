/*
 * Render checks the cancel flag, takes a shared browser from Acquire, renders the page on that
 * browser's pipe, and retires the browser when the page crashed, ran out of time or ended it.
 * Acquire, Retire and Stop share FCurrent, its page count and the weak list FLive, all under
 * FMutex. Stop empties FLive and ends each browser outside the lock. When a cancel flag is given,
 * a watcher thread looks at it every 50 ms and calls Stop while FLive holds entries. The
 * destructor wakes and joins that thread before its own Stop.
 */
#include "render/RenderBrowser.h"

namespace {

constexpr int kCancelPollMs = 50;

TRenderedPage Failed(TRenderFailure aFailure, const QString& aError)
{
    TRenderedPage page;
    page.Failure = aFailure;
    page.Error = aError;
    return page;
}

}  // namespace

TRenderBrowser::TRenderBrowser(TRenderBrowserOptions aOptions, const std::atomic<bool>* aCancel)
    : FOptions(std::move(aOptions)), FCancel(aCancel)
{
    if (FCancel)
        FWatcher = std::thread([this] { WatchCancel(); });
}

TRenderBrowser::~TRenderBrowser()
{
    // FEnding is set before the notify so the watcher leaves its loop on waking; it is joined
    // first because its loop reads FCancel and this object's members.
    FEnding = true;
    FWake.notify_all();
    if (FWatcher.joinable())
        FWatcher.join();
    Stop();
}

void TRenderBrowser::WatchCancel()
{
    std::unique_lock lock(FMutex);
    while (!FEnding.load()) {
        FWake.wait_for(lock, std::chrono::milliseconds(kCancelPollMs));
        // FLive is read under FMutex; the lock is released around Stop because Stop takes FMutex
        // itself and std::mutex is not recursive.
        if (FCancel->load() && !FLive.empty()) {
            lock.unlock();
            Stop();
            lock.lock();
        }
    }
}

int TRenderBrowser::Starts() const
{
    std::lock_guard lock(FMutex);
    return FStarts;
}

void TRenderBrowser::Stop()
{
    std::vector<std::shared_ptr<TBrowserProcess>> live;
    {
        std::lock_guard lock(FMutex);
        for (const auto& weak : FLive)
            if (auto browser = weak.lock())
                live.push_back(std::move(browser));
        FLive.clear();
        FCurrent.reset();
    }
    // Each is ended here; pages still using one get their answers at once.
    for (const auto& browser : live)
        browser->Stop();
}

std::shared_ptr<TBrowserProcess> TRenderBrowser::Acquire(QString& aError)
{
    std::lock_guard lock(FMutex);
    // With PagesPerBrowser 100, the call that finds FPagesOfCurrent at 100 drops FCurrent; workers
    // still holding their shared_ptr keep the old browser until their pages end.
    if (FCurrent && (FPagesOfCurrent >= FOptions.PagesPerBrowser || FCurrent->Pipe().Closed()))
        FCurrent.reset();  // its last page takes it down
    if (!FCurrent) {
        TBrowserStart start;
        start.Program = FOptions.Program;
        start.MemoryLimitBytes = FOptions.MemoryLimitBytes;
        start.Cancel = FCancel;
        // Started under the lock: the other workers wait for it instead of starting their own.
        std::unique_ptr<TBrowserProcess> browser = TBrowserProcess::Start(start, aError);
        if (!browser)
            return nullptr;
        FCurrent = std::move(browser);
        FPagesOfCurrent = 0;
        ++FStarts;
        // Entries whose browser no holder keeps any more are pruned here, so FLive grows only with
        // browsers still in use.
        std::erase_if(FLive, [](const auto& weak) { return weak.expired(); });
        FLive.push_back(FCurrent);
        if (FOptions.OnStarted)
            FOptions.OnStarted(FCurrent->NoSandbox());
    }
    // Counted when handed out, not when the page ends, so pages running at once on one browser all
    // count against its limit.
    ++FPagesOfCurrent;
    return FCurrent;
}

void TRenderBrowser::Retire(const std::shared_ptr<TBrowserProcess>& aBrowser)
{
    std::lock_guard lock(FMutex);
    // Only cleared if it is still the current one: a replacement another worker already started
    // stays.
    if (FCurrent == aBrowser)
        FCurrent.reset();
}

TRenderedPage TRenderBrowser::Render(const TRenderRequest& aRequest)
{
    if (FCancel && FCancel->load())
        return Failed(rfCancelled, QStringLiteral("cancelled"));
    QString error;
    const std::shared_ptr<TBrowserProcess> browser = Acquire(error);
    if (!browser)
        return Failed(rfBrowser, error);
    TRenderedPage page = RenderPage(browser->Pipe(), aRequest, FCancel);
    // The memory reason replaces the pipe's error text only when the browser reports being over
    // its limit.
    if (page.Failure == rfBrowser && browser->OverMemoryLimit())
        page.Error = QStringLiteral("the browser's processes went over %1 MiB together")
                         .arg(FOptions.MemoryLimitBytes >> 20);
    // A browser that lost a page may be in any state: the next page gets a fresh one.
    if (page.Failure == rfCrash || page.Failure == rfTimeLimit || page.Failure == rfBrowser)
        Retire(browser);
    return page;
}
