/*
 * Implements the rule tester window: a page pane loaded from an address, the last run's saved
 * pages or a file; a rule editor with query-type and extract choices; and a result pane. Loads and
 * analyses run on a worker thread started by StartWork, whose answer is posted back to the window
 * thread. FBusy moves through idle, loading, checking and running, and SetBusy enables the
 * controls to match. Running a rule first validates the query on the shared or own check queue,
 * then starts the analysis. done stores the window size and Open reapplies it at the next opening.
 */
#include "window/RuleTester.h"

#include "core/CodePage.h"
#include "core/Translate.h"
#include "ruleedit/QueryCheckQueue.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// A file larger than this, 64 MiB, is refused before it is read.
constexpr qint64 kMaxHtmlFileBytes = qint64(64) * 1024 * 1024;
// How long "Выполнить" may wait for the query's check before going on when
// its answer comes: as long as a keystroke in a rule panel waits.
constexpr int kCheckWaitMs = 5;

// Each view uses the fixed system font, a line-number margin wide enough for six digits, UTF-8
// text, CRLF line ends and no wrapping.
QsciScintilla* NewTextView(QWidget* aParent, const char* aObjectName)
{
    auto* view = new QsciScintilla(aParent);
    view->setObjectName(QLatin1String(aObjectName));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    view->setFont(fixed);
    view->setMarginsFont(fixed);
    view->setMarginType(0, QsciScintilla::NumberMargin);
    view->setMarginWidth(0, QStringLiteral("000000"));
    view->setMarginLineNumbers(0, true);
    view->setUtf8(true);
    view->setEolMode(QsciScintilla::EolWindows);
    view->setWrapMode(QsciScintilla::WrapNone);
    return view;
}

QRadioButton* NewRadio(QWidget* aParent, const char* aObjectName)
{
    auto* button = new QRadioButton(aParent);
    button->setObjectName(QLatin1String(aObjectName));
    return button;
}

}  // namespace

// When the links supply no check queue, the window owns one, and FChecks then points into
// FOwnChecks. This relies on FOwnChecks being initialised before FChecks, and FCheckClient is then
// taken from whichever queue is used.
TfmReqTest::TfmReqTest(const TRuleTesterLinks& aLinks, QWidget* aParent)
    : QDialog(aParent, Qt::Window), FLinks(aLinks),
      FOwnChecks(aLinks.QueryChecks ? nullptr : std::make_unique<TQueryCheckQueue>()),
      FChecks(aLinks.QueryChecks ? aLinks.QueryChecks : FOwnChecks.get()), FCheckClient(FChecks->NewClient())
{
    setObjectName(QStringLiteral("fmReqTest"));
    setModal(true);
    BuildUi();
    // The texts and initial checks come first, because edURLsChange and rbXPathClick derive the
    // enabled states from them.
    RetranslateUi();
    rgText->setChecked(true);
    cbChkUnique->setChecked(true);
    edURLsChange();
    rbXPathClick();
}

TfmReqTest::~TfmReqTest()
{
    // Raising FCancel makes a running download or analysis return soon, so the join does not wait
    // long. Forget drops a pending check answer addressed to this window.
    FCancel = true;
    FChecks->Forget(FCheckClient);
    if (FWorker.joinable())
        FWorker.join();  // its answer, still posted, goes with this object
}

