/*
 * Builds the options page and makes it the place the rest of the window reads option values from.
 * The constructor puts the main option group from BuildOptionsGroup, the fetch, render and proxy
 * groups and the About panel into one scroll area. Every change handler sets its option's mark in
 * FMarks, and so do the callbacks handed to the sub-groups; Values and Marks then hold what close
 * needs. At start-up, LoadSettings, FillLanguages and FillUserAgents put the stored values into
 * the controls; after that, RunSettings and Values read the controls as they stand. The User-Agent
 * list and its text field share FCustomFieldEnabled and FCustomUserAgent, which edUserAgentChange
 * and the two text handlers keep in step.
 */
#include "OptionsPage.h"

#include "FetchOptionsGroup.h"
#include "RenderOptionsGroup.h"
#include "NamedLabel.h"
#include "ProxyGroup.h"
#include "RangeSpinBox.h"
#include "core/Translate.h"
#include "settings/OptionTables.h"

#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A check box whose caption stands in a label to its left: the label names it.
QCheckBox* LabelledCheckBox(const char* aName, const char* aCaption, QWidget* aParent)
{
    // The box itself has no text. Its accessible name carries the caption, while the visible
    // caption is the buddy label placed in the grid column to its left.
    auto* box = new QCheckBox(aParent);
    box->setObjectName(QString::fromLatin1(aName));
    box->setAccessibleName(QString::fromUtf8(aCaption));
    return box;
}

}  // namespace

