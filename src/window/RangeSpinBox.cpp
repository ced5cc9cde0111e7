/*
 * Sets up a QSpinBox with its range, step, nearest-value correction and acceleration. When the box
 * loses focus, text that does not parse as a number becomes the minimum.
 */
#include "RangeSpinBox.h"

#include <QLineEdit>

TRangeSpinBox::TRangeSpinBox(int aMinimum, int aMaximum, int aStep, QWidget* aParent)
    : QSpinBox(aParent)
{
    setRange(aMinimum, aMaximum);
    setSingleStep(aStep);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setAccelerated(true);
}

void TRangeSpinBox::focusOutEvent(QFocusEvent* aEvent)
{
    bool number = false;
    // cleanText drops the prefix, suffix and surrounding spaces. Example: "abc" becomes the
    // minimum, and 5000 typed into a box with a maximum of 3000 becomes 3000 through setValue.
    const int typed = cleanText().toInt(&number);
    setValue(number ? typed : minimum());  // setValue keeps it within the range
    QSpinBox::focusOutEvent(aEvent);
}
