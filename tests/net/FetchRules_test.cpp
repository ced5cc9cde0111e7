// robots.txt rules and the retry policy.

#include "net/RetryPolicy.h"
#include "net/RobotsTxt.h"

#include <gtest/gtest.h>

TEST(RobotsTxtTest, GroupsRulesWildcardsAndTies)
{
    const QByteArray robots =
        "User-agent: *\n"
        "Disallow: /private\n"
        "Allow: /private/open\n"
        "Disallow: /*.pdf$\n"
        "Disallow: /tie\n"
        "Allow: /tie\n"
        "\n"
        "User-agent: Googlebot\n"
        "Disallow: /only-google\n"
        "\n"
        "User-agent: googlebot-image\n"
        "User-agent: other\n"
        "Disallow: /\n"
        "Allow: /images/\n"
        "Crawl-delay: 2.5\n"
        "\n"
        "User-agent: Googlebot\n"
        "Disallow: /merged # a comment\n";
    const struct {
        const char* Agent;
        const char* Path;
        bool Allowed;
    } cases[] = {
        {"Tollmarsh/1.0", "/", true},
        {"Tollmarsh/1.0", "/private/x", false},
        {"Tollmarsh/1.0", "/private/open/x", true},      // the longer rule wins
        {"Tollmarsh/1.0", "/doc.pdf", false},
        {"Tollmarsh/1.0", "/doc.pdf?x=1", true},         // "$" anchors the end
        {"Tollmarsh/1.0", "/a/b.pdf", false},            // "*" spans slashes
        {"Tollmarsh/1.0", "/tie", true},                 // Allow wins a tie
        {"Tollmarsh/1.0", "/robots.txt", true},
        {"Mozilla/5.0 (compatible; Googlebot/2.1)", "/private/x", true},  // its own group only
        {"Mozilla/5.0 (compatible; Googlebot/2.1)", "/only-google", false},
        {"Mozilla/5.0 (compatible; Googlebot/2.1)", "/merged", false},    // groups of one token merge
        {"Mozilla/5.0 (compatible; Googlebot-Image/1.0)", "/only-google", false},  // the longest token
        {"Mozilla/5.0 (compatible; Googlebot-Image/1.0)", "/images/a.png", true},
        {"Mozilla/5.0 (compatible; Googlebot-Image/1.0)", "/merged", false},
    };
    for (const auto& c : cases) {
        const TRobotsRules rules = TRobotsRules::Parse(robots, QString::fromLatin1(c.Agent));
        EXPECT_EQ(rules.Allowed(c.Path), c.Allowed) << c.Agent << " " << c.Path;
    }
    EXPECT_EQ(TRobotsRules::Parse(robots, QStringLiteral("Googlebot-Image/1.0")).CrawlDelayMs(), 2500);
    EXPECT_EQ(TRobotsRules::Parse(robots, QStringLiteral("Tollmarsh")).CrawlDelayMs(), 0);
    // Percent-escapes compare without regard to case; non-ASCII is compared escaped.
    const TRobotsRules escaped = TRobotsRules::Parse(QByteArray("User-agent: *\nDisallow: /%d0%b6\nDisallow: /ж\n"),
                                                     QStringLiteral("x"));
    EXPECT_FALSE(escaped.Allowed("/%D0%B6/page"));
    EXPECT_TRUE(TRobotsRules::Parse("User-agent: *\nDisallow:\n", QStringLiteral("x")).Allowed("/a"));
    EXPECT_FALSE(TRobotsRules::DisallowAll().Allowed("/"));
    EXPECT_TRUE(TRobotsRules::AllowAll().Allowed("/x"));
}

TEST(RetryPolicyTest, TransientFailuresAndRetryAfter)
{
    for (const long status : {429L, 502L, 503L, 504L})
        EXPECT_TRUE(IsTransientStatus(status)) << status;
    for (const long status : {200L, 404L, 500L, 501L})
        EXPECT_FALSE(IsTransientStatus(status)) << status;
    EXPECT_TRUE(IsTransientCurlFailure(CURLE_COULDNT_CONNECT));
    EXPECT_TRUE(IsTransientCurlFailure(CURLE_RECV_ERROR));
    EXPECT_TRUE(IsTransientCurlFailure(CURLE_OPERATION_TIMEDOUT));
    EXPECT_FALSE(IsTransientCurlFailure(CURLE_TOO_MANY_REDIRECTS));
    EXPECT_FALSE(IsTransientCurlFailure(CURLE_WRITE_ERROR));

    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-13T12:00:00Z"), Qt::ISODate);
    EXPECT_EQ(ParseRetryAfter(QStringLiteral("7"), now), 7);
    EXPECT_EQ(ParseRetryAfter(QStringLiteral("Sun, 13 Dec 2026 12:00:30 GMT"), now), 30);
    EXPECT_EQ(ParseRetryAfter(QStringLiteral("Sunday, 13-Dec-26 12:01:00 GMT"), now), 60);
    EXPECT_EQ(ParseRetryAfter(QStringLiteral("Sun Dec 13 12:00:05 2026"), now), 5);
    EXPECT_EQ(ParseRetryAfter(QStringLiteral("Sun, 13 Dec 2026 11:00:00 GMT"), now), 0);  // past
    EXPECT_FALSE(ParseRetryAfter(QStringLiteral("soon"), now).has_value());
    EXPECT_FALSE(ParseRetryAfter(QString(), now).has_value());
    EXPECT_FALSE(ParseRetryAfter(QStringLiteral("-3"), now).has_value());

    EXPECT_EQ(BackoffMs(1500, 1), 1500);
    EXPECT_EQ(BackoffMs(1500, 2), 3000);
    EXPECT_EQ(BackoffMs(1500, 3), 6000);
}
