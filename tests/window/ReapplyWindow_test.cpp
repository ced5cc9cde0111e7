// The URL page's "re-apply rules": the kept pages of the grid's run analysed
// again with the current set, through the usual run (progress, stop, export),
// after a restart too, and without a request; off when no page was kept.

#include "EventPump.h"
#include "TestHttpServer.h"
#include "WindowFixture.h"
#include "window/UrlPage.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QTableView>

namespace {

const QByteArray TitleRuleSet =
    "[{\"name\": \"Titles\", \"rules\": [{\"name\": \"Title\", \"query\": \"//title\", "
    "\"attr\": \"\", \"qtype\": 0, \"etype\": 0}]}]";
const QByteArray HeadingRuleSet =
    "[{\"name\": \"Headings\", \"rules\": [{\"name\": \"H\", \"query\": \"h1\", "
    "\"attr\": \"\", \"qtype\": 2, \"etype\": 0}]}]";

}  // namespace

class WindowReapplyTest : public WindowTest {
protected:
    TTestHttpServer Server;

    void SetUp() override
    {
        WindowTest::SetUp();
        Server.Respond("/a", 200, "<html><head><title>Alpha</title></head><body><h1>\xC0\xEB\xFC\xF4\xE0</h1></body></html>",
                       "text/html; charset=windows-1251");
        Server.Respond("/b", 404, "gone");
        Server.Respond("/c", 200, "<html><head><title>Gamma</title></head><body><h1>G</h1></body></html>");
        ASSERT_TRUE(Server.Start());
    }
    QAbstractItemModel* Grid() const { return Find<QTableView>("vtURLs")->model(); }
    QPushButton* Export() const { return Find<QPushButton>("btExport"); }
    QPushButton* Reapply() const { return Find<QPushButton>("btReapply"); }
    void RunToEnd(QPushButton* aCommand)
    {
        aCommand->click();
        ASSERT_TRUE(Window->UrlPage()->IsRunning());
        ASSERT_TRUE(PumpUntil([&] { return !Window->UrlPage()->IsRunning() && Export()->isEnabled(); }, 20000));
    }
    void PasteAndRun()
    {
        QStringList urls;
        for (const char* path : {"/a", "/b", "/c"})
            urls << QString::fromStdString(Server.Url(path));
        QApplication::clipboard()->setText(urls.join(u'\n'));
        Find<QPushButton>("btInsertURLs4Clip")->click();
        RunToEnd(Find<QPushButton>("btRunRequests"));
    }
    QByteArray ExportBytes(const char* aName)
    {
        Dialogs.FileAnswers.push_back(Path(aName));
        Export()->click();
        EXPECT_TRUE(PumpUntil([this] { return !Window->UrlPage()->IsExporting(); }));
        return ReadFile(aName);
    }
};

TEST_F(WindowReapplyTest, KeptPagesGiveTheSameExportAndChangedRulesTheirValuesWithoutARequest)
{
    WriteFile("Tollmarsh.json", TitleRuleSet);
    Start();
    EXPECT_FALSE(Reapply()->isEnabled());
    PasteAndRun();
    const QByteArray fetched = ExportBytes("fetched.csv");
    ASSERT_TRUE(fetched.contains("Alpha"));
    const size_t requests = Server.RequestCount();
    ASSERT_TRUE(Reapply()->isEnabled());

    RunToEnd(Reapply());
    EXPECT_EQ(ExportBytes("again.csv"), fetched);
    EXPECT_TRUE(Reapply()->isEnabled());  // the re-application's source keeps the pages
    Close();

    // Started again with other rules: the restored run still finds its pages.
    WriteFile("Tollmarsh.json", HeadingRuleSet);
    Start();
    ASSERT_TRUE(Reapply()->isEnabled());
    RunToEnd(Reapply());
    EXPECT_EQ(Grid()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("H #1"));
    EXPECT_EQ(Grid()->index(0, 4).data().toString(), QStringLiteral("Альфа"));
    EXPECT_EQ(Grid()->index(1, 2).data().toString(), QStringLiteral("404"));
    EXPECT_EQ(Grid()->index(2, 4).data().toString(), QStringLiteral("G"));
    EXPECT_EQ(Server.RequestCount(), requests);
    EXPECT_EQ(Dialogs.Calls.size(), 2u);  // the two export file dialogs

    // A run without kept pages has nothing to analyse again.
    Find<QCheckBox>("cbKeepPages")->setChecked(false);
    RunToEnd(Find<QPushButton>("btRunRequests"));
    EXPECT_FALSE(Reapply()->isEnabled());
    Close();
    EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains("keep-pages=0"));
}
