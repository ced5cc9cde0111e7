#include "net/RetryPolicy.h"

#include <QLocale>
#include <QTimeZone>
#include <algorithm>

bool IsTransientCurlFailure(CURLcode aCode)
{
    switch (aCode) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

bool IsTransientStatus(long aStatus)
{
    return aStatus == 429 || aStatus == 502 || aStatus == 503 || aStatus == 504;
}

std::optional<qint64> ParseRetryAfter(const QString& aValue, const QDateTime& aNow)
{
    const QString text = aValue.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? std::nullopt : std::optional<qint64>(seconds);
    // IMF-fixdate, and the two obsolete forms HTTP still accepts.
    const QLocale c = QLocale::c();
    QDateTime when;
    for (const char* format : {"ddd, dd MMM yyyy HH:mm:ss 'GMT'", "dddd, dd-MMM-yy HH:mm:ss 'GMT'",
                               "ddd MMM d HH:mm:ss yyyy"}) {
        when = c.toDateTime(text.simplified(), QString::fromLatin1(format));
        if (when.isValid())
            break;
    }
    if (!when.isValid())
        return std::nullopt;
    when.setTimeZone(QTimeZone::utc());
    if (when.date().year() < 1970)
        when = when.addYears(100);  // two-digit years of the obsolete form
    return std::max<qint64>(0, aNow.secsTo(when));
}

qint64 BackoffMs(int aDelayMs, int aRetry)
{
    return qint64(std::max(0, aDelayMs)) << std::clamp(aRetry - 1, 0, 20);
}
