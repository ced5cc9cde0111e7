#pragma once
// A run file written through the journal from a short description: rule
// names, pages with their outcome and values, and how the run ended.

#include "RuleValues.h"
#include "runs/RunJournal.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TPageSpec {
    QString URL;
    int Code = 0;                       // 0: an OK page (200); otherwise an HTTP error's code
    std::vector<QStringList> Values;    // per rule by position
    bool Finished = true;               // false: no result (the run stopped before it)
};

enum class TSpecEnd { Finished, Cancelled, Interrupted };

struct TRunSpec {
    QString RuleSet = QStringLiteral("Shop");
    QStringList Rules;
    std::vector<TPageSpec> Pages;
    TSpecEnd End = TSpecEnd::Finished;
    qint64 StartTime = 1'797'000'000'000;
    bool HideEmpty = false;
};

// Writes aSpec to aFileName (which must not exist).
inline void WriteRunFile(const QString& aFileName, const TRunSpec& aSpec)
{
    TRunJournal journal(QString(), [](const QString&, bool) {});
    journal.SetNextFile(aFileName);
    TScrapRuleSet rules;
    rules.Name = aSpec.RuleSet;
    for (const QString& name : aSpec.Rules) {
        auto rule = std::make_unique<TScrapRule>();
        rule->Name = name;
        rule->Query = QStringLiteral("//x");
        rule->QueryType = qtCssPath;
        rules.Add(std::move(rule));
    }
    TURLTaskInfoList urls;
    TRunStartInfo start;
    for (const TPageSpec& page : aSpec.Pages) {
        const int num = urls.Count() + 1;
        urls.Add(std::make_unique<TURLTaskInfo>(page.URL, num));
        start.Nums.push_back(num);
    }
    start.URLs = &urls;
    start.Rules = &rules;
    start.Settings.HideURLsWithoutResults = aSpec.HideEmpty;
    start.StartTime = aSpec.StartTime;
    journal.RunStarted(start);
    for (size_t i = 0; i < aSpec.Pages.size(); ++i) {
        const TPageSpec& page = aSpec.Pages[i];
        if (!page.Finished)
            continue;
        TURLTaskInfo& entry = *urls.At(int(i));
        entry.InitResults();
        entry.TaskResults->TaskResult = page.Code == 0 ? trOk : trHTTPError;
        entry.TaskResults->ErrorCode = page.Code;
        for (size_t r = 0; r < page.Values.size(); ++r)
            if (!page.Values[r].isEmpty())
                AddRuleValues(*entry.TaskResults, int(r) + 1, page.Values[r]);
        journal.TaskFinished(entry, aSpec.StartTime + qint64(i) + 1);
    }
    if (aSpec.End != TSpecEnd::Interrupted)
        journal.RunEnded(aSpec.End == TSpecEnd::Cancelled, aSpec.StartTime + 100000);
    journal.Close();
}
