#include "xmlquery/ProcessUsage.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace xq {

namespace {

// Reads a small /proc file into the buffer, NUL-terminated; false when it is gone.
bool ReadProcFile(pid_t pid, const char* name, char* text, std::size_t size)
{
    char path[64];
    if (pid > 0) std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), name);
    else std::snprintf(path, sizeof path, "/proc/self/%s", name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = ::read(fd, text, size - 1);
    ::close(fd);
    if (got <= 0) return false;
    text[got] = '\0';
    return true;
}

std::size_t ResidentFromStatm(pid_t pid)
{
    char text[128];
    if (!ReadProcFile(pid, "statm", text, sizeof text)) return 0;
    unsigned long long total = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &total, &resident) != 2) return 0;
    return std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE));
}

}  // namespace

clockid_t ThisThreadProcessorClock()
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    // The thread's own clock id, unlike CLOCK_THREAD_CPUTIME_ID, means this
    // thread when another thread reads it.
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) clock = CLOCK_THREAD_CPUTIME_ID;
    return clock;
}

bool ProcessProcessorClock(pid_t pid, clockid_t& clock)
{
    return clock_getcpuclockid(pid, &clock) == 0;
}

std::chrono::nanoseconds ProcessorTime(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return std::chrono::nanoseconds(0);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::size_t ResidentBytesOf(pid_t pid)
{
    return pid > 0 ? ResidentFromStatm(pid) : 0;
}

std::size_t ResidentBytes()
{
    return ResidentFromStatm(0);
}

pid_t ParentOf(pid_t pid)
{
    char text[512];
    if (pid <= 0 || !ReadProcFile(pid, "stat", text, sizeof text)) return 0;
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses.
    const char* end = std::strrchr(text, ')');
    int parent = 0;
    char state = 0;
    if (!end || std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return 0;
    return pid_t(parent);
}

}  // namespace xq
