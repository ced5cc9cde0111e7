// The whole window on a run: URLs pasted on the URL page, the rules of the
// set chosen at start-up, results in the grid, and a close in the middle of a
// run that cancels it, waits for the workers and still writes every file.

#include "EventPump.h"
#include "TestHttpServer.h"
#include "TestFolder.h"
#include "WindowFixture.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

const QByteArray TitleRuleSet =
    "\xEF\xBB\xBF[\r\n{\"name\": \"Titles\", \"rules\": [{\"name\": \"Title\", \"query\": \"//title\", "
    "\"attr\": \"\", \"qtype\": 0, \"etype\": 0}]}\r\n]\r\n";

}  // namespace

class WindowRunTest : public WindowTest {
protected:
    TTestHttpServer Server;

    QString Url(const char* aPath) const { return QString::fromStdString(Server.Url(aPath)); }
    QAbstractItemModel* Grid() const { return Find<QTableView>("vtURLs")->model(); }
    void PasteAndRun(const QStringList& aUrls)
    {
        QApplication::clipboard()->setText(aUrls.join(u'\n'));
        Find<QPushButton>("btInsertURLs4Clip")->click();
        ASSERT_EQ(Grid()->rowCount(), aUrls.size());
        auto* run = Find<QPushButton>("btRunRequests");
        ASSERT_TRUE(run->isEnabled());
        run->click();
    }
};

TEST_F(WindowRunTest, APastedURLIsCheckedWithTheRulesOfTheChosenSet)
{
    Server.Respond("/a", 200, "<html><head><title>Alpha</title></head><body></body></html>");
    WriteFile("Tollmarsh.json", TitleRuleSet);
    Start();
    ASSERT_TRUE(Server.Start());
    PasteAndRun({Url("/a")});
    EXPECT_FALSE(Find<QWidget>("gbOptions")->isEnabled());  // no option changes under a run
    auto* exportButton = Find<QPushButton>("btExport");
    ASSERT_TRUE(PumpUntil([&] { return exportButton->isEnabled(); }));
    const QAbstractItemModel& log = Window->LogPage()->Model();
    QStringList lines;
    for (int row = 0; row < log.rowCount(); ++row)
        lines << log.index(row, 1).data().toString();
    EXPECT_EQ(Grid()->index(0, 2).data().toString(), QStringLiteral("200")) << lines.join(u'\n').toStdString();
    EXPECT_EQ(Grid()->index(0, 3).data().toString(), QStringLiteral("1"));
    ASSERT_GE(Grid()->columnCount(), 5);
    EXPECT_EQ(Grid()->index(0, 4).data().toString(), QStringLiteral("Alpha"));
    EXPECT_TRUE(Find<QWidget>("gbOptions")->isEnabled());
    Close();
}

TEST_F(WindowRunTest, ClosingDuringARunCancelsWaitsAndWritesTheFiles)
{
    Server.Stall("/slow");
    WriteFile("Tollmarsh.json", TitleRuleSet);
    Start();
    ASSERT_TRUE(Server.Start());
    PasteAndRun({Url("/slow")});
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() > 0; }));
    QElapsedTimer timer;
    timer.start();
    Close();
    EXPECT_LT(timer.elapsed(), 5000);  // minutes if the stalled transfer were waited for
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(Path("Tollmarsh.ini")));
    EXPECT_TRUE(ReadFile("Tollmarsh.json").contains("//title"));
    EXPECT_TRUE(QFileInfo::exists(Path("proxies.json")));
}

