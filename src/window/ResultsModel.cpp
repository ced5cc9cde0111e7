/*
 * Adapts TResultsTable to Qt's table model, answering the display, tooltip, alignment and colour
 * roles from the table on every request. FShownRows holds the number of rows the view knows.
 * BeginRowsUpdate drops it to zero and EndRowsUpdate restores it from the table, so bulk changes
 * happen while the view holds no rows. Column changes and sorting are bracketed by the matching Qt
 * notifications around the table's own changes.
 */
#include "ResultsModel.h"

#include "results/ResultsTable.h"

#include <QColor>
#include <QHash>

namespace {

// Columns 0 and 3 are right-aligned, column 2 is centred, and every other column, including result
// columns, is left-aligned.
Qt::Alignment CellAlignment(int aColumn)
{
    switch (aColumn) {
    case 0:
    case 3: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

Qt::Alignment CaptionAlignment(int aColumn)
{
    return aColumn == 0 || aColumn == 1 || aColumn == 3 ? Qt::Alignment(Qt::AlignCenter)
                                                        : Qt::AlignLeft | Qt::AlignVCenter;
}

// TCellColour::None gives an empty value, so the view keeps its default background.
QVariant CellBackground(TCellColour aColour)
{
    switch (aColour) {
    case TCellColour::Failed: return QColor(QRgb(FailedRowRGB));
    case TCellColour::Ok: return QColor(QRgb(OkCodeCellRGB));
    case TCellColour::Changed: return QColor(QRgb(ChangedCellRGB));
    case TCellColour::None: break;
    }
    return {};
}

}  // namespace

TResultsModel::TResultsModel(TResultsTable& aTable, QObject* aParent)
    : QAbstractTableModel(aParent), FTable(aTable), FShownRows(aTable.RowCount())
{
}

int TResultsModel::rowCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : FShownRows;
}

int TResultsModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : FTable.ColumnCount();
}

QVariant TResultsModel::data(const QModelIndex& aIndex, int aRole) const
{
    const int row = aIndex.row(), column = aIndex.column();
    // The row and column are read before the validity check, but they are used only after it. Rows
    // past the table's current count give an empty value.
    if (!aIndex.isValid() || row >= FTable.RowCount())
        return {};
    switch (aRole) {
    case Qt::DisplayRole:
        // CellQueries is mutable, so this const method can count each display request.
        ++CellQueries;
        return FTable.ShownText(row, column);
    case Qt::ToolTipRole: {
        const QString hint = FTable.Hint(row, column);
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::TextAlignmentRole: return QVariant(CellAlignment(column));
    case Qt::BackgroundRole: return CellBackground(FTable.ShownColour(row, column));
    case Qt::ForegroundRole:
        // The outcome and change colours are light in any theme: their text stays dark.
        if (FTable.ShownColour(row, column) != TCellColour::None)
            return QColor(Qt::black);
        return {};
    default: return {};
    }
}

QVariant TResultsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation != Qt::Horizontal)
        return {};
    if (aRole == Qt::DisplayRole)
        return FTable.ColumnCaption(aSection);
    if (aRole == Qt::TextAlignmentRole)
        return QVariant(CaptionAlignment(aSection));
    return {};
}

bool TResultsModel::BeginRowsUpdate()
{
    // Only the outermost call clears the view's rows; nested calls just raise the depth. Example:
    // Begin, Begin, End, End returns true, false, false, true, and the rows come back on the last
    // End.
    if (FUpdateDepth++ > 0)
        return false;
    if (FShownRows > 0) {
        beginRemoveRows({}, 0, FShownRows - 1);
        FShownRows = 0;
        endRemoveRows();
    }
    return true;
}

bool TResultsModel::EndRowsUpdate()
{
    // An End with no matching Begin returns false and changes nothing.
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return false;
    const int rows = FTable.RowCount();
    if (rows > 0) {
        beginInsertRows({}, 0, rows - 1);
        FShownRows = rows;
        endInsertRows();
    }
    return true;
}

void TResultsModel::EntryChanged(int aNum)
{
    // During a bulk update the view has no rows, so there is nothing to repaint.
    if (InRowsUpdate())
        return;
    const int row = FTable.RowOfNum(aNum);
    // RowOfNum returns a negative row for an entry that is not shown, and rows past FShownRows are
    // not yet known to the view.
    if (row >= 0 && row < FShownRows)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TResultsModel::AllRowsChanged()
{
    if (!InRowsUpdate() && FShownRows > 0)
        emit dataChanged(index(0, 0), index(FShownRows - 1, columnCount() - 1));
}

void TResultsModel::SetResultColumns(const QStringList& aCaptions)
{
    // Existing result columns are removed first, so the new captions replace them rather than
    // being added to them.
    RemoveResultColumns();
    if (aCaptions.isEmpty())
        return;
    // The new columns follow the fixed ones. The table changes between the begin and end calls, as
    // Qt requires.
    beginInsertColumns({}, FixedColumnCount, FixedColumnCount + int(aCaptions.size()) - 1);
    FTable.SetResultColumns(aCaptions);
    endInsertColumns();
}

void TResultsModel::RemoveResultColumns()
{
    const int count = FTable.ColumnCount();
    if (count <= FixedColumnCount)
        return;
    beginRemoveColumns({}, FixedColumnCount, count - 1);
    FTable.RemoveResultColumns();
    endRemoveColumns();
}

void TResultsModel::SortByColumn(int aColumn)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Before sorting, the task Num behind each persistent index is recorded, with -1 for a row the
    // table no longer has.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> nums;
    nums.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        nums.push_back(index.row() < FTable.RowCount() ? FTable.RowTask(index.row())->Num : -1);

    FTable.HeaderClick(aColumn);

    QHash<int, int> rowOfNum;
    rowOfNum.reserve(FTable.RowCount());
    // After sorting, each task Num maps to its new row.
    for (int row = 0; row < FTable.RowCount(); ++row)
        rowOfNum.insert(FTable.RowTask(row)->Num, row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = rowOfNum.value(nums[size_t(i)], -1);
        // A persistent index whose Num was -1 or is no longer found becomes invalid.
        after.append(row >= 0 ? index(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TResultsModel::FixedCaptionsChanged()
{
    // Only the fixed columns' captions depend on the interface language.
    emit headerDataChanged(Qt::Horizontal, 0, FixedColumnCount - 1);
}
