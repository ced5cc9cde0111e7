// Runs of the built program stopped in the middle (kill -9, Ctrl+C) and
// continued with --resume: the report is byte for byte that of a run that was
// never stopped, and no URL with a committed row is fetched again. The points
// of the kills are found by the rows in the run file, not by time.

#include "runs/StoredRun.h"

#include "TestFolder.h"
#include "TestHttpServer.h"

#include <QProcess>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// The URLs in list order; the row number of kPaths[i] is i + 1, which the fetch check relies on.
const char* const kPaths[] = {"/a", "/b", "/c", "/d"};

struct TScenario {
    const char* Name;
    // RowsBeforeStop is the number of committed rows the run file must hold before the signal is
    // sent; with -1, Signal is never used.
    int RowsBeforeStop;  // -1: never stopped
    int Signal;
};

// One per scenario, each with its own server, folder and processes, so all scenarios run at once
// without sharing a run file. They are held through unique_ptr so the QProcess members never move.
struct TRunningScenario {
    TScenario Scenario;
    TTestHttpServer Server;
    TTestFolder Folder;
    QProcess First;
    QProcess Resume;
    bool Stopped = false;
    // The row numbers committed when the first process was stopped; filled only for stopped runs.
    std::vector<int> RowsAtStop;

    QString Journal() const { return Folder.FilePath("run.sqlite"); }
    QString Report() const { return Folder.FilePath("report.csv"); }
};

// Copies the whole environment and forces English, so the messages matched below are the English
// ones.
QProcessEnvironment English()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANGUAGE", "en");
    return environment;
}

// /b answers 404, so every complete run exits with 1. /a has two headings, which gives the H #2
// column. /d has none.
void Serve(TTestHttpServer& aServer)
{
    aServer.Respond("/a", 200, "<h1>Alpha</h1><h1>Beta</h1>");
    aServer.Respond("/b", 404, "gone");
    aServer.Respond("/c", 200, "<h1>Gamma</h1>");
    aServer.Respond("/d", 200, "<p>no heading</p>");
}

// Returns the numbers of URLs that already have task results, which are the committed rows.
// bReadable is false, and the list empty, while the file is missing or cannot yet be read.
std::vector<int> RowsOf(const QString& aJournal, bool& bReadable)
{
    TStoredRun run;
    QString error;
    bReadable = ReadRunFile(aJournal, run, error);
    std::vector<int> rows;
    for (int i = 0; bReadable && i < run.URLs.Count(); ++i)
        if (run.URLs.At(i)->TaskResults)
            rows.push_back(run.URLs.At(i)->Num);
    return rows;
}

// Each scenario's server has its own address, so that address is replaced with "BASE" before
// reports are compared.
QByteArray WithoutBase(QByteArray aReport, const TTestHttpServer& aServer)
{
    return aReport.replace(QByteArray::fromStdString(aServer.BaseUrl()), "BASE");
}

}  // namespace

