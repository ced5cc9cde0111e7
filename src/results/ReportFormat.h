#pragma once
// The report's file formats and the CSV encodings, by the names the command
// line and the window's export use.

#include "core/CodePage.h"

#include <QString>
#include <QStringList>

enum class TReportFormat { Csv, Xlsx, JsonLines };

// "csv", "xlsx", "jsonl".
QStringList ReportFormatNames();
bool ParseReportFormat(const QString& aName, TReportFormat& aFormat);
QString ReportFormatName(TReportFormat aFormat);

struct TReportEncoding {
    TCodePage CodePage = TCodePage::SystemDefault();
    bool ByteOrderMark = false;
};

// "locale", "utf-8", "utf-8-bom", "windows-1251", "windows-1252".
QStringList ReportEncodingNames();
bool ParseReportEncoding(const QString& aName, TReportEncoding& aEncoding);

struct TReportOptions {
    TReportFormat Format = TReportFormat::Csv;
    TReportEncoding Encoding;  // CSV only
    bool Footer = true;        // CSV only: the empty line and the footer line
    bool ReasonColumn = false;
};