// The rendering options come from the settings file, the browser's own ones
// only usable while rendering is on; a rendering run without a browser stops
// before any request and says what to install; changed options are written back.
TEST_F(WindowRunTest, RenderingOptionsAndAMissingBrowser)
{
    Server.Respond("/a", 200, "<html><head><title>Alpha</title></head><body></body></html>");
    WriteFile("Tollmarsh.json", TitleRuleSet);
    WriteFile("Tollmarsh.ini", "[PARAMS]\nlang=ru\nrender=1\nrender-wait=1200\nrender-selector=ul > li.item\n");
    Start();
    ASSERT_TRUE(Server.Start());
    auto* render = Find<QCheckBox>("cbRender");
    auto* wait = Find<QSpinBox>("edRenderWait");
    EXPECT_TRUE(render->isChecked());
    EXPECT_EQ(wait->value(), 1200);
    EXPECT_EQ(Find<QLineEdit>("edRenderSelector")->text(), QStringLiteral("ul > li.item"));
    EXPECT_FALSE(Find<QCheckBox>("cbRenderImages")->isChecked());
    EXPECT_TRUE(wait->isEnabled());
    render->setChecked(false);
    EXPECT_FALSE(wait->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>("cbRenderImages")->isEnabled());
    render->setChecked(true);
    wait->setValue(800);

    TTestFolder emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyPath.Path().toLocal8Bit());
    PasteAndRun({Url("/a")});
    qputenv("PATH", path);
    const QStringList warnings = Dialogs.Texts(TRecordingDialogs::TKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("apt-get install chromium"))) << warnings[0].toStdString();
    EXPECT_EQ(Server.RequestCount(), 0u);
    EXPECT_TRUE(Find<QWidget>("gbRendering")->isEnabled());  // no run started
    Close();
    const QByteArray ini = ReadFile("Tollmarsh.ini");
    EXPECT_TRUE(ini.contains("render=1\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("render-wait=800\n")) << ini.toStdString();
}

// The fetching options come from the settings file; a header line that is not
// "Name: value" is named under the field, and the run refuses to start with it
// (the previous results stay) until it is corrected.
TEST_F(WindowRunTest, FetchingOptionsAndAHeaderLineTheRunCannotSend)
{
    Server.Respond("/a", 200, "<html><head><title>Alpha</title></head><body></body></html>");
    WriteFile("Tollmarsh.json", TitleRuleSet);
    WriteFile("Tollmarsh.ini", "[PARAMS]\nlang=ru\nretries=4\nreason-column=1\n"
                               "request-headers=[\"X-Probe: 1\",\"Accept-Language ru\"]\n");
    Start();
    ASSERT_TRUE(Server.Start());
    EXPECT_EQ(Find<QSpinBox>("edRetries")->value(), 4);
    EXPECT_TRUE(Find<QCheckBox>("cbReasonColumn")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("cbObeyRobots")->isChecked());
    auto* headers = Find<QPlainTextEdit>("edHeaders");
    auto* hint = Find<QLabel>("lbHeadersHint");
    EXPECT_EQ(headers->toPlainText(), QStringLiteral("X-Probe: 1\nAccept-Language ru"));
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("Строка 2 "))) << hint->text().toStdString();

    PasteAndRun({Url("/a")});
    const QStringList warnings = Dialogs.Texts(TRecordingDialogs::TKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("«Accept-Language ru»"))) << warnings[0].toStdString();
    EXPECT_EQ(Server.RequestCount(), 0u);
    EXPECT_TRUE(Find<QWidget>("gbFetching")->isEnabled());  // no run started

    headers->setPlainText(QStringLiteral("X-Probe: 1\n\nAccept-Language: ru-RU\n"));
    EXPECT_TRUE(hint->isHidden());
    Find<QPushButton>("btRunRequests")->click();
    ASSERT_TRUE(PumpUntil([&] { return Find<QPushButton>("btExport")->isEnabled(); }));
    ASSERT_EQ(Server.RequestCount(), 1u);
    EXPECT_EQ(Server.Requests()[0].Header("X-Probe"), "1");
    EXPECT_EQ(Server.Requests()[0].Header("Accept-Language"), "ru-RU");
    Close();
    EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains(
        "request-headers=[\"X-Probe: 1\",\"Accept-Language: ru-RU\"]\n"));
}
