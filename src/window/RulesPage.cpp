/*
 * A page that shows the current rule set as a scrollable stack of rule panels, one per rule, above
 * a bar of set and rule commands. The bar's buttons go to FCommands, which is given the page
 * itself and so works back through the set-name and panel methods here. Panel clicks for delete
 * and test, and the panels' layout after a rebuild, are posted as events and handled in event(),
 * so they run after the current handler has returned. The layout waits while the page is hidden,
 * and the query checks are held until the page is first shown. The rule tester is created on its
 * first use and then kept with the page, along with its size.
 */
#include "window/RulesPage.h"

#include "core/Messages.h"
#include "core/Translate.h"
#include "window/RuleTester.h"
#include "ruleedit/WorkingRuleSet.h"
#include "window/WrapLayout.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The group must already have a layout, which NewBarGroup gives it, or the layout() call here has
// nothing to add the button to.
QPushButton* NewBarButton(QWidget* aGroup, const char* aObjectName)
{
    auto* button = new QPushButton(aGroup);
    button->setObjectName(QLatin1String(aObjectName));
    aGroup->layout()->addWidget(button);
    return button;
}

// Controls that stay together on one row of the bar.
QWidget* NewBarGroup(QWidget* aBar, const char* aObjectName)
{
    auto* group = new QWidget(aBar);
    group->setObjectName(QLatin1String(aObjectName));
    // Zero margins keep each group's controls flush, so the wrap layout's spacing alone separates
    // one group from the next.
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    aBar->layout()->addWidget(group);
    return group;
}

}  // namespace

// ExeDir is joined to the file name with no separator added, so it has to end with one already.
TRulesPage::TRulesPage(const TRulesPageLinks& aLinks, QWidget* aParent)
    : QWidget(aParent), FLinks(aLinks), FChecks(std::make_unique<TQueryCheckQueue>()),
      FRulePanels(aLinks.Dialogs),
      FCommands(aLinks.CurrentRuleSet, aLinks.SavedRuleSets, aLinks.ExeDir + QStringLiteral("Tollmarsh.json"),
                aLinks.Dialogs, *this)
{
    // The slow checks wait until the page is first shown.
    FChecks->Hold(true);
    setObjectName(QStringLiteral("RulesPage"));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    gbRules = new QGroupBox(this);
    gbRules->setObjectName(QStringLiteral("gbRules"));
    pageLayout->addWidget(gbRules);

    auto* groupLayout = new QVBoxLayout(gbRules);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->setSpacing(0);
    // The host widget resizes with the scroll area and its stack ends in a stretch; panels
    // inserted before that last item stay packed at the top.
    sbRules = new QScrollArea(gbRules);
    sbRules->setObjectName(QStringLiteral("sbRules"));
    sbRules->setWidgetResizable(true);
    sbRules->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FPanelHost = new QWidget;
    FPanelHost->setObjectName(QStringLiteral("RulePanelHost"));
    FPanelStack = new QVBoxLayout(FPanelHost);
    FPanelStack->setContentsMargins(0, 0, 0, 0);
    FPanelStack->setSpacing(0);
    FPanelStack->addStretch(1);  // panels stack at the top
    sbRules->setWidget(FPanelHost);
    groupLayout->addWidget(sbRules, 1);

    // The bar sits below the scroll area, which has stretch 1 and so takes all the spare height.
    Panel3 = new QWidget(gbRules);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    groupLayout->addWidget(Panel3);
    BuildBar(Panel3);
    // UpdateRuleSetButtons retranslates only when the unsaved state changes, so the first texts
    // have to be set here.
    RetranslateUi();
    UpdateRuleSetButtons();
}

TRulesPage::~TRulesPage() = default;

