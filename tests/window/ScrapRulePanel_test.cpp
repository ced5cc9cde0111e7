/*
 * Tests the rule editing panel on its own and as part of the panel set. The type, extract,
 * attribute, name and query controls write straight into the TScrapRule that the panel's Rule
 * points to, once UpdateControls(true) has loaded the controls from that rule. Query validity
 * comes from a TQueryCheckQueue, whose answer can arrive after the keystroke, so the tests wait
 * until QueryCheckPending is false before they read the mark, its hint or its tooltip. A blocking
 * check functor holds checks open to show three things: typing goes on, newer texts replace older
 * ones, and an answer for a freed panel never reaches it. The panel set's CheckRulesValid reports
 * only the first invalid panel, and only when asked to show a message.
 */
#include "window/ScrapRulePanel.h"

#include "RecordingDialogs.h"
#include "core/RunModel.h"
#include "ruleedit/QueryCheckQueue.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A panel on its own, with the rule it edits and the query checks it uses.
class ScrapRulePanel : public ::testing::Test {
protected:
    // Members are built in this order and freed in reverse, so the panel is freed before the host
    // and the queue it was given.
    TScrapRule Rule;
    TQueryCheckQueue Checks;
    QWidget Host;
    TScrapRulePanel Panel{&Host, Checks};

    void SetUp() override
    {
        Host.resize(1100, 60);
        // Rule must be set before UpdateControls(true), which loads the controls from it.
        Panel.Rule = &Rule;
        Panel.UpdateControls(true);
        Host.show();
    }
    template <class T>
    T* Control(const char* aName)
    {
        T* control = Panel.findChild<T*>(QLatin1String(aName));
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }
    QStringList ExtractItems()
    {
        QComboBox* combo = Control<QComboBox>("FExtractCombo");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    void TypeInto(const char* aName, const QString& aText)
    {
        QLineEdit* edit = Control<QLineEdit>(aName);
        // Typing goes character by character, so each keystroke reaches the rule and may start a
        // check, as typing by hand does.
        edit->clear();
        QTest::keyClicks(edit, aText);
    }
    void WaitForChecks()
    {
        // The wait processes events for up to 20 seconds, so an answer sent back to this thread
        // can arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!Panel.QueryCheckPending(), 20000);
    }
};

}  // namespace

TEST_F(ScrapRulePanel, ANewRuleOffersTheThreeExtractModesAndIsNotValid)
{
    EXPECT_EQ(ExtractItems(), (QStringList{"Просто текст", "Внешний HTML", "Внутренний HTML"}));
    EXPECT_EQ(Control<QComboBox>("FExtractCombo")->currentIndex(), 0);
    EXPECT_TRUE(Control<QComboBox>("FExtractCombo")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("FAttrEdit")->isVisible());
    EXPECT_FALSE(Panel.QueryValidMarkShown());
    EXPECT_FALSE(Control<QToolButton>("FQueryValid")->isEnabled());
    EXPECT_EQ(Control<QToolButton>("FTestButton")->toolTip(), "Тестировать правило...");
    EXPECT_EQ(Control<QToolButton>("FDelButton")->toolTip(), "Удалить правило");
}

TEST_F(ScrapRulePanel, RegExShowsTheFixedChoiceAndKeepsTheStoredExtractType)
{
    Control<QComboBox>("FExtractCombo")->setCurrentIndex(1);
    EXPECT_EQ(Rule.ExtractType, etOuterHTML);
    // RegEx swaps the list for one fixed item and disables it, yet the rule keeps etOuterHTML, so
    // switching back to XPath selects outer HTML again.
    Control<QComboBox>("FTypeCombo")->setCurrentIndex(qtRegEx);
    EXPECT_EQ(Rule.QueryType, qtRegEx);
    EXPECT_EQ(ExtractItems(), QStringList{"Любой код страницы"});
    EXPECT_FALSE(Control<QComboBox>("FExtractCombo")->isEnabled());
    EXPECT_EQ(Rule.ExtractType, etOuterHTML);

    Control<QComboBox>("FTypeCombo")->setCurrentIndex(qtXPath);
    EXPECT_EQ(Control<QComboBox>("FExtractCombo")->currentText(), "Внешний HTML");
    EXPECT_TRUE(Control<QComboBox>("FExtractCombo")->isEnabled());
}

