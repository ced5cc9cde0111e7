// The commands on stored runs: runs lists a folder, export writes a stored
// run's report (byte for byte the report of the check that made the run), diff
// compares two runs with its exit code as a change monitor.

#include "cli/CliIo.h"
#include "cli/DiffCommand.h"
#include "cli/ExportCommand.h"
#include "cli/RunsCommand.h"
#include "cli/check/CheckCommand.h"

#include "RunFileWriter.h"
#include "TestFolder.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Result of one command call: the exit code and both streams. OutBytes keeps stdout undecoded so
// reports can be compared byte for byte, BOM and encoding included.
struct TCall {
    int Code = -1;
    QString Out;
    QString Err;
    QByteArray OutBytes;
};

// Runs a command against in-memory streams: stdin is empty, and stdout and stderr are captured.
// Nothing reaches the real console, and both texts are decoded as UTF-8 afterwards.
TCall Call(int (*aCommand)(const QStringList&, TCliIo&), const QStringList& aArgs)
{
    QBuffer in, out, err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliIo io{in, out, err};
    TCall call;
    call.Code = aCommand(aArgs, io);
    call.OutBytes = out.data();
    call.Out = QString::fromUtf8(out.data());
    call.Err = QString::fromUtf8(err.data());
    return call;
}

// Three pages: an OK page with values, a 404 with none, and a third that is finished only when
// aEnd is Finished. A cancelled or interrupted plan therefore holds 2 of 3 pages done.
TRunPlan Plan(TPlanEnd aEnd = TPlanEnd::Finished)
{
    TRunPlan plan;
    plan.Rules = {QStringLiteral("Title"), QStringLiteral("Price")};
    plan.End = aEnd;
    plan.Pages = {{"http://a.test/1", 0, {{"One"}, {"10"}}},
                  {"http://a.test/2", 404, {}},
                  {"http://a.test/3", 0, {{"Three"}, {"30"}}, aEnd == TPlanEnd::Finished}};
    return plan;
}

class RunCommands : public ::testing::Test {
protected:
    // Each test starts with LANGUAGE set to en; the expectations below compare English texts.
    void SetUp() override { qputenv("LANGUAGE", "en"); }
    TTestFolder Folder;
};

TEST_F(RunCommands, RunsPrintsATableNewestFirstWithBrokenFilesAndTheirReason)
{
    TRunPlan old = Plan();
    old.RuleSet = QStringLiteral("Older");
    WriteRunFile(Folder.FilePath("run-1.sqlite"), old);
    TRunPlan newer = Plan(TPlanEnd::Cancelled);
    // The newer run starts 60 s after the old one, so a newest-first table lists it first.
    newer.StartTime += 60'000;
    WriteRunFile(Folder.FilePath("run-2.sqlite"), newer);
    // An unreadable file takes its place by its modification time: between the two runs.
    QFile broken(Folder.Write("broken.sqlite", "text"));
    ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
    // The broken file's modification time is the old start plus 30 s, between the two runs (0 s
    // and 60 s). That is why it sorts into the middle row.
    ASSERT_TRUE(broken.setFileTime(QDateTime::fromMSecsSinceEpoch(old.StartTime + 30'000),
                                   QFileDevice::FileModificationTime));
    broken.close();

    const TCall call = Call(RunRunsCommand, {Folder.Path(), "--lang", "en"});
    ASSERT_EQ(call.Code, ecOk) << call.Err.toStdString();
    const QStringList lines = call.Out.split(u'\n', Qt::SkipEmptyParts);
    // One header line plus three rows: the two runs and the unreadable file.
    ASSERT_EQ(lines.size(), 4) << call.Out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Started"))) << lines[0].toStdString();
    // mid(2, 5) skips date and time. Expected: state cancelled, set Shop, 3 URLs, 1 OK (page 1)
    // and 1 failed (the 404). The unfinished third page counts in neither.
    const QStringList cancelled = lines[1].simplified().split(u' ');
    // date, time, state, set, URLs, OK, failed, size, unit, file
    EXPECT_EQ(cancelled.mid(2, 5), QStringList({"cancelled", "Shop", "3", "1", "1"})) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("run-2.sqlite")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("-")) && lines[2].contains(QStringLiteral("unreadable"))
                && lines[2].contains(QStringLiteral("broken.sqlite: it is not a run file")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("finished    Older")) && lines[3].endsWith(QStringLiteral("run-1.sqlite")))
        << lines[3].toStdString();
}

