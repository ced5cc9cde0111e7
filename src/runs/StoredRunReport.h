#pragma once
// The report of a stored run as the window's export gives it once the run is
// restored into the grid: the rows and result columns the run's end built
// (rows without values removed when the run hid them). A run that did not
// finish keeps only the rows of the URLs that have their result.

#include "results/Report.h"
#include "runs/StoredRun.h"

class TResultsTable;

// Removes the rows of entries without results; gives how many rows remain.
int KeepFinishedRows(TResultsTable& aTable, const TURLTaskInfoList& aList);

struct TStoredRunReport {
    TReportSnapshot Snapshot;
    bool Complete = false;  // the run finished: the report is what its end gave
    int Finished = 0;       // URLs with their result
    int Total = 0;          // URLs of the run
};

// False with the reason (naming the file) when it is not a readable run.
bool StoredRunReport(const QString& aFileName, bool bReasonColumn, TStoredRunReport& aReport, QString& aError);
