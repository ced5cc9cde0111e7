/*
 * Implements a worker's two waits, for the pool's next request start and until a given time, each
 * polling the cancel callback between short sleeps, so a cancelled run is noticed within about 20
 * ms.
 */
#include "engine/RequestTurn.h"

#include <chrono>
#include <random>
#include <thread>

namespace {

int RandomSleepMs()
{
    // One generator per thread, seeded once, so workers draw their jitter without sharing state.
    thread_local std::mt19937 generator{std::random_device{}()};
    // Draws 0 to 19 ms; a draw of 0 only yields the thread.
    return std::uniform_int_distribution<int>(0, 19)(generator);
}

void SleepMs(int aMs)
{
    if (aMs <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(aMs));
}

}  // namespace

bool WaitForRequestTurn(TURLTaskInfoPool& aPool, const TCancelledFn& aCancelled)
{
    TDateTime startAt = 0;
    while (!aPool.GetNextRequestTime(startAt)) {
        // Another worker holds the start time between its two registrations.
        if (aCancelled())
            return false;
        SleepMs(2);
    }
    // Registers startAt + 20 before waiting, so a worker asking meanwhile is paced after this
    // start.
    aPool.RegisterLastRequest(startAt + 20);
    while (!aCancelled() && aPool.Clock().Now() <= startAt)
        SleepMs(RandomSleepMs());
    if (aCancelled())
        return false;
    aPool.RegisterLastRequest(0);
    return true;
}

bool WaitUntil(const TClock& aClock, TDateTime aUntil, const TCancelledFn& aCancelled)
{
    for (;;) {
        if (aCancelled())
            return false;
        const TDateTime now = aClock.Now();
        if (now >= aUntil)
            return true;
        // Sleeps at most 20 ms per pass: with 55 ms left it sleeps 20, with 7 left it sleeps 7.
        SleepMs(int(std::min<TDateTime>(20, aUntil - now)));
    }
}
