// What goes out with a request: the address as encoded, authentication from
// the address, compression offered and decoded, extra headers and cookies.

#include "CompressedBytes.h"
#include "GzipBytes.h"
#include "TestHttpProxy.h"
#include "TestHttpServer.h"
#include "net/CookieFile.h"
#include "net/CookieShare.h"
#include "net/CurlSession.h"
#include "net/DocumentFetch.h"
#include "net/RequestOptions.h"
#include "net/RequestUrl.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RequestShaping : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Server.Start()); }
    const TCurlGlobalGuard Curl;
    TTestHttpServer Server;
};

// A body served with the given Content-Encoding, whatever the request offered.
void ServeEncoded(TTestHttpServer& aServer, const std::string& aPath, const QByteArray& aBody, const char* aEncoding)
{
    aServer.Route(aPath, [aBody, aEncoding](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", aEncoding);
        res.set_content(aBody.toStdString(), "text/html; charset=windows-1251");
    });
}

}  // namespace

TEST(RequestUrlTest, AddressesGoOutEncoded)
{
    const struct {
        const char16_t* Typed;
        const char* Sent;
        const char16_t* User;
        const char16_t* Password;
    } cases[] = {
        {u"http://пример.рф/путь?q=1#часть", "http://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C?q=1", u"", u""},
        {u"HTTP://ПРИМЕР.РФ/", "http://xn--e1afmkfd.xn--p1ai/", u"", u""},
        {u"http://host/a b.html", "http://host/a%20b.html", u"", u""},
        {u"http://host/a|b\"<>", "http://host/a%7Cb%22%3C%3E", u"", u""},
        {u"http://host/%D0%B6?a=%41", "http://host/%D0%B6?a=A", u"", u""},  // an escaped letter is the letter
        {u"http://bob:p%40ss@host:8080/x", "http://host:8080/x", u"bob", u"p@ss"},
        {u"not an address", "not an address", u"", u""},
    };
    for (const auto& c : cases) {
        const TRequestUrl url = RequestUrl(QString::fromUtf16(c.Typed));
        SCOPED_TRACE(QString::fromUtf16(c.Typed).toStdString());
        EXPECT_EQ(url.Encoded, QByteArray(c.Sent));
        EXPECT_EQ(url.User, QString::fromUtf16(c.User));
        EXPECT_EQ(url.Password, QString::fromUtf16(c.Password));
    }
    EXPECT_EQ(RequestPathAndQuery(QStringLiteral(u"http://h/a b?q=ж#f")), QByteArray("/a%20b?q=%D0%B6"));
    EXPECT_EQ(RequestPathAndQuery(QStringLiteral("http://h")), QByteArray("/"));
    EXPECT_EQ(RequestOrigin(QStringLiteral(u"HTTPS://Пример.рф/x")), QStringLiteral("https://xn--e1afmkfd.xn--p1ai:443"));
}

TEST_F(RequestShaping, IdnAndUntidyAddressesReachTheProxyEncoded)
{
    // Through an HTTP proxy libcurl resolves nothing itself: the proxy sees the
    // request line as sent, and no outside name is ever looked up.
    TTestHttpProxy proxy;
    ASSERT_TRUE(proxy.Start());
    for (const char16_t* typed : {u"http://пример.рф/путь?q=1#frag", u"http://host.invalid/a b.html"}) {
        const ICurlPtr curl = NewCurlSession();
        ConfigureGetRequest(*curl, QString::fromUtf16(typed), QStringLiteral("t"), ProxyTransferLimits());
        UseHttpProxy(*curl, QString::fromStdString(proxy.HostAndPort()), QString());
        try {
            curl->Perform();
        } catch (const ECurl&) {
        }
    }
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target, "http://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C?q=1");
    EXPECT_EQ(requests[1].Target, "http://host.invalid/a%20b.html");
}

TEST_F(RequestShaping, CredentialsInTheAddressBecomeAuthentication)
{
    Server.Route("/secret", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization").empty()) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"t\"");
            return;
        }
        res.set_content(req.get_header_value("Authorization"), "text/plain");
    });
    const QString url = QString::fromStdString(Server.Url("/secret")).replace(QStringLiteral("http://"),
                                                                              QStringLiteral("http://bob:s%3Acret@"));
    const TFetchedDocument fetched = FetchDocument(url, QStringLiteral("t"));
    ASSERT_TRUE(fetched.Transferred) << fetched.Error.toStdString();
    EXPECT_EQ(fetched.Status, 200);
    EXPECT_EQ(fetched.Body, "Basic " + QByteArray("bob:s:cret").toBase64());
}

