/*
 * Collects what all three report formats need from the table into one snapshot, then dispatches to
 * the chosen writer. ReportSnapshot takes the CSV snapshot and the rule names, and builds one
 * TReportRow per row that has a task. Each row is made by RowOf, with its values grouped by rule
 * position. ReportBytes hands the snapshot to the CSV, XLSX or JSON Lines writer; only the CSV
 * path reads the encoding and footer options.
 */
#include "results/Report.h"

#include "core/RunModel.h"
#include "core/ScrapRules.h"
#include "core/TextUtil.h"
#include "results/JsonLinesReport.h"
#include "results/ResultsTable.h"
#include "results/XlsxReport.h"

#include <algorithm>

namespace {

TReportRow RowOf(const TURLTaskInfo& aTask, int aRuleCount)
{
    TReportRow row;
    row.Num = aTask.Num;
    row.URL = aTask.URL;
    row.ErrorText = TResultsTable::CellText(&aTask, fcResponseCode);
    const TURLTaskResults* results = aTask.TaskResults.get();
    if (!results)
        return row;
    // The code the grid shows: a page that answered keeps 0 for 200.
    row.Status = std::max(row.ErrorText.toInt(), 0);
    row.Outcome = int(results->TaskResult);
    row.Reason = results->FailureReason();
    row.Values.resize(size_t(aRuleCount));
    for (int i = 0; i < results->RulesResult.Count(); ++i) {
        const TScrapRuleResult* item = results->RulesResult.Item(i);
        // Entries without a value list, or with a rule number below 1, are skipped. RuleNum starts
        // at 1, so rule 1 fills Values[0].
        if (!item->RuleResult || item->RuleNum < 1)
            continue;
        // A rule number beyond the rule set's count widens Values so its values are kept; JSON
        // Lines still emits only as many lists as there are keys.
        if (item->RuleNum > int(row.Values.size()))
            row.Values.resize(size_t(item->RuleNum));
        QStringList& values = row.Values[size_t(item->RuleNum - 1)];
        for (int v = 0; v < item->RuleResult->Count(); ++v)
            values.append(item->RuleResult->At(v));
    }
    return row;
}

QByteArray CsvBytes(const TReportSnapshot& aSnapshot, const TReportOptions& aOptions)
{
    QString text = CsvReportText(aSnapshot.Table);
    if (!aOptions.Footer) {
        // the report ends with CR LF, an empty line's CR LF and the footer's line
        const qsizetype tail = aSnapshot.Table.Footer.size() + 4;
        text.chop(tail);
    }
    const QByteArray bytes = aOptions.Encoding.CodePage.Encode(text);
    return aOptions.Encoding.ByteOrderMark && aOptions.Encoding.CodePage.IsUtf8() ? QByteArray(kUtf8Bom) + bytes
                                                                                  : bytes;
}

}  // namespace

TReportSnapshot ReportSnapshot(const TResultsTable& aTable, const TScrapRuleSet* aRules, bool bReasonColumn)
{
    TReportSnapshot snapshot;
    snapshot.Table = CsvSnapshot(aTable, bReasonColumn);
    const int ruleCount = aRules ? aRules->Count() : 0;
    for (int i = 0; i < ruleCount; ++i)
        snapshot.RuleNames.append(aRules->Rule(i)->Name);
    snapshot.Rows.reserve(size_t(aTable.RowCount()));
    for (int r = 0; r < aTable.RowCount(); ++r)
        if (const TURLTaskInfo* task = aTable.RowTask(r))
            snapshot.Rows.push_back(RowOf(*task, ruleCount));
    return snapshot;
}

bool ReportBytes(const TReportSnapshot& aSnapshot, const TReportOptions& aOptions, QByteArray& aBytes,
                 QString& aError)
{
    switch (aOptions.Format) {
    case TReportFormat::Csv:
        aBytes = CsvBytes(aSnapshot, aOptions);
        return true;
    case TReportFormat::Xlsx:
        return XlsxReportBytes(aSnapshot, aOptions.ReasonColumn, aBytes, aError);
    case TReportFormat::JsonLines:
        aBytes = JsonLinesReportBytes(aSnapshot, aOptions.ReasonColumn);
        return true;
    }
    // Reached only for a format value outside the three cases; aError is left untouched here.
    return false;
}
