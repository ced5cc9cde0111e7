#pragma once
// Waiting inside a worker: for the run's next request start (every request,
// retries and robots.txt included, goes out under the same pacing), and for a
// backoff, both cut short by cancelling.

#include "core/RunModel.h"

#include <functional>

using TCancelledFn = std::function<bool()>;

// Takes the pool's next start time, hands the one after it on, and waits for
// it; then registers the request as going out now. False when cancelled first
// (nothing is registered as sent then).
bool WaitForRequestTurn(TURLTaskInfoPool& aPool, const TCancelledFn& aCancelled);
// Sleeps until aUntil on aClock, looking at the cancel flag every 20 ms at most.
// False when cancelled.
bool WaitUntil(const TClock& aClock, TDateTime aUntil, const TCancelledFn& aCancelled);