TEST_F(RequestShaping, EveryEncodingIsOfferedAndDecodedEvenUnasked)
{
    const QByteArray page = QByteArray("<html><body>") + QByteArray(20000, 'x') + "</body></html>";
    ServeEncoded(Server, "/gzip", GzipBytes(page), "gzip");
    ServeEncoded(Server, "/br", BrotliBytes(page), "br");
    ServeEncoded(Server, "/zstd", ZstdBytes(page), "zstd");
    for (const char* path : {"/gzip", "/br", "/zstd"}) {
        SCOPED_TRACE(path);
        const TFetchedDocument fetched = FetchDocument(QString::fromStdString(Server.Url(path)), QStringLiteral("t"));
        ASSERT_TRUE(fetched.Transferred) << fetched.Error.toStdString();
        EXPECT_EQ(fetched.Body, page);
        EXPECT_EQ(fetched.ContentType, QStringLiteral("text/html; charset=windows-1251"));
    }
    const std::string offered = Server.Requests().front().Header("Accept-Encoding");
    for (const char* encoding : {"gzip", "deflate", "br", "zstd"})
        EXPECT_NE(offered.find(encoding), std::string::npos) << offered;
}

TEST_F(RequestShaping, ACompressionBombEndsAtTheDecodedBodyLimit)
{
    // 64 MiB of zeros compress to a few kilobytes.
    const QByteArray bomb = BrotliBytes(QByteArray(64 * 1024 * 1024, '\0'));
    ASSERT_LT(bomb.size(), 100000);
    ServeEncoded(Server, "/bomb", bomb, "br");
    TFetchLimits limits;
    limits.MaxBodyBytes = 1024 * 1024;
    const TFetchedDocument fetched = FetchDocument(QString::fromStdString(Server.Url("/bomb")), QStringLiteral("t"), limits);
    EXPECT_FALSE(fetched.Transferred);
    EXPECT_EQ(fetched.Error, BodyTooLargeMessage(limits.MaxBodyBytes));
}

TEST_F(RequestShaping, HeadersAndCookiesReachTheServerAndSetCookiesAreKept)
{
    Server.Route("/first", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_content("one", "text/plain");
    });
    Server.Respond("/second", 200, "two");
    QTemporaryDir dir;
    const QString cookies = dir.filePath(QStringLiteral("cookies.txt"));
    QFile file(cookies);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tlang\tru\n"
               "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\ttoken\tx1\n");
    file.close();

    QString error;
    const auto jar = CookieShareFromFile(cookies, error);
    ASSERT_TRUE(jar) << error.toStdString();
    TRequestExtras extras;
    extras.Headers = QStringList{QStringLiteral("Accept-Language: ru-RU"), QStringLiteral("X-Test: 1")};
    extras.Cookies = jar.get();
    for (const char* path : {"/first", "/second"})
        ASSERT_TRUE(FetchDocument(QString::fromStdString(Server.Url(path)), QStringLiteral("t"), {}, nullptr, extras)
                        .Transferred);
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Accept-Language"), "ru-RU");
    EXPECT_EQ(requests[0].Header("X-Test"), "1");
    const std::string firstCookies = requests[0].Header("Cookie");
    EXPECT_NE(firstCookies.find("lang=ru"), std::string::npos) << firstCookies;
    EXPECT_NE(firstCookies.find("token=x1"), std::string::npos) << firstCookies;
    EXPECT_NE(requests[1].Header("Cookie").find("session=abc"), std::string::npos) << requests[1].Header("Cookie");
}

TEST(CookieFileTest, LinesOfTheNetscapeFormatOnly)
{
    const TCookieFileContents good = ParseCookieText(
        "# comment\r\n\r\n.example.com\tTRUE\t/\tFALSE\t1700000000\ta\t1\r\n#HttpOnly_example.com\tFALSE\t/x\tTRUE\t0\tb\t\r\n");
    ASSERT_TRUE(good.Ok);
    EXPECT_EQ(good.Lines.size(), 2);
    for (const char* bad : {"example.com TRUE / FALSE 0 a 1\n", "example.com\tTRUE\t/\tFALSE\tsoon\ta\t1\n",
                            "\tTRUE\t/\tFALSE\t0\ta\t1\n"}) {
        const TCookieFileContents refused = ParseCookieText(bad);
        EXPECT_FALSE(refused.Ok) << bad;
        EXPECT_TRUE(refused.Error.contains(QStringLiteral("line 1"))) << refused.Error.toStdString();
    }
    EXPECT_FALSE(ReadCookieFile(QStringLiteral("/nonexistent/cookies.txt")).Ok);
}

TEST(HeaderLineTest, NameColonValue)
{
    for (const char* good : {"Accept-Language: ru-RU", "X-A:b", "Authorization: Bearer a:b"})
        EXPECT_TRUE(IsHeaderLine(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", ": x", "No colon", "Bad Name: x", "X: a\r\nY: b"})
        EXPECT_FALSE(IsHeaderLine(QString::fromLatin1(bad))) << bad;
}
