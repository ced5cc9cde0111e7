// Careful fetching in whole check runs through tollmarsh-cli against a local
// server:
// 1. Pacing with retries: 30 URLs, 5 threads, delay 1 500 ms, --retries 2;
//    every third URL answers 503 once, every fifth 503 with Retry-After: 2
//    once, every seventh 429 twice. Prints the gaps between consecutive
//    request starts (retries included) minus the delay.
// 2. Compression: the same pages served plain, gzip, brotli and zstd (when the
//    request offers the encoding); prints the body bytes sent and whether the
//    reports are identical. Pages: python3.11-doc's library pages when
//    installed, else generated ones.

#include "CompressedBytes.h"
#include "GzipBytes.h"
#include "BenchFiles.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The --delay passed to every check, and the gap that each pacing deviation is measured against.
constexpr int kDelayMs = 1500;

// The rules file written for every check: one set named Main with a Title rule on //title and an
// H2 rule on h2.
const char kRules[] =
    "\xEF\xBB\xBF[\r\n"
    "  {\"name\":\"Main\",\"rules\":[{\"name\":\"Title\",\"qtype\":0,\"query\":\"//title\",\"attr\":\"\",\"etype\":0},"
    "{\"name\":\"H2\",\"qtype\":2,\"query\":\"h2\",\"attr\":\"\",\"etype\":0}]}\r\n"
    "]\r\n";

// Runs one check; false when it could not run to its end.
bool RunCheck(const QTemporaryDir& aDir, const QByteArray& aUrls, const QStringList& aExtra, const QString& aReport)
{
    // Both input files are rewritten in aDir on each call, so the pacing and compression checks
    // reuse the same urls.txt and rules.json paths.
    const QString urlsFile = aDir.filePath("urls.txt"), rulesFile = aDir.filePath("rules.json");
    if (!WriteFile(urlsFile, aUrls) || !WriteFile(rulesFile, kRules))
        return false;
    QProcess cli;
    // The child's error output appears on this program's stderr.
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cli.start(QStringLiteral(TOLLMARSH_CLI_PATH),
              QStringList{"check", "--urls", urlsFile, "--rules", rulesFile, "--threads", "5", "--delay",
                          QString::number(kDelayMs), "--quiet", "--out", aReport}
                  + aExtra);
    // Waits up to 20 minutes; a run still going by then counts as not run to its end.
    if (!cli.waitForFinished(20 * 60 * 1000)) {
        std::fprintf(stderr, "the check run did not end\n");
        return false;
    }
    // Only a normal exit is required, so a nonzero exit code still counts as a run that ended.
    return cli.exitStatus() == QProcess::NormalExit;
}

void PacingWithRetries(const QTemporaryDir& aDir)
{
    constexpr int kUrls = 30;
    TTestHttpServer server;
    std::mutex lock;
    std::map<std::string, int> seen;
    // Each path's hit count decides its answer, so a retry of the same URL sees the next count.
    // The rules are checked in the order 7, then 5, then 3. URL 21 gets 429 twice and then 200,
    // because its third request has count 2. URLs 15 and 30 get one 503 with Retry-After and then
    // 200. In all, 51 requests are needed for all 30 URLs to end in 200.
    server.SetFallback([&](const httplib::Request& req, httplib::Response& res) {
        int count = 0;
        {
            // Requests may arrive on several server threads, so the shared map is updated under
            // the lock; count is the number of earlier requests for this path.
            const std::lock_guard guard(lock);
            count = seen[req.path]++;
        }
        // Takes the number after the last slash, for example 21 from /page/21.
        const int n = std::atoi(req.path.c_str() + req.path.rfind('/') + 1);
        if (n % 7 == 0 && count < 2) {
            res.status = 429;
            return;
        }
        if (n % 5 == 0 && count < 1) {
            res.status = 503;
            res.set_header("Retry-After", "2");
            return;
        }
        if (n % 3 == 0 && count < 1) {
            res.status = 503;
            return;
        }
        res.set_content("<html><head><title>Page</title></head><body><h2>x</h2></body></html>",
                        "text/html; charset=utf-8");
    });
    if (!server.Start())
        return;
    // One URL per line, /page/1 to /page/30 on the local server.
    QByteArray urls;
    for (int i = 1; i <= kUrls; ++i)
        urls += QByteArray::fromStdString(server.Url("/page/" + std::to_string(i))) + "\n";
    // The wall time spans the whole child process, including its start and its exit.
    QElapsedTimer wall;
    wall.start();
    if (!RunCheck(aDir, urls, {"--retries", "2"}, aDir.filePath("pacing.csv")))
        return;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    auto requests = server.Requests();
    // Requests are sorted by start time, so each gap lies between consecutive starts, whichever
    // URL or retry they belong to.
    std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.TimeMs < b.TimeMs; });
    std::vector<qint64> deviations;
    for (size_t i = 1; i < requests.size(); ++i)
        deviations.push_back(requests[i].TimeMs - requests[i - 1].TimeMs - kDelayMs);
    std::sort(deviations.begin(), deviations.end());
    // Counts the gaps that fall more than 25 ms short of the delay.
    const auto early = std::count_if(deviations.begin(), deviations.end(), [](qint64 d) { return d < -25; });
    const QString report = QString::fromUtf8(ReadFile(aDir.filePath("pacing.csv")));
    // The report's status-200 rows are counted as occurrences of ;200; in its text.
    std::printf("pacing with retries: %zu requests for %d URLs (%lld rows 200), wall %.0f ms\n", requests.size(),
                kUrls, static_cast<long long>(report.count(QStringLiteral(";200;"))), wallMs);
    // The median is the element at size/2, which is the upper middle one for an even count;
    // nothing is printed with fewer than two requests.
    if (!deviations.empty())
        std::printf("  gap between request starts minus %d ms: min %lld, median %lld, max %lld ms; "
                    "gaps more than 25 ms short: %lld\n",
                    kDelayMs, static_cast<long long>(deviations.front()),
                    static_cast<long long>(deviations[deviations.size() / 2]),
                    static_cast<long long>(deviations.back()), static_cast<long long>(early));
}

