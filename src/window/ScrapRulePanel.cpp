/*
 * Edits one scrap rule, the one Rule points at, in a single row of controls. Every edit is written
 * straight into the rule and, except the extract choice, calls UpdateControls(false), which refits
 * the extract choices to the query type, sizes the controls and checks the query again;
 * UpdateControls(true) first copies the rule into the controls with their signals blocked. Slow
 * query languages are checked through the shared TQueryCheckQueue under this panel's client, and
 * the last answer is cached in FLastCheck so the same text is not checked twice; CurrentValidity
 * takes an answer from the queue's Await when none is cached. TScrapRulePanels owns the panels and
 * validates all their rules together.
 */
#include "window/ScrapRulePanel.h"

#include "core/TextUtil.h"
#include "core/Translate.h"
#include "ruleedit/QueryCheckQueue.h"
#include "ruleedit/RuleListCheck.h"
#include "window/RuleImages.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace {

// How long a keystroke may wait for an XPath check on the query thread before
// the mark is left to follow when the answer comes: an XPath 1.0 query is
// answered in microseconds, one for the XPath 3.1 engine may take far longer.
// XQuery checks never wait.
constexpr int kQuickCheckWaitMs = 5;

// A flat tool button whose icon and size are set later.
QToolButton* NewImageButton(QWidget* aParent, const char* aObjectName)
{
    auto* button = new QToolButton(aParent);
    button->setObjectName(QLatin1String(aObjectName));
    button->setAutoRaise(true);
    return button;
}

// The width a combo box needs to show the longest of aTexts in full.
int NeededComboWidth(const QComboBox& aCombo, const QStringList& aTexts)
{
    // The widest of the texts in the combo's font; the style then adds its frame and arrow around
    // it.
    int textWidth = 0;
    for (const QString& text : aTexts)
        textWidth = qMax(textWidth, aCombo.fontMetrics().horizontalAdvance(text));
    QStyleOptionComboBox option;
    option.initFrom(&aCombo);
    const QSize contents(textWidth, aCombo.fontMetrics().height());
    return aCombo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &aCombo).width();
}

// The order must follow the extract type values, since the combo's index is cast straight to the
// type and back.
QStringList TextExtractLabels()
{
    return {ExtractTypeLabel(etTextContent), ExtractTypeLabel(etOuterHTML), ExtractTypeLabel(etInnerHTML)};
}

}  // namespace