// FProxyTestURL starts at DefaultProxyTestURL until LoadSettings replaces it. The proxy group
// reads it through a lambda each time a check starts, so a later LoadSettings still reaches the
// check.
TOptionsPage::TOptionsPage(TProxies& aProxies, IDialogs& aDialogs, TProxyCommands::TLogFn aLog,
                           TAboutPanel::TOpenUrlFn aOpenUrl, TTextFn aUserAgentOfLatestRun,
                           const QString& aExeDir, QWidget* aParent)
    : QWidget(aParent), FProxyTestURL(QString::fromLatin1(DefaultProxyTestURL))
{
    setObjectName(QStringLiteral("tsOptions"));
    gbOptions = BuildOptionsGroup();
    // Both sub-groups report their own control changes through this callback, which sets the
    // option's mark here, so FMarks also covers controls this page does not own.
    FFetchGroup = new TFetchOptionsGroup(aDialogs, [this](TOption aOption) { FMarks.Set(aOption); }, aExeDir, this);
    FRenderGroup = new TRenderOptionsGroup([this](TOption aOption) { FMarks.Set(aOption); }, this);
    FProxyGroup = new TProxyGroup(aProxies, aDialogs, std::move(aLog),
                                  [this] { return FProxyTestURL; }, std::move(aUserAgentOfLatestRun),
                                  aExeDir, this);
    // The check box is created by the proxy group, but its changed mark belongs to this page's
    // FMarks.
    connect(FProxyGroup->cbUseProxies, &QCheckBox::toggled, this,
            [this] { FMarks.Set(TOption::UseProxies); });  // cbUseProxiesClick
    // The panel asks for the language through a lambda, so it gets the code of the row selected at
    // the moment of asking, not the one at construction.
    FAbout = new TAboutPanel(std::move(aOpenUrl), [this] { return LanguageCode(); }, this);

    // Below the page's least size (a small screen, a large font) the page
    // scrolls as a whole instead of squeezing its controls over each other.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pnOptions"));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(gbOptions);
    layout->addWidget(FFetchGroup);
    layout->addWidget(FRenderGroup);
    // Stretch factor 1 gives the proxy group, with its list, any spare height of the page.
    layout->addWidget(FProxyGroup, 1);
    layout->addWidget(FAbout);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbOptions"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's size, so scroll bars appear only when the viewport is
    // smaller than the content's least size.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// Creates the controls of gbOptions, lays them out and connects their handlers. It runs in the
// constructor before any other member uses these pointers.
QGroupBox* TOptionsPage::BuildOptionsGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" Настройки "), this);
    group->setObjectName(QStringLiteral("gbOptions"));

    cbAppLang = new QComboBox(group);
    cbAppLang->setObjectName(QStringLiteral("cbAppLang"));
    // A default TRunSettings supplies the spin boxes' starting values, so the page and a run start
    // from the same numbers until LoadSettings replaces them.
    const TRunSettings defaults;
    edMaxTreads = new TRangeSpinBox(ThreadLimitMin, ThreadLimitMax, 1, group);
    edMaxTreads->setObjectName(QStringLiteral("edMaxTreads"));
    edMaxTreads->setValue(defaults.MaxThreads);
    edPreDelay = new TRangeSpinBox(RequestDelayMin, RequestDelayMax, RequestDelayStep, group);
    edPreDelay->setObjectName(QStringLiteral("edPreDelay"));
    edPreDelay->setValue(defaults.RequestDelay);
    cbImpNoClearURLs = LabelledCheckBox("cbImpNoClearURLs", "Не очищать URL при импорте:", group);
    cbClearURLWOResult =
        LabelledCheckBox("cbClearURLWOResult", "Скрывать URL c пустыми результатами:", group);
    cbUniqueResult = LabelledCheckBox("cbUniqueResult", "Отбрасывать повторения в результате:", group);
    // These two boxes start checked; LoadSettings then sets them from the stored values.
    cbUniqueResult->setChecked(true);
    cbKeepPages = LabelledCheckBox("cbKeepPages", "Хранить загруженные страницы:", group);
    cbKeepPages->setChecked(true);
    edUserAgent = new QComboBox(group);
    edUserAgent->setObjectName(QStringLiteral("edUserAgent"));
    edUserAgent->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    edUserAgentText = new QLineEdit(group);
    edUserAgentText->setObjectName(QStringLiteral("edUserAgentText"));
    edUserAgentText->setAccessibleName(QStringLiteral("Текст User-Agent"));
    // What the settings file gives back of a longer text.
    edUserAgentText->setMaxLength(2047);
    // The field starts disabled; only edUserAgentChange enables it, when the custom row is chosen.
    edUserAgentText->setEnabled(false);

    auto* grid = new QGridLayout(group);
    int row = 0;
    // Puts a label in aColumn and its field, left-aligned, in aColumn + 1. The left pair uses
    // columns 0 and 1, the right pair columns 3 and 4, and column 2 is the gap between them.
    const auto addRow = [&](int aColumn, int aRow, QLabel* aLabel, QWidget* aField) {
        grid->addWidget(aLabel, aRow, aColumn);
        grid->addWidget(aField, aRow, aColumn + 1, Qt::AlignLeft);
    };
    addRow(0, row, BuddyLabel("lbAppLang", "Язык программы:", cbAppLang, group), cbAppLang);
    // Only the right-hand call advances row, so each pair of calls fills one grid row. Language
    // and import share row 0, threads and hiding share row 1, and delay and unique results share
    // row 2.
    addRow(3, row++, BuddyLabel("lbImpNoClearURLs", "Не очищать URL при импорте:", cbImpNoClearURLs, group),
           cbImpNoClearURLs);
    addRow(0, row, BuddyLabel("lbMaxTreads", "Количество потоков:", edMaxTreads, group), edMaxTreads);
    addRow(3, row++,
           BuddyLabel("lbClearURLWOResult", "Скрывать URL c пустыми результатами:", cbClearURLWOResult, group),
           cbClearURLWOResult);
    addRow(0, row, BuddyLabel("lbPreDelay", "Задержка между запросами, мс:", edPreDelay, group), edPreDelay);
    addRow(3, row++,
           BuddyLabel("lbUniqueResult", "Отбрасывать повторения в результате:", cbUniqueResult, group),
           cbUniqueResult);
    // The keep-pages row has only a right-hand pair (row 3), so the User-Agent line lands on row
    // 4.
    addRow(3, row++, BuddyLabel("lbKeepPages", "Хранить загруженные страницы:", cbKeepPages, group), cbKeepPages);
    grid->addWidget(BuddyLabel("lbUserAgent", "User-Agent:", edUserAgent, group), row, 0);
    auto* userAgentRow = new QHBoxLayout;
    userAgentRow->addWidget(edUserAgent);
    userAgentRow->addWidget(edUserAgentText, 1);
    // The list and its text field share one cell that spans columns 1 to 4, with the text field
    // taking the extra width.
    grid->addLayout(userAgentRow, row, 1, 1, 4);
    // Columns 2 and 4 absorb the spare width, so the fields keep their natural width and the
    // right-hand pairs stay clear of the left ones by at least 30 pixels.
    grid->setColumnMinimumWidth(2, 30);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);

    // Change handlers: each sets its control's changed mark.
    connect(edMaxTreads, &QSpinBox::valueChanged, this, [this] { FMarks.Set(TOption::MaxThreads); });
    connect(edPreDelay, &QSpinBox::valueChanged, this, [this] { FMarks.Set(TOption::PreDelay); });
    connect(cbImpNoClearURLs, &QCheckBox::toggled, this, [this] { FMarks.Set(TOption::ImportNoClear); });
    connect(cbClearURLWOResult, &QCheckBox::toggled, this,
            [this] { FMarks.Set(TOption::ClearWithoutResult); });
    connect(cbUniqueResult, &QCheckBox::toggled, this, [this] { FMarks.Set(TOption::UniqueResults); });
    connect(cbKeepPages, &QCheckBox::toggled, this, [this] { FMarks.Set(TOption::KeepPages); });
    // The two lists react to the user's choice only.
    connect(edUserAgent, &QComboBox::activated, this, [this] { edUserAgentChange(); });
    connect(cbAppLang, &QComboBox::activated, this, [this](int aRow) { emit languageChosen(aRow); });
    // textChanged also fires when edUserAgentChange itself sets the text; edUserAgentTextChange
    // tells the two cases apart by FCustomFieldEnabled.
    connect(edUserAgentText, &QLineEdit::textChanged, this, [this] { edUserAgentTextChange(); });
    // editingFinished comes when the user presses Enter or focus leaves the field.
    connect(edUserAgentText, &QLineEdit::editingFinished, this, [this] { edUserAgentTextExit(); });
    // Sets the range tool tips once here; changeEvent sets them again after each language change.
    SetDelayHints();

    // The tab order runs down the left column, then down the right column, then to the User-Agent
    // list and its text field.
    setTabOrder(cbAppLang, edMaxTreads);
    setTabOrder(edMaxTreads, edPreDelay);
    setTabOrder(edPreDelay, cbImpNoClearURLs);
    setTabOrder(cbImpNoClearURLs, cbClearURLWOResult);
    setTabOrder(cbClearURLWOResult, cbUniqueResult);
    setTabOrder(cbUniqueResult, cbKeepPages);
    setTabOrder(cbKeepPages, edUserAgent);
    setTabOrder(edUserAgent, edUserAgentText);
    return group;
}

