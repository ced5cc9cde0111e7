#pragma once
// Whether a file is a run file this program can read, judged from its header
// before SQLite touches it, so that another program's file, a cut-off file or
// one of a newer format is refused with a reason and left exactly as it is.

#include <QString>

// Empty when the file looks like a readable run file; otherwise the reason,
// translated, without the file's name.
QString RunFileHeaderProblem(const QString& aFileName);