// The extract choice and the attribute share one slot, so the query field and
// the buttons line up in every panel whatever its type; the query field takes
// the width the others leave.
TEST_F(ScrapRulePanel, CssPathOffersTheAttributeInTheSameSlotAndTheQueryTakesTheFreeWidth)
{
    // The layout settles first. The right edge of the extract combo marks where the shared slot
    // ends.
    QApplication::processEvents();
    const auto right = [&](const char* aName) { return Control<QWidget>(aName)->geometry().right(); };
    const int slotRight = right("FExtractCombo");
    const int testLeft = Control<QWidget>("FTestButton")->x();
    const int queryWidth = Control<QWidget>("FRuleStrEdit")->width();
    EXPECT_GT(queryWidth, Control<QWidget>("FNameEdit")->width());

    // CssPath shows the attribute edit to the right of a narrower extract combo and ending at the
    // same edge, so the test button does not move.
    Control<QComboBox>("FTypeCombo")->setCurrentIndex(qtCssPath);
    QApplication::processEvents();
    EXPECT_TRUE(Control<QLineEdit>("FAttrEdit")->isVisible());
    EXPECT_GT(Control<QLineEdit>("FAttrEdit")->x(), right("FExtractCombo"));
    EXPECT_EQ(right("FAttrEdit"), slotRight);
    EXPECT_EQ(Control<QWidget>("FTestButton")->x(), testLeft);
    TypeInto("FAttrEdit", "href");
    EXPECT_EQ(Rule.Attribute, "href");
    // RegEx hides the attribute again and the combo fills the slot, while the typed attribute
    // stays in the rule.
    Control<QComboBox>("FTypeCombo")->setCurrentIndex(qtRegEx);
    QApplication::processEvents();
    EXPECT_FALSE(Control<QLineEdit>("FAttrEdit")->isVisible());
    EXPECT_EQ(right("FExtractCombo"), slotRight);
    EXPECT_EQ(Rule.Attribute, "href");

    // a wider panel gives its width to the query
    Host.resize(1500, 60);
    Panel.resize(1500, Panel.height());
    QApplication::processEvents();
    EXPECT_GE(Control<QWidget>("FRuleStrEdit")->width(), queryWidth + 300);
}

TEST_F(ScrapRulePanel, TheMarksHintGivesTheCompilersReasonWithItsPlace)
{
    // Each query is checked under its type. The hint must start with the verdict and contain the
    // compiler's reason; a query of spaces is judged invalid with no reason.
    const struct {
        TScrapQueryType type;
        const char* query;
        const char* hint;  // the beginning of it
        const char* reason;
    } cases[] = {
        {qtXPath, "//h1", "Запрос корректен", ""},
        {qtXPath, "1 +", "Запрос некорректен: ", "invalid expression at character 4"},
        {qtCssPath, "a[", "Запрос некорректен: ", "at column 2"},
        {qtRegEx, "a(b", "Запрос некорректен: ", "missing closing parenthesis"},
        {qtXQuery, "for $a in", "Запрос некорректен: ", "XPST0003"},
        {qtXPath, "  ", "Запрос некорректен", ""},  // empty: no compiler was asked
    };
    for (const auto& c : cases) {
        Control<QComboBox>("FTypeCombo")->setCurrentIndex(c.type);
        TypeInto("FRuleStrEdit", QString::fromUtf8(c.query));
        WaitForChecks();
        const QString hint = Panel.QueryValidHint();
        EXPECT_TRUE(hint.startsWith(QString::fromUtf8(c.hint))) << c.query << ": " << hint.toStdString();
        EXPECT_TRUE(hint.contains(QString::fromUtf8(c.reason))) << c.query << ": " << hint.toStdString();
        // the tooltip shows the same words, the reason with its columns kept
        EXPECT_TRUE(Control<QToolButton>("FQueryValid")->toolTip().contains(QString::fromUtf8(c.reason).toHtmlEscaped()));
    }
}

