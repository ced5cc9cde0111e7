/*
 * Tests the proxy list on the options page through the shared WindowTest fixture. Proxies are
 * loaded from proxies.json, added from the clipboard, edited and deleted by buttons and keys, and
 * written back at close. A check tests each proxy off the window's thread: either for real,
 * through loopback proxies toward a loopback site, or through a tester swapped in with SetTester
 * that hangs until stopped. These tests cover how such a check locks the list's commands and runs,
 * and how stopping or closing ends it.
 */
#include "TestHttpProxy.h"
#include "TestHttpServer.h"
#include "WindowFixture.h"
#include "net/CurlSession.h"
#include "window/LogPage.h"
#include "window/OptionsPage.h"
#include "window/ProxyGroup.h"
#include "window/UrlPage.h"
#include "EventPump.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QTableView>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A file-scope guard, alive for the whole test program, around the curl sessions the real checks
// use.
TCurlGlobalGuard CurlGlobal;

// Flattens the table into "host:port|credentials" strings from columns 0 and 1, so a whole list
// can be compared in one expectation.
QStringList Rows(QTableView* aView)
{
    QStringList rows;
    for (int r = 0; r < aView->model()->rowCount(); ++r)
        rows.append(aView->model()->index(r, 0).data().toString() + u'|' +
                    aView->model()->index(r, 1).data().toString());
    return rows;
}

// Selects some rows but puts the current, focused index on another row. NoUpdate moves the focus
// without changing the selection, so the test can tell "focused" apart from "selected".
void SelectRows(QTableView* aView, std::initializer_list<int> aRows, int aFocused)
{
    // Focus is needed so the key clicks that follow reach the view.
    aView->setFocus();
    aView->selectionModel()->clearSelection();
    for (int r : aRows)
        aView->selectionModel()->select(aView->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    aView->selectionModel()->setCurrentIndex(aView->model()->index(aFocused, 0),
                                             QItemSelectionModel::NoUpdate);
}

}  // namespace

TEST_F(WindowTest, ProxyCommandsFromTheButtonsAndKeys)
{
    WriteFile("proxies.json", "[{\"host\": \"192.0.2.1\", \"port\": 80, \"userandpsw\": \"\"}]");
    Start();
    auto* list = Find<QTableView>("lbProxies");
    EXPECT_EQ(Rows(list), QStringList({"192.0.2.1:80|"}));
    QGuiApplication::clipboard()->setText(
        QStringLiteral("; comment\n\n192.0.2.1:81\n192.0.2.2:8080:u:p\n192.0.2.3"));
    QTest::mouseClick(Find("btAddProxy4Clip"), Qt::LeftButton);
    // Another port on a listed host is another proxy (gateways serve many on one address).
    EXPECT_EQ(Rows(list), QStringList({"192.0.2.1:80|", "192.0.2.1:81|", "192.0.2.2:8080|u:p", "192.0.2.3:3128|"}));

    // Space edits the focused row only, whatever else is selected.
    Dialogs.InputAnswers = {QStringLiteral("192.0.2.9:9")};
    SelectRows(list, {0, 2}, 2);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(Rows(list), QStringList({"192.0.2.1:80|", "192.0.2.1:81|", "192.0.2.9:9|", "192.0.2.3:3128|"}));
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    // The edit dialog starts from the full line, credentials included.
    EXPECT_EQ(Dialogs.Calls[0].InitialText, QStringLiteral("192.0.2.2:8080:u:p"));

    // Delete removes every selected row.
    SelectRows(list, {0, 1, 3}, 3);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Rows(list), QStringList({"192.0.2.9:9|"}));
    QTest::mouseClick(Find("btClearProxies"), Qt::LeftButton);
    EXPECT_EQ(list->model()->rowCount(), 0);
    // The click toggles proxies on, and close stores that as use-proxies=1.
    QTest::mouseClick(Find("cbUseProxies"), Qt::LeftButton);
    Close();
    // An emptied list is saved the same way as a first start's empty list.
    EXPECT_EQ(ReadFile("proxies.json"), QByteArray("\xEF\xBB\xBF[\r\n]\r\n"));
    EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains("use-proxies=1\n"));
}

