#pragma once
// The analysis of one fetched page for one task of a run: the page goes to an
// analysis helper with the task's rules, and the outcomes become the task's
// results (its values, or the failed rule and why). The page worker calls it
// after a fetch, and a re-application of rules calls it on a stored page, so
// both give the same results and log lines for the same page.

#include "core/RunModel.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>

struct TPageToAnalyse {
    QByteArray Body;
    QString ContentType;
    bool UniqueResults = true;
    int RuleBudgetMs = 0;
};

// Writes the log line of aFormat (translated) with its arguments.
using TStepLog = std::function<void(const char* aFormat, const QVariantList& aArgs)>;

// Fills aResults (OK, or a search error with its reason). False when aCancel
// was set during the analysis: the task then counts as aborted.
bool AnalyseTaskPage(const TURLTaskInfo& aTask, const TPageToAnalyse& aPage, const std::atomic<bool>& aCancel,
                     TURLTaskResults& aResults, const TStepLog& aLog);
