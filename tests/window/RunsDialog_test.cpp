// The runs dialog of the URL page in the main window, with recording dialogs:
// the list, a run opened into the grid, a run exported, a run compared with
// the grid's run (marked cells, hints, the only-changed toggle), a run deleted
// with the question answered yes and no, and what a run under way forbids.

#include "EventPump.h"
#include "RunFileWriter.h"
#include "TestHttpServer.h"
#include "WindowFixture.h"
#include "core/CodePage.h"
#include "results/ResultMarks.h"
#include "results/ResultsTable.h"
#include "runs/StoredRunReport.h"
#include "window/RunListModel.h"
#include "window/RunsDialog.h"
#include "window/UrlPage.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace {

using TKind = TRecordingDialogs::TKind;

// Rules Title and Price; the newer run changed a price, fixed a failed page
// and has one URL more.
TRunPlan OldRun()
{
    // The older run lists each page as its URL, its response code and one value list per rule, in
    // the order of Rules; the third page failed with 404 and has no values.
    TRunPlan plan;
    plan.Rules = {QStringLiteral("Title"), QStringLiteral("Price")};
    plan.Pages = {{"http://shop.test/1", 0, {{"A"}, {"10"}}},
                  {"http://shop.test/2", 0, {{"B"}, {"20"}}},
                  {"http://shop.test/3", 404, {}}};
    return plan;
}

TRunPlan NewRun()
{
    TRunPlan plan = OldRun();
    // The newer run gets a later start, and it is the run the list shows first and the window
    // restores.
    plan.StartTime += 3'600'000;
    // Only the price changes, from 10 to 12, so the compare marks the Price cell of row 0 but not
    // its Title cell.
    plan.Pages[0].Values = {{"A"}, {"12"}};
    // The failed page now succeeds; the hints and the changes file below expect its code 0 to read
    // as 200.
    plan.Pages[2] = {"http://shop.test/3", 0, {{"C"}, {"30"}}};
    // This URL is not in the older run, so its URL cell is marked as missing from the compared
    // run.
    plan.Pages.push_back({"http://shop.test/4", 0, {{"D"}, {"40"}}});
    return plan;
}

}  // namespace

class RunsDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("runs")));
        OldFile = Path("runs/run-1.sqlite");
        NewFile = Path("runs/run-2.sqlite");
        // Both files are written before the window starts, so start-up finds both runs and
        // restores the newest.
        WriteRunFile(OldFile, OldRun());
        WriteRunFile(NewFile, NewRun());
    }

    // The window restores the newest run; the dialog lists the folder.
    TRunsDialog& OpenDialog()
    {
        // Start restores the newest run into the grid. The dialog fills its list while IsBusy is
        // true, so the wait ends once the listing is done and has rows.
        Start();
        Page()->btRunsClick();
        TRunsDialog* dialog = Page()->RunsDialog();
        EXPECT_TRUE(PumpUntil([dialog] { return !dialog->IsBusy() && dialog->Model().rowCount() > 0; }));
        return *dialog;
    }
    TUrlPage* Page() const { return Window->UrlPage(); }
    QAbstractItemModel* Grid() const { return Find<QTableView>("vtURLs")->model(); }
    QString Cell(int aRow, int aColumn, int aRole = Qt::DisplayRole) const
    {
        return Grid()->index(aRow, aColumn).data(aRole).toString();
    }
    static QPushButton* Button(TRunsDialog& aDialog, const char* aName)
    {
        return aDialog.findChild<QPushButton*>(QString::fromLatin1(aName));
    }
    // A timed-out wait fails the test, but its ASSERT only returns from this helper, and the
    // caller goes on.
    void Wait(TRunsDialog& aDialog) { ASSERT_TRUE(PumpUntil([&] { return !aDialog.IsBusy(); })); }

    QString OldFile, NewFile;
};

