#pragma once
// The URL page (content of tsURLs): the results grid vtURLs with its popup
// menu, the button column on the right, the progress bar and the bottom
// pages. It only shows and forwards: imports go through TUrlImporter, rows
// through TResultsTable, runs through TRunController, the report through
// CsvReport, every modal box through IDialogs.
//
// The main window creates it once and wires it:
//   pcPages->addTab(page, page->Caption()); CaptionChanged -> the tab's text;
//   RunningChanged -> options page disabled while true; pcBottom (BottomPages)
//   receives tsNews and tsLog; RefreshRunButtons when the page is shown again
//   (the current set may have gained or lost its rules); the close sequence
//   starts with StopRun.
// The page's run controller is the receiver of the workers' messages
// (SetMessageReceiver), so posted log lines reach the log sink through it.

#include "core/Clock.h"
#include "core/PostedCalls.h"
#include "engine/RunView.h"
#include "results/ReportWriteThread.h"
#include "results/ResultsTable.h"
#include "urls/SitemapLoadThread.h"
#include "urls/UrlImport.h"

#include <QWidget>
#include <functional>
#include <memory>

class IDialogs;
class IOptionValues;
class QAction;
class QCheckBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class TProxies;
class TResultsModel;
class TRunController;
class TRunJournal;
class TRunsDialog;
class TScrapRuleSet;
struct TFileDialogRequest;
struct TRunComparison;

// Where the page's log lines go (the event log page).
using TLogSink = std::function<void(const QString& aText, TDateTime aTime)>;

class TUrlPage : public QWidget, public IRunView {
    Q_OBJECT
public:
    // aCurrentRuleSet is asked whenever the current set is needed (it may be
    // replaced between runs); aExeDir (with its trailing separator) is the
    // starting folder of the file dialogs.
    TUrlPage(TURLTaskInfoList& aURLList, std::function<const TScrapRuleSet*()> aCurrentRuleSet,
             const IOptionValues& aOptions, const TProxies& aProxies, IDialogs& aDialogs,
             TLogSink aLog, const QString& aExeDir, QWidget* aParent = nullptr);
    // Stops a run first (see StopRun).
    ~TUrlPage() override;

    // The bottom page control, into which the main window puts tsNews and tsLog.
    QTabWidget* BottomPages() const { return pcBottom; }
    // The page's caption " Список URL (%d) ", also sent with CaptionChanged.
    QString Caption() const { return FCaption; }
    // Validates the rules with messages (the rule panels); without one every rule passes.
    void SetRulesCheck(std::function<bool()> aCheck) { FRulesCheck = std::move(aCheck); }
    // While it answers true no run starts (a proxy check holds the proxy list).
    void SetRunBlocker(std::function<bool()> aBlocked) { FRunBlocked = std::move(aBlocked); }
    bool IsRunning() const;
    // A sitemap is being read (its thread hands the pieces over as they come).
    bool IsImporting() const { return FSitemapLoad != nullptr; }
    // A report is being written.
    bool IsExporting() const { return FReportWrite != nullptr; }
    // The User-Agent text captured when the latest run started.
    QString CurrentUserAgent() const;
    // Closing during a run: cancels it, waits for the workers (their transfers
    // end at once) and lets the run end as a cancelled run, so every finished
    // task lands in its entry and nothing is freed under a worker.
    void StopRun();
    // Start-up: the last run of the runs folder back into the grid, with the
    // question whether to continue it when it was interrupted.
    void RestoreLastRun();
    // The run buttons follow the list and the current set; the export keeps its state.
    void RefreshRunButtons();
    TRunJournal& Journal() const { return *FJournal; }
    // The run file whose kept pages the grid's run can analyse again; empty: none.
    QString PagesRunFile() const { return FPagesRun; }

    // ---- earlier runs (the runs dialog) ----
    // A run file into the grid as start-up restores the last one; refused
    // with a box during a run. False when it was not opened.
    bool OpenRunFile(const QString& aFileName);
    // The run file whose results the grid shows unchanged; empty when the grid
    // was changed since (an import, a deletion, a run started) or it is gone.
    QString GridRunFile() const;
    // The file the grid's run writes now; empty when no run goes on.
    QString RunFileInWork() const;
    // Changes whenever the grid stops showing the run it showed.
    unsigned GridStamp() const { return FGridStamp; }
    // Marks the changes over the grid when it still shows the run of aStamp;
    // false when it does not (the comparison is then dropped).
    bool ShowComparison(const TRunComparison& aComparison, unsigned aStamp);
    // The export's file dialog and report options, and its outcome's messages.
    // Asks for the export's file, format and encoding (the last choice is
    // proposed and kept); empty when the user declined.
    QString AskExportTarget(TReportOptions& aOptions);
    void ReportExported(const QString& aFileName, int aRows, bool bWritten, const QString& aReason = QString());
    TRunsDialog* RunsDialog() const { return FRunsDialog.get(); }
    void btRunsClick();

    // ---- IUrlListView ----
    void BeginUpdate() override;
    void EndUpdate() override;
    void UpdateRunControls() override;
    bool RunEnabled() const override;
    void UpdateURLsCaption() override;
    void SetProgress(int aPosition, int aMaximum) override;
    void HideProgress() override;
    void AddToLog(const QString& aText, TDateTime aTime) override;

