#pragma once
// A comparison laid over the grid of its new run: per entry number, the cells
// that differ from the old run with their hints "old → new", found by a hash
// lookup while the grid paints. Value cells are the result columns a restore
// of the new run builds (per rule as many as the most values a page gave).

#include "compare/RunDiff.h"
#include "results/ResultMarks.h"

#include <QString>
#include <memory>
#include <unordered_map>

class TGridMarks : public IResultMarks {
public:
    explicit TGridMarks(const TRunComparison& aComparison);

    bool RowMarked(int aNum) const override;
    QString CellMark(int aNum, int aColumn) const override;
    int MarkedRowCount() const { return int(FRows.size()); }

private:
    using TCells = std::unordered_map<int, QString>;  // grid column -> hint
    void Add(int aNum, int aColumn, const QString& aHint);

    std::unordered_map<int, TCells> FRows;
};

// "old → new".
QString ChangeHint(const QString& aOld, const QString& aNew);
