// The window and its run files: the export survives looking around, the last
// run comes back after a restart, an interrupted run is continued through the
// start-up question and ends with the export of a run that never stopped, and
// a run file that cannot be read is refused without being touched.

#include "EventPump.h"
#include "TestHttpServer.h"
#include "WindowFixture.h"
#include "runs/RunFolder.h"
#include "runs/SqliteDb.h"
#include "window/LogModel.h"
#include "window/UrlPage.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

const QByteArray TitleRuleSet =
    "\xEF\xBB\xBF[\r\n{\"name\": \"Titles\", \"rules\": [{\"name\": \"Title\", \"query\": \"//title\", "
    "\"attr\": \"\", \"qtype\": 0, \"etype\": 0}]}\r\n]\r\n";

}  // namespace

class WindowJournalTest : public WindowTest {
protected:
    TTestHttpServer Server;

    void SetUp() override
    {
        WindowTest::SetUp();
        Server.Respond("/a", 200, "<html><head><title>Alpha</title></head></html>");
        Server.Respond("/b", 404, "gone");
        Server.Respond("/c", 200, "<html><head><title>Gamma</title></head></html>");
        ASSERT_TRUE(Server.Start());
        WriteFile("Tollmarsh.json", TitleRuleSet);
    }

    QStringList Urls() const
    {
        QStringList urls;
        for (const char* path : {"/a", "/b", "/c"})
            urls << QString::fromStdString(Server.Url(path));
        return urls;
    }
    QAbstractItemModel* Grid() const { return Find<QTableView>("vtURLs")->model(); }
    QPushButton* Export() const { return Find<QPushButton>("btExport"); }
    void PasteAndRunToEnd()
    {
        QApplication::clipboard()->setText(Urls().join(u'\n'));
        Find<QPushButton>("btInsertURLs4Clip")->click();
        Find<QPushButton>("btRunRequests")->click();
        ASSERT_TRUE(PumpUntil([&] { return Export()->isEnabled(); }, 20000));
    }
    QByteArray ExportBytes(const char* aName)
    {
        Dialogs.FileAnswers.push_back(Path(aName));
        Export()->click();
        EXPECT_TRUE(PumpUntil([this] { return !Window->UrlPage()->IsExporting(); }));  // written on its own thread
        return ReadFile(aName);
    }
    QStringList LogLines() const
    {
        const QAbstractItemModel& log = Window->LogPage()->Model();
        QStringList lines;
        for (int row = 0; row < log.rowCount(); ++row)
            lines << log.index(row, 1).data().toString();
        return lines;
    }
    QString RunsFolder() const { return Path("runs"); }
    size_t Fetched(const char* aPath) const
    {
        size_t count = 0;
        for (const TRecordedRequest& request : Server.Requests())
            count += request.Path == aPath ? 1 : 0;
        return count;
    }
};

// Looking at other pages, switching the language and back keeps the export of
// a finished run; an import takes it away.
TEST_F(WindowJournalTest, TabsAndLanguageSwitchesKeepTheExport)
{
    Start();
    PasteAndRunToEnd();
    auto* pages = Find<QTabWidget>("pcPages");
    auto* language = Find<QComboBox>("cbAppLang");
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(2);
    language->setCurrentIndex(1);
    emit language->activated(1);
    pages->setCurrentIndex(0);
    EXPECT_TRUE(Export()->isEnabled());
    language->setCurrentIndex(0);
    emit language->activated(0);
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(0);
    EXPECT_TRUE(Export()->isEnabled());

    QApplication::clipboard()->setText(QString::fromStdString(Server.Url("/new")));
    Find<QPushButton>("btInsertURLs4Clip")->click();
    EXPECT_FALSE(Export()->isEnabled());
    Close();
}

