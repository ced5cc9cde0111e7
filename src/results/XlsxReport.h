#pragma once
// The spreadsheet report (XLSX): one sheet, the captions in a bold first row
// that stays in view and carries the filter buttons, one row per row of the
// table in display order, the footer two rows below the last row.
//
// Numbers stay numbers: the row number, a response code, the result count and
// every value cell that reads as a number for a spreadsheet (CellNumber.h);
// everything else is text, so "007" or "1e5" come back as they were found.
// The URL is a link when it is an http(s) address the format can hold (at most
// 2 079 characters, at most 65 530 links a sheet), plain text otherwise.
// Columns are as wide as their longest text, within bounds. A text longer than
// a cell holds (32 767 characters) is cut there and a line under the footer
// counts such cells. A table with more rows or columns than a sheet holds is
// refused.

#include "results/Report.h"

// False with the reason when the table does not fit a sheet or the file
// cannot be made.
bool XlsxReportBytes(const TReportSnapshot& aSnapshot, bool bReasonColumn, QByteArray& aBytes, QString& aError);
