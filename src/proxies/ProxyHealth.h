#pragma once
// The proxies of one run that keep failing: a proxy whose transfers fail three
// times in a row is set aside for the rest of the run, and the draw for a new
// task takes only the others. Shared by the run's workers (thread-safe).

#include <QString>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

class TProxy;
class TProxies;

constexpr int kProxyFailuresToSetAside = 3;

class TProxyHealth {
public:
    // A transfer through aProxy got an answer (any status) or failed. True when
    // this failure set the proxy aside (log it once).
    void ReportSuccess(const TProxy* aProxy);
    bool ReportFailure(const TProxy* aProxy);
    bool SetAside(const TProxy* aProxy) const;
    int SetAsideCount() const;
    // A uniformly drawn entry of aList that is not set aside; none when there is none.
    const TProxy* Draw(const TProxies& aList) const;

private:
    mutable std::mutex FLock;
    std::unordered_map<const TProxy*, int> FFailuresInARow;
    std::unordered_set<const TProxy*> FSetAside;
};
