/*
 * Creates a label from UTF-8 text and a Latin-1 object name, with a buddy field that its shortcut
 * focuses.
 */
#include "NamedLabel.h"

#include <QLabel>

QLabel* BuddyLabel(const char* aName, const char* aText, QWidget* aField, QWidget* aParent)
{
    auto* label = new QLabel(QString::fromUtf8(aText), aParent);
    label->setObjectName(QString::fromLatin1(aName));
    label->setBuddy(aField);
    return label;
}
