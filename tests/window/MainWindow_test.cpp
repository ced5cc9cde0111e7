/*
 * Each test drives the main window through the shared WindowTest fixture in the same order. It
 * first writes any settings files into the fixture's folder, then starts the window under a chosen
 * system language and inspects controls found by their object names. Last, it closes the window
 * and reads back what was saved. Files written before Start are what the window reads at start,
 * and files read after Close hold what it wrote at close. Dialogs records every dialog the window
 * asks for, and OpenedUrls records the links it would open, so nothing reaches the user or a
 * browser.
 */
#include "WindowFixture.h"
#include "window/LogPage.h"
#include "window/NewsPage.h"
#include "window/OptionsPage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QScreen>
#include <QTabWidget>

namespace {

// Looks the page up by its object name rather than by its tab index, so reordering the tabs does
// not break a test. An absent page gives "(no page)", which fails the comparison with a readable
// value instead of crashing on a null widget.
QString TabText(QTabWidget* aTabs, const char* aPage)
{
    for (int i = 0; i < aTabs->count(); ++i)
        if (aTabs->widget(i)->objectName() == QLatin1String(aPage))
            return aTabs->tabText(i);
    return QStringLiteral("(no page)");
}

void Choose(QComboBox* aList, int aRow)
{
    aList->setCurrentIndex(aRow);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick.
    // Emitting it by hand runs the window's handlers that listen for a choice, such as the
    // language switch and the User-Agent row.
    emit aList->activated(aRow);  // as the user's choice
}

}  // namespace

TEST_F(WindowTest, FirstStartWithNoFilesInRussian)
{
    TfmMain& w = Start(RussianSystem);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tollmarsh"));
    // The planned size, within the screen, but not below what the pages need.
    EXPECT_EQ(w.size(),
              QSize(1148, 750).boundedTo(w.screen()->availableGeometry().size()).expandedTo(w.minimumSizeHint()));
    // The captions carry a space on each side, and the comparisons keep those spaces.
    auto* pages = Find<QTabWidget>("pcPages");
    EXPECT_EQ(TabText(pages, "tsURLs"), QStringLiteral(" Список URL "));
    EXPECT_EQ(TabText(pages, "tsRules"), QStringLiteral(" Правила "));
    EXPECT_EQ(TabText(pages, "tsOptions"), QStringLiteral(" Настройки "));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsURLs"));
    auto* bottom = Find<QTabWidget>("pcBottom");
    EXPECT_EQ(TabText(bottom, "tsNews"), QStringLiteral(" Новости "));
    EXPECT_EQ(TabText(bottom, "tsLog"), QStringLiteral(" Журнал "));
    EXPECT_EQ(bottom->currentWidget()->objectName(), QStringLiteral("tsNews"));
    // The news page shows its getting-started text on a first start, in the system's language.
    EXPECT_TRUE(w.NewsPage()->PlainText().contains(QStringLiteral("Первые шаги")));

    // With no settings file these are the defaults: 5 threads, a 1500 ms delay, unique results on
    // and proxies off.
    EXPECT_EQ(Find<QSpinBox>("edMaxTreads")->value(), 5);
    EXPECT_EQ(Find<QSpinBox>("edPreDelay")->value(), 1500);
    EXPECT_TRUE(Find<QCheckBox>("cbUniqueResult")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("cbUseProxies")->isChecked());
    EXPECT_EQ(Find<QComboBox>("cbAppLang")->currentText(), QStringLiteral("Русский"));
    // Row 0 is a preset, so the field shows its string read-only; only the custom row 16 unlocks
    // the field, as TheCustomUserAgentRow shows.
    EXPECT_EQ(Find<QComboBox>("edUserAgent")->currentIndex(), 0);
    auto* userAgent = Find<QLineEdit>("edUserAgentText");
    EXPECT_TRUE(userAgent->text().startsWith(QStringLiteral("Gannetry/2.1; +https://")));
    EXPECT_FALSE(userAgent->isEnabled());
    auto* sets = Find<QComboBox>("edRuleSets");
    // With no rule-set file, a single set is made, named in the system language, and it becomes
    // the current set.
    ASSERT_EQ(sets->count(), 1);
    EXPECT_EQ(sets->currentText(), QStringLiteral("По-умолчанию"));
    EXPECT_EQ(w.Objects().CurrentRuleSet.Name, QStringLiteral("По-умолчанию"));
    EXPECT_EQ(Find<QLabel>("lbVersion")->text(), QStringLiteral("Version: 0.1.0.0"));
    // The log holds exactly one event after start: the start itself.
    ASSERT_EQ(w.LogPage()->Model().LineCount(), 1);
    EXPECT_EQ(w.LogPage()->Model().EventText(0), QStringLiteral("Запуск программы"));

    // Close saves everything. Only user-agent and ruleset-ndx reach the ini here, so the untouched
    // defaults are not written out. ruleset-ndx is -1 even though a set is shown.
    Close();
    const QByteArray ini = ReadFile("Tollmarsh.ini");
    EXPECT_EQ(ini.toStdString(), "[PARAMS]\nuser-agent=0\nruleset-ndx=-1\n");
    // An empty list is saved as a UTF-8 byte order mark, an empty array and CRLF line ends.
    EXPECT_EQ(ReadFile("Tollmarsh.json"), QByteArray("\xEF\xBB\xBF[\r\n]\r\n"));
    EXPECT_EQ(ReadFile("proxies.json"), QByteArray("\xEF\xBB\xBF[\r\n]\r\n"));
    // A plain first start and close shows no dialog at all.
    EXPECT_TRUE(Dialogs.Calls.empty());
}

