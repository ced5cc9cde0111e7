#pragma once
// robots.txt as RFC 9309 reads it: the group of the longest product token that
// the User-Agent names (else "*"), groups of one token merged; the longest
// matching rule decides, Allow over Disallow on a tie; "*" matches any run of
// characters and a final "$" anchors the end. Crawl-delay of that group too.

#include <QByteArray>
#include <QString>
#include <vector>

constexpr qint64 kMaxRobotsTxtBytes = 500 * 1024;

class TRobotsRules {
public:
    static TRobotsRules AllowAll();
    static TRobotsRules DisallowAll();
    // aUserAgent: the whole User-Agent text the run sends.
    static TRobotsRules Parse(const QByteArray& aText, const QString& aUserAgent);

    // aPathAndQuery as sent ("/a%20b?q=1").
    bool Allowed(const QByteArray& aPathAndQuery) const;
    // Crawl-delay of the chosen group in ms; 0 when it names none.
    int CrawlDelayMs() const { return FCrawlDelayMs; }
    bool DisallowsEverything() const { return FDisallowAll; }

private:
    struct TRule {
        QByteArray Pattern;
        bool Allow = false;
    };
    std::vector<TRule> FRules;
    bool FDisallowAll = false;
    int FCrawlDelayMs = 0;
};