TEST_F(WindowTest, CheckingAllProxiesThroughALoopbackProxy)
{
    TTestHttpServer site;
    site.Respond("/test", 200, "ok");
    TTestHttpProxy working;
    // One proxy forwards requests and the other refuses them; the site answers at /test.
    TTestHttpProxy refusing(TTestHttpProxy::pmRefuse);
    ASSERT_TRUE(site.Start() && working.Start() && refusing.Start());
    // The check requests this URL through each proxy.
    WriteFile("Tollmarsh.ini", QByteArray("[PARAMS]\nproxy-test-url=") + site.Url("/test").c_str() + "\n");
    WriteFile("proxies.json", QByteArray("[{\"host\": \"127.0.0.1\", \"port\": ") +
                                  QByteArray::number(refusing.Port()) +
                                  ", \"userandpsw\": \"\"}, {\"host\": \"localhost\", \"port\": " +
                                  QByteArray::number(working.Port()) + ", \"userandpsw\": \"\"}]");
    TfmMain& w = Start();
    QApplication::processEvents();
    auto* progress = Find<QProgressBar>("TestProgress");
    // The progress bar is hidden while no check runs, rather than shown empty.
    EXPECT_TRUE(progress->isHidden());  // idle, no empty bar
    QTest::mouseClick(Find("btTestProxies"), Qt::LeftButton);
    // The click starts the check at once, and the progress bar appears.
    EXPECT_TRUE(w.OptionsPage()->ProxyGroup()->IsChecking());
    EXPECT_FALSE(progress->isHidden());
    // PumpUntil processes events until the check reports it is done.
    ASSERT_TRUE(PumpUntil([&] { return !w.OptionsPage()->ProxyGroup()->IsChecking(); }));
    // Only the working proxy is left; the refusing one is removed.
    EXPECT_EQ(Rows(Find<QTableView>("lbProxies")),
              QStringList({QStringLiteral("localhost:%1|").arg(working.Port())}));
    // A single warning sums up the removals after a full check.
    EXPECT_EQ(Dialogs.Texts(TRecordingDialogs::TKind::Warning), QStringList({"Удалено некорректных прокси: 1"}));
    // Each proxy's whole request is timed and logged, then the removal.
    QStringList events;
    for (int row = 0; row < w.LogPage()->Model().rowCount(); ++row)
        events << w.LogPage()->Model().EventText(row);
    const QString joined = events.join(u'\n');
    EXPECT_TRUE(events.contains(QStringLiteral("Удален некорректный прокси: 127.0.0.1:%1").arg(refusing.Port())))
        << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("Прокси 127.0.0.1:%1: ошибка, запрос ").arg(refusing.Port())))
        << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("Прокси localhost:%1: работает, запрос ").arg(working.Port())))
        << joined.toStdString();
    // The bar is reset to 0 and hidden again when the check ends.
    EXPECT_EQ(progress->value(), 0);
    EXPECT_TRUE(progress->isHidden());
    // Each proxy is tested with exactly one request.
    EXPECT_EQ(working.RequestCount(), 1u);
}

