/*
 * Starts a Node.js worker process and exchanges length-prefixed frames with it over a socket that
 * the child sees on descriptor 3, while its standard error goes to a pipe. Start finds the program
 * and the script, prepares everything before fork, caps the child's data segment and wraps the
 * parent's ends in a ScriptWorker that never blocks on them. Call frames a request, and Exchange
 * polls both descriptors until an answer frame arrives, the channel closes or keepWaiting says
 * stop. The first 'H' frame marks the worker ready. Kill, Reap and EndReason take the process down
 * and say how it ended.
 */
#include "xmlquery/xquery/ScriptWorker.h"

#include "xmlquery/ProcessUsage.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace xq::xquery {

namespace {

// Data the runtime itself needs beside the script heap (its own start takes
// about 50 MB).
constexpr rlim_t kRuntimeDataBytes = rlim_t(256) << 20;

// The child dup2s its channel end onto this number, just after the three standard descriptors.
constexpr int kChannelFd = 3;  // the script reads and answers here
// A frame is one kind byte, then the payload length in 4 little-endian bytes: a 'K' frame of 300
// bytes starts 'K', 0x2C, 0x01, 0, 0.
constexpr std::size_t kHeaderBytes = 5;
// A frame that declares more than 1 GiB counts as malformed, and Exchange then kills the worker.
constexpr std::size_t kMaxAnswerBytes = std::size_t(1) << 30;
// errorText_ may grow to twice this before it is cut back to its last 4096 bytes, so trimming
// happens in batches rather than on each read.
constexpr std::size_t kErrorTextKept = 4096;

const char* const kScriptName = "tollmarsh-xquery.js";

// Only regular files this process may execute qualify, so a directory named node in a PATH folder
// is skipped.
bool IsExecutable(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An empty PATH entry means the current folder: "/a::/b" tries /a, then ".", then /b. The <= bound
// lets a trailing colon give a final empty entry.
std::string FindOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (IsExecutable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// A descriptor of the child's that is not on any number it is moved to.
int AboveStandardNumbers(int fd)
{
    // A minimum of 10 keeps the result clear of 0–3, so the child's dup2 calls onto those numbers
    // cannot overwrite the other end it still needs. On failure this returns -1, and the child
    // then exits with 127.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

void SetNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

}  // namespace

// A non-empty TOLLMARSH_NODE decides alone: if it is not executable, the result is empty and PATH
// is not searched.
std::string ScriptRuntimeProgram()
{
    if (const char* chosen = std::getenv("TOLLMARSH_NODE"); chosen && *chosen)
        return IsExecutable(chosen) ? std::string(chosen) : std::string();
    std::string found = FindOnPath("node");
    if (found.empty()) found = FindOnPath("nodejs");
    return found;
}

std::string ScriptPath()
{
    // readlink does not terminate the text, so the length it returns is used. The path keeps its
    // folder and trailing slash: /opt/x/bin/tool gives /opt/x/bin/tollmarsh-xquery.js.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return kScriptName;
    std::string path(self, std::size_t(length));
    path.erase(path.rfind('/') + 1);
    return path + kScriptName;
}

std::unique_ptr<ScriptWorker> ScriptWorker::Start(std::size_t heapLimitBytes, std::string* error, bool* missing)
{
    *missing = false;
    const std::string program = ScriptRuntimeProgram();
    if (program.empty()) {
        *missing = true;
        *error = "XQuery and XPath 3.1 need Node.js, and neither node nor nodejs was found on the PATH "
                 "(install the package nodejs, or name the program in TOLLMARSH_NODE)";
        return nullptr;
    }
    const std::string script = ScriptPath();
    if (::access(script.c_str(), R_OK) != 0) {
        *error = "the XQuery engine's script is missing: " + script;
        return nullptr;
    }

    int channel[2];
    // Close-on-exec keeps both ends out of programs that other threads start. dup2 in the child
    // clears the flag on the numbers it copies to.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        *error = ErrnoText("socketpair");
        return nullptr;
    }
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        *error = ErrnoText("pipe");
        ::close(channel[0]);
        ::close(channel[1]);
        return nullptr;
    }
    // From here on the child's ends sit at descriptor 10 or above.
    const int childChannel = AboveStandardNumbers(channel[1]);
    const int childErrors = AboveStandardNumbers(errors[1]);

    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    const std::string heapFlag = "--max-old-space-size=" + std::to_string(std::max<std::size_t>(heapLimitBytes >> 20, 64));
    // One thread: no compiler or collector threads beside it, so a worker uses
    // one core and less processor time in all (the evaluation waits for it
    // anyway); the baseline compiler at once, as the script's functions are
    // called thousands of times a page.
    std::vector<std::string> args = {program, heapFlag, "--single-threaded", "--always-sparkplug", "--no-warnings", script};
    // argv points into the strings of args, which must stay alive until execve. The heap flag is
    // heapLimitBytes in MB with a floor of 64, so 30 MB gives 64.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Options meant for the user's own scripts have no place in ours.
    std::vector<char*> envp;
    // envp shares the environ strings and only drops NODE_OPTIONS.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "NODE_OPTIONS=", 13) != 0) envp.push_back(*entry);
    envp.push_back(nullptr);
    // Recorded before fork so that the child can tell whether it was reparented.
    const pid_t parent = ::getpid();
    // The heap plus 256 MB: a 512 MB heap gives a 768 MB data limit.
    const rlim_t dataLimit = rlim_t(heapLimitBytes) + kRuntimeDataBytes;

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The worker ends with the thread that started it, even if that thread
        // is killed before it can end the worker itself.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A kernel limit of its own: what the helper passed on is counted from
        // the helper's start, not the worker's.
        const rlimit data{dataLimit, dataLimit};
        ::setrlimit(RLIMIT_DATA, &data);
        // If the parent ended before prctl took effect, no death signal would ever come, so the
        // child leaves.
        if (::getppid() != parent) ::_exit(127);
        const int none = ::open("/dev/null", O_RDWR);
        // EndReason reports exit code 127 before the hello as the program not running.
        if (none < 0 || childChannel < 0 || childErrors < 0) ::_exit(127);
        ::dup2(none, STDIN_FILENO);
        ::dup2(none, STDOUT_FILENO);
        ::dup2(childErrors, STDERR_FILENO);
        ::dup2(childChannel, kChannelFd);
        ::closefrom(kChannelFd + 1);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(childChannel);
    ::close(childErrors);
    // The child's ends are closed whether or not fork succeeded.
    if (pid < 0) {
        *error = ErrnoText("fork");
        ::close(channel[0]);
        ::close(errors[0]);
        return nullptr;
    }
    // Non-blocking ends let Exchange's send and recv loops stop at EAGAIN, while poll does all the
    // waiting.
    SetNonBlocking(channel[0]);
    SetNonBlocking(errors[0]);
    return std::unique_ptr<ScriptWorker>(new ScriptWorker(pid, channel[0], errors[0]));
}

ScriptWorker::ScriptWorker(pid_t pid, int channel, int errors) : pid_(pid), channel_(channel), errors_(errors)
{
    // Without a clock, ProcessorTime stays at zero.
    hasClock_ = ProcessProcessorClock(pid_, clock_);
}

ScriptWorker::~ScriptWorker()
{
    Kill();
    ::close(channel_);
    ::close(errors_);
}

void ScriptWorker::Kill()
{
    // Once reaped, Kill does nothing, so the destructor after a Stopped call is harmless.
    if (reaped_) return;
    // The clock of a reaped process can no longer be read, so this is the final value.
    ProcessorTime();  // the last reading, while it can still be read
    ::kill(pid_, SIGKILL);
    Reap(-1);
}

// waitMs < 0: until it has ended.
bool ScriptWorker::Reap(int waitMs)
{
    // A negative wait uses a blocking waitpid; otherwise it polls every 2 ms until the deadline,
    // about 500 tries for 1000 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    while (!reaped_) {
        const pid_t done = ::waitpid(pid_, &status_, waitMs < 0 ? 0 : WNOHANG);
        // A waitpid error other than EINTR also counts as reaped, so the loop cannot spin; status_
        // then keeps its earlier value.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            reaped_ = true;
            break;
        }
        if (waitMs >= 0 && std::chrono::steady_clock::now() >= until) break;
        if (waitMs >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return reaped_;
}

std::chrono::nanoseconds ScriptWorker::ProcessorTime()
{
    if (hasClock_ && !reaped_) {
        const std::chrono::nanoseconds now = xq::ProcessorTime(clock_);
        // Only a larger reading is kept, so the time never goes backwards.
        if (now > lastTime_) lastTime_ = now;
    }
    return lastTime_;
}

std::size_t ScriptWorker::ResidentBytes() const
{
    return reaped_ ? 0 : ResidentBytesOf(pid_);
}

void ScriptWorker::DrainErrors()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(errors_, buffer, sizeof buffer);
        // An empty non-blocking pipe gives -1 with EAGAIN, and its end gives 0; both stop the
        // loop.
        if (got <= 0) break;
        errorText_.append(buffer, std::size_t(got));
        // At 8193 bytes the text is cut to its last 4096.
        if (errorText_.size() > 2 * kErrorTextKept) errorText_.erase(0, errorText_.size() - kErrorTextKept);
    }
}

