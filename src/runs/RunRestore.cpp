/*
 * Restoring moves the stored run's URLs into the list and rebuilds the result cells, while the
 * resume helpers read only the run's end state, unfinished numbers and mode.
 */
#include "runs/RunRestore.h"

#include "core/ResultColumns.h"
#include "core/Translate.h"
#include "runs/RunFileFormat.h"

#include <QDateTime>

QStringList RestoreStoredRun(TStoredRun& aRun, TURLTaskInfoList& aList)
{
    TakeStoredURLs(aRun, aList);
    return BuildResultCells(aList, &aRun.Rules);
}

bool CanResume(const TStoredRun& aRun)
{
    // A re-application is not continued by fetching: its rules are applied
    // again to its source's pages instead.
    return aRun.End == TRunEnd::reInterrupted && !aRun.UnfinishedNums().empty() && !IsReapplication(aRun);
}

bool IsReapplication(const TStoredRun& aRun)
{
    return aRun.Mode == QLatin1String(runfile::kReapplyMode);
}

bool RestoredRunComplete(const TStoredRun& aRun)
{
    // A cancelled run is never complete, even when every row is present.
    if (aRun.End == TRunEnd::reFinished)
        return true;
    return aRun.End == TRunEnd::reInterrupted && aRun.UnfinishedNums().empty();
}

QString ResumeQuestion(const TStoredRun& aRun)
{
    // For example, 120 checked URLs with 20 unfinished ask about 100 of 120 done and 20 left; the
    // start time is shown in local time.
    const int all = int(aRun.Checked.size());
    const int left = int(aRun.UnfinishedNums().size());
    return FormatText(Tr("Проверка, начатая %s, прервана: готово %d URL из %d. Продолжить её? Будут проверены "
                         "только оставшиеся %d URL, с правилами и настройками той проверки"),
                      {QDateTime::fromMSecsSinceEpoch(aRun.StartedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       all - left, all, left});
}

QString ResumeCaption()
{
    return Tr("Прерванная проверка");
}