// FCustomUserAgent must be set before FillUserAgents runs, because edUserAgentChange shows it when
// the stored row is the custom one. The setValue and setChecked calls go through the connected
// change handlers.
void TOptionsPage::LoadSettings(const TStoredSettings& s)
{
    edMaxTreads->setValue(s.MaxThreads);
    edPreDelay->setValue(s.ReqPreDelay);
    cbImpNoClearURLs->setChecked(s.ImportNoClear);
    FCustomUserAgent = s.CustomUserAgent;
    cbClearURLWOResult->setChecked(s.ClearWithoutResult);
    // The proxy-test URL has no control on this page, so it is stored in the field alone.
    FProxyTestURL = s.ProxyTestURL;
    FProxyGroup->cbUseProxies->setChecked(s.UseProxies);
    cbUniqueResult->setChecked(s.UniqueResults);
    cbKeepPages->setChecked(s.KeepPages);
    FFetchGroup->LoadSettings(s);
    FRenderGroup->LoadSettings(s);
}

// Rebuilds the list and selects aRow. Neither addItem nor setCurrentIndex emits activated, so
// languageChosen stays silent.
void TOptionsPage::FillLanguages(int aRow)
{
    cbAppLang->clear();
    for (int row = 0; row < LanguageRowCount; ++row)
        cbAppLang->addItem(QString::fromUtf8(::LanguageRow(row).displayName));
    cbAppLang->setCurrentIndex(aRow);
}

