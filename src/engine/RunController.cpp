#include "engine/RunController.h"

#include "core/Dialogs.h"
#include "core/ResultColumns.h"
#include "core/Translate.h"

#include "engine/PageWorker.h"
#include "engine/RunBrowser.h"
#include "engine/RunFetch.h"
#include "proxies/Proxies.h"
#include "sandbox/HelperPool.h"

#include <QDebug>
#include <algorithm>
#include <unordered_set>

// The receiver object that the workers' messages are posted to.
class TRunController::TReceiver : public QObject {
public:
    explicit TReceiver(TRunController& aOwner) : FOwner(aOwner) {}

    bool event(QEvent* aEvent) override
    {
        AcceptPostedMessage();
        return FOwner.HandleMessage(aEvent) || QObject::event(aEvent);
    }

private:
    TRunController& FOwner;
};

TRunController::TRunController(TURLTaskInfoList& aURLList,
                               std::function<const TScrapRuleSet*()> aCurrentRuleSet,
                               IRunView& aView, IDialogs& aDialogs, TWorkerLauncher aLauncher,
                               const TClock& aClock)
    : FURLList(aURLList), FCurrentRuleSet(std::move(aCurrentRuleSet)), FView(aView), FDialogs(aDialogs),
      FLauncher(aLauncher ? std::move(aLauncher) : PageWorkerLauncher()), FClock(aClock),
      FReceiver(std::make_unique<TReceiver>(*this))
{
    SetMessageReceiver(FReceiver.get());
}

TRunController::~TRunController()
{
    // Workers notice the flag at their next checkpoint; none of them needs the
    // main thread to end, so waiting here cannot deadlock.
    FState.AbortRequested = true;
    WaitForWorkers();
    if (MessageReceiver() == FReceiver.get())
        SetMessageReceiver(nullptr);
    FReceiver.reset();  // frees the messages still queued for it, tasks included
    FState.TaskPool = nullptr;
    FPool.reset();
}

bool TRunController::HandleMessage(QEvent* aEvent)
{
    switch (int(aEvent->type())) {
    case WM_TASK_FINISHED:
        if (auto* finished = dynamic_cast<TTaskFinishedEvent*>(aEvent); finished && finished->Task)
            HandleTaskFinished(std::move(finished->Task));
        return true;
    case WM_LOG_LINE:
        if (auto* line = dynamic_cast<TLogLineEvent*>(aEvent); line && line->Msg)
            Log(line->Msg->MsgText, line->Msg->MsgTime);
        return true;  // the record goes with the event
    case WM_NEXT_TASK:
        DispatchNextTask();
        return true;
    default:
        return false;
    }
}

bool TRunController::Run(TRunMode aMode)
{
    if (FRunning || aMode == TRunMode::rmResume)
        return false;  // the run commands are for the idle state only

    if (!FView.CheckRulesValid())
        return false;

    // Chosen before anything changes: a command that finds nothing to check
    // leaves the grid, its columns and the export as they were.
    std::vector<int> nums;
    if (aMode == TRunMode::rmSelectedURLs)
        nums = FView.GetSelectedNums();
    else if (aMode == TRunMode::rmErrorURLs)
        nums = GetErrorURLNums();
    if (aMode != TRunMode::rmAllURLs && nums.empty())
        return false;

    FRunRules.reset();
    FRunSettings.reset();
    FRunLauncher = nullptr;
    FSourceRun.clear();
    // A run that cannot send what the options ask for does not start, and the
    // previous results stay.
    std::unique_ptr<TRunFetch> fetch = PrepareFetch(RunSettings());
    if (!fetch)
        return false;
    if (aMode != TRunMode::rmErrorURLs) {
        FURLList.FreeResults();
        FView.ResultsChanged(IRunView::AllEntries);
    }
    return StartRun(aMode, nums, std::move(fetch));
}

