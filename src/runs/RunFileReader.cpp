/*
 * Prepare-and-step helpers shared by run-file readers; any SQLite error becomes one translated
 * Problem.
 */
#include "runs/RunFileReader.h"

#include "core/Translate.h"

#include <sqlite3.h>

bool TRunFileReader::Query(const char* aSql, TSqliteStatement& aStatement)
{
    aStatement = FDb.Prepare(aSql);
    return aStatement.IsValid() || Damaged();
}

bool TRunFileReader::Next(TSqliteStatement& aStatement)
{
    const int rc = aStatement.Step();
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE ends the rows quietly; any other code sets Problem.
    if (rc != SQLITE_DONE)
        Damaged();
    return false;
}

bool TRunFileReader::Damaged()
{
    FProblem = FormatText(Tr("файл повреждён или не дописан (%s)"), {FDb.ErrorText()});
    return false;
}
