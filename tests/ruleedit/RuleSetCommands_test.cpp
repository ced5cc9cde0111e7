/*
 * Drives TRuleSetCommands through a fake rules page and recording dialogs, and checks what each
 * command does to the current set, the saved sets, the list of names and the rules file. The
 * fixture hands the same Current, Saved, Dialogs and view to the commands, so a test edits Current
 * directly in place of panel edits and then calls a command. Each test first calls ShowSavedSets,
 * which fills the names and loads a copy of the chosen set; later commands act on that selection.
 * Answers are queued in Dialogs beforehand; with none queued, these tests get No for a
 * confirmation and a cancelled name prompt. The last test calls CheckRulesValid directly.
 */
#include "ruleedit/RuleSetCommands.h"

#include "RecordingDialogs.h"
#include "core/RuleSets.h"
#include "ruleedit/RuleListCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TKind = TRecordingDialogs::TKind;

namespace {

// The rules page as the commands see it: a list of names and a record of
// what was asked of the panels.
struct TFakeRuleSetView : IRuleSetView {
    // Holds references, so the view sees the fixture's Current and Dialogs as the commands change
    // them.
    TFakeRuleSetView(TScrapRuleSet& aCurrent, IDialogs& aDialogs) : Current(aCurrent), Dialogs(aDialogs) {}

    TScrapRuleSet& Current;
    IDialogs& Dialogs;
    QStringList Names;
    // Index into Names, or -1 for no selection; SelectedSetName then returns an empty QString.
    int Selected = -1;
    // Each panel operation appends a fixed word, so tests can compare the exact order of panel
    // work a command asked for.
    QStringList Calls;
    std::vector<TScrapRule*> PanelRules;  // what each panel edits

    QString SelectedSetName() const override { return Selected < 0 ? QString() : Names.at(Selected); }
    int SetNameCount() const override { return int(Names.size()); }
    bool HasSetName(const QString& aName) const override { return Names.contains(aName); }
    void AppendSetName(const QString& aName) override
    {
        Names.append(aName);
        // Only the first appended name becomes selected; later appends leave the selection where
        // it is.
        if (Selected < 0)
            Selected = 0;
    }
    void RemoveSelectedSetName() override
    {
        Names.removeAt(Selected);
        // After a removal the first remaining name is selected, or none once the list is empty;
        // the delete tests rely on this when they expect the first set to be shown.
        Selected = Names.isEmpty() ? -1 : 0;
    }
    void SelectSetName(int aIndex) override { Selected = aIndex; }
    // The leading :: calls the free CheckRulesValid from RuleListCheck.h rather than this
    // override, so validation in these tests is the real one.
    bool CheckRulesValid(bool bShowMsg) override { return ::CheckRulesValid(Current, Dialogs, bShowMsg); }
    void RecreateRulesPanels() override
    {
        Calls << "recreate";
        PanelRules.clear();
        // Builds one panel pointer per rule of Current, so afterwards PanelRules[i] ==
        // Current.Rule(i) for every i.
        for (int i = 0; i < Current.Count(); ++i)
            PanelRules.push_back(Current.Rule(i));
    }
    void RepointRulePanels() override
    {
        Calls << "repoint";
        // Keeps the number of panels and re-aims panel i at Current.Rule(i), for the case where
        // the rules were replaced by copies.
        for (size_t i = 0; i < PanelRules.size(); ++i)
            PanelRules[i] = Current.Rule(int(i));
    }
    void AppendRulePanel(TScrapRule& aRule) override
    {
        Calls << "panel";
        PanelRules.push_back(&aRule);
    }
    void DropAllRulePanels() override
    {
        Calls << "drop";
        PanelRules.clear();
    }
    void LayoutRulePanels() override { Calls << "layout"; }
    void PostRebuildRulePanels() override { Calls << "post rebuild"; }
    void UpdateRuleSetButtons() override { Calls << "buttons"; }
};

// Every rule is named "r", so refusal texts read rule "r" with its number. Queries are read as
// UTF-8.
std::unique_ptr<TScrapRuleSet> NewSet(const QString& aName, std::initializer_list<const char*> aQueries)
{
    auto set = std::make_unique<TScrapRuleSet>();
    set->Name = aName;
    for (const char* query : aQueries) {
        auto rule = std::make_unique<TScrapRule>();
        rule->Name = QStringLiteral("r");
        rule->Query = QString::fromUtf8(query);
        set->Add(std::move(rule));
    }
    return set;
}

// Members are built in declaration order. Dir must exist before FileName is taken from it, and
// Current, Saved, Dialogs and View must exist before Commands, which is given references to them.
class RuleSetCommands : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    // Nothing creates this file in advance, so QFile::exists shows whether a command has written
    // it.
    QString FileName = Dir.filePath(QStringLiteral("Tollmarsh.json"));
    TScrapRuleSet Current;
    TScrapRuleSets Saved;
    TRecordingDialogs Dialogs;
    TFakeRuleSetView View{Current, Dialogs};
    TRuleSetCommands Commands{Current, Saved, FileName, Dialogs, View};

