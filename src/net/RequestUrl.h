#pragma once
// The address as it goes out: a host in any script as IDNA (punycode), spaces
// and characters a URL may not hold percent-encoded as UTF-8, no #fragment, and
// user:password@ taken out for HTTP authentication. The task keeps the address
// as typed; only the request sees this form.

#include <QByteArray>
#include <QString>

struct TRequestUrl {
    QByteArray Encoded;  // what libcurl is given
    QString User;        // from user:password@, percent-decoded; empty without
    QString Password;
    bool HasCredentials = false;
};

TRequestUrl RequestUrl(const QString& aURL);

// "host" or "host:port" as the request names it (IDNA, lower case), and the
// scheme; empty for an address without a host.
QString RequestOrigin(const QString& aURL);
// The path and query as sent (percent-encoded), "/" at least.
QByteArray RequestPathAndQuery(const QString& aURL);