void TOptionsPage::FillUserAgents(int aStoredRow)
{
    edUserAgent->clear();
    for (int row = 0; row < UserAgentRowCount; ++row)
        edUserAgent->addItem(QString::fromUtf8(UserAgentRow(row).displayName));
    // Any stored row outside 0..UserAgentRowCount-1, such as -1, leaves no row selected, and
    // edUserAgentChange then empties the field.
    edUserAgent->setCurrentIndex(aStoredRow >= 0 && aStoredRow < UserAgentRowCount ? aStoredRow : -1);
    // Called directly because setCurrentIndex does not emit activated. It also sets the UserAgent
    // mark.
    edUserAgentChange();
}

int TOptionsPage::LanguageRow() const
{
    return cbAppLang->currentIndex();
}

QString TOptionsPage::LanguageCode() const
{
    const int row = cbAppLang->currentIndex();
    // With no selection the index is -1, and that, like any row past the table, gives an empty
    // code.
    return row >= 0 && row < LanguageRowCount ? QString::fromLatin1(::LanguageRow(row).code) : QString();
}

void TOptionsPage::edUserAgentChange()
{
    FMarks.Set(TOption::UserAgent);
    const int row = edUserAgent->currentIndex();
    const bool custom = row == CustomUserAgentRow;
    // The flag is updated before setText below, so the textChanged handler already sees the new
    // row's state. On any non-custom row it ignores the text, and FCustomUserAgent survives the
    // switch.
    FCustomFieldEnabled = custom;
    edUserAgentText->setEnabled(custom);
    // Three cases. With no row the field is empty. The custom row shows the saved custom text. Any
    // other row, and the custom row with no saved text, shows the row's own User-Agent; on the
    // custom row that is DefaultCustomUserAgent.
    if (row < 0)
        edUserAgentText->setText(QString());
    else if (custom && !FCustomUserAgent.isEmpty())
        edUserAgentText->setText(FCustomUserAgent);
    else
        edUserAgentText->setText(QString::fromUtf8(UserAgentRow(row).userAgent));
    ColourUserAgentField();
}

// The custom field looks like an input when it is one, and like the page
// behind it when it only shows the chosen row's text; both colours come from
// the theme, so a dark one stays readable.
void TOptionsPage::ColourUserAgentField()
{
    // Starts from the page's current palette, so a theme change reaches the field through
    // changeEvent. On the custom row the palette is left unchanged, and the enabled field uses the
    // normal input colours.
    QPalette palette = this->palette();
    if (!FCustomFieldEnabled) {
        palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Window));
        palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::WindowText));
    }
    // The palette is set on the child field, so the page does not receive a PaletteChange of its
    // own from this call and cannot loop.
    edUserAgentText->setPalette(palette);
}

void TOptionsPage::changeEvent(QEvent* aEvent)
{
    // The base handler runs first; then a new palette re-derives the field's colours, and a new
    // language re-translates the tool tips.
    QWidget::changeEvent(aEvent);
    if (aEvent->type() == QEvent::PaletteChange)
        ColourUserAgentField();
    else if (aEvent->type() == QEvent::LanguageChange)
        SetDelayHints();
}

// The spin boxes say their ranges: a typed value outside one is brought into
// it when the field is left.
void TOptionsPage::SetDelayHints()
{
    // The format strings go through Tr before the numbers are filled in, so the tool tips follow
    // the current language.
    edMaxTreads->setToolTip(FormatText(Tr("От %d до %d"), {ThreadLimitMin, ThreadLimitMax}));
    edPreDelay->setToolTip(
        FormatText(Tr("От %d до %d мс, шагом %d мс"), {RequestDelayMin, RequestDelayMax, RequestDelayStep}));
}

void TOptionsPage::edUserAgentTextChange()
{
    // A row other than the custom one fills the field: the custom text stays.
    if (!FCustomFieldEnabled)
        return;
    FMarks.Set(TOption::CustomUserAgent);
    // The field may stay empty while the user types a new text; an empty
    // custom text means the starting one.
    FCustomUserAgent = edUserAgentText->text().isEmpty() ? DefaultCustomUserAgent() : edUserAgentText->text();
}

