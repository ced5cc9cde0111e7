#pragma once
// One headless browser process with its debugging pipe, a profile folder of its
// own (removed when it ends) and a watchdog that holds its whole process tree
// to a memory limit. Stopping it closes the browser politely, then kills
// whatever of its tree is left.

#include "render/DevToolsPipe.h"
#include "render/ProcessTree.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct TBrowserStart {
    QString Program;        // the browser's executable
    qint64 MemoryLimitBytes = 0;  // resident memory of the whole tree; 0: none
    int StartTimeoutMs = 20000;
    const std::atomic<bool>* Cancel = nullptr;  // set: the start is given up
};

// The browser's executable: "chromium" on PATH; empty when there is none.
QString FindBrowserProgram();

class TBrowserProcess {
public:
    // Starts the browser and waits for its first answer; none with aError
    // (English) when it could not be started.
    static std::unique_ptr<TBrowserProcess> Start(const TBrowserStart& aStart, QString& aError);
    ~TBrowserProcess();  // Stop()
    TBrowserProcess(const TBrowserProcess&) = delete;
    TBrowserProcess& operator=(const TBrowserProcess&) = delete;

    TDevToolsPipe& Pipe() { return *FPipe; }
    // The tree went over its memory limit and was killed.
    bool OverMemoryLimit() const { return FOverMemory.load(); }
    // True when the browser's own sandbox is off (it runs as root).
    bool NoSandbox() const { return FNoSandbox; }
    pid_t Pid() const { return FMark.Group; }
    const TProcessTreeMark& Mark() const { return FMark; }

    // Answers every pending command with "cancelled", asks the browser to
    // close, and kills its tree after aGraceMs. Harmless twice, and from
    // another thread while pages use the pipe (it stays until destruction).
    void Stop(int aGraceMs = 300);

private:
    TBrowserProcess() = default;
    void Watch();
    void Reap(int aWaitMs);

    std::unique_ptr<QTemporaryDir> FProfile;
    TProcessTreeMark FMark;
    qint64 FMemoryLimit = 0;
    bool FNoSandbox = false;
    std::unique_ptr<TDevToolsPipe> FPipe;
    std::atomic<bool> FOverMemory{false};
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FReaped{false};
    std::mutex FStopMutex;
    std::condition_variable FStopSignal;
    std::thread FWatchdog;
};
