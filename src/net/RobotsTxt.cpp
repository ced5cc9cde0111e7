/*
 * Parses robots.txt into the rules of the group that best names a given user agent, then answers
 * whether a path may be fetched. Parse groups consecutive user-agent lines with the rules that
 * follow them. It selects the groups whose token is the longest one found in the agent, or the "*"
 * groups when no token is found, and merges their rules and their largest crawl delay. Allowed
 * applies the longest matching pattern, with Allow winning a tie. Patterns and paths both pass
 * through the same normalisation, so they compare byte for byte.
 */
#include "net/RobotsTxt.h"

#include <QList>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Percent-escapes in upper case, and octets outside printable ASCII escaped,
// so that a pattern and a path compare octet for octet.
QByteArray Normalised(const QByteArray& aText)
{
    QByteArray out;
    out.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(aText[i]);
        // The bound i + 2 < size guarantees both hex digits exist. A '%' too near the end, or
        // followed by non-hex characters, is copied as a plain octet. For example, "%2f" becomes
        // "%2F", a space becomes "%20" and byte 0xC3 becomes "%C3". '*' and '$' are printable and
        // pass through unchanged.
        if (c == '%' && i + 2 < aText.size() && std::isxdigit(static_cast<unsigned char>(aText[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(aText[i + 2]))) {
            out += '%';
            out += char(std::toupper(static_cast<unsigned char>(aText[i + 1])));
            out += char(std::toupper(static_cast<unsigned char>(aText[i + 2])));
            i += 2;
        } else if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            // number(c, 16) gives a single digit below 0x10, so rightJustified pads it: 0x09
            // becomes "%09".
            out += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        } else {
            out += char(c);
        }
    }
    return out;
}

// "*" any run of octets, "$" at the very end the end of the path.
bool Matches(const QByteArray& aPattern, const QByteArray& aPath)
{
    // '$' acts as an anchor only as the last character; anywhere else in the pattern it is matched
    // literally.
    const bool anchored = aPattern.endsWith('$');
    const QByteArray pattern = anchored ? aPattern.chopped(1) : aPattern;
    // Positions of the path that the pattern prefix read so far can end at.
    std::vector<char> reach(size_t(aPath.size()) + 1, 0);
    // reach marks path positions 0..size; only position 0 is reachable before any pattern
    // character is read.
    reach[0] = 1;
    for (const char p : pattern) {
        std::vector<char> next(reach.size(), 0);
        // '*' makes every position at or after the first reachable one reachable, which is
        // computed as a running OR.
        if (p == '*') {
            bool any = false;
            for (size_t i = 0; i < reach.size(); ++i) {
                any = any || reach[i];
                next[i] = any;
            }
        } else {
            // A literal moves each reachable position forward by one where the path byte equals
            // it. The last position has no byte left to read, hence i + 1.
            for (size_t i = 0; i + 1 < reach.size(); ++i)
                if (reach[i] && aPath[qsizetype(i)] == p)
                    next[i + 1] = 1;
        }
        reach.swap(next);
    }
    // An anchored pattern must consume the whole path. An unanchored one is a prefix match where
    // any reachable position will do, so "/a*c" matches "/abcdef" once "/abc" has been consumed.
    if (anchored)
        return reach.back();
    return std::any_of(reach.begin(), reach.end(), [](char r) { return r != 0; });
}

// The product token is the part before "/" and blanks.
QByteArray ProductToken(const QByteArray& aValue)
{
    // For example, "ExampleBot/2.1" gives "examplebot".
    QByteArray token = aValue.trimmed();
    const qsizetype end = token.indexOf('/');
    if (end >= 0)
        token.truncate(end);
    return token.trimmed().toLower();
}

bool TokenNamedBy(const QByteArray& aToken, const QByteArray& aUserAgentLower)
{
    // Matching is a substring test, so the token "bot" names any agent containing "bot". The "*"
    // token is handled by the fallback in Parse instead.
    if (aToken.isEmpty() || aToken == "*")
        return false;
    return aUserAgentLower.contains(aToken);
}

}  // namespace

TRobotsRules TRobotsRules::AllowAll()
{
    return {};
}

