/*
 * Tests drive the rules page through its bar buttons, rule panels and rule tester, and check how
 * each action changes the current set, the saved sets, the file and the controls. Each test gets a
 * fresh fixture: a page built over an empty current set, empty saved sets, a temporary folder,
 * recording dialogs and two callbacks. Tests add saved sets, show the page, pick set 0 and pump
 * events before acting. Panel deletion and opening the tester from a panel are posted, so tests
 * call Settle, or queue a zero timer that runs inside the tester's modal loop and then rejects it.
 * Answers to questions and input dialogs are queued on the recording dialogs, which also collect
 * the texts shown.
 */
#include "window/RulesPage.h"

#include "RecordingDialogs.h"
#include "core/Translate.h"
#include "window/RuleTester.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using TKind = TRecordingDialogs::TKind;

namespace {

class RulesPage : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TScrapRuleSet Current;
    TScrapRuleSets Saved;
    TRecordingDialogs Dialogs;
    // Declared last, so it is destroyed before the set, saved sets, dialogs and folder it was
    // built over.
    std::unique_ptr<TRulesPage> Page;

    void SetUp() override
    {
        // The folder path gets a trailing slash. The first callback yields the two URLs that the
        // tester's URL list later holds, so a test can check its count of 2.
        Page = std::make_unique<TRulesPage>(TRulesPageLinks{Current, Saved, Dir.path() + u'/', Dialogs,
                                                            [] { return QStringList{"http://a/", "http://b/"}; },
                                                            [] { return QStringLiteral("TestAgent"); }});
        // At 1100 pixels wide the bar's two groups fit in one row, which the bar test relies on.
        Page->resize(1100, 500);
    }
    // Each query becomes one rule with only Query set, so names stay empty unless a test sets
    // them.
    void AddSaved(const QString& aName, std::initializer_list<const char*> aQueries)
    {
        auto set = std::make_unique<TScrapRuleSet>();
        set->Name = aName;
        for (const char* query : aQueries)
            set->Add(std::make_unique<TScrapRule>())->Query = QString::fromUtf8(query);
        Saved.Add(std::move(set));
    }
    template <class T>
    T* Control(const char* aName)
    {
        T* control = Page->findChild<T*>(QLatin1String(aName));
        // EXPECT, not ASSERT, because ASSERT can only be used in a function returning void. A
        // missing control records a failure naming it, and the function still returns null.
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }
    QPushButton* Button(const char* aName) { return Control<QPushButton>(aName); }
    template <class T>
    T* PanelControl(int aPanel, const char* aName)
    {
        // Searches only inside panel aPanel, because every panel reuses the same control names.
        // There is no null check here, unlike Control.
        return Page->RulePanels().At(aPanel)->findChild<T*>(QLatin1String(aName));
    }
    QColor Colour(int aPanel) { return Page->RulePanels().At(aPanel)->StripeColour(); }
    void Settle() { QCoreApplication::processEvents(); }
};

// The control Tab moves to from aFrom.
QWidget* NextTabStop(QWidget* aFrom)
{
    // Walks the focus chain and skips controls that do not take Tab focus or are hidden or
    // disabled. If none qualifies, the walk comes back round and returns aFrom itself.
    QWidget* next = aFrom->nextInFocusChain();
    while (next != aFrom && !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
        next = next->nextInFocusChain();
    return next;
}

}  // namespace