std::unique_ptr<TRunFetch> TRunController::PrepareFetch(const TRunSettings& aSettings)
{
    if (const qsizetype bad = FirstInvalidHeader(aSettings.Headers); bad >= 0) {
        FDialogs.ShowWarning(Tr("Строка заголовков запроса «%1» не имеет вида «Имя: значение». "
                                "Исправьте ее на странице настроек.").arg(aSettings.Headers[bad]));
        return nullptr;
    }
    QString cookieError;
    std::unique_ptr<TRunFetch> fetch = MakeRunFetch(aSettings, cookieError);
    if (!fetch) {
        FDialogs.ShowWarning(Tr("Не удалось прочитать файл cookies %1: %2").arg(aSettings.CookieFile, cookieError));
        return nullptr;
    }
    if (QString message; aSettings.Render && !PrepareRunBrowser(*fetch, &FState.AbortRequested, message)) {
        FDialogs.ShowWarning(message);
        return nullptr;
    }
    return fetch;
}

bool TRunController::Resume(const std::vector<int>& aNums, const TScrapRuleSet& aRules,
                            const TRunSettings& aSettings)
{
    if (FRunning || aNums.empty())
        return false;
    std::unique_ptr<TRunFetch> fetch = PrepareFetch(aSettings);
    if (!fetch)
        return false;
    FRunRules = aRules.Clone();
    FRunSettings = aSettings;
    FRunLauncher = nullptr;
    FSourceRun.clear();
    return StartRun(TRunMode::rmResume, aNums, std::move(fetch));
}

bool TRunController::Reapply(const std::vector<int>& aNums, const TScrapRuleSet& aRules,
                             const TRunSettings& aSettings, const QString& aSourceRun, TWorkerLauncher aLauncher)
{
    if (FRunning || aNums.empty() || !aLauncher)
        return false;
    FRunRules = aRules.Clone();
    FRunSettings = aSettings;
    // Nothing is fetched: no proxies, and the pages stay in their source file.
    FRunSettings->UseProxies = false;
    FRunSettings->KeepPages = false;
    FRunLauncher = std::move(aLauncher);
    FSourceRun = aSourceRun;
    return StartRun(TRunMode::rmReapply, aNums, std::make_unique<TRunFetch>());
}

bool TRunController::StartRun(TRunMode aMode, const std::vector<int>& aNums, std::unique_ptr<TRunFetch> fetch)
{
    FState.AbortRequested = false;
    FRunStartTime = FClock.Now();
    FView.RemoveResultColumns();

    const TRunSettings settings = RunSettings();
    // One warm helper per worker thread, and one for the rule tester.
    THelperPool::Instance().SetIdleLimit(std::max(1, settings.MaxThreads) + 1);

    const std::unordered_set<int> chosen(aNums.begin(), aNums.end());
    const TScrapRuleSet* ruleSet = RunRuleSet();
    auto pool = std::make_unique<TURLTaskInfoPool>(settings.RequestDelay, FClock);
    std::vector<int> taskNums;
    // Backwards, so that the pool, which hands out from its end, gives list order.
    for (int i = FURLList.Count() - 1; i >= 0; --i) {
        const TURLTaskInfo* entry = FURLList.At(i);
        if (aMode != TRunMode::rmAllURLs && !chosen.contains(entry->Num))
            continue;
        auto rules = ruleSet ? ruleSet->Clone() : std::make_unique<TScrapRuleSet>();
        pool->Add(std::make_unique<TURLTaskInfo>(*entry, std::move(rules)));
        taskNums.push_back(entry->Num);
    }
    std::reverse(taskNums.begin(), taskNums.end());

    FCurrentUserAgent = settings.UserAgent;

    std::unique_ptr<TURLTaskInfo> first;
    if (!pool->PickTask(first)) {
        FDialogs.ShowError(Tr("Не удалось запустить первое задание, внутренняя ошибка"));
        return false;
    }

    WaitForWorkers();  // none should be left; the previous run's fetch state goes now
    FFetch = std::move(fetch);
    FPool = std::move(pool);
    FState.TaskPool = FPool.get();
    FRunning = true;
    FTaskCount = int(taskNums.size());
    FProgress = 0;
    FOkCount = FFailedCount = 0;

    if (FRecorder) {
        TRunStartInfo start;
        start.Mode = aMode;
        start.URLs = &FURLList;
        start.Nums = std::move(taskNums);
        start.Rules = ruleSet;
        start.Settings = settings;
        start.StartTime = FRunStartTime;
        start.SourceRun = FSourceRun;
        FRecorder->RunStarted(start);
    }

    // The window shows the run before the first worker can report anything.
    FView.RunStateChanged(true);
    FView.SetProgress(FProgress, FTaskCount);
    Log(Tr("Проверка запущена"), FClock.Now());
    StartWorker(std::move(first), settings, FCurrentUserAgent);
    return true;
}

