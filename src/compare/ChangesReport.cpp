/*
 * Renders a TRunComparison as a CSV of changes and as a short text summary. The CSV has one header
 * row and then, for each URL, an optional status row followed by one row per changed value, with
 * semicolons between fields and CRLF line ends. ChangesCsvBytes encodes that text for a report
 * encoding.
 */
#include "compare/ChangesReport.h"

#include "core/Translate.h"
#include "results/CsvReport.h"
#include "core/TextUtil.h"
#include "results/ResultsTable.h"

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

void AddLine(QString& aText, const QString& aURL, const QString& aRule, const QString& aOld, const QString& aNew)
{
    aText += CsvField(aURL) + u';' + CsvField(aRule) + u';' + CsvField(aOld) + u';' + CsvField(aNew) + kLineEnd;
}

}  // namespace

QString ChangesCsvText(const TRunComparison& aComparison)
{
    QString text;
    AddLine(text, Tr("URL"), Tr("Правило"), Tr("Было"), Tr("Стало"));
    // The status row's caption is the translated name of the response-code column.
    const QString status = TResultsTable::FixedColumnSource(fcResponseCode);
    const QString statusCaption = Tr(status);
    for (const TUrlChange& url : aComparison.Urls) {
        // When none of these holds the status row is left out, so a URL with only changed values
        // shows just value rows.
        if (url.StatusChanged || url.OldNum == 0 || url.NewNum == 0)
            AddLine(text, url.URL, statusCaption, url.OldStatus, url.NewStatus);
        for (const TValueChange& value : url.Values)
            AddLine(text, url.URL, value.Rule, value.Old, value.New);
    }
    return text;
}

QByteArray ChangesCsvBytes(const TRunComparison& aComparison, const TReportEncoding& aEncoding)
{
    const QByteArray bytes = aEncoding.CodePage.Encode(ChangesCsvText(aComparison));
    // The byte-order mark is put in front only for UTF-8 output that asks for it; other code pages
    // never get one.
    return aEncoding.ByteOrderMark && aEncoding.CodePage.IsUtf8() ? QByteArray(kUtf8Bom) + bytes : bytes;
}

QString ChangesSummary(const TRunComparison& aComparison)
{
    const TDiffCounts& c = aComparison.Counts;
    // FormatText fills %d and %s in order from the list; the two count lines always appear, the
    // rule lines only when their lists are non-empty.
    QString text = FormatText(Tr("Значений: добавлено %d, удалено %d, изменено %d"), {c.Added, c.Removed, c.Changed})
                   + u'\n'
                   + FormatText(Tr("URL: сменили код ответа %d, только в старой проверке %d, только в новой %d; "
                                   "изменились всего %d"),
                                {c.StatusChanged, c.OnlyOld, c.OnlyNew, c.ChangedURLs})
                   + u'\n';
    if (!aComparison.RulesOnlyOld.isEmpty())
        text += FormatText(Tr("Правила только в старой проверке: %s"), {aComparison.RulesOnlyOld.join(QStringLiteral(", "))})
                + u'\n';
    if (!aComparison.RulesOnlyNew.isEmpty())
        text += FormatText(Tr("Правила только в новой проверке: %s"), {aComparison.RulesOnlyNew.join(QStringLiteral(", "))})
                + u'\n';
    for (const auto& [oldName, newName] : aComparison.RulesRenamed)
        text += FormatText(Tr("Правило переименовано: %s → %s"), {oldName, newName}) + u'\n';
    // A final line states that there is no change when AnyChange is false.
    if (!aComparison.AnyChange())
        text += Tr("Изменений нет") + u'\n';
    return text;
}