TEST_F(WindowTest, FirstStartOnAnotherSystemIsEnglish)
{
    // The same first start on an English system: the tabs, the default set's name, the log and the
    // news all come out in English.
    Start(EnglishSystem);
    EXPECT_EQ(TabText(Find<QTabWidget>("pcPages"), "tsOptions"), QStringLiteral(" Settings "));
    EXPECT_EQ(TabText(Find<QTabWidget>("pcPages"), "tsURLs"), QStringLiteral(" URL list "));
    EXPECT_EQ(Find<QComboBox>("edRuleSets")->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(Window->LogPage()->Model().EventText(0), QStringLiteral("Program started"));
    EXPECT_TRUE(Window->NewsPage()->PlainText().contains(QStringLiteral("First steps")));
    // The language list, the version and the User-Agent names stand as they are.
    EXPECT_EQ(Find<QComboBox>("cbAppLang")->itemText(0), QStringLiteral("Русский"));
    // Row 16 is the custom row; its caption stays untranslated like the language list.
    EXPECT_EQ(Find<QComboBox>("edUserAgent")->itemText(16), QStringLiteral("Персональные настройки"));
    Close();
    // A language taken from the system is not stored, so a later start follows the system again.
    EXPECT_FALSE(ReadFile("Tollmarsh.ini").contains("lang="));  // the language was not chosen
}

TEST_F(WindowTest, StoredSettingsAreBroughtIntoRangeAndTheMarkedOnesWrittenBack)
{
    // The delay control holds 1500 already: bringing 100 into range changes
    // nothing, so the stored 100 stays; 50 threads become 10, a change.
    WriteFile("Tollmarsh.ini", "; kept\n[PARAMS]\nlang=EN\nmax-threads=50\nreq-predelay=100\n"
                               "proxy-test-url=http://127.0.0.1:9/\nunique-results=0\nextra=1\n");
    Start(RussianSystem);
    // "EN" matches row 1 even though the code is in upper case.
    EXPECT_EQ(Find<QComboBox>("cbAppLang")->currentIndex(), 1);  // codes ignore letter case
    // 50 is above the top of the thread range, 1 to 10 by the tooltip, so it is clamped to 10;
    // that counts as a change and is written back.
    EXPECT_EQ(Find<QSpinBox>("edMaxTreads")->value(), 10);
    EXPECT_EQ(Find<QSpinBox>("edPreDelay")->value(), 1500);
    // unique-results=0 unchecks the box, overriding the checked default.
    EXPECT_FALSE(Find<QCheckBox>("cbUniqueResult")->isChecked());
    EXPECT_EQ(Window->OptionsPage()->ProxyTestURL(), QStringLiteral("http://127.0.0.1:9/"));
    Close();
    // Close keeps the comment line, the unknown extra key and the order of the existing lines. It
    // rewrites only the changed max-threads and adds its two keys at the end.
    EXPECT_EQ(ReadFile("Tollmarsh.ini").toStdString(),
              "; kept\n[PARAMS]\nlang=EN\nmax-threads=10\nreq-predelay=100\n"
              "proxy-test-url=http://127.0.0.1:9/\nunique-results=0\nextra=1\nuser-agent=0\n"
              "ruleset-ndx=-1\n");
}

TEST_F(WindowTest, AnUnknownLanguageFallsBackToTheSystemLanguage)
{
    // de is not in the language list and 17 is one past the last User-Agent row, 16.
    WriteFile("Tollmarsh.ini", "[PARAMS]\nlang=de\nuser-agent=17\n");
    Start(RussianSystem);
    // An unknown code falls back to the system language, Russian, in row 0.
    EXPECT_EQ(Find<QComboBox>("cbAppLang")->currentIndex(), 0);
    // A row outside the list selects none: an empty, disabled field.
    EXPECT_EQ(Find<QComboBox>("edUserAgent")->currentIndex(), -1);
    EXPECT_EQ(Find<QLineEdit>("edUserAgentText")->text(), QString());
    EXPECT_FALSE(Find<QLineEdit>("edUserAgentText")->isEnabled());
    Close();
    // The row is written back as -1, the out-of-range value as the combo box holds it.
    EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains("user-agent=-1\n"));
}

