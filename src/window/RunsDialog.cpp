/*
 * A non-modal list of the run files in one folder, with commands to open, export, compare and
 * delete a run and to save the changes of the last comparison. The slow tasks (listing, export,
 * comparison, writing changes) go through StartWork: one std::thread at a time computes, then
 * hands back a closure that FAnswers posts to the dialog's thread, where WorkDone joins the thread
 * and runs it. IsBusy is simply "the thread is joinable", so every run command stays off from
 * StartWork until WorkDone. UpdateButtons recomputes all enabled states from the selection, that
 * busy state and the page's run state, and each click handler checks its own button's state again,
 * so double-clicks and direct calls obey the same rules.
 */
#include "window/RunsDialog.h"

#include "compare/ChangesReport.h"
#include "compare/RunDiff.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Translate.h"
#include "results/CsvReport.h"
#include "runs/RunJournal.h"
#include "runs/StoredRunReport.h"
#include "window/RunListModel.h"
#include "window/UrlPage.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The caption comes later from Retranslate, keyed by the button.
QPushButton* DialogButton(QWidget* aParent, const char* aName)
{
    auto* button = new QPushButton(aParent);
    button->setObjectName(QString::fromLatin1(aName));
    return button;
}

// The run file with its write-ahead log and shared-memory file; false with the
// system's reason when the run file itself stays.
bool RemoveRunFile(const QString& aFileName, QString& aError)
{
    // Companions are touched only after the run file itself is gone; their removal results are
    // ignored, as they need not exist.
    QFile file(aFileName);
    if (!file.remove()) {
        aError = file.errorString();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(aFileName + QString::fromLatin1(suffix));
    return true;
}

}  // namespace

TRunsDialog::TRunsDialog(TUrlPage& aPage, IDialogs& aDialogs, const QString& aFolder, QWidget* aParent)
    : QDialog(aParent), FPage(aPage), FDialogs(aDialogs), FFolder(aFolder), FModel(std::make_unique<TRunListModel>())
{
    setObjectName(QStringLiteral("fmRuns"));
    vtRuns = new QTableView(this);
    vtRuns->setObjectName(QStringLiteral("vtRuns"));
    vtRuns->setModel(FModel.get());
    vtRuns->setSelectionBehavior(QAbstractItemView::SelectRows);
    vtRuns->setSelectionMode(QAbstractItemView::SingleSelection);
    vtRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vtRuns->verticalHeader()->hide();
    vtRuns->horizontalHeader()->setStretchLastSection(true);
    // Both a new selection and the page starting or ending a run change which commands apply.
    connect(vtRuns->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    // Goes through the click handler, so a double-click opens nothing when the open command is
    // off.
    connect(vtRuns, &QTableView::doubleClicked, this, [this] { btOpenRunClick(); });
    connect(&FPage, &TUrlPage::RunningChanged, this, [this] { UpdateButtons(); });

    lbRunsState = new QLabel(this);
    lbRunsState->setObjectName(QStringLiteral("lbRunsState"));
    btOpenRun = DialogButton(this, "btOpenRun");
    btExportRun = DialogButton(this, "btExportRun");
    btCompareRun = DialogButton(this, "btCompareRun");
    btDeleteRun = DialogButton(this, "btDeleteRun");
    btRefreshRuns = DialogButton(this, "btRefreshRuns");
    btCloseRuns = DialogButton(this, "btCloseRuns");
    btSaveChanges = DialogButton(this, "btSaveChanges");
    cbCompareAsSets = new QCheckBox(this);
    cbCompareAsSets->setObjectName(QStringLiteral("cbCompareAsSets"));
    connect(btOpenRun, &QPushButton::clicked, this, &TRunsDialog::btOpenRunClick);
    connect(btExportRun, &QPushButton::clicked, this, &TRunsDialog::btExportRunClick);
    connect(btCompareRun, &QPushButton::clicked, this, &TRunsDialog::btCompareRunClick);
    connect(btDeleteRun, &QPushButton::clicked, this, &TRunsDialog::btDeleteRunClick);
    connect(btRefreshRuns, &QPushButton::clicked, this, &TRunsDialog::Refresh);
    connect(btSaveChanges, &QPushButton::clicked, this, &TRunsDialog::btSaveChangesClick);
    connect(btCloseRuns, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btOpenRun, btExportRun, btCompareRun, btSaveChanges, btDeleteRun, btRefreshRuns})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(btCloseRuns);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vtRuns, 1);
    layout->addWidget(lbRunsState);
    layout->addWidget(cbCompareAsSets);
    layout->addLayout(buttons);
    Retranslate();
    // Starting size from the font: 110 average characters wide, 24 lines high; WidenToColumns may
    // grow it once the list is read.
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 24);
    UpdateButtons();
}

TRunsDialog::~TRunsDialog()
{
    // Without the join the std::thread destructor would terminate the program while work is still
    // running.
    if (FWork.joinable())
        FWork.join();
}

