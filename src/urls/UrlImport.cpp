/*
 * Turns candidates from a text file, the clipboard or sitemap pieces into numbered list entries
 * and table rows. Prepare opens a view update and clears or keeps the list. Accept filters each
 * candidate, counts blanks, non-addresses, duplicates and additions, and stops at MaxURLCount.
 * Close ends the update and logs the counts. Text files are read in blocks split at line breaks,
 * so memory stays bounded.
 */
#include "UrlImport.h"

#include "results/ResultsTable.h"
#include "UrlFilter.h"
#include "core/Dialogs.h"
#include "core/TextUtil.h"
#include "core/Translate.h"
#include "core/UrlListView.h"

#include <QFileInfo>

#include <functional>

namespace {

const char kLoadedLine[] = "Данные загружены: добавлено URL: %d, пропущено повторов: %d, пропущено строк без адреса: %d";
const char kPastedLine[] =
    "Данные вставлены из буфера обмена: добавлено URL: %d, пропущено повторов: %d, пропущено строк без адреса: %d";

constexpr qint64 kReadBlockBytes = 1024 * 1024;
// Longer lines are no addresses; they are dropped rather than held in memory.
constexpr qsizetype kMaxLineBytes = 1024 * 1024;

// Index of the last CR or LF, or -1 when there is none.
qsizetype LastLineBreak(const QByteArray& aBytes)
{
    for (qsizetype i = aBytes.size() - 1; i >= 0; --i)
        if (aBytes.at(i) == '\n' || aBytes.at(i) == '\r')
            return i;
    return -1;
}

// Hands the file's lines to aTake a block at a time, so that the memory stays
// bounded whatever the file's size; stops as soon as aTake returns false.
// False on a read error.
bool ForEachLine(QFile& aFile, const TCodePage& aCodePage, const std::function<bool(const QString&)>& aTake)
{
    QByteArray pending;
    bool droppingLongLine = false;
    for (;;) {
        const QByteArray block = aFile.read(kReadBlockBytes);
        if (aFile.error() != QFileDevice::NoError)
            return false;
        const bool atEnd = block.isEmpty();
        if (atEnd && pending.isEmpty())
            return true;
        pending += block;
        // At the end everything pending is one final chunk; otherwise the cut falls after the last
        // line break. For example, pending "a\nb" cuts at 1, handing over "a\n" and keeping "b".
        qsizetype cut = atEnd ? pending.size() - 1 : LastLineBreak(pending);
        // A CR at the very end may be the first half of a CR LF.
        if (!atEnd && cut == pending.size() - 1 && pending.at(cut) == '\r')
            cut = LastLineBreak(pending.left(cut));
        // With no line break yet, reading goes on, but a partial line over kMaxLineBytes is
        // dropped and its tail is marked for discarding.
        if (cut < 0) {
            if (pending.size() > kMaxLineBytes) {
                pending.clear();
                droppingLongLine = true;
            }
            continue;
        }
        QStringList lines = SplitTextLines(aCodePage.Decode(pending.left(cut + 1)));
        pending.remove(0, cut + 1);
        if (droppingLongLine && !lines.isEmpty()) {
            lines.removeFirst();  // the end of the dropped line
            droppingLongLine = false;
        }
        // Each decoded line goes to aTake; a false return ends the reading as a success.
        for (const QString& line : lines)
            if (!aTake(line))
                return true;
        if (atEnd)
            return true;
    }
}

}  // namespace

TUrlImporter::TUrlImporter(TURLTaskInfoList& aList, TResultsTable& aTable, IUrlListView& aView,
                           IDialogs& aDialogs, const TClock& aClock)
    : FList(aList), FTable(aTable), FView(aView), FDialogs(aDialogs), FClock(aClock)
{
}

void TUrlImporter::Prepare()
{
    FView.BeginUpdate();
    // KeepOnImport keeps existing entries and only frees their results; otherwise all rows and
    // entries are removed.
    if (KeepOnImport) {
        FList.FreeResults();
    } else {
        FTable.ClearRows();
        FList.Clear();
    }
    FTable.ResultsChanged();
    // Numbering continues after the kept entries; for example, 12 kept make the first new URL
    // number 13.
    FRunningNumber = FList.Count();
    FAdded = FDuplicates = FNotAddresses = 0;
}

