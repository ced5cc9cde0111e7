#include "net/RequestUrl.h"

#include <QUrl>

namespace {

QUrl Parsed(const QString& aURL)
{
    // Tolerant: a blank or a non-ASCII letter is encoded instead of refused.
    return QUrl(aURL.trimmed(), QUrl::TolerantMode);
}

}  // namespace

TRequestUrl RequestUrl(const QString& aURL)
{
    TRequestUrl request;
    const QUrl url = Parsed(aURL);
    if (!url.isValid() || url.host().isEmpty()) {
        // Nothing QUrl understands: libcurl gets the text and gives its own reason.
        request.Encoded = aURL.toUtf8();
        return request;
    }
    request.Encoded = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (!url.userInfo().isEmpty()) {
        request.HasCredentials = true;
        request.User = url.userName(QUrl::FullyDecoded);
        request.Password = url.password(QUrl::FullyDecoded);
    }
    return request;
}

QString UrlWithoutPassword(const QString& aURL)
{
    const QUrl url = Parsed(aURL);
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

QString RequestOrigin(const QString& aURL)
{
    const QUrl url = Parsed(aURL);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower() + QLatin1Char(':')
           + QString::number(port);
}

QByteArray RequestPathAndQuery(const QString& aURL)
{
    const QUrl url = Parsed(aURL);
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return path;
}
