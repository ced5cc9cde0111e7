#pragma once
// The options page's group of rendering options: whether pages are loaded in
// a headless browser with their scripts run, how long the network must be
// quiet after the load event, a CSS selector to wait for instead, and whether
// the browser loads images.

#include "settings/AppSettings.h"

#include <QGroupBox>
#include <functional>

class QCheckBox;
class QLineEdit;
class TRangeSpinBox;

class TRenderOptionsGroup : public QGroupBox {
    Q_OBJECT
public:
    // aMark sets the changed mark of an option.
    explicit TRenderOptionsGroup(std::function<void(TOption)> aMark, QWidget* aParent = nullptr);

    void LoadSettings(const TStoredSettings& aSettings);
    bool Render() const;
    int WaitMs() const;
    QString Selector() const;  // trimmed
    bool LoadImages() const;

private:
    void UpdateEnabled();

    QCheckBox* cbRender;
    TRangeSpinBox* edRenderWait;
    QLineEdit* edRenderSelector;
    QCheckBox* cbRenderImages;
};
