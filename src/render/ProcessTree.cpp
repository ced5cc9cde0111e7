#include "render/ProcessTree.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

QByteArray ReadProcFile(pid_t aPid, const char* aName)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(aPid).arg(QLatin1String(aName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Field 5 of /proc/PID/stat (after the name in parentheses, which may hold blanks); a zombie counts as gone.
bool InGroup(pid_t aPid, pid_t aGroup, bool& bZombie)
{
    const QByteArray stat = ReadProcFile(aPid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3)
        return false;
    bZombie = fields[0] == "Z";
    return fields[2].toLongLong() == aGroup;
}

}  // namespace

std::vector<pid_t> ProcessTreePids(const TProcessTreeMark& aMark)
{
    std::vector<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (!number || pid == ::getpid())
            continue;
        bool zombie = false;
        const bool member = InGroup(pid, aMark.Group, zombie);
        if (zombie)
            continue;
        if (member || (!aMark.Folder.isEmpty() && ReadProcFile(pid, "cmdline").contains(aMark.Folder)))
            pids.push_back(pid);
    }
    return pids;
}

qint64 ProcessTreeResidentBytes(const TProcessTreeMark& aMark)
{
    static const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    // The browser's processes share much of their memory (the same program,
    // shared memory between them): each counts its resident pages that are not
    // shared, and the shared ones count once, as the largest share of one
    // process. The exact proportional shares (smaps_rollup) cost about 50 ms of
    // processor time per look at a busy tree, too much for a watchdog.
    qint64 own = 0, shared = 0;
    for (const pid_t pid : ProcessTreePids(aMark)) {
        const QList<QByteArray> fields = ReadProcFile(pid, "statm").split(' ');
        if (fields.size() < 3)
            continue;
        const qint64 resident = fields[1].toLongLong(), sharedPages = fields[2].toLongLong();
        own += std::max<qint64>(0, resident - sharedPages);
        shared = std::max(shared, sharedPages);
    }
    return (own + shared) * pageSize;
}

bool KillProcessTree(const TProcessTreeMark& aMark, int aWaitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(aWaitMs);
    for (;;) {
        if (aMark.Group > 0)
            ::kill(-aMark.Group, SIGKILL);
        const std::vector<pid_t> left = ProcessTreePids(aMark);
        if (left.empty())
            return true;
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
