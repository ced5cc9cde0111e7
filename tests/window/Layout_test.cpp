// Every page of the main window at a small and a large size, in both
// languages: no control lies outside its parent, and no caption is cut.

#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>

namespace {

// True for the content of a scroll area: it may be larger than its viewport.
bool IsScrolledContent(const QWidget* aWidget)
{
    // True only when the parent is the viewport of the grandparent scroll area. qobject_cast
    // guards the static_cast that follows.
    const QWidget* parent = aWidget->parentWidget();
    return parent && parent->parentWidget() && qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
           && static_cast<const QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent;
}

QString Describe(const QWidget* aWidget)
{
    // Unnamed widgets fall back to their class name; a missing parent shows as "-".
    const QString name = aWidget->objectName().isEmpty() ? QString::fromLatin1(aWidget->metaObject()->className())
                                                         : aWidget->objectName();
    return name + QStringLiteral(" in ") +
           (aWidget->parentWidget() ? aWidget->parentWidget()->objectName() : QStringLiteral("-"));
}

// What is wrong with the page as shown: controls that leave their parent,
// captions narrower or lower than they need, header captions without room
// for the sort arrow.
QStringList LayoutProblems(QWidget* aPage)
{
    QStringList problems;
    for (QWidget* widget : aPage->findChildren<QWidget*>()) {
        // isVisibleTo judges visibility relative to aPage, so widgets hidden by an ancestor inside
        // the page are skipped.
        if (!widget->isVisibleTo(aPage) || widget->isWindow())
            continue;
        // A non-window widget found under aPage always has a parent.
        QWidget* parent = widget->parentWidget();
        // The content of a scroll area may be larger than its viewport: it
        // scrolls as a whole, and what is inside it stays inside it.
        if (!IsScrolledContent(widget) && !parent->rect().contains(widget->geometry()))
            problems << Describe(widget) + QStringLiteral(" leaves its parent");
        auto* button = qobject_cast<QAbstractButton*>(widget);
        auto* label = qobject_cast<QLabel*>(widget);
        // Captioned widgets are buttons with text, every combo box, and labels with text that do
        // not wrap; wrapping labels are left out.
        const bool captioned = (button && !button->text().isEmpty()) || qobject_cast<QComboBox*>(widget)
                               || (label && !label->text().isEmpty() && !label->wordWrap());
        if (captioned) {
            // The minimum size hint is the size a widget needs. For example, an 80x20 button whose
            // hint is 96x22 is reported as "cut: 80x20 of 96x22".
            const QSize needed = widget->minimumSizeHint();
            if (widget->width() < needed.width() || widget->height() < needed.height())
                problems << Describe(widget) + QStringLiteral(" cut: %1x%2 of %3x%4")
                                                   .arg(widget->width()).arg(widget->height())
                                                   .arg(needed.width()).arg(needed.height());
        }
        // Only horizontal headers showing a sort indicator are checked. Each section must fit its
        // caption's text width plus the style's PM_HeaderMarkSize.
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->orientation() == Qt::Horizontal
                                                                && header->isSortIndicatorShown()) {
            const int arrow = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
                if (header->sectionSize(section) < header->fontMetrics().horizontalAdvance(caption) + arrow)
                    problems << Describe(header) + QStringLiteral(" caption cut: ") + caption;
            }
        }
        // Tab titles carry padding spaces, such as " Settings ", so the trimmed text width is
        // compared with the tab's rectangle.
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabBar()->tabRect(i).width() <
                    tabs->tabBar()->fontMetrics().horizontalAdvance(tabs->tabText(i).trimmed()))
                    problems << Describe(tabs) + QStringLiteral(" tab cut: ") + tabs->tabText(i);
    }
    return problems;
}

constexpr int Russian = 0x0419, English = 0x0409;  // system language ids

// One parameter set: page object name, window size and system language id.
struct TLayoutCase {
    const char* Page;
    int Width, Height;
    int SystemLanguage;
};

