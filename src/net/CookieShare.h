#pragma once
// The cookies of one run, or of one fetch outside a run: libcurl's cookie
// engine behind its share interface, so that every session of the run reads
// and adds to the same jar from any thread. Filled from a cookie file; cookies
// that responses set are kept for the jar's life and never written anywhere.

#include <QByteArray>
#include <QList>
#include <QString>
#include <curl/curl.h>
#include <memory>
#include <mutex>

class ICurl;

class TCookieShare {
public:
    TCookieShare();  // an empty jar; needs a TCurlGlobalGuard
    ~TCookieShare();
    TCookieShare(const TCookieShare&) = delete;
    TCookieShare& operator=(const TCookieShare&) = delete;

    // Cookie lines as ReadCookieFile gives them.
    void Add(const QList<QByteArray>& aLines);
    // The session reads and stores its cookies here from now on.
    void Attach(ICurl& aCurl);
    // Every cookie held, in the cookies.txt format (for tests and diagnosis).
    QList<QByteArray> Lines();

private:
    static void Lock(CURL*, curl_lock_data aData, curl_lock_access, void* aUser);
    static void Unlock(CURL*, curl_lock_data aData, void* aUser);

    CURLSH* FShare;
    std::mutex FLocks[CURL_LOCK_DATA_LAST];
};

// A jar filled from aFileName; none with aError set when the file is refused.
// An empty name gives a jar without cookies.
std::unique_ptr<TCookieShare> CookieShareFromFile(const QString& aFileName, QString& aError);
