#pragma once
// Rules applied again to the pages an earlier run kept, without a request:
// the run file's URL list comes back into the grid's list, every page it keeps
// is analysed again by the run controller's usual run (threads, progress,
// cancel, result columns, a new run file whose mode is "reapply" and which
// names its source), and the report is the one a fetching run with the same
// rules would give on the same pages.
//
// Rows without a kept page keep the outcome of the earlier run when it failed
// (the page never came, or came with another status: a fetch alone could
// change that). A row that was OK but whose page is not kept (it was carried
// into that run from an earlier one, or the option was off when it was
// fetched) is left without a result: its values came from other rules and
// would sit under the new rules' columns.

#include "core/RunModel.h"
#include "engine/RunController.h"
#include "runs/StoredRun.h"

#include <QString>
#include <memory>
#include <vector>

class TStoredPages;

struct TReapplyPlan {
    QString SourceFile;
    TRunSettings Settings;        // the earlier run's (threads, unique values, hidden rows)
    std::vector<int> Nums;        // the entries whose kept page is analysed, in list order
    int OkWithoutPage = 0;        // OK rows of the earlier run left without a result
    std::shared_ptr<TStoredPages> Pages;
};

// Reads the run file, and puts its URL list with the results that stay into
// aList (emptied first). False with the reason (translated, without the
// file's name) when the file cannot be read or keeps no page; aList is then
// unchanged.
bool PrepareReapply(const QString& aRunFile, TURLTaskInfoList& aList, TReapplyPlan& aPlan, QString& aError);

// Starts the run of the plan with aRules on aController (whose list is the one
// PrepareReapply filled). False when it did not start.
bool StartReapply(TRunController& aController, const TReapplyPlan& aPlan, const TScrapRuleSet& aRules);

// The log line that says how many rows were left without a result; empty when none.
QString ReapplyNotice(const TReapplyPlan& aPlan);

// Whether the run file keeps pages that can be analysed again (cheap: reads
// one count, no page).
bool RunFileKeepsPages(const QString& aRunFile);

// The run file whose pages rules can be applied to again for the run of
// aRunFile: that file when it keeps pages, else the source of a
// re-application when that one still does; empty otherwise. So rules can be
// changed and applied again and again after one fetching run.
QString PagesRunFile(const QString& aRunFile);