// Takes, in name order, up to 12 library pages larger than 20 000 bytes. When none are found, it
// builds 12 pages of 2 000 headed sections each, numbered 0 to 11 in their titles.
std::vector<QByteArray> Pages()
{
    std::vector<QByteArray> pages;
    const QDir docs(QStringLiteral("/usr/share/doc/python3.11/html/library"));
    for (const QString& name : docs.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        const QByteArray page = ReadFile(docs.filePath(name));
        if (page.size() > 20000)
            pages.push_back(page);
        if (pages.size() == 12)
            break;
    }
    if (pages.empty())
        for (int p = 0; p < 12; ++p) {
            QByteArray page = "<html><head><title>Generated " + QByteArray::number(p) + "</title></head><body>";
            for (int i = 0; i < 2000; ++i)
                page += "<h2>Section " + QByteArray::number(i) + "</h2><p>Some text of the section.</p>";
            pages.push_back(page + "</body></html>");
        }
    return pages;
}

// Each encoding gets its own server and check over the same pages. The first encoding, identity,
// serves plain pages, and its report becomes the one the other three are compared with.
void Compression(const QTemporaryDir& aDir)
{
    const std::vector<QByteArray> pages = Pages();
    qint64 plainTotal = 0;
    for (const QByteArray& page : pages)
        plainTotal += page.size();
    std::printf("compression: %zu pages, %lld bytes decoded\n", pages.size(), static_cast<long long>(plainTotal));
    QByteArray firstReport;
    for (const char* encoding : {"identity", "gzip", "br", "zstd"}) {
        std::map<int, QByteArray> bodies;
        for (size_t i = 0; i < pages.size(); ++i) {
            const QByteArray& page = pages[i];
            const std::string name = encoding;
            // Precomputes each page's encoded body, keyed by the page index used in its URL;
            // identity keeps the page unchanged.
            bodies[int(i)] = name == "gzip" ? GzipBytes(page) : name == "br" ? BrotliBytes(page)
                                                           : name == "zstd" ? ZstdBytes(page) : page;
        }
        std::atomic<qint64> sent{0};
        std::atomic<int> notOffered{0};
        TTestHttpServer server;
        server.SetFallback([&](const httplib::Request& req, httplib::Response& res) {
            const int n = std::atoi(req.path.c_str() + req.path.rfind('/') + 1);
            const std::string name = encoding;
            // The encoded body is sent only when the request's Accept-Encoding contains this
            // encoding's name. Otherwise the plain page goes out without Content-Encoding, and for
            // gzip, br or zstd the request counts as not offered.
            const bool offered = name != "identity" && req.get_header_value("Accept-Encoding").find(name) != std::string::npos;
            if (name != "identity" && !offered)
                notOffered.fetch_add(1);
            // n comes from /doc/<index>, so it selects the page with the same index whether the
            // encoded or the plain body is sent.
            const QByteArray& body = offered ? bodies.at(n) : pages.at(size_t(n));
            if (offered)
                res.set_header("Content-Encoding", encoding);
            res.set_content(body.toStdString(), "text/html; charset=utf-8");
            // sent adds the body of every response, so a repeated request for a page is counted
            // again.
            sent.fetch_add(body.size());
        });
        if (!server.Start())
            return;
        QByteArray urls;
        for (size_t i = 0; i < pages.size(); ++i)
            urls += QByteArray::fromStdString(server.Url("/doc/" + std::to_string(i))) + "\n";
        // Each encoding writes its own report file, for example report-gzip.csv.
        const QString reportFile = aDir.filePath(QStringLiteral("report-%1.csv").arg(encoding));
        if (!RunCheck(aDir, urls, {}, reportFile))
            return;
        // The reports name the server's port in every address: compare without it.
        QByteArray report = ReadFile(reportFile);
        // The text of BaseUrl is replaced by BASE, so reports from servers on different ports can
        // still match byte for byte.
        report.replace(QByteArray::fromStdString(server.BaseUrl()), "BASE");
        if (firstReport.isEmpty())
            firstReport = report;
        // The percentage compares the bytes sent with the plain pages' total; for identity it is
        // exactly 100% when each page is requested once.
        std::printf("  %-8s body bytes sent %10lld (%5.1f%% of plain), not offered %d, report %s\n", encoding,
                    static_cast<long long>(sent.load()), 100.0 * double(sent.load()) / double(plainTotal),
                    notOffered.load(), report == firstReport ? "identical" : "DIFFERENT");
    }
}

}  // namespace

// --compression-only skips the pacing part and --pacing-only skips compression; when both are
// given, neither runs. Both parts share one temporary folder.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList args = app.arguments();
    if (!args.contains(QStringLiteral("--compression-only")))
        PacingWithRetries(dir);
    if (!args.contains(QStringLiteral("--pacing-only")))
        Compression(dir);
    return 0;
}
