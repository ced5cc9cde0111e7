/*
 * Masks the password by locating the authority in the raw text instead of rebuilding the address
 * from QUrl, so everything but the password keeps its original spelling.
 */
#include "core/UrlText.h"

#include <QUrl>

QString UrlWithoutPassword(const QString& aURL)
{
    const QUrl url = QUrl(aURL.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.password().isEmpty())
        return aURL;
    // Only the password is replaced; the rest stays as typed.
    const qsizetype schemeEnd = aURL.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0)
        return aURL;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = aURL.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = aURL.indexOf(end, authorityStart);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const qsizetype at = aURL.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    const qsizetype colon = aURL.indexOf(QLatin1Char(':'), authorityStart);
    if (at < authorityStart || colon < 0 || colon > at)
        return aURL;
    return aURL.left(colon + 1) + QStringLiteral("***") + aURL.mid(at);
}

