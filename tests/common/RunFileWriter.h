#pragma once
// A run file written through the journal from a short description: rule
// names, pages with their outcome and values, and how the run ended.

#include "RuleValues.h"
#include "runs/RunJournal.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TPagePlan {
    QString URL;
    int Code = 0;                       // 0: an OK page (200); otherwise an HTTP error's code
    std::vector<QStringList> Values;    // per rule by position
    bool Finished = true;               // false: no result (the run stopped before it)
};

enum class TPlanEnd { Finished, Cancelled, Interrupted };

struct TRunPlan {
    QString RuleSet = QStringLiteral("Shop");
    QStringList Rules;
    std::vector<TPagePlan> Pages;
    TPlanEnd End = TPlanEnd::Finished;
    qint64 StartTime = 1'797'000'000'000;
    bool HideEmpty = false;
};

// Writes aPlan to aFileName (which must not exist).
inline void WriteRunFile(const QString& aFileName, const TRunPlan& aPlan)
{
    TRunJournal journal(QString(), [](const QString&, bool) {});
    journal.SetNextFile(aFileName);
    TScrapRuleSet rules;
    rules.Name = aPlan.RuleSet;
    for (const QString& name : aPlan.Rules) {
        auto rule = std::make_unique<TScrapRule>();
        rule->Name = name;
        rule->Query = QStringLiteral("//x");
        rule->QueryType = qtCssPath;
        rules.Add(std::move(rule));
    }
    TURLTaskInfoList urls;
    TRunStartInfo start;
    for (const TPagePlan& page : aPlan.Pages) {
        const int num = urls.Count() + 1;
        urls.Add(std::make_unique<TURLTaskInfo>(page.URL, num));
        start.Nums.push_back(num);
    }
    start.URLs = &urls;
    start.Rules = &rules;
    start.Settings.HideURLsWithoutResults = aPlan.HideEmpty;
    start.StartTime = aPlan.StartTime;
    journal.RunStarted(start);
    for (size_t i = 0; i < aPlan.Pages.size(); ++i) {
        const TPagePlan& page = aPlan.Pages[i];
        if (!page.Finished)
            continue;
        TURLTaskInfo& entry = *urls.At(int(i));
        entry.InitResults();
        entry.TaskResults->TaskResult = page.Code == 0 ? trOk : trHTTPError;
        entry.TaskResults->ErrorCode = page.Code;
        for (size_t r = 0; r < page.Values.size(); ++r)
            if (!page.Values[r].isEmpty())
                AddRuleValues(*entry.TaskResults, int(r) + 1, page.Values[r]);
        journal.TaskFinished(entry, aPlan.StartTime + qint64(i) + 1);
    }
    if (aPlan.End != TPlanEnd::Interrupted)
        journal.RunEnded(aPlan.End == TPlanEnd::Cancelled, aPlan.StartTime + 100000);
    journal.Close();
}