TEST_F(RulesPage, TheBarHasItsControlsAndButtonsFollowTheSet)
{
    Page->show();
    // With no saved sets, the box shows the default name and there are no rules, so save, save-as
    // and clear start disabled.
    Page->ShowSavedSets(0);
    Settle();
    EXPECT_EQ(Page->RuleSetsBox()->objectName(), "edRuleSets");
    EXPECT_EQ(Page->RuleSetsBox()->currentText(), "По-умолчанию");
    EXPECT_FALSE(Button("btSaveRuleSet")->isEnabled());
    EXPECT_FALSE(Button("btSaveRuleSetAs")->isEnabled());
    EXPECT_FALSE(Button("btClearAllRules")->isEnabled());
    EXPECT_TRUE(Button("btDelRuleSet")->isEnabled());
    EXPECT_TRUE(Button("btAddRule")->isEnabled());
    EXPECT_TRUE(Button("btReqTest")->isVisible());

    // Adding a rule to the current set is what enables the three set buttons.
    QTest::mouseClick(Button("btAddRule"), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Page->RulePanels().Count(), 1);
    EXPECT_EQ(Current.Count(), 1);
    EXPECT_TRUE(Button("btSaveRuleSet")->isEnabled());
    EXPECT_TRUE(Button("btSaveRuleSetAs")->isEnabled());
    EXPECT_TRUE(Button("btClearAllRules")->isEnabled());

    // the two right-hand buttons keep to the bar's right edge, in one row with the others when they fit
    QWidget* bar = Control<QWidget>("Panel3");
    QWidget* ruleGroup = Control<QWidget>("RuleGroup");
    // width() - 1 is the bar's last pixel column and geometry().right() is x + width - 1, so a
    // group flush with the edge gives 0.
    const auto rightGap = [&] { return bar->width() - 1 - ruleGroup->geometry().right(); };
    for (const int width : {1300, 1100}) {
        Page->resize(width, 500);
        Settle();
        EXPECT_LE(rightGap(), 8) << width;
        EXPECT_EQ(ruleGroup->y(), Control<QWidget>("RuleSetGroup")->y()) << width;
        // The clear button sits straight after the add button, less than 20 pixels from its right
        // edge.
        EXPECT_LT(Button("btClearAllRules")->x() - Button("btAddRule")->geometry().right(), 20);
    }
    // too narrow for one row: the right-hand group wraps, nothing is hidden
    Page->resize(600, 500);
    Settle();
    EXPECT_TRUE(Button("btReqTest")->isVisible());
    // Wrapped means the right-hand group's top lies below the bottom of the set group.
    EXPECT_GT(ruleGroup->y(), Control<QWidget>("RuleSetGroup")->geometry().bottom());
    EXPECT_LE(rightGap(), 8);
}

TEST_F(RulesPage, PickingTheDefaultNameWithoutASavedSetIsAnError)
{
    Page->show();
    Page->ShowSavedSets(0);
    // Emitted directly instead of clicked. With no saved sets, index 0 is only the default name,
    // so loading fails with one error text.
    emit Page->RuleSetsBox()->activated(0);
    EXPECT_EQ(Dialogs.Texts(TKind::Error), QStringList{"Невозможно загрузить сохраненный набор правил!"});
}

