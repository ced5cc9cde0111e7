/*
 * Translates the visible texts of a widget tree in place and can translate them again later.
 * TranslateTree walks every object below a root and skips objects whose name was passed to
 * Exclude. For each kind of widget, Remember reads the texts it carries through Get. Each text
 * that is not blank and not a number becomes an entry holding its source text and the translation
 * shown, and Set writes that translation back. Retranslate goes over the entries again, always
 * translating from the stored source text. FSeen maps object address, slot and index to an entry,
 * so visiting the same tree twice does not translate a translation.
 */
#include "WindowTranslator.h"

#include "core/Translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// A text with something to translate: not empty, not a bare number.
bool Translatable(const QString& aText)
{
    // Surrounding spaces are ignored: " 42 " and "3.5" count as numbers and are left as they are,
    // while "OK" is translated.
    const QString trimmed = aText.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool number = false;
    trimmed.toDouble(&number);
    return !number;
}

// Returns null for a column that has no header item; every caller checks for that.
QTableWidgetItem* TableHeader(QTableWidget* aTable, int aIndex)
{
    return aTable->horizontalHeaderItem(aIndex);
}

}  // namespace

void TWindowTranslator::Exclude(const QString& aObjectName)
{
    FExcluded.insert(aObjectName);
}

void TWindowTranslator::TranslateTree(QObject* aRoot)
{
    if (aRoot)
        Visit(aRoot);
}

void TWindowTranslator::Retranslate()
{
    // An entry whose object was destroyed keeps its place in FEntries and is skipped here on every
    // later call.
    for (TEntry& entry : FEntries) {
        QObject* object = entry.Object.data();
        // Gone, or changed by program code since: not ours any more.
        if (!object || Get(object, entry.Slot, entry.Index) != entry.Shown)
            continue;
        // Translating from the source text, not from the current text, means a second language
        // change never feeds an already translated text to Tr.
        entry.Shown = Tr(entry.Source);
        Set(object, entry.Slot, entry.Index, entry.Shown);
    }
}

void TWindowTranslator::Visit(QObject* aObject)
{
    // Only named objects can be excluded, and skipping one also skips all of its children.
    if (!aObject->objectName().isEmpty() && FExcluded.contains(aObject->objectName()))
        return;
    // Every widget has its six general texts checked; a text that is blank or a number is not
    // remembered.
    if (qobject_cast<QWidget*>(aObject)) {
        for (TSlot slot : {TSlot::WindowTitle, TSlot::ToolTip, TSlot::StatusTip, TSlot::WhatsThis,
                           TSlot::AccessibleName, TSlot::AccessibleDescription})
            Remember(aObject, slot, 0);
    }
    if (qobject_cast<QAbstractButton*>(aObject) || qobject_cast<QLabel*>(aObject))
        Remember(aObject, TSlot::Text, 0);
    if (qobject_cast<QGroupBox*>(aObject) || qobject_cast<QMenu*>(aObject))
        Remember(aObject, TSlot::Title, 0);
    if (qobject_cast<QLineEdit*>(aObject))
        Remember(aObject, TSlot::PlaceholderText, 0);
    if (auto* action = qobject_cast<QAction*>(aObject)) {
        Remember(action, TSlot::Text, 0);
        Remember(action, TSlot::ToolTip, 0);
    }
    // Indexed texts get one entry per tab, combo item or header column that exists at visit time;
    // items added later are picked up only by another TranslateTree.
    if (auto* tabs = qobject_cast<QTabWidget*>(aObject))
        for (int i = 0; i < tabs->count(); ++i) {
            Remember(tabs, TSlot::TabText, i);
            Remember(tabs, TSlot::TabToolTip, i);
        }
    if (auto* combo = qobject_cast<QComboBox*>(aObject))
        for (int i = 0; i < combo->count(); ++i)
            Remember(combo, TSlot::ItemText, i);
    if (auto* tree = qobject_cast<QTreeWidget*>(aObject))
        for (int i = 0; i < tree->columnCount(); ++i)
            Remember(tree, TSlot::HeaderText, i);
    if (auto* table = qobject_cast<QTableWidget*>(aObject))
        for (int i = 0; i < table->columnCount(); ++i)
            Remember(table, TSlot::HeaderText, i);
    // A tab bar's texts belong to its tab widget, which was handled above.
    if (qobject_cast<QTabBar*>(aObject) && qobject_cast<QTabWidget*>(aObject->parent()))
        return;
    // Recursing into the children reaches menus, actions and nested widgets owned by this object.
    for (QObject* child : aObject->children())
        Visit(child);
}

void TWindowTranslator::Remember(QObject* aObject, TSlot aSlot, int aIndex)
{
    // The key is the address in hex, the slot as a number and the index, for example 1a2b/3/0 for
    // index 0 of slot value 3 on the object at address 1a2b.
    const QString key = QStringLiteral("%1/%2/%3")
                            .arg(quintptr(aObject), 0, 16)
                            .arg(int(aSlot))
                            .arg(aIndex);
    // An address seen before belongs to a new object when the old one is gone.
    const auto seen = FSeen.constFind(key);
    // A live entry means this text is already translated. A dead entry means the address was
    // reused by a new object, so the text is remembered afresh and insert points the key at the
    // new entry.
    if (seen != FSeen.constEnd() && FEntries[*seen].Object)
        return;
    const QString source = Get(aObject, aSlot, aIndex);
    // Nothing is stored for a skipped text, so a later TranslateTree checks it again.
    if (!Translatable(source))
        return;
    FSeen.insert(key, FEntries.size());
    TEntry entry{aObject, aSlot, aIndex, source, Tr(source)};
    // The text is replaced before the entry is stored, and Retranslate later compares the object's
    // current text against entry.Shown.
    Set(aObject, aSlot, aIndex, entry.Shown);
    FEntries.push_back(std::move(entry));
}

