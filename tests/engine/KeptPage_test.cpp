// A worker of a run that keeps pages hands back every page that answered 200,
// packed, with its Content-Type, exactly as it was analysed (a page whose rule
// failed too); nothing for another status, a body over the transfer limit or
// a run that keeps no pages.

#include "WorkerFixture.h"
#include "engine/PageCodec.h"

namespace {

struct TKeepCase {
    const char* Name;
    int Status;
    std::string Body;
    const char* ContentType;
    const char* Rule;
    bool Keep;
    bool Kept;
    TURLTaskResult Outcome;
};

}  // namespace

TEST_F(WorkerTest, PagesThatAnswered200AreKeptAsAnalysed)
{
    UsePool(0);
    const std::string big(4096, 'x');
    const TKeepCase cases[] = {
        {"windows-1251 by the header", 200, "<h1>\xCF\xF0\xE8\xE2\xE5\xF2</h1>", "text/html; charset=windows-1251",
         "<h1>(.*)</h1>", true, true, trOk},
        {"a rule that fails", 200, "<p>x</p>", "text/html", "(a", true, true, trSearchError},
        {"404", 404, "gone", "text/html", "x", true, false, trHTTPError},
        {"over the body limit", 200, big, "text/html", "x", true, false, trSendError},
        {"not asked to keep", 200, "<p>x</p>", "text/html", "x", false, false, trOk},
    };
    for (const TKeepCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Workers.clear();
        Sink.Finished.clear();
        const std::string path = std::string("/") + std::to_string(&c - cases);
        Server.Respond(path, c.Status, c.Body, c.ContentType);
        auto rules = std::make_unique<TScrapRuleSet>();
        rules->Add(RegExRule(QString::fromUtf8(c.Rule)));
        TPageWorkerOptions options;
        options.KeepPage = c.Keep;
        options.Transfer.MaxBodyBytes = 1024;
        const TURLTaskInfo& task = RunOne(Server.Url(path), std::move(rules), nullptr, options);
        ASSERT_NE(task.TaskResults, nullptr);
        EXPECT_EQ(task.TaskResults->TaskResult, c.Outcome);
        const TKeptPage* kept = task.TaskResults->KeptPage.get();
        ASSERT_EQ(kept != nullptr, c.Kept);
        if (!kept)
            continue;
        QByteArray body;
        ASSERT_TRUE(UnpackPage(kept->Packed, kept->Size, body));
        EXPECT_EQ(body.toStdString(), c.Body);
        EXPECT_EQ(kept->ContentType, QString::fromLatin1(c.ContentType));
    }
}