TEST_F(RunCommands, BadUsageExitsWithTwo)
{
    WriteRunFile(Folder.FilePath("run.sqlite"), Plan());
    const QString run = Folder.FilePath("run.sqlite");
    const QString junk = Folder.Write("junk.sqlite", "text");
    // Each case gives a command, its arguments and a text that stderr must contain; every one must
    // exit with ecUsage and print nothing on stdout.
    const struct {
        int (*Command)(const QStringList&, TCliIo&);
        QStringList Args;
        const char* Said;
    } cases[] = {
        {RunRunsCommand, {Folder.FilePath("missing")}, "no such folder"},
        {RunRunsCommand, {Folder.Path(), Folder.Path()}, "one folder at most"},
        {RunExportCommand, {}, "one run file is needed"},
        {RunExportCommand, {run, "--format", "pdf"}, "--format must be one of csv, xlsx, jsonl"},
        {RunExportCommand, {run, "--encoding", "koi8"}, "--encoding must be one of"},
        {RunExportCommand, {run, "--out", Folder.Path()}, "--out"},
        {RunExportCommand, {junk}, "junk.sqlite"},
        {RunExportCommand, {run, "--colour"}, "unknown option --colour"},
        {RunDiffCommand, {run}, "two run files are needed"},
        {RunDiffCommand, {run, junk}, "junk.sqlite"},
        {RunDiffCommand, {run, run, "--out", Folder.FilePath("no/such/folder.csv")}, "--out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TCall call = Call(c.Command, c.Args);
        EXPECT_EQ(call.Code, ecUsage);
        EXPECT_TRUE(call.Err.contains(QString::fromUtf8(c.Said))) << call.Err.toStdString();
        EXPECT_TRUE(call.Out.isEmpty());
    }
}

TEST_F(RunCommands, ExportGivesTheReportOfTheCheckThatMadeTheRun)
{
    TTestHttpServer server;
    server.Respond("/a", 200, "<title>Hello</title><h1>One</h1><h1>Two</h1>");
    server.Respond("/empty", 200, "<p>nothing here</p>");
    server.Respond("/missing", 404, "gone");
    ASSERT_TRUE(server.Start());
    const QString base = QString::fromStdString(server.BaseUrl());
    const QString urls = Folder.Write("urls.txt", (base + "/a\n" + base + "/empty\n" + base + "/missing\n").toUtf8());
    const QString journal = Folder.FilePath("run.sqlite");
    const QString checked = Folder.FilePath("checked.csv");
    // The /missing page answers 404, so the check ends with ecFailed. The check writes run.sqlite
    // through --journal and its report to checked.csv.
    const TCall check = Call(RunCheckCommand, {"--urls", urls, "--rule", "xpath://h1", "--rule", "xpath://title",
                                               "--threads", "3", "--delay", "1500", "--journal", journal, "--out",
                                               checked, "--encoding", "utf-8", "--lang", "ru", "--quiet"});
    ASSERT_EQ(check.Code, ecFailed) << check.Err.toStdString();

    const TCall exported = Call(RunExportCommand, {journal, "--encoding", "utf-8", "--lang", "ru"});
    EXPECT_EQ(exported.Code, ecOk) << exported.Err.toStdString();
    // Exporting the stored run with the same encoding and language must give exactly the bytes of
    // the check's own report.
    EXPECT_EQ(exported.OutBytes, TTestFolder::Read(checked));

    const QString file = Folder.FilePath("exported.csv");
    const TCall noFooter =
        Call(RunExportCommand, {journal, "--out", file, "--encoding", "utf-8-bom", "--no-footer", "--lang", "ru"});
    EXPECT_EQ(noFooter.Code, ecOk) << noFooter.Err.toStdString();
    const QByteArray written = TTestFolder::Read(file);
    // With utf-8-bom the file begins with the UTF-8 byte order mark, followed by the header's
    // first cells.
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF\xE2\x84\x96;URL;")) << written.left(20).toStdString();
    EXPECT_FALSE(written.contains("Tollmarsh"));
    // With --no-footer only the header and the three URL rows remain, each ended by CRLF: 4 line
    // ends.
    EXPECT_EQ(written.count("\r\n"), 4);
}

TEST_F(RunCommands, ExportLeavesOutThePagesWithoutValuesWhenTheRunHidThem)
{
    TRunPlan plan = Plan();
    // The added page is OK but has no values; with HideEmpty it is left out of the export. The 404
    // page, also without values, stays, as the expected text shows.
    plan.HideEmpty = true;
    plan.Pages.push_back({"http://a.test/empty", 0, {}});
    const QString run = Folder.FilePath("hidden.sqlite");
    WriteRunFile(run, plan);
    const TCall call = Call(RunExportCommand, {run, "--encoding", "utf-8", "--no-footer", "--lang", "en"});
    EXPECT_EQ(call.Code, ecOk) << call.Err.toStdString();
    // Code 0 is written as 200, and the Results column counts the page's values: One and 10 give
    // 2.
    EXPECT_EQ(call.Out, QStringLiteral("No.;URL;Response code;Results;Title #1;Price #1\r\n"
                                       "1;http://a.test/1;200;2;One;10\r\n"
                                       "2;http://a.test/2;404;;;\r\n"
                                       "3;http://a.test/3;200;2;Three;30\r\n"));
}

TEST_F(RunCommands, AnUnfinishedRunIsExportedWithItsFinishedRowsAndAWarning)
{
    // An interrupted plan never calls RunEnded, while a cancelled one ends with the cancelled
    // flag. Both export only pages 1 and 2 and exit with ecFailed.
    for (const TPlanEnd end : {TPlanEnd::Interrupted, TPlanEnd::Cancelled}) {
        const QString run = Folder.FilePath(end == TPlanEnd::Interrupted ? "interrupted.sqlite" : "cancelled.sqlite");
        WriteRunFile(run, Plan(end));
        const TCall call = Call(RunExportCommand, {run, "--encoding", "utf-8", "--no-footer", "--lang", "en"});
        EXPECT_EQ(call.Code, ecFailed);
        EXPECT_EQ(call.Out, QStringLiteral("No.;URL;Response code;Results;Title #1;Price #1\r\n"
                                           "1;http://a.test/1;200;2;One;10\r\n"
                                           "2;http://a.test/2;404;;;\r\n"));
        EXPECT_TRUE(call.Err.contains(QStringLiteral("holds the 2 of 3 URLs"))) << call.Err.toStdString();
    }
}

TEST_F(RunCommands, DiffExitsWithOneWhenAnythingChangedAndWritesTheChanges)
{
    const QString old = Folder.FilePath("old.sqlite"), same = Folder.FilePath("same.sqlite");
    WriteRunFile(old, Plan());
    WriteRunFile(same, Plan());
    TRunPlan changed = Plan();
    // Page 1's price goes from 10 to 12, page 2 goes from 404 to an OK page, and page 3 gains a
    // second Title value.
    changed.Pages[0].Values = {{"One"}, {"12"}};
    changed.Pages[1] = {"http://a.test/2", 0, {{"Two"}, {}}};
    changed.Pages[2].Values = {{"Three", "Four"}, {"30"}};
    const QString now = Folder.FilePath("new.sqlite");
    WriteRunFile(now, changed);

    const TCall unchanged = Call(RunDiffCommand, {old, same, "--lang", "en"});
    EXPECT_EQ(unchanged.Code, ecOk) << unchanged.Err.toStdString();
    EXPECT_TRUE(unchanged.Out.contains(QStringLiteral("No changes"))) << unchanged.Out.toStdString();

    const QString changes = Folder.FilePath("changes.csv");
    const TCall diff = Call(RunDiffCommand, {"--out", changes, old, now, "--encoding", "utf-8", "--lang", "en"});
    EXPECT_EQ(diff.Code, ecFailed) << diff.Err.toStdString();
    EXPECT_TRUE(diff.Out.contains(QStringLiteral("Values: added 1, removed 0, changed 1"))) << diff.Out.toStdString();
    EXPECT_TRUE(diff.Out.contains(QStringLiteral("status changed 1"))) << diff.Out.toStdString();
    // One CSV row per change: Price 10 to 12, page 2's response code 404 to 200, and Four added to
    // page 3's Title with an empty Old cell.
    EXPECT_EQ(TTestFolder::Read(changes), QByteArray("URL;Rule;Old;New\r\n"
                                                     "http://a.test/1;Price;10;12\r\n"
                                                     "http://a.test/2;Response code;404;200\r\n"
                                                     "http://a.test/3;Title;;Four\r\n"));

    // As sets, a value moved to another place is no change.
    TRunPlan reordered = Plan();
    reordered.Pages[0].Values = {{"One"}, {"10"}};
    reordered.Pages[2].Values = {{"Three"}, {"30"}};
    TRunPlan twoValues = Plan();
    twoValues.Pages[0].Values = {{"A", "B"}, {"10"}};
    reordered.Pages[0].Values = {{"B", "A"}, {"10"}};
    const QString a = Folder.FilePath("a.sqlite"), b = Folder.FilePath("b.sqlite");
    WriteRunFile(a, twoValues);
    WriteRunFile(b, reordered);
    EXPECT_EQ(Call(RunDiffCommand, {a, b}).Code, ecFailed);
    EXPECT_EQ(Call(RunDiffCommand, {a, b, "--as-sets"}).Code, ecOk);
}

}  // namespace