    QStringList SavedNames() const
    {
        QStringList names;
        for (int i = 0; i < Saved.Count(); ++i)
            names << Saved.At(i)->Name;
        return names;
    }
    // Reads the file back through a fresh TScrapRuleSets, so it reports what reached the disk
    // rather than what is in Saved. A failed load fails the test and returns an empty list.
    QStringList FileSetNames() const
    {
        TScrapRuleSets loaded;
        EXPECT_TRUE(loaded.LoadFromFile(FileName));
        QStringList names;
        for (int i = 0; i < loaded.Count(); ++i)
            names << loaded.At(i)->Name;
        return names;
    }
};

}  // namespace

// With nothing saved, the default name is listed and given to Current, but no saved set stands
// behind it.
TEST_F(RuleSetCommands, StartWithoutSavedSetsOffersTheDefaultNameWithNoSetBehindIt)
{
    Commands.ShowSavedSets(0);
    EXPECT_EQ(View.Names, QStringList{"По-умолчанию"});
    EXPECT_EQ(Current.Name, "По-умолчанию");
    EXPECT_EQ(Saved.Count(), 0);
    EXPECT_TRUE(View.Calls.contains("post rebuild"));

    // Choosing looks the selected name up in Saved; with none stored it reports an error.
    Commands.ChooseSet();
    EXPECT_EQ(Dialogs.Texts(TKind::Error), QStringList{"Невозможно загрузить сохраненный набор правил!"});

    Dialogs.YesNoAnswers = {true};
    // Even with Yes queued, deleting finds no saved set of that name, so it only informs the user
    // and leaves the names as they were.
    Commands.DeleteSet();
    EXPECT_EQ(Dialogs.Texts(TKind::Information),
              QStringList{"Нет сохраненного набора правил с именем: По-умолчанию"});
    EXPECT_EQ(View.Names, QStringList{"По-умолчанию"});

    // saving creates the set and writes the file, and the name is not listed twice
    Current.Add(std::make_unique<TScrapRule>())->Query = "//h1";
    // Saving adds a set under the selected name and writes the file. The view already lists that
    // name, so it is not appended a second time.
    Commands.SaveSet();
    EXPECT_EQ(SavedNames(), QStringList{"По-умолчанию"});
    EXPECT_EQ(View.Names, QStringList{"По-умолчанию"});
    EXPECT_EQ(FileSetNames(), QStringList{"По-умолчанию"});
}

TEST_F(RuleSetCommands, StartChoosesTheStoredIndexAsAPrivateCopy)
{
    Saved.Add(NewSet("A", {"//a"}));
    Saved.Add(NewSet("B", {"//b", "//c"}));
    Commands.ShowSavedSets(1);
    EXPECT_EQ(View.Names, (QStringList{"A", "B"}));
    EXPECT_EQ(View.SelectedSetName(), "B");
    ASSERT_EQ(Current.Count(), 2);
    // Different rule addresses, and a saved query that stays "//b" after the edit, show that
    // Current holds copies and not the saved rules themselves.
    EXPECT_NE(Current.Rule(0), Saved.At(1)->Rule(0));
    Current.Rule(0)->Query = "//changed";
    EXPECT_EQ(Saved.At(1)->Rule(0)->Query, "//b");
    EXPECT_EQ(Commands.SelectedSavedIndex(), 1);

    // a stored index beyond the list, or a negative one, takes the first set
    for (int stored : {7, 2, -1}) {
        TFakeRuleSetView other(Current, Dialogs);
        // A separate view and command object give each stored index a fresh name list, while
        // sharing Current and Saved. Index 2 equals Count, so it is also out of range.
        TRuleSetCommands(Current, Saved, FileName, Dialogs, other).ShowSavedSets(stored);
        EXPECT_EQ(other.SelectedSetName(), "A") << stored;
    }
}