// Three panes on a splitter: the page, the rule (as high as its controls
// need) and the result; the page and the result share the rest. Widths and
// heights come from the font.
void TfmReqTest::BuildUi()
{
    // em, the average character width, sizes the query editor together with the line heights.
    const QFontMetrics metrics(font());
    const int em = metrics.averageCharWidth();
    auto* layout = new QVBoxLayout(this);

    gbSource = new QGroupBox(this);
    gbSource->setObjectName(QStringLiteral("gbSource"));
    // Two rows: the address with what loads it, then the other sources.
    auto* sourceRows = new QVBoxLayout(gbSource);
    auto* sourceRow = new QHBoxLayout;
    auto* otherSources = new QHBoxLayout;
    sourceRows->addLayout(sourceRow);
    sourceRows->addLayout(otherSources);
    edURLs = new QComboBox(gbSource);
    edURLs->setObjectName(QStringLiteral("edURLs"));
    edURLs->setEditable(true);
    // Typed addresses are not added to the list, which holds only the addresses from the URL list.
    edURLs->setInsertPolicy(QComboBox::NoInsert);
    edURLs->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    edURLs->setMinimumContentsLength(30);
    btLoadFromURL = new QPushButton(gbSource);
    btLoadFromURL->setObjectName(QStringLiteral("btLoadFromURL"));
    btLoadFromRun = new QPushButton(gbSource);
    btLoadFromRun->setObjectName(QStringLiteral("btLoadFromRun"));
    cbRender = new QCheckBox(gbSource);
    cbRender->setObjectName(QStringLiteral("cbTesterRender"));
    btLoadFromFile = new QPushButton(gbSource);
    btLoadFromFile->setObjectName(QStringLiteral("btLoadFromFile"));
    btStopLoad = new QPushButton(gbSource);
    btStopLoad->setObjectName(QStringLiteral("btStopLoad"));
    sourceRow->addWidget(edURLs, 1);
    sourceRow->addWidget(btLoadFromURL);
    sourceRow->addWidget(cbRender);
    otherSources->addWidget(btLoadFromRun);
    otherSources->addWidget(btLoadFromFile);
    otherSources->addWidget(btStopLoad);
    otherSources->addStretch(1);
    layout->addWidget(gbSource);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("FSplitter"));
    // No pane can be dragged down to zero height.
    FSplitter->setChildrenCollapsible(false);
    gbHTML = new QGroupBox(FSplitter);
    gbHTML->setObjectName(QStringLiteral("gbHTML"));
    gbHTML->setMinimumHeight(6 * metrics.height());
    auto* htmlLayout = new QVBoxLayout(gbHTML);
    edHTML = NewTextView(gbHTML, "edHTML");
    auto* lexer = new QsciLexerHTML(edHTML);
    lexer->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lexer->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edHTML->setLexer(lexer);
    htmlLayout->addWidget(edHTML);

    gbRule = new QGroupBox(FSplitter);
    gbRule->setObjectName(QStringLiteral("gbRule"));
    auto* ruleRow = new QHBoxLayout(gbRule);
    edQuery = new QPlainTextEdit(gbRule);
    edQuery->setObjectName(QStringLiteral("edQuery"));
    edQuery->setMinimumSize(16 * em, 3 * metrics.lineSpacing());
    // as high as the choices beside it, not the editor's own large default
    edQuery->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    edQuery->setTabChangesFocus(true);
    ruleRow->addWidget(edQuery, 1);

    gbQueryType = new QGroupBox(gbRule);
    gbQueryType->setObjectName(QStringLiteral("gbQueryType"));
    // two columns of choices keep the rule's pane low, leaving the height to the page and the result
    auto* typeLayout = new QGridLayout(gbQueryType);
    // Button ids 0 to 4 follow the order XPath, XQuery, CSSPath, RegEx, template. checkedId
    // returns one of them as the query type.
    FTypeButtons = new QButtonGroup(this);
    rbXPath = NewRadio(gbQueryType, "rbXPath");
    rbXQuery = NewRadio(gbQueryType, "rbXQuery");
    rbCSSPath = NewRadio(gbQueryType, "rbCSSPath");
    rbRegEx = NewRadio(gbQueryType, "rbRegEx");
    rbHTMLTemplate = NewRadio(gbQueryType, "rbHTMLTemplate");
    int id = 0;
    for (QRadioButton* button : {rbXPath, rbXQuery, rbCSSPath, rbRegEx, rbHTMLTemplate}) {
        // The buttons are placed two per row: id / 2 gives the row and id % 2 the column, so id 4
        // lands in row 2, column 0, and the attribute row goes below at row 3.
        typeLayout->addWidget(button, id / 2, id % 2);
        FTypeButtons->addButton(button, id++);  // the id is the query type
    }
    auto* attrRow = new QHBoxLayout;
    lbAttribute = new QLabel(gbQueryType);
    edAttribute = new QLineEdit(gbQueryType);
    edAttribute->setObjectName(QStringLiteral("edAttribute"));
    lbAttribute->setBuddy(edAttribute);
    attrRow->addWidget(lbAttribute);
    attrRow->addWidget(edAttribute);
    typeLayout->addLayout(attrRow, 3, 0, 1, 2);
    ruleRow->addWidget(gbQueryType);

    gbExtract = new QGroupBox(gbRule);
    gbExtract->setObjectName(QStringLiteral("gbExtract"));
    auto* extractLayout = new QGridLayout(gbExtract);
    rgText = NewRadio(gbExtract, "rgText");
    rgOuterHTML = NewRadio(gbExtract, "rgOuterHTML");
    rgInnerHTML = NewRadio(gbExtract, "rgInnerHTML");
    rgAnyPart = NewRadio(gbExtract, "rgAnyPart");
    int place = 0;
    for (QRadioButton* button : {rgText, rgOuterHTML, rgInnerHTML, rgAnyPart})
        extractLayout->addWidget(button, place++, 0);
    ruleRow->addWidget(gbExtract);

    auto* runColumn = new QVBoxLayout;
    cbChkUnique = new QCheckBox(gbRule);
    cbChkUnique->setObjectName(QStringLiteral("cbChkUnique"));
    btDoQuery = new QPushButton(gbRule);
    btDoQuery->setObjectName(QStringLiteral("btDoQuery"));
    btStopQuery = new QPushButton(gbRule);
    btStopQuery->setObjectName(QStringLiteral("btStopQuery"));
    btUseInRule = new QPushButton(gbRule);
    btUseInRule->setObjectName(QStringLiteral("btUseInRule"));
    runColumn->addWidget(cbChkUnique);
    runColumn->addStretch(1);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(btDoQuery);
    runRow->addWidget(btStopQuery);
    runRow->addStretch(1);
    runColumn->addLayout(runRow);
    runColumn->addWidget(btUseInRule, 0, Qt::AlignLeft);
    ruleRow->addLayout(runColumn);

    gbResult = new QGroupBox(FSplitter);
    gbResult->setObjectName(QStringLiteral("gbResult"));
    gbResult->setMinimumHeight(6 * metrics.height());
    auto* resultLayout = new QVBoxLayout(gbResult);
    lbValueCount = new QLabel(gbResult);
    lbValueCount->setObjectName(QStringLiteral("lbValueCount"));
    resultLayout->addWidget(lbValueCount);
    edResult = NewTextView(gbResult, "edResult");
    edResult->setReadOnly(true);
    resultLayout->addWidget(edResult, 1);

    FSplitter->addWidget(gbHTML);
    FSplitter->addWidget(gbRule);
    FSplitter->addWidget(gbResult);
    // The page and result panes share any extra height, while the rule pane keeps its own size.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setStretchFactor(2, 1);
    layout->addWidget(FSplitter, 1);
    // The palette is applied only after both views and the HTML lexer exist, since ApplyPalette
    // colours the lexer too.
    ApplyPalette();

    connect(edURLs, &QComboBox::editTextChanged, this, [this] { edURLsChange(); });
    connect(FTypeButtons, &QButtonGroup::idClicked, this, [this] { rbXPathClick(); });
    connect(btLoadFromURL, &QPushButton::clicked, this, [this] { btLoadFromURLClick(); });
    connect(btLoadFromRun, &QPushButton::clicked, this, [this] { btLoadFromRunClick(); });
    connect(btLoadFromFile, &QPushButton::clicked, this, [this] { btLoadFromFileClick(); });
    connect(btDoQuery, &QPushButton::clicked, this, [this] { btDoQueryClick(); });
    connect(btStopLoad, &QPushButton::clicked, this, [this] { btStopClick(); });
    connect(btStopQuery, &QPushButton::clicked, this, [this] { btStopClick(); });
    connect(btUseInRule, &QPushButton::clicked, this, [this] { btUseInRuleClick(); });
    // the stop buttons keep the arrow while the window shows that it is busy
    btStopLoad->setCursor(Qt::ArrowCursor);
    btStopQuery->setCursor(Qt::ArrowCursor);

    setTabOrder(edURLs, btLoadFromURL);
    setTabOrder(btLoadFromURL, btLoadFromRun);
    setTabOrder(btLoadFromRun, btLoadFromFile);
    setTabOrder(btLoadFromFile, btStopLoad);
    setTabOrder(btStopLoad, edHTML);
    setTabOrder(edHTML, edQuery);
    setTabOrder(edQuery, rbXPath);
    setTabOrder(rbXPath, edAttribute);
    setTabOrder(edAttribute, rgText);
    setTabOrder(rgText, cbChkUnique);
    setTabOrder(cbChkUnique, btDoQuery);
    setTabOrder(btDoQuery, btStopQuery);
    setTabOrder(btStopQuery, btUseInRule);
    setTabOrder(btUseInRule, edResult);
    // The initial idle state sets the enabled state of every button.
    SetBusy(bsIdle);
}

