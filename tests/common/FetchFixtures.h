#pragma once
// What the fetching tests of several folders serve and read: a page whose
// charset only its Content-Type header names, and a cookies.txt file.

#include "TestHttpServer.h"

#include <QFile>
#include <QString>
#include <string>

// "<h1>Привет</h1>" in Windows-1251, the charset named by the header alone.
inline void ServeHeaderCharsetPage(TTestHttpServer& aServer, const std::string& aPath)
{
    aServer.Respond(aPath, 200, "<html><body><h1>\xCF\xF0\xE8\xE2\xE5\xF2</h1></body></html>",
                    "text/html; charset=windows-1251");
}

// A cookies.txt file with one cookie for the loopback host; false when it cannot be written.
inline bool WriteCookieFile(const QString& aPath, const char* aName, const char* aValue)
{
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly)
           && file.write(QByteArray("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\t") + aName + '\t'
                         + aValue + '\n')
                  > 0;
}
