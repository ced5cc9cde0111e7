#pragma once
// The window's export dialog without the window: what it offers (a filter per
// report format, the CSV encodings), starting from the last choice kept in the
// settings file, and what its answer means.

#include "core/Dialogs.h"
#include "results/ReportFormat.h"
#include "settings/ExportChoice.h"

// The formats' filters in the order of TReportFormat; the encodings by their
// command-line names, offered with the CSV filter.
TExportFileRequest ExportFileRequest(const TStoredExport& aLast, const QString& aInitialDir);
TReportOptions ExportOptions(const TExportChoice& aChoice, bool bReasonColumn);
TStoredExport StoredExport(const TExportChoice& aChoice);
