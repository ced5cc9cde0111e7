/*
 * Runs the page that holds the URL grid, its command buttons and the bottom tabs, and serves as
 * the view of both the URL list and the run controller. FTable mirrors FURLList row for row, and
 * FModel presents FTable to the grid. Runs go to TRunController, with the journal as its recorder.
 * Imports go through FImporter, and sitemap loading and report writing each run on their own
 * thread, whose answers come back through FThreadAnswers.Post. FExportable, FPagesRun,
 * FGridRunFile and FGridStamp describe which finished run the grid shows: UpdateRunControls resets
 * them whenever the grid's content changes, and the end of a run or a loaded run file sets them
 * again.
 */
#include "UrlPage.h"

#include "FontScale.h"
#include "NamedButton.h"
#include "OptionValues.h"
#include "ResultsModel.h"
#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/Messages.h"
#include "core/ScrapRules.h"
#include "core/Translate.h"
#include "engine/PageWorker.h"
#include "engine/RunController.h"
#include "proxies/Proxies.h"
#include "reapply/Reapply.h"
#include "results/CsvReport.h"
#include "results/ReportExport.h"
#include "settings/AppSettings.h"
#include "runs/RunFolder.h"
#include "runs/RunJournal.h"
#include "runs/RunRestore.h"
#include "compare/ChangesReport.h"
#include "compare/GridMarks.h"
#include "window/RunsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Column widths of the fixed columns; result columns get the header's default.
constexpr int FixedColumnWidths[FixedColumnCount] = {45, 480, 85, 80};
// Default width of each result column, scaled to the grid's font when it becomes the header's
// default section size.
constexpr int ResultColumnWidth = 100;
// Bounds that vtURLsSectionResized enforces on the URL column (1) and the code column (2);
// MaxCodeWidth also caps how far FitCaptions widens any column.
constexpr int MinURLWidth = 50, MinCodeWidth = 50, MaxCodeWidth = 1000;

}  // namespace

// FTable is built over the same list before FImporter, which writes into both the list and the
// table and reports back to this page.
TUrlPage::TUrlPage(TURLTaskInfoList& aURLList, std::function<const TScrapRuleSet*()> aCurrentRuleSet,
                   const IOptionValues& aOptions, const TProxies& aProxies, IDialogs& aDialogs,
                   TLogSink aLog, const QString& aExeDir, QWidget* aParent)
    : QWidget(aParent), FURLList(aURLList), FCurrentRuleSet(std::move(aCurrentRuleSet)),
      FOptions(aOptions), FProxies(aProxies), FDialogs(aDialogs), FLog(std::move(aLog)),
      FExeDir(aExeDir), FTable(aURLList), FImporter(aURLList, FTable, *this, aDialogs)
{
    setObjectName(QStringLiteral("tsURLs"));
    FTable.SetHost(this);
    // The rows exist in the table before the model is created, so the model starts with every
    // entry of the list.
    for (int i = 0; i < FURLList.Count(); ++i)
        FTable.AppendRow(FURLList.At(i));
    FModel = std::make_unique<TResultsModel>(FTable);
    // The journal writes into the run folder under the executable's folder, and its messages go to
    // JournalReport, which logs them and may raise a warning box.
    FJournal = std::make_unique<TRunJournal>(RunFolderPath(FExeDir), [this](const QString& aText, bool bWarning) {
        JournalReport(aText, bWarning);
    });
    FController = std::make_unique<TRunController>(FURLList, FCurrentRuleSet, *this, FDialogs);
    // The controller keeps only this raw pointer, which is why the destructor resets the
    // controller before the journal.
    FController->SetRecorder(FJournal.get());
    // The order matters: CreateControls needs FModel for the grid, CreateMenu needs the grid, and
    // UpdateRunControls needs the buttons and the checkbox.
    CreateControls();
    CreateMenu();
    UpdateRunControls();
    UpdateURLsCaption();
    // A comparison's hidden rows follow every new order and every new row.
    const auto followRows = [this] {
        ComparisonMayHaveEnded();
        if (cbOnlyChanged->isChecked())
            ShowOnlyChangedRows();
    };
    // Both signals matter, because a sort moves rows by changing the layout while an import or a
    // restore resets the model.
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, followRows);
    connect(FModel.get(), &QAbstractItemModel::layoutChanged, this, followRows);
}

// The threads and the runs dialog go first so that none of them posts into a page that is being
// torn down.
TUrlPage::~TUrlPage()
{
    FRunsDialog.reset();  // its thread's answers reach this page
    FSitemapLoad.reset();  // their threads post to this page
    FReportWrite.reset();
    // A running run is cancelled and drained here while the controller and the journal still
    // exist.
    StopRun();
    FController.reset();
    FJournal.reset();
    // FModel is a member and is destroyed before QWidget deletes the grid, so the grid must let go
    // of the model first.
    vtURLs->setModel(nullptr);
    // The table stops calling back into this page.
    FTable.SetHost(nullptr);
}