// The views draw their own background: take it from the palette, so a dark
// theme gives dark panes with light text.
void TfmReqTest::ApplyPalette()
{
    const QPalette colours = palette();
    for (QsciScintilla* view : {edHTML, edResult}) {
        // The read-only result pane takes window colours, while the editable page pane takes the
        // base colours of input fields.
        const bool readOnly = view == edResult;
        const QColor paper = colours.color(readOnly ? QPalette::Window : QPalette::Base);
        const QColor text = colours.color(readOnly ? QPalette::WindowText : QPalette::Text);
        view->setPaper(paper);
        view->setColor(text);
        view->setMarginsBackgroundColor(colours.color(QPalette::Window));
        view->setMarginsForegroundColor(colours.color(QPalette::WindowText));
        view->setCaretForegroundColor(text);
        if (QsciLexer* lexer = view->lexer()) {
            lexer->setDefaultPaper(paper);
            lexer->setPaper(paper);
            lexer->setDefaultColor(text);
            // Only the editable view's lexer also gets the text colour for its default style.
            if (!readOnly)
                lexer->setColor(text, QsciLexerHTML::Default);
        }
    }
}

void TfmReqTest::RetranslateUi()
{
    setWindowTitle(Tr("Тестирование правил извлечения данных"));
    gbSource->setTitle(Tr(" Источник "));
    edURLs->setAccessibleName(Tr("URL"));
    btLoadFromURL->setText(Tr("Загрузить по URL"));
    btLoadFromRun->setText(Tr("Загрузить из проверки"));
    btLoadFromRun->setToolTip(Tr("Страница этого URL, сохранённая последней проверкой, без запроса"));
    btLoadFromFile->setText(Tr("Загрузить из файла..."));
    cbRender->setText(Tr("Выполнять JavaScript"));
    cbRender->setToolTip(Tr("Загрузить страницу в браузере и выполнить ее скрипты, как при проверке с JavaScript"));
    btStopLoad->setText(Tr("Стоп"));
    btStopLoad->setAccessibleName(Tr("Остановить загрузку"));
    gbHTML->setTitle(Tr(" HTML "));
    edHTML->setAccessibleName(Tr(" HTML ").trimmed());
    gbRule->setTitle(Tr(" Правило "));
    edQuery->setAccessibleName(Tr(" Правило ").trimmed());
    gbQueryType->setTitle(Tr(" Тип правила "));
    rbXPath->setText(QStringLiteral("XPath"));
    rbXQuery->setText(QStringLiteral("XQuery"));
    rbCSSPath->setText(QStringLiteral("CSSPath"));
    rbRegEx->setText(QStringLiteral("RegEx"));
    rbHTMLTemplate->setText(QStringLiteral("HTML template"));
    lbAttribute->setText(Tr("Атрибут:"));
    gbExtract->setTitle(Tr(" Извлечь "));
    rgText->setText(ExtractTypeLabel(etTextContent));
    rgOuterHTML->setText(ExtractTypeLabel(etOuterHTML));
    rgInnerHTML->setText(ExtractTypeLabel(etInnerHTML));
    rgAnyPart->setText(ExtractTypeLabel(etAnyPart));
    cbChkUnique->setText(Tr("Отбрасывать повторения в результате"));
    btDoQuery->setText(Tr("Выполнить"));
    btStopQuery->setText(Tr("Стоп"));
    btStopQuery->setAccessibleName(Tr("Остановить выполнение"));
    btUseInRule->setText(Tr("Использовать в правиле"));
    // The value-count label is rebuilt so it follows the new language.
    ShowValueCount(FValueCount);
    gbResult->setTitle(Tr(" Результат "));
    edResult->setAccessibleName(Tr(" Результат ").trimmed());
}

