// How long one event (one handler) holds the window thread at most, on the
// offscreen platform: while the proxy check of 100 dead proxies runs, while
// 5 000 URLs are imported from a text file, from the clipboard and from a
// sitemap file, and while 5 000 rows with 50 result columns are exported.
// Every event delivered on the window thread is timed (wall and the
// thread's processor time); the longest of each workload is printed.

#include "RecordingDialogs.h"
#include "TestHttpServer.h"
#include "UrlPageWorkload.h"
#include "core/ScrapRules.h"
#include "net/CurlSession.h"
#include "proxies/Proxies.h"
#include "window/OptionValues.h"
#include "window/ProxyGroup.h"
#include "window/UrlPage.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace {

constexpr int kDeadProxies = 100;

// Times every event that reaches the window thread's objects from its loop
// (events sent from within a handler belong to that handler).
class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    double LongestMs = 0, LongestCpuMs = 0;
    QString LongestWhat;
    int Events = 0;

    void Reset()
    {
        LongestMs = LongestCpuMs = 0;
        LongestWhat.clear();
        Events = 0;
    }

    bool notify(QObject* aReceiver, QEvent* aEvent) override
    {
        if (FDepth > 0)
            return QApplication::notify(aReceiver, aEvent);
        ++FDepth;
        QElapsedTimer wall;
        wall.start();
        const double cpu = ThreadCpuMs();
        const QString what = QStringLiteral("%1 to %2")
                                 .arg(int(aEvent->type()))
                                 .arg(aReceiver->objectName().isEmpty()
                                          ? QString::fromLatin1(aReceiver->metaObject()->className())
                                          : aReceiver->objectName());
        const bool handled = QApplication::notify(aReceiver, aEvent);
        --FDepth;
        ++Events;
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        if (ms > LongestMs) {
            LongestMs = ms;
            LongestCpuMs = ThreadCpuMs() - cpu;
            LongestWhat = what;
        }
        return handled;
    }

private:
    int FDepth = 0;
};

void Write(const QString& aPath, const QByteArray& aBytes)
{
    QFile file(aPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(aBytes);
}

// Clicks aButton through the event loop (so the click is one timed event)
// and lets the loop run until aDone.
void Measure(TTimedApplication& aApp, const char* aName, QPushButton* aButton, const std::function<bool()>& aDone)
{
    aApp.Reset();
    QElapsedTimer whole;
    whole.start();
    QMetaObject::invokeMethod(aButton, "click", Qt::QueuedConnection);
    QCoreApplication::processEvents();
    while (!aDone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
    std::printf("%-44s longest event %7.1f ms (%6.1f ms processor), %5d events, %8.0f ms in all\n", aName,
                aApp.LongestMs, aApp.LongestCpuMs, aApp.Events, double(whole.nsecsElapsed()) / 1e6);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
    const TCurlGlobalGuard curlGlobal;
    QTemporaryDir dir;

    TTestHttpServer server;
    ServePages(server);
    TTestHttpServer probe;  // bound, then released: a port nothing listens on
    if (!server.Start() || !probe.Start())
        return 1;
    const int deadPort = probe.Port();
    probe.Stop();

    // The proxy check: every proxy refuses at once, so the check is as fast
    // as the window lets it be.
    TProxies proxies;
    TRecordingDialogs dialogs;
    {
        for (int i = 0; i < kDeadProxies; ++i)
            proxies.ImportFromStringList({QStringLiteral("127.0.0.%1:%2").arg(i % 250 + 1).arg(deadPort)});
        TProxyGroup group(proxies, dialogs, [](const QString&, TDateTime) {},
                          [&server] { return QString::fromStdString(server.Url("/1")); }, {}, QString());
        group.resize(700, 400);
        group.show();
        group.FillProxyList();
        QCoreApplication::processEvents();
        Measure(app, "proxy check of 100 dead proxies", group.findChild<QPushButton*>("btTestProxies"),
                [&group] { return !group.IsChecking(); });
    }

    const auto rules = BenchRules();
    TURLTaskInfoList urls;
    TBenchOptions options;
    TUrlPage page(urls, [&rules] { return rules.get(); }, options, proxies, dialogs, {}, QString());
    page.resize(1148, 750);
    page.show();
    QCoreApplication::processEvents();

    QByteArray text, sitemap = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (int i = 1; i <= kUrls; ++i) {
        const QByteArray url = QByteArray::fromStdString(server.Url("/" + std::to_string(i)));
        text += url + "\r\n";
        sitemap += "<url><loc>" + url + "</loc></url>\n";
    }
    const QString textFile = dir.filePath("urls.txt"), sitemapFile = dir.filePath("sitemap.xml");
    Write(textFile, text);
    Write(sitemapFile, sitemap + "</urlset>\n");

    dialogs.FileAnswers.push_back(textFile);
    Measure(app, "import of 5 000 URLs from a text file", page.findChild<QPushButton*>("btImportURLs4TXT"),
            [&urls] { return urls.Count() == kUrls; });
    dialogs.FileAnswers.push_back(sitemapFile);
    Measure(app, "import of 5 000 URLs from a sitemap file", page.findChild<QPushButton*>("btImportURLs4XML"),
            [&page] { return !page.IsImporting(); });
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    Measure(app, "paste of 5 000 URLs", page.findChild<QPushButton*>("btInsertURLs4Clip"),
            [&urls] { return urls.Count() == kUrls; });

    Measure(app, "run of 5 000 URLs, 50 values each (no delay)", page.findChild<QPushButton*>("btRunRequests"),
            [&page] { return !page.IsRunning(); });
    dialogs.FileAnswers.push_back(dir.filePath("report.csv"));
    bool exported = false;
    QObject::connect(page.findChild<QPushButton*>("btExport"), &QPushButton::clicked, [&exported] { exported = true; });
    Measure(app, "export of 5 000 rows, 54 columns", page.findChild<QPushButton*>("btExport"),
            [&exported] { return exported; });
    std::printf("rows %d, report %lld bytes, dialogs shown %zu\n", urls.Count(),
                qint64(QFile(dir.filePath("report.csv")).size()), dialogs.Calls.size());
    return 0;
}
