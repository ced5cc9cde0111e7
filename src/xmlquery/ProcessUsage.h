#pragma once
// Processor time and resident memory of a thread or a process, as the kernel
// counts them. Budgets count processor time, so a rule that succeeds on an idle
// machine also succeeds on a loaded one. Used by the query library's bounds and
// by the program that watches its analysis helpers.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <sys/types.h>

namespace xq {

// The processor clock of the calling thread; any thread may read it.
clockid_t ThisThreadProcessorClock();
// A process's processor clock (all its threads together). False when the
// system gives none.
bool ProcessProcessorClock(pid_t pid, clockid_t& clock);
// The time on a processor clock; zero when it cannot be read (its process ended).
std::chrono::nanoseconds ProcessorTime(clockid_t clock);

// The resident memory of a process (0 when it cannot be read), and of this one.
std::size_t ResidentBytesOf(pid_t pid);
std::size_t ResidentBytes();

// The parent of a process; 0 when it is gone.
pid_t ParentOf(pid_t pid);

}  // namespace xq
