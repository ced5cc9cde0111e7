#pragma once
// Marks laid over the results grid, asked per cell while the grid paints: a
// comparison of the grid's run with another run marks what changed.

#include <QString>

class IResultMarks {
public:
    virtual ~IResultMarks() = default;
    // Whether the row of entry aNum has anything marked.
    virtual bool RowMarked(int aNum) const = 0;
    // The hint of a marked cell of that row ("old → new"); empty when the cell is not marked.
    virtual QString CellMark(int aNum, int aColumn) const = 0;
};
