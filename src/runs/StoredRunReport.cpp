/*
 * Builds the export snapshot of a stored run by restoring it into a results table the way the
 * window does, then trimming rows. A complete run drops its rows without values when its settings
 * hid them. An incomplete run keeps only the rows of URLs that have results.
 */
#include "runs/StoredRunReport.h"

#include "results/ResultsTable.h"
#include "runs/RunRestore.h"

int KeepFinishedRows(TResultsTable& aTable, const TURLTaskInfoList& aList)
{
    std::vector<int> unfinished;
    for (int i = 0; i < aList.Count(); ++i)
        if (!aList.At(i)->TaskResults)
            unfinished.push_back(aList.At(i)->Num);
    aTable.DeleteURLNodes(unfinished);
    // For 10 entries of which 3 have no results, 3 rows are deleted and 7 is returned.
    return aList.Count() - int(unfinished.size());
}

bool StoredRunReport(const QString& aFileName, bool bReasonColumn, TStoredRunReport& aReport, QString& aError)
{
    TStoredRun run;
    QString reason;
    if (!ReadRunFile(aFileName, run, reason)) {
        aError = RunFileRefusal(aFileName, reason);
        return false;
    }
    aReport.Complete = RestoredRunComplete(run);
    aReport.Finished = run.FinishedCount();
    TURLTaskInfoList urls;
    TResultsTable table(urls);
    const QStringList captions = RestoreStoredRun(run, urls);
    aReport.Total = urls.Count();
    for (int i = 0; i < urls.Count(); ++i)
        table.AppendRow(urls.At(i));
    table.SetResultColumns(captions);
    if (aReport.Complete && run.Settings.HideURLsWithoutResults)
        table.RemoveURLsWithoutResults();
    if (!aReport.Complete)
        KeepFinishedRows(table, urls);
    aReport.Snapshot = ReportSnapshot(table, &run.Rules, bReasonColumn);
    return true;
}
