#pragma once
// The processes of one browser: those in its process group, and those that
// left the group (its crash handler) but carry its profile folder on their
// command line. Found by reading /proc.

#include <QString>
#include <QtGlobal>

#include <sys/types.h>
#include <vector>

struct TProcessTreeMark {
    pid_t Group = 0;       // the browser's own process id, which is its group
    QByteArray Folder;     // the profile folder's path
};

std::vector<pid_t> ProcessTreePids(const TProcessTreeMark& aMark);
// Resident memory of all of them together, their shared pages counted once
// (an estimate from /proc/PID/statm, cheap enough to look often).
qint64 ProcessTreeResidentBytes(const TProcessTreeMark& aMark);
// SIGKILL to every one until none is left, or aWaitMs passed; true when none is left.
bool KillProcessTree(const TProcessTreeMark& aMark, int aWaitMs);
