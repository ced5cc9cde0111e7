// The user's files through a start and a close of the window: unsaved rule
// edits come back, and a rule-set or proxies file that could not be read
// completely is named in one warning and never written over: kept as it is
// while nothing changed, copied aside byte for byte before a changed list is
// written.

#include "WindowFixture.h"
#include "window/RulesPage.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>

namespace {

const QByteArray TitleRuleSet =
    "\xEF\xBB\xBF[\r\n  {\"name\":\"Titles\",\"rules\":[{\"name\":\"Title\",\"qtype\":0,\"query\":\"//title\","
    "\"attr\":\"\",\"etype\":0}]}\r\n]\r\n";

std::unique_ptr<TScrapRule> Rule(const char* aName, const char* aQuery)
{
    auto rule = std::make_unique<TScrapRule>();
    rule->Name = QString::fromUtf8(aName);
    rule->Query = QString::fromUtf8(aQuery);
    return rule;
}

}  // namespace

TEST_F(WindowTest, UnsavedRuleEditsComeBackMarkedAsUnsaved)
{
    WriteFile("Tollmarsh.json", TitleRuleSet);
    Start();
    Window->Objects().CurrentRuleSet.Add(Rule("Heading", "//h1"));
    Close();
    EXPECT_EQ(ReadFile("Tollmarsh.json"), TitleRuleSet);  // "Сохранить" was not pressed
    ASSERT_TRUE(QFileInfo::exists(Path("Tollmarsh.working.json")));

    Start();
    const TScrapRuleSet& current = Window->Objects().CurrentRuleSet;
    ASSERT_EQ(current.Count(), 2);
    EXPECT_EQ(current.Rule(1)->Query, QStringLiteral("//h1"));
    EXPECT_EQ(Window->RulesPage()->RuleSetsBox()->currentText(), QStringLiteral("Titles"));
    EXPECT_TRUE(Find<QGroupBox>("gbRules")->title().contains(QStringLiteral("изменения не сохранены")));

    Window->RulesPage()->show();
    Find<QPushButton>("btSaveRuleSet")->click();
    EXPECT_FALSE(Find<QGroupBox>("gbRules")->title().contains(QStringLiteral("изменения не сохранены")));
    EXPECT_TRUE(ReadFile("Tollmarsh.json").contains("//h1"));
    Close();
    EXPECT_FALSE(QFileInfo::exists(Path("Tollmarsh.working.json")));  // nothing unsaved is left
}

struct TDamageCase {
    const char* Name;
    const char* File;
    QByteArray Bytes;
    const char* Fault;
};

class WindowDamagedFiles : public WindowTest, public ::testing::WithParamInterface<TDamageCase> {
protected:
    // A change of what the file holds, made as a user would (a proxy added, a set saved).
    void ChangeWhatTheFileHolds()
    {
        if (QByteArray(GetParam().File) == "proxies.json") {
            Window->Objects().Proxies.ImportFromString(QStringLiteral("192.0.2.7:8080"));
            return;
        }
        Window->Objects().CurrentRuleSet.Add(Rule("Heading", "//h1"));
        Window->RulesPage()->show();
        Find<QPushButton>("btSaveRuleSet")->click();
    }
};

TEST_P(WindowDamagedFiles, AreNamedKeptAndCopiedAsideBeforeAChangedListIsWritten)
{
    const TDamageCase& c = GetParam();
    WriteFile(c.File, c.Bytes);

    // Started and closed without a change: one warning, the file untouched.
    Start();
    const QStringList warnings = Dialogs.Texts(TRecordingDialogs::TKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QDir::toNativeSeparators(Path(c.File)))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.Fault))) << warnings[0].toStdString();
    Close();
    EXPECT_EQ(ReadFile(c.File), c.Bytes);
    EXPECT_FALSE(QFileInfo::exists(Path(c.File) + ".bak"));

    // A copy already named .bak is not replaced: the next copy gets a number.
    const QByteArray olderCopy = "an older copy";
    WriteFile((QByteArray(c.File) + ".bak").constData(), olderCopy);
    Dialogs.Clear();
    Start();
    ChangeWhatTheFileHolds();
    Close();
    EXPECT_EQ(ReadFile((QByteArray(c.File) + ".bak").constData()), olderCopy);
    EXPECT_EQ(ReadFile((QByteArray(c.File) + ".1.bak").constData()), c.Bytes);
    const QByteArray written = ReadFile(c.File);
    EXPECT_TRUE(written.contains("192.0.2.7") || written.contains("//h1")) << written.toStdString();

    // The written file reads completely: no warning any more.
    Dialogs.Clear();
    Start();
    EXPECT_EQ(Dialogs.Count(TRecordingDialogs::TKind::Warning), 0);
    Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowDamagedFiles, ::testing::Values(
    TDamageCase{"TruncatedRuleSets", "Tollmarsh.json", TitleRuleSet.left(60), "строка 2, столбец 55: ошибка JSON"},
    TDamageCase{"RuleSetsNotUtf8", "Tollmarsh.json",
                QByteArray(TitleRuleSet).replace("Titles", "Titl\xE9s"), "строка 2, столбец 16: файл не в кодировке UTF-8"},
    TDamageCase{"TruncatedProxies", "proxies.json",
                "\xEF\xBB\xBF[\r\n  {\"host\": \"192.0.2.1\", \"port\": 31", "строка 2, столбец 35: это не JSON"},
    TDamageCase{"ProxiesNotUtf8", "proxies.json",
                "[{\"host\": \"pr\xF6xy\", \"port\": 3128, \"userandpsw\": \"me:secret\"}]", "строка 1, столбец 14: файл не в кодировке UTF-8"}),
    [](const auto& info) { return std::string(info.param.Name); });