void TfmReqTest::changeEvent(QEvent* aEvent)
{
    // A language switch, such as one caused by installing a translator, retranslates the window. A
    // palette change recolours the two views.
    if (aEvent->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (aEvent->type() == QEvent::PaletteChange)
        ApplyPalette();
    QDialog::changeEvent(aEvent);
}

void TfmReqTest::ShowValueCount(int aCount)
{
    FValueCount = aCount;
    // A negative count empties the label.
    lbValueCount->setText(aCount < 0 ? QString() : FormatText(Tr("Значений: %d"), {aCount}));
}

void TfmReqTest::Prepare(const TScrapRule* aRule, TUseInRule aUseInRule)
{
    // Without a rule there is no use-in-rule callback, so btUseInRule stays disabled.
    FUseInRule = aRule ? std::move(aUseInRule) : TUseInRule();
    // Reapplying the current state updates btUseInRule for the new callback.
    SetBusy(FBusy);
    RetranslateUi();
    if (aRule) {
        edQuery->setPlainText(aRule->Query);
        edAttribute->setText(aRule->Attribute);
        // A query type past qtTemplate has no button, so the previous choice stays checked.
        if (aRule->QueryType <= qtTemplate)
            FTypeButtons->button(int(aRule->QueryType))->setChecked(true);
        switch (aRule->ExtractType) {
        case etTextContent:
        // etUnknown is shown as text content.
        case etUnknown: rgText->setChecked(true); break;
        case etOuterHTML: rgOuterHTML->setChecked(true); break;
        case etInnerHTML: rgInnerHTML->setChecked(true); break;
        default: rgAnyPart->setChecked(true); break;
        }
    } else {
        rbXPath->setChecked(true);  // the query and the attribute stay from the last time
    }
    rbXPathClick();

    // The text is copied because clear and addItems change the edit text, and edURLsChange then
    // overwrites FRememberedURL.
    const QString remembered = FRememberedURL;
    edURLs->clear();
    if (FLinks.UrlListAddresses)
        edURLs->addItems(FLinks.UrlListAddresses());
    edURLs->setEditText(remembered);
    edURLsChange();
}

void TfmReqTest::Open()
{
    // Until a size has been stored by done, the window opens maximised.
    if (FLastSize.Known) {
        resize(FLastSize.Width, FLastSize.Height);
        setWindowState(FLastSize.Maximized ? windowState() | Qt::WindowMaximized
                                           : windowState() & ~Qt::WindowMaximized);
    } else {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    exec();
}

void TfmReqTest::done(int aResult)
{
    const bool maximized = isMaximized();
    // The normal, unmaximised size is stored even while maximised, so the next opening restores
    // both the size and the maximised state.
    const QSize normal = maximized ? normalGeometry().size() : size();
    if (normal.isValid())
        FLastSize = TWindowSize{true, normal.width(), normal.height(), maximized};
    QDialog::done(aResult);
}

void TfmReqTest::reject()
{
    // what runs is stopped; its answer, when it comes, is dropped
    if (Busy())
        btStopClick();
    QDialog::reject();
}

void TfmReqTest::edURLsChange()
{
    // FRememberedURL also keeps the address for the next Prepare.
    FRememberedURL = edURLs->currentText();
    btLoadFromURL->setEnabled(!FRememberedURL.isEmpty() && !Busy());
    // Loading from the run also needs a pages file from PagesRunFile.
    btLoadFromRun->setEnabled(!FRememberedURL.isEmpty() && !Busy() && FLinks.PagesRunFile
                              && !FLinks.PagesRunFile().isEmpty());
}

int TfmReqTest::SelectedQueryType() const
{
    return FTypeButtons->checkedId();
}

TScrapExtractType TfmReqTest::SelectedExtract() const
{
    const std::pair<QRadioButton*, TScrapExtractType> order[] = {
        {rgText, etTextContent}, {rgOuterHTML, etOuterHTML}, {rgInnerHTML, etInnerHTML}, {rgAnyPart, etAnyPart}};
    // A checked button that is disabled does not count; with none enabled and checked, the result
    // is etUnknown.
    for (const auto& [button, type] : order)
        if (button->isEnabled() && button->isChecked())
            return type;
    return etUnknown;
}

void TfmReqTest::rbXPathClick()
{
    const int type = SelectedQueryType();
    const TTesterExtractChoice choice = TesterExtractChoice(type);
    // Only CSSPath queries take an attribute.
    edAttribute->setEnabled(type == qtCssPath);
    lbAttribute->setEnabled(type == qtCssPath);
    rgText->setEnabled(choice.TextModesEnabled);
    rgOuterHTML->setEnabled(choice.TextModesEnabled);
    rgInnerHTML->setEnabled(choice.TextModesEnabled);
    rgAnyPart->setEnabled(choice.AnyPartEnabled);
    // the choice moves only when the checked button has just been disabled
    QRadioButton* const buttons[] = {rgText, rgOuterHTML, rgInnerHTML, rgAnyPart};
    TScrapExtractType checked = etUnknown;
    // The array position is used as the extract type, so the buttons are listed in the enum's
    // order; the last checked one wins.
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->isChecked())
            checked = TScrapExtractType(i);
    const TScrapExtractType next = TesterExtractAfterTypeChange(choice, checked);
    // A value past etAnyPart has no button and changes nothing.
    if (next != checked && next <= etAnyPart)
        buttons[next]->setChecked(true);
}

void TfmReqTest::btLoadFromFileClick()
{
    TFileDialogRequest request;
    request.Title = Tr("Укажите HTML файл ");
    // QtFilter turns this into a single filter, "name (*.htm*)".
    request.Filter = Tr("Файлы HTML") + QStringLiteral("|*.htm*");
    request.InitialDir = FLinks.ExeDir;
    const QString fileName = FLinks.Dialogs.OpenFileName(request);
    if (fileName.isEmpty())
        return;
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile()) {
        FLinks.Dialogs.ShowWarning(Tr("Укажите полный путь к существующему файлу HTML"));
        return;
    }
    // The size is checked before opening, and the message shows the limit in MiB.
    if (info.size() > kMaxHtmlFileBytes) {
        FLinks.Dialogs.ShowWarning(FormatText(Tr("Файл больше %d МБ, он не будет загружен: %s"),
                                              {int(kMaxHtmlFileBytes / (1024 * 1024)), fileName}));
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        FLinks.Dialogs.ShowWarning(FormatText(Tr("Не удалось прочитать файл: %s"), {fileName}));
        return;
    }
    // DecodeHtmlFile receives the system's default code page together with the raw bytes.
    edHTML->setText(DecodeHtmlFile(file.readAll(), TCodePage::SystemDefault()));
}