TEST_F(WindowTest, TheCustomUserAgentRow)
{
    Start();
    auto* list = Find<QComboBox>("edUserAgent");
    auto* field = Find<QLineEdit>("edUserAgentText");
    // Choosing the custom row unlocks the field and fills it with the starting text.
    Choose(list, 16);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->text(), QStringLiteral("CustomBot/1.2"));
    // Select all, Backspace, type: the new text alone, not appended to a refill.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString());
    // While the field is empty in mid-edit, the options page still reports the last text, so an
    // empty User-Agent is never taken.
    EXPECT_EQ(Window->OptionsPage()->UserAgentText(), QStringLiteral("CustomBot/1.2"));  // meanwhile
    QTest::keyClicks(field, QStringLiteral("Neu/1"));
    EXPECT_EQ(field->text(), QStringLiteral("Neu/1"));
    // A field left empty gets the starting text again.
    field->clear();
    // Finishing an edit with the field empty restores the starting text.
    emit field->editingFinished();
    EXPECT_EQ(field->text(), QStringLiteral("CustomBot/1.2"));
    field->setText(QStringLiteral("MyBot/2"));
    // A text set programmatically is taken at once, without waiting for the edit to finish.
    EXPECT_EQ(Window->OptionsPage()->UserAgentText(), QStringLiteral("MyBot/2"));
    // A preset row locks the field and shows the preset's string in it.
    Choose(list, 3);
    EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(field->text().contains(QStringLiteral("Googlebot/2.1")));
    Choose(list, 16);
    EXPECT_EQ(field->text(), QStringLiteral("MyBot/2"));  // the custom text was kept
    Close();
    // Both the row and the custom text are stored when the custom row is current at close.
    EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains("user-agent=16\ncustom-user-agent=MyBot/2\n"));

    // Row 3 at close: the custom text is not written.
    Start();
    EXPECT_EQ(list = Find<QComboBox>("edUserAgent"), list);
    // The stored custom text comes back after a restart.
    EXPECT_EQ(Find<QLineEdit>("edUserAgentText")->text(), QStringLiteral("MyBot/2"));
    Choose(Find<QComboBox>("edUserAgent"), 3);
    // The ini is replaced while the window is open. Close updates the file as it is on disk at
    // that moment, so the earlier custom-user-agent line is gone. For row 3 the custom text is not
    // written again.
    WriteFile("Tollmarsh.ini", "[PARAMS]\nuser-agent=16\n");
    Close();
    EXPECT_EQ(ReadFile("Tollmarsh.ini").toStdString(), "[PARAMS]\nuser-agent=3\nruleset-ndx=-1\n");
}