bool ScriptWorker::TakeFrame(ScriptAnswer& answer, bool& malformed)
{
    // A partial frame stays in input_ until later reads complete it.
    if (input_.size() < kHeaderBytes) return false;
    std::size_t length = 0;
    // Bytes 1–4 are the length, least significant first, matching Call's header.
    for (int i = 0; i < 4; ++i) length |= std::size_t(static_cast<unsigned char>(input_[1 + i])) << (8 * i);
    if (length > kMaxAnswerBytes) {
        malformed = true;
        return false;
    }
    if (input_.size() < kHeaderBytes + length) return false;
    answer.kind = input_[0];
    // The frame leaves input_ only when it is whole, so bytes after it stay for the next call.
    answer.payload.assign(input_, kHeaderBytes, length);
    input_.erase(0, kHeaderBytes + length);
    return true;
}

ScriptWorker::Result ScriptWorker::WaitReady(const std::function<bool()>& keepWaiting)
{
    ScriptAnswer unused;
    // With no request, Exchange returns as soon as the hello arrives.
    return ready_ ? Result::Answered : Exchange(nullptr, unused, keepWaiting);
}

ScriptWorker::Result ScriptWorker::Call(char kind, const std::string& payload, ScriptAnswer& answer,
                                        const std::function<bool()>& keepWaiting)
{
    std::string header(kHeaderBytes, '\0');
    header[0] = kind;
    for (int i = 0; i < 4; ++i) header[1 + i] = char((payload.size() >> (8 * i)) & 0xFF);
    header += payload;  // one buffer: the request goes out in as few writes as it can
    return Exchange(&header, answer, keepWaiting);
}