// --- work beside the window ---

void TfmReqTest::SetBusy(TBusyState aState)
{
    FBusy = aState;
    const bool idle = aState == bsIdle;
    edURLs->setEnabled(idle);
    btLoadFromFile->setEnabled(idle);
    btDoQuery->setEnabled(idle);
    // Use-in-rule needs both the idle state and a callback set by Prepare.
    btUseInRule->setEnabled(idle && FUseInRule);
    btStopLoad->setEnabled(aState == bsLoading);
    btStopQuery->setEnabled(aState == bsChecking || aState == bsRunning);
    // edURLsChange reads Busy, so the two load buttons follow the new state.
    edURLsChange();
    if (idle)
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);  // busy, and still taking clicks
}

template <class TResult>
void TfmReqTest::StartWork(std::function<TResult()> aWork, std::function<void(const TResult&)> aDone)
{
    // Clearing the flag keeps an earlier Stop from cancelling the new job.
    FCancel = false;
    FWorker = std::thread([this, work = std::move(aWork), done = std::move(aDone)] {
        // The work runs on the worker thread, and its result is moved into the task posted to the
        // window thread.
        TResult result = work();
        // the answer goes to the window thread; freeing the window drops it
        FAnswers.Post([this, done, result = std::move(result)] {
            // EndWork runs before done, so the window is already idle when the handler runs or
            // shows a warning.
            EndWork();
            done(result);
        });
    });
}

