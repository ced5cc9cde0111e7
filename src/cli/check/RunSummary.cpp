/*
 * Builds the paragraph printed at the end of a run: URLs counted by outcome, failures by reason,
 * and where the report went. Outcomes are grouped by display name, so all HTTP statuses of one
 * hundred share a group.
 */
#include "cli/check/RunSummary.h"
#include "core/FailureKind.h"
#include "core/Translate.h"

#include <QStringList>
#include <map>

namespace {

QString OutcomeName(const TURLTaskResults& aResults)
{
    switch (aResults.TaskResult) {
    case trOk: return QStringLiteral("200 OK");
    case trHTTPError:
        // ErrorCode 404 gives "HTTP 4xx"; a code outside 300–599 falls into "other HTTP status".
        if (aResults.ErrorCode >= 300 && aResults.ErrorCode < 600)
            return QStringLiteral("HTTP %1xx").arg(aResults.ErrorCode / 100);
        return Tr("other HTTP status");
    case trSendError: return Tr("transfer failed");
    case trUnknownResponse: return Tr("unknown response");
    case trNotHTML: return Tr("not HTML");
    case trParseError: return Tr("a rule could not be applied");
    case trSearchError: return Tr("a rule's search failed");
    case trRobotsDenied: return Tr("disallowed by robots.txt");
    default: return Tr("not finished");
    }
}

QString Duration(qint64 aMs)
{
    // Rounds to the nearest second: 59499 ms gives "59 s", and 59500 ms gives 60 s, shown as "1
    // min 0 s"; from an hour on, seconds are dropped, e.g. 3725 s is "1 h 2 min".
    const qint64 seconds = (aMs + 500) / 1000;
    if (seconds < 60)
        return Tr("%1 s").arg(seconds);
    if (seconds < 3600)
        return Tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return Tr("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

}  // namespace

QString RunSummary(const TURLTaskInfoList& aList, qint64 aElapsedMs, const QString& aReportPlace)
{
    // std::map keeps the groups sorted by name, so the summary's order does not depend on the
    // order of the URLs.
    std::map<QString, int> counts;
    int checked = 0, withValues = 0;
    for (int i = 0; i < aList.Count(); ++i) {
        const TURLTaskResults* results = aList.At(i)->TaskResults.get();
        // A URL without results counts only in the total, so checked can be below aList.Count().
        if (!results)
            continue;
        ++checked;
        ++counts[OutcomeName(*results)];
        if (results->TaskResult == trOk && results->RulesResult.TotalCount > 0)
            ++withValues;
    }
    QStringList outcomes;
    for (const auto& [name, count] : counts) {
        QString text = QStringLiteral("%1: %2").arg(name).arg(count);
        // This compares with the untranslated name OutcomeName gives; only that group gets the
        // count of pages where a rule found a value.
        if (name == u"200 OK")
            text += Tr(" (%1 with values)").arg(withValues);
        outcomes << text;
    }
    QString text = Tr("Checked %1 of %2 URLs in %3").arg(checked).arg(aList.Count()).arg(Duration(aElapsedMs));
    if (!outcomes.isEmpty())
        text += QStringLiteral(": ") + outcomes.join(QStringLiteral(", "));
    if (const QString failures = FailureCountsText(aList); !failures.isEmpty())
        text += Tr(".\nFailures by reason: %1").arg(failures);
    return text + Tr(".\nReport: ") + aReportPlace;
}
