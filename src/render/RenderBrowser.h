#pragma once
// The browser a run renders its pages in, shared by its worker threads: started
// when the first page needs it, started afresh after a number of pages and
// after a page that crashed, hung or ended the browser, and closed at once when
// the run is cancelled or the object goes.

#include "render/BrowserProcess.h"
#include "render/PageRender.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A browser renders this many pages, then a fresh one takes over.
constexpr int kRenderPagesPerBrowser = 100;

struct TRenderBrowserOptions {
    QString Program;                // the browser's executable
    qint64 MemoryLimitBytes = 0;    // resident memory of its whole process tree
    int PagesPerBrowser = kRenderPagesPerBrowser;
    // Told of each browser started, on the thread of the page that needed it;
    // bNoSandbox when it runs without its own sandbox (as root).
    std::function<void(bool bNoSandbox)> OnStarted;
};

class TRenderBrowser {
public:
    // aCancel (it outlives this) being set closes every browser within about a second.
    TRenderBrowser(TRenderBrowserOptions aOptions, const std::atomic<bool>* aCancel);
    ~TRenderBrowser();  // Stop()
    TRenderBrowser(const TRenderBrowser&) = delete;
    TRenderBrowser& operator=(const TRenderBrowser&) = delete;

    // Thread-safe. A browser that cannot start gives rfBrowser with the reason.
    TRenderedPage Render(const TRenderRequest& aRequest);
    // Ends every browser of this object now; later pages start a fresh one.
    void Stop();
    // Browsers started so far.
    int Starts() const;

private:
    std::shared_ptr<TBrowserProcess> Acquire(QString& aError);
    void Retire(const std::shared_ptr<TBrowserProcess>& aBrowser);
    void WatchCancel();

    const TRenderBrowserOptions FOptions;
    const std::atomic<bool>* const FCancel;
    mutable std::mutex FMutex;
    std::shared_ptr<TBrowserProcess> FCurrent;
    int FPagesOfCurrent = 0;
    int FStarts = 0;
    std::vector<std::weak_ptr<TBrowserProcess>> FLive;
    std::atomic<bool> FEnding{false};
    std::condition_variable FWake;
    std::thread FWatcher;
};