ScriptWorker::Result ScriptWorker::Exchange(const std::string* request, ScriptAnswer& answer,
                                            const std::function<bool()>& keepWaiting)
{
    // With no request, size is 0 and nothing is ever sent.
    std::size_t sent = 0;
    const std::size_t size = request ? request->size() : 0;

    // Poll's timeout runs to the next check, so keepWaiting is asked about every kCheckMs even
    // while data keeps arriving.
    auto nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckMs);
    char buffer[1 << 16];
    for (;;) {
        const bool sending = sent < size;
        // POLLOUT is asked for only while bytes remain; otherwise poll would return at once on
        // every round.
        pollfd waits[2] = {{channel_, short(POLLIN | (sending ? POLLOUT : 0)), 0}, {errors_, POLLIN, 0}};
        const int timeout =
            int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               nextCheck - std::chrono::steady_clock::now()).count()));
        ::poll(waits, 2, timeout);
        if (waits[1].revents) DrainErrors();
        if (sending && (waits[0].revents & POLLOUT)) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which ends the call, instead
            // of a SIGPIPE.
            const ssize_t wrote = ::send(channel_, request->data() + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote > 0) sent += std::size_t(wrote);
            else if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Result::Ended;
        }
        if (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // Reading until EAGAIN takes every buffered byte before frames are cut.
            for (;;) {
                const ssize_t got = ::recv(channel_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) {
                    input_.append(buffer, std::size_t(got));
                    continue;
                }
                // The worker closed its end, so its last error output is gathered for EndReason.
                if (got == 0) {
                    DrainErrors();
                    return Result::Ended;
                }
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return Result::Ended;
                break;
            }
            bool malformed = false;
            while (TakeFrame(answer, malformed)) {
                // Only the first 'H' frame is the hello; later ones are handled like any other
                // frame.
                if (answer.kind == 'H' && !ready_) {
                    ready_ = true;
                    if (!request) return Result::Answered;
                    continue;
                }
                // A frame that comes while the request is still going out, or while only the hello
                // is awaited, answers nothing.
                if (!request || sent < size) {  // an answer to nothing asked
                    malformed = true;
                    break;
                }
                return Result::Answered;
            }
            if (malformed) {
                errorText_ += "\nthe XQuery engine sent a malformed answer";
                Kill();
                return Result::Ended;
            }
        }
        // The deadline is checked after each round of input and output, whether or not poll woke
        // early.
        if (std::chrono::steady_clock::now() >= nextCheck) {
            if (!keepWaiting()) {
                Kill();
                return Result::Stopped;
            }
            nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckMs);
        }
    }
}

std::string ScriptWorker::EndReason()
{
    // The process gets a second to end on its own; otherwise Kill ends it and waits for it.
    if (!Reap(1000)) Kill();
    DrainErrors();
    std::string reason;
    // A signal wins over an exit code; exit 127 before the hello means execve failed.
    if (WIFSIGNALED(status_)) reason = "it ended with signal " + std::to_string(WTERMSIG(status_));
    else if (WIFEXITED(status_) && WEXITSTATUS(status_) == 127 && !ready_)
        reason = "the Node.js program could not be run";
    else if (WIFEXITED(status_)) reason = "it ended with exit code " + std::to_string(WEXITSTATUS(status_));
    else reason = "it ended";
    // The last non-empty lines say why (a script error, a fatal error of the engine).
    std::string text = errorText_;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) {
        // Only the last 600 characters of the trimmed error text are kept.
        std::size_t from = text.size() > 600 ? text.size() - 600 : 0;
        reason += ": " + text.substr(from);
    }
    return reason;
}

}  // namespace xq::xquery
