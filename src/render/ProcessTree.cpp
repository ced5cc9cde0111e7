#include "render/ProcessTree.h"

#include <QDir>
#include <QFile>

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
    qint64 total = 0;
    for (const pid_t pid : ProcessTreePids(aMark)) {
        // The browser's processes share much of their memory: each is counted
        // with its proportional share (Pss), so shared pages count once.
        const QByteArray rollup = ReadProcFile(pid, "smaps_rollup");
        if (const qsizetype at = rollup.indexOf("\nPss:"); at >= 0) {
            const qsizetype end = rollup.indexOf('\n', at + 1);
            total += rollup.mid(at + 5, end - at - 5).simplified().split(' ').value(0).toLongLong() * 1024;
            continue;
        }
        const QList<QByteArray> fields = ReadProcFile(pid, "statm").split(' ');
        if (fields.size() > 1)
            total += fields[1].toLongLong() * pageSize;
    }
    return total;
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