// Returns an empty text for a slot the object does not carry. For items the index is checked
// against the current count, because items can be removed after they were remembered.
QString TWindowTranslator::Get(QObject* aObject, TSlot aSlot, int aIndex)
{
    auto* widget = qobject_cast<QWidget*>(aObject);
    auto* action = qobject_cast<QAction*>(aObject);
    switch (aSlot) {
    case TSlot::WindowTitle:
        return widget ? widget->windowTitle() : QString();
    case TSlot::ToolTip:
        return widget ? widget->toolTip() : action ? action->toolTip() : QString();
    case TSlot::StatusTip:
        return widget ? widget->statusTip() : QString();
    case TSlot::WhatsThis:
        return widget ? widget->whatsThis() : QString();
    case TSlot::AccessibleName:
        return widget ? widget->accessibleName() : QString();
    case TSlot::AccessibleDescription:
        return widget ? widget->accessibleDescription() : QString();
    case TSlot::Text:
        if (auto* button = qobject_cast<QAbstractButton*>(aObject))
            return button->text();
        if (auto* label = qobject_cast<QLabel*>(aObject))
            return label->text();
        return action ? action->text() : QString();
    case TSlot::Title:
        if (auto* group = qobject_cast<QGroupBox*>(aObject))
            return group->title();
        if (auto* menu = qobject_cast<QMenu*>(aObject))
            return menu->title();
        return QString();
    case TSlot::PlaceholderText:
        // The static_cast relies on Visit remembering PlaceholderText only for line edits; the
        // tab, combo and header cases rely on the same pairing.
        return static_cast<QLineEdit*>(aObject)->placeholderText();
    case TSlot::TabText:
        return static_cast<QTabWidget*>(aObject)->tabText(aIndex);
    case TSlot::TabToolTip:
        return static_cast<QTabWidget*>(aObject)->tabToolTip(aIndex);
    case TSlot::ItemText: {
        auto* combo = static_cast<QComboBox*>(aObject);
        return aIndex < combo->count() ? combo->itemText(aIndex) : QString();
    }
    case TSlot::HeaderText:
        if (auto* tree = qobject_cast<QTreeWidget*>(aObject))
            return aIndex < tree->columnCount() ? tree->headerItem()->text(aIndex) : QString();
        if (auto* table = qobject_cast<QTableWidget*>(aObject)) {
            QTableWidgetItem* item = aIndex < table->columnCount() ? TableHeader(table, aIndex) : nullptr;
            return item ? item->text() : QString();
        }
        return QString();
    }
    return QString();
}

// Writes only slots that Remember found on the object. WindowTitle, StatusTip, WhatsThis and the
// accessible texts are remembered only for widgets, so widget is not null there.
void TWindowTranslator::Set(QObject* aObject, TSlot aSlot, int aIndex, const QString& aText)
{
    auto* widget = qobject_cast<QWidget*>(aObject);
    auto* action = qobject_cast<QAction*>(aObject);
    switch (aSlot) {
    case TSlot::WindowTitle:
        widget->setWindowTitle(aText);
        break;
    case TSlot::ToolTip:
        // Tool tips are remembered both for widgets and for actions, so exactly one of the two
        // casts succeeds here.
        if (widget)
            widget->setToolTip(aText);
        else
            action->setToolTip(aText);
        break;
    case TSlot::StatusTip:
        widget->setStatusTip(aText);
        break;
    case TSlot::WhatsThis:
        widget->setWhatsThis(aText);
        break;
    case TSlot::AccessibleName:
        widget->setAccessibleName(aText);
        break;
    case TSlot::AccessibleDescription:
        widget->setAccessibleDescription(aText);
        break;
    case TSlot::Text:
        if (auto* button = qobject_cast<QAbstractButton*>(aObject))
            button->setText(aText);
        else if (auto* label = qobject_cast<QLabel*>(aObject))
            label->setText(aText);
        else
            action->setText(aText);
        break;
    case TSlot::Title:
        if (auto* group = qobject_cast<QGroupBox*>(aObject))
            group->setTitle(aText);
        else
            static_cast<QMenu*>(aObject)->setTitle(aText);
        break;
    case TSlot::PlaceholderText:
        static_cast<QLineEdit*>(aObject)->setPlaceholderText(aText);
        break;
    case TSlot::TabText:
        static_cast<QTabWidget*>(aObject)->setTabText(aIndex, aText);
        break;
    case TSlot::TabToolTip:
        static_cast<QTabWidget*>(aObject)->setTabToolTip(aIndex, aText);
        break;
    case TSlot::ItemText:
        static_cast<QComboBox*>(aObject)->setItemText(aIndex, aText);
        break;
    case TSlot::HeaderText:
        // A table column whose header item was removed after it was remembered is left untouched.
        if (auto* tree = qobject_cast<QTreeWidget*>(aObject))
            tree->headerItem()->setText(aIndex, aText);
        else if (QTableWidgetItem* item = TableHeader(static_cast<QTableWidget*>(aObject), aIndex))
            item->setText(aText);
        break;
    }
}