// The set's commands on the left, the tester's button, and the rule commands
// at the right edge; groups that do not fit the width wrap onto another row.
void TRulesPage::BuildBar(QWidget* aBar)
{
    auto* bar = new TWrapLayout(aBar);
    bar->SetLastToTheRight(true);
    bar->setContentsMargins(4, 4, 4, 4);
    QWidget* sets = NewBarGroup(aBar, "RuleSetGroup");
    edRuleSets = new QComboBox(sets);
    edRuleSets->setObjectName(QStringLiteral("edRuleSets"));
    // Gives the combo a minimum width of about 24 characters instead of letting it grow to the
    // longest set name.
    edRuleSets->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    edRuleSets->setMinimumContentsLength(24);
    sets->layout()->addWidget(edRuleSets);
    btSaveRuleSet = NewBarButton(sets, "btSaveRuleSet");
    btSaveRuleSetAs = NewBarButton(sets, "btSaveRuleSetAs");
    btDelRuleSet = NewBarButton(sets, "btDelRuleSet");
    btReqTest = NewBarButton(NewBarGroup(aBar, "TesterGroup"), "btReqTest");
    QWidget* rules = NewBarGroup(aBar, "RuleGroup");
    btAddRule = NewBarButton(rules, "btAddRule");
    btClearAllRules = NewBarButton(rules, "btClearAllRules");

    // a pick by the user only: the commands change the selection themselves
    connect(edRuleSets, &QComboBox::activated, this, [this] {
        FCommands.ChooseSet();
        UpdateRuleSetButtons();
    });
    connect(btSaveRuleSet, &QPushButton::clicked, this, [this] {
        FCommands.SaveSet();
        UpdateRuleSetButtons();
    });
    connect(btSaveRuleSetAs, &QPushButton::clicked, this, [this] {
        FCommands.SaveSetAs();
        UpdateRuleSetButtons();
    });
    connect(btDelRuleSet, &QPushButton::clicked, this, [this] { FCommands.DeleteSet(); });
    connect(btReqTest, &QPushButton::clicked, this, [this] { ShowRuleTester(nullptr); });
    connect(btAddRule, &QPushButton::clicked, this, [this] { FCommands.AddRule(); });
    connect(btClearAllRules, &QPushButton::clicked, this, [this] { FCommands.ClearAllRules(); });

    // Tab order follows the bar left to right; LayoutRulePanels chains the last panel's control to
    // edRuleSets in front of it.
    setTabOrder(edRuleSets, btSaveRuleSet);
    setTabOrder(btSaveRuleSet, btSaveRuleSetAs);
    setTabOrder(btSaveRuleSetAs, btDelRuleSet);
    setTabOrder(btDelRuleSet, btReqTest);
    setTabOrder(btReqTest, btAddRule);
    setTabOrder(btAddRule, btClearAllRules);
}

void TRulesPage::RetranslateUi()
{
    // The title carries the unsaved-changes suffix only while FShowsUnsaved is set, and
    // UpdateRuleSetButtons keeps that flag current.
    gbRules->setTitle(FShowsUnsaved ? Tr(" Правила извлечения информации ") + Tr("(изменения не сохранены) ")
                                    : Tr(" Правила извлечения информации "));
    btSaveRuleSet->setText(Tr("Сохранить"));
    btSaveRuleSetAs->setText(Tr("Сохранить как..."));
    btDelRuleSet->setText(Tr("Удалить"));
    btReqTest->setText(Tr("Тест правил..."));
    btAddRule->setText(Tr("Добавить"));
    btClearAllRules->setText(Tr("Очистить"));
    edRuleSets->setAccessibleName(Tr("Набор правил"));
}

void TRulesPage::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(aEvent);
}

void TRulesPage::ShowSavedSets(int aIndex)
{
    // The combo is emptied before FCommands lists the saved sets with aIndex, and then the buttons
    // follow whatever ends up selected.
    edRuleSets->clear();
    FCommands.ShowSavedSets(aIndex);
    UpdateRuleSetButtons();
}

