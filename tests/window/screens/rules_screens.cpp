// Test-only launcher: shows the rules page with several panels and the rule
// tester with a page and a result, and saves a picture of each.
// Usage: tm_rules_screens OUTDIR LANGUAGE [WIDTHxHEIGHT]   (LANGUAGE ru or en;
// the size of the page and of the tester, 1100x440 and 1280x860 without it)

#include "RecordingDialogs.h"
#include "core/Translate.h"
#include "net/CurlSession.h"
#include "window/RuleTester.h"
#include "window/RulesPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

const char kSamplePage[] = R"(<!DOCTYPE html>
<html lang="ru">
<head>
  <meta charset="utf-8">
  <title>Каталог</title>
</head>
<body>
  <h1>Каталог товаров</h1>
  <div class="card"><h2>Чайник</h2><span class="price" content="1490">1 490 ₽</span><a href="/item/1">Подробнее</a></div>
  <div class="card"><h2>Кофемолка</h2><span class="price" content="2990">2 990 ₽</span><a href="/item/2">Подробнее</a></div>
  <div class="card"><h2>Тостер</h2><span class="price" content="1990">1 990 ₽</span><a href="/item/3">Подробнее</a></div>
  <p>Телефон: +7 495 123-45-67</p>
</body>
</html>
)";

// Rules default to text-content extraction with no attribute unless a caller passes them.
void AddRule(TScrapRuleSet& aSet, const char* aName, TScrapQueryType aType, const char* aQuery,
             const char* aAttribute = "", TScrapExtractType aExtract = etTextContent)
{
    auto rule = std::make_unique<TScrapRule>();
    rule->Name = QString::fromUtf8(aName);
    rule->QueryType = aType;
    rule->Query = QString::fromUtf8(aQuery);
    rule->Attribute = QString::fromUtf8(aAttribute);
    rule->ExtractType = aExtract;
    aSet.Add(std::move(rule));
}

// The loop waits at least 300 ms even when the checks are already idle, so late panels can draw.
// It gives up after 20 s so a stuck check cannot hang the launcher.
void Settle(TRulesPage& aPage)
{
    QElapsedTimer timer;
    timer.start();
    while ((!aPage.QueryChecks().Idle() || timer.elapsed() < 300) && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();  // the last answer is posted as the queue goes idle
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TCurlGlobalGuard curl;
    // Fewer than two arguments exits with code 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: tm_rules_screens OUTDIR ru|en\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString language = QString::fromLocal8Bit(argv[2]);
    // For example, "1600x900" sets both sizes to 1600x900 and adds "_1600x900" to each file name.
    // A size that does not split into exactly two parts keeps the defaults but still adds the
    // suffix.
    QSize pageSize(1100, 440), testerSize(1280, 860);
    QString suffix;
    if (argc > 3) {
        const QStringList sides = QString::fromLocal8Bit(argv[3]).split(u'x');
        if (sides.size() == 2)
            pageSize = testerSize = QSize(sides[0].toInt(), sides[1].toInt());
        suffix = u'_' + QString::fromLocal8Bit(argv[3]);
    }
    QDir().mkpath(outDir);
    InitTranslation(CatalogueDir());
    SetTranslationLanguage(language);

    TScrapRuleSet current;
    TScrapRuleSets saved;
    auto set = std::make_unique<TScrapRuleSet>();
    set->Name = QStringLiteral("Каталог");
    AddRule(*set, "Заголовок", qtXPath, "//h1");
    AddRule(*set, "Цена", qtCssPath, "span.price", "content");
    AddRule(*set, "Ссылки", qtXQuery, "for $a in //div[@class='card']/a return string($a/@href)");
    // The bracket is left unclosed so the picture shows a rule whose query fails its check.
    AddRule(*set, "Ошибка", qtXPath, "//div[@class='card'");
    AddRule(*set, "Телефон", qtRegEx, "\\+7 \\d{3} \\d{3}-\\d{2}-\\d{2}", "", etOuterHTML);
    AddRule(*set, "Карточка", qtTemplate, "<div class=\"card\"><h2>{.}</h2></div>", "", etInnerHTML);
    // A rule with no name and no query is the last entry of the set.
    AddRule(*set, "", qtXPath, "");
    saved.Add(std::move(set));
    auto other = std::make_unique<TScrapRuleSet>();
    other->Name = QStringLiteral("Новости");
    // A second, empty set gives the set list more than one entry.
    saved.Add(std::move(other));

    TRecordingDialogs dialogs;
    QTemporaryDir dir;
    TRulesPage page(TRulesPageLinks{current, saved, dir.path() + u'/', dialogs,
                                    [] { return QStringList{"https://shop.example/catalog"}; },
                                    [] { return QStringLiteral("Mozilla/5.0"); }});
    page.setWindowTitle(QStringLiteral("Tollmarsh"));
    page.resize(pageSize);
    page.show();
    // The page is shown before ShowSavedSets and Settle, so the grab at 387 captures the finished
    // checks.
    page.ShowSavedSets(0);
    Settle(page);
    page.grab().save(outDir + QStringLiteral("/rules_%1%2.png").arg(language, suffix));

    // the tester with the sample page and a CSS-path rule's result
    const QString pageFile = dir.filePath(QStringLiteral("catalog.html"));
    QFile file(pageFile);
    file.open(QIODevice::WriteOnly);
    file.write("\xEF\xBB\xBF");
    file.write(kSamplePage);
    file.close();
    TfmReqTest tester(TRuleTesterLinks{dialogs, dir.path() + u'/',
                                        [] { return QStringList{"https://shop.example/catalog"}; },
                                        [] { return QStringLiteral("Mozilla/5.0"); }},
                       nullptr);
    // Rule(1) counts from zero: it is the second rule added above, the CSS-path price rule.
    tester.Prepare(current.Rule(1));
    tester.findChild<QComboBox*>("edURLs")->setEditText(QStringLiteral("https://shop.example/catalog"));
    tester.resize(testerSize);
    tester.show();
    // The queued answer stands in for the file dialog that btLoadFromFile opens.
    dialogs.FileAnswers = {pageFile};
    QTest::mouseClick(tester.findChild<QPushButton*>("btLoadFromFile"), Qt::LeftButton);
    QTest::mouseClick(tester.findChild<QPushButton*>("btDoQuery"), Qt::LeftButton);
    QElapsedTimer timer;
    timer.start();
    // This is the same wait as Settle, but on the tester's own busy flag.
    while ((tester.Busy() || timer.elapsed() < 300) && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    tester.grab().save(outDir + QStringLiteral("/tester_%1%2.png").arg(language, suffix));
    // Warnings raised along the way are printed one per line, so a failed load or query shows on
    // stdout.
    std::printf("%s\n", qPrintable(dialogs.Texts(TRecordingDialogs::TKind::Warning).join(u'\n')));
    return 0;
}