TEST(CheckResume, RunsKilledAtSeveralPointsContinueToTheReportOfAWholeRun)
{
    const TScenario scenarios[] = {
        {"whole", -1, 0},
        {"kill-9 before any row", 0, SIGKILL},
        {"kill-9 after one row", 1, SIGKILL},
        {"kill-9 after three rows", 3, SIGKILL},
        {"Ctrl+C after two rows", 2, SIGINT},
    };
    // All five processes are started before any waiting, so the scenarios run side by side.
    std::vector<std::unique_ptr<TRunningScenario>> runs;
    for (const TScenario& scenario : scenarios) {
        auto run = std::make_unique<TRunningScenario>();
        run->Scenario = scenario;
        Serve(run->Server);
        ASSERT_TRUE(run->Server.Start());
        QByteArray urls;
        for (const char* path : kPaths)
            urls += QByteArray::fromStdString(run->Server.Url(path)) + "\n";
        const QString urlFile = run->Folder.Write("urls.txt", urls);
        run->First.setProcessEnvironment(English());
        run->First.start(QStringLiteral(TOLLMARSH_CLI_PATH),
                         {"check", "--lang", "en", "--urls", urlFile, "--rule", "css,name=H:h1", "--threads", "2",
                          "--journal", run->Journal(), "--out", run->Report(), "--quiet"});
        ASSERT_TRUE(run->First.waitForStarted());
        runs.push_back(std::move(run));
    }

    // Each stopped once its file holds the rows asked for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each pass stops every run whose file holds enough rows and repeats while any run is still
    // short of its point. A target of 0 stops the run as soon as its file can be read.
    for (bool waiting = true; waiting;) {
        waiting = false;
        for (auto& run : runs) {
            if (run->Scenario.RowsBeforeStop < 0 || run->Stopped)
                continue;
            bool readable = false;
            const auto rows = RowsOf(run->Journal(), readable);
            // ">=" because more rows may be committed between two polls; the check after the stop
            // makes sure the run still ended before all four rows.
            if (readable && int(rows.size()) >= run->Scenario.RowsBeforeStop) {
                ::kill(pid_t(run->First.processId()), run->Scenario.Signal);
                run->Stopped = true;
            } else {
                waiting = true;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a run never reached its stopping point";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Each first process is waited for, the whole run included. Only stopped runs are resumed,
    // with the same --out, so their reports can be compared with the whole run's.
    for (auto& run : runs) {
        ASSERT_TRUE(run->First.waitForFinished(30000)) << run->Scenario.Name;
        if (!run->Stopped)
            continue;
        bool readable = false;
        run->RowsAtStop = RowsOf(run->Journal(), readable);
        // Even after a kill -9, the run file must still open.
        ASSERT_TRUE(readable) << run->Scenario.Name;
        EXPECT_LT(run->RowsAtStop.size(), std::size(kPaths)) << run->Scenario.Name << ": stopped too late to show much";
        run->Resume.setProcessEnvironment(English());
        run->Resume.start(QStringLiteral(TOLLMARSH_CLI_PATH),
                          {"check", "--lang", "en", "--resume", run->Journal(), "--out", run->Report(), "--quiet"});
        ASSERT_TRUE(run->Resume.waitForStarted());
    }

    // runs.front() is the "whole" scenario, whose report is the reference.
    const TRunningScenario& whole = *runs.front();
    EXPECT_EQ(whole.First.exitCode(), 1);  // one URL answered 404
    const QByteArray expected = WithoutBase(TTestFolder::Read(whole.Report()), whole.Server);
    // Makes sure the reference report is complete enough to compare against: /a's second heading
    // gave its column.
    ASSERT_TRUE(expected.contains("H #1;H #2")) << expected.toStdString();
    for (auto& run : runs) {
        if (!run->Stopped)
            continue;
        SCOPED_TRACE(run->Scenario.Name);
        ASSERT_TRUE(run->Resume.waitForFinished(30000));
        // A resumed run ends like a whole run: 1, because of the 404 from /b.
        EXPECT_EQ(run->Resume.exitCode(), 1) << run->Resume.readAllStandardError().toStdString();
        EXPECT_EQ(WithoutBase(TTestFolder::Read(run->Report()), run->Server), expected);

        TStoredRun stored;
        QString error;
        ASSERT_TRUE(ReadRunFile(run->Journal(), stored, error)) << error.toStdString();
        EXPECT_EQ(stored.End, TRunEnd::reFinished);
        // The file records one resumption and a finished end.
        EXPECT_EQ(stored.Resumed, 1);
        // A committed row is never fetched again; every other URL is fetched.
        for (int num = 1; num <= int(std::size(kPaths)); ++num) {
            size_t fetched = 0;
            for (const TRecordedRequest& request : run->Server.Requests())
                fetched += request.Path == kPaths[num - 1] ? 1 : 0;
            const bool hadRow = std::find(run->RowsAtStop.begin(), run->RowsAtStop.end(), num) != run->RowsAtStop.end();
            if (hadRow)
                EXPECT_EQ(fetched, 1u) << kPaths[num - 1];
            else
                EXPECT_GE(fetched, 1u) << kPaths[num - 1];
        }
        // Each scenario's server is stopped once its checks are done.
        run->Server.Stop();
    }
}

// The run's own URLs, rules and settings are used: nothing can be given beside them.
TEST(CheckResume, ResumeRefusesOptionsThatWouldChangeTheRunAndFilesThatAreNotRuns)
{
    TTestFolder folder;
    const QString notRun = folder.Write("notes.sqlite", "just text");
    QProcess process;
    process.setProcessEnvironment(English());
    // A journal given by --resume carries its own settings, so --threads next to it is a usage
    // error.
    process.start(QStringLiteral(TOLLMARSH_CLI_PATH), {"check", "--lang", "en", "--resume", notRun, "--threads", "3"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("--threads cannot be given with it"));

    // The same QProcess is started again now that the first command has finished.
    process.start(QStringLiteral(TOLLMARSH_CLI_PATH), {"check", "--lang", "en", "--resume", notRun});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains(notRun.toUtf8())) << err.toStdString();
    // The message names the file and the SQLite reason for refusing it.
    EXPECT_TRUE(err.contains("not an SQLite database")) << err.toStdString();
    // A refused file is never written to.
    EXPECT_EQ(TTestFolder::Read(notRun), QByteArray("just text"));
}

// A disk that fills up during the run (a file size limit here): one message,
// and the run goes on to its whole report.
TEST(CheckResume, AJournalThatCannotGrowGivesOneMessageAndTheRunGoesOn)
{
    TTestHttpServer server;
    std::string page;
    // Sixty distinct headings of about 300 characters each, so about 18 KB of values per page and
    // about 55 KB for three with --all, more than the 48 KB limit. The letters repeat every 26
    // headings; the appended number keeps each one different.
    for (int i = 0; i < 60; ++i)
        page += "<h1>" + std::string(300, char('a' + i % 26)) + std::to_string(i) + "</h1>";
    for (const char* path : {"/1", "/2", "/3"})
        server.Respond(path, 200, page);
    ASSERT_TRUE(server.Start());
    TTestFolder folder;
    const QString urls = folder.Write("urls.txt", QByteArray::fromStdString(server.Url("/1") + "\n" + server.Url("/2")
                                                                           + "\n" + server.Url("/3") + "\n"));
    QProcess process;
    process.setProcessEnvironment(English());
    // Writes past 48 KB fail as on a full disk instead of ending the program.
    process.start("sh", {"-c", "trap '' XFSZ; ulimit -f 96; exec \"$0\" \"$@\"", QStringLiteral(TOLLMARSH_CLI_PATH),
                         "check", "--lang", "en", "--urls", urls, "--rule", "css,name=H:h1", "--all", "--threads", "3",
                         "--journal", folder.FilePath("run.sqlite"), "--quiet"});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The journal failure does not fail the run.
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    // However many writes fail, the message is given once.
    EXPECT_EQ(err.count(QStringLiteral("The run journal was not written to")), 1) << err.toStdString();
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    ASSERT_EQ(lines.size(), 7);  // header, three rows, empty line, footer, end
    for (int row = 1; row <= 3; ++row)
        EXPECT_TRUE(lines[row].contains(";200;60;")) << lines[row].toStdString();
}