// Closed and started again, the window shows the last run with its export;
// a new run keeps the earlier one in its file and says where.
TEST_F(WindowJournalTest, TheLastRunIsBackAfterARestart)
{
    Start();
    PasteAndRunToEnd();
    const QByteArray before = ExportBytes("before.csv");
    ASSERT_TRUE(before.contains("Alpha"));
    Close();

    Start();
    EXPECT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Grid()->index(0, 4).data().toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(Grid()->index(1, 2).data().toString(), QStringLiteral("404"));
    ASSERT_TRUE(Export()->isEnabled());
    EXPECT_EQ(ExportBytes("after.csv"), before);
    EXPECT_EQ(Dialogs.Count(TRecordingDialogs::TKind::Question), 0);

    const QStringList files = QDir(RunsFolder()).entryList({"*.sqlite"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    Find<QPushButton>("btRunRequests")->click();
    Find<QPushButton>("btAbortRequests")->click();
    ASSERT_TRUE(PumpUntil([&] { return Find<QPushButton>("btRunRequests")->isEnabled(); }, 20000));
    EXPECT_TRUE(LogLines().join('\n').contains(QStringLiteral("Результаты прежней проверки сохранены в ")
                                               + QDir::toNativeSeparators(QDir(RunsFolder()).filePath(files[0]))));
    EXPECT_EQ(QDir(RunsFolder()).entryList({"*.sqlite"}, QDir::Files).size(), 2);
    Close();
}

// A run that stopped after its first URL (its later rows and its end mark
// gone, as after a kill) is offered at start-up; continued, it fetches only
// the rest and its export is that of the run that never stopped.
TEST_F(WindowJournalTest, AnInterruptedRunIsContinuedToTheWholeRunsExport)
{
    Start();
    PasteAndRunToEnd();
    const QByteArray whole = ExportBytes("whole.csv");
    Close();
    {
        TSqliteDb db;
        ASSERT_TRUE(db.Open(LatestRunFile(RunsFolder()), true, false));
        ASSERT_TRUE(db.Exec("DELETE FROM tasks WHERE num > 1; DELETE FROM task_values WHERE num > 1;"
                            "UPDATE run SET end_state = NULL, ended_at = NULL;"));
    }
    ASSERT_EQ(Fetched("/a"), 1u);

    Dialogs.YesNoAnswers = {true};
    Start();
    const QStringList questions = Dialogs.Texts(TRecordingDialogs::TKind::Question);
    ASSERT_EQ(questions.size(), 1) << LogLines().join('\n').toStdString() << Dialogs.Texts(TRecordingDialogs::TKind::Warning).join('\n').toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("прервана: готово 1 URL из 3"))) << questions[0].toStdString();
    ASSERT_TRUE(PumpUntil([&] { return Export()->isEnabled(); }, 20000));
    EXPECT_EQ(ExportBytes("continued.csv"), whole);
    EXPECT_EQ(Fetched("/a"), 1u);
    EXPECT_EQ(Fetched("/b"), 2u);
    EXPECT_EQ(Fetched("/c"), 2u);
    Close();

    // Now finished: no question, the export is there at once.
    Dialogs.Clear();
    Start();
    EXPECT_EQ(Dialogs.Count(TRecordingDialogs::TKind::Question), 0);
    EXPECT_TRUE(Export()->isEnabled());
    Close();
}

// Declined, the run's results are shown as far as they go, without the export.
TEST_F(WindowJournalTest, ADeclinedContinuationShowsThePartialRunWithoutExport)
{
    Start();
    PasteAndRunToEnd();
    Close();
    {
        TSqliteDb db;
        ASSERT_TRUE(db.Open(LatestRunFile(RunsFolder()), true, false));
        ASSERT_TRUE(db.Exec("DELETE FROM tasks WHERE num = 3; UPDATE run SET end_state = NULL;"));
    }
    Dialogs.YesNoAnswers = {false};
    Start();
    EXPECT_EQ(Dialogs.Count(TRecordingDialogs::TKind::Question), 1);
    EXPECT_EQ(Grid()->index(0, 4).data().toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(Grid()->index(2, 2).data().toString(), QString());
    EXPECT_FALSE(Export()->isEnabled());
    EXPECT_FALSE(Window->UrlPage()->IsRunning());
    Close();
}

TEST_F(WindowJournalTest, AnUnreadableRunFileIsReportedAndLeftAlone)
{
    QDir().mkpath(RunsFolder());
    const QByteArray junk = "SQLite format 3" + QByteArray(200, '\x7f');
    WriteFile("runs/run-20990101-000000-000.sqlite", junk);
    Start();
    const QStringList warnings = Dialogs.Texts(TRecordingDialogs::TKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QDir::toNativeSeparators(Path("runs/run-20990101-000000-000.sqlite"))))
        << warnings[0].toStdString();
    EXPECT_EQ(Grid()->rowCount(), 0);
    Close();
    EXPECT_EQ(ReadFile("runs/run-20990101-000000-000.sqlite"), junk);
}

