#pragma once
// Sizes planned in pixels for the usual interface font (9 points at 96 dots
// per inch) follow the widget's font: a larger font, or a screen setting that
// enlarges it, widens them. Qt scales the pixels themselves with the screen.

class QWidget;

int FontScaled(const QWidget* aWidget, int aPixels);