// A proxy whose test never ends by itself, until the check is stopped.
struct THangingTester {
    // Atomic because the check's thread increments it while the test's thread reads it.
    std::atomic<int> Started{0};
    bool operator()(const TProxy& aProxy, const std::atomic<bool>& aStop)
    {
        ++Started;
        // "bad" fails at once, and any other proxy polls the stop flag every millisecond, so only
        // a stop ends its test.
        if (aProxy.Host == u"bad")
            return false;
        while (!aStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
};

TEST_F(WindowTest, TheProxyCheckLeavesTheWindowToTheUserAndStops)
{
    WriteFile("proxies.json", "[{\"host\": \"bad\", \"port\": 1, \"userandpsw\": \"\"},"
                              " {\"host\": \"slow\", \"port\": 2, \"userandpsw\": \"\"},"
                              " {\"host\": \"unchecked\", \"port\": 3, \"userandpsw\": \"\"}]");
    WriteFile("Tollmarsh.json", "[{\"name\": \"S\", \"rules\": [{\"name\": \"T\", \"query\": \"//title\","
                                " \"attr\": \"\", \"qtype\": 0, \"etype\": 0}]}]");
    WriteFile("Tollmarsh.ini", "[PARAMS]\nruleset-ndx=0\n");
    TfmMain& w = Start();
    TProxyGroup* group = w.OptionsPage()->ProxyGroup();
    auto tester = std::make_shared<THangingTester>();
    // The lambda holds the tester through a shared pointer, so the tester stays alive as long as
    // the group keeps the function.
    group->SetTester([tester](const TProxy& aProxy, const std::atomic<bool>& aStop) { return (*tester)(aProxy, aStop); });
    QGuiApplication::clipboard()->setText(QStringLiteral("http://a.example/"));
    // One URL makes a run possible, so the test can show that the check disables it.
    w.UrlPage()->findChild<QAbstractButton*>("btInsertURLs4Clip")->click();
    ASSERT_TRUE(w.UrlPage()->RunEnabled());

    auto* stop = Find<QAbstractButton>("btStopProxyTest");
    EXPECT_FALSE(stop->isEnabled());
    QTest::mouseClick(Find("btTestProxies"), Qt::LeftButton);
    // A count of 2 means "bad" has failed and "slow" is hanging. It stays at 2, so the proxies are
    // tested one after another and "unchecked" never starts.
    ASSERT_TRUE(PumpUntil([&] { return tester->Started == 2; }));
    QApplication::processEvents();
    // The window takes input meanwhile; the list's commands and the runs wait.
    EXPECT_TRUE(stop->isEnabled());
    for (const char* name : {"btTestProxies", "btAddProxy4Clip", "btDeleteProxy", "btClearProxies"})
        EXPECT_FALSE(Find(name)->isEnabled()) << name;
    EXPECT_FALSE(w.UrlPage()->RunEnabled());
    QTest::mouseClick(Find("cbUseProxies"), Qt::LeftButton);
    EXPECT_TRUE(Find<QCheckBox>("cbUseProxies")->isChecked());
    // Row 0 holds the newest event: a failed proxy is removed and logged as soon as its test ends,
    // without waiting for the check to finish.
    EXPECT_EQ(w.LogPage()->Model().EventText(0), QStringLiteral("Удален некорректный прокси: bad:1"));

    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !group->IsChecking(); }));
    // The failure found before the stop goes; the interrupted and unchecked ones stay.
    EXPECT_EQ(Rows(Find<QTableView>("lbProxies")), QStringList({"slow:2|", "unchecked:3|"}));
    EXPECT_EQ(tester->Started, 2);
    // Only the finished test counts as checked: 1 of 3, because "slow" was interrupted.
    EXPECT_EQ(w.LogPage()->Model().EventText(0), QStringLiteral("Проверка прокси остановлена: проверено 1 из 3"));
    // A stopped check shows no summary dialog, unlike a check that finishes.
    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_TRUE(Find("btTestProxies")->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(Find<QProgressBar>("TestProgress")->isHidden());
    EXPECT_TRUE(w.UrlPage()->RunEnabled());
}

TEST_F(WindowTest, ClosingDuringAProxyCheckStopsItAndCloses)
{
    WriteFile("proxies.json", "[{\"host\": \"bad\", \"port\": 1, \"userandpsw\": \"\"},"
                              " {\"host\": \"slow\", \"port\": 2, \"userandpsw\": \"\"}]");
    TfmMain& w = Start();
    auto tester = std::make_shared<THangingTester>();
    w.OptionsPage()->ProxyGroup()->SetTester(
        [tester](const TProxy& aProxy, const std::atomic<bool>& aStop) { return (*tester)(aProxy, aStop); });
    QTest::mouseClick(Find("btTestProxies"), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return tester->Started == 2; }));
    // Closing stops the hanging check instead of waiting for it, then hides the window.
    w.close();  // the window manager's close arrives while the check runs
    ASSERT_TRUE(PumpUntil([&] { return !w.isVisible(); }));
    EXPECT_TRUE(Dialogs.Calls.empty());
    // The proxies are still saved: the failed one is dropped and the interrupted one kept.
    EXPECT_TRUE(ReadFile("proxies.json").contains("\"slow\""));
    EXPECT_FALSE(ReadFile("proxies.json").contains("\"bad\""));
}