TEST_F(RuleSetCommands, PickingTheShownSetAgainDropsUnsavedEdits)
{
    Saved.Add(NewSet("Main", {"//h1"}));
    Commands.ShowSavedSets(0);
    Current.Rule(0)->Query = "//edited";
    Current.Add(std::make_unique<TScrapRule>());
    // Clears Calls so that only the panel work of ChooseSet is compared.
    View.Calls.clear();
    Commands.ChooseSet();
    ASSERT_EQ(Current.Count(), 1);
    EXPECT_EQ(Current.Rule(0)->Query, "//h1");
    // Reloading rebuilds the panels once for the fresh copy, with no layout, post rebuild or
    // buttons step recorded.
    EXPECT_EQ(View.Calls, QStringList{"recreate"});
    EXPECT_EQ(View.PanelRules, std::vector<TScrapRule*>{Current.Rule(0)});
}

TEST_F(RuleSetCommands, SaveCopiesIntoTheSavedSetAndWritesTheFile)
{
    Saved.Add(NewSet("One", {"//a"}));
    Saved.Add(NewSet("Two", {"//b"}));
    Commands.ShowSavedSets(1);
    Current.Rule(0)->Query = "//new";
    Commands.SaveSet();
    EXPECT_EQ(Saved.At(1)->Rule(0)->Query, "//new");
    // The saved set gets its own copy of the rule rather than sharing Current's.
    EXPECT_NE(Saved.At(1)->Rule(0), Current.Rule(0));
    EXPECT_EQ(FileSetNames(), (QStringList{"One", "Two"}));
    // A valid, non-empty set is saved with no dialog at all.
    EXPECT_TRUE(Dialogs.Calls.empty());
}

TEST_F(RuleSetCommands, SaveIsRefusedForAnInvalidRuleAndWritesNothing)
{
    // The second query "//b[" fails. The warning numbers rules from one, so it reads #2, followed
    // by the name "r".
    Saved.Add(NewSet("Main", {"//a", "//b["}));
    Commands.ShowSavedSets(0);
    Commands.SaveSet();
    ASSERT_EQ(Dialogs.Count(TKind::Warning), 1);
    EXPECT_EQ(Dialogs.Texts(TKind::Warning).first(),
              "Ошибка в правиле #2 \"r\"\nЗапрос некорректен. Вы не сможете запустить проверку");
    // A failed check stops the save before any write, so the file never appears.
    EXPECT_FALSE(QFile::exists(FileName));
}

TEST_F(RuleSetCommands, SaveOfAnEmptySetWarnsAndSaves)
{
    Saved.Add(NewSet("Main", {"//a"}));
    Commands.ShowSavedSets(0);
    Current.Clear();  // as after deleting the last panel, with stale buttons
    // An empty set only warns: the save still goes ahead, the saved set is emptied and the file is
    // written.
    Commands.SaveSet();
    EXPECT_EQ(Dialogs.Texts(TKind::Warning),
              QStringList{"Набор правил пуст. Вы не сможете запустить проверку"});
    EXPECT_EQ(Saved.At(0)->Count(), 0);
    EXPECT_EQ(FileSetNames(), QStringList{"Main"});
}

