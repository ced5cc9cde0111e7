#pragma once
// The report of the results table in any of its formats. The snapshot is
// taken on the table's thread and holds no reference to it, so another
// thread may turn it into the report's bytes.

#include "results/CsvReport.h"
#include "results/ReportFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TResultsTable;
class TScrapRuleSet;

struct TReportRow {
    int Num = 0;
    QString URL;
    int Status = 0;        // the HTTP status; 0 when no response came
    int Outcome = 0;       // the task's outcome code (1: OK)
    QString ErrorText;     // the response-code column's text
    QString Reason;        // a failed row's class and reason; empty otherwise
    std::vector<QStringList> Values;  // per rule by position: its values in the order found
};

struct TReportSnapshot {
    TCsvSnapshot Table;     // captions and cells as the grid shows them, and the footer
    QStringList RuleNames;  // the run's rules by position
    std::vector<TReportRow> Rows;  // in the table's display order
};

// aRules: the rule set the table's results came from (none: no rule names).
TReportSnapshot ReportSnapshot(const TResultsTable& aTable, const TScrapRuleSet* aRules, bool bReasonColumn);

// The report's bytes in the chosen format; false with the reason when they
// cannot be made.
bool ReportBytes(const TReportSnapshot& aSnapshot, const TReportOptions& aOptions, QByteArray& aBytes,
                 QString& aError);
