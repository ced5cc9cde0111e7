#pragma once
// A label with its text (a Russian source text, translated by the window's
// translator) that names its field for screen readers and tests.

class QLabel;
class QWidget;

QLabel* BuddyLabel(const char* aName, const char* aText, QWidget* aField, QWidget* aParent);
