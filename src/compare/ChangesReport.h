#pragma once
// The changes between two runs as a CSV file and as a short summary.
//
// The CSV file has the captions "URL;Правило;Было;Стало" (translated) and one
// line per change, fields quoted as in the report: a changed, added or removed
// value (an empty old or new field), a changed status (the rule field holds the
// response-code column's caption), a URL of one run only (its status on its
// side, the other side empty). ";" between fields, CR LF after every line.

#include "compare/RunDiff.h"
#include "results/ReportFormat.h"

#include <QByteArray>
#include <QString>

QString ChangesCsvText(const TRunComparison& aComparison);
QByteArray ChangesCsvBytes(const TRunComparison& aComparison, const TReportEncoding& aEncoding);

// A few lines: counts per kind of change, and the rules of one run only or renamed.
QString ChangesSummary(const TRunComparison& aComparison);
