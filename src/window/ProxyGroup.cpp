/*
 * Shows the proxy list in a table through TProxyListModel. Button clicks, a double click and the
 * Space and Delete keys become TProxyCommands calls, and the model is refilled after each command
 * that reports a change. A check copies the list into a TProxyCheckThread. The thread's per-proxy
 * and finish callbacks are handed to the group through FCheckAnswers as ProxyChecked and
 * CheckDone, which gather the failures in FFailed for FinishCheck. While FCheck exists, IsChecking
 * is true, the commands that change the list return early, and SetChecking switches the buttons
 * and signals the page.
 */
#include "ProxyGroup.h"

#include "FontScale.h"
#include "NamedButton.h"
#include "ProxyListModel.h"
#include "core/Translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The host column's width at the base font; FontScaled widens it to match the widget's font.
constexpr int kHostColumnWidth = 110;

}  // namespace

TProxyGroup::TProxyGroup(TProxies& aProxies, IDialogs& aDialogs, TProxyCommands::TLogFn aLog,
                         TTextFn aTestURL, TTextFn aUserAgent, QString aInitialDir,
                         QWidget* aParent)
    : QGroupBox(QStringLiteral(" Прокси "), aParent),
      FProxies(aProxies),
      FCommands(aProxies, aDialogs, std::move(aLog)),
      FTestURL(std::move(aTestURL)),
      FUserAgent(std::move(aUserAgent)),
      FInitialDir(std::move(aInitialDir))
{
    setObjectName(QStringLiteral("gbProxies"));

    FModel = new TProxyListModel(aProxies, this);
    lbProxies = new QTableView(this);
    lbProxies->setObjectName(QStringLiteral("lbProxies"));
    lbProxies->setAccessibleName(QStringLiteral("Список прокси"));
    lbProxies->setModel(FModel);
    // The view never edits in place: a double click and the Space key go to btProxyEditClick
    // instead.
    lbProxies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbProxies->setSelectionBehavior(QAbstractItemView::SelectRows);
    lbProxies->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbProxies->setWordWrap(false);
    lbProxies->setCornerButtonEnabled(false);
    lbProxies->verticalHeader()->hide();
    lbProxies->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: one line of the group's font plus 4 pixels.
    lbProxies->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lbProxies->horizontalHeader()->setHighlightSections(false);
    lbProxies->horizontalHeader()->resizeSection(TProxyListModel::pcHostAndPort, FontScaled(this, kHostColumnWidth));
    // The second column fills the rest of the list, also when the window is resized.
    lbProxies->horizontalHeader()->setStretchLastSection(true);
    // Gives this group the list's key presses, so Space and Delete reach eventFilter.
    lbProxies->installEventFilter(this);
    connect(lbProxies, &QAbstractItemView::doubleClicked, this, [this] { btProxyEditClick(); });

    Label5 = new QLabel(QStringLiteral("Формат:  ip:port[:user:password]"), this);
    Label5->setObjectName(QStringLiteral("Label5"));

    cbUseProxies = new QCheckBox(QStringLiteral("Использовать прокси"), this);
    cbUseProxies->setObjectName(QStringLiteral("cbUseProxies"));
    btAddProxy4Clip = NewButton(this, "btAddProxy4Clip", "Добавить из буфера");
    btAddProxy4Txt = NewButton(this, "btAddProxy4Txt", "Добавить из файла...");
    btProxyEdit = NewButton(this, "btProxyEdit", "Изменить...");
    btDeleteProxy = NewButton(this, "btDeleteProxy", "Удалить выделенные");
    btClearProxies = NewButton(this, "btClearProxies", "Очистить");
    btTestProxies = NewButton(this, "btTestProxies", "Проверить все");
    btStopProxyTest = NewButton(this, "btStopProxyTest", "Остановить проверку");
    // The stop button starts disabled and is enabled only by SetChecking(true).
    btStopProxyTest->setEnabled(false);
    TestProgress = new QProgressBar(this);
    TestProgress->setObjectName(QStringLiteral("TestProgress"));
    TestProgress->setAccessibleName(QStringLiteral("Проверка прокси"));
    TestProgress->setRange(0, 100);
    TestProgress->setValue(0);
    TestProgress->setTextVisible(false);
    // Idle, an empty bar looks like a text field: it is shown only during a check.
    TestProgress->setVisible(false);
    // The hidden bar keeps its room, so showing it during a check does not shift the buttons above
    // it.
    QSizePolicy keepRoom = TestProgress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    TestProgress->setSizePolicy(keepRoom);

    connect(btAddProxy4Clip, &QPushButton::clicked, this, [this] { btAddProxy4ClipClick(); });
    connect(btAddProxy4Txt, &QPushButton::clicked, this, [this] { btAddProxy4TxtClick(); });
    connect(btProxyEdit, &QPushButton::clicked, this, [this] { btProxyEditClick(); });
    connect(btDeleteProxy, &QPushButton::clicked, this, [this] { btDeleteProxyClick(); });
    connect(btClearProxies, &QPushButton::clicked, this, [this] { btClearProxiesClick(); });
    connect(btTestProxies, &QPushButton::clicked, this, [this] { btTestProxiesClick(); });
    connect(btStopProxyTest, &QPushButton::clicked, this, [this] { btStopProxyTestClick(); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cbUseProxies);
    for (QPushButton* button : {btAddProxy4Clip, btAddProxy4Txt, btProxyEdit, btDeleteProxy,
                                btClearProxies, btTestProxies, btStopProxyTest})
        buttons->addWidget(button);
    buttons->addWidget(TestProgress);
    buttons->addStretch(1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lbProxies, 0, 0);
    layout->addWidget(Label5, 1, 0);
    // The button column spans both grid rows, beside the list and the format label.
    layout->addLayout(buttons, 0, 1, 2, 1);
    layout->setColumnStretch(0, 1);

    setTabOrder(lbProxies, cbUseProxies);
    QWidget* previous = cbUseProxies;
    for (QWidget* next : {static_cast<QWidget*>(btAddProxy4Clip), static_cast<QWidget*>(btAddProxy4Txt),
                          static_cast<QWidget*>(btProxyEdit), static_cast<QWidget*>(btDeleteProxy),
                          static_cast<QWidget*>(btClearProxies), static_cast<QWidget*>(btTestProxies),
                          static_cast<QWidget*>(btStopProxyTest)}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

TProxyGroup::~TProxyGroup()
{
    FCheck.reset();  // stops the thread before anything it posts to goes
}

// Rebuilds the model from FProxies. The host column is first sized to its contents, then held at
// least at the scaled planned width. For example, contents needing 90 pixels against a planned 110
// give 110, while contents needing 140 give 140.
void TProxyGroup::FillProxyList()
{
    FModel->Refill();
    // The planned width, or wider when a host and port would be cut.
    lbProxies->resizeColumnToContents(TProxyListModel::pcHostAndPort);
    QHeaderView* header = lbProxies->horizontalHeader();
    header->resizeSection(TProxyListModel::pcHostAndPort,
                          std::max(FontScaled(this, kHostColumnWidth), header->sectionSize(TProxyListModel::pcHostAndPort)));
}

void TProxyGroup::btAddProxy4ClipClick()
{
    // No list command runs during a check, because the check's answers index into FProxies by row.
    if (IsChecking())
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    // The model is refilled only when AddFromText reports that the list changed.
    if (FCommands.AddFromText(data->text()))
        FillProxyList();
}

void TProxyGroup::btAddProxy4TxtClick()
{
    if (IsChecking())
        return;
    if (FCommands.AddFromFile(FInitialDir))
        FillProxyList();
}

// Edits the row holding the current index, not the selection, and refreshes only that row when
// Edit reports a change.
void TProxyGroup::btProxyEditClick()
{
    const QModelIndex focused = lbProxies->currentIndex();
    // The index is invalid when the list is empty or has no current row.
    if (!focused.isValid() || IsChecking())
        return;
    if (FCommands.Edit(focused.row()))
        FModel->RowChanged(focused.row());
}

void TProxyGroup::btDeleteProxyClick()
{
    if (IsChecking())
        return;
    std::vector<int> rows;
    // selectedRows gives one index per fully selected row, and rows are passed in the order the
    // selection model returns them.
    for (const QModelIndex& index : lbProxies->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (FCommands.DeleteRows(rows))
        FillProxyList();
}

void TProxyGroup::btClearProxiesClick()
{
    if (IsChecking())
        return;
    // Clear's result is not checked, so the list is refilled every time.
    FCommands.Clear();
    FillProxyList();
}

void TProxyGroup::btTestProxiesClick()
{
    if (IsChecking())
        return;
    // The thread tests copies: the list stays the window's alone.
    std::vector<TProxy> proxies;
    for (int i = 0; i < FProxies.Count(); ++i)
        proxies.push_back(*FProxies.At(i));
    // FCheckCount is the base for the progress bar and the stop message. FFailed starts empty for
    // the new check.
    FCheckCount = int(proxies.size());
    FCheckedCount = 0;
    FFailed.clear();
    // A tester set by SetTester takes precedence. Otherwise the test URL and User-Agent are read
    // now, once per check.
    TProxyCheckThread::TTester tester =
        FTester ? FTester
                : TProxyCheckThread::RequestTester(FTestURL ? FTestURL() : QString(),
                                                    FUserAgent ? FUserAgent() : QString());
    SetChecking(true);
    SetProgress(0);
    // Both callbacks run on the check's thread and only post lambdas that capture this, so
    // ProxyChecked and CheckDone do not run inside the thread's call.
    FCheck = std::make_unique<TProxyCheckThread>(
        std::move(proxies), std::move(tester),
        [this](int aIndex, bool bPassed, qint64 aElapsedMs) {
            FCheckAnswers.Post([this, aIndex, bPassed, aElapsedMs] { ProxyChecked(aIndex, bPassed, aElapsedMs); });
        },
        [this](bool bStopped) {
            FCheckAnswers.Post([this, bStopped] { CheckDone(bStopped); });
        });
}

void TProxyGroup::RequestStop()
{
    // Does nothing when no check is running.
    if (FCheck)
        FCheck->Stop();
}

void TProxyGroup::ProxyChecked(int aIndex, bool bPassed, qint64 aElapsedMs)
{
    // The time is logged only for an index inside the current list; CheckedOne gets every answer.
    if (aIndex >= 0 && aIndex < FProxies.Count())
        FCommands.LogCheckTime(*FProxies.At(aIndex), bPassed, aElapsedMs);
    FCommands.CheckedOne(aIndex, bPassed, FFailed);
    // FCheckedCount assumes answers arrive in index order. An answer for index 4 of 10 gives 5
    // checked, the count the stop message reports.
    FCheckedCount = aIndex + 1;
    SetProgress(TProxyCommands::ProgressPercent(aIndex, FCheckCount));
}

void TProxyGroup::CheckDone(bool bStopped)
{
    // Reset first, so IsChecking is already false when FinishCheck runs and when SetChecking
    // re-enables the buttons.
    FCheck.reset();  // its thread has ended or is about to
    if (bStopped)
        FCommands.Log(FormatText(Tr("Проверка прокси остановлена: проверено %d из %d"),
                                 {FCheckedCount, FCheckCount}));
    // FinishCheck receives the failures gathered so far, also after a stop, and reports whether it
    // removed any. Only then is the list refilled.
    const bool removed = FCommands.FinishCheck(FFailed, bStopped);
    FFailed.clear();
    SetProgress(0);
    SetChecking(false);
    if (removed)
        FillProxyList();
    // checkFinished comes last, after the buttons and the list are restored.
    emit checkFinished();
}

void TProxyGroup::SetChecking(bool bChecking)
{
    for (QPushButton* button : {btAddProxy4Clip, btAddProxy4Txt, btProxyEdit, btDeleteProxy, btClearProxies,
                                btTestProxies})
        button->setEnabled(!bChecking);
    btStopProxyTest->setEnabled(bChecking);
    TestProgress->setVisible(bChecking);
    // The stop button takes focus at the start because the test button, disabled here, may have
    // held it.
    lbProxies->setCursor(bChecking ? Qt::BusyCursor : Qt::ArrowCursor);
    if (bChecking)
        btStopProxyTest->setFocus();
    emit checkingChanged(bChecking);
}

void TProxyGroup::SetProgress(int aPercent)
{
    TestProgress->setValue(aPercent);
}

bool TProxyGroup::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // Only key presses on the list are handled. Space edits the current row and Delete removes the
    // selected rows, and both keys are consumed so the view does not act on them too.
    if (aWatched == lbProxies && aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(aEvent)->key();
        if (key == Qt::Key_Space) {
            btProxyEditClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            btDeleteProxyClick();
            return true;
        }
    }
    return QGroupBox::eventFilter(aWatched, aEvent);
}

void TProxyGroup::changeEvent(QEvent* aEvent)
{
    // The model is re-translated before the base handler passes the language change on.
    if (aEvent->type() == QEvent::LanguageChange)
        FModel->Retranslate();
    QGroupBox::changeEvent(aEvent);
}
