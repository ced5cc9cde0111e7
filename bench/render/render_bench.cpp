// Rendering against plain fetching on python3.11-doc's pages served from
// loopback: pages per second and processor time per page (the browser's whole
// tree, and this process), images off and on; the browser tree's peak memory
// with 10 threads; the time from cancel to the last browser process gone.
// Usage: tm_render_bench [--pages N] [--threads N]

#include "TestHttpServer.h"
#include "net/CurlSession.h"
#include "net/DocumentFetch.h"
#include "render/BrowserProcess.h"
#include "render/ProcessTree.h"
#include "render/RenderBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Root of the corpus: the HTTP server's working directory, the path that main checks exists, and
// the prefix that CorpusPaths strips so each path becomes a URL path such as "/library/x.html".
const QString kDocRoot = QStringLiteral("/usr/share/doc/python3.11/html");

double Seconds(Clock::time_point aFrom) { return std::chrono::duration<double>(Clock::now() - aFrom).count(); }

// Processor time of every thread of this process, the sampler thread in Rendered included, which
// is why Rendered subtracts the scans' own time.
double OwnCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// utime + stime + cutime + cstime of every process of the tree (children that
// ended were reaped by a member of the tree, so their time is in its c-fields).
double TreeCpuSeconds(const TProcessTreeMark& aMark)
{
    // The /proc stat times are counted in clock ticks, so each sum is divided by ticks per second.
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const pid_t pid : ProcessTreePids(aMark)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and the open; it is skipped, and its time counts
        // only if a tree member reaped it.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name may hold spaces or parentheses, so splitting starts two characters past
        // the last ')'; f[0] is then the state field, and f[11] to f[14] are utime, stime, cutime
        // and cstime.
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 14)
            total += (f[11].toDouble() + f[12].toDouble() + f[13].toDouble() + f[14].toDouble()) / ticks;
    }
    return total;
}

// Counts every running process on the machine whose executable lies under /usr/lib/chromium/, not
// only those of this benchmark's browser.
int ChromiumProcesses()
{
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // Zombies have exited and wait to be reaped, so they are not counted as browser processes
        // still alive.
        if (s.mid(s.lastIndexOf(')') + 2, 1) == "Z")
            continue;
        // The exe link cannot be read for processes of other users, so those are never counted.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget().startsWith(QStringLiteral("/usr/lib/chromium/")))
            ++count;
    }
    return count;
}

// Only the top level of the library folder is listed; sorting makes each run take the same first
// aCount pages, and fewer pages are returned when the folder holds fewer.
QStringList CorpusPaths(int aCount)
{
    QStringList paths;
    QDirIterator it(kDocRoot + QStringLiteral("/library"), {QStringLiteral("*.html")}, QDir::Files);
    while (it.hasNext())
        paths << it.next().mid(kDocRoot.size());
    std::sort(paths.begin(), paths.end());
    if (paths.size() > aCount)
        paths = paths.mid(0, aCount);
    return paths;
}

// The corpus is served by a process of its own, so that the processor time
// measured here is the fetching side's alone.
class TCorpusServer {
public:
    // Port 0 lets the system choose a free port; the server announces it on stdout, unbuffered by
    // -u, and Start reads until it finds it or 10 seconds pass.
    bool Start()
    {
        FProcess.setProgram(QStringLiteral("python3"));
        FProcess.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                               QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("0")});
        FProcess.setWorkingDirectory(kDocRoot);
        // It logs each request to stderr; nobody reads that after the start, and
        // a full pipe would block its request threads and stall every page.
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start();
        QByteArray said;
        const auto from = Clock::now();
        while (Seconds(from) < 10) {
            FProcess.waitForReadyRead(200);
            said += FProcess.readAll();
            const qsizetype at = said.indexOf(" port ");
            // The space after the number must have arrived too, so a number split across reads is
            // not taken. For "... port 41234 (http..." the text between at + 6 and that space
            // gives 41234.
            if (at >= 0 && said.indexOf(' ', at + 6) > 0) {
                FPort = said.mid(at + 6, said.indexOf(' ', at + 6) - at - 6).toInt();
                return FPort > 0;
            }
        }
        return false;
    }
    // The server is killed rather than asked to stop, with up to 2 seconds to wait for it to end.
    ~TCorpusServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
    std::string Url(const QString& aPath) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(aPath).toStdString();
    }