void TRulesPage::RestoreWorkingSet(const TScrapRuleSet& aSet)
{
    FLinks.CurrentRuleSet.Name = aSet.Name;
    FLinks.CurrentRuleSet.AssignFrom(aSet);
    // A name is added only when it is missing, so restoring a set already listed does not add a
    // duplicate; the same exact, case-sensitive match then finds its index.
    if (!HasSetName(aSet.Name))
        AppendSetName(aSet.Name);
    SelectSetName(edRuleSets->findText(aSet.Name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    RecreateRulesPanels();
    UpdateRuleSetButtons();
}

int TRulesPage::SelectedSavedIndex() const
{
    return FCommands.SelectedSavedIndex();
}

// --- the list of set names ---

QString TRulesPage::SelectedSetName() const
{
    // No selection gives an empty name, and UpdateRuleSetButtons treats that as no name at all.
    return edRuleSets->currentIndex() < 0 ? QString() : edRuleSets->currentText();
}

int TRulesPage::SetNameCount() const
{
    return edRuleSets->count();
}

bool TRulesPage::HasSetName(const QString& aName) const
{
    return edRuleSets->findText(aName, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

void TRulesPage::AppendSetName(const QString& aName)
{
    edRuleSets->addItem(aName);
}

void TRulesPage::RemoveSelectedSetName()
{
    // With nothing selected currentIndex is -1, and nothing is removed.
    if (edRuleSets->currentIndex() >= 0)
        edRuleSets->removeItem(edRuleSets->currentIndex());
}

void TRulesPage::SelectSetName(int aIndex)
{
    edRuleSets->setCurrentIndex(aIndex);
}

// --- the panels ---

void TRulesPage::AppendRulePanel(TScrapRule& aRule)
{
    // Each panel shares the page's check queue and points at a rule inside the current set. When
    // the set's rules are replaced, the panels must be repointed or recreated.
    auto panel = std::make_unique<TScrapRulePanel>(FPanelHost, *FChecks);
    panel->Rule = &aRule;
    panel->OnDeleteClick = [this](TScrapRulePanel* aPanel) { ScrapRulePanelDeleteClick(aPanel); };
    panel->OnTestClick = [this](TScrapRulePanel* aPanel) { ScrapRulePanelTestClick(aPanel); };
    // Inserting at count() - 1 keeps the stretch as the stack's last item.
    FPanelStack->insertWidget(FPanelStack->count() - 1, panel.get());
    FRulePanels.Add(std::move(panel));
}

void TRulesPage::DropAllRulePanels()
{
    FRulePanels.Clear();
}

void TRulesPage::RepointRulePanels()
{
    TScrapRuleSet& current = FLinks.CurrentRuleSet;
    for (int i = 0; i < FRulePanels.Count(); ++i)
        FRulePanels.At(i)->Rule = i < current.Count() ? current.Rule(i) : nullptr;
}

void TRulesPage::RecreateRulesPanels()
{
    FRulePanels.Clear();
    TScrapRuleSet& current = FLinks.CurrentRuleSet;
    // An empty set posts no layout, so the stack is left with only its stretch.
    if (current.Count() == 0)
        return;
    for (int i = 0; i < current.Count(); ++i)
        AppendRulePanel(*current.Rule(i));
    PostRebuildRulePanels();
}

void TRulesPage::PostRebuildRulePanels()
{
    // Posting defers the layout until this handler has returned; release() hands the event's
    // ownership to Qt's event queue.
    QCoreApplication::postEvent(this, std::make_unique<TPlainMessageEvent>(WM_REBUILD_RULE_PANELS).release());
}

void TRulesPage::LayoutRulePanels()
{
    // Repaints stay off while every panel is removed and reinserted, and the view is drawn once at
    // the end.
    sbRules->setUpdatesEnabled(false);
    for (int i = 0; i < FRulePanels.Count(); ++i) {
        TScrapRulePanel* panel = FRulePanels.At(i);
        FPanelStack->removeWidget(panel);
        // Reinserting at i puts each panel at its FRulePanels position; the stripe and the tab
        // chain follow that same order.
        FPanelStack->insertWidget(i, panel);
        panel->SetStripe(i);
        panel->UpdateControls(true);
        if (i > 0)
            setTabOrder(FRulePanels.At(i - 1)->LastControl(), panel->FirstControl());
    }
    // Tab goes through the panels in their order, then to the bar
    if (FRulePanels.Count() > 0)
        setTabOrder(FRulePanels.At(FRulePanels.Count() - 1)->LastControl(), edRuleSets);
    sbRules->setUpdatesEnabled(true);
    FLayoutPending = false;
    UpdateRuleSetButtons();
}

void TRulesPage::UpdateRuleSetButtons()
{
    const bool hasName = !SelectedSetName().isEmpty();
    // For example, a named set with no rules enables only Delete, while rules in an unnamed set
    // enable Save as and Clear but not Save.
    const bool hasRules = FLinks.CurrentRuleSet.Count() > 0;
    btSaveRuleSet->setEnabled(hasName && hasRules);
    btSaveRuleSetAs->setEnabled(hasRules);
    btClearAllRules->setEnabled(hasRules);
    btDelRuleSet->setEnabled(hasName);
    const bool unsaved = HasUnsavedChanges(FLinks.CurrentRuleSet, FLinks.SavedRuleSets);
    if (unsaved != FShowsUnsaved) {
        FShowsUnsaved = unsaved;
        RetranslateUi();
    }
}

bool TRulesPage::CheckRulesValid(bool bShowMsg)
{
    return FRulePanels.CheckRulesValid(bShowMsg);
}

// --- posted work ---

void TRulesPage::ScrapRulePanelDeleteClick(TScrapRulePanel* aPanel)
{
    // The click is posted so the panel is not destroyed inside its own handler; by the time the
    // event arrives it may already be gone.
    QCoreApplication::postEvent(this, std::make_unique<TPlainMessageEvent>(WM_DELETE_RULE_PANEL, aPanel).release());
}

void TRulesPage::ScrapRulePanelTestClick(TScrapRulePanel* aPanel)
{
    QCoreApplication::postEvent(this, std::make_unique<TPlainMessageEvent>(WM_TEST_RULE, aPanel).release());
}

void TRulesPage::DeleteRulePanel(TScrapRulePanel* aPanel)
{
    const int index = FRulePanels.IndexOf(aPanel);
    if (index < 0)
        return;  // already gone with a rebuild
    // The panel and the rule are removed at the same index, which relies on the panels being kept
    // in the set's order.
    FRulePanels.Delete(index);
    // no layout: the others close the gap and keep their colours until the next one
    FCommands.DeleteRule(index);
}

void TRulesPage::TestRulePanel(TScrapRulePanel* aPanel)
{
    const int index = FRulePanels.IndexOf(aPanel);
    // A panel removed since the click, or one left without a rule by RepointRulePanels, opens no
    // tester.
    if (index >= 0 && aPanel->Rule)
        ShowRuleTester(aPanel->Rule, aPanel);
}

bool TRulesPage::event(QEvent* aEvent)
{
    switch (int(aEvent->type())) {
    case WM_DELETE_RULE_PANEL:
        DeleteRulePanel(static_cast<TScrapRulePanel*>(static_cast<TPlainMessageEvent*>(aEvent)->Param));
        return true;
    case WM_TEST_RULE:
        TestRulePanel(static_cast<TScrapRulePanel*>(static_cast<TPlainMessageEvent*>(aEvent)->Param));
        return true;
    case WM_REBUILD_RULE_PANELS:
        // A hidden page only marks the layout as pending, and showEvent does it on the next show.
        if (isVisible())
            LayoutRulePanels();
        else
            FLayoutPending = true;  // done when the page is next shown
        return true;
    default:
        break;
    }
    return QWidget::event(aEvent);
}

void TRulesPage::showEvent(QShowEvent* aEvent)
{
    QWidget::showEvent(aEvent);
    // Every show releases the hold on the slow checks, not only the first one.
    FChecks->Hold(false);
    if (FLayoutPending)
        LayoutRulePanels();
}

void TRulesPage::ShowRuleTester(const TScrapRule* aRule, TScrapRulePanel* aPanel)
{
    if (!FRuleTester) {
        // The tester uses the page's check queue, so it needs no queue of its own.
        FRuleTester = std::make_unique<TfmReqTest>(
            TRuleTesterLinks{FLinks.Dialogs, FLinks.ExeDir, FLinks.UrlListAddresses, FLinks.UserAgentText,
                             FLinks.TesterFetch, FChecks.get(), FLinks.PagesRunFile},
            this);  // a window of its own; freed with the page
        // The saved size text is parsed only here; after that SetTesterSize passes new sizes
        // straight to the tester.
        FRuleTester->SetLastSize(ParseWindowSize(FTesterSize));
    }
    TfmReqTest::TUseInRule useInRule;
    if (aPanel) {
        // the panel may go (a rebuild) while the tester is open: then nothing is copied
        useInRule = [panel = QPointer<TScrapRulePanel>(aPanel)](const TTesterQuery& aQuery) {
            if (!panel || !panel->Rule)
                return;
            ApplyTesterQueryToRule(aQuery, *panel->Rule);
            panel->UpdateControls(true);
        };
    }
    // Prepare has to come before Open, which shows the tester modal and returns only once it is
    // closed.
    FRuleTester->Prepare(aRule, std::move(useInRule));
    FRuleTester->Open();
}

QString TRulesPage::TesterSize() const
{
    // Until the tester exists, the text from the settings is returned unchanged; after that, the
    // size it was last closed with.
    return FRuleTester ? WindowSizeText(FRuleTester->LastSize()) : FTesterSize;
}

void TRulesPage::SetTesterSize(const QString& aText)
{
    FTesterSize = aText;
    if (FRuleTester)
        FRuleTester->SetLastSize(ParseWindowSize(aText));
}
