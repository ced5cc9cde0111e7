#pragma once
// When a failed transfer is worth another try, and how long to wait first: a
// backoff that doubles from the request delay, never shorter than what the
// server's Retry-After asks, which is honoured up to a cap.

#include <QDateTime>
#include <QString>
#include <curl/curl.h>
#include <optional>

constexpr int RetriesMin = 0, RetriesMax = 5, RetriesDefault = 2;
// A Retry-After beyond this ends the task instead of holding a worker.
constexpr int kRetryAfterCapSeconds = 120;

// Connection refused or reset, a timeout or stall: the same request may well
// succeed a moment later. A failed name lookup is not among them: libcurl
// reports a name that does not exist and a resolver that did not answer alike,
// and the first is far more common in a URL list.
bool IsTransientCurlFailure(CURLcode aCode);
// 429, 502, 503, 504.
bool IsTransientStatus(long aStatus);

// Retry-After as seconds from aNow: a number of seconds or an HTTP date (a date
// in the past gives 0). None for an absent or unreadable value.
std::optional<qint64> ParseRetryAfter(const QString& aValue, const QDateTime& aNow);

// The wait before retry aRetry (1 for the first): aDelayMs × 2^(aRetry−1).
qint64 BackoffMs(int aDelayMs, int aRetry);
