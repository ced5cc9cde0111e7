#pragma once
// A comparison laid over the grid of its new run: per entry number, the cells
// that differ from the old run with their hints "old → new", found by a hash
// lookup while the grid paints. Value cells are the result columns a restore
// of the new run builds (per rule as many as the most values a page gave). A
// row is marked only while it shows the address the change is about, so a grid
// numbered otherwise than the file never shows another URL's change.

#include "compare/RunDiff.h"
#include "results/ResultMarks.h"

#include <QString>
#include <memory>
#include <unordered_map>

class TGridMarks : public IResultMarks {
public:
    explicit TGridMarks(const TRunComparison& aComparison);

    bool RowMarked(const TURLTaskInfo& aEntry) const override;
    QString CellMark(const TURLTaskInfo& aEntry, int aColumn) const override;
    int MarkedRowCount() const { return int(FRows.size()); }

private:
    struct TRow {
        QString URL;
        std::unordered_map<int, QString> Cells;  // grid column -> hint
    };
    void Add(const TUrlChange& aChange, int aColumn, const QString& aHint);
    const TRow* RowOf(const TURLTaskInfo& aEntry) const;

    std::unordered_map<int, TRow> FRows;
};

// "old → new".
QString ChangeHint(const QString& aOld, const QString& aNew);
