// Rules applied again to kept pages: a fetching run of 5 000 URLs over
// python3.11-doc's pages served from loopback (10 XPath rules of up to 5 values
// each, 5 threads), its run file with every page kept, then the same rules
// applied again to the kept pages. Prints the fetching run's time without a
// delay between requests, what the default delay implies for the same run, the
// re-application's time, the run file's size and the kept pages' bytes, and
// whether both reports are the same bytes.

#include "EventPump.h"
#include "RecordingDialogs.h"
#include "TestHttpServer.h"
#include "net/CurlSession.h"
#include "reapply/Reapply.h"
#include "results/Report.h"
#include "results/ResultsTable.h"
#include "runs/RunJournal.h"
#include "runs/SqliteDb.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kURLs = 5000, kThreads = 5;

// A run view without a window: Settings returns whatever Current holds, column and result changes
// go to the results table, and progress, button states and log lines are dropped.
class TBenchView : public IRunView {
public:
    explicit TBenchView(TResultsTable& aTable) : FTable(aTable) {}
    TRunSettings Current;
    // Holds the last running state the controller reported.
    bool Running = false;
    TRunSettings Settings() const override { return Current; }
    void RunStateChanged(bool bRunning) override { Running = bRunning; }
    void SetProgress(int, int) override {}
    void SetCancelEnabled(bool) override {}
    void SetExportEnabled(bool) override {}
    void RemoveResultColumns() override { FTable.RemoveResultColumns(); }
    void SetResultColumns(const QStringList& aCaptions) override { FTable.SetResultColumns(aCaptions); }
    void ResultsChanged(int) override { FTable.ResultsChanged(); }
    void RemoveURLsWithoutResults() override { FTable.RemoveURLsWithoutResults(); }
    void AddToLog(const QString&, TDateTime) override {}

private:
    TResultsTable& FTable;
};

// Ten XPath rules that extract text content, each limited to the first five matches, for example
// (//a)[position() <= 5]; each rule's name is its bare path.
std::unique_ptr<TScrapRuleSet> Rules()
{
    auto rules = std::make_unique<TScrapRuleSet>();
    rules->Name = QStringLiteral("Docs");
    const char* paths[] = {"//a", "//p", "//span", "//li", "//code", "//h1|//h2|//h3", "//dt", "//em", "//div/@class",
                           "//a/@href"};
    for (const char* path : paths) {
        auto rule = std::make_unique<TScrapRule>();
        rule->Name = QString::fromLatin1(path);
        rule->QueryType = qtXPath;
        rule->Query = QStringLiteral("(%1)[position() <= 5]").arg(QString::fromLatin1(path));
        rule->ExtractType = etTextContent;
        rules->Add(std::move(rule));
    }
    return rules;
}

// Builds a UTF-8 report from the table and the rules. The loopback host prefix becomes BASE:, but
// the port stays, so two reports match only when they come from the same server.
QByteArray ReportOf(const TResultsTable& aTable, const TScrapRuleSet& aRules)
{
    TReportOptions options;
    options.Encoding.CodePage = TCodePage(QByteArrayLiteral("UTF-8"));
    QByteArray bytes;
    QString error;
    ReportBytes(ReportSnapshot(aTable, &aRules, false), options, bytes, error);
    return bytes.replace(QByteArray("http://127.0.0.1:"), QByteArray("BASE:"));
}