// Google Test uses this in failure messages to print the parameter instead of its raw bytes; the
// language is not printed.
void PrintTo(const TLayoutCase& aCase, std::ostream* aOut)
{
    *aOut << aCase.Page << ' ' << aCase.Width << 'x' << aCase.Height;
}

std::string CaseName(const ::testing::TestParamInfo<TLayoutCase>& aInfo)
{
    // Page + 2 skips the first two letters of the page name. For example, tsURLs at 900 in Russian
    // gives "URLs900ru", which keeps the name of each case distinct.
    return std::string(aInfo.param.Page + 2) + std::to_string(aInfo.param.Width) +
           (aInfo.param.SystemLanguage == Russian ? "ru" : "en");
}

class LayoutTest : public WindowTest, public ::testing::WithParamInterface<TLayoutCase> {};

}  // namespace

TEST_P(LayoutTest, EveryControlInsideItsParentAndNoCaptionCut)
{
    const TLayoutCase& c = GetParam();
    // Three rules and two proxies, so that the panels and lists have rows.
    WriteFile("Tollmarsh.json", "[{\"name\": \"Titles and links\", \"rules\": ["
                                "{\"name\": \"Title\", \"query\": \"//title\", \"attr\": \"\", \"qtype\": 0, \"etype\": 0},"
                                "{\"name\": \"Links\", \"query\": \"a\", \"attr\": \"href\", \"qtype\": 2, \"etype\": 0},"
                                "{\"name\": \"Text\", \"query\": \"<p>\", \"attr\": \"\", \"qtype\": 3, \"etype\": 0}]}]");
    WriteFile("proxies.json", "[{\"host\": \"192.0.2.1\", \"port\": 3128, \"userandpsw\": \"\"},"
                              " {\"host\": \"192.0.2.2\", \"port\": 8080, \"userandpsw\": \"user:secret\"}]");
    // The ini file picks rule set index 0, the set written just above.
    WriteFile("Tollmarsh.ini", "[PARAMS]\nruleset-ndx=0\n");
    TfmMain& w = Start(c.SystemLanguage);
    // The size is applied after Start, so the window's first layout was done at another size.
    w.resize(c.Width, c.Height);
    auto* pages = Find<QTabWidget>("pcPages");
    QWidget* page = w.findChild<QWidget*>(QString::fromLatin1(c.Page));
    ASSERT_NE(page, nullptr);
    pages->setCurrentWidget(page);
    // Several processEvents passes let deferred layout and resize events settle before geometry is
    // measured.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // A different size means the minimum sizes forced the window larger than asked.
    ASSERT_EQ(w.size(), QSize(c.Width, c.Height));
    // The window's own frame: its pages fill it.
    EXPECT_TRUE(LayoutProblems(&w).filter(QStringLiteral(" in pnMain")).isEmpty());
    // Each problem is printed on its own line if the page fails.
    const QStringList problems = LayoutProblems(page);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, LayoutTest,
                         ::testing::Values(TLayoutCase{"tsURLs", 900, 600, Russian},
                                           TLayoutCase{"tsURLs", 900, 600, English},
                                           TLayoutCase{"tsURLs", 1920, 1080, Russian},
                                           TLayoutCase{"tsOptions", 900, 600, Russian},
                                           TLayoutCase{"tsOptions", 900, 600, English},
                                           TLayoutCase{"tsOptions", 1920, 1080, English}),
                         CaseName);

// A separate instantiation, so these cases are named with the RulesPage prefix.
INSTANTIATE_TEST_SUITE_P(RulesPage, LayoutTest,
                         ::testing::Values(TLayoutCase{"tsRules", 900, 600, Russian},
                                           TLayoutCase{"tsRules", 900, 600, English},
                                           TLayoutCase{"tsRules", 1920, 1080, Russian}),
                         CaseName);