TEST_F(RulesPage, PanelsAlternateTheirColoursAndADeletedOneLeavesAGapOfColour)
{
    AddSaved("Main", {"//a", "//b", "//c"});
    Page->show();
    Page->ShowSavedSets(0);
    Settle();
    ASSERT_EQ(Page->RulePanels().Count(), 3);
    // Stripes alternate by panel index: 0 and 2 share one shade and 1 has the other.
    const QColor even = Colour(0), odd = Colour(1);
    EXPECT_NE(even, odd);
    EXPECT_EQ(Colour(2), even);
    EXPECT_EQ(PanelControl<QLineEdit>(1, "FRuleStrEdit")->text(), "//b");
    // Tab runs through one panel, on to the next, and from the last to the bar
    EXPECT_EQ(NextTabStop(PanelControl<QToolButton>(0, "FDelButton")), PanelControl<QLineEdit>(1, "FNameEdit"));
    EXPECT_EQ(NextTabStop(PanelControl<QToolButton>(2, "FDelButton")), Page->RuleSetsBox());

    QTest::mouseClick(PanelControl<QToolButton>(1, "FDelButton"), Qt::LeftButton);
    EXPECT_EQ(Page->RulePanels().Count(), 3);  // posted, not done inside the click
    Settle();
    ASSERT_EQ(Page->RulePanels().Count(), 2);
    ASSERT_EQ(Current.Count(), 2);
    EXPECT_EQ(Current.Rule(1)->Query, "//c");
    // The remaining panel now points at the current set's rule that moved up, not at a copy.
    EXPECT_EQ(Page->RulePanels().At(1)->Rule, Current.Rule(1));
    // The panel that moved from index 2 to 1 keeps its even shade until the next layout, so both
    // panels match.
    EXPECT_EQ(Colour(0), Colour(1));
    EXPECT_EQ(Saved.At(0)->Count(), 3);  // the saved set is untouched until a save

    // Adding a rule lays the panels out again and restores the alternation.
    QTest::mouseClick(Button("btAddRule"), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Page->RulePanels().Count(), 3);
    EXPECT_EQ(Colour(0), even);
    EXPECT_EQ(Colour(1), odd);
    EXPECT_EQ(Colour(2), even);

    // the shades come from the palette: a dark one gives dark panels
    QPalette dark = Page->palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::Base, QColor(25, 25, 25));
    Page->setPalette(dark);
    // The window shade is 40 and the base is 25, so both stripes stay well under a lightness of
    // 60.
    EXPECT_LT(Colour(0).lightness(), 60);
    EXPECT_LT(Colour(1).lightness(), 60);
    EXPECT_NE(Colour(0), Colour(1));
}

TEST_F(RulesPage, DeletingEveryPanelKeepsTheButtonsUntilTheNextLayout)
{
    AddSaved("Main", {"//a", "//b"});
    Page->show();
    Page->ShowSavedSets(0);
    Settle();
    // Each deletion is posted, so Settle runs it before the loop counts again.
    while (Page->RulePanels().Count() > 0) {
        QTest::mouseClick(PanelControl<QToolButton>(0, "FDelButton"), Qt::LeftButton);
        Settle();
    }
    EXPECT_EQ(Current.Count(), 0);
    EXPECT_TRUE(Button("btSaveRuleSet")->isEnabled());
    EXPECT_TRUE(Button("btSaveRuleSetAs")->isEnabled());
    EXPECT_TRUE(Button("btClearAllRules")->isEnabled());
    // Only an explicit layout recomputes the buttons from the now empty set.
    Page->LayoutRulePanels();
    EXPECT_FALSE(Button("btSaveRuleSet")->isEnabled());
    EXPECT_FALSE(Button("btClearAllRules")->isEnabled());
}

TEST_F(RulesPage, ARebuildAskedWhileHiddenRunsWhenThePageIsShown)
{
    AddSaved("Main", {"//a", "//b"});
    Page->ShowSavedSets(0);
    Settle();
    // The page was never shown, so the two panels exist but their fields stay empty until the
    // pending rebuild runs.
    EXPECT_TRUE(Page->LayoutPending());
    ASSERT_EQ(Page->RulePanels().Count(), 2);
    EXPECT_TRUE(PanelControl<QLineEdit>(0, "FRuleStrEdit")->text().isEmpty());
    // Showing alone runs the rebuild, with no event pumping needed.
    Page->show();
    EXPECT_FALSE(Page->LayoutPending());
    EXPECT_EQ(PanelControl<QLineEdit>(0, "FRuleStrEdit")->text(), "//a");
}

TEST_F(RulesPage, ClearAllAsksFirst)
{
    AddSaved("Main", {"//a", "//b"});
    Page->show();
    Page->ShowSavedSets(0);
    Settle();
    // No answer is queued, so the question is not confirmed and both panels remain.
    QTest::mouseClick(Button("btClearAllRules"), Qt::LeftButton);
    EXPECT_EQ(Page->RulePanels().Count(), 2);
    Dialogs.YesNoAnswers = {true};
    QTest::mouseClick(Button("btClearAllRules"), Qt::LeftButton);
    // Clearing happens inside the click with no Settle, unlike deleting a single panel.
    EXPECT_EQ(Page->RulePanels().Count(), 0);
    EXPECT_EQ(Current.Count(), 0);
    EXPECT_FALSE(Button("btClearAllRules")->isEnabled());
}

