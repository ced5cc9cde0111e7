#pragma once
// One Node.js process that runs the query script (js/entry.js), and the frames
// between it and the thread that owns it. Internal to the XQuery engine.
//
// The process dies with the thread that started it (a parent-death signal), so
// a helper that is killed takes its worker along. Its processor time and
// resident memory are readable while it runs, so the caller can hold it to the
// same bounds as its own work.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace xq::xquery {

struct ScriptAnswer {
    char kind = 0;  // 'K' done, 'F' failed (the payload is the message)
    std::string payload;
};

class ScriptWorker {
public:
    // Starts the process, which loads the script meanwhile: the first call waits
    // for it. Null with the reason in *error when it cannot start; *missing then
    // tells that no Node.js program was found.
    static std::unique_ptr<ScriptWorker> Start(std::size_t heapLimitBytes, std::string* error, bool* missing);
    ~ScriptWorker();  // kills the process and reaps it
    ScriptWorker(const ScriptWorker&) = delete;
    ScriptWorker& operator=(const ScriptWorker&) = delete;

    enum class Result { Answered, Stopped, Ended };
    // Waits until the script has loaded (at once when it has). keepWaiting is
    // asked at least every kCheckMs; when it says no, the process is killed (Stopped).
    Result WaitReady(const std::function<bool()>& keepWaiting);
    bool Ready() const { return ready_; }
    // Sends one request and waits for its answer, asking keepWaiting as above.
    Result Call(char kind, const std::string& payload, ScriptAnswer& answer, const std::function<bool()>& keepWaiting);

    pid_t Pid() const { return pid_; }
    // All its threads so far; after its end, the last time read.
    std::chrono::nanoseconds ProcessorTime();
    std::size_t ResidentBytes() const;
    // After Ended: how the process ended, with the last lines it wrote on its
    // error output.
    std::string EndReason();

    static constexpr int kCheckMs = 10;

private:
    ScriptWorker(pid_t pid, int channel, int errors);
    // Sends the request (when given) and waits for a frame other than the hello.
    Result Exchange(const std::string* request, ScriptAnswer& answer, const std::function<bool()>& keepWaiting);
    bool TakeFrame(ScriptAnswer& answer, bool& malformed);
    void DrainErrors();
    void Kill();
    bool Reap(int waitMs);

    pid_t pid_;
    int channel_;
    int errors_;
    clockid_t clock_;
    bool hasClock_ = false;
    std::chrono::nanoseconds lastTime_{0};
    bool ready_ = false;  // its hello arrived
    bool reaped_ = false;
    int status_ = 0;
    std::string input_;
    std::string errorText_;
};

// The Node.js program: $TOLLMARSH_NODE when set, else node or nodejs on the
// PATH; empty when there is none.
std::string ScriptRuntimeProgram();
// The query script, installed beside the executable.
std::string ScriptPath();

}  // namespace xq::xquery
