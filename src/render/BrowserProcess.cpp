/*
 * Starts a headless browser that talks over two pipes and supervises it. Its temporary profile
 * folder also serves as its home and temporary folder. Start spawns the browser in a process group
 * of its own, wraps the parent's pipe ends in a TDevToolsPipe, and starts the Watch thread. It
 * then waits for an answer to Browser.getVersion before handing the object out. The watchdog and
 * Stop share FStopMutex, FStopSignal and FStopping. Stop wakes and joins the watchdog before it
 * closes the pipe, then reaps the child and kills whatever is left of the tree.
 */
#include "render/BrowserProcess.h"

#include "core/OwnGroupSpawn.h"

#include <QByteArrayList>
#include <QDir>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How often the watchdog adds up the tree's memory.
constexpr int kWatchStepMs = 200;

QByteArrayList BrowserArguments(const QString& aProgram, const QString& aProfile, bool bNoSandbox)
{
    // With --remote-debugging-pipe the browser reads commands on descriptor 3 and writes answers
    // on descriptor 4; Start sets up those numbers with dup2. The closing about:blank opens an
    // empty first page.
    QByteArrayList args{aProgram.toLocal8Bit(),
                        "--headless=new",
                        "--remote-debugging-pipe",
                        "--disable-gpu",
                        "--disable-background-networking",
                        "--disable-component-update",
                        "--disable-sync",
                        "--disable-default-apps",
                        "--disable-extensions",
                        "--disable-crash-reporter",
                        "--disable-breakpad",
                        "--no-first-run",
                        "--no-default-browser-check",
                        "--mute-audio",
                        "--hide-scrollbars",
                        "--password-store=basic",
                        "--use-mock-keychain",
                        "--user-data-dir=" + aProfile.toLocal8Bit()};
    if (bNoSandbox)
        args << "--no-sandbox";
    args << "about:blank";
    return args;
}

// The environment of the browser: its home and its temporary folder are the
// profile folder, so that nothing it writes (its crash handler's database,
// its temporary folders) lands outside it and outlives it.
QByteArrayList BrowserEnvironment(const QString& aProfile)
{
    QByteArrayList env;
    // Every inherited variable is kept except the four that are replaced below, so each of them
    // appears only once.
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (entry.startsWith("HOME=") || entry.startsWith("XDG_CONFIG_HOME=") || entry.startsWith("XDG_CACHE_HOME=")
            || entry.startsWith("TMPDIR="))
            continue;
        env << entry;
    }
    const QByteArray folder = aProfile.toLocal8Bit();
    env << "HOME=" + folder << "XDG_CONFIG_HOME=" + folder + "/config" << "XDG_CACHE_HOME=" + folder + "/cache"
        << "TMPDIR=" + folder;
    return env;
}