TRunSettings TRunController::RunSettings() const
{
    return FRunSettings ? *FRunSettings : FView.Settings();
}

const TScrapRuleSet* TRunController::RunRuleSet() const
{
    if (FRunRules)
        return FRunRules.get();
    return FCurrentRuleSet ? FCurrentRuleSet() : nullptr;
}

void TRunController::Log(const QString& aText, TDateTime aTime)
{
    FView.AddToLog(aText, aTime);
    if (FRecorder)
        FRecorder->LogLine(aText, aTime);
}

const TProxy* TRunController::ChooseProxy(const TRunSettings& aSettings) const
{
    if (!aSettings.UseProxies)
        return nullptr;
    // Proxies set aside during this run are not drawn again.
    if (const TProxies* list = FView.ProxyList(); list && FFetch)
        return FFetch->ProxyHealth.Draw(*list);
    return FView.RandomProxy();
}

void TRunController::StartWorker(std::unique_ptr<TURLTaskInfo> aTask, const TRunSettings& aSettings,
                                 const QString& aUserAgent)
{
    aTask->InitResults();
    const int num = aTask->Num;
    TWorkerStart start;
    start.Task = std::move(aTask);
    start.UserAgent = aUserAgent;
    start.Proxy = ChooseProxy(aSettings);
    start.UniqueResults = aSettings.UniqueResults;
    start.State = &FState;
    start.Fetch = FFetch.get();
    start.KeepPage = aSettings.KeepPages;
    if (const TProxies* list = FView.ProxyList(); aSettings.UseProxies && !start.Proxy && list && list->Count() > 0)
        start.NoProxyLeft = true;

    std::unique_ptr<IRunWorker> worker;
    try {
        if (const TWorkerLauncher& launcher = FRunLauncher ? FRunLauncher : FLauncher)
            worker = launcher(std::move(start));
    } catch (const std::exception& e) {
        qWarning("Worker for URL %d not started: %s", num, e.what());
    }
    if (worker) {
        FWorkers.push_back(std::move(worker));
        return;
    }

    // No thread took the task: count it as done without a result and let the
    // dispatcher go on with the next one (or end the run).
    qWarning("Worker for URL %d could not be started", num);
    ++FProgress;
    FView.SetProgress(FProgress, FTaskCount);
    PostNextTask();
}

void TRunController::ReapFinishedWorkers()
{
    std::erase_if(FWorkers, [](const auto& worker) { return worker->Finished(); });
}

void TRunController::WaitForWorkers()
{
    FWorkers.clear();  // each waits for its thread
}

void TRunController::DispatchNextTask()
{
    ReapFinishedWorkers();
    if (!FRunning)
        return;  // a late message of a run that has already ended

    if (!FState.AbortRequested) {
        const TRunSettings settings = RunSettings();
        const int limit = std::max(1, settings.MaxThreads);
        if (FState.ActiveThreadCount.load() >= limit)
            return;
        std::unique_ptr<TURLTaskInfo> task;
        if (FPool->PickTask(task)) {
            StartWorker(std::move(task), settings, settings.UserAgent);
            return;
        }
    }
    if (FState.ActiveThreadCount.load() != 0)
        return;
    FinishRun();
}

