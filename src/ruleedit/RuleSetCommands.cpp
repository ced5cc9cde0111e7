/*
 * Carries out the rule-set commands on three shared objects: FCurrent, the set being edited;
 * FSaved, the saved sets; and the names list and rule panels behind IRuleSetView. Choosing or
 * deleting copies a saved set into FCurrent and recreates the panels. Saving copies FCurrent into
 * the saved set with the selected name and writes all saved sets, through FGuard when one is set.
 * Questions and errors go through IDialogs. Commands update the names list before moving the
 * selection, because selection works by index.
 */
#include "settings/AppSettings.h"
#include "ruleedit/RuleSetCommands.h"

#include "core/Translate.h"

#include <QDir>

namespace {

QString Quoted(const QString& aName)
{
    return u'"' + aName + u'"';
}

}  // namespace

TRuleSetCommands::TRuleSetCommands(TScrapRuleSet& aCurrentRuleSet, TScrapRuleSets& aSavedRuleSets,
                                   const QString& aRuleSetFileName, IDialogs& aDialogs, IRuleSetView& aView)
    : FCurrent(aCurrentRuleSet), FSaved(aSavedRuleSets), FFileName(aRuleSetFileName), FDialogs(aDialogs),
      FView(aView)
{
}

QString TRuleSetCommands::DefaultSetName()
{
    return Tr("По-умолчанию");
}

void TRuleSetCommands::ShowSavedSets(int aIndex)
{
    // Names are appended in saved order, so list entry i matches saved set i until a name is
    // removed.
    for (int i = 0; i < FSaved.Count(); ++i)
        FView.AppendSetName(FSaved.At(i)->Name);
    // The default set gets a name in the list but no entry in FSaved; the first SaveSet creates
    // that entry.
    if (FSaved.Count() == 0) {
        FCurrent.Clear();
        FCurrent.Name = DefaultSetName();
        FView.AppendSetName(FCurrent.Name);
        FView.SelectSetName(0);
        FView.RecreateRulesPanels();
        FView.PostRebuildRulePanels();
        return;
    }
    const int index = ChooseRuleSetIndex(aIndex, FSaved.Count());
    FView.SelectSetName(index);
    FCurrent.Name = FSaved.At(index)->Name;
    FCurrent.AssignFrom(*FSaved.At(index));
    FView.RecreateRulesPanels();
}

int TRuleSetCommands::SelectedSavedIndex() const
{
    // Looked up by name, so the result follows the list's text rather than its position.
    return FView.SetNameCount() == 0 ? -1 : FSaved.GetNdxByName(FView.SelectedSetName());
}

void TRuleSetCommands::ChooseSet()
{
    const TScrapRuleSet* saved = FSaved.GetByName(FView.SelectedSetName());
    if (!saved) {
        FDialogs.ShowError(Tr("Невозможно загрузить сохраненный набор правил!"));
        return;
    }
    // unsaved edits are dropped, also when the same set is picked again
    FCurrent.Name = saved->Name;
    FCurrent.AssignFrom(*saved);
    FView.RecreateRulesPanels();
}

void TRuleSetCommands::SaveSet()
{
    // The panels check the rules and explain the first problem; when one fails, nothing is copied
    // or written.
    if (!FView.CheckRulesValid(true))
        return;
    const QString name = FView.SelectedSetName();
    TScrapRuleSet* saved = FSaved.GetByName(name);
    if (!saved) {
        auto created = std::make_unique<TScrapRuleSet>();
        created->Name = name;
        saved = FSaved.Add(std::move(created));
        // the name comes from the list, so it is normally there already
        if (!FView.HasSetName(name))
            FView.AppendSetName(name);
    }
    // The saved set receives a copy of FCurrent, and FCurrent stays the set being edited.
    saved->AssignFrom(FCurrent);
    // the file is replaced through a temporary copy, so a failure keeps the old one
    if (FGuard) {
        QString backup;
        // With a guard, the guard writes the bytes and SaveToFile is skipped. A non-empty backup
        // names the copy of the old file, which is logged when FLog is set.
        const TFileGuard::TWrite written = FGuard->Write(FSaved.FileBytes(), backup);
        if (!backup.isEmpty() && FLog)
            FLog(FormatText(Tr("Файл %s был прочитан не полностью; прежний файл сохранён как %s"),
                            {QDir::toNativeSeparators(FFileName), QDir::toNativeSeparators(backup)}));
        // Only gwFailed shows an error box.
        if (written == TFileGuard::gwFailed)
            FDialogs.ShowError(FormatText(Tr("Не удалось записать файл наборов правил: %s"),
                                          {QDir::toNativeSeparators(FFileName)}));
        return;
    }
    if (!FSaved.SaveToFile(FFileName))
        FDialogs.ShowError(FormatText(Tr("Не удалось записать файл наборов правил: %s"),
                                      {QDir::toNativeSeparators(FFileName)}));
}