TEST_F(RunsDialogTest, ListsTheRunsNewestFirstAndOpensOneIntoTheGrid)
{
    TRunsDialog& dialog = OpenDialog();
    ASSERT_EQ(dialog.Model().rowCount(), 2);
    EXPECT_EQ(dialog.Model().Run(0)->FileName, NewFile);
    // Row 0 is the newer run, with four URLs; row 1 is the older run, whose one 404 page counts as
    // failed.
    EXPECT_EQ(dialog.Model().index(0, TRunListModel::rcURLs).data().toInt(), 4);
    EXPECT_EQ(dialog.Model().index(1, TRunListModel::rcFailed).data().toInt(), 1);
    EXPECT_EQ(Grid()->rowCount(), 4);  // the newest run, restored at start-up

    // Opening the older run replaces the grid with three rows, puts Price in the second rule
    // column, and offers an export because that run ended.
    dialog.SelectFile(OldFile);
    Button(dialog, "btOpenRun")->click();
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Cell(1, fcURL), QStringLiteral("http://shop.test/2"));
    EXPECT_EQ(Cell(0, FixedColumnCount + 1), QStringLiteral("10"));
    EXPECT_EQ(Cell(2, fcResponseCode), QStringLiteral("404"));
    EXPECT_TRUE(Find<QPushButton>("btExport")->isEnabled());
    EXPECT_EQ(Page()->GridRunFile(), OldFile);

    // An interrupted run opens without its export.
    TRunPlan cut = OldRun();
    // This is an interrupted copy with its last page unfinished. Refresh lists the folder again in
    // the background, hence the wait.
    cut.End = TPlanEnd::Interrupted;
    cut.Pages[2].Finished = false;
    const QString cutFile = Path("runs/run-0.sqlite");
    WriteRunFile(cutFile, cut);
    dialog.Refresh();
    Wait(dialog);
    dialog.SelectFile(cutFile);
    Button(dialog, "btOpenRun")->click();
    // The unfinished page keeps its row, but neither export is offered for a run that never ended.
    EXPECT_EQ(Grid()->rowCount(), 3);
    EXPECT_FALSE(Find<QPushButton>("btExport")->isEnabled());
    EXPECT_FALSE(Button(dialog, "btExportRun")->isEnabled());
}

TEST_F(RunsDialogTest, ExportWritesWhatTheGridsExportWritesForThatRun)
{
    TRunsDialog& dialog = OpenDialog();
    dialog.SelectFile(OldFile);
    Dialogs.FileAnswers.push_back(Path("from-dialog.csv"));
    Button(dialog, "btExportRun")->click();
    Wait(dialog);
    ASSERT_EQ(Dialogs.Count(TKind::SaveFile), 1);
    // the same request as the grid's export: every format, the last choice proposed
    EXPECT_TRUE(Dialogs.Calls.back().Export.File.Filter.contains(QStringLiteral("*.xlsx")));
    EXPECT_EQ(Dialogs.Count(TKind::Error), 0);

    // The same run exported from the grid must give the same bytes.
    Button(dialog, "btOpenRun")->click();
    Dialogs.FileAnswers.push_back(Path("from-grid.csv"));
    Find<QPushButton>("btExport")->click();
    // The grid's export writes on its own thread, so the file is read only once IsExporting is
    // false.
    ASSERT_TRUE(PumpUntil([this] { return !Page()->IsExporting(); }));
    const QByteArray fromGrid = ReadFile("from-grid.csv");
    EXPECT_FALSE(fromGrid.isEmpty());
    EXPECT_EQ(ReadFile("from-dialog.csv"), fromGrid);

    // A file that cannot be written is said so, as the grid's export says it.
    Dialogs.FileAnswers.push_back(Path("no/such/folder/report.csv"));
    Button(dialog, "btExportRun")->click();
    Wait(dialog);
    // with the system's reason on a line of its own
    const QStringList errors = Dialogs.Texts(TKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral("Невозможно создать файл экспорта!\n"))) << errors.front().toStdString();
}

