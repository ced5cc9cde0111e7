#pragma once
// What start-up does with the last run: its URL list and results back into
// the list, the result columns built exactly as the end of that run built
// them, and the question whether an interrupted run is to be continued.

#include "runs/StoredRun.h"

#include <QStringList>

// Moves the run's entries and results into aList and fills the cells of the
// successful ones; gives the captions of the result columns.
QStringList RestoreStoredRun(TStoredRun& aRun, TURLTaskInfoList& aList);

// Whether the run stopped without its end and has URLs left to fetch (never
// a re-application of rules: nothing of it is fetched).
bool CanResume(const TStoredRun& aRun);
// Whether the run applied rules again to the pages of another run.
bool IsReapplication(const TStoredRun& aRun);
// Whether the restored grid is that of a finished run (the export may be offered):
// the run ended without being cancelled, or every URL it fetches has its row.
bool RestoredRunComplete(const TStoredRun& aRun);

// The Yes/No question of start-up, and its caption.
QString ResumeQuestion(const TStoredRun& aRun);
QString ResumeCaption();