TEST_F(ScrapRulePanel, TheMarkFollowsEveryKeystrokeForEachType)
{
    const struct {
        TScrapQueryType type;
        const char* query;
        bool valid;
    } cases[] = {
        {qtXPath, "//div[@id='a']", true},
        {qtXPath, "//div[", false},
        {qtCssPath, "div.item > a", true},
        {qtCssPath, "div[", false},
        {qtRegEx, "<h1>(.*?)</h1>", true},
        {qtRegEx, "(a", false},
        {qtTemplate, "<h1>{.}</h1>", true},
        {qtTemplate, "<h1>{.}", false},
        {qtTemplate, "", false},
        {qtXQuery, "for $a in //a return string($a/@href)", true},
        {qtXQuery, "for $a in", false},
        {qtXPath, "//a[lower-case(@id) = 'x']", true},  // an XPath 3.1 query
    };
    for (const auto& c : cases) {
        Control<QComboBox>("FTypeCombo")->setCurrentIndex(c.type);
        TypeInto("FRuleStrEdit", QString::fromUtf8(c.query));
        // Each keystroke writes the whole text into the rule at once, whatever the check does.
        EXPECT_EQ(Rule.Query.toStdString(), c.query);
        // Types that are never slow are checked before keyClicks returns, so nothing is pending;
        // slow types may still be pending.
        if (!TQueryCheckQueue::MayBeSlow(c.type)) {
            EXPECT_FALSE(Panel.QueryCheckPending()) << c.query;
        }
        WaitForChecks();
        EXPECT_EQ(Panel.QueryValidMarkShown(), c.valid) << c.query;
    }
}

TEST_F(ScrapRulePanel, TypingTheNameRefreshesTheMark)
{
    EXPECT_FALSE(Panel.QueryValidMarkShown());
    // The query is set on the rule directly, so the panel has not checked it yet; typing the name
    // makes it check the current query and show the mark.
    Rule.Query = "//h1";  // changed behind the panel's back
    TypeInto("FNameEdit", "Title");
    EXPECT_EQ(Rule.Name, "Title");
    WaitForChecks();
    EXPECT_TRUE(Panel.QueryValidMarkShown());
}

TEST_F(ScrapRulePanel, EditsReachTheLiveRuleAndNeverARunningTasksCopy)
{
    // The panel edits the first rule of the live set, while the task gets a Clone of that set.
    TScrapRuleSet current;
    current.Add(std::make_unique<TScrapRule>())->Query = "//a";
    Panel.Rule = current.Rule(0);
    Panel.UpdateControls(true);
    TURLTaskInfo entry(QStringLiteral("http://example.com/"), 1);
    TURLTaskInfo task(entry, current.Clone());  // what a run gives each task

    TypeInto("FRuleStrEdit", "//b");
    TypeInto("FNameEdit", "Changed");
    Control<QComboBox>("FTypeCombo")->setCurrentIndex(qtCssPath);
    EXPECT_EQ(current.Rule(0)->Query, "//b");
    EXPECT_EQ(current.Rule(0)->Name, "Changed");
    EXPECT_EQ(current.Rule(0)->QueryType, qtCssPath);
    // The clone keeps the query, the empty name and the default XPath type it was made with.
    EXPECT_EQ(task.Rules->Rule(0)->Query, "//a");
    EXPECT_TRUE(task.Rules->Rule(0)->Name.isEmpty());
    EXPECT_EQ(task.Rules->Rule(0)->QueryType, qtXPath);
}

namespace {

// A check that hangs until the test lets it go, as the first XQuery check of
// the program does while the script engine starts.
struct TSlowCheck {
    // Lock guards Open and Started, and Changed wakes waiting checks once Open is set.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    int Started = 0;
    // Each call is counted and blocks until Release. A query is then valid only when it ends in
    // ')', so the full text count(//a) is valid and a prefix such as c is not.
    bool operator()(const QString& aQuery)
    {
        std::unique_lock<std::mutex> lock(Lock);
        ++Started;
        Changed.wait(lock, [&] { return Open; });
        return aQuery.endsWith(u')');
    }
    // Open is set under the lock and waiters are woken after it; from then on every call returns
    // at once.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Open = true;
        }
        Changed.notify_all();
    }
};

}  // namespace

