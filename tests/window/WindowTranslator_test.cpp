/*
 * Checks TWindowTranslator against the build's English catalogue. One walk over a widget tree
 * translates tab texts, button texts, tool tips and action texts. It skips everything under an
 * excluded object name and any text with no catalogue entry. It also remembers what it changed, so
 * that Retranslate can restore the Russian sources once the language is back to ru.
 */
#include "core/Translate.h"
#include "window/WindowTranslator.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The English catalogue of the build, switched on for one test.
class WindowTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitTranslation(CatalogueDir());
        SetTranslationLanguage(QStringLiteral("en"));
    }
    // Putting the language back to ru keeps this test's English from carrying over into the next
    // test.
    void TearDown() override { SetTranslationLanguage(QStringLiteral("ru")); }
};

}  // namespace

TEST_F(WindowTranslatorTest, TranslatesRemembersAndLeavesExcludedObjectsAlone)
{
    QWidget root;
    auto* tabs = new QTabWidget(&root);
    auto* page = new QWidget;
    // The padding around the tab text must survive both ways: " Settings " after the walk and "
    // Настройки " after Retranslate.
    tabs->addTab(page, QStringLiteral(" Настройки "));
    auto* box = new QCheckBox(QStringLiteral("Использовать прокси"), page);
    box->setToolTip(QStringLiteral("Очистить"));
    auto* excluded = new QWidget(page);
    excluded->setObjectName(QStringLiteral("keep"));
    auto* inner = new QLabel(QStringLiteral("Очистить"), excluded);
    // A text with no translation must come through unchanged.
    auto* number = new QLabel(QStringLiteral("42"), page);
    auto* action = new QAction(QStringLiteral("Удалить"), &root);

    TWindowTranslator translator;
    // Everything under the object named "keep" is skipped. That is why inner stays Russian while
    // the box's tool tip, which has the same text, is translated.
    translator.Exclude(QStringLiteral("keep"));
    translator.TranslateTree(&root);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral(" Settings "));
    EXPECT_EQ(box->text(), QStringLiteral("Use proxies"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Clear"));
    EXPECT_EQ(action->text(), QStringLiteral("Delete"));
    EXPECT_EQ(inner->text(), QStringLiteral("Очистить"));  // inside an excluded object
    EXPECT_EQ(number->text(), QStringLiteral("42"));
    // The walk must not leave an object name on the widgets it touches.
    EXPECT_EQ(box->objectName(), QString());
    // A second walk finds nothing new: translations never become sources.
    const int remembered = translator.RememberedCount();
    // If English results were recorded as new sources, the count would grow here.
    translator.TranslateTree(&root);
    EXPECT_EQ(translator.RememberedCount(), remembered);

    SetTranslationLanguage(QStringLiteral("ru"));
    // The translator must skip an object destroyed since the walk rather than touch it.
    delete action;  // gone objects are skipped
    translator.Retranslate();
    EXPECT_EQ(tabs->tabText(0), QStringLiteral(" Настройки "));
    EXPECT_EQ(box->text(), QStringLiteral("Использовать прокси"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Очистить"));
}

TEST_F(WindowTranslatorTest, AWidgetAddedLaterIsTranslatedOnItsOwnWalk)
{
    QWidget root;
    TWindowTranslator translator;
    // Walking root before the label exists does not cover the label; only the walk at 271
    // translates it.
    translator.TranslateTree(&root);
    auto* later = new QLabel(QStringLiteral("Время"), &root);
    EXPECT_EQ(later->text(), QStringLiteral("Время"));
    translator.TranslateTree(later);
    EXPECT_EQ(later->text(), QStringLiteral("Time"));
}
