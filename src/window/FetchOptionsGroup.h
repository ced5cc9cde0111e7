#pragma once
// The options page's group of fetching options: retries, robots.txt, extra
// request headers, the cookie file, and the export's reason column.

#include "core/Dialogs.h"
#include "settings/AppSettings.h"

#include <QGroupBox>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TRangeSpinBox;

class TFetchOptionsGroup : public QGroupBox {
    Q_OBJECT
public:
    // aMark sets the changed mark of an option; aDialogs asks for the cookie file.
    TFetchOptionsGroup(IDialogs& aDialogs, std::function<void(TOption)> aMark, QString aInitialDir,
                       QWidget* aParent = nullptr);

    void LoadSettings(const TStoredSettings& aSettings);
    int Retries() const;
    bool ObeyRobots() const;
    // The header lines that are headers ("Name: value"); blank lines dropped.
    QStringList Headers() const;
    QString CookieFile() const;
    bool ReasonColumn() const;

    void btCookieFileClick();

private:
    IDialogs& FDialogs;
    QString FInitialDir;
    TRangeSpinBox* edRetries;
    QCheckBox* cbObeyRobots;
    QPlainTextEdit* edHeaders;
    QLineEdit* edCookieFile;
    QPushButton* btCookieFile;
    QCheckBox* cbReasonColumn;
};
