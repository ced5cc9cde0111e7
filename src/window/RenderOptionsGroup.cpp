/*
 * Builds the JavaScript rendering group: a render checkbox, a spin box for network quiet time, a
 * CSS selector field and a checkbox for loading images. Every edit calls aMark with the matching
 * TOption so the owner can flag that setting as changed. UpdateEnabled disables the three
 * dependent controls while rendering is off. LoadSettings fills the controls from stored settings,
 * and the getters read them back.
 */
#include "RenderOptionsGroup.h"

#include "NamedLabel.h"
#include "RangeSpinBox.h"
#include "render/PageRender.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TRenderOptionsGroup::TRenderOptionsGroup(std::function<void(TOption)> aMark, QWidget* aParent)
    : QGroupBox(QStringLiteral(" JavaScript "), aParent)
{
    setObjectName(QStringLiteral("gbRendering"));
    cbRender = new QCheckBox(QStringLiteral("Выполнять JavaScript (браузер)"), this);
    cbRender->setObjectName(QStringLiteral("cbRender"));
    // The range comes from the PageRender constants, and the arrows step by 100 ms.
    edRenderWait = new TRangeSpinBox(kRenderQuietMinMs, kRenderQuietMaxMs, 100, this);
    edRenderWait->setObjectName(QStringLiteral("edRenderWait"));
    // The default is set before the signal connections below, so it marks nothing as changed.
    edRenderWait->setValue(kRenderQuietDefaultMs);
    edRenderSelector = new QLineEdit(this);
    edRenderSelector->setObjectName(QStringLiteral("edRenderSelector"));
    edRenderSelector->setPlaceholderText(QStringLiteral("#content .item"));
    cbRenderImages = new QCheckBox(QStringLiteral("Загружать изображения"), this);
    cbRenderImages->setObjectName(QStringLiteral("cbRenderImages"));

    auto* grid = new QGridLayout(this);
    // Row 0 holds both checkboxes. Column 2 is a spacer of at least 30 pixels, and column 3 takes
    // the extra width, so the spin box stays narrow while the selector field spans columns 1 to 3.
    grid->addWidget(cbRender, 0, 0, 1, 2);
    grid->addWidget(cbRenderImages, 0, 3);
    grid->addWidget(BuddyLabel("lbRenderWait", "Тишина в сети после загрузки, мс:", edRenderWait, this), 1, 0);
    grid->addWidget(edRenderWait, 1, 1, Qt::AlignLeft);
    grid->addWidget(BuddyLabel("lbRenderSelector", "Или ждать селектор CSS:", edRenderSelector, this), 2, 0);
    grid->addWidget(edRenderSelector, 2, 1, 1, 3);
    grid->setColumnMinimumWidth(2, 30);
    grid->setColumnStretch(3, 1);

    // LoadSettings runs after these connections, so any value it actually changes is also reported
    // through aMark.
    connect(cbRender, &QCheckBox::toggled, this, [this, aMark] {
        aMark(TOption::Render);
        UpdateEnabled();
    });
    connect(edRenderWait, &QSpinBox::valueChanged, this, [aMark] { aMark(TOption::RenderWait); });
    connect(edRenderSelector, &QLineEdit::textChanged, this, [aMark] { aMark(TOption::RenderSelector); });
    connect(cbRenderImages, &QCheckBox::toggled, this, [aMark] { aMark(TOption::RenderImages); });
    // The render checkbox starts unchecked, so the dependent controls start disabled.
    UpdateEnabled();
}

void TRenderOptionsGroup::LoadSettings(const TStoredSettings& s)
{
    cbRender->setChecked(s.Render);
    edRenderWait->setValue(s.RenderWaitMs);
    edRenderSelector->setText(s.RenderSelector);
    cbRenderImages->setChecked(s.RenderImages);
    // This call is needed because setChecked emits toggled only when the state changes, so loading
    // the same value would not update the enabled states.
    UpdateEnabled();
}

bool TRenderOptionsGroup::Render() const { return cbRender->isChecked(); }
int TRenderOptionsGroup::WaitMs() const { return edRenderWait->value(); }
QString TRenderOptionsGroup::Selector() const { return edRenderSelector->text().trimmed(); }
bool TRenderOptionsGroup::LoadImages() const { return cbRenderImages->isChecked(); }

// The browser's own options mean something only while pages are rendered.
void TRenderOptionsGroup::UpdateEnabled()
{
    const bool on = cbRender->isChecked();
    edRenderWait->setEnabled(on);
    edRenderSelector->setEnabled(on);
    cbRenderImages->setEnabled(on);
}
