#pragma once
// The CSV report of the results table: captions, rows in display order, an
// empty line and the footer; ";" between fields, CR LF after every line, by
// default the locale's code page without a byte-order mark. A field holding
// ";", a double quote, CR or LF is written in double quotes with its quotes
// doubled, so that such a value never splits a row; every other field is
// written unchanged. The window's export and the command line share this code.

#include "settings/ProgramSite.h"  // MakerSiteURL, part of the footer's catalogue key
#include "core/CodePage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TResultsTable;

// One field as the report writes it.
QString CsvField(const QString& aText);

// The texts of the report as the table shows them now: the captions, the
// cells row by row and the translated footer. It holds no reference to the
// table, so another thread may turn it into the report. With bReasonColumn a
// last column "Причина ошибки" holds each failed row's class and reason;
// without it the report is what it has always been.
struct TCsvSnapshot {
    QStringList Captions;
    std::vector<QStringList> Rows;
    QString Footer;
};
TCsvSnapshot CsvSnapshot(const TResultsTable& aTable, bool bReasonColumn = false);
QString CsvReportText(const TCsvSnapshot& aSnapshot);

QString CsvReportText(const TResultsTable& aTable, bool bReasonColumn = false);
// With bByteOrderMark the bytes start with the UTF-8 byte-order mark (only
// meaningful for a UTF-8 code page; other code pages ignore it).
QByteArray CsvReportBytes(const TResultsTable& aTable, const TCodePage& aCodePage,
                          bool bByteOrderMark = false, bool bReasonColumn = false);

// Writes the report; false when the file cannot be created or written. A
// regular file is replaced through a temporary file (the previous file of that
// name is kept on failure); an existing FIFO, device or other non-regular file
// is opened and written to, never replaced. The window shows
// "Невозможно создать файл экспорта!".
bool WriteCsvReport(const QString& aFileName, const TResultsTable& aTable, const TCodePage& aCodePage,
                    bool bByteOrderMark = false, bool bReasonColumn = false);
// The same for bytes already built; aError (optional) receives the system's reason.
bool WriteReportFile(const QString& aFileName, const QByteArray& aBytes, QString* aError = nullptr);
