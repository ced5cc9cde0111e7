// tollmarsh-cli reapply: the pages a check kept, analysed again without a
// request, give the report a check with the same rules gives on the same
// pages; other rules give their own values; refusals exit with 2.

#include "cli/check/CheckCommand.h"
#include "cli/reapply/ReapplyCommand.h"
#include "runs/StoredRun.h"

#include "CommandRun.h"
#include "RunFileFixture.h"
#include "TestFolder.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Both commands run in this process through RunCommand with empty standard input; Out stays raw
// bytes, so two reports are compared byte for byte.
TRun Check(const QStringList& aArgs) { return RunCommand(RunCheckCommand, aArgs); }
TRun Reapply(const QStringList& aArgs) { return RunCommand(RunReapplyCommand, aArgs); }

// Two rule sets in the JSON form read by --rules. The Prices set holds rules named H and Price
// with the same queries as the --rule arguments of the first test, which expects both forms to
// give the same report.
const char kRuleSets[] =
    "[{\"name\":\"Titles\",\"rules\":[{\"name\":\"Title\",\"qtype\":2,\"query\":\"title\",\"attr\":\"\",\"etype\":0}]},"
    " {\"name\":\"Prices\",\"rules\":[{\"name\":\"H\",\"qtype\":2,\"query\":\"h1\",\"attr\":\"\",\"etype\":0},"
    "{\"name\":\"Price\",\"qtype\":3,\"query\":\"price=(\\\\d+)\",\"attr\":\"\",\"etype\":0}]}]";

// Each test gets its own folder and server, with the URL list and the rule-set file written into
// that folder.
struct ReapplyCommandTest : ::testing::Test {
    TTestFolder dir;
    TTestHttpServer server;
    QString urls;
    QString rules;

    void SetUp() override
    {
        qputenv("LANGUAGE", "en");
        // A charset in the header, one in a meta element only, UTF-8, and failures.
        server.Respond("/cp", 200,
                       "<title>\xCF\xF0\xE8\xE2\xE5\xF2</title><h1>\xC0</h1><p>price=120 price=7</p>",
                       "text/html; charset=windows-1251");
        server.Respond("/meta", 200,
                       "<meta charset=\"koi8-r\"><title>\xF0\xD2\xC9</title><h1>B</h1><p>price=12</p>", "text/html");
        server.Respond("/utf", 200, "<title>\xE2\x82\xAC</title><p>no heading</p>");
        // The 410 page is a failure in every run over this list, and the tests expect such runs to
        // end with ecFailed.
        server.Respond("/gone", 410, "gone");
        ASSERT_TRUE(server.Start());
        const QString base = QString::fromStdString(server.BaseUrl());
        urls = dir.Write("urls.txt", QStringList{base + "/cp", base + "/meta", base + "/gone", base + "/utf"}
                                         .join('\n').toUtf8());
        rules = dir.Write("rules.json", kRuleSets);
    }

    // A fetching run with these rule arguments; its run file keeps the pages when asked.
    TRun Fetch(const QString& aJournal, const QStringList& aRules, bool bKeep)
    {
        QStringList args{"--urls", urls, "--journal", aJournal, "--lang", "ru", "--encoding", "utf-8", "--quiet",
                         "--threads", "2", "--reason-column"};
        // --keep-pages is added only when bKeep is set; reapply needs a run file that kept its
        // pages and refuses one that did not.
        if (bKeep)
            args << "--keep-pages";
        return Check(args + aRules);
    }
    TRun Again(const QString& aJournal, const QStringList& aRules)
    {
        // The run file comes first, followed by the same language, encoding, quiet and
        // reason-column options as Fetch, so the two reports can be compared byte for byte. No
        // --urls is passed, because reapply refuses it.
        return Reapply(QStringList{aJournal, "--lang", "ru", "--encoding", "utf-8", "--quiet", "--reason-column"}
                       + aRules);
    }
};

}  // namespace

