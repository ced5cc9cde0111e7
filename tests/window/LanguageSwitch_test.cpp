/*
 * Tests switching the main window's interface language at run time through the cbAppLang combo
 * box. Captions collects name=text pairs for buttons, labels, group box titles and tab titles, so
 * that a full round trip can be compared with the starting state. Choose imitates a user's pick,
 * and Header reads a table view's horizontal header text from its model.
 */
#include "EventPump.h"
#include "WindowFixture.h"
#include "window/OptionsPage.h"
#include "window/ProxyGroup.h"
#include "window/LogPage.h"
#include "window/NewsPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>

namespace {

// Every caption a user reads, by object name.
QStringList Captions(QWidget* aRoot)
{
    QStringList texts;
    for (QAbstractButton* b : aRoot->findChildren<QAbstractButton*>())
        texts.append(b->objectName() + u'=' + b->text());
    for (QLabel* l : aRoot->findChildren<QLabel*>())
        texts.append(l->objectName() + u'=' + l->text());
    for (QGroupBox* g : aRoot->findChildren<QGroupBox*>())
        texts.append(g->objectName() + u'=' + g->title());
    for (QTabWidget* t : aRoot->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            texts.append(t->objectName() + u'=' + t->tabText(i));
    return texts;
}

// setCurrentIndex does not emit activated, which Qt emits only for user interaction, so the signal
// is emitted here by hand.
void Choose(QComboBox* aList, int aRow)
{
    aList->setCurrentIndex(aRow);
    emit aList->activated(aRow);
}

QString Header(QWidget* aView, int aColumn)
{
    // static_cast assumes aView is a QTableView; the callers pass only table views.
    auto* table = static_cast<QTableView*>(aView);
    return table->model()->headerData(aColumn, Qt::Horizontal).toString();
}

}  // namespace

TEST_F(WindowTest, SwitchingToEnglishAndBack)
{
    TfmMain& w = Start(RussianSystem);
    // Russian captions recorded before any switch, for comparison after switching back.
    const QStringList russian = Captions(&w);
    auto* pages = Find<QTabWidget>("pcPages");
    auto* language = Find<QComboBox>("cbAppLang");

    Choose(language, 1);
    EXPECT_EQ(pages->tabText(2), QStringLiteral(" Settings "));
    EXPECT_EQ(pages->tabText(0), QStringLiteral(" URL list "));
    EXPECT_EQ(Find<QLabel>("lbMaxTreads")->text(), QStringLiteral("Number of threads:"));
    EXPECT_EQ(Find<QAbstractButton>("btTestProxies")->text(), QStringLiteral("Check all"));
    EXPECT_EQ(Find<QGroupBox>("gbProxies")->title(), QStringLiteral(" Proxies "));
    EXPECT_EQ(Header(Find("lvLog"), 0), QStringLiteral("Time"));
    EXPECT_EQ(Header(Find("lbProxies"), 1), QStringLiteral("User:password"));
    EXPECT_EQ(Find<QLabel>("lbVersion")->text(), QStringLiteral("Version: 0.1.0.0"));
    EXPECT_EQ(language->itemText(0), QStringLiteral("Русский"));
    // Qt's own texts follow too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Lines already shown stay; the news page keeps its language.
    EXPECT_EQ(w.LogPage()->Model().EventText(0), QStringLiteral("Запуск программы"));
    EXPECT_TRUE(w.NewsPage()->PlainText().contains(QStringLiteral("Первые шаги")));
    QTest::mouseClick(Find("btTestProxies"), Qt::LeftButton);  // an empty list: only the box
    ASSERT_TRUE(PumpUntil([&w] { return !w.OptionsPage()->ProxyGroup()->IsChecking(); }));
    // The message box of the proxy check already speaks English.
    EXPECT_EQ(Dialogs.Texts(TRecordingDialogs::TKind::Information), QStringList({"All proxies work"}));

    Choose(language, 0);
    // Switching back restores every collected caption exactly.
    EXPECT_EQ(Captions(&w), russian);
    // The log header follows the switch back as well.
    EXPECT_EQ(Header(Find("lvLog"), 1), QStringLiteral("Событие"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    Choose(language, 1);
    Close();
    // The settings written on close keep the last language chosen.
    EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains("lang=en\n"));
}

TEST_F(WindowTest, TextsSetByProgramCodeAreLeftAloneByASwitch)
{
    TfmMain& w = Start(RussianSystem);
    auto* label = Find<QLabel>("lbMaxTreads");
    // A text set by code must survive the switch, not be replaced by a translation.
    label->setText(QStringLiteral("set by code"));
    Choose(Find<QComboBox>("cbAppLang"), 1);
    EXPECT_EQ(label->text(), QStringLiteral("set by code"));
    // The translator holds more than 30 remembered texts after the switch.
    EXPECT_GT(w.Translator().RememberedCount(), 30);
}
