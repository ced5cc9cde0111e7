/*
 * Turns the results table into semicolon-separated report text and bytes, and writes them to disk.
 * CsvSnapshot copies the captions, the cell texts, the optional failure reasons and the translated
 * footer out of the table. CsvReportText joins them into lines through Line and CsvField.
 * CsvReportBytes encodes the text in the chosen code page. WriteReportFile writes straight into an
 * existing special file and replaces any other file atomically. Only the snapshot step reads the
 * table, so the later steps may run on another thread.
 */
#include "CsvReport.h"

#include "ResultsTable.h"
#include "core/RunModel.h"
#include "core/TextUtil.h"
#include "core/Translate.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char* const FooterSource =
    "Отчет сгенерирован при помощи Tollmarsh ( " TOLLMARSH_SITE_URL " )";

// Each field goes through CsvField, so a value holding the separator stays one field: fields "a;b"
// and "c" give "a;b" in quotes, then ";c" and CR LF.
QString Line(const QStringList& fields)
{
    QStringList written;
    written.reserve(fields.size());
    for (const QString& field : fields)
        written.append(CsvField(field));
    return written.join(u';') + QStringLiteral("\r\n");
}

// The file is opened unbuffered and then flushed. A short write or a failed flush fails the call,
// and the file's error text goes to aError when one is given.
bool WriteInPlace(const QString& aFileName, const QByteArray& aBytes, QString* aError)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(aBytes) != aBytes.size()
        || !file.flush()) {
        if (aError)
            *aError = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

// For example, say "hi" becomes "say ""hi""" wrapped in outer quotes. Text with none of the four
// characters is returned as it is, without quotes.
QString CsvField(const QString& aText)
{
    for (const QChar c : aText) {
        if (c == u';' || c == u'"' || c == u'\r' || c == u'\n') {
            QString quoted = aText;
            quoted.replace(u'"', QStringLiteral("\"\""));
            return u'"' + quoted + u'"';
        }
    }
    return aText;
}

TCsvSnapshot CsvSnapshot(const TResultsTable& aTable, bool bReasonColumn)
{
    TCsvSnapshot snapshot;
    for (int c = 0; c < aTable.ColumnCount(); ++c)
        snapshot.Captions.append(aTable.ColumnCaption(c));
    if (bReasonColumn)
        snapshot.Captions.append(Tr("Причина ошибки"));
    snapshot.Rows.reserve(size_t(aTable.RowCount()));
    for (int r = 0; r < aTable.RowCount(); ++r) {
        QStringList& fields = snapshot.Rows.emplace_back();
        fields.reserve(aTable.ColumnCount());
        for (int c = 0; c < aTable.ColumnCount(); ++c)
            fields.append(aTable.CellText(r, c));
        if (bReasonColumn) {
            const TURLTaskInfo* task = aTable.RowTask(r);
            // A row with no task or no results gets an empty reason cell, so every row stays as
            // wide as the captions.
            fields.append(task && task->TaskResults ? task->TaskResults->FailureReason() : QString());
        }
    }
    snapshot.Footer = Tr(FooterSource);
    return snapshot;
}

QString CsvReportText(const TCsvSnapshot& aSnapshot)
{
    QString text = Line(aSnapshot.Captions);
    for (const QStringList& row : aSnapshot.Rows)
        text += Line(row);
    // This adds the empty line between the last row and the footer. CsvBytes in Report.cpp relies
    // on this exact tail (CR LF, footer, CR LF after the last row's CR LF) when it cuts the footer
    // off.
    text += QStringLiteral("\r\n");
    text += aSnapshot.Footer + QStringLiteral("\r\n");
    return text;
}

QString CsvReportText(const TResultsTable& aTable, bool bReasonColumn)
{
    return CsvReportText(CsvSnapshot(aTable, bReasonColumn));
}

QByteArray CsvReportBytes(const TResultsTable& aTable, const TCodePage& aCodePage, bool bByteOrderMark,
                          bool bReasonColumn)
{
    const QByteArray bytes = aCodePage.Encode(CsvReportText(aTable, bReasonColumn));
    // The mark is added only for a UTF-8 code page; with any other code page bByteOrderMark has no
    // effect.
    return bByteOrderMark && aCodePage.IsUtf8() ? QByteArray(kUtf8Bom) + bytes : bytes;
}

bool WriteReportFile(const QString& aFileName, const QByteArray& aBytes, QString* aError)
{
    const QFileInfo info(aFileName);
    // A FIFO or a device stays what it is: the report goes into it.
    if (info.exists() && !info.isFile() && !info.isDir())
        return WriteInPlace(aFileName, aBytes, aError);
    if (info.isDir()) {
        if (aError)
            *aError = QStringLiteral("it is a folder");
        return false;
    }
    // A regular file, or one that does not exist yet, is written here. A failure gives only this
    // fixed text, not the system's reason.
    if (SaveFileAtomically(aFileName, aBytes))
        return true;
    if (aError)
        *aError = QStringLiteral("the file or a temporary file beside it cannot be written");
    return false;
}

bool WriteCsvReport(const QString& aFileName, const TResultsTable& aTable, const TCodePage& aCodePage,
                    bool bByteOrderMark, bool bReasonColumn)
{
    return WriteReportFile(aFileName, CsvReportBytes(aTable, aCodePage, bByteOrderMark, bReasonColumn));
}
