/*
 * Tests the rule tester window TfmReqTest directly, without the main window. The fixture wires it
 * to recording dialogs, a temporary folder and callbacks for the URL list and the User-Agent.
 * Loads from a URL, a file or a kept run, and rule runs, finish on another thread. Each test
 * therefore waits for Busy to clear before it inspects the HTML pane, the result pane or the value
 * count. A loopback server serves a page encoded in windows-1251 and a list page, and it can stall
 * a request to test stopping.
 */
#include "window/RuleTester.h"

#include "RecordingDialogs.h"
#include "RunFileFixture.h"
#include "TestHttpProxy.h"
#include "TestHttpServer.h"
#include "core/CodePage.h"
#include "net/CurlSession.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using TKind = TRecordingDialogs::TKind;

namespace {

const QString kCyrillic = QStringLiteral("Привет, мир");

// The page's bytes are in windows-1251, and only its META tag names that charset, because the
// server's Content-Type below gives no charset.
std::string Cp1251Page()
{
    const QByteArray body =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
        "</head><body><h1>" +
        TCodePage("WINDOWS-1251").Encode(kCyrillic) + "</h1></body></html>";
    return body.toStdString();
}

class RuleTester : public ::testing::Test {
protected:
    TCurlGlobalGuard Curl;
    TTestHttpServer Server;
    QTemporaryDir Dir;
    TRecordingDialogs Dialogs;
    QStringList Urls{"http://one.example/", "http://two.example/"};
    // The links refer to Dialogs, Dir and Urls, which are declared above Tester and so are built
    // before it. The URL list is read through this at each call, so later changes to Urls reach
    // the window.
    TfmReqTest Tester{TRuleTesterLinks{Dialogs, Dir.path() + u'/', [this] { return Urls; },
                                        [] { return QStringLiteral("TesterAgent/1.0"); }},
                       nullptr};

    void SetUp() override
    {
        Server.Respond("/cp1251", 200, Cp1251Page(), "text/html");
        Server.Respond("/list", 200,
                       "<html><body><p>One</p><p>ONE</p><p>Two</p><a href='/x'>x</a></body></html>");
        ASSERT_TRUE(Server.Start());
        // Prepare with no rule readies the window for a free test before it is shown.
        Tester.Prepare(nullptr);
        Tester.show();
    }
    template <class T>
    T* Control(const char* aName)
    {
        T* control = Tester.findChild<T*>(QLatin1String(aName));
        // A missing control records a failure that names it.
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }
    void Click(const char* aName) { QTest::mouseClick(Control<QPushButton>(aName), Qt::LeftButton); }
    // Loads and runs end on a thread of their own; their answer comes as an event.
    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!Tester.Busy(), 30000); }
    QString Html() { return Control<QsciScintilla>("edHTML")->text(); }
    QString Result() { return Control<QsciScintilla>("edResult")->text(); }
    void LoadUrl(const std::string& aPath)
    {
        // The address is typed into the editable box, as a user would, before loading.
        Control<QComboBox>("edURLs")->setEditText(QString::fromStdString(Server.Url(aPath)));
        Click("btLoadFromURL");
        WaitIdle();
    }
    void Run(const char* aTypeButton, const QString& aQuery)
    {
        // The query type is clicked before the query is set, and the run starts only after both.
        Control<QRadioButton>(aTypeButton)->click();
        Control<QPlainTextEdit>("edQuery")->setPlainText(aQuery);
        Click("btDoQuery");
        WaitIdle();
    }
    QString Count() { return Control<QLabel>("lbValueCount")->text(); }
};

}  // namespace

TEST_F(RuleTester, AWindows1251PageIsDecodedByItsMetaCharsetAndSentWithTheUserAgent)
{
    LoadUrl("/cp1251");
    EXPECT_TRUE(Dialogs.Calls.empty());
    // The page is decoded by its META charset even though the response header names none.
    EXPECT_TRUE(Html().contains(kCyrillic)) << Html().toStdString();
    ASSERT_EQ(Server.RequestCount(), 1u);
    // The request carries the User-Agent given by the links' callback.
    EXPECT_EQ(Server.Requests().front().Header("User-Agent"), "TesterAgent/1.0");
    EXPECT_FALSE(Tester.Loading());
    EXPECT_TRUE(Control<QPushButton>("btLoadFromURL")->isEnabled());

    // The query runs on the decoded text, so the result is the Cyrillic string itself.
    Run("rbXPath", "//h1");
    EXPECT_EQ(Result(), kCyrillic);
}

