/*
 * Prepares and starts the reapply of scrap rules to the pages stored in a run file. It also finds
 * which file holds a run's pages. PrepareReapply fills the task list and a plan that StartReapply
 * then hands to the run controller, together with the shared page store.
 */
#include "reapply/Reapply.h"

#include "core/Translate.h"
#include "reapply/StoredPageWorker.h"
#include "runs/RunFileCheck.h"
#include "runs/RunFileFormat.h"
#include "runs/SqliteDb.h"
#include "runs/StoredPages.h"

#include <sqlite3.h>

bool PrepareReapply(const QString& aRunFile, TURLTaskInfoList& aList, TReapplyPlan& aPlan, QString& aError)
{
    auto pages = std::make_shared<TStoredPages>();
    // The page store is opened before the run is read; either failure ends the preparation with
    // aError set.
    if (!pages->Open(aRunFile, aError))
        return false;
    TStoredRun run;
    if (!ReadRunFile(aRunFile, run, aError))
        return false;
    if (run.PageNums.empty()) {
        aError = Tr("в файле нет сохранённых страниц: проверка шла без параметра «Хранить загруженные страницы»");
        return false;
    }
    // The plan is reset, so nothing from an earlier reapply is kept.
    aPlan = TReapplyPlan();
    aPlan.SourceFile = aRunFile;
    aPlan.Settings = run.Settings;
    aPlan.Pages = std::move(pages);
    // A copy of the page numbers, taken before the run's URLs are moved into aList.
    const std::unordered_set<int> kept = run.PageNums;
    TakeStoredURLs(run, aList);
    for (int i = 0; i < aList.Count(); ++i) {
        TURLTaskInfo* entry = aList.At(i);
        // Entries with a stored page lose their old results and are queued again. Ok entries
        // without a page lose their results and are counted for the notice. Any other entry keeps
        // its results.
        if (kept.contains(entry->Num)) {
            entry->FreeResults();
            aPlan.Nums.push_back(entry->Num);
        } else if (entry->TaskResults && entry->TaskResults->TaskResult == trOk) {
            entry->FreeResults();
            ++aPlan.OkWithoutPage;
        }
    }
    return true;
}

bool StartReapply(TRunController& aController, const TReapplyPlan& aPlan, const TScrapRuleSet& aRules)
{
    // The launcher shares the plan's page store, so the pages stay open for as long as it is in
    // use.
    return aController.Reapply(aPlan.Nums, aRules, aPlan.Settings, aPlan.SourceFile, StoredPageLauncher(aPlan.Pages));
}

QString ReapplyNotice(const TReapplyPlan& aPlan)
{
    if (aPlan.OkWithoutPage == 0)
        return {};
    return FormatText(Tr("Страницы %d URL не сохранены в файле проверки: они остаются без результата"),
                      {aPlan.OkWithoutPage});
}

bool RunFileKeepsPages(const QString& aRunFile)
{
    TStoredPages pages;
    QString error;
    return pages.Open(aRunFile, error) && pages.HasPages();
}

QString PagesRunFile(const QString& aRunFile)
{
    if (aRunFile.isEmpty())
        return {};
    // A file that holds pages itself is used as it stands.
    if (RunFileKeepsPages(aRunFile))
        return aRunFile;
    if (!RunFileHeaderProblem(aRunFile).isEmpty())
        return {};
    TSqliteDb db;
    // Files older than kPagesVersion have no source column to follow.
    if (!db.Open(aRunFile, false, false) || db.QueryInt("PRAGMA user_version", 0) < runfile::kPagesVersion)
        return {};
    TSqliteStatement run = db.Prepare("SELECT source FROM run WHERE id = 1");
    if (!run.IsValid() || run.Step() != SQLITE_ROW || run.IsNull(0))
        return {};
    const QString source = run.Text(0);
    // The named source is returned only when it is a different file that holds pages itself. The
    // lookup goes one step and does not follow that file's own source.
    return source != aRunFile && RunFileKeepsPages(source) ? source : QString();
}