double Seconds(qint64 aMs)
{
    return double(aMs) / 1000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const TCurlGlobalGuard curl;
    std::vector<QByteArray> corpus;
    // Collects every html file under the documentation folder, subfolders included; sorting fixes
    // the page order from one run to the next.
    QDirIterator it(QStringLiteral("/usr/share/doc/python3.11/html"), {QStringLiteral("*.html")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    qint64 corpusBytes = 0;
    // corpusBytes sums the size of each page read, for the average printed below.
    for (const QString& file : files) {
        QFile page(file);
        if (page.open(QIODevice::ReadOnly))
            corpus.push_back(page.readAll());
        corpusBytes += corpus.back().size();
    }
    // With no pages installed, the program stops with 1 before starting the server.
    if (corpus.empty()) {
        std::fprintf(stderr, "no pages: apt-get install python3.11-doc\n");
        return 1;
    }
    std::printf("corpus: %zu pages of python3.11-doc, %.1f KB on average\n", corpus.size(),
                double(corpusBytes) / double(corpus.size()) / 1024.0);

    TTestHttpServer server;
    server.SetFallback([&](const httplib::Request& aRequest, httplib::Response& aResponse) {
        // Skips the /p/ prefix and takes the URL number; numbers beyond the corpus wrap around, so
        // /p/5000 on 3 000 pages serves page 2000.
        const size_t n = size_t(std::atoi(aRequest.path.c_str() + 3));
        const QByteArray& page = corpus[n % corpus.size()];
        aResponse.set_content(page.constData(), size_t(page.size()), "text/html; charset=utf-8");
    });
    if (!server.Start())
        return 1;
    QTemporaryDir folder;
    const auto rules = Rules();
    TRecordingDialogs dialogs;

    // The fetching run, its pages kept.
    TURLTaskInfoList urls;
    for (int num = 1; num <= kURLs; ++num)
        urls.Add(std::make_unique<TURLTaskInfo>(QString::fromStdString(server.Url("/p/" + std::to_string(num))), num));
    TResultsTable table(urls);
    // Every URL gets a row before the run, in list order.
    for (int i = 0; i < urls.Count(); ++i)
        table.AppendRow(urls.At(i));
    TBenchView view(table);
    view.Current.MaxThreads = kThreads;
    view.Current.RequestDelay = 0;  // below what the options accept: the raw loopback time
    view.Current.KeepPages = true;
    // One run on a controller of its own, recorded in the runs folder; its time
    // from the start (aStart, which may prepare the list) to its end.
    const auto timedRun = [&](TURLTaskInfoList& aList, IRunView& aView, QString& aFile,
                              const std::function<bool(TRunController&)>& aStart) {
        // A fresh journal for each run writes into the runs folder, and the run's file name is
        // read through FileName once the run has ended.
        TRunJournal journal(folder.filePath(QStringLiteral("runs")), {});
        TRunController controller(aList, [&] { return rules.get(); }, aView, dialogs);
        controller.SetRecorder(&journal);
        QElapsedTimer timer;
        timer.start();
        // A failed start returns -1 without waiting, and aFile is then left unset.
        if (!aStart(controller))
            return qint64(-1);
        // Pumps the event loop until the controller stops, for at most one hour.
        PumpUntil([&] { return !controller.IsRunning(); }, 3'600'000);
        const qint64 ms = timer.elapsed();
        aFile = journal.FileName();
        return ms;
    };
    QString sourceFile;
    const qint64 fetchMs = timedRun(urls, view, sourceFile, [](TRunController& aController) {
        return aController.Run(TRunMode::rmAllURLs);
    });
    // The fetched report is taken before the second run starts.
    const QByteArray fetchedReport = ReportOf(table, *rules);
    const qint64 fileBytes = QFile(sourceFile).size();
    qint64 pageBytes = 0, packedBytes = 0, pages = 0, values = 0;
    {
        // Opens the run file as a database to count the kept pages, their sizes as fetched, their
        // stored body lengths and the values.
        TSqliteDb db;
        db.Open(sourceFile, false, false);
        pages = db.QueryInt("SELECT count(*) FROM pages");
        pageBytes = db.QueryInt("SELECT sum(size) FROM pages");
        packedBytes = db.QueryInt("SELECT sum(length(body)) FROM pages");
        values = db.QueryInt("SELECT count(*) FROM task_values");
    }

    // The same rules on the kept pages.
    TURLTaskInfoList again;
    TResultsTable againTable(again);
    TBenchView againView(againTable);
    TReapplyPlan plan;
    QString error, againFile;
    const qint64 reapplyMs = timedRun(again, againView, againFile, [&](TRunController& aController) {
        if (!PrepareReapply(sourceFile, again, plan, error))
            return false;
        for (int i = 0; i < again.Count(); ++i)
            againTable.AppendRow(again.At(i));
        return StartReapply(aController, plan, *rules);
    });
    // error holds PrepareReapply's message when that step failed.
    if (reapplyMs < 0) {
        std::fprintf(stderr, "not re-applied: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray againReport = ReportOf(againTable, *rules);

    std::printf("URLs: %d, threads: %d, values in the run file: %lld (%.1f per page)\n", kURLs, kThreads,
                values, double(values) / double(kURLs));
    std::printf("fetching run, no delay (raw loopback):   %8.1f s\n", Seconds(fetchMs));
    // With 5 000 URLs this is 4 999 × 1.5 = 7 498.5 s, about 2.1 h.
    std::printf("fetching run at the default delay (1500 ms between request starts): at least %.0f s (%.1f h)\n",
                (kURLs - 1) * 1.5, (kURLs - 1) * 1.5 / 3600.0);
    std::printf("re-application of the same rules:        %8.1f s\n", Seconds(reapplyMs));
    // The packed share is divided by at least 1, so a run with no kept pages prints 0%.
    std::printf("run file: %.1f MB; kept pages: %lld, %.1f MB as fetched, %.1f MB packed (%.1f%%)\n",
                double(fileBytes) / 1048576.0, pages, double(pageBytes) / 1048576.0,
                double(packedBytes) / 1048576.0, 100.0 * double(packedBytes) / double(std::max<qint64>(1, pageBytes)));
    std::printf("reports identical: %s (%lld bytes)\n", fetchedReport == againReport ? "yes" : "NO",
                qint64(fetchedReport.size()));
    // Exit status 2 marks reports that differ, apart from the 1 returned when the set-up fails.
    return fetchedReport == againReport ? 0 : 2;
}
