/*
 * Parses an address once with QUrl in tolerant mode and derives three things from it: the bytes
 * handed to libcurl with any credentials split off, the scheme-host-port origin, and the path with
 * its query. An address QUrl cannot read, or one without a host, goes to the request exactly as
 * typed and gives an empty origin.
 */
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
    // userInfo is tested rather than userName, so an address holding only ":pw@" still counts as
    // carrying credentials.
    if (!url.userInfo().isEmpty()) {
        request.HasCredentials = true;
        request.User = url.userName(QUrl::FullyDecoded);
        request.Password = url.password(QUrl::FullyDecoded);
    }
    return request;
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
    // Validity is not checked here, so even an unreadable address gives at least "/". An address
    // ending in a bare "?" has a query, so it gives "/?".
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return path;
}
