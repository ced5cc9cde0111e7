// The report in its formats for 5 000 URLs with 50 values each (10 rules of 5
// values, half of them numbers): the snapshot taken on the table's thread, the
// bytes of CSV, XLSX and JSON Lines (best of three), their sizes, and a sort of
// a value column of numbers.

#include "core/ResultColumns.h"
#include "core/ScrapRules.h"
#include "results/Report.h"
#include "results/ResultsTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <time.h>

namespace {

// The 10 rules with 5 values each give 50 result columns beside the fixed ones, and every URL
// fills all of them.
constexpr int kEntries = 5000;
constexpr int kRules = 10;
constexpr int kValues = 5;

// Odd-numbered rules get a "Title" name and text values. Even-numbered rules get a "Price" name
// and numbers with a comma and a two-digit, zero-padded fraction: draws of 1234 and 5 make
// "1234,05".
void Fill(TURLTaskInfoList& aList, TResultsTable& aTable, TScrapRuleSet& aRules)
{
    for (int rule = 1; rule <= kRules; ++rule) {
        auto r = std::make_unique<TScrapRule>();
        r->Name = rule % 2 ? QStringLiteral("Title %1").arg(rule) : QStringLiteral("Price %1").arg(rule);
        aRules.Add(std::move(r));
    }
    // A fixed seed makes every run build the same values, so timings of different runs compare.
    std::mt19937 random(20);
    for (int i = 1; i <= kEntries; ++i) {
        auto* task = aList.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("https://shop.example/item/%1?ref=list").arg(i), i));
        // TaskResults is only touched after InitResults.
        task->InitResults();
        task->TaskResults->TaskResult = trOk;
        for (int rule = 1; rule <= kRules; ++rule) {
            auto item = std::make_unique<TScrapRuleResult>();
            item->RuleNum = rule;
            item->RuleResult = std::make_unique<TSRStringList>();
            for (int v = 0; v < kValues; ++v)
                item->RuleResult->Append(rule % 2 ? QStringLiteral("Product name %1, colour %2").arg(random() % 100000).arg(v)
                                                  : QStringLiteral("%1,%2").arg(random() % 10000).arg(random() % 100, 2, 10, QChar(u'0')));
            task->TaskResults->RulesResult.Add(std::move(item));
        }
        aTable.AppendRow(task);
    }
    // Result columns are built once, after every row and result is in place, from the whole list
    // and the rule set.
    aTable.SetResultColumns(BuildResultCells(aList, &aRules));
}

// The process clock adds up every thread of the process, so work handed to helper threads still
// counts.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time, and processor time, which other programs on the machine disturb less.
struct TTimes {
    // The huge start values let the first measured round win the first std::min.
    double wall = 1e18, cpu = 1e18;
};

template <class F>
TTimes BestOfThree(F aWork)
{
    TTimes best;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = ProcessCpuMs();
        aWork();
        // Wall and processor minima are kept apart, so the two best figures may come from
        // different rounds.
        best.cpu = std::min(best.cpu, ProcessCpuMs() - cpu);
        best.wall = std::min(best.wall, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TURLTaskInfoList list;
    TResultsTable table(list);
    TScrapRuleSet rules;
    Fill(list, table, rules);
    std::printf("%d URLs x %d values (%d columns)\n", kEntries, kRules * kValues, table.ColumnCount());

    TReportSnapshot snapshot;
    std::printf("%-28s %9s %9s %10s\n", "", "wall", "processor", "size");
    // Each round replaces the snapshot. The formats below all read the one left by the last round.
    const TTimes snapshotTimes = BestOfThree([&] { snapshot = ReportSnapshot(table, &rules, false); });
    std::printf("%-28s %6.1f ms %6.1f ms\n", "snapshot (window thread)", snapshotTimes.wall, snapshotTimes.cpu);

    const struct {
        const char* name;
        TReportFormat format;
        const char* encoding;
    } formats[] = {{"CSV (utf-8)", TReportFormat::Csv, "utf-8"},
                   {"CSV (windows-1251)", TReportFormat::Csv, "windows-1251"},
                   {"XLSX", TReportFormat::Xlsx, "locale"},
                   {"JSON Lines", TReportFormat::JsonLines, "locale"}};
    for (const auto& f : formats) {
        TReportOptions options;
        options.Format = f.format;
        ParseReportEncoding(QString::fromLatin1(f.encoding), options.Encoding);
        QByteArray bytes;
        QString error;
        // bytes and error are reused in every round, so the size printed is that of the last
        // round's output.
        const TTimes times = BestOfThree([&] {
            if (!ReportBytes(snapshot, options, bytes, error))
                std::printf("%s: %s\n", f.name, qPrintable(error));
        });
        std::printf("%-28s %6.1f ms %6.1f ms %7.2f MB\n", f.name, times.wall, times.cpu, bytes.size() / 1e6);
    }

    // Result columns follow the fixed ones, grouped by rule with kValues columns each. Rule 1
    // takes offsets 0 to 4, so offset 5 is the first column of rule 2.
    const int priceColumn = FixedColumnCount + kValues;  // the first value of "Price 2"
    // All three rounds click the same header, so each round after the first starts from the order
    // the previous click left.
    const TTimes sort = BestOfThree([&] { table.HeaderClick(priceColumn); });
    std::printf("%-28s %6.1f ms %6.1f ms\n", "sort of a number column", sort.wall, sort.cpu);
    // FixedColumnCount is the first column of rule 1, whose values are text.
    const TTimes textSort = BestOfThree([&] { table.HeaderClick(FixedColumnCount); });
    std::printf("%-28s %6.1f ms %6.1f ms\n", "sort of a text column", textSort.wall, textSort.cpu);
    return 0;
}
