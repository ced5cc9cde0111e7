#pragma once
// The rule tester: one rule tried on one page, loaded by URL or from a file.
// It works on copies of the rule's texts in its own controls; "Use in rule"
// copies them back into the rule it was opened with. Created at its first
// opening and kept, so what the user left in it is there at the next opening.
//
// The download and the analysis run on a thread of their own, the query's
// validity on the background query checks: the window thread only starts
// them and shows their answers, and "Стоп" ends them.

#include "core/Dialogs.h"
#include "core/PostedCalls.h"
#include "core/ScrapRules.h"
#include "ruleedit/RuleTesterLogic.h"
#include "settings/AppSettings.h"

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
#include "ruleedit/RuleTesterLogic.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QsciScintilla;
class TQueryCheckQueue;
struct TTesterDownload;

struct TRuleTesterLinks {
    IDialogs& Dialogs;
    QString ExeDir;                                 // where the file dialog starts
    std::function<QStringList()> UrlListAddresses;  // offered in edURLs
    std::function<QString()> UserAgentText;         // sent with the download
    // Headers and cookie file of the options page; without it none are sent.
    std::function<TTesterFetch()> FetchOptions = {};
    TQueryCheckQueue* QueryChecks = nullptr;        // the rules page's; without it the tester has its own
    // The run file whose kept pages the grid's run offers; empty or none: no load from the run.
    std::function<QString()> PagesRunFile = {};
};

class TfmReqTest : public QDialog {
public:
    TfmReqTest(const TRuleTesterLinks& aLinks, QWidget* aParent);
    ~TfmReqTest() override;

    // "Use in rule": takes the tester's query, type, attribute and extract
    // mode; given by the panel the tester was opened from.
    using TUseInRule = std::function<void(const TTesterQuery& aQuery)>;

    // Everything the opening does before the window shows: the texts in the
    // current language, the rule's texts and choices (or XPath without a rule),
    // the URL list's addresses and the remembered URL.
    void Prepare(const TScrapRule* aRule, TUseInRule aUseInRule = {});
    // Shows the window modal, at the size it was last closed with (maximised
    // the first time); returns when it is closed.
    void Open();
    // The size to keep in the settings, and the one read from them.
    TWindowSize LastSize() const { return FLastSize; }
    void SetLastSize(const TWindowSize& aSize) { FLastSize = aSize; }

    bool Loading() const { return FBusy == bsLoading; }
    bool Busy() const { return FBusy != bsIdle; }  // a download, a check or a run is under way
    // Closing while something runs stops it.
    void reject() override;

protected:
    void changeEvent(QEvent* aEvent) override;
    void done(int aResult) override;

private:
    void BuildUi();
    void RetranslateUi();
    void edURLsChange();
    void rbXPathClick();
    void btLoadFromURLClick();
    void btLoadFromRunClick();
    void btLoadFromFileClick();
    void btDoQueryClick();
    void btStopClick();
    void btUseInRuleClick();
    void LoadDone(const TTesterDownload& aDownload);
    void QueryChecked(const TTesterQuery& aQuery, const TRuleValidity& aValidity);
    void RunDone(const TTesterOutcome& aOutcome);
    void ShowWarning(const TTesterOutcome& aOutcome);
    TTesterQuery CurrentQuery() const;
    int SelectedQueryType() const;        // -1 for none
    TScrapExtractType SelectedExtract() const;  // of the enabled, checked button; etUnknown for none
    void ApplyPalette();
    void ShowValueCount(int aCount);

    enum TBusyState { bsIdle, bsLoading, bsChecking, bsRunning };
    void SetBusy(TBusyState aState);
    // Runs aWork on the worker thread and hands its result to aDone on this one.
    template <class TResult>
    void StartWork(std::function<TResult()> aWork, std::function<void(const TResult&)> aDone);
    void EndWork();

    TRuleTesterLinks FLinks;
    std::unique_ptr<TQueryCheckQueue> FOwnChecks;
    TQueryCheckQueue* FChecks;
    int FCheckClient;
    QString FRememberedURL;
    TBusyState FBusy = bsIdle;
    std::atomic<bool> FCancel{false};
    std::thread FWorker;
    TPostedCalls FAnswers;  // the worker's answer, run on the window thread
    TUseInRule FUseInRule;
    TWindowSize FLastSize;
    int FValueCount = -1;

    QGroupBox* gbSource;
    QComboBox* edURLs;
    QPushButton* btLoadFromURL;
    QPushButton* btLoadFromRun;
    QPushButton* btLoadFromFile;
    QPushButton* btStopLoad;
    QSplitter* FSplitter;
    QGroupBox* gbHTML;
    QsciScintilla* edHTML;
    QGroupBox* gbRule;
    QPlainTextEdit* edQuery;
    QGroupBox* gbQueryType;
    QButtonGroup* FTypeButtons;
    QRadioButton* rbXPath;
    QRadioButton* rbXQuery;
    QRadioButton* rbCSSPath;
    QRadioButton* rbRegEx;
    QRadioButton* rbHTMLTemplate;
    QLabel* lbAttribute;
    QLineEdit* edAttribute;
    QGroupBox* gbExtract;
    QRadioButton* rgText;
    QRadioButton* rgOuterHTML;
    QRadioButton* rgInnerHTML;
    QRadioButton* rgAnyPart;
    QCheckBox* cbChkUnique;
    QCheckBox* cbRender;  // the page by URL is rendered in the browser
    QPushButton* btDoQuery;
    QPushButton* btStopQuery;
    QPushButton* btUseInRule;
    QGroupBox* gbResult;
    QLabel* lbValueCount;
    QsciScintilla* edResult;
};