// Leaving the field empty puts the starting text back.
void TOptionsPage::edUserAgentTextExit()
{
    // setText fires textChanged, which stores the same starting text in FCustomUserAgent and sets
    // the CustomUserAgent mark.
    if (FCustomFieldEnabled && edUserAgentText->text().isEmpty())
        edUserAgentText->setText(DefaultCustomUserAgent());
}

QString TOptionsPage::DefaultCustomUserAgent()
{
    return QString::fromUtf8(UserAgentRow(CustomUserAgentRow).userAgent);
}

int TOptionsPage::MaxThreads() const { return edMaxTreads->value(); }
int TOptionsPage::RequestDelay() const { return edPreDelay->value(); }
// Matches FCustomUserAgent: an empty field on the custom row reads as the starting text. With no
// row selected, the result is the field's empty text.
QString TOptionsPage::UserAgentText() const
{
    const QString text = edUserAgentText->text();
    return FCustomFieldEnabled && text.isEmpty() ? DefaultCustomUserAgent() : text;
}
bool TOptionsPage::UseProxies() const { return FProxyGroup->cbUseProxies->isChecked(); }
bool TOptionsPage::UniqueResults() const { return cbUniqueResult->isChecked(); }
bool TOptionsPage::HideURLsWithoutResults() const { return cbClearURLWOResult->isChecked(); }
bool TOptionsPage::KeepURLsOnImport() const { return cbImpNoClearURLs->isChecked(); }
bool TOptionsPage::ReasonColumnInReport() const { return FFetchGroup->ReasonColumn(); }

// A run's settings are the option values as the page shows them, with the
// User-Agent as the text its field holds.
TRunSettings TOptionsPage::RunSettings() const
{
    const TOptionValues v = Values();
    TRunSettings settings;
    settings.MaxThreads = v.MaxThreads;
    settings.RequestDelay = v.PreDelay;
    settings.UserAgent = UserAgentText();
    settings.UseProxies = v.UseProxies;
    settings.UniqueResults = v.UniqueResults;
    settings.HideURLsWithoutResults = v.ClearWithoutResult;
    settings.Retries = v.Retries;
    settings.ObeyRobots = v.ObeyRobots;
    settings.Headers = v.RequestHeaders;
    settings.CookieFile = v.CookieFile;
    settings.KeepPages = v.KeepPages;

    settings.Render = v.Render;
    settings.RenderWaitMs = v.RenderWaitMs;
    settings.RenderSelector = v.RenderSelector;
    settings.RenderImages = v.RenderImages;
    return settings;
}

// A snapshot of every control plus the two User-Agent state fields.
TOptionValues TOptionsPage::Values() const
{
    TOptionValues v;
    v.MaxThreads = MaxThreads();
    v.PreDelay = RequestDelay();
    v.UserAgentRow = edUserAgent->currentIndex();
    // The saved custom text, not the field's text: with another row chosen, the field shows that
    // row's text, while the custom text must still be written.
    v.CustomUserAgent = FCustomUserAgent;
    v.CustomUserAgentEnabled = FCustomFieldEnabled;
    v.LangCode = LanguageCode();
    v.ImportNoClear = KeepURLsOnImport();
    v.ClearWithoutResult = HideURLsWithoutResults();
    v.UseProxies = UseProxies();
    v.UniqueResults = UniqueResults();
    v.Retries = FFetchGroup->Retries();
    v.ObeyRobots = FFetchGroup->ObeyRobots();
    v.RequestHeaders = FFetchGroup->Headers();
    v.CookieFile = FFetchGroup->CookieFile();
    v.ReasonColumn = FFetchGroup->ReasonColumn();
    v.KeepPages = cbKeepPages->isChecked();

    v.Render = FRenderGroup->Render();
    v.RenderWaitMs = FRenderGroup->WaitMs();
    v.RenderSelector = FRenderGroup->Selector();
    v.RenderImages = FRenderGroup->LoadImages();
    return v;
}

// Covers gbOptions, including the language list, and the three option groups; the About panel is
// left as it is.
void TOptionsPage::SetOptionsEnabled(bool bEnabled)
{
    gbOptions->setEnabled(bEnabled);
    FFetchGroup->setEnabled(bEnabled);
    FRenderGroup->setEnabled(bEnabled);
    FProxyGroup->setEnabled(bEnabled);
}
