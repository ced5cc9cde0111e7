/*
 * Applies the program's shared request setup to a session. ConfigureGetRequest sets the URL, user
 * agent, options and limits. ApplyRequestExtras adds the user's headers and cookie jar, and
 * UseHttpProxy routes a request through a proxy. It also validates header lines the user typed and
 * derives the limits for a proxied transfer.
 */
#include "net/RequestOptions.h"

#include "net/CookieShare.h"
#include "net/CurlSession.h"
#include "net/RequestUrl.h"

TTransferLimits ProxyTransferLimits(TTransferLimits aLimits)
{
    // The caller's other limits, such as body size and redirects, carry over unchanged. Only the
    // timing changes: the stall guard is dropped and the whole transfer gets the proxy's fixed
    // time limit.
    aLimits.TimeLimitMs = kProxyTimeLimitMs;
    aLimits.StallSeconds = 0;
    return aLimits;
}

void ConfigureGetRequest(ICurl& aCurl, const QString& aURL, const QString& aUserAgent,
                         const TTransferLimits& aLimits)
{
    const auto url = NewGetBuilder(aURL);
    aCurl.SetUserAgent(aUserAgent)
        .SetUrl(*url)
        .SetOpt(CURLOPT_SSL_VERIFYPEER, 0L)
        .SetOpt(CURLOPT_SSL_VERIFYHOST, 0L)
        .SetOpt(CURLOPT_FOLLOWLOCATION, 1L)
        .SetOpt(CURLOPT_AUTOREFERER, 1L)
        .SwitchRecvToString()
        .SetTransferLimits(aLimits);
    // An empty text offers every encoding this libcurl decodes (gzip, deflate,
    // br, zstd here).
    aCurl.SetOpt(CURLOPT_ACCEPT_ENCODING, QString())
        .SetOpt(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // The address is parsed again only to get its credentials. The URL passed to SetUrl has
    // user:password@ removed, so credentials reach libcurl only as USERNAME and PASSWORD, and
    // CURLAUTH_ANY lets libcurl pick whichever scheme the server asks for.
    const TRequestUrl request = RequestUrl(aURL);
    if (request.HasCredentials) {
        aCurl.SetOpt(CURLOPT_USERNAME, request.User)
            .SetOpt(CURLOPT_PASSWORD, request.Password)
            .SetOpt(CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
}

void ApplyRequestExtras(ICurl& aCurl, const TRequestExtras& aExtras)
{
    if (!aExtras.Headers.isEmpty())
        aCurl.SetHeaders(aExtras.Headers);
    if (aExtras.Cookies)
        aExtras.Cookies->Attach(aCurl);
}

bool IsHeaderLine(const QString& aLine)
{
    // colon <= 0 rejects both a line with no ':' and a line starting with ':' (an empty name). A
    // CR or LF anywhere would split one entry into several header lines, so such entries are
    // refused.
    const qsizetype colon = aLine.indexOf(QLatin1Char(':'));
    if (colon <= 0 || aLine.contains(QLatin1Char('\r')) || aLine.contains(QLatin1Char('\n')))
        return false;
    static const QString tokenPunctuation = QStringLiteral("!#$%&'*+-.^_`|~");
    // Only the name before the first colon is checked, so "X-Id: a:b" passes. The non-ASCII test
    // comes first because isLetterOrNumber also accepts letters outside ASCII.
    for (const QChar c : aLine.left(colon))
        if (c.unicode() >= 128 || !(c.isLetterOrNumber() || tokenPunctuation.contains(c)))
            return false;
    return true;
}

qsizetype FirstInvalidHeader(const QStringList& aHeaders)
{
    for (qsizetype i = 0; i < aHeaders.size(); ++i)
        if (!IsHeaderLine(aHeaders[i]))
            return i;
    return -1;
}

void UseHttpProxy(ICurl& aCurl, const QString& aHostAndPort, const QString& aUserAndPws)
{
    aCurl.SetOpt(CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP))
        .SetOpt(CURLOPT_PROXY, aHostAndPort)
        .SetOpt(CURLOPT_PROXYUSERPWD, aUserAndPws);
}