TEST_F(RulesPage, SaveSaveAsAndDeleteThroughTheBar)
{
    AddSaved("Main", {"//a"});
    Page->show();
    Page->ShowSavedSets(0);
    Settle();
    // End first, so the typed text is appended to the query.
    QTest::keyClick(PanelControl<QLineEdit>(0, "FRuleStrEdit"), Qt::Key_End);
    QTest::keyClicks(PanelControl<QLineEdit>(0, "FRuleStrEdit"), "[1]");
    QTest::mouseClick(Button("btSaveRuleSet"), Qt::LeftButton);
    EXPECT_EQ(Saved.At(0)->Rule(0)->Query, "//a[1]");
    TScrapRuleSets file;
    // Saving also writes the sets to the JSON file in the temporary folder, and reading that file
    // back shows the edited query.
    ASSERT_TRUE(file.LoadFromFile(Dir.filePath("Tollmarsh.json")));
    EXPECT_EQ(file.At(0)->Rule(0)->Query, "//a[1]");

    // The first name differs from Main only in case and draws one warning. The dialog then asks
    // again and takes the second name.
    Dialogs.InputAnswers = {"main", "Copy"};
    QTest::mouseClick(Button("btSaveRuleSetAs"), Qt::LeftButton);
    EXPECT_EQ(Dialogs.Count(TKind::Warning), 1);
    EXPECT_EQ(Page->RuleSetsBox()->currentText(), "Copy");
    EXPECT_EQ(Page->RuleSetsBox()->count(), 2);
    Settle();
    // the panels now edit the new private copy
    QTest::keyClicks(PanelControl<QLineEdit>(0, "FNameEdit"), "T");
    EXPECT_EQ(Current.Rule(0)->Name, "T");
    // The new saved set stays unnamed in its rule, because the panels edit Current, not the saved
    // copy.
    EXPECT_TRUE(Saved.At(1)->Rule(0)->Name.isEmpty());
    EXPECT_EQ(Page->SelectedSavedIndex(), 1);

    Dialogs.YesNoAnswers = {true};
    // The deletion is confirmed, and the selection falls back to Main. After Settle the panels
    // show Main's saved query.
    QTest::mouseClick(Button("btDelRuleSet"), Qt::LeftButton);
    EXPECT_EQ(Saved.Count(), 1);
    EXPECT_EQ(Page->RuleSetsBox()->currentText(), "Main");
    Settle();
    EXPECT_EQ(PanelControl<QLineEdit>(0, "FRuleStrEdit")->text(), "//a[1]");
}

TEST_F(RulesPage, CheckRulesValidNamesTheFirstBadRule)
{
    // Rule 2 has an empty query and rule 3 an unbalanced XPath. Only the first bad rule is named
    // in the warning.
    AddSaved("Main", {"//a", "", "//c["});
    Page->show();
    Page->ShowSavedSets(0);
    Settle();
    EXPECT_FALSE(Page->CheckRulesValid(true));
    EXPECT_EQ(Dialogs.Texts(TKind::Warning),
              QStringList{"Ошибка в правиле #2\nЗначение запроса пусто. Вы не сможете запустить проверку"});
}