void TRunsDialog::Retranslate()
{
    setWindowTitle(Tr("Проверки"));
    vtRuns->setAccessibleName(Tr("Список проверок"));
    lbRunsState->setAccessibleName(Tr("Состояние списка проверок"));
    const std::pair<QPushButton*, const char*> captions[] = {
        {btOpenRun, "Открыть"},
        {btExportRun, "Экспорт..."},
        {btCompareRun, "Сравнить с таблицей"},
        {btSaveChanges, "Сохранить изменения..."},
        {btDeleteRun, "Удалить..."},
        {btRefreshRuns, "Обновить"},
        {btCloseRuns, "Закрыть"}};
    // Kept as a separate pass so a LanguageChange can run it again.
    for (const auto& [button, caption] : captions)
        button->setText(Tr(caption));
    cbCompareAsSets->setText(Tr("Сравнивать значения правила как множество (порядок не важен)"));
}

void TRunsDialog::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(aEvent);
}

void TRunsDialog::showEvent(QShowEvent* aEvent)
{
    QDialog::showEvent(aEvent);
    // The folder is read again on every showing, but not while other work runs; then the list
    // stays as it was until the next refresh.
    if (!IsBusy())
        Refresh();
}

QString TRunsDialog::SelectedFile() const
{
    // With single selection the first selected row is the only one.
    const QModelIndexList rows = vtRuns->selectionModel()->selectedRows();
    const TRunListEntry* run = rows.isEmpty() ? nullptr : FModel->Run(rows.first().row());
    return run ? run->FileName : QString();
}

void TRunsDialog::SelectFile(const QString& aFileName)
{
    const int row = FModel->RowOfFile(aFileName);
    // A file no longer listed leaves no row selected rather than a stale one.
    if (row >= 0)
        vtRuns->selectRow(row);
    else
        vtRuns->clearSelection();
    UpdateButtons();
}

void TRunsDialog::UpdateButtons()
{
    const QModelIndexList rows = vtRuns->selectionModel()->selectedRows();
    const TRunListEntry* run = rows.isEmpty() ? nullptr : FModel->Run(rows.first().row());
    const bool idle = !IsBusy();
    // Being idle is folded in here, so every per-run command is off while work is under way.
    const bool readable = idle && run && run->Readable();
    const bool running = FPage.IsRunning();
    const QString grid = FPage.GridRunFile();
    // Opening needs no run going and a file not in use; export only finished runs; comparison
    // needs a different run already in the grid.
    btOpenRun->setEnabled(readable && !running && !run->InUse);
    btExportRun->setEnabled(readable && run->End == TRunEnd::reFinished);
    btCompareRun->setEnabled(readable && !running && !grid.isEmpty() && run->FileName != grid);
    // Deleting is refused for a file in use and for the one the current run writes.
    btDeleteRun->setEnabled(readable && !run->InUse && !(running && run->FileName == FPage.RunFileInWork()));
    btRefreshRuns->setEnabled(idle);
    // Enabled only once a comparison was shown in the grid.
    btSaveChanges->setEnabled(idle && FComparison);
}

void TRunsDialog::StartWork(const QString& aState, std::function<std::function<void()>()> aWork)
{
    // A request while busy is dropped, not queued.
    if (IsBusy())
        return;
    lbRunsState->setText(aState);
    // The worker only computes; anything touching widgets is in the closure it returns, which runs
    // on the dialog's thread.
    FWork = std::thread([this, work = std::move(aWork)] {
        std::function<void()> answer = work();
        FAnswers.Post([this, answer = std::move(answer)] { WorkDone(answer); });
    });
    UpdateButtons();
}

void TRunsDialog::WorkDone(const std::function<void()>& aAnswer)
{
    // The thread has posted its answer and is ending; joining first makes IsBusy false, so the
    // final UpdateButtons turns the commands back on.
    FWork.join();
    lbRunsState->clear();
    aAnswer();
    UpdateButtons();
}

void TRunsDialog::Refresh()
{
    // Taken before the model reset clears the selection.
    FReselect = SelectedFile();
    const QString folder = FFolder;
    StartWork(Tr("Чтение списка проверок..."), [this, folder]() -> std::function<void()> {
        // The vector travels in a shared_ptr so the copyable std::function holding the answer does
        // not copy the whole list.
        auto runs = std::make_shared<std::vector<TRunListEntry>>(ListRunFiles(folder));
        return [this, runs] {
            FModel->SetRuns(std::move(*runs));
            WidenToColumns();
            // With nothing remembered the newest run, row 0, is selected; a remembered file that
            // is gone leaves no selection.
            SelectFile(FReselect.isEmpty() && FModel->rowCount() > 0 ? FModel->Run(0)->FileName : FReselect);
        };
    });
}