// A runs folder that cannot be made: one warning, a log line, and the run
// still ends with its results and its export.
TEST_F(WindowJournalTest, AnUnwritableRunsFolderGivesOneWarningAndTheRunGoesOn)
{
    WriteFile("runs", "a file where the folder should be");
    Start();
    PasteAndRunToEnd();
    QApplication::processEvents();
    const QStringList warnings = Dialogs.Texts(TRecordingDialogs::TKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Журнал проверки не записан"))) << warnings[0].toStdString();
    EXPECT_TRUE(LogLines().contains(warnings[0]));
    EXPECT_EQ(Grid()->index(2, 4).data().toString(), QStringLiteral("Gamma"));
    Close();
    EXPECT_EQ(ReadFile("runs"), QByteArray("a file where the folder should be"));
}

// The export offers every format by its filter and the CSV encodings; the
// choice goes into Tollmarsh.ini and is proposed next time, also after a
// restart, when the report names the rules of the restored run.
TEST_F(WindowJournalTest, TheExportWritesEveryFormatAndProposesTheLastChoice)
{
    Start();
    PasteAndRunToEnd();
    using TKind = TRecordingDialogs::TKind;
    auto lastExport = [this]() -> TExportFileRequest {
        for (auto call = Dialogs.Calls.rbegin(); call != Dialogs.Calls.rend(); ++call)
            if (call->Kind == TKind::SaveFile)
                return call->Export;
        return {};
    };
    auto exportAs = [this](const char* aName, TExportChoice aChoice) {
        Dialogs.ExportAnswers.push_back(aChoice);
        return ExportBytes(aName);
    };

    const QByteArray csv = exportAs("r.csv", {0, 2});  // utf-8-bom
    EXPECT_EQ(lastExport().File.Filter, "CSV|*.csv|XLSX|*.xlsx|JSON Lines|*.jsonl");
    EXPECT_EQ(lastExport().Encodings, (QStringList{"locale", "utf-8", "utf-8-bom", "windows-1251", "windows-1252"}));
    EXPECT_EQ(lastExport().Proposed.Filter, 0);  // nothing chosen before: CSV in the locale's code page
    EXPECT_EQ(lastExport().Proposed.Encoding, 0);
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF\xE2\x84\x96;URL;")) << csv.left(16).toHex().toStdString();

    const QByteArray xlsx = exportAs("r.xlsx", {1, 2});
    EXPECT_EQ(lastExport().Proposed.Filter, 0);
    EXPECT_EQ(lastExport().Proposed.Encoding, 2);
    EXPECT_TRUE(xlsx.startsWith("PK\x03\x04"));

    const QByteArray jsonl = exportAs("r.jsonl", {2, 2});
    EXPECT_EQ(lastExport().Proposed.Filter, 1);
    EXPECT_EQ(lastExport().File.FileName, "scraper-report.xlsx");
    const QList<QByteArray> lines = jsonl.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("{\"num\":1,\"url\":\"") + Urls()[0].toUtf8()
                            + "\",\"status\":200,\"outcome\":\"ok\",\"error\":\"\",\"values\":{\"Title\":[\"Alpha\"]}}");
    EXPECT_TRUE(lines[1].contains("\"status\":404,\"outcome\":\"http-error\",\"error\":\"404\"")) << lines[1].toStdString();
    EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains("export-format=jsonl"));
    Close();

    Start();
    ASSERT_TRUE(Export()->isEnabled());
    Dialogs.FileAnswers.push_back(Path("restored.jsonl"));
    Export()->click();
    EXPECT_TRUE(PumpUntil([this] { return !Window->UrlPage()->IsExporting(); }));
    EXPECT_EQ(lastExport().Proposed.Filter, 2);
    EXPECT_EQ(ReadFile("restored.jsonl"), jsonl);

    // A report that cannot be written says so and leaves the export enabled.
    QDir().mkpath(Path("taken.csv"));
    Dialogs.ExportAnswers.push_back({0, 0});
    Dialogs.FileAnswers.push_back(Path("taken.csv"));
    Export()->click();
    EXPECT_TRUE(PumpUntil([this] { return !Window->UrlPage()->IsExporting(); }));
    ASSERT_TRUE(PumpUntil([this] { return Export()->isEnabled(); }));
    EXPECT_TRUE(Dialogs.Texts(TKind::Error).value(0).startsWith(QStringLiteral("Невозможно создать файл экспорта!")));
    Close();
}
