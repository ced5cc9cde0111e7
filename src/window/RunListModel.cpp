/*
 * Serves the runs list to a table view from a vector that SetRuns replaces whole, one row per
 * entry and one column per TColumn value. An entry that cannot be read shows only its state with
 * the problem, its rule set, size and file name; the other cells stay empty, and its tooltip gives
 * the problem instead of the path. Header captions are translated each time they are asked for, so
 * a language change needs no rebuild here.
 */
#include "window/RunListModel.h"

#include "core/Translate.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace {

// Indexed by section in headerData, so the order must stay that of TColumn: rcStarted first,
// rcFile last.
const char* const kCaptions[TRunListModel::RunColumnCount] = {
    "Начата", "Состояние", "Набор правил", "URL", "Успешно", "С ошибкой", "Размер", "Файл"};

}  // namespace

void TRunListModel::SetRuns(std::vector<TRunListEntry> aRuns)
{
    // The reset makes attached views drop every index and their selection, so a caller that wants
    // a row selected must select it again afterwards.
    beginResetModel();
    FRuns = std::move(aRuns);
    endResetModel();
}

const TRunListEntry* TRunListModel::Run(int aRow) const
{
    // Negative or too large rows, such as the -1 of an invalid index, give nullptr; data() relies
    // on that.
    return aRow >= 0 && size_t(aRow) < FRuns.size() ? &FRuns[size_t(aRow)] : nullptr;
}

int TRunListModel::RowOfFile(const QString& aFileName) const
{
    // Exact comparison of the stored path, first match wins.
    for (size_t i = 0; i < FRuns.size(); ++i)
        if (FRuns[i].FileName == aFileName)
            return int(i);
    return -1;
}

int TRunListModel::rowCount(const QModelIndex& aParent) const
{
    // A flat table: only the invisible root has children.
    return aParent.isValid() ? 0 : int(FRuns.size());
}

int TRunListModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : RunColumnCount;
}

QVariant TRunListModel::data(const QModelIndex& aIndex, int aRole) const
{
    const TRunListEntry* run = Run(aIndex.row());
    if (!run)
        return {};
    if (aRole == Qt::ToolTipRole)
        return run->Readable() ? QVariant(run->FileName) : QVariant(run->Problem);
    if (aRole == Qt::TextAlignmentRole)
        return QVariant(aIndex.column() >= rcURLs && aIndex.column() <= rcSize ? Qt::AlignRight | Qt::AlignVCenter
                                                                                : Qt::AlignLeft | Qt::AlignVCenter);
    if (aRole != Qt::DisplayRole)
        return {};
    const bool readable = run->Readable();
    switch (aIndex.column()) {
    case rcStarted:
        // StartedAt is milliseconds since the epoch, shown in local time.
        return readable ? QDateTime::fromMSecsSinceEpoch(run->StartedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QString();
    case rcState: return readable ? RunEndText(*run) : Tr("не читается: ") + run->Problem;
    case rcRuleSet: return run->RuleSetName;
    case rcURLs: return readable ? QVariant(run->URLCount) : QVariant();
    case rcOk: return readable ? QVariant(run->OkCount) : QVariant();
    case rcFailed: return readable ? QVariant(run->FailedCount) : QVariant();
    // Shown even for an unreadable file; in an English locale 1536 bytes gives "1.50 KiB".
    case rcSize: return QLocale().formattedDataSize(run->Size);
    // Only the name; the full path is in the tooltip.
    case rcFile: return QFileInfo(run->FileName).fileName();
    default: return {};
    }
}

QVariant TRunListModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole || aSection < 0 || aSection >= RunColumnCount)
        return {};
    return Tr(kCaptions[aSection]);
}
