#pragma once
// What every reader of a run file does with its statements: prepare, step,
// and on an SQLite error keep the one reason a refused file is shown with.

#include "runs/SqliteDb.h"

#include <QString>

class TRunFileReader {
public:
    explicit TRunFileReader(TSqliteDb& aDb) : FDb(aDb) {}
    QString Problem() const { return FProblem; }

protected:
    // False with FProblem set when the statement cannot be prepared.
    bool Query(const char* aSql, TSqliteStatement& aStatement);
    // Steps to the next row; false at the end, and on an error with FProblem set.
    bool Next(TSqliteStatement& aStatement);
    bool Damaged();

    TSqliteDb& FDb;
    QString FProblem;
};