private:
    QProcess FProcess;
    int FPort = 0;
};

// Hands out the pages to aThreads threads; each calls aOne(path).
template <typename F>
void OnThreads(const QStringList& aPaths, int aThreads, F aOne)
{
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < aThreads; ++t)
        threads.emplace_back([&] {
            for (int i; (i = next.fetch_add(1)) < aPaths.size();)
                aOne(aPaths[i]);
        });
    for (auto& t : threads)
        t.join();
}

// Only this process's processor time is measured, since the server runs apart; a page counts as ok
// only when it was transferred with status 200.
void PlainFetch(const TCorpusServer& aServer, const QStringList& aPaths, int aThreads)
{
    const double cpu0 = OwnCpuSeconds();
    const auto start = Clock::now();
    std::atomic<int> ok{0};
    OnThreads(aPaths, aThreads, [&](const QString& aPath) {
        const TFetchedDocument d = FetchDocument(QString::fromStdString(aServer.Url(aPath)),
                                                 QStringLiteral("RenderBench/1.0"));
        ok += d.Transferred && d.Status == 200;
    });
    const double wall = Seconds(start), cpu = OwnCpuSeconds() - cpu0;
    std::printf("plain fetch      %3d threads: %d/%lld pages ok, %7.1f pages/s, %6.2f ms processor time per page\n",
                aThreads, ok.load(), qsizetype(aPaths.size()), aPaths.size() / wall, 1000 * cpu / aPaths.size());
}

