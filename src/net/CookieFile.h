#pragma once
// A cookie file in the Netscape cookies.txt format that browsers' export
// add-ons write: one cookie per line, seven fields separated by tabs (domain,
// include subdomains, path, secure, expiry, name, value); "#" begins a comment
// except in "#HttpOnly_" before a domain.

#include <QByteArray>
#include <QList>
#include <QString>

struct TCookieFileContents {
    bool Ok = false;
    QString Error;            // why the file was refused (English, for the caller to show)
    QList<QByteArray> Lines;  // the cookie lines, as libcurl's cookie list takes them
};

TCookieFileContents ReadCookieFile(const QString& aFileName);
// The same for text already read.
TCookieFileContents ParseCookieText(const QByteArray& aText);
