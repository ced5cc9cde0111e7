/*
 * Wraps a libcurl share handle that shares only cookie data, and guards it with one mutex per
 * lock-data kind. Sessions join the jar through Attach. Add and Lines each use a short-lived
 * session attached to the share, because libcurl reads and fills a jar only through a session.
 */
#include "net/CookieShare.h"

#include "net/CookieFile.h"
#include "net/CurlSession.h"

TCookieShare::TCookieShare()
    : FShare(curl_share_init())
{
    if (!FShare)
        throw ECurlInternal();
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // The share's user data is this object, so the static Lock and Unlock reach FLocks. The object
    // is not copyable, so that pointer stays valid for the share's life.
    curl_share_setopt(FShare, CURLSHOPT_USERDATA, static_cast<void*>(this));
    curl_share_setopt(FShare, CURLSHOPT_LOCKFUNC, &TCookieShare::Lock);
    curl_share_setopt(FShare, CURLSHOPT_UNLOCKFUNC, &TCookieShare::Unlock);
}

TCookieShare::~TCookieShare()
{
    curl_share_cleanup(FShare);
}

void TCookieShare::Lock(CURL*, curl_lock_data aData, curl_lock_access, void* aUser)
{
    // The access kind is ignored, so shared and exclusive requests for the same data both take the
    // same mutex.
    static_cast<TCookieShare*>(aUser)->FLocks[aData].lock();
}

void TCookieShare::Unlock(CURL*, curl_lock_data aData, void* aUser)
{
    static_cast<TCookieShare*>(aUser)->FLocks[aData].unlock();
}

void TCookieShare::Attach(ICurl& aCurl)
{
    aCurl.SetShare(FShare);
    // An empty name switches the cookie engine on without reading a file.
    aCurl.SetOpt(CURLOPT_COOKIEFILE, QString());
}

void TCookieShare::Add(const QList<QByteArray>& aLines)
{
    if (aLines.isEmpty())
        return;
    // The temporary session is only a way into the jar; the cookies stay in the share after the
    // session is destroyed.
    const ICurlPtr curl = NewCurlSession();
    Attach(*curl);
    for (const QByteArray& line : aLines)
        curl->SetOpt(CURLOPT_COOKIELIST, QString::fromUtf8(line));
}

QList<QByteArray> TCookieShare::Lines()
{
    const ICurlPtr curl = NewCurlSession();
    Attach(*curl);
    return curl->CookieList();
}

std::unique_ptr<TCookieShare> CookieShareFromFile(const QString& aFileName, QString& aError)
{
    auto share = std::make_unique<TCookieShare>();
    // An empty name gives an empty jar and leaves aError untouched.
    if (aFileName.isEmpty())
        return share;
    const TCookieFileContents contents = ReadCookieFile(aFileName);
    if (!contents.Ok) {
        aError = contents.Error;
        return nullptr;
    }
    share->Add(contents.Lines);
    return share;
}