TEST_F(RuleTester, FailedDownloadsWarnAndKeepTheHtml)
{
    LoadUrl("/list");
    const QString before = Html();
    // /missing and /x are not served and answer 404; port 1 refuses the connection and comes back
    // as an exception.
    LoadUrl("/missing");
    LoadUrl("/x");
    Control<QComboBox>("edURLs")->setEditText("http://127.0.0.1:1/");
    Click("btLoadFromURL");
    WaitIdle();
    const QStringList warnings = Dialogs.Texts(TKind::Warning);
    // The second 404 warning is not checked separately.
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_EQ(warnings[0], "Ошибка при получении страницы, код HTTP: 404");
    EXPECT_TRUE(warnings[2].startsWith("Ошибка при получении страницы, исключение: ")) << warnings[2].toStdString();
    // A failed load leaves the last good HTML in place.
    EXPECT_EQ(Html(), before);

    // an empty address loads nothing and its button is disabled
    Control<QComboBox>("edURLs")->setEditText("");
    // An empty address disables the load button.
    EXPECT_FALSE(Control<QPushButton>("btLoadFromURL")->isEnabled());
}

TEST_F(RuleTester, FilesAreReadByByteOrderMarkOrTheDefaultEncoding)
{
    // FileAnswers is what the recorded file dialog returns; this file does not exist.
    Dialogs.FileAnswers = {Dir.filePath("absent.html")};
    Click("btLoadFromFile");
    EXPECT_EQ(Dialogs.Texts(TKind::Warning), QStringList{"Укажите полный путь к существующему файлу HTML"});
    const TRecordingDialogs::TCall& open = Dialogs.Calls.front();
    EXPECT_EQ(open.File.Title, "Укажите HTML файл ");
    EXPECT_EQ(open.File.Filter, "Файлы HTML|*.htm*");
    // The open dialog starts in the folder given by the links.
    EXPECT_EQ(open.File.InitialDir, Dir.path() + u'/');

    const QString withBom = Dir.filePath("bom.html");
    QFile file(withBom);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF<p>" + kCyrillic.toUtf8() + "</p>");
    file.close();
    Dialogs.FileAnswers = {withBom};
    Click("btLoadFromFile");
    // The UTF-8 mark selects UTF-8 and is dropped from the text.
    EXPECT_EQ(Html(), "<p>" + kCyrillic + "</p>");

    // without a mark the file is in the default code page, whatever its META says
    const QString plain = Dir.filePath("plain.html");
    QFile page(plain);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(QByteArray::fromStdString(Cp1251Page()));
    page.close();
    Dialogs.FileAnswers = {plain};
    Click("btLoadFromFile");
    // Without a mark the bytes are decoded in the system's default code page, ignoring the META
    // tag.
    EXPECT_EQ(Html(), TCodePage::SystemDefault().Decode(QByteArray::fromStdString(Cp1251Page())));
    // The only warning is the one for the absent file.
    EXPECT_EQ(Dialogs.Count(TKind::Warning), 1);
}

TEST_F(RuleTester, RunsShowValuesWarningsAndLibraryFailures)
{
    Run("rbXPath", "//p");
    // A run before any HTML is loaded warns instead of running.
    EXPECT_EQ(Dialogs.Texts(TKind::Warning), QStringList{"Загрузите HTML"});
    LoadUrl("/list");

    Dialogs.Clear();
    Run("rbXPath", "//p");
    // Unique values are on by default and compared without regard to case, so "ONE" is dropped as
    // a repeat of "One"; values are joined by CRLF.
    EXPECT_EQ(Result(), "One\r\nTwo");
    EXPECT_EQ(Count(), "Значений: 2");
    Control<QCheckBox>("cbChkUnique")->setChecked(false);
    Click("btDoQuery");
    WaitIdle();
    // With uniqueness off, all three paragraphs come back.
    EXPECT_EQ(Result(), "One\r\nONE\r\nTwo");
    EXPECT_EQ(Count(), "Значений: 3");

    Run("rbCSSPath", "a");
    // With an attribute name set, the CSS match yields that attribute's value instead of the
    // element's text.
    Control<QLineEdit>("edAttribute")->setText("href");
    Click("btDoQuery");
    WaitIdle();
    EXPECT_EQ(Result(), "/x");
    Run("rbXQuery", "for $p in //p return string($p)");
    EXPECT_EQ(Result(), "One\r\nONE\r\nTwo");

    Run("rbXPath", "count(1)");
    // An error raised while running goes into the result pane, leaves the count empty and opens no
    // dialog.
    EXPECT_TRUE(Result().startsWith("ОШИБКА, код: ")) << Result().toStdString();
    EXPECT_TRUE(Count().isEmpty());
    EXPECT_TRUE(Dialogs.Calls.empty());

    Run("rbRegEx", "nothing");
    EXPECT_TRUE(Result().isEmpty());
    // No match gives an empty result but a count of 0, unlike an error, whose count stays empty.
    EXPECT_EQ(Count(), "Значений: 0");
    Run("rbXPath", "//table");
    EXPECT_TRUE(Result().isEmpty());

    // refused queries say why, in the compiler's words with the place
    Run("rbXPath", "");
    Run("rbXPath", "1 +");
    Run("rbXQuery", "for $a in");
    Run("rbHTMLTemplate", "<p>{.}");
    const QStringList warnings = Dialogs.Texts(TKind::Warning);
    ASSERT_EQ(warnings.size(), 4);
    EXPECT_EQ(warnings[0], "Укажите текст запроса");
    // The XPath message gives the place of the fault.
    EXPECT_EQ(warnings[1], "Текст правила некорректный\ninvalid expression at character 4");
    EXPECT_TRUE(warnings[2].startsWith("Текст правила некорректный\n")) << warnings[2].toStdString();
    EXPECT_TRUE(warnings[2].contains("XPST0003")) << warnings[2].toStdString();
    EXPECT_TRUE(warnings[3].startsWith("Текст шаблона некорректный\n")) << warnings[3].toStdString();
    EXPECT_EQ(Result(), "");  // the result of the last run that ran
}