// Rule is null until the owner assigns one, so the handlers below ignore what construction emits.
TScrapRulePanel::TScrapRulePanel(QWidget* aOwner, TQueryCheckQueue& aChecks)
    : QFrame(aOwner), FChecks(aChecks), FCheckClient(aChecks.NewClient())
{
    setObjectName(QStringLiteral("ScrapRulePanel"));
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    FLabel1 = new QLabel(this);
    FNameEdit = new QLineEdit(this);
    FNameEdit->setObjectName(QStringLiteral("FNameEdit"));
    FLabel1->setBuddy(FNameEdit);
    FLabel2 = new QLabel(this);
    FTypeCombo = new QComboBox(this);
    FTypeCombo->setObjectName(QStringLiteral("FTypeCombo"));
    // Same order as TScrapQueryType: the index is cast to the type in the handler and back in
    // UpdateControls.
    FTypeCombo->addItems({QStringLiteral("XPath"), QStringLiteral("XQuery"), QStringLiteral("CSSPath"),
                          QStringLiteral("RegEx"), QStringLiteral("HTML template")});
    FLabel2->setBuddy(FTypeCombo);
    FLabel3 = new QLabel(this);
    FRuleStrEdit = new QLineEdit(this);
    FRuleStrEdit->setObjectName(QStringLiteral("FRuleStrEdit"));
    FLabel3->setBuddy(FRuleStrEdit);
    FQueryValid = NewImageButton(this, "FQueryValid");
    // Only a display of the verdict: no clicks, no focus.
    FQueryValid->setEnabled(false);
    FQueryValid->setFocusPolicy(Qt::NoFocus);
    FLabel4 = new QLabel(this);
    FExtractCombo = new QComboBox(this);
    FExtractCombo->setObjectName(QStringLiteral("FExtractCombo"));
    FLabel4->setBuddy(FExtractCombo);
    FAttrEdit = new QLineEdit(this);
    FAttrEdit->setObjectName(QStringLiteral("FAttrEdit"));
    FAttrEdit->hide();
    FTestButton = NewImageButton(this, "FTestButton");
    FDelButton = NewImageButton(this, "FDelButton");

    FRow = new QHBoxLayout(this);
    FRow->addWidget(FLabel1);
    FRow->addWidget(FNameEdit, 1);
    FRow->addWidget(FLabel2);
    FRow->addWidget(FTypeCombo);
    FRow->addWidget(FLabel3);
    FRow->addWidget(FRuleStrEdit, 4);  // the query takes what the others leave
    FRow->addWidget(FQueryValid);
    FRow->addWidget(FLabel4);
    FRow->addWidget(FExtractCombo);
    FRow->addWidget(FAttrEdit);
    FRow->addWidget(FTestButton);
    FRow->addWidget(FDelButton);

    const TRuleImages& images = RuleImages();
    FTestButton->setIcon(images.Test);
    FDelButton->setIcon(images.Trash);
    // The mark starts as "not valid" until a rule is shown.
    ShowQueryValidMark(false);

    connect(FNameEdit, &QLineEdit::textChanged, this, [this](const QString& aText) {
        if (!Rule)
            return;
        Rule->Name = aText;
        UpdateControls(false);
    });
    connect(FRuleStrEdit, &QLineEdit::textChanged, this, [this](const QString& aText) {
        if (!Rule)
            return;
        Rule->Query = aText;
        UpdateControls(false);
    });
    connect(FAttrEdit, &QLineEdit::textChanged, this, [this](const QString& aText) {
        if (!Rule)
            return;
        Rule->Attribute = aText;
        UpdateControls(false);
    });
    connect(FTypeCombo, &QComboBox::currentIndexChanged, this, [this](int aIndex) {
        if (!Rule || aIndex < 0)
            return;
        Rule->QueryType = TScrapQueryType(aIndex);
        UpdateControls(false);
    });
    connect(FExtractCombo, &QComboBox::currentIndexChanged, this, [this](int aIndex) {
        // The extract choice changes neither the choices nor the query, so nothing is refreshed.
        if (Rule && aIndex >= 0)
            Rule->ExtractType = TScrapExtractType(aIndex);
    });
    connect(FTestButton, &QToolButton::clicked, this, [this] {
        // The owner decides what test and delete do; the panel passes only itself.
        if (OnTestClick)
            OnTestClick(this);
    });
    connect(FDelButton, &QToolButton::clicked, this, [this] {
        if (OnDeleteClick)
            OnDeleteClick(this);
    });

    setTabOrder(FNameEdit, FTypeCombo);
    setTabOrder(FTypeCombo, FRuleStrEdit);
    setTabOrder(FRuleStrEdit, FExtractCombo);
    setTabOrder(FExtractCombo, FAttrEdit);
    setTabOrder(FAttrEdit, FTestButton);
    setTabOrder(FTestButton, FDelButton);
    RetranslateUi();
}

TScrapRulePanel::~TScrapRulePanel()
{
    // Drops this panel's client from the shared queue, which outlives the panels.
    FChecks.Forget(FCheckClient);
}

void TScrapRulePanel::RetranslateUi()
{
    FLabel1->setText(Tr("Название:"));
    FLabel2->setText(Tr("Тип:"));
    FLabel3->setText(Tr("Правило:"));
    FLabel4->setText(Tr("Извлечь:"));
    FAttrEdit->setToolTip(Tr("Атрибут"));
    FAttrEdit->setPlaceholderText(Tr("Атрибут"));
    FAttrEdit->setAccessibleName(Tr("Атрибут"));
    FTestButton->setToolTip(Tr("Тестировать правило..."));
    FTestButton->setAccessibleName(Tr("Тестировать правило..."));
    FDelButton->setToolTip(Tr("Удалить правило"));
    FDelButton->setAccessibleName(Tr("Удалить правило"));
    // Shows the mark again so its texts are in the new language.
    ShowQueryValidMark(FValidShown);
    if (Rule)
        UpdateControls(false);  // the extract choices are texts of the language too
    else
        SizeControls();
}

