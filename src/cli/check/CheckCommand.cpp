#include "cli/check/CheckCommand.h"

#include "cli/CliLanguage.h"
#include "cli/FetchOptions.h"
#include "cli/check/BadInput.h"
#include "cli/check/CheckOptions.h"
#include "cli/check/CheckRules.h"
#include "cli/check/ConsoleOutput.h"
#include "cli/check/InterruptSignal.h"
#include "cli/check/ReportTarget.h"
#include "cli/check/RunSummary.h"
#include "cli/check/UrlSource.h"
#include "core/Dialogs.h"
#include "core/RunModel.h"
#include "core/Translate.h"
#include "net/CurlSession.h"
#include "engine/PageWorker.h"
#include "engine/RunController.h"
#include "proxies/Proxies.h"
#include "results/CsvReport.h"
#include "reapply/Reapply.h"
#include "results/Report.h"
#include "results/ResultsTable.h"
#include "runs/RunFolder.h"
#include "runs/RunJournal.h"
#include "runs/RunRestore.h"
#include "runs/StoredRunReport.h"
#include "urls/UrlImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <functional>
#include <memory>

namespace {

// Message boxes become lines on standard error; nothing is asked.
class TConsoleDialogs : public IDialogs {
public:
    explicit TConsoleDialogs(TConsoleOutput& aOut) : FOut(aOut) {}
    void ShowWarning(const QString& aText) override { FOut.Message(aText); }
    void ShowInformation(const QString& aText) override { FOut.Message(aText); }
    void ShowError(const QString& aText) override { FOut.Message(aText); }
    // Every yes/no question is answered no, and the file dialogs below return an empty name, since
    // standard input is never read.
    bool AskYesNo(const QString&, const QString&) override { return false; }
    QString OpenFileName(const TFileDialogRequest&) override { return {}; }
    QString SaveFileName(const TFileDialogRequest&) override { return {}; }
    // An input request gets back the text it offered, unchanged.
    QString InputText(const QString&, const QString&, const QString& aInitialText) override
    {
        return aInitialText;
    }

private:
    TConsoleOutput& FOut;
};

// The import's log lines go to standard error with --verbose.
class TConsoleImportView : public IUrlListView {
public:
    explicit TConsoleImportView(TConsoleOutput& aOut) : FOut(aOut) {}
    void AddToLog(const QString& aText, TDateTime aTime) override
    {
        FOut.LogLine(FormatLogTime(aTime) + QStringLiteral(" ") + aText);
    }

private:
    TConsoleOutput& FOut;
};

// The controller's window: options from the command line, progress and log on
// standard error, result columns into the table the report is written from.
class TConsoleRunView : public IRunView {
public:
    TConsoleRunView(const TRunSettings& aSettings, const TProxies& aProxies,
                    TResultsTable& aTable, TConsoleOutput& aOut)
        : FSettings(aSettings), FProxies(aProxies), FTable(aTable), FOut(aOut)
    {
    }

    // RunAndReport blocks in this loop while the controller runs. RunStateChanged(false) quits it.
    QEventLoop Loop;
    bool ExportEnabled = false;

    TRunSettings Settings() const override { return FSettings; }
    const TProxy* RandomProxy() const override { return FProxies.GetRandom(); }
    const TProxies* ProxyList() const override { return &FProxies; }

