/*
 * Implements ICurl over one libcurl easy handle. Options go through Check, which turns any libcurl
 * error into ECurlError. The response body is collected in a TRawByteStream that the session owns
 * after SwitchRecvToString. Perform resets the per-transfer flags, runs the transfer directly or,
 * when an abort flag is set, through a multi handle, and turns every unsuccessful end into
 * ECurlError carrying the limit that caused it. TCurlGlobalGuard counts its users, so libcurl's
 * global setup runs once for the first guard and is torn down after the last.
 */
#include "net/CurlSession.h"

#include "net/RequestUrl.h"

#include <cstdlib>

#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// GlobalLock guards GlobalUsers, the number of live TCurlGlobalGuard objects.
std::mutex GlobalLock;
int GlobalUsers = 0;

class TGetBuilder : public ICurlGetBuilder {
public:
    // The URL arrives already encoded, and Build hands the same bytes out on every call.
    explicit TGetBuilder(QByteArray aURL) : FURL(std::move(aURL)) {}
    QByteArray Build() const override { return FURL; }

private:
    QByteArray FURL;
};

// The receive stream and its flags; with csfAutoDestroy the session owns it.
struct TCurlAutoStream {
    // Stream points at Owned's stream, or is null when no receive stream is set.
    TRawByteStream* Stream = nullptr;
    unsigned Flags = 0;
    std::unique_ptr<TRawByteStream> Owned;
};

// Besides the handle, a session keeps the receive stream, the header list that libcurl points at,
// and the flags the write callback sets during one Perform.
class TEasyCurlImpl : public ICurl {
public:
    TEasyCurlImpl()
        : FHandle(curl_easy_init())
    {
        // FErrorDetail is registered as libcurl's error buffer, so each failure's detail text
        // lands there for FailureText.
        if (!FHandle)
            throw ECurlInternal();
        FErrorDetail[0] = '\0';
        Check(curl_easy_setopt(FHandle, CURLOPT_ERRORBUFFER, FErrorDetail));
    }

    ~TEasyCurlImpl() override
    {
        // The handle is cleaned up first because it still refers to FHeaders until then.
        curl_easy_cleanup(FHandle);
        curl_slist_free_all(FHeaders);
        ReleaseRecvStream();
    }

    TEasyCurlImpl(const TEasyCurlImpl&) = delete;
    TEasyCurlImpl& operator=(const TEasyCurlImpl&) = delete;

    ICurl& SetUserAgent(const QString& aText) override { return SetOpt(CURLOPT_USERAGENT, aText); }

    ICurl& SetUrl(const ICurlStringBuilder& aBuilder) override
    {
        const QByteArray url = aBuilder.Build();
        Check(curl_easy_setopt(FHandle, CURLOPT_URL, url.constData()));
        return *this;
    }

    ICurl& SetOpt(CURLoption aOption, long aValue) override
    {
        Check(curl_easy_setopt(FHandle, aOption, aValue));
        return *this;
    }

    ICurl& SetOpt(CURLoption aOption, const QString& aText) override
    {
        // libcurl copies string options, so the bytes need not outlive the call.
        const QByteArray bytes = aText.toUtf8();
        Check(curl_easy_setopt(FHandle, aOption, bytes.constData()));
        return *this;
    }

