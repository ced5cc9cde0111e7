/*
 * Starts an analysis helper joined to the program by a Unix socket pair, with the helper's end on
 * descriptor 3, and tracks it until it is reaped. After Start, the object adds up memory and
 * processor time over the helper and the workers reported through AddWorker. End, Kill,
 * EndDescription and the destructor all end with a reaped child, whose wait status EndDescription
 * and EndedOutOfMemory then read. FReaped stops any use of the pid after reaping, when the number
 * may belong to another process.
 */
#include "sandbox/AnalysisHelper.h"

#include "core/OwnGroupSpawn.h"
#include "core/Translate.h"
#include "sandbox/HelperLimits.h"
#include "xmlquery/ProcessUsage.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The helper finds its socket here.
constexpr int kHelperSocketFd = 3;

QString ErrnoText(int aErrno)
{
    return QString::fromLocal8Bit(std::strerror(aErrno));
}

}  // namespace

TAnalysisHelper::TAnalysisHelper(pid_t aPid, int aFd) : FPid(aPid), FFd(aFd), FConnection(aFd, kMaxOutcomeFrameBytes)
{
    // Without a readable clock, ProcessorTime counts only the workers.
    FHasClock = xq::ProcessProcessorClock(FPid, FClock);
}

std::unique_ptr<TAnalysisHelper> TAnalysisHelper::Start(const QString& aProgram, qint64 aDataBytes, QString& aError)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        aError = ErrnoText(errno);
        return nullptr;
    }
    // The child's end must not already sit on the number it is moved to.
    const int childEnd = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, kHelperSocketFd + 1);
    ::close(sockets[1]);
    if (childEnd < 0) {
        aError = ErrnoText(errno);
        ::close(sockets[0]);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper gets /dev/null as input and a copy of standard error as standard output. The
    // socket goes to 3, and closefrom shuts every descriptor above 3.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd, kHelperSocketFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kHelperSocketFd + 1);

    // A group of its own: Ctrl+C in a terminal reaches the program, which
    // cancels, and never the helper, whose death would read as a crash.
    const TOwnGroupSpawn attributes;

    const QByteArray program = QFile::encodeName(aProgram);
    const QByteArray socketArg = QByteArray::number(kHelperSocketFd);
    const QByteArray dataArg = QByteArray::number(aDataBytes);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--socket"),
                    const_cast<char*>(socketArg.constData()), const_cast<char*>("--data-limit"),
                    const_cast<char*>(dataArg.constData()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    const int error = ::posix_spawn(&pid, program.constData(), &actions, attributes.Attributes(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (error != 0) {
        aError = QStringLiteral("%1: %2").arg(aProgram, ErrnoText(error));
        ::close(sockets[0]);
        return nullptr;
    }
    return std::unique_ptr<TAnalysisHelper>(new TAnalysisHelper(pid, sockets[0]));
}

TAnalysisHelper::~TAnalysisHelper()
{
    Kill();
    ::close(FFd);
}

void TAnalysisHelper::AddWorker(pid_t aPid)
{
    TWorker worker;
    worker.Pid = aPid;
    if (!xq::ProcessProcessorClock(aPid, worker.Clock))
        worker.Gone = true;
    FWorkers.push_back(worker);
}

bool TAnalysisHelper::IsWorker(TWorker& aWorker) const
{
    // Once the helper is reaped, or the pid's parent is no longer the helper, the worker stays
    // marked gone.
    if (!aWorker.Gone && (FReaped || xq::ParentOf(aWorker.Pid) != FPid))
        aWorker.Gone = true;
    return !aWorker.Gone;
}

qint64 TAnalysisHelper::ResidentBytes() const
{
    // A reaped helper, or a size the system cannot report, gives 0 here and so -1.
    const std::size_t own = FReaped ? 0 : xq::ResidentBytesOf(FPid);
    if (own == 0)
        return -1;
    qint64 total = qint64(own);
    for (TWorker worker : FWorkers)
        if (IsWorker(worker))
            total += qint64(xq::ResidentBytesOf(worker.Pid));
    return total;
}

std::chrono::nanoseconds TAnalysisHelper::ProcessorTime()
{
    // max keeps the time from going backwards; once the helper is reaped, FLastTime keeps its last
    // reading.
    if (FHasClock && !FReaped)
        FLastTime = std::max(FLastTime, xq::ProcessorTime(FClock));
    std::chrono::nanoseconds live{0};
    for (TWorker& worker : FWorkers) {
        if (IsWorker(worker)) {
            worker.LastTime = std::max(worker.LastTime, xq::ProcessorTime(worker.Clock));
            live += worker.LastTime;
        } else {
            // A worker that has ended moves its last reading into FEndedWorkersTime and is erased
            // below, so it is counted once. A worker last read at 30 ms adds 30 ms to the ended
            // total.
            FEndedWorkersTime += worker.LastTime;
        }
    }
    std::erase_if(FWorkers, [](const TWorker& aWorker) { return aWorker.Gone; });
    return FLastTime + FEndedWorkersTime + live;
}

bool TAnalysisHelper::Reap(int aWaitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(aWaitMs);
    while (!FReaped) {
        // Polls every 2 ms until the deadline. An error other than EINTR, such as ECHILD, also
        // counts as reaped, and FStatus then keeps its earlier value.
        const pid_t done = ::waitpid(FPid, &FStatus, WNOHANG);
        if (done == FPid || (done < 0 && errno != EINTR)) {
            FReaped = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return FReaped;
}

void TAnalysisHelper::Kill()
{
    if (FReaped)
        return;
    // The workers would die with the helper anyway (their parent-death
    // signal); killed first, they go at once.
    for (TWorker& worker : FWorkers)
        if (IsWorker(worker))
            ::kill(worker.Pid, SIGKILL);
    ::kill(FPid, SIGKILL);
    // A blocking wait, repeated only when a signal interrupts it.
    while (::waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
    }
    FReaped = true;
}

void TAnalysisHelper::End(int aWaitMs)
{
    ::shutdown(FFd, SHUT_WR);
    if (!Reap(aWaitMs))
        Kill();
}

QString TAnalysisHelper::EndDescription()
{
    // Waits one second before it treats the helper as hung.
    if (!Reap(1000)) {
        Kill();
        return Tr("the analysis helper stopped answering");
    }
    if (WIFSIGNALED(FStatus)) {
        const int signal = WTERMSIG(FStatus);
        return Tr("the analysis helper crashed with signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)));
    }
    if (WIFEXITED(FStatus))
        return Tr("the analysis helper ended with exit code %1").arg(WEXITSTATUS(FStatus));
    return Tr("the analysis helper ended");
}

bool TAnalysisHelper::EndedOutOfMemory() const
{
    // Only an exit with kHelperOutOfMemoryExitCode counts, never a signal.
    return FReaped && WIFEXITED(FStatus) && WEXITSTATUS(FStatus) == kHelperOutOfMemoryExitCode;
}