// One browser serves every thread through its single pipe; the time per page adds the browser
// tree's processor time to this process's.
void Rendered(const TCorpusServer& aServer, const QStringList& aPaths, int aThreads, bool bImages)
{
    QString error;
    TBrowserStart startOptions;
    startOptions.Program = FindBrowserProgram();
    const auto startup = Clock::now();
    std::unique_ptr<TBrowserProcess> browser = TBrowserProcess::Start(startOptions, error);
    if (!browser) {
        std::printf("no browser: %s\n", qPrintable(error));
        return;
    }
    const double startSeconds = Seconds(startup);
    // The mark names the browser's process tree for both the processor-time and the memory
    // readings.
    const TProcessTreeMark mark = browser->Mark();
    std::atomic<qint64> peak{0};
    std::atomic<bool> done{false};
    // Sampled as the watchdog does; the scans' own processor time is told apart.
    std::atomic<double> scanCpu{0};
    std::atomic<int> scans{0};
    std::thread sampler([&] {
        while (!done.load()) {
            timespec a{}, b{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            peak = std::max(peak.load(), ProcessTreeResidentBytes(mark));
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            scanCpu = scanCpu.load() + double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
            ++scans;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Taken after the browser has started, so its start-up cost stays out of the per-page figures
    // and is reported on its own.
    const double cpu0 = OwnCpuSeconds(), tree0 = TreeCpuSeconds(mark);
    const auto start = Clock::now();
    std::atomic<int> ok{0};
    std::mutex failuresLock;
    QStringList failures;
    OnThreads(aPaths, aThreads, [&](const QString& aPath) {
        TRenderRequest request;
        request.Url = QString::fromStdString(aServer.Url(aPath));
        request.UserAgent = QStringLiteral("RenderBench/1.0");
        request.Options.LoadImages = bImages;
        const TRenderedPage page = RenderPage(browser->Pipe(), request, nullptr);
        ok += page.Failure == rfNone && page.Status == 200;
        if (page.Failure != rfNone) {
            std::lock_guard lock(failuresLock);
            failures << aPath + QStringLiteral(": ") + page.Error;
        }
    });
    const double wall = Seconds(start);
    // The tree is read before the sampler stops and before any later step can add to the browser's
    // time.
    const double tree = TreeCpuSeconds(mark) - tree0;
    done = true;
    sampler.join();
    // The sampler's scans ran in this process, so their processor time is taken back out of this
    // process's share.
    const double cpu = OwnCpuSeconds() - cpu0 - scanCpu.load();
    std::printf("rendered, images %s %2d threads: %d/%lld pages ok, %7.1f pages/s, %6.1f ms processor time per page "
                "(browser tree %.1f, this process %.1f), browser start %.2f s, tree peak %.0f MiB\n",
                bImages ? "on " : "off", aThreads, ok.load(), qsizetype(aPaths.size()), aPaths.size() / wall,
                1000 * (cpu + tree) / aPaths.size(), 1000 * tree / aPaths.size(), 1000 * cpu / aPaths.size(),
                startSeconds, double(peak.load()) / (1 << 20));
    std::printf("  one memory scan of the tree: %.2f ms processor time (%d scans)\n",
                scans.load() ? 1000 * scanCpu.load() / scans.load() : 0.0, scans.load());
    for (const QString& failure : failures)
        std::printf("  failed: %s\n", qPrintable(failure));
}

// A script request that never completes keeps six pages loading; cancel is then set, and the time
// is measured until no browser process is left on the machine.
void CancelToGone(TTestHttpServer& aServer)
{
    aServer.Stall("/stall.js");
    aServer.Respond("/slow", 200, "<html><body><script src=\"/stall.js\"></script></body></html>");
    std::atomic<bool> cancel{false};
    TRenderBrowserOptions options;
    options.Program = FindBrowserProgram();
    TRenderBrowser browser(options, &cancel);
    std::vector<std::thread> threads;
    // The loopback server answers 8 requests at a time; each page holds one.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            TRenderRequest request;
            request.Url = QString::fromStdString(aServer.Url("/slow"));
            const TRenderedPage page = browser.Render(request);
            if (page.Failure != rfCancelled)
                std::printf("  a page ended otherwise: %d %s\n", int(page.Failure), qPrintable(page.Error));
        });
    const auto stalled = [&] {
        int n = 0;
        for (const TRecordedRequest& r : aServer.Requests())
            n += r.Path == "/stall.js";
        return n;
    };
    const auto waitFrom = Clock::now();
    // Waits for all six script requests to reach the server, so that every page is really loading
    // when cancel is set.
    while (stalled() < 6 && Seconds(waitFrom) < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int before = ChromiumProcesses();
    std::printf("  %d stalled script requests after %.1f s\n", stalled(), Seconds(waitFrom));
    const auto start = Clock::now();
    cancel = true;
    // Polls every 2 ms, with a 10 second cap; a figure near 10000 ms means browser processes were
    // still running.
    while (ChromiumProcesses() > 0 && Seconds(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double gone = Seconds(start);
    for (auto& t : threads)
        t.join();
    std::printf("cancel with 6 pages loading (%d browser processes): last browser process gone after %.0f ms\n",
                before, 1000 * gone);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering makes each result line show as soon as it is printed, even when the output
    // goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int pages = 60, threads = 2;
    // Arguments are read in pairs, so an unknown flag also skips the word after it, and a lone
    // trailing argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QByteArray(argv[i]) == "--pages")
            pages = std::atoi(argv[i + 1]);
        else if (QByteArray(argv[i]) == "--threads")
            threads = std::atoi(argv[i + 1]);
    }
    if (FindBrowserProgram().isEmpty() || !QFileInfo::exists(kDocRoot)) {
        std::printf("needs chromium and python3.11-doc (tools/install-deps.sh bench)\n");
        return 1;
    }
    // Held for the rest of main, around every fetch below.
    const TCurlGlobalGuard curl;
    TCorpusServer corpus;
    if (!corpus.Start()) {
        std::printf("python3 -m http.server did not start\n");
        return 1;
    }
    TTestHttpServer server;
    if (!server.Start())
        return 1;
    const QStringList paths = CorpusPaths(pages);
    std::printf("%lld pages of python3.11-doc's library reference, served from loopback\n", qsizetype(paths.size()));
    // Two threads first, plain and then rendered with images off and on; then ten threads for
    // plain fetching and for the tree's peak memory; the cancel test comes last.
    PlainFetch(corpus, paths, threads);
    Rendered(corpus, paths, threads, false);
    Rendered(corpus, paths, threads, true);
    PlainFetch(corpus, paths, 10);
    Rendered(corpus, paths, 10, false);
    CancelToGone(server);
    return 0;
}