// The list's columns are sized to their texts; the dialog grows (up to the
// screen) so that the file names are not cut off.
void TRunsDialog::WidenToColumns()
{
    QHeaderView* header = vtRuns->horizontalHeader();
    // With the last section stretched, length() would equal the view's width and no extra width
    // would ever show.
    header->setStretchLastSection(false);
    vtRuns->resizeColumnsToContents();
    // Columns plus scroll bar plus both frame sides: 900 + 17 + 2 × 1 gives 919, so an 800-wide
    // view asks for 119 more.
    const int needed = header->length() + vtRuns->verticalScrollBar()->sizeHint().width() + 2 * vtRuns->frameWidth();
    header->setStretchLastSection(true);
    const int extra = needed - vtRuns->width();
    if (extra <= 0)
        return;
    const QScreen* shown = screen();
    // Growth stops at the screen's available width; with no screen known there is no cap.
    const int most = shown ? shown->availableGeometry().width() : width() + extra;
    resize(std::min(width() + extra, most), height());
}

void TRunsDialog::btOpenRunClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty() || !btOpenRun->isEnabled())
        return;
    FPage.OpenRunFile(file);
    UpdateButtons();
}

void TRunsDialog::btExportRunClick()
{
    const QString run = SelectedFile();
    if (run.isEmpty() || !btExportRun->isEnabled())
        return;
    TReportOptions options;
    // An empty name means the user gave up.
    const QString fileName = FPage.AskExportTarget(options);
    if (fileName.isEmpty())
        return;
    StartWork(Tr("Экспорт..."), [this, run, fileName, options]() -> std::function<void()> {
        TStoredRunReport report;
        QString error;
        QByteArray bytes;
        // Each step runs only when the one before succeeded; error holds the reason of the first
        // that failed.
        const bool written = StoredRunReport(run, options.ReasonColumn, report, error)
                             && ReportBytes(report.Snapshot, options, bytes, error)
                             && WriteReportFile(fileName, bytes, &error);
        // Counted from whatever the report holds, failed or not.
        const int rows = int(report.Snapshot.Rows.size());
        return [this, fileName, rows, written, error] { FPage.ReportExported(fileName, rows, written, error); };
    });
}

void TRunsDialog::btCompareRunClick()
{
    const QString oldFile = SelectedFile();
    const QString newFile = FPage.GridRunFile();
    if (oldFile.isEmpty() || newFile.isEmpty() || !btCompareRun->isEnabled())
        return;
    // The grid's stamp at the moment of the click goes with the result; FComparison is replaced
    // only when ShowComparison accepts it.
    const unsigned stamp = FPage.GridStamp();
    const bool asSets = cbCompareAsSets->isChecked();
    StartWork(Tr("Сравнение..."), [this, oldFile, newFile, stamp, asSets]() -> std::function<void()> {
        auto result = std::make_shared<TRunComparison>();
        QString error;
        if (!CompareRunFiles(oldFile, newFile, asSets, *result, error))
            return [this, error] { FDialogs.ShowWarning(error); };
        return [this, result, stamp] {
            if (FPage.ShowComparison(*result, stamp))
                FComparison = result;
        };
    });
}

void TRunsDialog::btDeleteRunClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty() || !btDeleteRun->isEnabled())
        return;
    // The list may be older than a run started since.
    if (file == FPage.RunFileInWork() || RunFileInUse(file)) {
        UpdateButtons();
        return;
    }
    // Asked only after the in-use checks, so the user is never asked about a file that would be
    // refused.
    if (!FDialogs.AskYesNo(Tr("Удаление проверки"),
                           FormatText(Tr("Удалить файл проверки %s? Восстановить его будет нельзя"),
                                      {QDir::toNativeSeparators(file)})))
        return;
    QString error;
    // On failure the list is left as it is.
    if (!RemoveRunFile(file, error)) {
        FDialogs.ShowError(FormatText(Tr("Файл проверки %s не удалён: %s"), {QDir::toNativeSeparators(file), error}));
        return;
    }
    FReselect.clear();
    Refresh();
}

void TRunsDialog::btSaveChangesClick()
{
    if (!FComparison || !btSaveChanges->isEnabled())
        return;
    TFileDialogRequest request;
    request.Title = Tr("Укажите файл для списка изменений");
    request.Filter = QStringLiteral("CSV|*.csv");
    // The parent of the runs folder: for /data/runs this is /data.
    request.InitialDir = QFileInfo(FFolder).absolutePath();
    request.FileName = QStringLiteral("changes.csv");
    request.DefaultExt = QStringLiteral("csv");
    const QString fileName = FDialogs.SaveFileName(request);
    if (fileName.isEmpty())
        return;
    // The comparison is captured by shared_ptr, so one shown meanwhile cannot free it while the
    // thread writes.
    StartWork(Tr("Запись изменений..."), [this, comparison = FComparison, fileName]() -> std::function<void()> {
        const bool written = WriteReportFile(fileName, ChangesCsvBytes(*comparison, TReportEncoding()));
        // One fewer than the CRLF line ends in the text: four line ends give 3.
        const int lines = int(ChangesCsvText(*comparison).count(QStringLiteral("\r\n"))) - 1;
        return [this, fileName, lines, written] {
            if (!written) {
                FDialogs.ShowError(Tr("Невозможно создать файл экспорта!"));
                return;
            }
            // Logged only on success, with the system clock's time.
            FPage.AddToLog(FormatText(Tr("Изменения записаны в файл %s: строк %d"), {fileName, lines}),
                           TClock::System().Now());
        };
    });
}
