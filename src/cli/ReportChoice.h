#pragma once
// The report options a command takes (--format, --encoding, --no-footer,
// --reason-column, --out) turned into TReportOptions, with the refusals of
// combinations that make no sense.

#include "results/ReportFormat.h"

#include <QIODevice>
#include <QString>

struct TReportChoice {
    QString Format;        // --format; empty: from the --out file's extension, else csv
    QString Encoding;      // --encoding; empty: the locale's code page
    bool NoFooter = false;  // --no-footer
    bool ReasonColumn = false;
    QString OutFile;        // --out; empty: standard output
};

// False with the message when a name is unknown or an option does not apply
// to the format.
bool ResolveReportChoice(const TReportChoice& aChoice, TReportOptions& aOptions, QString& aError);

// Empty when the report may go where it is going; the refusal of a binary
// report to a terminal otherwise.
QString ReportOutputProblem(const TReportOptions& aOptions, const QString& aOutFile, const QIODevice& aOut);

// The help lines of --format and --no-footer.
extern const char* const FormatOptionHelp;
extern const char* const NoFooterOptionHelp;
