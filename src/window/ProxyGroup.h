#pragma once
// The proxy group gbProxies of the options page: the list view lbProxies and
// the buttons of the proxy commands. The commands themselves are
// TProxyCommands; this group shows the list and forwards clicks and keys.

#include "core/PostedCalls.h"
#include "proxies/ProxyCheckThread.h"
#include "proxies/ProxyCommands.h"

#include <QGroupBox>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TProxyListModel;

class TProxyGroup : public QGroupBox {
    Q_OBJECT
public:
    using TTextFn = std::function<QString()>;

    // aTestURL and aUserAgent give the proxy-test URL and the User-Agent of the
    // latest run when a check starts; aInitialDir is where the file dialog opens.
    TProxyGroup(TProxies& aProxies, IDialogs& aDialogs, TProxyCommands::TLogFn aLog,
                TTextFn aTestURL, TTextFn aUserAgent, QString aInitialDir,
                QWidget* aParent = nullptr);
    ~TProxyGroup() override;

    void FillProxyList();
    bool IsChecking() const { return FCheck != nullptr; }
    // Ends a running check at once (the stop button, the window's close); the
    // failures found so far are removed, and checkFinished follows.
    void RequestStop();

    // Replaces the real check of one proxy (tests); it runs on the check's thread.
    void SetTester(TProxyCheckThread::TTester aTester) { FTester = std::move(aTester); }

    QCheckBox* cbUseProxies;

    void btAddProxy4ClipClick();
    void btAddProxy4TxtClick();
    void btProxyEditClick();
    void btDeleteProxyClick();
    void btClearProxiesClick();
    void btTestProxiesClick();
    void btStopProxyTestClick() { RequestStop(); }

signals:
    // A check started or ended: the list must not change, nor a run use it, meanwhile.
    void checkingChanged(bool bChecking);
    void checkFinished();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;

private:
    // The check's outcomes, posted by its thread.
    void ProxyChecked(int aIndex, bool bPassed, qint64 aElapsedMs);
    void CheckDone(bool bStopped);
    void SetChecking(bool bChecking);
    void SetProgress(int aPercent);

    TProxies& FProxies;
    TProxyCommands FCommands;
    TTextFn FTestURL;
    TTextFn FUserAgent;
    QString FInitialDir;
    TProxyCheckThread::TTester FTester;
    std::vector<int> FFailed;  // entries of the running check that failed
    int FCheckCount = 0;       // entries when it started
    int FCheckedCount = 0;

    TProxyListModel* FModel;
    QTableView* lbProxies;
    QLabel* Label5;
    QPushButton* btAddProxy4Clip;
    QPushButton* btAddProxy4Txt;
    QPushButton* btProxyEdit;
    QPushButton* btDeleteProxy;
    QPushButton* btClearProxies;
    QPushButton* btTestProxies;
    QPushButton* btStopProxyTest;
    QProgressBar* TestProgress;
    TPostedCalls FCheckAnswers;                 // what the check's thread hands to this group
    std::unique_ptr<TProxyCheckThread> FCheck;  // last: its thread posts to this group
};