TEST(ScrapRulePanelSlowCheck, TypingGoesOnWhileTheCheckHangsAndTheNewestTextDecides)
{
    TSlowCheck slow;
    // The queue checks through the blocking functor. Its verdict is the first field of the result,
    // and the other two are left empty.
    TQueryCheckQueue checks([&](const QString& q, TScrapQueryType) { return TRuleValidity{slow(q), {}, {}}; });
    TScrapRule rule;
    rule.QueryType = qtXQuery;
    QWidget host;
    TScrapRulePanel panel(&host, checks);
    panel.Rule = &rule;
    panel.UpdateControls(true);
    host.show();

    auto* edit = panel.findChild<QLineEdit*>("FRuleStrEdit");
    // every keystroke returns although no check can finish
    QTest::keyClicks(edit, "count(//a)");
    EXPECT_EQ(rule.Query, "count(//a)");
    EXPECT_TRUE(panel.QueryCheckPending());
    EXPECT_FALSE(panel.QueryValidMarkShown());

    slow.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.QueryCheckPending(), 5000);
    EXPECT_TRUE(panel.QueryValidMarkShown());  // the answer for the whole text, not for "c"
    QTRY_VERIFY(checks.Idle());
    // The first text hangs, and the texts typed meanwhile replace each other while they wait, so
    // ten keystrokes start fewer than four checks.
    EXPECT_LT(slow.Started, 4);  // the texts typed meanwhile replaced each other

    // typing the name keeps the answer for the unchanged query
    const int started = slow.Started;
    QTest::keyClicks(panel.findChild<QLineEdit*>("FNameEdit"), "Links");
    EXPECT_FALSE(panel.QueryCheckPending());
    EXPECT_TRUE(panel.QueryValidMarkShown());
    QTRY_VERIFY(checks.Idle());
    EXPECT_EQ(slow.Started, started);
}

// The check thread never touches a panel: a panel freed while its check runs
// (typed, then deleted at once) gets no answer and nothing reads it. Run under
// ThreadSanitizer too (-DTOLLMARSH_SANITIZE=thread).
TEST(ScrapRulePanelSlowCheck, APanelFreedDuringItsCheckIsNeverReached)
{
    TSlowCheck slow;
    TQueryCheckQueue checks([&](const QString& q, TScrapQueryType) { return TRuleValidity{slow(q), {}, {}}; });
    TScrapRule rule;
    rule.QueryType = qtXQuery;
    QWidget host;
    host.show();
    // In the first round the panel is freed while its check hangs. In the later rounds Open is
    // already set, so the check ends at once, and its answer is still waiting for this thread's
    // events when the panel is freed.
    for (int round = 0; round < 3; ++round) {
        rule.Query.clear();
        auto panel = std::make_unique<TScrapRulePanel>(&host, checks);
        panel->Rule = &rule;
        panel->UpdateControls(true);
        QTest::keyClicks(panel->findChild<QLineEdit*>("FRuleStrEdit"), "count(//a)");
        EXPECT_TRUE(panel->QueryCheckPending());
        if (round == 0) {
            panel.reset();  // while the check hangs
            slow.Release();
        } else {
            // the answer is already on its way to this thread when the panel goes
            QTRY_VERIFY(checks.Idle());
            panel.reset();
        }
        QTRY_VERIFY(checks.Idle());
        // Any answer still queued is delivered here, and it must not reach the freed panel.
        QApplication::processEvents();
    }
    // The rule outlives every panel and keeps the last text typed.
    EXPECT_EQ(rule.Query, "count(//a)");
}

TEST(ScrapRulePanels, CheckRulesValidShowsOneBoxForTheFirstInvalidPanel)
{
    TRecordingDialogs dialogs;
    TQueryCheckQueue checks;
    QWidget host;
    TScrapRuleSet set;
    TScrapRulePanels panels(dialogs);
    // With no panels, CheckRulesValid(true) returns true and still shows one warning.
    EXPECT_TRUE(panels.CheckRulesValid(true));
    EXPECT_EQ(dialogs.Count(TRecordingDialogs::TKind::Warning), 1);
    dialogs.Clear();

    // There are three rules, the first valid and the other two not. Each panel points at its rule
    // and is owned by the panel set.
    for (const char* query : {"//a", "//b[", "("}) {
        TScrapRule* rule = set.Add(std::make_unique<TScrapRule>());
        rule->Query = query;
        rule->Name = query;
        TScrapRulePanel* panel = panels.Add(std::make_unique<TScrapRulePanel>(&host, checks));
        panel->Rule = rule;
    }
    // Passing false asks for no message, so the result is false and no dialog is called.
    EXPECT_FALSE(panels.CheckRulesValid(false));
    EXPECT_TRUE(dialogs.Calls.empty());
    // Passing true shows one warning, for rule #2 only, numbered from one and named in quotes.
    EXPECT_FALSE(panels.CheckRulesValid(true));
    EXPECT_EQ(dialogs.Texts(TRecordingDialogs::TKind::Warning),
              QStringList{"Ошибка в правиле #2 \"//b[\"\nЗапрос некорректен. Вы не сможете запустить проверку"});
}