void TScrapRulePanel::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (aEvent->type() == QEvent::FontChange || aEvent->type() == QEvent::StyleChange)
        SizeControls();
    QFrame::changeEvent(aEvent);
}

void TScrapRulePanel::paintEvent(QPaintEvent* aEvent)
{
    QPainter(this).fillRect(rect(), StripeColour());
    QFrame::paintEvent(aEvent);
}

void TScrapRulePanel::SetStripe(int aPosition)
{
    // Even positions get the darkened window colour, odd ones the blend: positions 0, 1, 2 give
    // dark, blend, dark.
    FOddStripe = aPosition % 2 != 0;
    update();
}

// Taken from the palette when painted, so a dark theme gives dark stripes.
QColor TScrapRulePanel::StripeColour() const
{
    const QColor window = palette().color(QPalette::Window);
    // A factor of 106 makes the colour about 6% darker.
    if (!FOddStripe)
        return window.darker(106);
    const QColor base = palette().color(QPalette::Base);
    // Each channel is the midpoint: window 240 and base 255 give 247.
    return QColor((window.red() + base.red()) / 2, (window.green() + base.green()) / 2,
                  (window.blue() + base.blue()) / 2);
}

void TScrapRulePanel::UpdateControls(bool aAssignD2C)
{
    if (!Rule)
        return;
    if (aAssignD2C) {
        // the handlers would write the same values back and check the query three times
        const QSignalBlocker b1(FNameEdit), b2(FTypeCombo), b3(FRuleStrEdit), b4(FAttrEdit);
        FNameEdit->setText(Rule->Name);
        FNameEdit->setCursorPosition(0);
        // A type beyond the listed ones shows no selection.
        FTypeCombo->setCurrentIndex(Rule->QueryType <= qtTemplate ? int(Rule->QueryType) : -1);
        FRuleStrEdit->setText(Rule->Query);
        FRuleStrEdit->setCursorPosition(0);  // a long query shows its beginning
        FAttrEdit->setText(Rule->Attribute);
    }

    {
        // Without the blocker, clear() and the refill would emit index changes that overwrite the
        // rule's ExtractType.
        const QSignalBlocker blocker(FExtractCombo);  // refilling must not touch ExtractType
        switch (Rule->QueryType) {
        case qtXPath:
        case qtXQuery:
        case qtCssPath:
        case qtTemplate:
            FExtractCombo->clear();
            FExtractCombo->addItems(TextExtractLabels());
            FExtractCombo->setCurrentIndex(Rule->ExtractType <= etInnerHTML ? int(Rule->ExtractType) : -1);
            FExtractCombo->setEnabled(true);
            FExtractCombo->show();
            FAttrEdit->setVisible(Rule->QueryType == qtCssPath);
            break;
        case qtRegEx:
            FExtractCombo->clear();
            // A regular expression offers only one disabled choice; the rule's ExtractType is left
            // as it was.
            FExtractCombo->addItem(ExtractTypeLabel(etAnyPart));
            FExtractCombo->setCurrentIndex(0);
            FExtractCombo->setEnabled(false);
            FExtractCombo->show();
            FAttrEdit->hide();
            break;
        default:
            break;  // no query language: the extract choice stays as it was
        }
    }
    // isVisibleTo rather than isVisible, so the label follows the combo even while the panel is
    // hidden.
    FLabel4->setVisible(FExtractCombo->isVisibleTo(this));
    SizeControls();
    RefreshValidity();
}