void TfmReqTest::EndWork()
{
    // The join returns almost at once, because the thread has nothing left to do after posting.
    if (FWorker.joinable())
        FWorker.join();  // it has posted its answer: only its return is left
    SetBusy(bsIdle);
}

void TfmReqTest::btStopClick()
{
    // A check runs on the check queue's thread, not in FWorker. Forgetting the client drops its
    // answer, and the window is idle at once.
    if (FBusy == bsChecking) {
        FChecks->Forget(FCheckClient);
        SetBusy(bsIdle);
    } else if (FBusy != bsIdle) {
        // The busy state stays until the posted answer arrives; the stop buttons are disabled so
        // Stop is not pressed twice.
        FCancel = true;  // the download or the helper ends within moments
        btStopLoad->setEnabled(false);
        btStopQuery->setEnabled(false);
    }
}

void TfmReqTest::btLoadFromURLClick()
{
    const QString url = edURLs->currentText();
    if (url.isEmpty() || Busy())
        return;
    // The fetch options from the links are used, or defaults; the user agent and the render choice
    // are always set here.
    TTesterFetch fetch = FLinks.FetchOptions ? FLinks.FetchOptions() : TTesterFetch();
    fetch.UserAgent = FLinks.UserAgentText ? FLinks.UserAgentText() : QString();
    fetch.Render = cbRender->isChecked();
    SetBusy(bsLoading);
    // The download receives FCancel's address, so Stop can end it.
    StartWork<TTesterDownload>([this, url, fetch] { return DownloadTesterPage(url, fetch, &FCancel); },
                               [this](const TTesterDownload& aDownload) { LoadDone(aDownload); });
}