TEST_F(RuleTester, ExtractButtonsFollowTheQueryType)
{
    TScrapRule regex;
    regex.QueryType = qtRegEx;
    regex.Query = "a+";
    // A regular-expression rule selects "any part" as its extraction.
    Tester.Prepare(&regex);
    EXPECT_TRUE(Control<QRadioButton>("rgAnyPart")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>("rgAnyPart")->isEnabled());
    for (const char* name : {"rgText", "rgOuterHTML", "rgInnerHTML"})
        EXPECT_FALSE(Control<QRadioButton>(name)->isEnabled()) << name;
    // Text, outer and inner HTML and an attribute are offered only for the other query types.
    EXPECT_FALSE(Control<QLineEdit>("edAttribute")->isEnabled());

    Control<QRadioButton>("rbXPath")->click();
    // Leaving regex switches the extraction back to text and disables "any part".
    EXPECT_TRUE(Control<QRadioButton>("rgText")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>("rgAnyPart")->isEnabled());
}

TEST_F(RuleTester, TheTypedUrlIsOfferedAgainWithTheUrlListsAddresses)
{
    auto* urls = Control<QComboBox>("edURLs");
    // The list is filled from the URL list callback.
    EXPECT_EQ(urls->count(), 2);
    EXPECT_EQ(urls->itemText(1), "http://two.example/");
    urls->setEditText("http://typed.example/page");
    Tester.hide();
    Urls << "http://three.example/";
    // Preparing again refills the list, now with three addresses, but keeps the typed text in the
    // edit field.
    Tester.Prepare(nullptr);
    EXPECT_EQ(urls->count(), 3);
    EXPECT_EQ(urls->currentText(), "http://typed.example/page");
    EXPECT_TRUE(Control<QPushButton>("btLoadFromURL")->isEnabled());
}

TEST_F(RuleTester, TheDownloadNeverGoesThroughAProxy)
{
    TTestHttpProxy proxy;
    ASSERT_TRUE(proxy.Start());
    // The environment's proxy setting is set only around this load.
    qputenv("http_proxy", QByteArray::fromStdString("http://" + proxy.HostAndPort()));
    LoadUrl("/list");
    qunsetenv("http_proxy");
    EXPECT_TRUE(Dialogs.Calls.empty());
    // The proxy gets no request and the server gets exactly one, so the load went directly.
    EXPECT_EQ(proxy.RequestCount(), 0u);
    EXPECT_EQ(Server.RequestCount(), 1u);
    EXPECT_TRUE(Html().contains("<p>Two</p>"));
}

// "Стоп" ends a load at once, and so does closing the window; neither is a
// failure to report, and the HTML stays as it was.
TEST_F(RuleTester, ALoadIsStoppedByItsButtonOrByClosing)
{
    // Requests to /stall get no answer, so the load goes on until stopped.
    Server.Stall("/stall");
    // Once with the stop button and once by closing the window.
    for (const bool close : {false, true}) {
        Control<QComboBox>("edURLs")->setEditText(QString::fromStdString(Server.Url("/stall")));
        Click("btLoadFromURL");
        // the handler has returned: the window thread is free while the page loads
        EXPECT_TRUE(Tester.Loading());
        EXPECT_FALSE(Control<QPushButton>("btLoadFromURL")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>("btDoQuery")->isEnabled());
        EXPECT_TRUE(Control<QPushButton>("btStopLoad")->isEnabled());
        // The busy cursor shows while the load runs.
        EXPECT_EQ(Tester.cursor().shape(), Qt::BusyCursor);
        // The short wait gives the request time to reach the server before the stop.
        QTest::qWait(100);
        if (close)
            Tester.reject();
        else
            Click("btStopLoad");
        // Either way the load ends without a dialog, and the query button is enabled again.
        WaitIdle();
        EXPECT_EQ(Tester.isVisible(), !close);
        EXPECT_TRUE(Control<QPushButton>("btDoQuery")->isEnabled());
        EXPECT_NE(Tester.cursor().shape(), Qt::BusyCursor);
    }
    EXPECT_TRUE(Dialogs.Calls.empty());
    // Nothing loaded in this test, so the HTML is still empty after both stops.
    EXPECT_TRUE(Html().isEmpty());
}