void TUrlPage::CreateControls()
{
    vtURLs = new QTableView(this);
    vtURLs->setObjectName(QStringLiteral("vtURLs"));
    // The translated caption carries spaces around it, which are trimmed for the accessible name.
    vtURLs->setAccessibleName(Tr(" Список URL ").trimmed());
    vtURLs->setModel(FModel.get());
    vtURLs->setSelectionBehavior(QAbstractItemView::SelectRows);
    vtURLs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vtURLs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vtURLs->setShowGrid(true);
    vtURLs->setWordWrap(false);
    vtURLs->setSortingEnabled(false);  // the table sorts itself on a header click
    vtURLs->setTabKeyNavigation(false);  // Tab leaves the grid for the buttons
    vtURLs->verticalHeader()->hide();
    vtURLs->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 6 pixels.
    vtURLs->verticalHeader()->setDefaultSectionSize(vtURLs->fontMetrics().height() + 6);
    vtURLs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vtURLs, &QWidget::customContextMenuRequested, this, &TUrlPage::ShowMenu);

    QHeaderView* header = vtURLs->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column -1 means that no column shows a sort arrow until the first header click.
    header->setSortIndicator(-1, Qt::DescendingOrder);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(20);
    // Result columns that are added later start at this scaled width.
    header->setDefaultSectionSize(FontScaled(vtURLs, ResultColumnWidth));
    for (int column = 0; column < FixedColumnCount; ++column)
        header->resizeSection(column, FontScaled(vtURLs, FixedColumnWidths[column]));
    // This runs after the fixed widths are set, so it only widens a column whose caption would be
    // cut.
    FitCaptions(0, FixedColumnCount - 1);
    connect(header, &QHeaderView::sectionClicked, this, &TUrlPage::vtURLsHeaderClick);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int aColumn, int, int aNewSize) { vtURLsSectionResized(aColumn, aNewSize); });

    btRunRequests = NewButton(this, "btRunRequests", "Проверить URL");
    btAbortRequests = NewButton(this, "btAbortRequests", "Отмена");
    btReapply = NewButton(this, "btReapply", "Применить правила заново");
    btReapply->setToolTip(Tr("Правила текущего набора будут применены к страницам, сохранённым в файле проверки, без загрузки"));
    btInsertURLs4Clip = NewButton(this, "btInsertURLs4Clip", "Вставить из буфера");
    btImportURLs4TXT = NewButton(this, "btImportURLs4TXT", "Импорт URL из txt...");
    btImportURLs4XML = NewButton(this, "btImportURLs4XML", "Импорт URL из xml...");
    btExport = NewButton(this, "btExport", "Экспорт...");
    btRuns = NewButton(this, "btRuns", "Проверки...");
    // The toggle stays disabled until ShowComparison puts marks into the table.
    cbOnlyChanged = new QCheckBox(QStringLiteral("Только изменённые"), this);
    cbOnlyChanged->setObjectName(QStringLiteral("cbOnlyChanged"));
    cbOnlyChanged->setEnabled(false);
    connect(btRunRequests, &QPushButton::clicked, this, &TUrlPage::btRunRequestsClick);
    connect(btAbortRequests, &QPushButton::clicked, this, &TUrlPage::btAbortRequestsClick);
    connect(btReapply, &QPushButton::clicked, this, &TUrlPage::btReapplyClick);
    connect(btInsertURLs4Clip, &QPushButton::clicked, this, &TUrlPage::btInsertURLs4ClipClick);
    connect(btImportURLs4TXT, &QPushButton::clicked, this, &TUrlPage::btImportURLs4TXTClick);
    connect(btImportURLs4XML, &QPushButton::clicked, this, &TUrlPage::btImportURLs4XMLClick);
    connect(btExport, &QPushButton::clicked, this, &TUrlPage::btExportClick);
    connect(btRuns, &QPushButton::clicked, this, &TUrlPage::btRunsClick);
    connect(cbOnlyChanged, &QCheckBox::toggled, this, &TUrlPage::cbOnlyChangedClick);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btRunRequests);
    buttons->addWidget(btAbortRequests);
    buttons->addWidget(btReapply);
    // The spacings split the buttons into groups: running, importing, export, and runs with the
    // toggle.
    buttons->addSpacing(fontMetrics().height());
    buttons->addWidget(btInsertURLs4Clip);
    buttons->addWidget(btImportURLs4TXT);
    buttons->addWidget(btImportURLs4XML);
    buttons->addSpacing(fontMetrics().height());
    buttons->addWidget(btExport);
    buttons->addSpacing(fontMetrics().height());
    buttons->addWidget(btRuns);
    buttons->addWidget(cbOnlyChanged);
    buttons->addStretch(1);
    // Called once every button exists, because it measures all of their captions.
    FitButtonColumn();

    // The progress bar sits under the grid and stays hidden until SetProgress first shows it.
    pProgress = new QWidget(this);
    pProgress->setObjectName(QStringLiteral("pProgress"));
    ProgressBar = new QProgressBar(pProgress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(Tr("Ход проверки"));
    auto* progressLayout = new QHBoxLayout(pProgress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(ProgressBar);
    pProgress->hide();

    auto* gridColumn = new QVBoxLayout;
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->addWidget(vtURLs, 1);
    gridColumn->addWidget(pProgress);

    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addLayout(gridColumn, 1);
    topLayout->addLayout(buttons);

    pcBottom = new QTabWidget(this);
    pcBottom->setObjectName(QStringLiteral("pcBottom"));

    // The grid and its buttons take three parts of the height and the bottom tabs one; neither
    // side can be collapsed to nothing.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(top);
    splitter->addWidget(pcBottom);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Tab runs from the grid down the button column in the same order as the layout, then into the
    // bottom tabs.
    setTabOrder(vtURLs, btRunRequests);
    setTabOrder(btRunRequests, btAbortRequests);
    setTabOrder(btAbortRequests, btReapply);
    setTabOrder(btReapply, btInsertURLs4Clip);
    setTabOrder(btInsertURLs4Clip, btImportURLs4TXT);
    setTabOrder(btImportURLs4TXT, btImportURLs4XML);
    setTabOrder(btImportURLs4XML, btExport);
    setTabOrder(btExport, btRuns);
    setTabOrder(btRuns, cbOnlyChanged);
    setTabOrder(cbOnlyChanged, pcBottom);
}

// The action belongs to the page; it is added both to the menu and to the grid, so its shortcut
// works even when the menu is closed. The pair recorded in FMenuActions lets the menu re-enable
// its items when it opens.
QAction* TUrlPage::AddMenuAction(const char* aName, const char* aCaption, const QKeySequence& aShortcut,
                                 TMenuCommand aCommand)
{
    auto* action = new QAction(QString::fromUtf8(aCaption), this);
    action->setObjectName(QString::fromUtf8(aName));
    action->setShortcut(aShortcut);
    // The shortcuts work while the grid has the focus, menu open or not.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Every trigger, whether from the menu or from a shortcut, goes through RunCommand, which
    // checks CommandEnabled again.
    connect(action, &QAction::triggered, this, [this, aCommand] { RunCommand(aCommand); });
    pmURLs->addAction(action);
    vtURLs->addAction(action);
    FMenuActions.emplace_back(action, aCommand);
    return action;
}

void TUrlPage::CreateMenu()
{
    pmURLs = new QMenu(this);
    pmURLs->setObjectName(QStringLiteral("pmURLs"));
    AddMenuAction("miPaste4Clipboard", "Вставить из буфера", QKeySequence(Qt::CTRL | Qt::Key_V),
                  TMenuCommand::Paste);
    AddMenuAction("miCheckSelected", "Проверить выбранные URL", QKeySequence(Qt::CTRL | Qt::Key_R),
                  TMenuCommand::CheckSelected);
    // This item is available only from the menu and has no shortcut.
    AddMenuAction("miCheckWErrors", "Проверить URL с ошибками", QKeySequence(), TMenuCommand::CheckErrors);
    AddMenuAction("miDeleteURL", "Удалить", QKeySequence(Qt::Key_Delete), TMenuCommand::Delete);
    pmURLs->addSeparator();
    AddMenuAction("miOpenInBrowser", "Открыть URL в браузере", QKeySequence(Qt::CTRL | Qt::Key_B),
                  TMenuCommand::OpenInBrowser);
    // When the menu opens, each item shows whether its command is possible at that moment.
    connect(pmURLs, &QMenu::aboutToShow, this, [this] {
        for (const auto& [action, command] : FMenuActions)
            action->setEnabled(CommandEnabled(command));
    });
    // Outside the menu every item stays enabled so that its shortcut reaches
    // RunCommand, which asks the same rules again.
    connect(pmURLs, &QMenu::aboutToHide, this, [this] {
        for (const auto& entry : FMenuActions)
            entry.first->setEnabled(true);
    });
}

void TUrlPage::ShowMenu(const QPoint& aPos)
{
    // The grid reports the position of its context menu request in viewport coordinates, so the
    // position is mapped from the viewport.
    pmURLs->popup(vtURLs->viewport()->mapToGlobal(aPos));
}

bool TUrlPage::CommandEnabled(TMenuCommand aCommand) const
{
    switch (aCommand) {
    case TMenuCommand::Paste: {
        // Not while a run is being cancelled either: the list must not change
        // while workers still report into it.
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        // An empty clipboard, or one with no text, disables pasting.
        return !IsRunning() && !IsImporting() && clip && clip->hasText() && !clip->text().isEmpty();
    }
    case TMenuCommand::CheckSelected:
    case TMenuCommand::CheckErrors:
    // Checking and deleting follow the same rules as the Run button, so none of them is possible
    // during a run or an import.
    case TMenuCommand::Delete: return RunEnabled() && FURLList.Count() > 0;
    // Opening in the browser changes nothing in the list, so it stays available during a run.
    case TMenuCommand::OpenInBrowser: return FURLList.Count() > 0;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

void TUrlPage::RunCommand(TMenuCommand aCommand)
{
    // Shortcuts reach this point even when their command is not possible, so this check is what
    // enforces the rules for them.
    if (!CommandEnabled(aCommand))
        return;
    switch (aCommand) {
    case TMenuCommand::Paste: btInsertURLs4ClipClick(); break;
    case TMenuCommand::CheckSelected: FController->Run(TRunMode::rmSelectedURLs); break;
    case TMenuCommand::CheckErrors: FController->Run(TRunMode::rmErrorURLs); break;
    case TMenuCommand::Delete: miDeleteURLClick(); break;
    case TMenuCommand::OpenInBrowser: miOpenInBrowserClick(); break;
    }
}

bool TUrlPage::IsRunning() const
{
    // Returns false before the controller exists and after the destructor has reset it.
    return FController && FController->IsRunning();
}

// ---- commands ----

void TUrlPage::btRunRequestsClick()
{
    // The button can be clicked between refreshes, so the rules are checked again here.
    if (RunEnabled())
        FController->Run(TRunMode::rmAllURLs);
}

void TUrlPage::btAbortRequestsClick()
{
    // While a sitemap is loading, Cancel stops the load and leaves the controller alone.
    if (FSitemapLoad)
        FSitemapLoad->Stop();
    else
        FController->Cancel();
}

bool TUrlPage::ReapplyEnabled() const
{
    const TScrapRuleSet* rules = FCurrentRuleSet ? FCurrentRuleSet() : nullptr;
    // FPagesRun is set only when a run has ended or a run file has been loaded, and
    // UpdateRunControls clears it whenever the grid changes; without it there are no kept pages to
    // reapply the rules to.
    return !IsRunning() && !IsImporting() && !FPagesRun.isEmpty() && rules && rules->Count() > 0
           && !(FRunBlocked && FRunBlocked());
}

// The grid's run again, its kept pages analysed with the current set: the run
// file's list replaces the grid's, and the run shows and stops as any other.
void TUrlPage::btReapplyClick()
{
    // The rules are checked only once reapplying is possible, so a rule problem is never reported
    // for a click that could not run anyway.
    if (!ReapplyEnabled() || !CheckRulesValid())
        return;
    // ReapplyEnabled has already made sure that the getter exists and that the set is not empty.
    const TScrapRuleSet* rules = FCurrentRuleSet();
    // The path is copied before the grid is rebuilt, so the value used below does not depend on
    // what the rebuild leaves in FPagesRun.
    const QString source = FPagesRun;
    TReapplyPlan plan;
    QString error;
    BeginUpdate();
    FTable.ClearRows();
    // The table is refilled from the list whether or not this succeeds, so the grid always matches
    // whatever the list holds afterwards.
    const bool prepared = PrepareReapply(source, FURLList, plan, error);
    for (int i = 0; i < FURLList.Count(); ++i)
        FTable.AppendRow(FURLList.At(i));
    FTable.ResultsChanged();
    EndUpdate();
    // A run file that cannot be prepared is logged and explained in a box, and no run starts.
    if (!prepared) {
        const QString message = RunFileRefusal(source, error);
        AddToLog(message, TClock::System().Now());
        FDialogs.ShowWarning(message);
        return;
    }
    UpdateURLsCaption();
    AddToLog(FormatText(Tr("Правила применяются заново к страницам проверки %s"), {QDir::toNativeSeparators(source)}),
             TClock::System().Now());
    // An extra notice about the plan is logged only when ReapplyNotice returns text.
    if (const QString notice = ReapplyNotice(plan); !notice.isEmpty())
        AddToLog(notice, TClock::System().Now());
    StartReapply(*FController, plan, *rules);
}

void TUrlPage::btInsertURLs4ClipClick()
{
    // The list must not change while a run or another import is using it.
    if (IsRunning() || IsImporting())
        return;
    // The option is read at each import, so a change in the options applies to the next paste.
    FImporter.KeepOnImport = FOptions.KeepURLsOnImport();
    FImporter.ImportClipboardText(QGuiApplication::clipboard()->text());
}

// The open dialog of the two file imports, from the executable's folder; an
// accepted file also takes the current "keep URLs on import" option.
QString TUrlPage::AskImportFile(const QString& aTitle, const QString& aFilter, bool bAcceptsAddress)
{
    TFileDialogRequest request;
    request.Title = aTitle;
    request.Filter = aFilter;
    request.InitialDir = FExeDir;
    request.AcceptsAddress = bAcceptsAddress;
    const QString fileName = FDialogs.OpenFileName(request);
    // The option is copied only when a file is actually chosen, so a cancelled dialog leaves the
    // importer unchanged.
    if (!fileName.isEmpty())
        FImporter.KeepOnImport = FOptions.KeepURLsOnImport();
    return fileName;
}

void TUrlPage::btImportURLs4TXTClick()
{
    if (IsRunning() || IsImporting())
        return;
    const QString fileName = AskImportFile(Tr("Укажите текстовый файл для импорта URL"),
                                           Tr("Текстовые файлы") + QStringLiteral("|*.txt"));
    if (!fileName.isEmpty())
        FImporter.ImportTextFile(fileName, TCodePage::SystemDefault());
}

void TUrlPage::btImportURLs4XMLClick()
{
    if (IsRunning() || IsImporting())
        return;
    const QString source = AskImportFile(Tr("Укажите карту сайта для импорта URL: файл или адрес"),
                                         Tr("Карта сайта") + QStringLiteral("|*.xml;*.xml.gz|") + Tr("Все файлы") +
                                             QStringLiteral("|*"),
                                         true);
    if (!source.isEmpty())
        StartSitemapImport(source);
}

// The sitemap is read on its own thread, as the check command reads one; its
// pieces come back here, where the list changes. The Cancel button stops it.
void TUrlPage::StartSitemapImport(const QString& aSource)
{
    // The state of the previous load is reset before the new thread can deliver its first piece.
    FSitemapSource = aSource;
    FSitemapBegun = false;
    FSitemapFull = false;
    FSitemapSkipped.clear();
    TSitemapSink sink;
    // The piece is handled on the page's side; the thread is always told to continue, and
    // SitemapPiece stops it once the list is full.
    sink.Piece = [this](const QStringList& aCandidates, int aDone, int aTotal) {
        FThreadAnswers.Post([this, aCandidates, aDone, aTotal] { SitemapPiece(aCandidates, aDone, aTotal); });
        return true;  // the limit is found here, and stops the thread
    };
    // Children that fail to load do not end the import; their texts are collected and shown
    // together in SitemapDone.
    sink.Skipped = [this](const QString& aChild, const QString& aError) {
        const QString text = SitemapSkippedText(aChild, aError);
        FThreadAnswers.Post([this, text] { FSitemapSkipped.append(text); });
    };
    const TRunSettings settings = FOptions.RunSettings();
    // An empty user agent in the settings falls back to TPageWorker's default.
    FSitemapLoad = std::make_unique<TSitemapLoadThread>(
        aSource, settings.UserAgent.isEmpty() ? TPageWorker::DefaultUserAgent() : settings.UserAgent,
        settings.RequestDelay, std::move(sink), [this](bool bOk, const QString& aError, bool bStopped) {
            FThreadAnswers.Post([this, bOk, aError, bStopped] { SitemapDone(bOk, aError, bStopped); });
        });
    // The button states are refreshed now that the load exists, which makes Cancel the way to stop
    // it.
    UpdateRunControls();
    SetProgress(0, 0);  // busy until the first piece says how far it is
}

// Pieces that were posted before the stop took effect can still arrive after the list is full, and
// they are dropped.
void TUrlPage::SitemapPiece(const QStringList& aCandidates, int aDone, int aTotal)
{
    if (FSitemapFull)
        return;
    // The importer starts only with the first piece, so a load that fails or is stopped before any
    // piece arrives never touches the list.
    if (!FSitemapBegun) {
        FImporter.KeepOnImport = FOptions.KeepURLsOnImport();
        FImporter.BeginPieces();
        FSitemapBegun = true;
    }
    // A false result means the list has reached its limit; the thread is stopped and the pieces
    // still to come are ignored.
    if (!FImporter.AddPiece(aCandidates)) {
        FSitemapFull = true;
        if (FSitemapLoad)
            FSitemapLoad->Stop();
    }
    // Example: after 3 of 12 child sitemaps the bar shows 3 out of 12.
    SetProgress(aDone, aTotal);
}

void TUrlPage::SitemapDone(bool bOk, const QString& aError, bool bStopped)
{
    // The thread object is released before anything else, since the load is over.
    FSitemapLoad.reset();
    HideProgress();
    // Covers a load that failed, and a load that was stopped before any piece arrived. Only a
    // failure that was not a stop is explained in a box.
    if (!bOk || (bStopped && !FSitemapBegun)) {  // nothing was imported: the list stays as it was
        UpdateRunControls();
        if (!bStopped)
            FDialogs.ShowWarning(SitemapUnreadableText(FSitemapSource, aError));
        return;
    }
    if (!FSitemapBegun) {  // an index whose children gave nothing, or a stop before the first
        FImporter.KeepOnImport = FOptions.KeepURLsOnImport();
        FImporter.BeginPieces();
    }
    // EndPieces always follows a BeginPieces from this function or from SitemapPiece, so every
    // successful load closes the import.
    FImporter.EndPieces();
    // All skipped children are reported in one box, one per line.
    if (!FSitemapSkipped.isEmpty())
        FDialogs.ShowWarning(FSitemapSkipped.join(u'\n'));
}

void TUrlPage::btExportClick()
{
    // A run changes the results, and a second write would overlap the first, so neither is
    // allowed.
    if (IsRunning() || IsExporting())
        return;
    TReportOptions options;
    const QString fileName = AskExportTarget(options);
    if (fileName.isEmpty())
        return;
    // The texts are taken now; the file is written on another thread.
    const int rows = FTable.RowCount();
    // The button stays disabled while the thread writes; ExportDone decides whether it comes back.
    btExport->setEnabled(false);
    FReportWrite = std::make_unique<TReportWriteThread>(
        fileName, ReportSnapshot(FTable, FResultRules.get(), options.ReasonColumn), options,
        [this, fileName, rows](bool bWritten, const QString& aReason) {
            FThreadAnswers.Post(
                [this, fileName, rows, bWritten, aReason] { ExportDone(fileName, rows, bWritten, aReason); });
        });
}

void TUrlPage::ExportDone(const QString& aFileName, int aRows, bool bWritten, const QString& aReason)
{
    // The thread is released first, which ends IsExporting for the button check below.
    FReportWrite.reset();
    // The table may have changed meanwhile (a run, an import): the export
    // stays available only as long as nothing disabled it.
    if (!IsRunning() && !IsImporting() && FExportable)
        btExport->setEnabled(true);
    ReportExported(aFileName, aRows, bWritten, aReason);
}

QString TUrlPage::AskExportTarget(TReportOptions& aOptions)
{
    // The last export choice is stored in the settings file in the executable's folder and fills
    // in the dialog.
    const QString settingsFile = FExeDir + QString::fromLatin1(SettingsFileName);
    TExportChoice choice;
    const QString fileName =
        FDialogs.SaveExportFileName(ExportFileRequest(ReadExportChoice(settingsFile), FExeDir), choice);
    if (fileName.isEmpty())
        return fileName;
    // The choice is saved only when a file is chosen, so cancelling keeps the previous one.
    WriteExportChoice(settingsFile, StoredExport(choice));
    aOptions = ExportOptions(choice, FOptions.ReasonColumnInReport());
    return fileName;
}

void TUrlPage::ReportExported(const QString& aFileName, int aRows, bool bWritten, const QString& aReason)
{
    if (!bWritten) {
        const QString message = Tr("Невозможно создать файл экспорта!");
        // When the writer gives a reason, it goes on a second line under the general message.
        FDialogs.ShowError(aReason.isEmpty() ? message : message + QLatin1Char('\n') + aReason);
        return;
    }
    AddToLog(FormatText(Tr("Отчет записан в файл %s: строк %d"), {aFileName, aRows}), TClock::System().Now());
}

void TUrlPage::miDeleteURLClick()
{
    // The table deletes the rows that it marks as selected, so the grid's selection is copied into
    // it first.
    SyncSelectionToTable();
    FTable.DeleteSelectedURLs();
}

void TUrlPage::miOpenInBrowserClick()
{
    // Entries are found by their number, and a number that is no longer in the list is skipped.
    for (int num : GetSelectedNums())
        if (const TURLTaskInfo* entry = FURLList.GetByNum(num))
            QDesktopServices::openUrl(QUrl(entry->URL));
}

void TUrlPage::vtURLsHeaderClick(int aColumn)
{
    // The selection is held by the table's rows while they move, and the grid's own selection is
    // cleared so that it does not point at the old positions.
    SyncSelectionToTable();
    vtURLs->selectionModel()->clearSelection();
    FModel->SortByColumn(aColumn);
    // The arrow is set from the table's resulting sort state, since the table decides the column
    // and the direction.
    vtURLs->horizontalHeader()->setSortIndicator(
        FTable.SortColumn(), FTable.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The selected entries are selected again at their new rows, without scrolling.
    ApplySelectionFromTable(false);
}

// A column is widened when its caption, with the room of the sort arrow,
// would be cut: a translated caption or a rule's name may be longer than
// the planned width.
void TUrlPage::FitCaptions(int aFirst, int aLast)
{
    QHeaderView* header = vtURLs->horizontalHeader();
    const QStyle* style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int arrow = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    // Example: a margin of 4 and an arrow of 10 give room = 26; with an average character width of
    // 7, widest = min(1000, 210) = 210.
    const int room = 3 * margin + arrow + 4;
    const int widest = std::min(MaxCodeWidth, 30 * header->fontMetrics().averageCharWidth());
    for (int column = aFirst; column <= aLast && column < FModel->columnCount(); ++column) {
        const QString caption = FModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Continuing the example: a caption 150 pixels wide needs 176, so an 85-pixel column grows
        // to 176; a 300-pixel caption is capped at 210.
        const int needed = std::min(header->fontMetrics().horizontalAdvance(caption) + room, widest);
        // Columns are only widened, never narrowed.
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

// The buttons share the width of the longest caption with room on both sides.
void TUrlPage::FitButtonColumn()
{
    QPushButton* const all[] = {btRunRequests, btAbortRequests, btReapply, btInsertURLs4Clip,
                                btImportURLs4TXT, btImportURLs4XML, btExport, btRuns};
    int width = 0;
    for (QPushButton* button : all)
        width = std::max(width, button->fontMetrics().horizontalAdvance(button->text()) + 2 * button->fontMetrics().height());
    for (QPushButton* button : all)
        button->setMinimumWidth(width);
}

void TUrlPage::vtURLsSectionResized(int aColumn, int aNewSize)
{
    int bounded = aNewSize;
    // Only the URL column (at least 50) and the code column (50 to 1000) are bounded; other
    // columns keep the header's minimum of 20.
    if (aColumn == 1)
        bounded = std::max(bounded, MinURLWidth);
    else if (aColumn == 2)
        bounded = std::clamp(bounded, MinCodeWidth, MaxCodeWidth);
    // Resizing emits sectionResized again, this time with the bounded size, and that call changes
    // nothing, so the correction does not loop. Example: dragging the code column to 30 sets it to
    // 50.
    if (bounded != aNewSize)
        vtURLs->horizontalHeader()->resizeSection(aColumn, bounded);
}

// ---- selection: the grid's own, copied into the table when a command needs it ----

void TUrlPage::SyncSelectionToTable() const
{
    // The table's selection is cleared even during a rows update, so GetSelectedNums returns no
    // entries while an update is open.
    FTable.ClearSelection();
    // Inside an update the grid's rows may not match the table's rows, which is why BeginUpdate
    // syncs only before the outermost update.
    if (FModel->InRowsUpdate())
        return;
    // The row bound guards against a selection that still reaches past the end of the table.
    for (const QItemSelectionRange& range : vtURLs->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < FTable.RowCount(); ++row)
            FTable.SetSelected(row, true);
}

void TUrlPage::ApplySelectionFromTable(bool bScrollToFirst)
{
    QItemSelection selection;
    const int lastColumn = FModel->columnCount() - 1;
    int first = -1;
    // Runs of adjacent selected rows become single ranges. Example: rows 2, 3, 4 and 7 give the
    // ranges 2–4 and 7–7, with first = 2.
    for (int row = 0; row < FTable.RowCount(); ++row) {
        if (!FTable.IsSelected(row))
            continue;
        int end = row;
        while (end + 1 < FTable.RowCount() && FTable.IsSelected(end + 1))
            ++end;
        selection.select(FModel->index(row, 0), FModel->index(end, lastColumn));
        if (first < 0)
            first = row;
        row = end;
    }
    QItemSelectionModel* model = vtURLs->selectionModel();
    // This replaces the grid's whole selection with the table's.
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (first >= 0 && bScrollToFirst) {
        // NoUpdate moves the current row without changing the selection that was just set.
        model->setCurrentIndex(FModel->index(first, 0), QItemSelectionModel::NoUpdate);
        vtURLs->scrollTo(FModel->index(first, 0));
    }
}

// ---- IUrlListView ----

void TUrlPage::BeginUpdate()
{
    // In nested updates only the outermost Begin saves the selection, so an inner call cannot
    // overwrite it with the empty state described above.
    if (!FModel->InRowsUpdate())
        SyncSelectionToTable();
    FModel->BeginRowsUpdate();
}

void TUrlPage::EndUpdate()
{
    // The selection is restored only when EndRowsUpdate reports true, and the view then scrolls to
    // the first selected row.
    if (FModel->EndRowsUpdate())
        ApplySelectionFromTable(true);
    ComparisonMayHaveEnded();
}

// A run's start, an import and a deletion come here: the grid no longer shows
// the results of a finished run.
void TUrlPage::UpdateRunControls()
{
    // FExportable is reset with the grid, and only the end of a run or a loaded run file sets it
    // again.
    FExportable = false;
    FGridRunFile.clear();
    // The stamp changes so that a comparison worked out for the earlier grid is refused by
    // ShowComparison.
    ++FGridStamp;
    // Guards the call in case the checkbox has not been created yet.
    if (cbOnlyChanged)
        ComparisonMayHaveEnded();
    // Clearing the pages file disables reapplying until a run ends or a run file is loaded.
    FPagesRun.clear();
    RefreshRunButtons();
}

void TUrlPage::RefreshRunButtons()
{
    const bool busy = IsRunning() || IsImporting();
    btRunRequests->setEnabled(RunEnabled());
    btAbortRequests->setEnabled(busy);  // it stops a sitemap import too
    btReapply->setEnabled(ReapplyEnabled());
    btInsertURLs4Clip->setEnabled(!busy);
    btImportURLs4TXT->setEnabled(!busy);
    btImportURLs4XML->setEnabled(!busy);
    // Export needs results from a finished run and no write already in progress.
    btExport->setEnabled(!busy && FExportable && !IsExporting());
}

bool TUrlPage::RunEnabled() const
{
    const TScrapRuleSet* rules = FCurrentRuleSet ? FCurrentRuleSet() : nullptr;
    // FRunBlocked is an optional veto; when it is not set, it does not block anything.
    return !IsRunning() && !IsImporting() && FURLList.Count() > 0 && rules && rules->Count() > 0 && !(FRunBlocked && FRunBlocked());
}

void TUrlPage::UpdateURLsCaption()
{
    // The caption is kept in FCaption and sent out to whoever shows the page's title.
    FCaption = URLsCaption(&FURLList);
    emit CaptionChanged(FCaption);
}

void TUrlPage::SetProgress(int aPosition, int aMaximum)
{
    // A maximum of 0 or below gives a bar with no range, which QProgressBar shows as busy.
    ProgressBar->setMaximum(std::max(aMaximum, 0));
    // Example: position 12 with maximum 10 shows 10; a negative position shows 0.
    ProgressBar->setValue(std::clamp(aPosition, 0, std::max(aMaximum, 0)));
    pProgress->show();
}

void TUrlPage::HideProgress()
{
    pProgress->hide();
}

void TUrlPage::AddToLog(const QString& aText, TDateTime aTime)
{
    // Without a log sink the text is dropped.
    if (FLog)
        FLog(aText, aTime);
}

// ---- IRunView ----

TRunSettings TUrlPage::Settings() const
{
    return FOptions.RunSettings();
}

bool TUrlPage::CheckRulesValid()
{
    // When no rule check has been set, the rules count as valid.
    return !FRulesCheck || FRulesCheck();
}

std::vector<int> TUrlPage::GetSelectedNums() const
{
    // The grid's selection is copied into the table first, so the entry numbers returned match
    // what the user sees selected.
    SyncSelectionToTable();
    return FTable.GetSelectedNums();
}

const TProxy* TUrlPage::RandomProxy() const
{
    return FProxies.GetRandom();
}

const TProxies* TUrlPage::ProxyList() const
{
    return &FProxies;
}

void TUrlPage::RunStateChanged(bool bRunning)
{
    // The reset runs both when a run starts and when it ends.
    UpdateRunControls();
    if (!bRunning) {
        // When the run ends, the grid shows that run's journal file, and its kept pages make
        // reapplying possible. RefreshRunButtons runs again so the Reapply button sees the new
        // FPagesRun.
        FGridRunFile = FJournal->FileName();
        FPagesRun = ::PagesRunFile(FJournal->FileName());
        RefreshRunButtons();
    }
    emit RunningChanged(bRunning);
    if (bRunning)
        ShowLogPage();
}

void TUrlPage::ShowLogPage()
{
    // findChild also finds nested widgets, so the index check makes sure that tsLog is one of the
    // tab pages.
    if (auto* log = pcBottom->findChild<QWidget*>(QStringLiteral("tsLog")); log && pcBottom->indexOf(log) >= 0)
        pcBottom->setCurrentWidget(log);
}

void TUrlPage::SetCancelEnabled(bool bEnabled)
{
    btAbortRequests->setEnabled(bEnabled);
}

void TUrlPage::SetExportEnabled(bool bEnabled)
{
    // The flag also decides whether ExportDone and RefreshRunButtons enable the button later.
    FExportable = bEnabled;
    btExport->setEnabled(bEnabled && !IsExporting());
}

// Selected rows stay selected across the new or removed columns.
void TUrlPage::RemoveResultColumns()
{
    SyncSelectionToTable();
    FModel->RemoveResultColumns();
    ApplySelectionFromTable(false);
    ComparisonMayHaveEnded();
}

void TUrlPage::SetResultRules(const TScrapRuleSet* aRules)
{
    // A copy is kept so that an export describes the rules the shown results came from, even after
    // the current set changes.
    FResultRules = aRules ? aRules->Clone() : nullptr;
}

void TUrlPage::SetResultColumns(const QStringList& aCaptions)
{
    SyncSelectionToTable();
    FModel->SetResultColumns(aCaptions);
    // Only the new result columns are fitted; the fixed columns keep their widths.
    FitCaptions(FixedColumnCount, FModel->columnCount() - 1);
    ApplySelectionFromTable(false);
    ComparisonMayHaveEnded();
}

void TUrlPage::ResultsChanged(int aNum)
{
    // AllEntries stands for every row; any other value is the number of a single entry.
    if (aNum == AllEntries)
        FModel->AllRowsChanged();
    else
        FModel->EntryChanged(aNum);
}

void TUrlPage::RemoveURLsWithoutResults()
{
    // The end of a run hides them as its file says: the grid still shows that run.
    const QString runFile = FGridRunFile;
    // The removal is a deletion, which reaches UpdateRunControls and clears both values, so they
    // are saved here and put back afterwards.
    const QString pagesRun = FPagesRun;
    FTable.RemoveURLsWithoutResults();
    FGridRunFile = runFile;
    FPagesRun = pagesRun;
    RefreshRunButtons();
}

QString TUrlPage::CurrentUserAgent() const
{
    return FController->CurrentUserAgent();
}

void TUrlPage::StopRun()
{
    // StopRun does nothing when no run is active, so the destructor can always call it.
    if (!IsRunning())
        return;
    FController->Cancel();
    // After the wait, no worker is running, but their answers are still queued as posted events.
    FController->WaitForWorkers();
    // Every worker has posted its finished task and its last dispatch request;
    // handling them installs the results and ends the run.
    for (int round = 0; round < 4 && FController->IsRunning(); ++round)
        QCoreApplication::sendPostedEvents(FController->Receiver());
    QCoreApplication::sendPostedEvents(FController->Receiver());  // the duration line
}

void TUrlPage::JournalReport(const QString& aText, bool bWarning)
{
    AddToLog(aText, TClock::System().Now());
    // The box waits until the message that reported the failure has been handled.
    if (bWarning)
        QTimer::singleShot(0, this, [this, aText] { FDialogs.ShowWarning(aText); });
}

void TUrlPage::RestoreLastRun()
{
    // When the run folder has no run file, nothing is restored.
    const QString file = LatestRunFile(RunFolderPath(FExeDir));
    if (!file.isEmpty())
        LoadRunFile(file, true);
}

bool TUrlPage::OpenRunFile(const QString& aFileName)
{
    return LoadRunFile(aFileName, false);
}

bool TUrlPage::LoadRunFile(const QString& aFileName, bool bStartup)
{
    const QString& file = aFileName;
    // Loading would replace the list while a run or an import is using it.
    if (IsRunning() || IsImporting()) {
        FDialogs.ShowWarning(Tr("Во время проверки или импорта другую проверку открыть нельзя"));
        return false;
    }
    TStoredRun run;
    QString error;
    // A file that cannot be read is logged and explained in a box, and the grid stays as it was.
    if (!ReadRunFile(file, run, error)) {
        const QString message = RunFileRefusal(file, error);
        AddToLog(message, TClock::System().Now());
        FDialogs.ShowWarning(message);
        return false;
    }

    // Asked before the entries move into the list.
    // A run another program still writes is shown, not continued.
    const bool canResume = CanResume(run) && !RunFileInUse(file);
    const bool complete = RestoredRunComplete(run);
    const std::vector<int> left = run.UnfinishedNums();
    const QString question = canResume ? ResumeQuestion(run) : QString();
    const bool hasResults = run.FinishedCount() > 0;

    BeginUpdate();
    FTable.ClearRows();
    // RestoreStoredRun fills FURLList and returns the captions of the run's result columns.
    const QStringList captions = RestoreStoredRun(run, FURLList);
    for (int i = 0; i < FURLList.Count(); ++i)
        FTable.AppendRow(FURLList.At(i));
    FTable.ResultsChanged();
    EndUpdate();
    UpdateURLsCaption();
    AddToLog(FormatText(bStartup ? Tr("Восстановлена последняя проверка: %s") : Tr("Открыта проверка: %s"),
                        {QDir::toNativeSeparators(file)}),
             TClock::System().Now());
    // The stamp changes so that a comparison started against the previous grid is refused.
    ++FGridStamp;

    // The journal records this file and whether it holds any finished results.
    FJournal->RememberLastRun(file, hasResults);
    // The grid as that run left it.
    SetResultRules(&run.Rules);
    SetResultColumns(captions);
    ResultsChanged(AllEntries);
    // Rows without results are hidden only for a complete run whose settings asked for it, as the
    // run itself would have done when it ended.
    if (complete && run.Settings.HideURLsWithoutResults)
        FTable.RemoveURLsWithoutResults();
    // UpdateRunControls clears FPagesRun, FGridRunFile and FExportable, so the loaded run's values
    // must be set after it.
    UpdateRunControls();
    FPagesRun = ::PagesRunFile(file);
    RefreshRunButtons();
    // Only a complete run can be exported.
    SetExportEnabled(complete);
    FGridRunFile = file;
    if (!canResume)
        return true;

    // Asked once the window shows the restored grid behind the question.
    auto rules = std::shared_ptr<TScrapRuleSet>(run.Rules.Clone());
    const TRunSettings settings = run.Settings;
    QTimer::singleShot(0, this, [this, file, question, left, rules, settings] {
        // A run started in the meantime, or a No answer, means the run is not resumed.
        if (IsRunning() || !FDialogs.AskYesNo(ResumeCaption(), question))
            return;
        QString reason;
        // The journal must reopen the file before the controller resumes the unfinished entries;
        // when it cannot, the reason is logged and shown in a box.
        if (FJournal->Continue(file, reason)) {
            FController->Resume(left, *rules, settings);
            return;
        }
        const QString message = RunFileRefusal(file, reason);
        AddToLog(message, TClock::System().Now());
        FDialogs.ShowWarning(message);
    });
    return true;
}

QString TUrlPage::GridRunFile() const
{
    // Returns an empty name when the file has been deleted from disk since.
    return !FGridRunFile.isEmpty() && QFileInfo::exists(FGridRunFile) ? FGridRunFile : QString();
}

QString TUrlPage::RunFileInWork() const
{
    // Returns the journal's file only while a run is writing it.
    return IsRunning() ? FJournal->FileName() : QString();
}

void TUrlPage::btRunsClick()
{
    // The dialog is created once and kept, so it keeps its state between openings; the destructor
    // releases it first.
    if (!FRunsDialog)
        FRunsDialog = std::make_unique<TRunsDialog>(*this, FDialogs, RunFolderPath(FExeDir), this);
    FRunsDialog->show();
    FRunsDialog->raise();
    FRunsDialog->activateWindow();
}

bool TUrlPage::ShowComparison(const TRunComparison& aComparison, unsigned aStamp)
{
    // A comparison worked out for a grid that has changed since, or one arriving during a run,
    // would mark the wrong rows, so it is only logged and refused.
    if (aStamp != FGridStamp || IsRunning()) {
        AddToLog(Tr("Сравнение не показано: таблица за это время изменилась"), TClock::System().Now());
        return false;
    }
    auto marks = std::make_unique<TGridMarks>(aComparison);
    const int marked = marks->MarkedRowCount();
    // The table takes ownership of the marks; MarkedRowCount is read before they are moved in.
    FTable.SetMarks(std::move(marks));
    const TDateTime now = TClock::System().Now();
    AddToLog(FormatText(Tr("Сравнение с проверкой %s:"), {QDir::toNativeSeparators(aComparison.OldFile)}), now);
    // Each line of the summary becomes its own log entry, all with the same time stamp.
    for (const QString& line : ChangesSummary(aComparison).split(u'\n', Qt::SkipEmptyParts))
        AddToLog(line, now);
    cbOnlyChanged->setEnabled(true);
    // Every row is repainted so that the marks appear.
    FModel->AllRowsChanged();
    if (cbOnlyChanged->isChecked())
        ShowOnlyChangedRows();
    if (marked == 0)
        FDialogs.ShowInformation(Tr("Строки таблицы не отличаются от сравниваемой проверки"));
    return true;
}

void TUrlPage::cbOnlyChangedClick(bool)
{
    ShowOnlyChangedRows();
}

void TUrlPage::ShowOnlyChangedRows()
{
    // Rows are hidden only while the toggle is checked and marks exist; otherwise every row is
    // shown.
    const bool only = cbOnlyChanged->isChecked() && FTable.Marks();
    for (int row = 0; row < FTable.RowCount(); ++row)
        vtURLs->setRowHidden(row, only && !FTable.RowMarked(row));
}

// The table drops its marks when its rows or columns change; the toggle and
// the hidden rows follow.
void TUrlPage::ComparisonMayHaveEnded()
{
    // Nothing changes while marks remain, or when the toggle is already disabled.
    if (FTable.Marks() || !cbOnlyChanged->isEnabled())
        return;
    // The blocker keeps the unchecking from firing cbOnlyChangedClick, since the rows are unhidden
    // directly below.
    const QSignalBlocker blocker(cbOnlyChanged);
    cbOnlyChanged->setChecked(false);
    cbOnlyChanged->setEnabled(false);
    for (int row = 0; row < FTable.RowCount(); ++row)
        vtURLs->setRowHidden(row, false);
}

void TUrlPage::changeEvent(QEvent* aEvent)
{
    // A language change retranslates the fixed captions, so the columns and the buttons are fitted
    // again to the new texts, and the page's caption is rebuilt.
    if (aEvent->type() == QEvent::LanguageChange) {
        FModel->FixedCaptionsChanged();
        FitCaptions(0, FixedColumnCount - 1);
        FitButtonColumn();
        UpdateURLsCaption();
    }
    QWidget::changeEvent(aEvent);
}