void TScrapRulePanel::RefreshValidity()
{
    const QString query = Rule->Query;
    const TScrapQueryType type = Rule->QueryType;
    // Only a slow language with a non-blank query goes to the queue; everything else is checked
    // here at once.
    if (TQueryCheckQueue::MayBeSlow(type) && !TrimBlanks(query).isEmpty()) {
        // Same text and type as the cached answer: reuse it, and cancel any older request still
        // pending.
        if (FLastCheck.Known && FLastCheck.Query == query && FLastCheck.Type == type) {
            FChecks.Forget(FCheckClient);  // an older text's answer must not come after this
            FCheckPending = false;
            ShowQueryValidity(FLastCheck.Validity);
            return;
        }
        // Only XPath may wait, up to kQuickCheckWaitMs; otherwise Check returns without an answer
        // and the callback delivers it later.
        const int waitMs = type == qtXPath ? kQuickCheckWaitMs : 0;
        const std::optional<TRuleValidity> validity = FChecks.Check(
            FCheckClient, query, type, waitMs, this, [this, query, type](const TRuleValidity& aValidity) {
                FCheckPending = false;
                KeepAnswer(query, type, aValidity);
            });
        // Pending when no answer came yet; the mark keeps its previous verdict until the callback.
        FCheckPending = !validity.has_value();
        if (validity)
            KeepAnswer(query, type, *validity);
        return;
    }
    // the other languages are checked in microseconds, without a script engine
    FChecks.Forget(FCheckClient);
    FCheckPending = false;
    ShowQueryValidity(CheckRuleValidity(*Rule));
}

TRuleValidity TScrapRulePanel::CurrentValidity()
{
    if (!Rule)
        return {};
    // The same split as in RefreshValidity.
    if (!TQueryCheckQueue::MayBeSlow(Rule->QueryType) || TrimBlanks(Rule->Query).isEmpty())
        return CheckRuleValidity(*Rule);
    if (!(FLastCheck.Known && FLastCheck.Query == Rule->Query && FLastCheck.Type == Rule->QueryType)) {
        FCheckPending = false;
        // Await's answer is cached and shown, so RefreshValidity will reuse it for the same text.
        KeepAnswer(Rule->Query, Rule->QueryType, FChecks.Await(FCheckClient, Rule->Query, Rule->QueryType));
    }
    return FLastCheck.Validity;
}

void TScrapRulePanel::KeepAnswer(const QString& aQuery, TScrapQueryType aType, const TRuleValidity& aValidity)
{
    FLastCheck = TLastCheck{true, aQuery, aType, aValidity};
    ShowQueryValidity(aValidity);
}

void TScrapRulePanel::ShowQueryValidMark(bool aValid)
{
    TRuleValidity validity;
    validity.Valid = aValid;
    ShowQueryValidity(validity);
}

void TScrapRulePanel::ShowQueryValidity(const TRuleValidity& aValidity)
{
    FValidity = aValidity;
    FValidShown = aValidity.Valid;
    const TRuleImages& images = RuleImages();
    FQueryValid->setIcon(aValidity.Valid ? images.Accept : images.NotAccept);
    const QString verdict = aValidity.Valid ? Tr("Запрос корректен") : Tr("Запрос некорректен");
    // A valid query, or an invalid one without a reason, gets the plain verdict as its tooltip.
    if (aValidity.Valid || aValidity.Reason.isEmpty()) {
        FValidHint = verdict;
        FQueryValid->setToolTip(verdict.toHtmlEscaped());
    } else {
        // a reason of several lines points at the place under the query: keep its columns
        FValidHint = FormatText(Tr("Запрос некорректен: %s"), {aValidity.Reason});
        FQueryValid->setToolTip(QStringLiteral("<p>%1</p><pre>%2</pre>")
                                    .arg(FormatText(Tr("Запрос некорректен: %s"), {QString()}).toHtmlEscaped(),
                                         aValidity.Reason.toHtmlEscaped()));
    }
    FQueryValid->setAccessibleName(verdict);
    FQueryValid->setAccessibleDescription(FValidHint);
    FQueryValid->update();
}

QWidget* TScrapRulePanel::FirstControl() const
{
    return FNameEdit;
}

