// The run journal: the cost on the window thread of each finished task with 50
// values (10 rules, 5 values each) and 4 log lines, over a run of 5 000 URLs;
// the size of that run's file; the time to read it back and build its 50
// result columns, as start-up does; and the window's start-up with and without
// that run to restore (the window is shown on the offscreen platform).

#include "core/ResultColumns.h"
#include "core/Translate.h"
#include "net/CurlSession.h"
#include "runs/RunJournal.h"
#include "runs/RunRestore.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// 5 000 URLs and 10 rules of 5 values each, which gives the 50 values per task.
constexpr int kURLs = 5000, kRules = 10, kValuesPerRule = 5;

double Ms(qint64 aNs)
{
    return double(aNs) / 1e6;
}

double Percentile(std::vector<double> aValues, double aShare)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[std::min(aValues.size() - 1, size_t(double(aValues.size()) * aShare))];
}

// A run of kURLs written through the journal; gives its file.
QString JournalRun(const QString& aFolder, std::vector<double>& aCosts)
{
    TURLTaskInfoList urls;
    for (int num = 1; num <= kURLs; ++num)
        urls.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("https://shop.example/catalogue/item-%1.html").arg(num),
                                                num));
    TScrapRuleSet rules;
    rules.Name = QStringLiteral("Shop");
    for (int r = 1; r <= kRules; ++r) {
        auto rule = std::make_unique<TScrapRule>();
        rule->Name = QStringLiteral("Field %1").arg(r);
        rule->Query = QStringLiteral("//div[@class='f%1']/span").arg(r);
        rules.Add(std::move(rule));
    }
    TRunJournal journal(aFolder, [](const QString& aText, bool bWarning) {
        if (bWarning)
            std::fprintf(stderr, "%s\n", qPrintable(aText));
    });
    TRunStartInfo start;
    start.URLs = &urls;
    for (int num = 1; num <= kURLs; ++num)
        start.Nums.push_back(num);
    start.Rules = &rules;
    start.StartTime = QDateTime::currentMSecsSinceEpoch();
    journal.RunStarted(start);

    // The timer covers only the window thread's part of each task below, not the building of its
    // 50 values.
    QElapsedTimer timer;
    for (int num = 1; num <= kURLs; ++num) {
        TURLTaskInfo& entry = *urls.GetByNum(num);
        entry.InitResults();
        entry.TaskResults->TaskResult = trOk;
        for (int r = 1; r <= kRules; ++r) {
            auto item = std::make_unique<TScrapRuleResult>();
            item->RuleNum = r;
            item->RuleResult = std::make_unique<TSRStringList>();
            for (int v = 1; v <= kValuesPerRule; ++v)
                item->RuleResult->Append(QStringLiteral("Value %1 of field %2 on page %3").arg(v).arg(r).arg(num));
            entry.TaskResults->RulesResult.Add(std::move(item));
        }
        // One timestamp serves both the log lines and the finished task.
        const TDateTime now = QDateTime::currentMSecsSinceEpoch();
        timer.start();
        // What the window thread does for one finished task: its worker's log
        // lines arrive, then the task.
        for (const char* line : {"задача начата", "получение страницы", "страница загружена, идет анализ",
                                 "анализ завершен"})
            journal.LogLine(QStringLiteral("URL %1: %2").arg(num).arg(QString::fromUtf8(line)), now);
        journal.TaskFinished(entry, now);
        // aCosts gets one entry per URL, in URL order.
        aCosts.push_back(Ms(timer.nsecsElapsed()));
    }
    // RunEnded is timed on its own, so its cost stays out of the per-task figures.
    timer.start();
    journal.RunEnded(false, QDateTime::currentMSecsSinceEpoch());
    std::printf("end of the run (end mark, log folded into the file): %.1f ms\n", Ms(timer.nsecsElapsed()));
    return journal.FileName();
}

// Times the building of the window with aDir as its program folder, showing it and one pass of the
// event loop; the grid's row count is printed unless bQuiet is set.
double StartWindow(const QString& aDir, bool bQuiet)
{
    QElapsedTimer timer;
    timer.start();
    TMainWindowSetup setup;
    setup.ExeDir = aDir;
    TfmMain window(setup);
    window.show();
    QApplication::processEvents();
    const double ms = Ms(timer.nsecsElapsed());
    if (!bQuiet)
        std::printf("  rows in the grid: %d\n", window.Objects().URLList.Count());
    window.close();
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is chosen only when QT_QPA_PLATFORM is unset or empty, so the window
    // needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The curl guard lives for all of main, around every run and window below.
    TCurlGlobalGuard curlGlobal;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Each folder handed to the window as its program folder holds a link named locale to
    // CatalogueDir().
    QFile::link(CatalogueDir(), dir.filePath(QStringLiteral("locale")));

    std::vector<double> costs;
    const QString file = JournalRun(dir.filePath(QStringLiteral("runs")), costs);
    // The mean of the per-task costs; the percentiles below sort their own copies.
    double sum = 0;
    for (double cost : costs)
        sum += cost;
    std::printf("journal per finished task (50 values, 4 log lines), %d tasks: mean %.3f ms, median %.3f ms, "
                "p99 %.3f ms, max %.3f ms\n",
                kURLs, sum / double(costs.size()), Percentile(costs, 0.5), Percentile(costs, 0.99),
                Percentile(costs, 1.0));
    std::printf("run file of %d URLs x %d values: %.1f MB\n", kURLs, kRules * kValuesPerRule,
                double(QFile(file).size()) / 1e6);

    std::vector<double> restores;
    // Each of the 5 rounds reads the file anew and rebuilds a fresh list; only the first round
    // prints its counts, and a read failure ends the program with 1.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        TStoredRun run;
        QString error;
        if (!ReadRunFile(file, run, error)) {
            std::fprintf(stderr, "not read: %s\n", qPrintable(error));
            return 1;
        }
        TURLTaskInfoList list;
        const QStringList captions = RestoreStoredRun(run, list);
        restores.push_back(Ms(timer.nsecsElapsed()));
        if (round == 0)
            std::printf("restored: %d entries, %lld result columns\n", list.Count(), qlonglong(captions.size()));
    }
    std::printf("read back and columns built (5 rounds): median %.1f ms, max %.1f ms\n", Percentile(restores, 0.5),
                Percentile(restores, 1.0));

    // The window: a folder without runs, then the folder with the run above.
    QTemporaryDir empty;
    QFile::link(CatalogueDir(), empty.filePath(QStringLiteral("locale")));
    std::vector<double> without, with;
    // The rounds alternate the empty folder and the one with the run, and only round 0 prints the
    // grid's rows.
    for (int round = 0; round < 3; ++round) {
        without.push_back(StartWindow(empty.path(), round > 0));
        with.push_back(StartWindow(dir.path(), round > 0));
    }
    std::printf("window start-up to shown (3 rounds, median): without a run %.0f ms, with the run of %d URLs %.0f ms\n",
                Percentile(without, 0.5), kURLs, Percentile(with, 0.5));
    return 0;
}
