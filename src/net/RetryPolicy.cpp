/*
 * Decides from a libcurl code or an HTTP status whether a failure is worth retrying, converts a
 * Retry-After value into seconds from a given moment, and computes the exponential backoff. The
 * functions are stateless and do not depend on one another.
 */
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
    // A plain integer is a count of seconds: "120" gives 120 and "-5" gives none. "1.5" is not an
    // integer, so it falls through to the date forms, finds no comma and an empty second word, and
    // gives none.
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? std::nullopt : std::optional<qint64>(seconds);
    // IMF-fixdate, and the two obsolete forms HTTP still accepts. The weekday
    // is left out: a two-digit year puts the date in another century first.
    const QLocale c = QLocale::c();
    const QString simple = text.simplified();
    QDateTime when;
    if (const qsizetype comma = simple.indexOf(QLatin1Char(',')); comma >= 0) {
        const QString date = simple.mid(comma + 1).trimmed();
        // When there is a comma, the text after it is read first as IMF-fixdate with a four-digit
        // year, then as the obsolete form with dashes and a two-digit year.
        for (const char* format : {"dd MMM yyyy HH:mm:ss 'GMT'", "dd-MMM-yy HH:mm:ss 'GMT'"}) {
            when = c.toDateTime(date, QString::fromLatin1(format));
            if (when.isValid())
                break;
        }
    } else {
        // Without a comma the asctime form is assumed: the first word (the weekday) is dropped and
        // the rest is read as month, day, time and year.
        when = c.toDateTime(simple.section(QLatin1Char(' '), 1), QStringLiteral("MMM d HH:mm:ss yyyy"));
    }
    if (!when.isValid())
        return std::nullopt;
    // The parsed fields are GMT, so the zone is set to UTC without shifting them before the
    // difference is taken.
    when.setTimeZone(QTimeZone::utc());
    // A two-digit year reads as 1900 plus its value, so one that lands before 1970 is moved a
    // century later.
    if (when.date().year() < 1970)
        when = when.addYears(100);  // two-digit years of the obsolete form
    return std::max<qint64>(0, aNow.secsTo(when));
}

qint64 BackoffMs(int aDelayMs, int aRetry)
{
    // The shift is clamped to 0..20, so a retry of 0 or below waits the plain delay and a large
    // retry cannot overflow. With 500 ms, retry 1 gives 500 and retry 3 gives 2000. A negative
    // delay counts as 0.
    return qint64(std::max(0, aDelayMs)) << std::clamp(aRetry - 1, 0, 20);
}