    void RunStateChanged(bool bRunning) override
    {
        if (!bRunning)
            Loop.quit();
    }
    // FMaximum starts at -1, so the first call always starts a progress display. Any later change
    // of the maximum starts a new one before the position is set.
    void SetProgress(int aPosition, int aMaximum) override
    {
        if (aMaximum != FMaximum) {
            FMaximum = aMaximum;
            FOut.StartProgress(aMaximum);
        }
        FOut.SetProgress(aPosition);
    }
    void HideProgress() override { FOut.EndProgress(); }
    void SetCancelEnabled(bool) override {}
    void SetExportEnabled(bool bEnabled) override { ExportEnabled = bEnabled; }
    void RemoveResultColumns() override { FTable.RemoveResultColumns(); }
    void SetResultColumns(const QStringList& aCaptions) override { FTable.SetResultColumns(aCaptions); }
    void ResultsChanged(int) override { FTable.ResultsChanged(); }
    void RemoveURLsWithoutResults() override { FTable.RemoveURLsWithoutResults(); }
    void AddToLog(const QString& aText, TDateTime aTime) override
    {
        FOut.LogLine(FormatLogTime(aTime) + QStringLiteral(" ") + aText);
    }

private:
    // Held as a copy, so Settings() returns the values given at construction whatever happens to
    // the caller's settings.
    const TRunSettings FSettings;
    const TProxies& FProxies;
    TResultsTable& FTable;
    TConsoleOutput& FOut;
    int FMaximum = -1;
};



// Only the fields set here come from the command line; every other TRunSettings field keeps its
// default.
TRunSettings SettingsOf(const TCheckOptions& aOptions)
{
    TRunSettings settings;
    settings.MaxThreads = aOptions.Threads;
    settings.RequestDelay = aOptions.Delay;
    settings.UserAgent = aOptions.UserAgent;
    settings.UseProxies = aOptions.UseProxies;
    settings.UniqueResults = aOptions.Unique;
    settings.HideURLsWithoutResults = aOptions.HideURLsWithoutResults;
    settings.Retries = aOptions.Retries;
    settings.ObeyRobots = aOptions.ObeyRobots;
    settings.Headers = aOptions.Headers;
    settings.CookieFile = aOptions.CookieFile;
    settings.KeepPages = aOptions.KeepPages;

    settings.Render = aOptions.Render;
    settings.RenderWaitMs = aOptions.RenderWaitMs;
    settings.RenderSelector = aOptions.RenderSelector;
    settings.RenderImages = aOptions.RenderImages;
    return settings;
}

// Without --proxies, proxies.json beside the executable is read. A file LoadFromFile refuses ends
// the command with TBadInput. An empty list only prints a message, and the run goes on.
void LoadProxies(TProxies& aProxies, const TCheckOptions& aOptions, TConsoleOutput& aOut)
{
    const QString fileName =
        aOptions.ProxiesFile.isEmpty() ? BesideExecutable("proxies.json") : aOptions.ProxiesFile;
    RequireReadableFile(fileName, "proxy list file");
    if (!aProxies.LoadFromFile(fileName))
        throw TBadInput(Tr("not a valid proxy list file: %1").arg(fileName));
    if (aProxies.Count() == 0)
        aOut.Message(Tr("the proxy list is empty: pages are fetched directly"));
}

// A URL with no task results, for example one never fetched, counts as failed. One such URL is
// enough to make the exit code ecFailed.
bool AnyFailedURL(const TURLTaskInfoList& aList)
{
    for (int i = 0; i < aList.Count(); ++i) {
        const TURLTaskInfo* entry = aList.At(i);
        if (!entry->TaskResults || entry->TaskResults->TaskResult != trOk)
            return true;
    }
    return false;
}

// The journal's reports: a failure once on standard error, its log lines with --verbose.
TRunJournal::TReport JournalReport(TConsoleOutput& aOut)
{
    return [&aOut](const QString& aText, bool bWarning) {
        if (bWarning)
            aOut.Message(aText);
        else
            aOut.LogLine(FormatLogTime(TClock::System().Now()) + QStringLiteral(" ") + aText);
    };
}

// What a new and a continued run share once the URL list and the rules stand:
// the run, Ctrl+C, the report and the exit code.
struct TRunParts {
    TURLTaskInfoList& URLs;
    TResultsTable& Table;
    const TScrapRuleSet* RuleSet;
    TRunSettings Settings;
    const TProxies& Proxies;
    IDialogs& Dialogs;
    TRunJournal& Journal;
};

// The exit codes are checked in a fixed order. A report that cannot be written gives ecWriteFailed
// even after an interruption. An interrupted run gives ecCancelled whatever its failures.
// Otherwise the result is ecFailed when any URL failed, and ecOk when none did.
int WriteCheckReport(const TCheckOptions& aOptions, TCliIo& aIo, TConsoleOutput& aOut, TRunParts& aParts,
                     bool bInterrupted, qint64 aElapsedMs)
{
    TReportOptions options;
    QString error;
    ResolveReportChoice(ReportChoiceOf(aOptions), options, error);  // checked with the arguments
    // After Ctrl+C, the rows of unfinished URLs are dropped from the table before the snapshot,
    // and the count of those kept is used for the message. For example, "40 of 100 URLs" when 40
    // finished.
    const int finished = bInterrupted ? KeepFinishedRows(aParts.Table, aParts.URLs) : aParts.URLs.Count();
    const QString place = aOptions.OutFile.isEmpty() ? Tr("standard output") : aOptions.OutFile;
    QByteArray bytes;
    if (!ReportBytes(ReportSnapshot(aParts.Table, aParts.RuleSet, aOptions.ReasonColumn), options, bytes, error)
        || !WriteReport(aOptions.OutFile, aIo.Out, bytes, error)) {
        aOut.Message(Tr("tollmarsh-cli check: the report cannot be written to %1: %2").arg(place, error));
        return ecWriteFailed;
    }
    if (bInterrupted) {
        aOut.Message(Tr("interrupted: the report in %1 holds the %2 of %3 URLs that finished")
                         .arg(place)
                         .arg(finished)
                         .arg(aParts.URLs.Count()));
        // The resume hint is printed only when the journal has a file and the run was not a
        // re-application, since a re-application is not continued with --resume.
        if (!aParts.Journal.FileName().isEmpty() && aOptions.ReapplyFile.isEmpty())
            aOut.Message(Tr("the run continues with: tollmarsh-cli check --resume %1").arg(aParts.Journal.FileName()));
        return ecCancelled;
    }
    if (!aOptions.Quiet)
        aOut.Message(RunSummary(aParts.URLs, aElapsedMs, place));
    return AnyFailedURL(aParts.URLs) ? ecFailed : ecOk;
}

// aStart decides what the controller does (run, resume or reapply). Returning false from it gives
// ecUsage without a report.
int RunAndReport(const TCheckOptions& aOptions, TCliIo& aIo, TConsoleOutput& aOut, TRunParts& aParts,
                 const std::function<bool(TRunController&)>& aStart)
{
    QElapsedTimer elapsed;
    elapsed.start();
    TConsoleRunView view(aParts.Settings, aParts.Proxies, aParts.Table, aOut);
    const TScrapRuleSet* ruleSet = aParts.RuleSet;
    TRunController controller(aParts.URLs, [ruleSet] { return ruleSet; }, view, aParts.Dialogs);
    // The recorder and the Ctrl+C handler are set before aStart, so every result is journaled and
    // an interrupt during the start already cancels.
    controller.SetRecorder(&aParts.Journal);
    TInterruptSignal interrupt([&controller] { controller.Cancel(); });
    if (!aStart(controller))
        return ecUsage;
    // The loop is entered only while the run is still going. If the run ended inside aStart, its
    // quit came before exec and would not end the loop.
    if (controller.IsRunning())
        view.Loop.exec();
    // The workers are joined before the table is read for the report.
    controller.WaitForWorkers();
    // the duration line is posted at the very end of the run
    QCoreApplication::sendPostedEvents(controller.Receiver());
    return WriteCheckReport(aOptions, aIo, aOut, aParts, interrupt.Received(), elapsed.elapsed());
}

// Checks the --out target and whether the chosen encoding and format can be written there, before
// anything is fetched.
void RequireUsableEncoding(const TCheckOptions& aOptions, const TCliIo& aIo)
{
    const QString outProblem = ReportTargetProblem(aOptions.OutFile);
    if (!outProblem.isEmpty())
        throw TBadInput(QStringLiteral("--out %1: %2").arg(aOptions.OutFile, outProblem));
    TReportOptions options;
    QString error;
    ResolveReportChoice(ReportChoiceOf(aOptions), options, error);
    const QString outputProblem = ReportOutputProblem(options, aOptions.OutFile, aIo.Out);
    if (!outputProblem.isEmpty())
        throw TBadInput(outputProblem);
}

// check --resume: the URLs of the run file without results, with its rules and settings.
int ResumeChecked(const TCheckOptions& aOptions, TCliIo& aIo, TConsoleOutput& aOut)
{
    RequireUsableEncoding(aOptions, aIo);
    TStoredRun run;
    QString error;
    if (!ReadRunFile(aOptions.ResumeFile, run, error))
        throw TBadInput(RunFileRefusal(aOptions.ResumeFile, error));
    // An interrupted re-application with pages left is refused here and sent to the reapply
    // command instead.
    if (IsReapplication(run) && run.End == TRunEnd::reInterrupted && !run.UnfinishedNums().empty())
        throw TBadInput(Tr("%1 applied rules again to the pages of %2 and is not continued by fetching: "
                           "apply them again with tollmarsh-cli reapply %2")
                            .arg(aOptions.ResumeFile, run.Source));
    TProxies proxies;
    // Proxies are loaded only when the stored run used them, from --proxies or the default file.
    if (run.Settings.UseProxies)
        LoadProxies(proxies, aOptions, aOut);

    TURLTaskInfoList urls;
    TResultsTable table(urls);
    TConsoleDialogs dialogs(aOut);
    // The journal starts without a folder, so it writes only into the run file that Continue opens
    // below.
    TRunJournal journal(QString(), JournalReport(aOut));
    TRunParts parts{urls, table, &run.Rules, run.Settings, proxies, dialogs, journal};
    const std::vector<int> left = run.UnfinishedNums();
    const bool wasFinished = run.End == TRunEnd::reFinished;
    const QStringList captions = RestoreStoredRun(run, urls);
    for (int i = 0; i < urls.Count(); ++i)
        table.AppendRow(urls.At(i));

    // A finished run, or one with no unfinished URLs, is reported as stored: its captions are set,
    // hide-empty follows the stored settings, nothing is fetched, and the elapsed time is 0.
    if (wasFinished || left.empty()) {
        // Nothing is left to fetch: the report of the run as it stands.
        aOut.Message(Tr("every URL of %1 has its result: nothing is fetched, the report is written")
                         .arg(aOptions.ResumeFile));
        table.SetResultColumns(captions);
        if (run.Settings.HideURLsWithoutResults)
            table.RemoveURLsWithoutResults();
        return WriteCheckReport(aOptions, aIo, aOut, parts, false, 0);
    }
    if (!journal.Continue(aOptions.ResumeFile, error))
        throw TBadInput(RunFileRefusal(aOptions.ResumeFile, error));
    // The message has the form "continuing FILE: N of M URLs are left", where M counts the run's
    // URLs.
    aOut.Message(Tr("continuing %1: %2 of %3 URLs are left")
                     .arg(aOptions.ResumeFile)
                     .arg(left.size())
                     .arg(run.Checked.size()));
    // The guard is made only once every refusal above has passed, and before the controller starts
    // any worker.
    const TCurlGlobalGuard curlGlobal;  // before any request or worker thread
    return RunAndReport(aOptions, aIo, aOut, parts, [&](TRunController& aController) {
        return aController.Resume(left, run.Rules, run.Settings);
    });
}

// reapply: the kept pages of a run file analysed again with other rules, into
// a new run file beside it.
int ReapplyChecked(const TCheckOptions& aOptions, TCliIo& aIo, TConsoleOutput& aOut)
{
    RequireUsableEncoding(aOptions, aIo);
    TScrapRuleSets sets;
    std::unique_ptr<TScrapRuleSet> givenSet;
    const TScrapRuleSet* ruleSet = nullptr;
    if (!aOptions.RuleSpecs.isEmpty()) {
        givenSet = RuleSetFromSpecs(aOptions);
        ruleSet = givenSet.get();
    } else {
        ruleSet = &LoadRuleSetFile(sets, aOptions);
    }
    RequireReadableFile(aOptions.ReapplyFile, "run file");

    TURLTaskInfoList urls;
    TReapplyPlan plan;
    QString error;
    if (!PrepareReapply(aOptions.ReapplyFile, urls, plan, error))
        throw TBadInput(Tr("the rules cannot be applied again to %1: %2").arg(aOptions.ReapplyFile, error));
    TResultsTable table(urls);
    for (int i = 0; i < urls.Count(); ++i)
        table.AppendRow(urls.At(i));
    // The proxy list is left empty and no proxies file is read on this path.
    const TProxies proxies;
    TConsoleDialogs dialogs(aOut);
    // The new run file goes into the folder of the run file whose pages are reapplied.
    TRunJournal journal(QFileInfo(aOptions.ReapplyFile).absolutePath(), JournalReport(aOut));
    TRunParts parts{urls, table, ruleSet, plan.Settings, proxies, dialogs, journal};
    if (const QString notice = ReapplyNotice(plan); !notice.isEmpty())
        aOut.Message(notice);
    return RunAndReport(aOptions, aIo, aOut, parts,
                        [&](TRunController& aController) { return StartReapply(aController, plan, *ruleSet); });
}

// --resume is tested before --reapply, so it takes precedence when both file names are set.
int RunChecked(const TCheckOptions& aOptions, TCliIo& aIo)
{
    TConsoleOutput out(aIo.Err, aOptions.Verbose, IsTerminalStderr(aIo.Err), aOptions.Quiet);
    if (!aOptions.ResumeFile.isEmpty())
        return ResumeChecked(aOptions, aIo, out);
    if (!aOptions.ReapplyFile.isEmpty())
        return ReapplyChecked(aOptions, aIo, out);
    // The guard comes before the URL import, because importing a sitemap address can already send
    // requests.
    const TCurlGlobalGuard curlGlobal;  // before any request or worker thread

    // Everything that can refuse the run is checked before the first request.
    RequireUsableEncoding(aOptions, aIo);
    // An existing --journal file is refused, so a new run never writes into an old run file.
    if (!aOptions.JournalFile.isEmpty() && QFileInfo::exists(aOptions.JournalFile))
        throw TBadInput(Tr("--journal %1: the file exists; continue its run with --resume %1, or name a new file")
                            .arg(aOptions.JournalFile));
    if (aOptions.UserAgent.isEmpty())
        out.Message(Tr("--user-agent is empty: the default is sent (%1)").arg(TPageWorker::DefaultUserAgent()));

    TScrapRuleSets sets;
    std::unique_ptr<TScrapRuleSet> givenSet;
    const TScrapRuleSet* ruleSet = nullptr;
    if (!aOptions.RuleSpecs.isEmpty()) {
        givenSet = RuleSetFromSpecs(aOptions);
        // With --save-rules the given rules are written first. Without --urls the command then
        // ends with ecOk and nothing is fetched.
        if (!aOptions.SaveRulesFile.isEmpty())
            SaveRuleSet(*givenSet, aOptions.SaveRulesFile, out);
        if (aOptions.UrlsFile.isEmpty())
            return ecOk;
        ruleSet = givenSet.get();
    } else {
        ruleSet = &LoadRuleSetFile(sets, aOptions);
    }

    // A web address is fetched during the import, so only a local file name has to be readable.
    if (!IsWebAddress(aOptions.UrlsFile))
        RequireReadableFile(aOptions.UrlsFile, "URL file");
    if (!aOptions.CookieFile.isEmpty()) {
        RequireReadableFile(aOptions.CookieFile, "cookie file");
        QString cookieError;
        if (!CookieJarOption(aOptions.CookieFile, cookieError))
            throw TBadInput(cookieError);
    }
    TProxies proxies;
    if (aOptions.UseProxies)
        LoadProxies(proxies, aOptions, out);

    TURLTaskInfoList urls;
    TResultsTable table(urls);
    TConsoleDialogs dialogs(out);
    TConsoleImportView importView(out);
    TUrlImporter importer(urls, table, importView, dialogs);
    // One pacer spaces the sitemap requests during the import with the --delay value.
    // WaitForNextStart then keeps the first page request at least that far from the last sitemap
    // request.
    TRequestPacer pacer(aOptions.Delay);
    if (!ImportUrlSource(importer, dialogs, aOptions.UrlsFile, TCodePage::SystemDefault(),
                         CheckSitemapFetch(aOptions.UserAgent, pacer)))
        throw TBadInput(Tr("the URLs were not imported: %1").arg(aOptions.UrlsFile));
    // An import that succeeds but yields no URL is still refused.
    if (urls.Count() == 0)
        throw TBadInput(Tr("no URL to check in %1").arg(aOptions.UrlsFile));
    pacer.WaitForNextStart();

    // By default the run file is a new file in the runs folder beside the executable. --journal
    // names the file instead.
    TRunJournal journal(BesideExecutable(QString::fromLatin1(RunFolderName)), JournalReport(out));
    if (!aOptions.JournalFile.isEmpty())
        journal.SetNextFile(aOptions.JournalFile);
    TRunParts parts{urls, table, ruleSet, SettingsOf(aOptions), proxies, dialogs, journal};
    return RunAndReport(aOptions, aIo, out, parts,
                        [](TRunController& aController) { return aController.Run(TRunMode::rmAllURLs); });
}

}  // namespace

// Only TBadInput is caught here. Its text is printed after "tollmarsh-cli COMMAND:", and its Code
// becomes the exit code.
int RunCheckedCommand(const char* aCommand, const TCheckOptions& aOptions, TCliIo& aIo)
{
    try {
        return RunChecked(aOptions, aIo);
    } catch (const TBadInput& bad) {
        WriteLine(aIo.Err, QStringLiteral("tollmarsh-cli %1: %2").arg(QString::fromLatin1(aCommand), bad.Text));
        return bad.Code;
    }
}

int RunCheckCommand(const QStringList& aArgs, TCliIo& aIo)
{
    // The language comes from the raw arguments before parsing, so parse errors are already
    // translated.
    ApplyCliLanguage(LangOption(aArgs));
    TCheckOptions options;
    QString error;
    if (!ParseCheckOptions(aArgs, options, error)) {
        WriteLine(aIo.Err, Tr("tollmarsh-cli check: %1\nTry 'tollmarsh-cli check --help'.").arg(error));
        return ecUsage;
    }
    if (options.Help) {
        WriteText(aIo.Out, CheckUsageText());
        return ecOk;
    }
    return RunCheckedCommand("check", options, aIo);
}