// The page as the grid's run kept it: read and decoded on the worker thread (a
// page may be large), shown like a download.
void TfmReqTest::btLoadFromRunClick()
{
    const QString url = edURLs->currentText();
    const QString runFile = FLinks.PagesRunFile ? FLinks.PagesRunFile() : QString();
    if (url.isEmpty() || runFile.isEmpty() || Busy())
        return;
    SetBusy(bsLoading);
    // This work captures only copies, not the window, and reads the page for the address from the
    // run file.
    StartWork<TTesterDownload>([url, runFile] { return LoadTesterPageFromRun(runFile, url); },
                               [this](const TTesterDownload& aDownload) { LoadDone(aDownload); });
}

void TfmReqTest::LoadDone(const TTesterDownload& aDownload)
{
    // The result of a stopped load is discarded without a message.
    if (FCancel)
        return;  // stopped by the user: nothing to report
    if (!aDownload.Ok) {
        FLinks.Dialogs.ShowWarning(aDownload.Warning);
        return;
    }
    edHTML->setText(aDownload.Text);
}

TTesterQuery TfmReqTest::CurrentQuery() const
{
    TTesterQuery query;
    query.Html = edHTML->text();
    query.Query = edQuery->toPlainText();
    query.Attribute = edAttribute->text();
    const int type = SelectedQueryType();
    // Any id outside qtXPath to qtRegEx, including the -1 that checkedId returns when nothing is
    // checked, is taken as qtTemplate.
    query.QueryType = type >= qtXPath && type <= qtRegEx ? TScrapQueryType(type) : qtTemplate;
    query.ExtractType = SelectedExtract();
    query.ChkUnique = cbChkUnique->isChecked();
    return query;
}