TEST_F(RunsDialogTest, CompareMarksTheChangedCellsWithOldAndNewUntilTheGridChanges)
{
    TRunsDialog& dialog = OpenDialog();
    dialog.SelectFile(OldFile);
    // Compare is offered because the older run is not the grid's run; the only-changed toggle
    // waits for a comparison.
    ASSERT_TRUE(Button(dialog, "btCompareRun")->isEnabled());
    auto* onlyChanged = Find<QCheckBox>("cbOnlyChanged");
    EXPECT_FALSE(onlyChanged->isEnabled());
    Button(dialog, "btCompareRun")->click();
    Wait(dialog);
    ASSERT_NE(Page()->Table().Marks(), nullptr);

    // Rule columns follow the fixed ones in the order of Rules: Title sits at FixedColumnCount and
    // Price right after it.
    const int price = FixedColumnCount + 1;
    const QColor changed{QRgb(ChangedCellRGB)};
    // A cell's background is the changed colour exactly when it has a hint, and then its tooltip
    // equals that hint; row 1 and the unchanged title stay plain.
    const struct {
        int Row, Column;
        const char* Hint;  // empty: not marked
    } cells[] = {
        {0, price, "10 → 12"},
        {0, FixedColumnCount, ""},
        {1, price, ""},
        {2, fcResponseCode, "404 → 200"},
        {3, fcURL, "http://shop.test/4\nнет в сравниваемой проверке"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c.Row << "/" << c.Column);
        // A hint that starts with the terminating zero is empty, so the cell must stay unmarked.
        const bool marked = *c.Hint != 0;
        EXPECT_EQ(Grid()->index(c.Row, c.Column).data(Qt::BackgroundRole).value<QColor>() == changed, marked);
        if (marked) {
            EXPECT_EQ(Cell(c.Row, c.Column, Qt::ToolTipRole), QString::fromUtf8(c.Hint));
        }
    }

    // The changes as a file.
    Dialogs.FileAnswers.push_back(Path("changes.csv"));
    ASSERT_TRUE(Button(dialog, "btSaveChanges")->isEnabled());
    Button(dialog, "btSaveChanges")->click();
    Wait(dialog);
    // The file is decoded with the system's default code page. It holds one semicolon-separated
    // CRLF line per change, and the new URL shows an empty old code.
    EXPECT_EQ(TCodePage::SystemDefault().Decode(ReadFile("changes.csv")),
              QStringLiteral("URL;Правило;Было;Стало\r\n"
                             "http://shop.test/1;Price;10;12\r\n"
                             "http://shop.test/3;Код ответа;404;200\r\n"
                             "http://shop.test/4;Код ответа;;200\r\n"));

    auto* grid = Find<QTableView>("vtURLs");
    ASSERT_TRUE(onlyChanged->isEnabled());
    // Row 1 alone has no change, so only it is hidden.
    onlyChanged->click();
    EXPECT_EQ(std::vector<bool>({grid->isRowHidden(0), grid->isRowHidden(1), grid->isRowHidden(2),
                                 grid->isRowHidden(3)}),
              std::vector<bool>({false, true, false, false}));
    // Clicking the URL header reorders the rows, so only the count of hidden rows is checked.
    emit grid->horizontalHeader()->sectionClicked(fcURL);  // a new order keeps the filter
    int hidden = 0;
    for (int row = 0; row < 4; ++row)
        hidden += grid->isRowHidden(row) ? 1 : 0;
    EXPECT_EQ(hidden, 1);

    // Another run opened: the comparison ends with its filter.
    dialog.SelectFile(OldFile);
    Button(dialog, "btOpenRun")->click();
    EXPECT_EQ(Page()->Table().Marks(), nullptr);
    EXPECT_FALSE(onlyChanged->isEnabled());
    EXPECT_FALSE(onlyChanged->isChecked());
    EXPECT_FALSE(grid->isRowHidden(1));
    EXPECT_NE(Grid()->index(0, price).data(Qt::BackgroundRole).value<QColor>(), changed);
    // The selected run is now the grid's own run, so there is nothing to compare it with.
    EXPECT_FALSE(Button(dialog, "btCompareRun")->isEnabled());  // the grid's own run
}

