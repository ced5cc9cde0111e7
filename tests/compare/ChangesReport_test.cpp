// The changes report: its CSV lines with the report's quoting, its encodings,
// and the summary's counts.

#include "compare/ChangesReport.h"

#include "core/Translate.h"

#include <gtest/gtest.h>

namespace {

// Builds three URL changes: a status change from 200 to 404, two value changes on a URL whose
// address holds the CSV separator, and a URL found in the old run only. Counts are set by hand and
// not derived from Urls, in the order added, removed, changed, status changed, old only, new only,
// changed URLs, so the summary reads 1, 0, 1, 1, 1, 0, 3.
TRunComparison Comparison()
{
    TRunComparison c;
    TUrlChange status;
    status.URL = QStringLiteral("http://a.test/1");
    status.OldNum = status.NewNum = 1;
    status.StatusChanged = true;
    status.OldStatus = QStringLiteral("200");
    status.NewStatus = QStringLiteral("404");
    TUrlChange values;
    values.URL = QStringLiteral("http://a.test/2;x");
    values.OldNum = values.NewNum = 2;
    values.Values.push_back({TChangeKind::ckChanged, QStringLiteral("Цена"), 0, 0, QStringLiteral("1 €"),
                             QStringLiteral("say \"2\"")});
    values.Values.push_back({TChangeKind::ckAdded, QStringLiteral("Title"), 1, 1, QString(), QStringLiteral("a\nb")});
    TUrlChange onlyOld;
    onlyOld.URL = QStringLiteral("http://a.test/gone");
    onlyOld.OldNum = 3;
    onlyOld.OldStatus = QStringLiteral("200");
    c.Urls = {status, values, onlyOld};
    c.Counts = {1, 0, 1, 1, 1, 0, 3};
    c.RulesOnlyOld = QStringList{QStringLiteral("Stock")};
    c.RulesRenamed = {{QStringLiteral("Title"), QStringLiteral("Heading")}};
    return c;
}

class ChangesReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTranslation(CatalogueDir()); }
    // Tests switch the language, so resetting to ru keeps the next test's expected Russian text
    // valid.
    void TearDown() override { SetTranslationLanguage(QStringLiteral("ru")); }
};

TEST_F(ChangesReport, CsvHasOneQuotedLinePerChange)
{
    SetTranslationLanguage(QStringLiteral("ru"));
    // A field is quoted only when it holds the separator, a quote or a line break, and inner
    // quotes are doubled: say "2" becomes "say ""2""", while 1 € stays bare. Status lines use the
    // translated response-code label as their rule. The old-only URL leaves the new column empty,
    // and every line ends in CRLF.
    EXPECT_EQ(ChangesCsvText(Comparison()),
              QStringLiteral("URL;Правило;Было;Стало\r\n"
                             "http://a.test/1;Код ответа;200;404\r\n"
                             "\"http://a.test/2;x\";Цена;1 €;\"say \"\"2\"\"\"\r\n"
                             "\"http://a.test/2;x\";Title;;\"a\nb\"\r\n"
                             "http://a.test/gone;Код ответа;200;\r\n"));
    SetTranslationLanguage(QStringLiteral("en"));
    EXPECT_TRUE(ChangesCsvText(Comparison()).startsWith(QStringLiteral("URL;Rule;Old;New\r\nhttp://a.test/1;Response code;")))
        << ChangesCsvText(Comparison()).left(60).toStdString();
    SetTranslationLanguage(QStringLiteral("ru"));
}

TEST_F(ChangesReport, BytesFollowTheEncoding)
{
    const TRunComparison c = Comparison();
    // Each case pairs an encoding name with the bytes the output must start with and the bytes
    // expected for the price value; only the BOM variant puts a prefix before the header.
    const struct {
        const char* Name;
        QByteArray Start;
        QByteArray Price;
    } cases[] = {
        {"utf-8", "URL;", "1 \xE2\x82\xAC"},
        {"utf-8-bom", "\xEF\xBB\xBFURL;", "1 \xE2\x82\xAC"},
        {"windows-1251", "URL;", "1 \x88"},
        {"windows-1252", "URL;", "1 \x80"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        TReportEncoding encoding;
        ASSERT_TRUE(ParseReportEncoding(QString::fromLatin1(item.Name), encoding));
        const QByteArray bytes = ChangesCsvBytes(c, encoding);
        EXPECT_TRUE(bytes.startsWith(item.Start));
        // With separators on both sides, the match is the price cell itself and not part of
        // another field.
        EXPECT_TRUE(bytes.contains(";" + item.Price + ";")) << bytes.toStdString();
    }
}

TEST_F(ChangesReport, SummaryCountsEachKindAndNamesRuleChanges)
{
    SetTranslationLanguage(QStringLiteral("en"));
    const QString summary = ChangesSummary(Comparison());
    SetTranslationLanguage(QStringLiteral("ru"));
    EXPECT_TRUE(summary.contains(QStringLiteral("added 1, removed 0, changed 1"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("status changed 1, in the old run only 1, in the new run only 0")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Stock")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Title → Heading")));
    // An empty comparison still gives three line breaks, so the summary's layout does not depend
    // on the data.
    EXPECT_EQ(ChangesSummary(TRunComparison()).count(u'\n'), 3);
}

}  // namespace
