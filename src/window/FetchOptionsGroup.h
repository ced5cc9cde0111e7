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
    // The header lines as typed, trimmed, blank lines dropped; a line that is
    // not "Name: value" stays in (the hint under the field names it, and a run
    // refuses to start with it).
    QStringList Headers() const;
    QString CookieFile() const;
    bool ReasonColumn() const;

    void btCookieFileClick();

protected:
    void changeEvent(QEvent* aEvent) override;

private:
    void UpdateHeadersHint();

    IDialogs& FDialogs;
    QString FInitialDir;
    bool FLoading = false;
    TRangeSpinBox* edRetries;
    QCheckBox* cbObeyRobots;
    QPlainTextEdit* edHeaders;
    QLabel* lbHeadersHint;
    QLineEdit* edCookieFile;
    QPushButton* btCookieFile;
    QCheckBox* cbReasonColumn;
};