void TfmReqTest::ShowWarning(const TTesterOutcome& aOutcome)
{
    // A non-empty reason is added on a line of its own below the warning.
    FLinks.Dialogs.ShowWarning(aOutcome.Reason.isEmpty() ? aOutcome.Warning
                                                         : aOutcome.Warning + u'\n' + aOutcome.Reason);
    if (aOutcome.FocusQuery)
        edQuery->setFocus();
}

void TfmReqTest::btDoQueryClick()
{
    if (Busy())
        return;
    const TTesterQuery query = CurrentQuery();
    // A precheck warning stops the run before the check queue is used.
    const TTesterOutcome precheck = TesterPrecheck(query);
    if (!precheck.Warning.isEmpty()) {
        ShowWarning(precheck);
        return;
    }
    // the check may start a script engine: it runs on the query-check thread
    SetBusy(bsChecking);
    // Check either answers at once in the returned optional or later through the callback, after
    // waiting up to kCheckWaitMs. Both paths end in QueryChecked with the query as it was at the
    // click.
    const std::optional<TRuleValidity> validity =
        FChecks->Check(FCheckClient, query.Query, query.QueryType, kCheckWaitMs, this,
                       [this, query](const TRuleValidity& aValidity) { QueryChecked(query, aValidity); });
    if (validity)
        QueryChecked(query, *validity);
}

void TfmReqTest::QueryChecked(const TTesterQuery& aQuery, const TRuleValidity& aValidity)
{
    // An answer that arrives after Stop, or after the state has left checking, is ignored.
    if (FBusy != bsChecking)
        return;
    const TTesterOutcome outcome = TesterValidityOutcome(aQuery, aValidity);
    if (!outcome.Warning.isEmpty()) {
        SetBusy(bsIdle);
        ShowWarning(outcome);
        return;
    }
    SetBusy(bsRunning);
    // The analysis shares FCancel's address, so Stop can end it.
    StartWork<TTesterOutcome>([this, aQuery] { return RunTesterAnalysis(aQuery, &FCancel); },
                              [this](const TTesterOutcome& aOutcome) { RunDone(aOutcome); });
}

void TfmReqTest::RunDone(const TTesterOutcome& aOutcome)
{
    // A stopped analysis leaves the previous result and count as they were.
    if (aOutcome.Cancelled || FCancel)
        return;  // stopped: the last result stays
    // The result pane and the count change only when the outcome reports a changed result.
    if (aOutcome.ResultChanged) {
        edResult->setText(aOutcome.Result);
        ShowValueCount(aOutcome.ValueCount);
    }
}

void TfmReqTest::btUseInRuleClick()
{
    // The callback needs an idle window and is not called while work runs.
    if (!FUseInRule || Busy())
        return;
    FUseInRule(CurrentQuery());
}