    // ---- IRunView ----
    TRunSettings Settings() const override;
    bool CheckRulesValid() override;
    std::vector<int> GetSelectedNums() const override;
    const TProxy* RandomProxy() const override;
    const TProxies* ProxyList() const override;
    void RunStateChanged(bool bRunning) override;
    void SetCancelEnabled(bool bEnabled) override;
    void SetExportEnabled(bool bEnabled) override;
    void RemoveResultColumns() override;
    void SetResultColumns(const QStringList& aCaptions) override;
    void SetResultRules(const TScrapRuleSet* aRules) override;
    void ResultsChanged(int aNum) override;
    void RemoveURLsWithoutResults() override;

    // The grid's model (tests and the benchmark look at it).
    TResultsModel& Model() const { return *FModel; }
    TResultsTable& Table() { return FTable; }

signals:
    void CaptionChanged(const QString& aCaption);
    // A run started or ended: the main window disables the options page for the run.
    void RunningChanged(bool bRunning);

protected:
    void changeEvent(QEvent* aEvent) override;

private:
    enum class TMenuCommand { Paste, CheckSelected, CheckErrors, Delete, OpenInBrowser };

    void CreateControls();
    void CreateMenu();
    QAction* AddMenuAction(const char* aName, const char* aCaption, const QKeySequence& aShortcut,
                           TMenuCommand aCommand);
    bool CommandEnabled(TMenuCommand aCommand) const;
    void RunCommand(TMenuCommand aCommand);
    void ShowMenu(const QPoint& aPos);

    void btRunRequestsClick();
    void btAbortRequestsClick();
    void btReapplyClick();
    bool ReapplyEnabled() const;
    void btInsertURLs4ClipClick();
    QString AskImportFile(const QString& aTitle, const QString& aFilter, bool bAcceptsAddress = false);
    void btImportURLs4TXTClick();
    void btImportURLs4XMLClick();
    void StartSitemapImport(const QString& aSource);
    void SitemapPiece(const QStringList& aCandidates, int aDone, int aTotal);
    void SitemapDone(bool bOk, const QString& aError, bool bStopped);
    void btExportClick();
    void cbOnlyChangedClick(bool bChecked);
    void ShowOnlyChangedRows();
    bool LoadRunFile(const QString& aFileName, bool bStartup);
    void ComparisonMayHaveEnded();
    void ExportDone(const QString& aFileName, int aRows, bool bWritten, const QString& aReason);
    void miDeleteURLClick();
    void miOpenInBrowserClick();
    void vtURLsHeaderClick(int aColumn);
    void vtURLsSectionResized(int aColumn, int aNewSize);
    void FitCaptions(int aFirst, int aLast);
    void FitButtonColumn();

    void SyncSelectionToTable() const;
    void ApplySelectionFromTable(bool bScrollToFirst);
    void ShowLogPage();
    void JournalReport(const QString& aText, bool bWarning);

    TURLTaskInfoList& FURLList;
    std::function<const TScrapRuleSet*()> FCurrentRuleSet;
    const IOptionValues& FOptions;
    const TProxies& FProxies;
    IDialogs& FDialogs;
    TLogSink FLog;
    QString FExeDir;
    std::function<bool()> FRulesCheck;
    std::function<bool()> FRunBlocked;
    QString FCaption;

    mutable TResultsTable FTable;  // its selection flags follow the grid's on demand
    std::unique_ptr<TResultsModel> FModel;
    TUrlImporter FImporter;

    QTableView* vtURLs = nullptr;
    QPushButton* btRunRequests = nullptr;
    QPushButton* btAbortRequests = nullptr;
    QPushButton* btReapply = nullptr;
    QPushButton* btInsertURLs4Clip = nullptr;
    QPushButton* btImportURLs4TXT = nullptr;
    QPushButton* btImportURLs4XML = nullptr;
    QPushButton* btExport = nullptr;
    QPushButton* btRuns = nullptr;
    QCheckBox* cbOnlyChanged = nullptr;
    QWidget* pProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QTabWidget* pcBottom = nullptr;
    QMenu* pmURLs = nullptr;
    std::vector<std::pair<QAction*, TMenuCommand>> FMenuActions;
    // The grid shows the results of a finished, not cancelled run.
    bool FExportable = false;
    // The run file whose kept pages the grid's run can analyse again; empty: none.
    QString FPagesRun;

    std::unique_ptr<TRunJournal> FJournal;
    QString FGridRunFile;  // see GridRunFile
    unsigned FGridStamp = 0;
    std::unique_ptr<TRunsDialog> FRunsDialog;

    // What the sitemap import's and the export's threads hand to this page; it
    // outlives both threads.
    TPostedCalls FThreadAnswers;
    // The sitemap import under way: its source, whether the list was prepared,
    // whether the limit ended it, and the children that could not be read.
    std::unique_ptr<TSitemapLoadThread> FSitemapLoad;
    QString FSitemapSource;
    bool FSitemapBegun = false;
    bool FSitemapFull = false;
    QStringList FSitemapSkipped;
    std::unique_ptr<TReportWriteThread> FReportWrite;
    // The rules the grid's result columns came from: a copy, the current set may change.
    std::unique_ptr<TScrapRuleSet> FResultRules;

    // Last: destroyed first, while everything its workers' results reach is alive.
    std::unique_ptr<TRunController> FController;
};
