/*
 * Turns the raw report options a command takes into TReportOptions, inferring the format from the
 * --out file's suffix when --format is absent. It refuses --encoding and --no-footer for formats
 * they cannot apply to. It also checks that an xlsx report with no --out is not written to a
 * terminal.
 */
#include "cli/ReportChoice.h"

#include "core/Translate.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

const char* const FormatOptionHelp = "the report's format: csv, xlsx (a spreadsheet) or jsonl (one JSON\n"
                                     "object per URL); without it a --out FILE ending in .xlsx or .jsonl\n"
                                     "gives that format, anything else csv";
const char* const NoFooterOptionHelp = "leave out the CSV report's empty line and footer line";

namespace {

// The format starts as csv. A "csv" suffix is skipped, and any other suffix, including the empty
// one of a name without a dot, is passed to ParseReportFormat with its return ignored.
TReportFormat FormatOfName(const QString& aOutFile)
{
    TReportFormat format = TReportFormat::Csv;
    const QString suffix = QFileInfo(aOutFile).suffix();
    if (suffix.compare(u"csv", Qt::CaseInsensitive) != 0)
        ParseReportFormat(suffix, format);
    return format;
}

}  // namespace

bool ResolveReportChoice(const TReportChoice& aChoice, TReportOptions& aOptions, QString& aError)
{
    // aOptions is reset first so that no value from the caller survives into the result.
    aOptions = TReportOptions{};
    if (aChoice.Format.isEmpty()) {
        aOptions.Format = FormatOfName(aChoice.OutFile);
    } else if (!ParseReportFormat(aChoice.Format, aOptions.Format)) {
        aError = Tr("--format must be one of %1, not \"%2\"").arg(ReportFormatNames().join(", "), aChoice.Format);
        return false;
    }
    if (!aChoice.Encoding.isEmpty() && !ParseReportEncoding(aChoice.Encoding, aOptions.Encoding)) {
        aError = Tr("--encoding must be one of %1, not \"%2\"")
                     .arg(ReportEncodingNames().join(", "), aChoice.Encoding);
        return false;
    }
    const bool csv = aOptions.Format == TReportFormat::Csv;
    // These checks come after the format is settled, so an inferred format counts too: --out
    // r.xlsx with --encoding utf-8 is refused.
    if (!csv && !aChoice.Encoding.isEmpty()) {
        aError = Tr("--encoding is for the CSV report; the %1 report is always UTF-8")
                     .arg(ReportFormatName(aOptions.Format));
        return false;
    }
    if (!csv && aChoice.NoFooter) {
        aError = Tr("--no-footer is for the CSV report; the %1 report has no footer line")
                     .arg(ReportFormatName(aOptions.Format));
        return false;
    }
    aOptions.Footer = !aChoice.NoFooter;
    aOptions.ReasonColumn = aChoice.ReasonColumn;
    return true;
}

QString ReportOutputProblem(const TReportOptions& aOptions, const QString& aOutFile, const QIODevice& aOut)
{
    // Only xlsx sent to standard output is ever refused; every other case returns an empty
    // problem.
    if (aOptions.Format != TReportFormat::Xlsx || !aOutFile.isEmpty())
        return {};
    const auto* file = qobject_cast<const QFile*>(&aOut);
    // Only a QFile with an open descriptor that isatty reports as a terminal is refused; a pipe, a
    // file or another kind of device passes.
    if (file && file->handle() >= 0 && isatty(file->handle()) == 1)
        return Tr("the xlsx report is binary and standard output is a terminal: give --out FILE, "
                  "or send standard output to a file or a pipe");
    return {};
}
