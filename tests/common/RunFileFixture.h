/*
 * Builds a journalled run for tests with no network involved. TJournalledRun owns a two-rule set
 * named Shop, settings with non-default values, a URL list, and a TRunJournal writing under the
 * given folder. The journal's messages are collected into Warnings or Lines. A test adds URLs,
 * calls Start with the entry numbers, then calls Finish or FinishWithPage per entry. Each of these
 * fills the entry's results through GiveValues and reports the entry to the journal. FileSize
 * returns -1 for a missing file, unlike 0 for an empty one.
 */
#pragma once
// A run written through the journal without a network: URL entries, results
// with values, and the calls a run controller makes.

#include "RuleValues.h"
#include "engine/PageCodec.h"
#include "TestFolder.h"
#include "runs/RunJournal.h"
#include "runs/StoredRun.h"

#include <QDir>
#include <QStringList>
#include <memory>

// InitResults comes first so TaskResults exists before the outcome, error code and each (rule
// number, values) pair are set.
inline void GiveValues(TURLTaskInfo& aEntry, TURLTaskResult aOutcome, int aErrorCode,
                       const std::vector<std::pair<int, QStringList>>& aValues = {})
{
    aEntry.InitResults();
    aEntry.TaskResults->TaskResult = aOutcome;
    aEntry.TaskResults->ErrorCode = aErrorCode;
    for (const auto& [ruleNum, values] : aValues)
        AddRuleValues(*aEntry.TaskResults, ruleNum, values);
}

class TJournalledRun {
public:
    // The callback sends warnings to Warnings and other texts to Lines. Journal is declared last,
    // so both lists are constructed before it.
    explicit TJournalledRun(const QString& aFolder)
        : Journal(aFolder, [this](const QString& aText, bool bWarning) { (bWarning ? Warnings : Lines) << aText; })
    {
        Rules.Name = QStringLiteral("Shop");
        for (const char* name : {"Title", "Price"}) {
            auto rule = std::make_unique<TScrapRule>();
            rule->Name = QString::fromUtf8(name);
            rule->Query = QStringLiteral("//") + rule->Name;
            rule->QueryType = qtCssPath;
            rule->ExtractType = etInnerHTML;
            rule->Attribute = QStringLiteral("data-x");
            Rules.Add(std::move(rule));
        }
        Settings.MaxThreads = 3;
        Settings.RequestDelay = 2500;
        Settings.UserAgent = QStringLiteral("Агент/1.0; \"x\"");
        Settings.UseProxies = true;
        Settings.UniqueResults = false;
        Settings.HideURLsWithoutResults = true;
        Settings.Render = true;
        Settings.RenderWaitMs = 1200;
        Settings.RenderSelector = QStringLiteral("ul > li.item");
    }

    void AddURLs(int aCount)
    {
        // Numbering continues from the current count: AddURLs(2) twice gives entries 1, 2, then 3,
        // 4.
        for (int num = URLs.Count() + 1; aCount-- > 0; ++num)
            URLs.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("http://site.test/страница/%1").arg(num), num));
    }
    void Start(std::vector<int> aNums, TRunMode aMode = TRunMode::rmAllURLs)
    {
        TRunStartInfo start;
        start.Mode = aMode;
        start.URLs = &URLs;
        start.Nums = std::move(aNums);
        start.Rules = &Rules;
        start.Settings = Settings;
        // Fixed start time; Finish and FinishWithPage stamp entry aNum at this time plus aNum ms.
        start.StartTime = 1'797'000'000'000;
        Journal.RunStarted(start);
    }
    // A page of entry aNum ends with its values (rule 1 gives aCount values).
    void Finish(int aNum, int aCount = 2)
    {
        QStringList values;
        for (int i = 1; i <= aCount; ++i)
            values << QStringLiteral("value %1.%2").arg(aNum).arg(i);
        // Finish(3) gives rule 1 "value 3.1" and "value 3.2", and rule 2 "€ 3".
        GiveValues(*URLs.GetByNum(aNum), trOk, 0, {{1, values}, {2, {QStringLiteral("€ %1").arg(aNum)}}});
        Journal.TaskFinished(*URLs.GetByNum(aNum), 1'797'000'000'000 + aNum);
    }

    // Entry aNum ends OK with one value and its page kept as a worker keeps it.
    void FinishWithPage(int aNum, const QByteArray& aBody, const QString& aContentType)
    {
        GiveValues(*URLs.GetByNum(aNum), trOk, 0, {{1, {QStringLiteral("kept %1").arg(aNum)}}});
        auto page = std::make_unique<TKeptPage>();
        page->Packed = PackPage(aBody);
        // Packed holds PackPage's output, while Size records the unpacked body length.
        page->Size = aBody.size();
        page->ContentType = aContentType;
        URLs.GetByNum(aNum)->TaskResults->KeptPage = std::move(page);
        Journal.TaskFinished(*URLs.GetByNum(aNum), 1'797'000'000'000 + aNum);
    }

    TURLTaskInfoList URLs;
    TScrapRuleSet Rules;
    TRunSettings Settings;
    QStringList Warnings, Lines;
    TRunJournal Journal;
};

inline qint64 FileSize(const QString& aPath)
{
    QFile file(aPath);
    return file.exists() ? file.size() : -1;
}