TEST_F(ReapplyCommandTest, TheReportIsThatOfAFetchingRunWithTheSameRulesAndNothingIsFetched)
{
    const QString kept = dir.FilePath("runs/kept.sqlite");
    QDir().mkpath(dir.FilePath("runs"));
    const QStringList titles{"--rule", "css,name=Title:title"};
    const TRun fetched = Fetch(kept, titles, true);
    ASSERT_EQ(fetched.Code, ecFailed) << fetched.Err.toStdString();
    ASSERT_TRUE(fetched.Out.contains("Привет")) << fetched.Out.toStdString();
    // Requests are counted after the fetch; no reapply below may change this count.
    const size_t requests = server.RequestCount();

    // The same rules applied to the kept pages must give the same report bytes and the same
    // failure code.
    const TRun same = Again(kept, titles);
    EXPECT_EQ(same.Code, ecFailed) << same.Err.toStdString();
    EXPECT_EQ(same.Out, fetched.Out);

    // Other rules, by --rule and by a set of a rule-set file: the values a
    // fetching run with them gives.
    const QStringList prices{"--rule", "css,name=H:h1", "--rule", "regex,name=Price:price=(\\d+)"};
    const TRun byRule = Again(kept, prices);
    const TRun bySet = Again(kept, {"--rules", rules, "--set", "Prices"});
    EXPECT_EQ(server.RequestCount(), requests) << "a re-application made a request";
    EXPECT_EQ(byRule.Code, ecFailed) << byRule.Err.toStdString();
    EXPECT_EQ(bySet.Out, byRule.Out);
    // The /cp row carries the H value and both price matches, each in a column of its own.
    EXPECT_TRUE(byRule.Out.contains(";А;price=120;price=7;")) << byRule.Out.toStdString();
    // A new fetching run with the same rules gives the reference report; it does make requests,
    // which is why the request count was checked before this line.
    const TRun fetchedPrices = Fetch(dir.FilePath("prices.sqlite"), prices, false);
    EXPECT_EQ(byRule.Out, fetchedPrices.Out);

    // Every re-application is a run file of its own beside the source, naming it.
    const QStringList files = QDir(dir.FilePath("runs")).entryList({"run-*.sqlite"}, QDir::Files);
    // kept.sqlite does not match run-*.sqlite, so the three files belong to the three reapplies:
    // same, byRule and bySet.
    ASSERT_EQ(files.size(), 3);
    TStoredRun stored;
    QString error;
    ASSERT_TRUE(ReadRunFile(dir.FilePath("runs/" + files.first()), stored, error)) << error.toStdString();
    EXPECT_EQ(stored.Mode, QStringLiteral("reapply"));
    EXPECT_EQ(stored.Source, kept);
    EXPECT_EQ(stored.End, TRunEnd::reFinished);
    EXPECT_TRUE(stored.PageNums.empty());
}

TEST_F(ReapplyCommandTest, RefusalsExitWithTwoAndSayWhy)
{
    const QString unkept = dir.FilePath("unkept.sqlite");
    // This run was made without --keep-pages, so reapply must refuse its file and name it in the
    // message.
    ASSERT_EQ(Fetch(unkept, {"--rule", "css:title"}, false).Code, ecFailed);
    // A plain-text file with the .sqlite ending; reapply must refuse it and name it in the
    // message.
    const QString notARun = dir.Write("urls-copy.sqlite", "not a run file");
    const struct {
        QStringList Args;
        const char* Said;
    } cases[] = {
        {{"--rule", "css:h1"}, "the run file is required"},
        {{unkept, "--rule", "css:h1", "--rules", rules}, "exclude each other"},
        {{dir.FilePath("missing.sqlite"), "--rule", "css:h1"}, "run file not found"},
        {{unkept, "--rule", "css:h1"}, "unkept.sqlite"},
        {{notARun, "--rule", "css:h1"}, "urls-copy.sqlite"},
        {{unkept, "--rules", rules, "--set", "nope"}, "no rule set named \"nope\""},
        {{unkept, "--rule", "regex:(a"}, "missing closing parenthesis"},
        {{unkept, "--rule", "css:h1", "--format", "pdf"}, "--format must be one of csv, xlsx, jsonl"},
        {{unkept, "--rule", "css:h1", "--encoding", "koi8"}, "--encoding must be one of"},
        {{unkept, "--rule", "css:h1", "--urls", urls}, "--urls"},
    };
    for (const auto& c : cases) {
        // --lang en is added to every case so that the expected English messages hold.
        const TRun run = Reapply(c.Args + QStringList{"--lang", "en"});
        EXPECT_EQ(run.Code, ecUsage) << c.Said;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Said))) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
    }
    // A re-application stopped in the middle is applied again, not continued by fetching.
    TJournalledRun stopped(dir.FilePath("stopped"));
    // The journal is marked as a reapply of two URLs with one finished; check --resume must point
    // the user to the reapply command rather than fetch the remaining URL.
    stopped.AddURLs(2);
    stopped.Start({1, 2}, TRunMode::rmReapply);
    stopped.Finish(1);
    const TRun resumed = Check({"--resume", stopped.Journal.FileName(), "--lang", "en"});
    EXPECT_EQ(resumed.Code, ecUsage);
    EXPECT_TRUE(resumed.Err.contains("tollmarsh-cli reapply")) << resumed.Err.toStdString();

    const TRun help = Reapply({"--help"});
    EXPECT_EQ(help.Code, ecOk);
    // The help text must name every option that selects rules or shapes the report.
    for (const char* option : {"--rules", "--set", "--rule", "--out", "--format", "--encoding"})
        EXPECT_TRUE(help.Out.contains(option)) << option;
}