TEST_F(RulesPage, ThePanelsTestButtonOpensTheTesterOnACopyOfItsRule)
{
    AddSaved("Main", {"div.a"});
    // The saved rule is set up before it is shown, so the panel's copy carries CSS, the attribute
    // and inner HTML.
    Saved.At(0)->Rule(0)->QueryType = qtCssPath;
    Saved.At(0)->Rule(0)->Attribute = "href";
    Saved.At(0)->Rule(0)->ExtractType = etInnerHTML;
    Page->show();
    Page->ShowSavedSets(0);
    Settle();

    bool inspected = false;
    // the click only posts WM_TEST_RULE: the timer comes after it in the queue
    QTest::mouseClick(PanelControl<QToolButton>(0, "FTestButton"), Qt::LeftButton);
    EXPECT_EQ(Page->RuleTester(), nullptr);
    // Queued after the posted message, this timer fires inside the tester's modal loop, which that
    // message starts.
    QTimer::singleShot(0, [&] {
        TfmReqTest* tester = Page->RuleTester();
        ASSERT_NE(tester, nullptr);
        EXPECT_TRUE(tester->isModal());
        EXPECT_TRUE(tester->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(tester->findChild<QPlainTextEdit*>("edQuery")->toPlainText(), "div.a");
        EXPECT_TRUE(tester->findChild<QRadioButton*>("rbCSSPath")->isChecked());
        EXPECT_TRUE(tester->findChild<QRadioButton*>("rgInnerHTML")->isChecked());
        auto* attribute = tester->findChild<QLineEdit*>("edAttribute");
        EXPECT_EQ(attribute->text(), "href");
        EXPECT_TRUE(attribute->isEnabled());
        auto* urls = tester->findChild<QComboBox*>("edURLs");
        EXPECT_EQ(urls->count(), 2);
        // changes in the tester stay there
        tester->findChild<QPlainTextEdit*>("edQuery")->setPlainText("p");
        attribute->setText("src");
        tester->findChild<QRadioButton*>("rbXPath")->click();
        inspected = true;
        // Rejecting ends the modal loop, so the outer Settle returns.
        tester->reject();
    });
    Settle();  // WM_TEST_RULE opens the tester, which runs until the timer closes it
    EXPECT_TRUE(inspected);
    // The rule and its panel keep the old values, because the tester edited a copy.
    EXPECT_EQ(Current.Rule(0)->Query, "div.a");
    EXPECT_EQ(Current.Rule(0)->Attribute, "href");
    EXPECT_EQ(Current.Rule(0)->QueryType, qtCssPath);
    EXPECT_EQ(PanelControl<QLineEdit>(0, "FRuleStrEdit")->text(), "div.a");

    // the bar's button keeps the texts but selects XPath
    inspected = false;
    TfmReqTest* first = Page->RuleTester();
    // Queued before the click, this timer runs inside the modal loop that the bar button starts
    // synchronously, so inspected is already true when the click returns.
    QTimer::singleShot(0, [&] {
        TfmReqTest* tester = Page->RuleTester();
        EXPECT_EQ(tester, first);  // created once and kept
        EXPECT_EQ(tester->findChild<QPlainTextEdit*>("edQuery")->toPlainText(), "p");
        EXPECT_EQ(tester->findChild<QLineEdit*>("edAttribute")->text(), "src");
        EXPECT_TRUE(tester->findChild<QRadioButton*>("rbXPath")->isChecked());
        // With XPath selected, the attribute field is disabled.
        EXPECT_FALSE(tester->findChild<QLineEdit*>("edAttribute")->isEnabled());
        inspected = true;
        tester->reject();
    });
    QTest::mouseClick(Button("btReqTest"), Qt::LeftButton);
    EXPECT_TRUE(inspected);
}

// "Use in rule" copies the tester's rule into the panel it was opened from;
// opened from the bar, there is no rule to copy into.
TEST_F(RulesPage, UseInRuleCopiesTheTestersRuleBackIntoItsPanel)
{
    AddSaved("Main", {"//h1"});
    // The name is set to check that using the tester's rule leaves it alone.
    Saved.At(0)->Rule(0)->Name = "Title";
    Page->show();
    Page->ShowSavedSets(0);
    Settle();

    // the click only posts WM_TEST_RULE: the timer comes after it in the queue
    QTest::mouseClick(PanelControl<QToolButton>(0, "FTestButton"), Qt::LeftButton);
    bool used = false;
    QTimer::singleShot(0, [&] {
        TfmReqTest* tester = Page->RuleTester();
        ASSERT_NE(tester, nullptr);
        auto* use = tester->findChild<QPushButton*>("btUseInRule");
        EXPECT_TRUE(use->isEnabled());
        // Query type, query, attribute and extract type are changed, and each must reach the
        // panel's rule.
        tester->findChild<QRadioButton*>("rbCSSPath")->click();
        tester->findChild<QPlainTextEdit*>("edQuery")->setPlainText("a.next");
        tester->findChild<QLineEdit*>("edAttribute")->setText("href");
        tester->findChild<QRadioButton*>("rgOuterHTML")->click();
        use->click();
        used = true;
        tester->reject();
    });
    Settle();
    ASSERT_TRUE(used);
    const TScrapRule& rule = *Current.Rule(0);
    EXPECT_EQ(rule.Query, "a.next");
    EXPECT_EQ(rule.QueryType, qtCssPath);
    EXPECT_EQ(rule.Attribute, "href");
    EXPECT_EQ(rule.ExtractType, etOuterHTML);
    EXPECT_EQ(rule.Name, "Title");
    // the panel shows it at once
    EXPECT_EQ(PanelControl<QLineEdit>(0, "FRuleStrEdit")->text(), "a.next");
    EXPECT_EQ(PanelControl<QLineEdit>(0, "FAttrEdit")->text(), "href");
    // The attribute field becomes visible once the rule has an attribute.
    EXPECT_TRUE(PanelControl<QLineEdit>(0, "FAttrEdit")->isVisible());

    bool inspected = false;
    QTimer::singleShot(0, [&] {
        // Opened from the bar, the tester has no panel rule, so Use in rule is disabled.
        EXPECT_FALSE(Page->RuleTester()->findChild<QPushButton*>("btUseInRule")->isEnabled());
        inspected = true;
        Page->RuleTester()->reject();
    });
    QTest::mouseClick(Button("btReqTest"), Qt::LeftButton);
    EXPECT_TRUE(inspected);
}

// The tester opens at the size it was closed with; the page hands it to the settings.
TEST_F(RulesPage, TheTesterKeepsItsSize)
{
    // The size is given as width x height. With a size stored, the tester opens at that size
    // rather than maximized, unlike the earlier panel test.
    Page->SetTesterSize("1000x700");
    Page->show();
    QTimer::singleShot(0, [&] {
        TfmReqTest* tester = Page->RuleTester();
        EXPECT_FALSE(tester->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(tester->size(), QSize(1000, 700));
        tester->resize(950, 650);
        tester->reject();
    });
    QTest::mouseClick(Button("btReqTest"), Qt::LeftButton);
    // The size at reject time is read back in the same format.
    EXPECT_EQ(Page->TesterSize(), "950x650");
}

TEST_F(RulesPage, TheTextsFollowALanguageSwitch)
{
    // The catalogues are loaded before any text is checked, and the default language gives the
    // Russian caption.
    InitTranslation(CatalogueDir());
    AddSaved("Main", {"//a"});
    Page->show();
    Page->ShowSavedSets(0);
    Settle();
    EXPECT_EQ(Button("btAddRule")->text(), "Добавить");
    SetTranslationLanguage("en");
    QEvent change(QEvent::LanguageChange);
    // The change event is sent to the page and to the panel separately, because each retranslates
    // its own texts.
    QCoreApplication::sendEvent(Page.get(), &change);
    QCoreApplication::sendEvent(Page->RulePanels().At(0), &change);
    EXPECT_EQ(Button("btAddRule")->text(), "Add");
    EXPECT_EQ(PanelControl<QComboBox>(0, "FExtractCombo")->currentText(), "Plain text");
    SetTranslationLanguage("ru");
    // Only the page gets the event when switching back, since only the bar button is checked.
    QCoreApplication::sendEvent(Page.get(), &change);
    EXPECT_EQ(Button("btAddRule")->text(), "Добавить");
}