TRobotsRules TRobotsRules::DisallowAll()
{
    TRobotsRules rules;
    rules.FDisallowAll = true;
    return rules;
}

TRobotsRules TRobotsRules::Parse(const QByteArray& aText, const QString& aUserAgent)
{
    struct TGroup {
        QList<QByteArray> Tokens;
        std::vector<TRule> Rules;
        int CrawlDelayMs = 0;
    };
    std::vector<TGroup> groups;
    bool inAgents = false;  // the previous line was a user-agent line
    for (QByteArray line : aText.split('\n')) {
        // Comments are cut off before the colon is looked for, so a '#' inside a value ends that
        // value.
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "user-agent") {
            // A user-agent line opens a new group unless it directly follows another one. Lines
            // without a colon, including blank lines, are skipped earlier and do not break such a
            // run. Any other keyed line, even an unknown key, does end it.
            if (!inAgents || groups.empty())
                groups.emplace_back();
            groups.back().Tokens.append(ProductToken(value));
            inAgents = true;
            continue;
        }
        inAgents = false;
        if (groups.empty())
            continue;  // rules before any user-agent line belong to no group
        if (key == "allow" || key == "disallow") {
            if (value.isEmpty())
                continue;  // "Disallow:" with nothing allows all: no rule
            groups.back().Rules.push_back({Normalised(value), key == "allow"});
        } else if (key == "crawl-delay") {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            // Unreadable, non-positive, NaN or infinite delays are ignored, and the delay is
            // capped at an hour: "2.5" gives 2500 ms and "7200" gives 3600000. A later line in the
            // same group overrides an earlier one.
            if (ok && seconds > 0 && std::isfinite(seconds))
                groups.back().CrawlDelayMs = int(std::min(seconds, 3600.0) * 1000);
        }
    }

    const QByteArray agent = aUserAgent.toUtf8().toLower();
    // best is the length of the longest token found in the agent; 0 means no group names it.
    qsizetype best = 0;
    for (const TGroup& group : groups)
        for (const QByteArray& token : group.Tokens)
            if (TokenNamedBy(token, agent))
                best = std::max(best, token.size());
    TRobotsRules rules;
    for (const TGroup& group : groups) {
        // When the agent is named, only groups holding a token of exactly that longest length that
        // also names the agent are chosen; otherwise every group listing "*" is chosen. Rules of
        // all chosen groups are concatenated, and the largest crawl delay is kept.
        const bool chosen = best > 0 ? std::any_of(group.Tokens.begin(), group.Tokens.end(),
                                                   [&](const QByteArray& t) { return t.size() == best && TokenNamedBy(t, agent); })
                                     : group.Tokens.contains("*");
        if (!chosen)
            continue;
        rules.FRules.insert(rules.FRules.end(), group.Rules.begin(), group.Rules.end());
        rules.FCrawlDelayMs = std::max(rules.FCrawlDelayMs, group.CrawlDelayMs);
    }
    return rules;
}

bool TRobotsRules::Allowed(const QByteArray& aPathAndQuery) const
{
    if (FDisallowAll)
        return false;
    const QByteArray path = Normalised(aPathAndQuery.isEmpty() ? QByteArray("/") : aPathAndQuery);
    // The check runs after normalisation, so robots.txt itself is always allowed whatever the
    // rules say.
    if (path == "/robots.txt")
        return true;
    // bestLength starts at -1, so any matching rule takes over at first, and a later match shorter
    // than the best is ignored. Lengths count the normalised pattern including '*' and '$'. For
    // "/a/b/c", Allow "/a/b" (4) beats Disallow "/a" (2). With no matching rule the path is
    // allowed.
    qsizetype bestLength = -1;
    bool allowed = true;
    for (const TRule& rule : FRules) {
        const qsizetype length = rule.Pattern.size();
        if (length < bestLength || !Matches(rule.Pattern, path))
            continue;
        if (length > bestLength)
            allowed = rule.Allow;
        else
            allowed = allowed || rule.Allow;  // a tie: Allow wins
        bestLength = length;
    }
    return allowed;
}
