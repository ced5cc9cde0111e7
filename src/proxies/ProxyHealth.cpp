/*
 * Tracks the failure streaks of one run's proxies by object address, under a single lock.
 * ReportFailure moves a proxy into the set-aside set, and Draw then leaves it out.
 */
#include "proxies/ProxyHealth.h"

#include "proxies/Proxies.h"

#include <random>
#include <vector>

void TProxyHealth::ReportSuccess(const TProxy* aProxy)
{
    const std::lock_guard lock(FLock);
    // Any answer ends the streak, so only failures in a row count.
    FFailuresInARow.erase(aProxy);
}

bool TProxyHealth::ReportFailure(const TProxy* aProxy)
{
    const std::lock_guard lock(FLock);
    // Returns false once a proxy is already set aside, so that only the failure that set it aside
    // returns true.
    if (FSetAside.contains(aProxy))
        return false;
    // The count goes to 1 and then 2, and the third failure reaches kProxyFailuresToSetAside.
    if (++FFailuresInARow[aProxy] < kProxyFailuresToSetAside)
        return false;
    FSetAside.insert(aProxy);
    return true;
}

bool TProxyHealth::SetAside(const TProxy* aProxy) const
{
    const std::lock_guard lock(FLock);
    return FSetAside.contains(aProxy);
}

int TProxyHealth::SetAsideCount() const
{
    const std::lock_guard lock(FLock);
    return int(FSetAside.size());
}

const TProxy* TProxyHealth::Draw(const TProxies& aList) const
{
    std::vector<const TProxy*> usable;
    {
        const std::lock_guard lock(FLock);
        for (int i = 0; i < aList.Count(); ++i)
            if (!FSetAside.contains(aList.At(i)))
                usable.push_back(aList.At(i));
    }
    if (usable.empty())
        return nullptr;
    // The draw happens outside the lock. Each thread uses its own generator, so threads do not
    // share generator state.
    thread_local std::mt19937 generator{std::random_device{}()};
    return usable[std::uniform_int_distribution<size_t>(0, usable.size() - 1)(generator)];
}