void TRunController::HandleTaskFinished(std::unique_ptr<TURLTaskInfo> aTask)
{
    if (!aTask)
        return;
    if (!FRunning)
        return;  // not a task of this controller's run: it is only freed

    ++FProgress;
    FView.SetProgress(FProgress, FTaskCount);

    const TURLTaskResults* results = aTask->TaskResults.get();
    if (results && results->TaskResult != trAborted)
        ++(results->TaskResult == trOk ? FOkCount : FFailedCount);
    if (results && results->TaskResult != trAborted) {
        if (TURLTaskInfo* entry = FURLList.GetByNum(aTask->Num)) {
            entry->TaskResults = std::move(aTask->TaskResults);  // frees the previous ones
            FView.ResultsChanged(entry->Num);
            if (FRecorder)
                FRecorder->TaskFinished(*entry, FClock.Now());
            entry->TaskResults->KeptPage.reset();  // in the run file now, or nowhere
        }
    }
    aTask.reset();

    // Lowered only now, so the run cannot end before this task was installed.
    if (FState.ActiveThreadCount.load() > 0)
        FState.ActiveThreadCount.fetch_sub(1);
}

std::vector<int> TRunController::GetErrorURLNums() const
{
    std::vector<int> nums;
    for (int i = 0; i < FURLList.Count(); ++i) {
        const TURLTaskInfo* entry = FURLList.At(i);
        if (entry->TaskResults && entry->TaskResults->TaskResult != trOk)
            nums.push_back(entry->Num);
    }
    return nums;
}

void TRunController::Cancel()
{
    if (!FRunning)
        return;
    FView.SetCancelEnabled(false);
    FState.AbortRequested = true;
    Log(Tr("Отмена проверки..."), FClock.Now());
}

void TRunController::FinishRun()
{
    FState.TaskPool = nullptr;
    FPool->ClearTasks();  // tasks that never ran
    FPool.reset();
    if (FFetch)
        FFetch->Browser.reset();  // no page needs it any more; its processes go now

    const QStringList captions = BuildResultCells(FURLList, RunRuleSet());
    FRunning = false;
    if (FRecorder)
        FRecorder->RunEnded(FState.AbortRequested, FClock.Now());

    FView.SetResultRules(RunRuleSet());
    FView.SetResultColumns(captions);
    FView.ResultsChanged(IRunView::AllEntries);
    FView.RunStateChanged(false);
    FView.HideProgress();

    if (RunSettings().HideURLsWithoutResults)
        FView.RemoveURLsWithoutResults();

    // The failures by class, then the duration as the run's last line.
    if (const QString failures = FailureCountsText(FURLList); !failures.isEmpty())
        PostLogMessage(Tr("Ошибки по причинам: %1").arg(failures), FClock);
    const qint64 seconds = std::max<qint64>(0, (FClock.Now() - FRunStartTime) / 1000);
    PostLogMessage(FormatText(Tr("Проверка завершена за %d сек.: успешно %d, с ошибками %d"),
                              {seconds, FOkCount, FFailedCount}),
                   FClock);

    if (!FState.AbortRequested)
        FView.SetExportEnabled(true);
    FState.AbortRequested = false;
}

// ---- the real worker ----

namespace {

class TPageWorkerHandle : public IRunWorker {
public:
    explicit TPageWorkerHandle(std::unique_ptr<TPageWorker> aWorker) : FWorker(std::move(aWorker)) {}
    bool Finished() const override { return FWorker->Finished(); }

private:
    std::unique_ptr<TPageWorker> FWorker;  // joins its thread when destroyed
};

}  // namespace

TWorkerLauncher PageWorkerLauncher()
{
    return [](TWorkerStart aStart) -> std::unique_ptr<IRunWorker> {
        TPageWorkerOptions options;
        options.Fetch = aStart.Fetch;
        options.NoProxyLeft = aStart.NoProxyLeft;
        options.KeepPage = aStart.KeepPage;
        auto worker = std::make_unique<TPageWorker>(std::move(aStart.Task), aStart.UserAgent,
            aStart.Proxy, aStart.UniqueResults, *aStart.State, options);
        worker->Start();
        return std::make_unique<TPageWorkerHandle>(std::move(worker));
    };
}