TEST_F(RuleSetCommands, AFailedWriteIsReported)
{
    // A plain file is made where the target's parent folder should be, so writing the rules file
    // must fail.
    QFile blocker(Dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TRuleSetCommands commands(Current, Saved, Dir.filePath("not-a-folder/Tollmarsh.json"), Dialogs, View);
    Saved.Add(NewSet("Main", {"//a"}));
    commands.ShowSavedSets(0);
    commands.SaveSet();
    ASSERT_EQ(Dialogs.Count(TKind::Error), 1);
    // Only the prefix is checked; the system's reason follows it.
    EXPECT_TRUE(Dialogs.Texts(TKind::Error).first().startsWith("Не удалось записать файл наборов правил: "));
}

// "MAIN" matches "Main" when Latin case is ignored, so it is refused and the name is asked again.
// "набор" differs from "Набор" only in Cyrillic case, so it is accepted as a new name.
TEST_F(RuleSetCommands, SaveAsAsksAgainForANameInUseIgnoringOnlyLatinCase)
{
    Saved.Add(NewSet("Main", {"//a"}));
    Saved.Add(NewSet("Набор", {"//b"}));
    Commands.ShowSavedSets(0);
    Dialogs.InputAnswers = {"MAIN", "набор"};
    Commands.SaveSetAs();
    ASSERT_EQ(Dialogs.Count(TKind::Input), 2);
    EXPECT_EQ(Dialogs.Calls.front().Caption, "Сохранить набор правил как");
    EXPECT_EQ(Dialogs.Calls.front().Text, "Название");
    EXPECT_EQ(Dialogs.Texts(TKind::Warning),
              QStringList{"Набор правил с именем \"MAIN\" уже существует, выберите другое имя"});
    EXPECT_EQ(SavedNames(), (QStringList{"Main", "Набор", "набор"}));
    EXPECT_EQ(View.Names, (QStringList{"Main", "Набор", "набор"}));
    EXPECT_EQ(View.SelectedSetName(), "набор");
    EXPECT_EQ(Current.Name, "набор");
    EXPECT_FALSE(QFile::exists(FileName));  // reaches the file with the next save
    // After the repoint, the only panel step left is post rebuild, so no panels are recreated.
    EXPECT_EQ(View.Calls.mid(View.Calls.indexOf("repoint")), (QStringList{"repoint", "post rebuild"}));

    // the current set stays a private copy and the panels edit it
    ASSERT_EQ(Current.Count(), 1);
    // The new saved set gets a copy too, and the panels keep editing Current.
    EXPECT_NE(Current.Rule(0), Saved.At(2)->Rule(0));
    EXPECT_EQ(View.PanelRules, std::vector<TScrapRule*>{Current.Rule(0)});
}

TEST_F(RuleSetCommands, SaveAsCancelledDoesNothing)
{
    Saved.Add(NewSet("Main", {"//a"}));
    Commands.ShowSavedSets(0);
    // No input answer is queued, so the name prompt counts as cancelled.
    Commands.SaveSetAs();
    EXPECT_EQ(Saved.Count(), 1);
    EXPECT_EQ(View.Names, QStringList{"Main"});
}

// Save As copies rules without checking them, so the broken query reaches Saved; the plain save
// that follows refuses it and writes nothing.
TEST_F(RuleSetCommands, SaveAsKeepsAnInvalidQueryAndTheNextSaveRefusesIt)
{
    Saved.Add(NewSet("Main", {"//a"}));
    Commands.ShowSavedSets(0);
    Current.Rule(0)->Query = "//a[";
    Dialogs.InputAnswers = {"Copy"};
    Commands.SaveSetAs();
    EXPECT_EQ(SavedNames(), (QStringList{"Main", "Copy"}));
    EXPECT_EQ(Saved.At(1)->Rule(0)->Query, "//a[");
    Commands.SaveSet();
    EXPECT_EQ(Dialogs.Count(TKind::Warning), 1);
    EXPECT_FALSE(QFile::exists(FileName));
}

TEST_F(RuleSetCommands, DeleteAsksAndThenShowsTheFirstSet)
{
    Saved.Add(NewSet("A", {"//a"}));
    Saved.Add(NewSet("B", {"//b"}));
    Saved.Add(NewSet("C", {"//c"}));
    Commands.ShowSavedSets(1);

    Commands.DeleteSet();  // answered No
    EXPECT_EQ(Dialogs.Calls.back().Caption, "Подтвердите");
    EXPECT_EQ(Dialogs.Calls.back().Text, "Удалить набор правил \"B\"?");
    EXPECT_EQ(Saved.Count(), 3);

    Dialogs.YesNoAnswers = {true};
    // After B is deleted, the first remaining set A is selected and a copy of it is loaded; the
    // buttons are updated last.
    Commands.DeleteSet();
    EXPECT_EQ(SavedNames(), (QStringList{"A", "C"}));
    EXPECT_EQ(View.Names, (QStringList{"A", "C"}));
    EXPECT_EQ(View.SelectedSetName(), "A");
    EXPECT_EQ(Current.Name, "A");
    EXPECT_EQ(Current.Rule(0)->Query, "//a");
    EXPECT_EQ(View.Calls.back(), "buttons");
    EXPECT_FALSE(QFile::exists(FileName));  // written at the next save or at close
}

TEST_F(RuleSetCommands, DeletingTheOnlySetLeavesAnEmptyDefaultSet)
{
    // Deleting the only set puts an empty set under the default name in its place, in Saved, the
    // view and Current alike, leaves no panels and shows no error.
    Saved.Add(NewSet("Only", {"//a", "//b"}));
    Commands.ShowSavedSets(0);
    Dialogs.YesNoAnswers = {true};
    Commands.DeleteSet();
    EXPECT_EQ(SavedNames(), QStringList{"По-умолчанию"});
    EXPECT_EQ(Saved.At(0)->Count(), 0);
    EXPECT_EQ(View.Names, QStringList{"По-умолчанию"});
    EXPECT_EQ(View.SelectedSetName(), "По-умолчанию");
    EXPECT_EQ(Current.Name, "По-умолчанию");
    EXPECT_EQ(Current.Count(), 0);
    EXPECT_TRUE(View.PanelRules.empty());
    EXPECT_TRUE(Dialogs.Texts(TKind::Error).isEmpty());
}

TEST_F(RuleSetCommands, AddAndClearRules)
{
    Saved.Add(NewSet("Main", {"//a"}));
    Commands.ShowSavedSets(0);
    View.Calls.clear();
    // AddRule appends a blank XPath rule that extracts text content and adds one panel for it,
    // without recreating the other panels.
    Commands.AddRule();
    ASSERT_EQ(Current.Count(), 2);
    const TScrapRule& added = *Current.Rule(1);
    EXPECT_TRUE(added.Name.isEmpty() && added.Query.isEmpty() && added.Attribute.isEmpty());
    EXPECT_EQ(added.QueryType, qtXPath);
    EXPECT_EQ(added.ExtractType, etTextContent);
    EXPECT_EQ(View.Calls, (QStringList{"panel", "post rebuild"}));
    EXPECT_EQ(View.PanelRules.back(), Current.Rule(1));

    Commands.ClearAllRules();  // No
    EXPECT_EQ(Dialogs.Calls.back().Text, "Удалить все правила?");
    EXPECT_EQ(Current.Count(), 2);
    Dialogs.YesNoAnswers = {true};
    Commands.ClearAllRules();
    EXPECT_EQ(Current.Count(), 0);
    EXPECT_EQ(Current.Name, "Main");
    // mid(2) skips the two entries left by AddRule. Clearing drops all panels and lays out the
    // page again. It empties only Current: the saved set keeps its rule and Current keeps its
    // name.
    EXPECT_EQ(View.Calls.mid(2), (QStringList{"drop", "layout"}));
    EXPECT_EQ(Saved.At(0)->Count(), 1);
}

// The check stops at the first failing rule: the blank second query is reported as #2, and the
// broken third query is never mentioned. With bShowMsg false the result comes back without any
// dialog.
TEST(RuleListCheck, ExplainsTheFirstFailingRuleOnly)
{
    TRecordingDialogs dialogs;
    const std::unique_ptr<TScrapRuleSet> set = NewSet("S", {"//a", "   ", "//b["});
    set->Rule(1)->Name = "Second";
    EXPECT_FALSE(CheckRulesValid(*set, dialogs, false));
    EXPECT_TRUE(dialogs.Calls.empty());
    EXPECT_FALSE(CheckRulesValid(*set, dialogs, true));
    EXPECT_EQ(dialogs.Texts(TKind::Warning),
              QStringList{"Ошибка в правиле #2 \"Second\"\nЗначение запроса пусто. Вы не сможете запустить проверку"});

    // leading blanks stay part of a valid query; a rule without a name is named by its place
    const std::unique_ptr<TScrapRuleSet> other = NewSet("S", {"  //a", "//b["});
    other->Rule(1)->Name.clear();
    dialogs.Clear();
    EXPECT_FALSE(CheckRulesValid(*other, dialogs, true));
    EXPECT_EQ(dialogs.Texts(TKind::Warning),
              QStringList{"Ошибка в правиле #2\nЗапрос некорректен. Вы не сможете запустить проверку"});

    // An empty set passes the check, but shown messages still warn that it is empty.
    TScrapRuleSet empty;
    dialogs.Clear();
    EXPECT_TRUE(CheckRulesValid(empty, dialogs, false));
    EXPECT_TRUE(dialogs.Calls.empty());
    EXPECT_TRUE(CheckRulesValid(empty, dialogs, true));
    EXPECT_EQ(dialogs.Texts(TKind::Warning),
              QStringList{"Набор правил пуст. Вы не сможете запустить проверку"});
}