TEST_F(RunsDialogTest, DeleteAsksFirstAndRemovesTheFileWithItsCompanions)
{
    TRunsDialog& dialog = OpenDialog();
    // These are empty companion files with SQLite's write-ahead-log and shared-memory suffixes,
    // which a delete must remove along with the run file.
    QFile(OldFile + "-wal").open(QIODevice::WriteOnly);
    QFile(OldFile + "-shm").open(QIODevice::WriteOnly);
    dialog.SelectFile(OldFile);

    // Answered no: the file stays, and the one question named it with native separators.
    Dialogs.YesNoAnswers = {false};
    Button(dialog, "btDeleteRun")->click();
    Wait(dialog);
    EXPECT_TRUE(QFileInfo::exists(OldFile));
    ASSERT_EQ(Dialogs.Count(TKind::Question), 1);
    EXPECT_TRUE(Dialogs.Texts(TKind::Question).first().contains(QDir::toNativeSeparators(OldFile)));

    // Answered yes: the file and both companions go, the list keeps one row, and the newer run is
    // untouched.
    Dialogs.YesNoAnswers = {true};
    Button(dialog, "btDeleteRun")->click();
    Wait(dialog);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(OldFile + suffix)) << suffix;
    EXPECT_EQ(dialog.Model().rowCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(NewFile));
}

TEST_F(RunsDialogTest, ARunUnderWayForbidsOpeningComparingAndDeletingItsFile)
{
    TTestHttpServer server;
    // The stalled URL keeps the run under way for as long as the test needs.
    server.Stall("/slow");
    ASSERT_TRUE(server.Start());
    // The rule set is written before OpenDialog starts the window, so the run has a rule to apply.
    WriteFile("Tollmarsh.json",
              "\xEF\xBB\xBF[{\"name\": \"T\", \"rules\": [{\"name\": \"Title\", \"query\": \"//title\", "
              "\"attr\": \"\", \"qtype\": 0, \"etype\": 0}]}]");
    TRunsDialog& dialog = OpenDialog();
    QApplication::clipboard()->setText(QString::fromStdString(server.Url("/slow")));
    Find<QPushButton>("btInsertURLs4Clip")->click();
    Find<QPushButton>("btRunRequests")->click();
    ASSERT_TRUE(Page()->IsRunning());
    // The run has its file as soon as it starts, and Refresh then lists that file.
    const QString running = Page()->RunFileInWork();
    ASSERT_FALSE(running.isEmpty());

    dialog.Refresh();
    Wait(dialog);
    dialog.SelectFile(OldFile);
    // While a run is under way, opening and comparing are refused, but another run's file may
    // still be deleted.
    EXPECT_FALSE(Button(dialog, "btOpenRun")->isEnabled());
    EXPECT_FALSE(Button(dialog, "btCompareRun")->isEnabled());
    EXPECT_TRUE(Button(dialog, "btDeleteRun")->isEnabled());
    EXPECT_FALSE(Page()->OpenRunFile(OldFile));
    EXPECT_EQ(Dialogs.Count(TKind::Warning), 1);
    // The run's own file can be selected but not deleted.
    dialog.SelectFile(running);
    EXPECT_EQ(dialog.SelectedFile(), running);
    EXPECT_FALSE(Button(dialog, "btDeleteRun")->isEnabled());

    Find<QPushButton>("btAbortRequests")->click();
    ASSERT_TRUE(PumpUntil([this] { return !Page()->IsRunning(); }, 20000));
    server.Stop();
}
