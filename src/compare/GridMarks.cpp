#include "compare/GridMarks.h"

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
    for (size_t r = 0; r + 1 < firstColumn.size(); ++r)
        firstColumn[r + 1] = firstColumn[r] + aComparison.NewColumnCounts[r];

    for (const TUrlChange& url : aComparison.Urls) {
        if (url.GridNum == 0)
            continue;  // not in the grid
        if (url.OldNum == 0)
            Add(url.GridNum, fcURL, Tr("нет в сравниваемой проверке"));
        if (url.StatusChanged)
            Add(url.GridNum, fcResponseCode, ChangeHint(url.OldStatus, url.NewStatus));
        for (const TValueChange& value : url.Values) {
            const bool hasCell = value.NewRule >= 0
                                 && value.Position < aComparison.NewColumnCounts[size_t(value.NewRule)];
            const int column = hasCell ? firstColumn[size_t(value.NewRule)] + value.Position : fcResultCount;
            const QString hint = hasCell ? ChangeHint(value.Old, value.New)
                                         : value.Rule + QStringLiteral(": ") + ChangeHint(value.Old, value.New);
            Add(url.GridNum, column, hint);
        }
    }
}

void TGridMarks::Add(int aNum, int aColumn, const QString& aHint)
{
    QString& hint = FRows[aNum][aColumn];
    hint = hint.isEmpty() ? aHint : hint + QLatin1Char('\n') + aHint;
}

bool TGridMarks::RowMarked(int aNum) const
{
    return FRows.count(aNum) != 0;
}

QString TGridMarks::CellMark(int aNum, int aColumn) const
{
    const auto row = FRows.find(aNum);
    if (row == FRows.end())
        return QString();
    const auto cell = row->second.find(aColumn);
    return cell == row->second.end() ? QString() : cell->second;
}
