/*
 * Lays a run comparison over the new run's grid. The constructor walks the changed URLs once and,
 * through Add, files each hint under the URL's grid number and its grid column. RowMarked and
 * CellMark only look these hints up through RowOf, so painting does no comparing.
 */
#include "compare/GridMarks.h"

#include "core/RunModel.h"
#include "core/Translate.h"
#include "results/ResultsTable.h"

#include <vector>

QString ChangeHint(const QString& aOld, const QString& aNew)
{
    return aOld + QStringLiteral(" → ") + aNew;
}

TGridMarks::TGridMarks(const TRunComparison& aComparison)
{
    // The first result column of every rule of the new run.
    std::vector<int> firstColumn(aComparison.NewColumnCounts.size() + 1, FixedColumnCount);
    // Prefix sums of the column counts: with FixedColumnCount F and counts {2, 3}, firstColumn
    // becomes {F, F+2, F+5}.
    for (size_t r = 0; r + 1 < firstColumn.size(); ++r)
        firstColumn[r + 1] = firstColumn[r] + aComparison.NewColumnCounts[r];

    for (const TUrlChange& url : aComparison.Urls) {
        if (url.GridNum == 0)
            continue;  // not in the grid
        if (url.OldNum == 0)
            Add(url, fcURL, Tr("нет в сравниваемой проверке"));
        if (url.StatusChanged)
            Add(url, fcResponseCode, ChangeHint(url.OldStatus, url.NewStatus));
        for (const TValueChange& value : url.Values) {
            // A value gets its own cell only when its rule exists in the new run and its index is
            // below that rule's column count; an old-only rule, or a removed value at index 3 of a
            // rule with 3 columns, goes to fcResultCount with the rule's name in front.
            const bool hasCell = value.NewRule >= 0
                                 && value.Position < aComparison.NewColumnCounts[size_t(value.NewRule)];
            const int column = hasCell ? firstColumn[size_t(value.NewRule)] + value.Position : fcResultCount;
            const QString hint = hasCell ? ChangeHint(value.Old, value.New)
                                         : value.Rule + QStringLiteral(": ") + ChangeHint(value.Old, value.New);
            Add(url, column, hint);
        }
    }
}

void TGridMarks::Add(const TUrlChange& aChange, int aColumn, const QString& aHint)
{
    TRow& row = FRows[aChange.GridNum];
    row.URL = aChange.URL;
    QString& hint = row.Cells[aColumn];
    // Several changes in one cell are joined, one per line.
    hint = hint.isEmpty() ? aHint : hint + QLatin1Char('\n') + aHint;
}

const TGridMarks::TRow* TGridMarks::RowOf(const TURLTaskInfo& aEntry) const
{
    const auto row = FRows.find(aEntry.Num);
    // A matching number is not enough: the entry must also show the same URL.
    return row != FRows.end() && row->second.URL == aEntry.URL ? &row->second : nullptr;
}

bool TGridMarks::RowMarked(const TURLTaskInfo& aEntry) const
{
    return RowOf(aEntry) != nullptr;
}

QString TGridMarks::CellMark(const TURLTaskInfo& aEntry, int aColumn) const
{
    const TRow* row = RowOf(aEntry);
    if (!row)
        return QString();
    const auto cell = row->Cells.find(aColumn);
    return cell == row->Cells.end() ? QString() : cell->second;
}
