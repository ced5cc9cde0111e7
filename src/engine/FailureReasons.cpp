/*
 * Maps a failed transfer or render to one TFailureKind. For a transfer, a limit the session
 * enforced decides first; otherwise the libcurl code is sorted into name resolution, proxy,
 * connection, timeout, TLS, redirect, body size or transfer classes, and any other code is
 * fkOther. For a render, only navigation failures are sorted further, by the start of the
 * browser's error text. bThroughProxy turns connection failures into proxy failures on both paths.
 */
#include "engine/FailureReasons.h"

TFailureKind TransferFailureKind(CURLcode aCode, TCurlLimit aLimit, bool bThroughProxy)
{
    // Example: clTime gives fkTimeout whatever aCode holds.
    switch (aLimit) {
    case clTime: return fkTimeout;
    case clStall: return fkStall;
    case clBody: return fkBodyLimit;
    case clRedirects: return fkRedirectLimit;
    case clHeader:
    case clProtocol: return fkTransferLimit;
    case clNone: break;
    }
    switch (aCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
    // A malformed address is grouped with name resolution.
    case CURLE_URL_MALFORMAT:
        return fkNameResolution;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return fkProxy;
    case CURLE_COULDNT_CONNECT:
        // Through a proxy the connection libcurl makes is the proxy's.
        return bThroughProxy ? fkProxy : fkConnection;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return fkConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return fkTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return fkTLS;
    case CURLE_TOO_MANY_REDIRECTS:
        return fkRedirectLimit;
    case CURLE_FILESIZE_EXCEEDED:
        return fkBodyLimit;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return fkTransferLimit;
    default:
        return fkOther;
    }
}

TFailureKind RenderFailureKind(TRenderFailure aFailure, const QString& aError, bool bThroughProxy)
{
    switch (aFailure) {
    // A cancelled or successful render has no failure class.
    case rfNone:
    case rfCancelled:
        return fkNone;
    case rfTimeLimit:
        return fkTimeout;
    case rfCrash:
    case rfBrowser:
        return fkBrowser;
    case rfNavigation:
        break;
    }
    // Order matters where prefixes overlap: net::ERR_CONNECTION_TIMED_OUT comes before
    // net::ERR_CONNECTION, so it maps to fkTimeout instead of fkConnection or fkProxy.
    const struct {
        const char* Prefix;
        TFailureKind Kind;
    } errors[] = {
        {"net::ERR_NAME_NOT_RESOLVED", fkNameResolution}, {"net::ERR_NAME_RESOLUTION_FAILED", fkNameResolution},
        {"net::ERR_PROXY", fkProxy},           {"net::ERR_TUNNEL_CONNECTION_FAILED", fkProxy},
        {"net::ERR_CERT", fkTLS},              {"net::ERR_SSL", fkTLS},
        {"net::ERR_TIMED_OUT", fkTimeout},     {"net::ERR_CONNECTION_TIMED_OUT", fkTimeout},
        {"net::ERR_TOO_MANY_REDIRECTS", fkRedirectLimit},
        {"net::ERR_CONNECTION", bThroughProxy ? fkProxy : fkConnection},
        {"net::ERR_ADDRESS_UNREACHABLE", fkConnection}, {"net::ERR_EMPTY_RESPONSE", fkConnection},
        {"net::ERR_INVALID_URL", fkNameResolution}, {"net::ERR_UNKNOWN_URL_SCHEME", fkTransferLimit},
    };
    for (const auto& e : errors)
        if (aError.startsWith(QLatin1String(e.Prefix)))
            return e.Kind;
    // An unlisted or empty error text is fkOther.
    return fkOther;
}
