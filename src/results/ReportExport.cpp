/*
 * Converts between the export choice kept in the settings, the file dialog's request and the
 * options the report writers take. Filter and encoding indexes map to names by position in
 * ReportFormatNames and ReportEncodingNames, so the order of those lists is what the dialog and
 * the settings share.
 */
#include "results/ReportExport.h"

#include "core/Translate.h"

#include <algorithm>

TExportFileRequest ExportFileRequest(const TStoredExport& aLast, const QString& aInitialDir)
{
    TReportFormat format = TReportFormat::Csv;
    // An unknown stored name leaves the format at Csv.
    ParseReportFormat(aLast.Format, format);
    TExportFileRequest request;
    request.File.Title = Tr("Укажите файл для экспорта");
    request.File.Filter = QStringLiteral("CSV|*.csv|XLSX|*.xlsx|JSON Lines|*.jsonl");
    request.File.InitialDir = aInitialDir;
    request.File.FileName = QStringLiteral("scraper-report.") + ReportFormatName(format);
    request.File.DefaultExt = ReportFormatName(format);
    request.Encodings = ReportEncodingNames();
    request.EncodingFilter = int(TReportFormat::Csv);
    request.Proposed.Filter = int(format);
    // The stored name is lowercased before the lookup. A name not in the list gives -1, which
    // becomes index 0, "locale".
    request.Proposed.Encoding = std::max(int(request.Encodings.indexOf(aLast.Encoding.toLower())), 0);
    return request;
}

TReportOptions ExportOptions(const TExportChoice& aChoice, bool bReasonColumn)
{
    TReportOptions options;
    // An index outside either list yields an empty name, so parsing fails and the defaults stay:
    // CSV in the locale's code page.
    ParseReportFormat(ReportFormatNames().value(aChoice.Filter), options.Format);
    ParseReportEncoding(ReportEncodingNames().value(aChoice.Encoding), options.Encoding);
    options.ReasonColumn = bReasonColumn;
    return options;
}

TStoredExport StoredExport(const TExportChoice& aChoice)
{
    return {ReportFormatNames().value(aChoice.Filter, QStringLiteral("csv")),
            ReportEncodingNames().value(aChoice.Encoding, QStringLiteral("locale"))};
}
