/*
 * Runs a re-application's tasks with one thread each. The launcher from StoredPageLauncher builds
 * a TStoredPageWorker around the task taken from TWorkerStart, gives it the same TStoredPages as
 * every other worker it builds, and starts its thread. The thread reads the stored page by the
 * task's Num and passes body and content type to AnalyseTaskPage together with the run's abort
 * flag. It then posts the finished task back and asks for the next one. Start raises the run
 * state's active thread count before the thread exists, and Finished turns true only after the
 * task has been posted.
 */
#include "reapply/StoredPageWorker.h"

#include "analysis/AnalysisBudget.h"
#include "core/Messages.h"
#include "core/Translate.h"
#include "engine/AnalysisStep.h"
#include "runs/StoredPages.h"

#include <atomic>
#include <thread>

namespace {

class TStoredPageWorker : public IRunWorker {
public:
    TStoredPageWorker(TWorkerStart aStart, std::shared_ptr<TStoredPages> aPages)
        : FTask(std::move(aStart.Task)), FUnique(aStart.UniqueResults), FState(*aStart.State), FPages(std::move(aPages))
    {
        // Execute dereferences the task and its results record without checking them, so a worker
        // that lacks either is refused here, before any thread exists or anything is counted.
        if (!FTask || !FTask->TaskResults)
            throw std::invalid_argument("TStoredPageWorker: no task or no results record");
    }
    ~TStoredPageWorker() override
    {
        // The thread's lambda captures this, so the destructor has to wait for it: destroying a
        // worker whose thread is still running blocks until Execute returns.
        if (FThread.joinable())
            FThread.join();
    }

    // Counted before the thread exists, so its decrement can never come first;
    // a thread that cannot start leaves the count as it was.
    void Start()
    {
        FState.ActiveThreadCount.fetch_add(1);
        try {
            FThread = std::thread([this] { Execute(); });
        } catch (...) {
            FState.ActiveThreadCount.fetch_sub(1);
            throw;
        }
    }
    bool Finished() const override { return FFinished.load(); }

private:
    static void Log(const char* aFormat, const QVariantList& aArgs) { PostLogMessage(FormatText(Tr(aFormat), aArgs)); }

    void Execute()
    {
        const int num = FTask->Num;
        TURLTaskResults& results = *FTask->TaskResults;
        try {
            Log("URL %d: задача начата", {num});
            // The next worker may start at once: there is no request to space.
            PostNextTask();
            if (!Analyse(results))
                results.TaskResult = trAborted;
        } catch (const std::exception& e) {
            // An exception can leave the record half filled, so the record is reset before it is
            // marked aborted.
            results = TURLTaskResults();
            results.TaskResult = trAborted;
            Log("URL %d: страница не проанализирована: %s", {num, QString::fromUtf8(e.what())});
        }
        if (results.TaskResult == trAborted)
            Log("URL %d: задача прервана", {num});
        // An exception that escaped here would leave the thread function and call std::terminate.
        // Errors are swallowed so that FFinished is still set.
        try {
            PostTaskFinished(std::move(FTask));
            PostNextTask();
        } catch (...) {
        }
        FFinished.store(true);
    }

    bool Analyse(TURLTaskResults& aResults)
    {
        const int num = FTask->Num;
        // An abort requested before the page is read leaves the task aborted without touching the
        // file.
        if (FState.AbortRequested.load())
            return false;
        TStoredPage page;
        QString error;
        if (!FPages->Read(num, page, error)) {
            Log("URL %d: страница не прочитана из файла проверки: %s", {num, error});
            return false;
        }
        Log("URL %d: страница взята из файла проверки, идет анализ", {num});
        TPageToAnalyse toAnalyse;
        toAnalyse.Body = std::move(page.Body);
        toAnalyse.ContentType = page.ContentType;
        toAnalyse.UniqueResults = FUnique;
        toAnalyse.RuleBudgetMs = kRuleTimeBudgetMs;
        return AnalyseTaskPage(*FTask, toAnalyse, FState.AbortRequested, aResults, &TStoredPageWorker::Log);
    }

    std::unique_ptr<TURLTaskInfo> FTask;
    const bool FUnique;
    TRunState& FState;
    std::shared_ptr<TStoredPages> FPages;
    std::thread FThread;
    std::atomic<bool> FFinished{false};
};

}  // namespace

TWorkerLauncher StoredPageLauncher(std::shared_ptr<TStoredPages> aPages)
{
    return [aPages](TWorkerStart aStart) -> std::unique_ptr<IRunWorker> {
        auto worker = std::make_unique<TStoredPageWorker>(std::move(aStart), aPages);
        worker->Start();
        return worker;
    };
}