void TRuleSetCommands::SaveSetAs()
{
    QString name;
    for (;;) {
        name = FDialogs.InputText(Tr("Сохранить набор правил как"), Tr("Название"), QString());
        // Asks again until the name is new; an empty answer ends the command without changes.
        if (name.isEmpty())
            return;
        if (!FSaved.GetByName(name))
            break;
        FDialogs.ShowWarning(Tr("Набор правил с именем ") + u'"' + name +
                             Tr("\" уже существует, выберите другое имя"));
    }
    // The clone gives FSaved its own copy, kept apart from FCurrent.
    std::unique_ptr<TScrapRuleSet> copy = FCurrent.Clone();
    copy->Name = name;
    const TScrapRuleSet* saved = FSaved.Add(std::move(copy));
    // the current set stays a private copy of the new saved one
    FCurrent.Name = saved->Name;
    FCurrent.AssignFrom(*saved);
    // After AssignFrom, panel i is pointed at rule i of the current set again, before the list
    // changes.
    FView.RepointRulePanels();
    FView.AppendSetName(name);
    // The new name was appended last, so its index is the count minus one.
    FView.SelectSetName(FView.SetNameCount() - 1);
    FView.PostRebuildRulePanels();
}

void TRuleSetCommands::DeleteSet()
{
    const QString name = FView.SelectedSetName();
    if (!FDialogs.AskYesNo(Tr("Подтвердите"), Tr("Удалить набор правил ") + Quoted(name) + u'?'))
        return;
    // Looked up after the question, so a name with no saved set, such as the default one shown at
    // start-up, gets an information box.
    const int index = FSaved.GetNdxByName(name);
    if (index < 0) {
        FDialogs.ShowInformation(Tr("Нет сохраненного набора правил с именем: ") + name);
        return;
    }
    FSaved.Take(index);  // freed here
    FView.RemoveSelectedSetName();
    // Deleting the last set leaves a default set that, unlike at start-up, is also added to
    // FSaved, so ChooseSet below finds it.
    if (FView.SetNameCount() == 0) {
        FCurrent.Clear();
        FCurrent.Name = DefaultSetName();
        FSaved.Add(FCurrent.Clone());
        FView.AppendSetName(FCurrent.Name);
    }
    FView.SelectSetName(0);
    // ChooseSet loads whichever set is now first and discards edits to the current set.
    ChooseSet();
    FView.UpdateRuleSetButtons();
}

void TRuleSetCommands::AddRule()
{
    // The new rule belongs to FCurrent, and the panel gets a reference to it.
    TScrapRule* rule = FCurrent.Add(std::make_unique<TScrapRule>());
    FView.AppendRulePanel(*rule);
    FView.PostRebuildRulePanels();
}

void TRuleSetCommands::ClearAllRules()
{
    if (!FDialogs.AskYesNo(Tr("Подтвердите"), Tr("Удалить все правила?")))
        return;
    // The panels go first, before the rules they show are cleared.
    FView.DropAllRulePanels();
    FCurrent.Clear();
    FView.LayoutRulePanels();
}

void TRuleSetCommands::DeleteRule(int aIndex)
{
    // An index outside the set is ignored.
    if (aIndex < 0 || aIndex >= FCurrent.Count())
        return;
    FCurrent.Delete(aIndex);
}
