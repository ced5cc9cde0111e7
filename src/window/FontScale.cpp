/*
 * Grows a planned pixel size with the widget's font line height.
 */
#include "window/FontScale.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cmath>

int FontScaled(const QWidget* aWidget, int aPixels)
{
    // The line height of that usual font.
    constexpr double kPlannedLineHeight = 15.0;
    // Floor of 1: a 20-pixel line turns 300 into 400.
    const double scale = std::max(1.0, aWidget->fontMetrics().height() / kPlannedLineHeight);
    return int(std::lround(aPixels * scale));
}
