#pragma once
// Marks laid over the results grid, asked per cell while the grid paints: a
// comparison of the grid's run with another run marks what changed.

#include <QString>

class TURLTaskInfo;

class IResultMarks {
public:
    virtual ~IResultMarks() = default;
    // Whether the row of that entry has anything marked.
    virtual bool RowMarked(const TURLTaskInfo& aEntry) const = 0;
    // The hint of a marked cell of that row ("old → new"); empty when the cell is not marked.
    virtual QString CellMark(const TURLTaskInfo& aEntry, int aColumn) const = 0;
};
