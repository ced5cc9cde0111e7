// A page rendered outside a run: the query command's --render and the rule
// tester's download with its rendering box.

#include "RenderFixture.h"
#include "cli/QueryCommand.h"
#include "ruleedit/RuleTesterLogic.h"

#include <QBuffer>

namespace {

// Adds the shared pages on top of the base setup. It returns early when the base skipped, because
// the server then never started.
class TRenderOutsideRunTest : public TRenderTest {
protected:
    void SetUp() override
    {
        TRenderTest::SetUp();
        if (IsSkipped())
            return;
        Server.Respond("/shop", 200, kScriptListPage);
        Server.Respond("/items.json", 200, kScriptListItems, "application/json");
        Server.Respond("/missing", 404, "<html><body>gone</body></html>");
    }

    QString Url(const char* aPath) const { return QString::fromStdString(Server.Url(aPath)); }
};

struct TQueryRun {
    int Code = -1;
    QString Out, Err;
};

// Runs the query command in this process with an empty stdin and in-memory stdout and stderr, and
// returns its exit code and the decoded text. Code stays -1 only if the command never returns a
// value.
TQueryRun Query(const QStringList& aArgs)
{
    QByteArray none;
    QBuffer in(&none), out, err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliIo io{in, out, err};
    TQueryRun run;
    run.Code = RunQueryCommand(aArgs, io);
    run.Out = QString::fromUtf8(out.data());
    run.Err = QString::fromUtf8(err.data());
    return run;
}

}  // namespace

TEST_F(TRenderOutsideRunTest, QueryCommandQueriesTheRenderedPage)
{
    // Without --render the script-built list is absent, so the rule prints nothing; with --render
    // each item comes out on its own line.
    const TQueryRun fetched = Query({"--rule", "css:li.item", "--url", Url("/shop"), "--lang", "en"});
    EXPECT_EQ(fetched.Code, 0) << fetched.Err.toStdString();
    EXPECT_EQ(fetched.Out, QString());
    const TQueryRun rendered = Query({"--rule", "css:li.item", "--url", Url("/shop"), "--render", "--lang", "en"});
    EXPECT_EQ(rendered.Code, 0) << rendered.Err.toStdString();
    EXPECT_EQ(rendered.Out, QStringLiteral("alpha\nbeta\ngamma\n"));
    const TQueryRun missing = Query({"--rule", "css:li", "--url", Url("/missing"), "--render", "--lang", "en"});
    // A 404 page makes the command exit with 1 and name the status on stderr.
    EXPECT_EQ(missing.Code, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("404"))) << missing.Err.toStdString();
}

TEST_F(TRenderOutsideRunTest, RuleTesterLoadsTheRenderedPageWhenAsked)
{
    TTesterFetch fetch;
    fetch.UserAgent = QStringLiteral("TesterAgent/2.0");
    fetch.Render = true;
    const TTesterDownload rendered = DownloadTesterPage(Url("/shop"), fetch);
    ASSERT_TRUE(rendered.Ok) << rendered.Warning.toStdString();
    EXPECT_TRUE(rendered.Text.contains(QStringLiteral("<li class=\"item\">gamma</li>")));
    // Every request the server saw, including the script's JSON fetch, carries the tester's user
    // agent.
    for (const TRecordedRequest& r : Server.Requests())
        EXPECT_EQ(r.Header("User-Agent"), "TesterAgent/2.0") << r.Path;
    fetch.Render = false;
    const TTesterDownload fetched = DownloadTesterPage(Url("/shop"), fetch);
    ASSERT_TRUE(fetched.Ok);
    // The plain download gets only the served HTML, without the items the script adds.
    EXPECT_FALSE(fetched.Text.contains(QStringLiteral("gamma")));
}