    // Each call replaces the previous stream, so an earlier body is gone. csfAutoRewind empties
    // the stream before every Perform. The write callback receives this session and finds the
    // stream through FRecv.
    ICurl& SwitchRecvToString() override
    {
        auto stream = std::make_unique<TRawByteStream>();
        if (FRecv.Stream != stream.get())
            ReleaseRecvStream();
        FRecv.Stream = stream.get();
        FRecv.Flags = csfAutoRewind | csfAutoDestroy;
        FRecv.Owned = std::move(stream);
        Check(curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, static_cast<void*>(this)));
        Check(curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &TEasyCurlImpl::WriteCallback));
        return *this;
    }

    ICurl& SetAbortFlag(const std::atomic<bool>* aFlag) override
    {
        FAbortFlag = aFlag;
        return *this;
    }

    ICurl& SetMaxBodySize(qint64 aBytes) override
    {
        // A negative value means no limit here; it is passed to libcurl as 0, which libcurl also
        // reads as no limit.
        FMaxBodySize = aBytes;
        // Also refuse early when the server announces a larger body (0: no limit).
        Check(curl_easy_setopt(FHandle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(qMax<qint64>(0, aBytes))));
        return *this;
    }

    ICurl& SetBodyCutOff(qint64 aBytes) override
    {
        // After aBytes bytes the transfer is ended and still counted as a success; -1 means no
        // cut-off.
        FCutOffBytes = aBytes;
        return *this;
    }

    bool BodyCutOff() const override { return FCutOff; }

    ICurl& SetTransferLimits(const TTransferLimits& aLimits) override
    {
        FLimits = aLimits;
        // Both the first request and every redirect are restricted to kAllowedProtocols.
        Check(curl_easy_setopt(FHandle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols));
        Check(curl_easy_setopt(FHandle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols));
        Check(curl_easy_setopt(FHandle, CURLOPT_MAXREDIRS, aLimits.MaxRedirects));
        Check(curl_easy_setopt(FHandle, CURLOPT_TIMEOUT_MS, long(qMax(0, aLimits.TimeLimitMs))));
        // A stall is a rate below 1 byte per second lasting StallSeconds. For example, with 30, a
        // peer that sends nothing for 30 s ends the transfer. The same number also bounds the
        // connect phase.
        if (aLimits.StallSeconds > 0) {
            const long stall = aLimits.StallSeconds;
            Check(curl_easy_setopt(FHandle, CURLOPT_LOW_SPEED_LIMIT, 1L));
            Check(curl_easy_setopt(FHandle, CURLOPT_LOW_SPEED_TIME, stall));
            Check(curl_easy_setopt(FHandle, CURLOPT_CONNECTTIMEOUT, stall));
        }
        return SetMaxBodySize(aLimits.MaxBodyBytes);
    }

    ICurl& SetHeaders(const QStringList& aHeaders) override
    {
        // The new list is built in full before anything changes. If an append fails, only the
        // partial list is freed and the old headers stay in force. An empty aHeaders gives a null
        // list, which clears the extra headers.
        curl_slist* list = nullptr;
        for (const QString& header : aHeaders) {
            curl_slist* longer = curl_slist_append(list, header.toUtf8().constData());
            if (!longer) {
                curl_slist_free_all(list);
                throw ECurlError(CURLE_OUT_OF_MEMORY);
            }
            list = longer;
        }
        Check(curl_easy_setopt(FHandle, CURLOPT_HTTPHEADER, list));
        curl_slist_free_all(FHeaders);  // libcurl no longer points at the old list
        FHeaders = list;
        return *this;
    }

    ICurl& SetShare(CURLSH* aShare) override
    {
        Check(curl_easy_setopt(FHandle, CURLOPT_SHARE, aShare));
        return *this;
    }

    void Perform() override
    {
        if (FRecv.Stream && (FRecv.Flags & csfAutoRewind)) {
            FRecv.Stream->SetSize(0);
            FRecv.Stream->Seek(0);
        }
        FBodyTooLarge = false;
        FBodyStarted = false;
        FCutOff = false;
        FErrorDetail[0] = '\0';
        const auto started = std::chrono::steady_clock::now();
        CURLcode code = FAbortFlag ? PerformAbortable() : curl_easy_perform(FHandle);
        // The cut-off makes the write callback return 0, which libcurl reports as a write error.
        if (FCutOff && code == CURLE_WRITE_ERROR)
            code = CURLE_OK;  // we ended it, with all we wanted
        // There are two ways to exceed the body limit: the callback counted the bytes itself, or
        // libcurl refused the transfer from the announced size. The stream is emptied so the
        // memory goes back before the throw.
        if (FBodyTooLarge || (code == CURLE_FILESIZE_EXCEEDED && FMaxBodySize >= 0)) {
            if (FRecv.Stream)
                FRecv.Stream->Release();
            throw ECurlError(code, BodyTooLargeMessage(FMaxBodySize), clBody);
        }
        if (code != CURLE_OK) {
            // The elapsed time lets FailureText tell the time limit from a stall, because libcurl
            // gives both the same code.
            const auto elapsed = std::chrono::steady_clock::now() - started;
            TCurlLimit limit = clNone;
            const QString text = FailureText(code, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), limit);
            throw ECurlError(code, text, limit);
        }
    }

    long ResponseCode() override
    {
        long code = 0;
        Check(curl_easy_getinfo(FHandle, CURLINFO_RESPONSE_CODE, &code));
        return code;
    }

    QString ContentType() override
    {
        const char* type = nullptr;
        Check(curl_easy_getinfo(FHandle, CURLINFO_CONTENT_TYPE, &type));
        // A response without a Content-Type gives an empty string.
        return type ? QString::fromLatin1(type) : QString();
    }

    QByteArray ResponseBody() const override
    {
        if (!FRecv.Stream)
            throw std::runtime_error("Cannot get response body, use SwitchRecvToString beforehand");
        return FRecv.Stream->Bytes();
    }

    QString ResponseHeader(const char* aName) override
    {
        curl_header* header = nullptr;
        // -1: the last request of a redirect chain.
        if (curl_easy_header(FHandle, aName, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
            return QString();
        return QString::fromLatin1(header->value);
    }

    QList<QByteArray> CookieList() override
    {
        curl_slist* cookies = nullptr;
        // libcurl hands back its own copy of the list, so it is freed here after the lines are
        // copied out.
        Check(curl_easy_getinfo(FHandle, CURLINFO_COOKIELIST, &cookies));
        QList<QByteArray> lines;
        for (curl_slist* item = cookies; item; item = item->next)
            lines.append(QByteArray(item->data));
        curl_slist_free_all(cookies);
        return lines;
    }

private:
    // libcurl's texts for the ends that a limit caused say little ("Timeout
    // was reached" for a stall and for the time limit alike, "Out of memory"
    // for an oversized header): name the limit, or add libcurl's detail.
    QString FailureText(CURLcode aCode, qint64 aElapsedMs, TCurlLimit& aLimit) const
    {
        const QString detail = QString::fromUtf8(FErrorDetail).trimmed();
        switch (aCode) {
        case CURLE_TOO_MANY_REDIRECTS:
            aLimit = clRedirects;
            return RedirectLimitMessage(FLimits.MaxRedirects);
        case CURLE_UNSUPPORTED_PROTOCOL:
            aLimit = clProtocol;
            return RefusedProtocolMessage(detail);
        // Example: with a time limit of 60000 ms and a stall limit of 30 s, ending after 30012 ms
        // is 12 ms from the stall limit but 29988 ms from the time limit, so the stall is named.
        case CURLE_OPERATION_TIMEDOUT:
            // Whichever limit the elapsed time is nearer to: our clock and
            // libcurl's start a few milliseconds apart.
            if (FLimits.TimeLimitMs > 0
                && (FLimits.StallSeconds <= 0
                    || std::abs(aElapsedMs - FLimits.TimeLimitMs)
                           <= std::abs(aElapsedMs - qint64(FLimits.StallSeconds) * 1000))) {
                aLimit = clTime;
                return TimeLimitMessage(FLimits.TimeLimitMs);
            }
            if (FLimits.StallSeconds > 0) {
                aLimit = clStall;
                return StallLimitMessage(FLimits.StallSeconds);
            }
            break;
        case CURLE_OUT_OF_MEMORY:
            // libcurl answers a header line beyond its 100 KB buffer this way.
            if (detail.isEmpty() && !FBodyStarted) {
                aLimit = clHeader;
                return HeaderTooLargeMessage();
            }
            [[fallthrough]];
        case CURLE_RECV_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
            // For these codes, libcurl's generic text alone says little, so its detail is appended
            // when one was written.
            if (!detail.isEmpty())
                return QString::fromUtf8(curl_easy_strerror(aCode)) + QStringLiteral(": ") + detail;
            break;
        default:
            break;
        }
        return QString::fromUtf8(curl_easy_strerror(aCode));
    }

    static void Check(CURLcode aCode)
    {
        if (aCode != CURLE_OK)
            throw ECurlError(aCode);
    }

    // Returning fewer bytes than were offered makes libcurl stop the transfer with
    // CURLE_WRITE_ERROR. Every early end here returns 0, and the flags tell Perform why.
    static size_t WriteCallback(char* aData, size_t aSize, size_t aCount, void* aUser)
    {
        auto* self = static_cast<TEasyCurlImpl*>(aUser);
        const qint64 bytes = qint64(aSize * aCount);
        TRawByteStream* stream = self->FRecv.Stream;
        if (!stream)
            return 0;
        self->FBodyStarted = true;
        // The cut-off is checked before the body limit, so a cut-off below the limit always wins.
        // Example: cut-off 1000, 900 bytes held, a block of 300 arrives, so 100 bytes are kept and
        // the stream holds exactly 1000.
        if (self->FCutOffBytes >= 0 && stream->Size() + bytes > self->FCutOffBytes) {
            // If the stream already holds the cut-off, kept is 0 and Write stores nothing.
            const qint64 kept = self->FCutOffBytes - stream->Size();
            try {
                stream->Write(aData, kept);
            } catch (...) {
                stream->Release();
                return 0;
            }
            self->FCutOff = true;
            return 0;  // ends the transfer; Perform counts it as complete
        }
        if (self->FMaxBodySize >= 0 && stream->Size() + bytes > self->FMaxBodySize) {
            self->FBodyTooLarge = true;
            stream->Release();  // give the memory back at once, not when the session ends
            return 0;           // libcurl ends the transfer with CURLE_WRITE_ERROR
        }
        try {
            return size_t(stream->Write(aData, bytes));
        } catch (...) {
            // Out of memory: nothing may unwind through libcurl.
            stream->Release();
            return 0;
        }
    }

    // The same transfer as curl_easy_perform, driven through a multi handle so
    // that the abort flag is looked at every 50 ms even while the peer is silent
    // (a progress callback under curl_easy_perform runs only about once a second
    // while nothing arrives).
    CURLcode PerformAbortable()
    {
        CURLM* multi = curl_multi_init();
        if (!multi)
            return CURLE_OUT_OF_MEMORY;
        CURLcode result = CURLE_OK;
        if (curl_multi_add_handle(multi, FHandle) != CURLM_OK) {
            curl_multi_cleanup(multi);
            return CURLE_FAILED_INIT;
        }
        bool done = false;
        while (!done) {
            // The flag is checked before each step, so an abort is noticed within about one poll
            // interval. The result then reads as an abort by callback.
            if (FAbortFlag->load()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            // Every queued message is drained; only the completion of this session's handle ends
            // the loop.
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == FHandle) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (!done && running == 0) {
                result = CURLE_FAILED_INIT;  // no completion message: should not happen
                break;
            }
            // curl_multi_poll waits at most 50 ms for socket activity, which bounds how long a set
            // abort flag goes unnoticed.
            if (!done && curl_multi_poll(multi, nullptr, 0, 50, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        // Removing the handle leaves the easy handle usable for later Perform calls.
        curl_multi_remove_handle(multi, FHandle);
        curl_multi_cleanup(multi);
        return result;
    }

    void ReleaseRecvStream()
    {
        // A stream the session does not own is only detached.
        FRecv.Owned.reset();
        FRecv.Stream = nullptr;
        FRecv.Flags = 0;
    }

    CURL* FHandle;
    TCurlAutoStream FRecv;
    const std::atomic<bool>* FAbortFlag = nullptr;
    // -1 means no body limit; the write callback and Perform test for values of 0 or more.
    qint64 FMaxBodySize = -1;
    bool FBodyTooLarge = false;
    bool FBodyStarted = false;
    qint64 FCutOffBytes = -1;
    bool FCutOff = false;
    // Limits are named in failure texts only when they were set.
    TTransferLimits FLimits{-1, -1, 0, 0};
    curl_slist* FHeaders = nullptr;
    char FErrorDetail[CURL_ERROR_SIZE];
};

}  // namespace

TCurlGlobalGuard::TCurlGlobalGuard()
{
    std::lock_guard<std::mutex> lock(GlobalLock);
    // The post-increment compares the count from before this guard, so only the first live guard
    // calls curl_global_init.
    if (GlobalUsers++ == 0)
        curl_global_init(CURL_GLOBAL_ALL);
}

TCurlGlobalGuard::~TCurlGlobalGuard()
{
    std::lock_guard<std::mutex> lock(GlobalLock);
    // Only the last guard to go calls curl_global_cleanup.
    if (--GlobalUsers == 0)
        curl_global_cleanup();
}

ECurl::ECurl(const QString& aMessage)
    : std::runtime_error(aMessage.toStdString())
    , FMessage(aMessage)
{
}

// Delegates with libcurl's standard text for the code and the default limit.
ECurlError::ECurlError(CURLcode aCode)
    : ECurlError(aCode, QString::fromUtf8(curl_easy_strerror(aCode)))
{
}

ECurlError::ECurlError(CURLcode aCode, const QString& aMessage, TCurlLimit aLimit)
    : ECurl(aMessage)
    , Code(aCode)
    , Limit(aLimit)
{
}

ECurlInternal::ECurlInternal()
    : std::runtime_error("[TEasyCurlImpl.Create] Cannot create cURL object.")
{
}

// Writes at the current position, overwriting or growing the buffer as needed. Capacity at least
// doubles, so many small blocks do not reallocate each time. For example, with 16 KiB reserved, a
// write ending at 17 KiB reserves 32 KiB.
qint64 TRawByteStream::Write(const char* aData, qint64 aCount)
{
    if (aCount <= 0)
        return 0;
    const qint64 end = FPos + aCount;
    if (end > FData.size()) {
        if (end > FData.capacity())
            FData.reserve(qMax(end, FData.capacity() * 2));  // amortised growth for many small blocks
        FData.resize(end);
    }
    std::memcpy(FData.data() + FPos, aData, size_t(aCount));
    FPos = end;
    return aCount;
}

qint64 TRawByteStream::Read(char* aData, qint64 aCount)
{
    // The count is clamped to the bytes between the position and the end, so reading at the end
    // returns 0.
    const qint64 count = qBound<qint64>(0, aCount, FData.size() - FPos);
    if (count > 0)
        std::memcpy(aData, FData.constData() + FPos, size_t(count));
    FPos += count;
    return count;
}

qint64 TRawByteStream::Seek(qint64 aPos)
{
    // The position is clamped to the range 0 to the current size.
    FPos = qBound<qint64>(0, aPos, FData.size());
    return FPos;
}

void TRawByteStream::SetSize(qint64 aSize)
{
    if (aSize < 0)
        throw std::runtime_error("[TRawByteStream.SetSize] Wrong size");
    FData.resize(aSize);
    // Shrinking below the position pulls the position back to the new end.
    FPos = qMin(FPos, aSize);
}

void TRawByteStream::Release()
{
    // Swapping with an empty array gives the buffer's memory back. The position goes back to the
    // start.
    QByteArray().swap(FData);
    FPos = 0;
}

QString BodyTooLargeMessage(qint64 aLimit)
{
    return QStringLiteral("Response body is larger than the limit of %1 bytes").arg(aLimit);
}

QString RedirectLimitMessage(long aLimit)
{
    return QStringLiteral("Redirect limit reached: more than %1 redirects").arg(aLimit);
}

QString TimeLimitMessage(int aLimitMs)
{
    // The limit is shown in seconds with decimals, so 1500 ms reads "1.5 s".
    return QStringLiteral("Transfer time limit of %1 s reached").arg(aLimitMs / 1000.0);
}

QString StallLimitMessage(int aSeconds)
{
    return QStringLiteral("Nothing received from the server for %1 s").arg(aSeconds);
}

QString HeaderTooLargeMessage()
{
    return QStringLiteral("Response header too large (or out of memory while receiving it)");
}

QString RefusedProtocolMessage(const QString& aDetail)
{
    const QString text = QStringLiteral("Only http and https addresses are fetched");
    // libcurl's detail, when present, follows the fixed text in parentheses.
    return aDetail.isEmpty() ? text : text + QStringLiteral(" (") + aDetail + QLatin1Char(')');
}

ICurlPtr NewCurlSession()
{
    // A shared pointer, since callers hold sessions through ICurlPtr.
    return std::make_shared<TEasyCurlImpl>();
}

std::unique_ptr<ICurlGetBuilder> NewGetBuilder(const QString& aURL)
{
    // The URL is encoded once here through RequestUrl, and every later Build returns that encoded
    // form.
    return std::make_unique<TGetBuilder>(RequestUrl(aURL).Encoded);
}
