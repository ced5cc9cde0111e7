#pragma once
// The workload of the URL page benchmarks: 5 000 URLs on a local server whose
// pages give 5 rules 10 values each (50 result columns), options without a
// delay, and the window thread's processor clock.

#include "TestHttpServer.h"
#include "core/ScrapRules.h"
#include "window/OptionValues.h"

#include <ctime>
#include <memory>
#include <string>

constexpr int kUrls = 5000;
constexpr int kRules = 5;
constexpr int kValues = 10;

struct TBenchOptions : IOptionValues {
    TRunSettings RunSettings() const override
    {
        TRunSettings settings;
        settings.MaxThreads = 10;
        settings.RequestDelay = 0;
        return settings;
    }
    bool KeepURLsOnImport() const override { return false; }
};

inline double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Page n: kValues paragraphs of class "r1" ... "r5", with values that differ by page.
inline std::string PageBody(int aPage)
{
    std::string body = "<html><body>";
    for (int r = 1; r <= kRules; ++r)
        for (int v = 1; v <= kValues; ++v)
            body += "<p class=\"r" + std::to_string(r) + "\">value " +
                    std::to_string((aPage * 7919 + r * 104729 + v * 31) % 100000) + "</p>";
    return body + "</body></html>";
}

// Serves PageBody(n) at "/n".
inline void ServePages(TTestHttpServer& aServer)
{
    aServer.SetFallback([](const httplib::Request& aReq, httplib::Response& aRes) {
        aRes.set_content(PageBody(std::atoi(aReq.path.c_str() + 1)), "text/html; charset=utf-8");
    });
}

// One XPath rule per class.
inline std::unique_ptr<TScrapRuleSet> BenchRules()
{
    auto rules = std::make_unique<TScrapRuleSet>();
    for (int r = 1; r <= kRules; ++r) {
        auto rule = std::make_unique<TScrapRule>();
        rule->Name = QStringLiteral("Rule%1").arg(r);
        rule->Query = QStringLiteral("//p[@class='r%1']").arg(r);
        rules->Add(std::move(rule));
    }
    return rules;
}
