#pragma once
// The folder "runs" beside the executable: one file per run, named by the
// time the run started ("run-20261213-114944-123.sqlite"), so that the names
// sort in the order of the runs.

#include "core/Clock.h"

#include <QString>

inline constexpr const char* RunFolderName = "runs";

// aExeDir with its trailing separator; gives the folder without one.
QString RunFolderPath(const QString& aExeDir);
// A name for a run started at aTime that no file in aFolder has yet.
QString NewRunFileName(const QString& aFolder, TDateTime aTime);
// The newest run file of the folder; empty when there is none.
QString LatestRunFile(const QString& aFolder);
