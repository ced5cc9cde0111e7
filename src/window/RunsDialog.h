#pragma once
// The runs dialog ("Проверки"): the run files of the folder "runs", newest
// first, and what can be done with one of them: open it in the grid, export
// its report, compare it with the run in the grid, delete it. Reading the list,
// the export and the comparison run on a thread of their own; their answers
// come back through TPostedCalls, so the window never waits for a large run.
// Every box goes through IDialogs. It is not modal: the grid stays usable.

#include "core/PostedCalls.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <thread>

class IDialogs;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class TRunListModel;
class TUrlPage;
struct TRunComparison;

class TRunsDialog : public QDialog {
    Q_OBJECT
public:
    TRunsDialog(TUrlPage& aPage, IDialogs& aDialogs, const QString& aFolder, QWidget* aParent = nullptr);
    ~TRunsDialog() override;  // waits for the work under way

    // Reads the folder again (on the dialog's thread of work).
    void Refresh();
    bool IsBusy() const { return FWork.joinable(); }
    TRunListModel& Model() const { return *FModel; }
    // Selects the row of that file (tests, and the list after a refresh).
    void SelectFile(const QString& aFileName);
    QString SelectedFile() const;

    void WidenToColumns();
    void btOpenRunClick();
    void btExportRunClick();
    void btCompareRunClick();
    void btDeleteRunClick();
    // The changes of the last comparison shown in the grid, as CSV "URL;rule;old;new".
    void btSaveChangesClick();

protected:
    void changeEvent(QEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;

private:
    void Retranslate();
    void UpdateButtons();
    // aWork runs on the thread of work; the call it gives back runs here.
    void StartWork(const QString& aState, std::function<std::function<void()>()> aWork);
    void WorkDone(const std::function<void()>& aAnswer);

    TUrlPage& FPage;
    IDialogs& FDialogs;
    const QString FFolder;
    std::unique_ptr<TRunListModel> FModel;
    QTableView* vtRuns = nullptr;
    QLabel* lbRunsState = nullptr;
    QPushButton* btOpenRun = nullptr;
    QPushButton* btExportRun = nullptr;
    QPushButton* btCompareRun = nullptr;
    QPushButton* btDeleteRun = nullptr;
    QPushButton* btRefreshRuns = nullptr;
    QPushButton* btCloseRuns = nullptr;
    QPushButton* btSaveChanges = nullptr;
    QCheckBox* cbCompareAsSets = nullptr;
    QString FReselect;  // the file to select once the list is read again
    std::shared_ptr<const TRunComparison> FComparison;  // the last one shown in the grid

    TPostedCalls FAnswers;
    std::thread FWork;  // last: joined before the rest goes
};