// The pointers point into aList's own buffers, so aList must outlive the vector and stay
// unchanged. The trailing null ends the list, as posix_spawn requires.
std::vector<char*> Pointers(QByteArrayList& aList)
{
    std::vector<char*> pointers;
    for (QByteArray& item : aList)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

QString FindBrowserProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

std::unique_ptr<TBrowserProcess> TBrowserProcess::Start(const TBrowserStart& aStart, QString& aError)
{
    std::unique_ptr<TBrowserProcess> browser(new TBrowserProcess());
    // QTemporaryDir removes the folder when FProfile is destroyed. FProfile is the first member
    // declared, so it goes last, after the destructor's Stop has ended the tree.
    browser->FProfile = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tollmarsh-browser-XXXXXX"));
    if (!browser->FProfile->isValid()) {
        aError = QStringLiteral("no profile folder: %1").arg(browser->FProfile->errorString());
        return nullptr;
    }
    const QString profile = browser->FProfile->path();
    browser->FMark.Folder = profile.toLocal8Bit();
    browser->FMemoryLimit = aStart.MemoryLimitBytes;
    // The browser refuses to run as root with its sandbox on.
    browser->FNoSandbox = ::geteuid() == 0;

    int commands[2], answers[2];  // [0] read end, [1] write end
    // O_CLOEXEC keeps the parent's ends of both pipes out of the browser. The dup2 actions give
    // the child copies on 3 and 4, and dup2 clears that flag on the copies.
    if (::pipe2(commands, O_CLOEXEC) != 0) {
        aError = QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        aError = QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(commands[0]);
        ::close(commands[1]);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The browser's standard streams go to /dev/null, so its output never mixes with the
    // program's.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 4);
    // Every inherited descriptor from 5 up is closed, so the child holds only its three streams
    // and its two pipe ends.
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
    // A group of its own: a terminal's Ctrl+C reaches only the program, and the tree can be killed at once.
    const TOwnGroupSpawn attributes;

    QByteArrayList args = BrowserArguments(aStart.Program, profile, browser->FNoSandbox);
    QByteArrayList env = BrowserEnvironment(profile);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    pid_t pid = 0;
    const QByteArray program = aStart.Program.toLocal8Bit();
    const int error = ::posix_spawn(&pid, program.constData(), &actions, attributes.Attributes(), argv.data(), envp.data());
    // The parent closes the child's pipe ends right after the spawn. While the parent still held a
    // write end of the answers pipe, the browser's exit would never give the reader end-of-file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(commands[0]);
    ::close(answers[1]);
    if (error != 0) {
        ::close(commands[1]);
        ::close(answers[0]);
        aError = QStringLiteral("%1 could not be started: %2").arg(aStart.Program, QString::fromLocal8Bit(strerror(error)));
        return nullptr;
    }
    browser->FMark.Group = pid;
    browser->FPipe = std::make_unique<TDevToolsPipe>(commands[1], answers[0]);
    // The watchdog starts before the first call, so a browser that passes the memory limit while
    // starting is already caught. raw stays valid because Stop, called from the destructor, joins
    // the thread before the object goes.
    browser->FWatchdog = std::thread([raw = browser.get()] { raw->Watch(); });

    const TDevToolsReply version = browser->FPipe->Call(
        QStringLiteral("Browser.getVersion"), {}, {},
        std::chrono::steady_clock::now() + std::chrono::milliseconds(aStart.StartTimeoutMs), aStart.Cancel);
    if (!version.Ok) {
        aError = QStringLiteral("%1 did not answer: %2").arg(aStart.Program, version.Error);
        return nullptr;  // the destructor kills what was started
    }
    return browser;
}

TBrowserProcess::~TBrowserProcess()
{
    Stop();
    FPipe.reset();
}

void TBrowserProcess::Watch()
{
    std::unique_lock lock(FStopMutex);
    while (!FStopping.load()) {
        FStopSignal.wait_for(lock, std::chrono::milliseconds(kWatchStepMs));
        if (FStopping.load())
            break;
        // Going over the limit closes the pipe first, so every waiting call returns at once with
        // the reason "memory limit"; only then is the tree killed and the watch ended.
        if (FMemoryLimit > 0 && ProcessTreeResidentBytes(FMark) > FMemoryLimit) {
            FOverMemory = true;
            FPipe->Close(QStringLiteral("memory limit"));
            KillProcessTree(FMark, 1000);
            break;
        }
        // A pipe that closed because the browser ended ends the watch; reaping is left to Stop.
        if (FPipe->Closed())
            break;
    }
}

void TBrowserProcess::Reap(int aWaitMs)
{
    if (FReaped || FMark.Group <= 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(aWaitMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(FMark.Group, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for. It counts as reaped, so later
        // calls return at once.
        if (done == FMark.Group || (done < 0 && errno == ECHILD)) {
            FReaped = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TBrowserProcess::Stop(int aGraceMs)
{
    if (FMark.Group <= 0)
        return;
    {
        std::lock_guard lock(FStopMutex);
        // A repeated call returns early only once the child has been reaped. Otherwise it runs the
        // close, kill and reap steps again.
        if (FStopping.exchange(true) && FReaped)
            return;
    }
    FStopSignal.notify_all();
    if (FWatchdog.joinable())
        FWatchdog.join();
    if (FPipe) {
        // Asked first, while the channel still takes commands; then every
        // call still waiting is answered.
        FPipe->Post(QStringLiteral("Browser.close"), {}, {});
        FPipe->Close(QStringLiteral("cancelled"));
    }
    // The browser gets aGraceMs to exit after Browser.close. KillProcessTree runs either way for
    // whatever of the marked tree remains, and the second Reap collects the child it killed.
    Reap(aGraceMs);
    KillProcessTree(FMark, 2000);
    Reap(1000);
}