QWidget* TScrapRulePanel::LastControl() const
{
    return FDelButton;
}


// Everything but the name and the query has the width its texts need in this
// font, the same in every panel, so the panels' columns line up: the extract
// choice and the attribute share one slot whatever the type.
void TScrapRulePanel::SizeControls()
{
    // With em 7, spacing 6 and text choices 120 wide, slot is at least 120 + 6 + 70 = 196: a CSS
    // path gets a 120 combo and a 70 attribute, others a 196 combo.
    const QFontMetrics metrics(font());
    const int em = metrics.averageCharWidth();
    // A negative spacing means the layout takes the style's, so that value is used.
    const int spacing = FRow->spacing() < 0 ? style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) : FRow->spacing();
    // For em 8 the margins are 8 at the sides and 6 at top and bottom.
    FRow->setContentsMargins(em, em / 2 + 2, em, em / 2 + 2);
    FNameEdit->setMinimumWidth(10 * em);
    FRuleStrEdit->setMinimumWidth(12 * em);
    FTypeCombo->setFixedWidth(NeededComboWidth(*FTypeCombo, {QStringLiteral("XPath"), QStringLiteral("XQuery"),
                                                             QStringLiteral("CSSPath"), QStringLiteral("RegEx"),
                                                             QStringLiteral("HTML template")}));
    const int textChoices = NeededComboWidth(*FExtractCombo, TextExtractLabels());
    const int attribute = 10 * em;
    const int slot = qMax(NeededComboWidth(*FExtractCombo, {ExtractTypeLabel(etAnyPart)}),
                          textChoices + spacing + attribute);
    const bool withAttribute = FAttrEdit->isVisibleTo(this);
    FExtractCombo->setFixedWidth(withAttribute ? textChoices : slot);
    // Set even while the attribute is hidden, so it fits as soon as it is shown.
    FAttrEdit->setFixedWidth(slot - spacing - textChoices);

    // At least 16 pixels, with one spare pixel on each side of the icon.
    const int mark = qMax(16, metrics.height());
    FQueryValid->setIconSize(QSize(mark, mark));
    FQueryValid->setFixedSize(mark + 2, mark + 2);
    // At least 25 pixels: a font 16 high gives 30, with an icon of 25.
    const int button = qMax(25, metrics.height() * 3 / 2 + 6);
    for (QToolButton* control : {FTestButton, FDelButton}) {
        control->setFixedSize(button, button);
        control->setIconSize(QSize(button - 5, button - 5));
    }
}

int TScrapRulePanels::IndexOf(const TScrapRulePanel* aPanel) const
{
    // Compared by identity; -1 when the panel is not owned here.
    for (size_t i = 0; i < FPanels.size(); ++i)
        if (FPanels[i].get() == aPanel)
            return int(i);
    return -1;
}

TScrapRulePanel* TScrapRulePanels::Add(std::unique_ptr<TScrapRulePanel> aPanel)
{
    // Takes ownership; the pointer returned stays valid until Delete or Clear.
    FPanels.push_back(std::move(aPanel));
    return FPanels.back().get();
}

void TScrapRulePanels::Delete(int aIndex)
{
    // Out-of-range indexes are ignored; erasing destroys the panel.
    if (aIndex >= 0 && aIndex < Count())
        FPanels.erase(FPanels.begin() + aIndex);
}

void TScrapRulePanels::Clear()
{
    FPanels.clear();
}

bool TScrapRulePanels::CheckRulesValid(bool bShowMsg) const
{
    std::vector<const TScrapRule*> rules;
    std::vector<TScrapRulePanel*> panels;
    // Panels without a rule are skipped; the two vectors stay parallel, so the callback's index
    // maps a rule back to its own panel.
    for (const auto& panel : FPanels)
        if (panel->Rule) {
            rules.push_back(panel->Rule);
            panels.push_back(panel.get());
        }
    return ::CheckRulesValid(rules, FDialogs, bShowMsg,
                             [&panels](size_t aIndex) { return panels[aIndex]->CurrentValidity(); });
}
