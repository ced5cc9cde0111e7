// The rules page and the rule tester at a small and a large size: no control
// outside its parent, no caption cut, and the tester's panes get the room.

#include "RecordingDialogs.h"
#include "window/RuleTester.h"
#include "window/RulesPage.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QSize kSizes[] = {{900, 600}, {1920, 1080}};

// Every shown control of aTop lies inside its parent, and every caption of a
// button, label or group has the width its text needs. The inside of a scroll
// area may be taller than its view (it scrolls), never wider.
QStringList LayoutFaults(QWidget& aTop)
{
    QStringList faults;
    const auto name = [](const QWidget* w) {
        return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    };
    for (QWidget* w : aTop.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&aTop) || w->isWindow())
            continue;
        QWidget* parent = w->parentWidget();
        const bool scrolled = qobject_cast<QAbstractScrollArea*>(parent ? parent->parentWidget() : nullptr) &&
                              parent == static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport();
        const QRect area = parent->rect();
        const QRect g = w->geometry();
        if (scrolled ? g.width() > area.width() : !area.contains(g))
            faults << QStringLiteral("%1 %2,%3 %4x%5 outside %6 %7x%8")
                          .arg(name(w)).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                          .arg(name(parent)).arg(area.width()).arg(area.height());
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            caption = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w))
            caption = label->text();
        if (!caption.isEmpty() && w->width() < w->sizeHint().width())
            faults << QStringLiteral("%1 \"%2\" is %3 wide, needs %4").arg(name(w), caption).arg(w->width())
                          .arg(w->sizeHint().width());
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const int need = group->fontMetrics().horizontalAdvance(group->title());
            if (group->width() < need)
                faults << QStringLiteral("group %1 title cut").arg(name(w));
        }
    }
    return faults;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void AddRule(TScrapRuleSet& aSet, TScrapQueryType aType, const char* aQuery)
{
    auto rule = std::make_unique<TScrapRule>();
    rule->Name = QStringLiteral("Правило");
    rule->QueryType = aType;
    rule->Query = QString::fromUtf8(aQuery);
    aSet.Add(std::move(rule));
}

}  // namespace

TEST(RulesLayout, TheRulesPageFitsASmallAndALargeWindow)
{
    TScrapRuleSet current;
    TScrapRuleSets saved;
    auto set = std::make_unique<TScrapRuleSet>();
    set->Name = QStringLiteral("Каталог");
    AddRule(*set, qtXPath, "//h1");
    AddRule(*set, qtCssPath, "span.price");
    AddRule(*set, qtRegEx, "\\d+");
    AddRule(*set, qtTemplate, "<h1>{.}</h1>");
    saved.Add(std::move(set));
    TRecordingDialogs dialogs;
    QTemporaryDir dir;
    TRulesPage page(TRulesPageLinks{current, saved, dir.path() + u'/', dialogs, {}, {}});
    page.show();
    page.ShowSavedSets(0);
    Settle();
    for (const QSize& size : kSizes) {
        page.resize(size);
        Settle();
        EXPECT_EQ(page.size(), size);  // no minimum larger than the window
        EXPECT_EQ(LayoutFaults(page), QStringList()) << size.width();
        // the bar's buttons are all shown, and the panels need no sideways scrolling
        for (const char* button : {"btSaveRuleSet", "btSaveRuleSetAs", "btDelRuleSet", "btReqTest", "btAddRule",
                                   "btClearAllRules"})
            EXPECT_TRUE(page.findChild<QPushButton*>(QLatin1String(button))->isVisible()) << button;
        auto* scroll = page.findChild<QAbstractScrollArea*>(QStringLiteral("sbRules"));
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << size.width();
        // the query field takes the free width: wider than the name and the type
        // at the small size, the widest of its panel at the large one
        QWidget* panel = page.RulePanels().At(0);
        const int query = panel->findChild<QWidget*>(QStringLiteral("FRuleStrEdit"))->width();
        QStringList narrower{"FNameEdit", "FTypeCombo"};
        if (size.width() > 1000)
            narrower << "FExtractCombo";
        for (const QString& other : narrower)
            EXPECT_GT(query, panel->findChild<QWidget*>(other)->width()) << other.toStdString() << size.width();
        if (size.width() > 1000)
            EXPECT_GT(query, size.width() / 3);
    }
}

TEST(RulesLayout, TheTesterGivesItsPanesTheRoomAtBothSizes)
{
    TRecordingDialogs dialogs;
    QTemporaryDir dir;
    TfmReqTest tester(TRuleTesterLinks{dialogs, dir.path() + u'/', {}, {}}, nullptr);
    tester.Prepare(nullptr);
    tester.show();
    for (const QSize& size : kSizes) {
        tester.resize(size);
        Settle();
        EXPECT_EQ(tester.size(), size);  // no minimum larger than the window
        EXPECT_EQ(LayoutFaults(tester), QStringList()) << size.width();
        const int line = tester.fontMetrics().height();
        auto* html = tester.findChild<QsciScintilla*>(QStringLiteral("edHTML"));
        auto* result = tester.findChild<QsciScintilla*>(QStringLiteral("edResult"));
        auto* rule = tester.findChild<QWidget*>(QStringLiteral("gbRule"));
        EXPECT_GE(html->height(), 6 * line) << size.width();
        EXPECT_GE(result->height(), 5 * line) << size.width();
        // at the large size the page and the result have far more room than the rule
        if (size.height() > 1000) {
            EXPECT_GT(html->height(), rule->height());
            EXPECT_GT(result->height(), rule->height());
        }
    }
}
