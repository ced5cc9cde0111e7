#pragma once
// A push button with its caption (a Russian source text, translated by the
// window's translator) and the object name tests and screen readers find it by.

class QPushButton;
class QWidget;

QPushButton* NewButton(QWidget* aParent, const char* aName, const char* aCaption);
