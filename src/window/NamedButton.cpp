/*
 * Creates a parented push button whose caption and object name come from UTF-8 C strings.
 */
#include "window/NamedButton.h"

#include <QPushButton>

QPushButton* NewButton(QWidget* aParent, const char* aName, const char* aCaption)
{
    auto* button = new QPushButton(QString::fromUtf8(aCaption), aParent);
    button->setObjectName(QString::fromUtf8(aName));
    return button;
}