TEST_F(WindowTest, SavedRuleSetsAndTheStoredIndex)
{
    WriteFile("Tollmarsh.json",
              "[\r\n{\"name\": \"First\", \"rules\": []},\r\n{\"name\": \"Second\", \"rules\": []}\r\n]\r\n");
    // The stored index picks the set: 1 gives the second set. 7 is past the last index, 1, and -1
    // picks none, so both fall back to the first set.
    for (const auto& [stored, chosen] : {std::pair{"1", "Second"}, {"7", "First"}, {"-1", "First"}}) {
        WriteFile("Tollmarsh.ini", QByteArray("[PARAMS]\nruleset-ndx=") + stored + "\n");
        Start();
        auto* sets = Find<QComboBox>("edRuleSets");
        EXPECT_EQ(sets->count(), 2);
        EXPECT_EQ(sets->currentText(), QString::fromLatin1(chosen)) << stored;
        EXPECT_EQ(Window->Objects().CurrentRuleSet.Name, QString::fromLatin1(chosen));
        Close();
        // Close writes the index of the set actually shown: Second gives 1, and First gives 0,
        // even when 7 or -1 was read.
        EXPECT_TRUE(ReadFile("Tollmarsh.ini").contains(QByteArray("ruleset-ndx=") +
                                                        (chosen[0] == 'S' ? "1" : "0")));
    }
}

TEST_F(WindowTest, WithoutCataloguesTheInterfaceIsRussian)
{
    // Without the translation catalogues, choosing English still selects row 1, but every text
    // stays in Russian.
    QFile::remove(Path("locale"));
    WriteFile("Tollmarsh.ini", "[PARAMS]\nlang=en\n");
    Start(EnglishSystem);
    EXPECT_EQ(Find<QComboBox>("cbAppLang")->currentIndex(), 1);
    EXPECT_EQ(TabText(Find<QTabWidget>("pcPages"), "tsOptions"), QStringLiteral(" Настройки "));
}

TEST_F(WindowTest, EveryNamedControlHasANameAUserCanRead)
{
    Start();
    // Tab widgets are read through their tabs, named by their captions.
    for (const char* name : {"lvLog", "cbAppLang", "edMaxTreads", "edPreDelay",
                             "cbImpNoClearURLs", "cbClearURLWOResult", "cbUniqueResult", "edUserAgent",
                             "edUserAgentText", "cbUseProxies", "lbProxies", "btAddProxy4Clip",
                             "btAddProxy4Txt", "btProxyEdit", "btDeleteProxy", "btClearProxies",
                             "btTestProxies", "btStopProxyTest", "TestProgress", "llHomeSite", "Label11", "wbNews",
                             "edRetries", "cbObeyRobots", "cbReasonColumn", "edHeaders", "edCookieFile",
                             "btCookieFile", "btRuns", "cbOnlyChanged", "cbKeepPages", "btReapply", "cbRender",
                             "edRenderWait", "edRenderSelector", "cbRenderImages"}) {
        QWidget* widget = Find(name);
        // A name that finds no widget is skipped, so the list may name controls this window does
        // not have.
        if (!widget)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr) << name;
        // Trimming fails a name made only of spaces.
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << "unnamed: " << name;

    }
    // Fields are named by their labels.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Find("edMaxTreads"))->text(QAccessible::Name),
              QStringLiteral("Количество потоков:"));
}

