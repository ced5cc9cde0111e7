// Earlier runs: comparing two runs of 5 000 URLs with 50 values each (10 rules
// of 5 values), by position and as sets, with the changes report and the grid
// marks; and listing a folder of 20 such run files.

#include "compare/ChangesReport.h"
#include "compare/GridMarks.h"
#include "compare/RunDiff.h"
#include "runs/RunJournal.h"
#include "runs/RunList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// 5 000 URLs and 10 rules of 5 values each; 20 copies go into the listed folder, and each median
// is taken over 5 timed repeats.
constexpr int kURLs = 5000, kRules = 10, kValuesPerRule = 5, kListedRuns = 20, kRepeats = 5;

// A run of kURLs through the journal; every aChangeEvery-th page gets other
// values (0: none), every 97th fails with 404.
void WriteRun(const QString& aFileName, int aChangeEvery, qint64 aStart)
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
    // The journal gets no folder, since its file is named through SetNextFile; only warnings are
    // printed.
    TRunJournal journal(QString(), [](const QString& aText, bool bWarning) {
        if (bWarning)
            std::fprintf(stderr, "%s\n", qPrintable(aText));
    });
    journal.SetNextFile(aFileName);
    TRunStartInfo start;
    start.URLs = &urls;
    for (int num = 1; num <= kURLs; ++num)
        start.Nums.push_back(num);
    start.Rules = &rules;
    start.StartTime = aStart;
    journal.RunStarted(start);
    for (int num = 1; num <= kURLs; ++num) {
        TURLTaskInfo& entry = *urls.GetByNum(num);
        entry.InitResults();
        // A page fails only when it is also a changed page. With aChangeEvery set to 10, that is
        // URLs 970, 1940, 2910, 3880 and 4850, which get status 404 and no values.
        const bool changed = aChangeEvery > 0 && num % aChangeEvery == 0;
        entry.TaskResults->TaskResult = num % 97 == 0 && changed ? trHTTPError : trOk;
        entry.TaskResults->ErrorCode = entry.TaskResults->TaskResult == trOk ? 0 : 404;
        for (int r = 1; r <= kRules && entry.TaskResults->TaskResult == trOk; ++r) {
            auto item = std::make_unique<TScrapRuleResult>();
            item->RuleNum = r;
            item->RuleResult = std::make_unique<TSRStringList>();
            // On a changed page, one value per rule gets the suffix (new): value r % 5 + 1, so
            // value 2 for rule 1 and value 1 for rules 5 and 10.
            for (int v = 1; v <= kValuesPerRule; ++v)
                item->RuleResult->Append(QStringLiteral("value %1 of field %2 on item %3%4")
                                             .arg(v)
                                             .arg(r)
                                             .arg(num)
                                             .arg(changed && v == r % kValuesPerRule + 1 ? QStringLiteral(" (new)")
                                                                                          : QString()));
            entry.TaskResults->RulesResult.Add(std::move(item));
        }
        // Task times step by 1 ms from aStart, and the run ends 1 ms after the last task.
        journal.TaskFinished(entry, aStart + num);
    }
    journal.RunEnded(false, aStart + kURLs + 1);
    journal.Close();
}

// Sorts a copy and returns the element at size/2, the upper middle one for an even count; the
// vector must not be empty.
double Median(std::vector<double> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

// The processor time of the calling thread in milliseconds, read from CLOCK_THREAD_CPUTIME_ID.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Median wall time; aCpuMs gets the median processor time of this thread,
// which the load of other programs changes less.
template <typename F>
double MedianMs(F aWork, double* aCpuMs = nullptr)
{
    std::vector<double> times, cpu;
    // Wall time and processor time are taken around the same call on each of the kRepeats passes,
    // and each has its own median.
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        const double cpuStart = ThreadCpuMs();
        timer.start();
        aWork();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    }
    if (aCpuMs)
        *aCpuMs = Median(cpu);
    return Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString oldFile = dir.filePath("old.sqlite"), newFile = dir.filePath("new.sqlite");
    // The old run has no changes; the new one starts 100 000 ms later and changes every 10th page.
    WriteRun(oldFile, 0, 1'797'000'000'000);
    WriteRun(newFile, 10, 1'797'000'100'000);
    std::printf("run files: %d URLs x %d values, %.1f MiB each\n", kURLs, kRules * kValuesPerRule,
                double(QFile(oldFile).size()) / (1 << 20));

    // Each way of comparing is timed over reading both files and comparing them; result holds the
    // comparison from the last repeat.
    for (const bool asSets : {false, true}) {
        TRunComparison result;
        QString error;
        double cpuMs = 0;
        const double ms = MedianMs(
            [&] {
                if (!CompareRunFiles(oldFile, newFile, asSets, result, error))
                    std::fprintf(stderr, "%s\n", qPrintable(error));
            },
            &cpuMs);
        std::printf("diff %s (both files read, compared): %.0f ms wall, %.0f ms processor, median of %d; %d URLs "
                    "changed, %d values changed, %d added, %d removed, %d statuses\n",
                    asSets ? "as sets    " : "by position", ms, cpuMs, kRepeats, result.Counts.ChangedURLs,
                    result.Counts.Changed, result.Counts.Added, result.Counts.Removed, result.Counts.StatusChanged);
        // The changes CSV and the grid marks are timed only on the by-position result.
        if (!asSets) {
            std::printf("  changes CSV: %.1f ms; grid marks: %.1f ms\n",
                        MedianMs([&] { ChangesCsvBytes(result, TReportEncoding()); }),
                        MedianMs([&] { TGridMarks marks(result); }));
        }
    }

    QTemporaryDir listed;
    for (int i = 0; i < kListedRuns; ++i)
        QFile::copy(i % 2 ? oldFile : newFile, listed.filePath(QStringLiteral("run-%1.sqlite").arg(i, 2, 10, QLatin1Char('0'))));
    size_t count = 0;
    double listCpuMs = 0;
    // count holds the number of runs listed in the last repeat.
    const double listMs = MedianMs([&] { count = ListRunFiles(listed.path()).size(); }, &listCpuMs);
    std::printf("runs listing: %zu files of %d URLs: %.1f ms wall, %.1f ms processor, median of %d\n", count, kURLs,
                listMs, listCpuMs, kRepeats);
    return 0;
}