bool TUrlImporter::URLLimitReached()
{
    if (FList.Count() < MaxURLCount)
        return false;
    FDialogs.ShowInformation(Tr("Ограничение: не более 5 000 URL"));
    return true;
}

bool TUrlImporter::Accept(const QString& aCandidate)
{
    if (IsSkippedURL(aCandidate)) {
        // A blank or whitespace-only line is skipped without being counted.
        if (!TrimBlanks(aCandidate).isEmpty())
            ++FNotAddresses;
        return true;
    }
    if (FList.URLExists(aCandidate)) {
        ++FDuplicates;
        return true;
    }
    // The limit is checked only for a URL that would be added; the false return makes every caller
    // stop.
    if (URLLimitReached())
        return false;
    ++FAdded;
    ++FRunningNumber;
    TURLTaskInfo* entry = FList.Add(std::make_unique<TURLTaskInfo>(aCandidate, FRunningNumber));
    FTable.AppendRow(entry);
    return true;
}

void TUrlImporter::Close(const char* aLogLine)
{
    FView.EndUpdate();
    FView.UpdateRunControls();
    FView.UpdateURLsCaption();
    if (aLogLine)
        FView.AddToLog(FormatText(Tr(aLogLine), {FAdded, FDuplicates, FNotAddresses}), FClock.Now());
}

bool TUrlImporter::ImportTextFile(const QString& aFileName, const TCodePage& aCodePage)
{
    // A missing path or a directory is refused before the list is touched.
    if (!QFileInfo::exists(aFileName) || QFileInfo(aFileName).isDir()) {
        FDialogs.ShowWarning(Tr("Файл с данными для импорта не найден!"));
        return false;
    }
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        FDialogs.ShowWarning(FormatText(Tr("Не удалось прочитать файл: %s"), {file.errorString()}));
        return false;
    }
    // A file that cannot be read at all changes nothing.
    file.peek(1);
    if (file.error() != QFileDevice::NoError) {
        FDialogs.ShowWarning(FormatText(Tr("Не удалось прочитать файл: %s"), {file.errorString()}));
        return false;
    }
    // From here on the list changes, so a later read error is only warned about and the import
    // still returns true.
    Prepare();
    // No byte-order mark is recognised: it stays part of the first line.
    if (!ForEachLine(file, aCodePage, [this](const QString& aLine) { return Accept(aLine); }))
        FDialogs.ShowWarning(FormatText(Tr("Не удалось прочитать файл: %s"), {file.errorString()}));
    Close(kLoadedLine);
    return true;
}

void TUrlImporter::BeginPieces()
{
    // Each piece runs its own update, so the update opened by Prepare is closed at once.
    Prepare();
    FView.EndUpdate();
}

bool TUrlImporter::AddPiece(const QStringList& aCandidates)
{
    FView.BeginUpdate();
    bool more = true;
    for (const QString& candidate : aCandidates)
        if (!(more = Accept(candidate)))
            break;
    FView.EndUpdate();
    return more;
}

void TUrlImporter::EndPieces()
{
    // Close ends an update, so one is opened for it to end.
    FView.BeginUpdate();
    Close(kLoadedLine);
}

bool TUrlImporter::ImportClipboardText(const QString& aText)
{
    // An empty text imports nothing and leaves the list as it was.
    if (aText.isEmpty())
        return false;
    const QStringList lines = SplitTextLines(aText);
    Prepare();
    // Clipboard lines are trimmed before filtering, unlike file lines.
    for (const QString& line : lines)
        if (!Accept(TrimBlanks(line)))
            break;
    Close(kPastedLine);
    return true;
}

QString URLsCaption(const TURLTaskInfoList* aList)
{
    if (aList && aList->Count() > 0)
        return FormatText(Tr(" Список URL (%d) "), {aList->Count()});
    return Tr(" Список URL ");
}
