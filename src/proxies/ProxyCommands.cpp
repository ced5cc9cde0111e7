/*
 * Carries out the proxy list commands against a shared TProxies, with dialogs, a log callback and
 * a clock supplied from outside. Every command returns whether the list gained or lost entries. A
 * check either runs through CheckAll in one go, or is fed step by step through CheckedOne and
 * FinishCheck. In both cases failures are collected as row indexes and removed only at the end by
 * DeleteRows.
 */
#include "ProxyCommands.h"

#include "core/TextUtil.h"
#include "core/Translate.h"

#include <QFileInfo>
#include <algorithm>

TProxyCommands::TProxyCommands(TProxies& aProxies, IDialogs& aDialogs, TLogFn aLog,
                               const TClock& aClock)
    : FProxies(aProxies), FDialogs(aDialogs), FLog(std::move(aLog)), FClock(aClock)
{
}

bool TProxyCommands::AddFromText(const QString& aText)
{
    if (aText.isEmpty())
        return false;
    TProxies::TImportCounts counts;
    // The import's own result is ignored, since a list import always returns true. Whether
    // anything changed is taken from the counts instead.
    FProxies.ImportFromStringList(SplitTextLines(aText), &counts);
    LogImport(counts);
    return counts.Added > 0;
}

void TProxyCommands::LogImport(const TProxies::TImportCounts& aCounts)
{
    FLog(FormatText(Tr("Прокси добавлено: %d, пропущено повторов: %d"), {aCounts.Added, aCounts.Skipped}),
         FClock.Now());
}

bool TProxyCommands::AddFromFile(const QString& aInitialDir)
{
    TFileDialogRequest request;
    request.Title = Tr("Укажите текстовый файл для добавления прокси");
    request.Filter = Tr("Текстовые файлы") + QStringLiteral("|*.txt");
    request.InitialDir = aInitialDir;
    const QString fileName = FDialogs.OpenFileName(request);
    if (fileName.isEmpty())
        return false;
    // A chosen name that is not an existing regular file, a folder for example, is refused before
    // any import is tried.
    if (!QFileInfo(fileName).isFile()) {
        FDialogs.ShowWarning(Tr("Файл с данными для импорта не найден!"));
        return false;
    }
    const int before = FProxies.Count();
    TProxies::TImportCounts counts;
    if (!FProxies.ImportFromTextFile(fileName, &counts))
        FDialogs.ShowWarning(Tr("Во время импорта возникла ошибка, проверьте корректность данных"));
    else
        LogImport(counts);
    // The result is judged by the count, so an import that added nothing reports no change.
    return FProxies.Count() != before;
}

bool TProxyCommands::DeleteRows(std::vector<int> aRows)
{
    std::sort(aRows.begin(), aRows.end());
    // Duplicates are dropped, so that the same row given twice does not delete the entry that
    // moves into its place.
    aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
    bool removed = false;
    // From the last row, so the earlier rows keep their positions.
    for (auto it = aRows.rbegin(); it != aRows.rend(); ++it)
        if (*it >= 0 && *it < FProxies.Count()) {
            FProxies.Delete(*it);
            removed = true;
        }
    return removed;
}

bool TProxyCommands::Clear()
{
    const bool hadEntries = FProxies.Count() > 0;
    FProxies.Clear();
    return hadEntries;
}

bool TProxyCommands::Edit(int aRow)
{
    if (aRow < 0 || aRow >= FProxies.Count())
        return false;
    TProxy* entry = FProxies.At(aRow);
    const QString initial = entry->AsSemicolonText();
    const QString text = FDialogs.InputText(Tr("Параметры прокси"), EditPrompt(), initial);
    if (text == initial)
        return false;  // unchanged, or the box was cancelled
    // The parsed temporary is freed at the end of this statement; only host, port and credentials
    // are copied into the existing entry.
    entry->AssignFrom(*TProxies::ProxyFromStr(text));
    return true;
}

void TProxyCommands::LogCheckTime(const TProxy& aProxy, bool bPassed, qint64 aElapsedMs) const
{
    FLog(FormatText(bPassed ? Tr("Прокси %s: работает, запрос %d мс") : Tr("Прокси %s: ошибка, запрос %d мс"),
                    {aProxy.HostAndPort(), aElapsedMs}),
         FClock.Now());
}

int TProxyCommands::ProgressPercent(int i, int n)
{
    if (n <= 0)
        return 0;
    const qint64 scaled = qint64(i) * 100;
    // For example, i=2 and n=3 give scaled 200, q 66 and rest 2. Twice the rest is 4, more than 3,
    // so the result is 67. For i=1 and n=8, q is 12 and twice the rest equals 8; since 12 is even,
    // it stays 12.
    qint64 q = scaled / n;
    const qint64 twiceRest = 2 * (scaled % n);
    if (twiceRest > n || (twiceRest == n && (q & 1)))
        ++q;
    return int(q);
}

bool TProxyCommands::CheckAll(const TTester& aTester, const TProgressFn& aProgress,
                              const TStopFn& aStopRequested)
{
    aProgress(0);
    const int count = FProxies.Count();
    std::vector<int> failed;
    bool stopped = false;
    for (int i = 0; i < count; ++i) {
        CheckedOne(i, aTester(*FProxies.At(i)), failed);
        // i counts from zero, so for the entry at index 1 of 4 this reports 25.
        aProgress(ProgressPercent(i, count));
        if (aStopRequested && aStopRequested()) {
            stopped = true;
            break;
        }
    }
    // The bar is reset to zero whether the loop finished or was stopped.
    aProgress(0);
    return FinishCheck(failed, stopped);
}

void TProxyCommands::CheckedOne(int aIndex, bool bPassed, std::vector<int>& aFailed)
{
    // An index that is no longer in the list is ignored, so a late outcome cannot log or delete
    // the wrong entry.
    if (bPassed || aIndex < 0 || aIndex >= FProxies.Count())
        return;
    FLog(Tr("Удален некорректный прокси: ") + FProxies.At(aIndex)->HostAndPort(), FClock.Now());
    aFailed.push_back(aIndex);
}

bool TProxyCommands::FinishCheck(const std::vector<int>& aFailed, bool bStopped)
{
    if (aFailed.empty()) {
        if (!bStopped)
            FDialogs.ShowInformation(Tr("Все прокси корректны"));
        return false;
    }
    if (!bStopped)
        FDialogs.ShowWarning(Tr("Удалено некорректных прокси: ") + QString::number(aFailed.size()));
    // The indexes refer to the list as it stood at the start, so it must not have changed in
    // between.
    return DeleteRows(aFailed);
}
