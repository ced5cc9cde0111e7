#include "sandbox/analyser/ProcessLimits.h"

#include "sandbox/HelperLimits.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

[[noreturn]] void EndOutOfMemory()
{
    std::_Exit(kHelperOutOfMemoryExitCode);
}

std::terminate_handler gDefaultTerminate = nullptr;

// Qt reports a failed allocation by throwing std::bad_alloc, which nobody in
// the helper catches.
[[noreturn]] void OnTerminate()
{
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            EndOutOfMemory();
        } catch (...) {
        }
    }
    if (gDefaultTerminate)
        gDefaultTerminate();  // names the exception, then aborts
    std::abort();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Within this of the data limit, a sanitizer's death is taken for the limit's.
constexpr qint64 kNearDataLimitBytes = qint64(32) << 20;

bool NearDataLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    // /proc/self/statm: its sixth number is data and stack, in pages.
    char text[160] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long long size = 0, resident = 0, shared = 0, code = 0, library = 0, data = 0;
    if (got <= 0 || std::sscanf(text, "%lld %lld %lld %lld %lld %lld", &size, &resident, &shared, &code, &library,
                                &data) != 6)
        return false;
    return qint64(data) * ::sysconf(_SC_PAGESIZE) + kNearDataLimitBytes >= qint64(limit.rlim_cur);
}

// A sanitizer build's allocator ends the process itself when the limit refuses
// it memory, at times without the room left to say why.
void OnSanitizerDeath()
{
    if (NearDataLimit())
        EndOutOfMemory();
}
#endif

#if defined(__SANITIZE_ADDRESS__)
void OnSanitizerReport(const char* aReport)
{
    if (std::strstr(aReport, "out of memory"))
        EndOutOfMemory();
}
#endif

// Private writable memory now (VmData), which is what RLIMIT_DATA counts.
qint64 DataBytesNow()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    long long kilobytes = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmData: %lld kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes < 0 ? -1 : qint64(kilobytes) * 1024;
}

void LowerLimit(int aResource, rlim_t aValue)
{
    rlimit limit{};
    if (::getrlimit(aResource, &limit) != 0)
        return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < aValue)
        aValue = limit.rlim_max;
    limit.rlim_cur = limit.rlim_max = aValue;
    ::setrlimit(aResource, &limit);
}

void RaiseOomScore()
{
    const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", kHelperOomScoreAdj);
    [[maybe_unused]] const ssize_t written = ::write(fd, text, size_t(length));
    ::close(fd);
}

}  // namespace

void ApplyProcessLimits(qint64 aDataBytes)
{
    LowerLimit(RLIMIT_CORE, 0);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    RaiseOomScore();
    // In a group of its own the helper is in the terminal's background: writing
    // a warning there must not stop it.
    std::signal(SIGTTOU, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN);

    std::set_new_handler(EndOutOfMemory);
    gDefaultTerminate = std::set_terminate(OnTerminate);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
#if defined(__SANITIZE_ADDRESS__)
    __asan_set_error_report_callback(OnSanitizerReport);
#endif
    const qint64 now = DataBytesNow();
    if (aDataBytes > 0 && now >= 0)
        LowerLimit(RLIMIT_DATA, rlim_t(now + aDataBytes));
}
