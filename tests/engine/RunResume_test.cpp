// A run continued from its record, and what the controller tells the recorder:
// only the URLs left are fetched, with the run's own rules and settings, the
// other entries keep their results, and the end looks like that of one whole run.

#include "ControllerFixture.h"

namespace {

class TRecordingRecorder : public IRunRecorder {
public:
    std::vector<TRunStartInfo> Starts;
    QStringList StartRuleNames;
    std::vector<std::pair<int, int>> Finished;  // number, value count
    QStringList Lines;
    std::vector<bool> Ends;  // cancelled?

    void RunStarted(const TRunStartInfo& aStart) override
    {
        Starts.push_back(aStart);
        StartRuleNames.clear();
        for (int i = 0; aStart.Rules && i < aStart.Rules->Count(); ++i)
            StartRuleNames << aStart.Rules->Rule(i)->Name;
    }
    void TaskFinished(const TURLTaskInfo& aEntry, TDateTime) override
    {
        Finished.emplace_back(aEntry.Num, aEntry.TaskResults->RulesResult.TotalCount);
    }
    void LogLine(const QString& aText, TDateTime) override { Lines << aText; }
    void RunEnded(bool bCancelled, TDateTime) override { Ends.push_back(bCancelled); }
};

class EngineRunResume : public ::testing::Test {
protected:
    EngineRunResume()
    {
        View.Current.UserAgent = QStringLiteral("window UA");
        Current = RulesNamed({"Window rule"});
        Controller.SetRecorder(&Recorder);
    }

    void FinishAll(const std::map<int, TPageValues>& aValues)
    {
        size_t done = 0;
        while (done < Workers.Launches.size()) {
            const int num = Workers.Launches[done++].Num;
            const auto values = aValues.find(num);
            Workers.Finish(num, trOk, 0, values == aValues.end() ? TPageValues{} : values->second);
            Deliver();
        }
    }

    TManualClock Clock{1000};
    TURLTaskInfoList URLs;
    std::unique_ptr<TScrapRuleSet> Current;
    TFakeRunView View;
    TRecordingDialogs Dialogs;
    TScriptedWorkers Workers;
    TRecordingRecorder Recorder;
    TRunController Controller{URLs, [this] { return Current.get(); }, View, Dialogs, Workers.Launcher(), Clock};
};

void GiveResults(TURLTaskInfo& aEntry, const QStringList& aValues)
{
    aEntry.InitResults();
    aEntry.TaskResults->TaskResult = trOk;
    AddRuleValues(*aEntry.TaskResults, 1, aValues);
}

}  // namespace

TEST_F(EngineRunResume, FetchesOnlyTheNumbersGivenWithTheRunsRulesAndSettings)
{
    FillURLs(URLs, 4);
    GiveResults(*URLs.GetByNum(1), {"a1", "a2", "a3"});
    GiveResults(*URLs.GetByNum(3), {"c1"});
    const auto runRules = RulesNamed({"Price"});
    TRunSettings runSettings;
    runSettings.UserAgent = QStringLiteral("run UA");
    runSettings.UniqueResults = false;
    runSettings.HideURLsWithoutResults = true;

    ASSERT_TRUE(Controller.Resume({2, 4}, *runRules, runSettings));
    Current->Rule(0)->Name = QStringLiteral("Changed meanwhile");  // the window's set plays no part
    FinishAll({{2, {{1, {"b1"}}}}});

    std::vector<int> launched;
    for (const auto& launch : Workers.Launches) {
        launched.push_back(launch.Num);
        EXPECT_EQ(launch.UserAgent, QStringLiteral("run UA"));
        EXPECT_FALSE(launch.UniqueResults);
    }
    EXPECT_EQ(launched, (std::vector<int>{2, 4}));
    // Columns from every row, restored ones included, named after the run's rules.
    EXPECT_EQ(View.LastColumns(), (QStringList{"Price #1", "Price #2", "Price #3"}));
    EXPECT_EQ(URLs.GetByNum(1)->TaskResults->CellTextList, (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(URLs.GetByNum(2)->TaskResults->CellTextList, (QStringList{"b1", "", ""}));
    EXPECT_EQ(View.RemoveWithoutResultsCalls, 1);  // the run's "hide" setting
    EXPECT_EQ(View.ExportEnabled, std::optional<bool>(true));

    ASSERT_EQ(Recorder.Starts.size(), 1u);
    EXPECT_EQ(Recorder.Starts[0].Mode, TRunMode::rmResume);
    EXPECT_EQ(Recorder.Starts[0].Nums, (std::vector<int>{2, 4}));
    EXPECT_EQ(Recorder.StartRuleNames, QStringList{"Price"});
    EXPECT_EQ(Recorder.Finished, (std::vector<std::pair<int, int>>{{2, 1}, {4, 0}}));
    EXPECT_EQ(Recorder.Ends, std::vector<bool>{false});

    // The next ordinary run is the window's again.
    View.Current.HideURLsWithoutResults = false;
    ASSERT_TRUE(Controller.Run(TRunMode::rmAllURLs));
    EXPECT_EQ(Workers.Launches.back().UserAgent, QStringLiteral("window UA"));
    EXPECT_EQ(Recorder.StartRuleNames, QStringList{"Changed meanwhile"});
}

TEST_F(EngineRunResume, RecorderSeesTheRunsLinesAndACancelledEndWithoutAbortedTasks)
{
    FillURLs(URLs, 3);
    View.Current.MaxThreads = 2;
    ASSERT_TRUE(Controller.Run(TRunMode::rmAllURLs));
    TScriptedWorkers::RequestSent();
    Deliver();
    ASSERT_EQ(Workers.Launches.size(), 2u);
    Workers.Finish(1, trHTTPError, 404);
    Deliver();
    Controller.Cancel();
    for (size_t i = 1; i < Workers.Launches.size(); ++i)
        Workers.Abort(Workers.Launches[i].Num);
    Deliver();

    EXPECT_FALSE(Controller.IsRunning());
    EXPECT_EQ(Recorder.Starts[0].Nums, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Recorder.Finished, (std::vector<std::pair<int, int>>{{1, 0}}));  // no row for the aborted one
    EXPECT_EQ(Recorder.Ends, std::vector<bool>{true});
    EXPECT_TRUE(Recorder.Lines.contains(QStringLiteral("Проверка запущена")));
    EXPECT_TRUE(Recorder.Lines.contains(QStringLiteral("Отмена проверки...")));
}

TEST_F(EngineRunResume, NothingToResumeStartsNothing)
{
    FillURLs(URLs, 2);
    EXPECT_FALSE(Controller.Resume({}, *Current, TRunSettings()));
    EXPECT_TRUE(Workers.Launches.empty());
    EXPECT_TRUE(Recorder.Starts.empty());
}