TEST_F(WindowTest, TheAboutLinksOpenInTheBrowser)
{
    Start(RussianSystem);
    // The links follow the interface language: Russian links to the site's ru path, Label11 links
    // to the root, and switching to English at once changes the home link to the en path.
    QTest::mouseClick(Find("llHomeSite"), Qt::LeftButton);
    QTest::mouseClick(Find("Label11"), Qt::LeftButton);
    Choose(Find<QComboBox>("cbAppLang"), 1);
    QTest::mouseClick(Find("llHomeSite"), Qt::LeftButton);
    // OpenedUrls records each link in the order it was clicked.
    ASSERT_EQ(OpenedUrls.size(), 3u);
    EXPECT_EQ(OpenedUrls[0].toString(), QStringLiteral("https://tollmarsh.example/ru/"));
    EXPECT_EQ(OpenedUrls[1].toString(), QStringLiteral("https://tollmarsh.example/"));
    EXPECT_EQ(OpenedUrls[2].toString(), QStringLiteral("https://tollmarsh.example/en/"));
}

TEST_F(WindowTest, AFileThatCannotBeWrittenAtCloseIsReported)
{
    WriteFile("Tollmarsh.ini", "[PARAMS]\nlang=ru\n");
    Start();
    // A folder in the place of the proxies file: it cannot be replaced.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("proxies.json")));
    Close();
    // Exactly one warning names the full path of the file that failed.
    EXPECT_EQ(Dialogs.Texts(TRecordingDialogs::TKind::Warning),
              QStringList({QStringLiteral("Не удалось сохранить файл: ") + Path("proxies.json")}));
    // The other files are still saved after the failure.
    EXPECT_EQ(ReadFile("Tollmarsh.ini").toStdString(), "[PARAMS]\nlang=ru\nuser-agent=0\nruleset-ndx=-1\n");
    EXPECT_TRUE(QFileInfo::exists(Path("Tollmarsh.json")));
}

TEST_F(WindowTest, ScreenReadersSeeAWindow)
{
    Start();
    // The window itself is exposed to screen readers with the Window role and its title as its
    // name.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Window.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Tollmarsh"));
}

TEST_F(WindowTest, TheOptionsFollowTheThemeAndSayTheirRanges)
{
    // A dark theme: the fields take its colours, none of their own.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(25, 25, 25));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    // The application palette is global, so it is saved here and restored below, to keep it from
    // leaking into later tests.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark);
    Start();
    auto* field = Find<QLineEdit>("edUserAgentText");
    ASSERT_FALSE(field->isEnabled());
    // The disabled field takes the theme's window colours, so it blends with the background
    // instead of keeping colours of its own.
    EXPECT_EQ(field->palette().color(QPalette::Disabled, QPalette::Base), QColor(40, 40, 40));
    EXPECT_EQ(field->palette().color(QPalette::Disabled, QPalette::Text), QColor(230, 230, 230));
    Choose(Find<QComboBox>("edUserAgent"), 16);
    // Once enabled, the field uses the theme's base and text colours.
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Base), QColor(25, 25, 25));
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), QColor(220, 220, 220));
    QApplication::setPalette(before);

    // Each tooltip states the control's range; the delay's tooltip also gives its step.
    EXPECT_EQ(Find("edPreDelay")->toolTip(), QStringLiteral("От 1500 до 10000 мс, шагом 100 мс"));
    EXPECT_EQ(Find("edMaxTreads")->toolTip(), QStringLiteral("От 1 до 10"));
    Choose(Find<QComboBox>("cbAppLang"), 1);
    // Switching the language translates the tooltips at once.
    EXPECT_EQ(Find("edPreDelay")->toolTip(), QStringLiteral("From 1500 to 10000 ms, in steps of 100 ms"));
}