// A run that never ends in its helper is stopped by "Стоп": the helper is
// ended, the last result stays, and the window took clicks all along.
TEST_F(RuleTester, ARunIsStoppedAndTheLastResultStays)
{
    LoadUrl("/list");
    Run("rbXPath", "//p");
    ASSERT_EQ(Result(), "One\r\nTwo");

    Control<QRadioButton>("rbRegEx")->click();
    // A query whose run does not end by itself.
    Control<QPlainTextEdit>("edQuery")->setPlainText("#fault:stall");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // The timer ticks every 10 ms. More than five ticks during the run show that the window's
    // event loop kept running.
    ticker.start(10);
    Click("btDoQuery");
    QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>("btStopQuery")->isEnabled() && ticks > 5, 20000);
    EXPECT_TRUE(Tester.Busy());
    EXPECT_FALSE(Control<QPushButton>("btDoQuery")->isEnabled());
    Click("btStopQuery");
    WaitIdle();
    // The stopped run leaves the previous result and count in place.
    EXPECT_EQ(Result(), "One\r\nTwo");
    EXPECT_EQ(Count(), "Значений: 2");
    EXPECT_TRUE(Dialogs.Calls.empty());

    // the next run works as before
    Run("rbXPath", "//a");
    // A later run works normally once the stopped one is gone.
    EXPECT_EQ(Result(), "x");
}

// "Load from run": the page of the address in the URL field as the grid's run
// kept it, decoded by the charset of its response, without a request.
TEST_F(RuleTester, APageIsLoadedFromTheRunWithItsCharsetAndWithoutARequest)
{
    // A run file with pages kept: the first URL is finished with a page in windows-1251 and its
    // Content-Type, and the second is finished without a page.
    TJournalledRun run(Dir.filePath("runs"));
    run.Settings.KeepPages = true;
    run.AddURLs(2);
    run.Start({1, 2});
    run.FinishWithPage(1, "<h1>" + TCodePage("WINDOWS-1251").Encode(kCyrillic) + "</h1>",
                       "text/html; charset=windows-1251");
    run.Finish(2);
    run.Journal.RunEnded(false, 5);
    QString runFile = run.Journal.FileName();
    // The run-file callback returns runFile by reference, so clearing it below disables loading
    // from a run.
    TfmReqTest tester{TRuleTesterLinks{Dialogs, Dir.path() + u'/', [&] { return QStringList{run.URLs.At(0)->URL}; },
                                       {}, {}, nullptr, [&] { return runFile; }},
                      nullptr};
    tester.Prepare(nullptr);
    tester.show();
    auto* urls = tester.findChild<QComboBox*>("edURLs");
    auto* load = tester.findChild<QPushButton*>("btLoadFromRun");
    auto* html = tester.findChild<QsciScintilla*>("edHTML");
    ASSERT_TRUE(urls && load && html);

    urls->setEditText(run.URLs.At(0)->URL);
    ASSERT_TRUE(load->isEnabled());
    load->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tester.Busy(), 30000);
    // The page is decoded by the charset in its stored response header.
    EXPECT_EQ(html->text(), QStringLiteral("<h1>") + kCyrillic + QStringLiteral("</h1>"));
    EXPECT_TRUE(Dialogs.Calls.empty());

    // An address whose page the run did not keep, or one it never had: a warning, the page stays.
    for (const QString& url : {run.URLs.At(1)->URL, QStringLiteral("http://elsewhere.test/")}) {
        urls->setEditText(url);
        load->click();
        QTRY_VERIFY_WITH_TIMEOUT(!tester.Busy(), 30000);
    }
    // Each address gives one warning.
    ASSERT_EQ(Dialogs.Calls.size(), 2u);
    EXPECT_TRUE(Dialogs.Calls[0].Text.contains(QStringLiteral("страница не сохранена")));
    EXPECT_TRUE(Dialogs.Calls[1].Text.contains(QStringLiteral("этого адреса нет в проверке")));
    // The page shown before the warnings stays.
    EXPECT_TRUE(html->text().contains(kCyrillic));
    // No load here made a request.
    EXPECT_EQ(Server.RequestCount(), 0u);

    runFile.clear();  // the grid's run keeps no page
    urls->setEditText(run.URLs.At(0)->URL);
    // Without a run file the button is disabled, even for an address that was kept.
    EXPECT_FALSE(load->isEnabled());
}
