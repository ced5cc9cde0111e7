#include "UrlListFixtures.h"
#include "core/ScrapRules.h"
#include "results/CellNumber.h"
#include "results/JsonLinesReport.h"
#include "results/Report.h"
#include "results/ResultsTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A finished run of four URLs with the rules Title, Price and a second Title.
struct ReportTest : ::testing::Test {
    TURLTaskInfoList list;
    TResultsTable table{list};
    TScrapRuleSet rules;

    void SetUp() override
    {
        for (const char* name : {"Title", "Price", "Title"}) {
            auto rule = std::make_unique<TScrapRule>();
            rule->Name = QString::fromUtf8(name);
            rules.Add(std::move(rule));
        }
        const QString urls[] = {"http://example.com/a", "https://example.com/b?q=1&r=2", "http://example.com/c",
                                "mailto:someone@example.com"};
        for (const QString& url : urls)
            table.AppendRow(list.Add(std::make_unique<TURLTaskInfo>(url, list.Count() + 1)));
        SetResult(*list.At(0), trOk, 0, {{"Чайник", "Kettle"}, {"1 299,50"}, {"007"}},
                  {"Чайник", "Kettle", "1 299,50", "007"});
        SetResult(*list.At(1), trHTTPError, 404);
        SetResult(*list.At(2), trOk, 0, {{}, {"-12.5"}, {"1e5"}}, {"", "", "-12.5", "1e5"});
        table.SetResultColumns({"Title #1", "Title #2", "Price #1", "Title #1"});
    }

    TReportSnapshot Snapshot(bool bReason = false) const { return ReportSnapshot(table, &rules, bReason); }

    QByteArray Bytes(const TReportOptions& options) const
    {
        QByteArray bytes;
        QString error;
        EXPECT_TRUE(ReportBytes(Snapshot(options.ReasonColumn), options, bytes, error)) << error.toStdString();
        return bytes;
    }
};

TReportOptions Format(TReportFormat format)
{
    TReportOptions options;
    options.Format = format;
    return options;
}

// What the test helper reads of an XLSX file; empty when python3 is missing.
QJsonObject XlsxSummary(const QByteArray& bytes, QString& skip)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("r.xlsx");
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QProcess python;
    python.start("python3", {XLSX_SUMMARY_SCRIPT, name});
    if (!python.waitForStarted()) {
        skip = "python3 is not available";
        return {};
    }
    python.waitForFinished();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

}  // namespace

TEST(CellNumberTest, ReadsNumbersForSortingAndForTheSpreadsheet)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    struct Case {
        const char* text;
        bool sorting, spreadsheet;
        double value;
    };
    const Case cases[] = {
        {"12", true, true, 12},
        {"-3.5", true, true, -3.5},
        {"3,5", true, true, 3.5},             // the locale's separator
        {"1 234 567,25", true, true, 1234567.25},
        {"1\u00a0299", true, true, 1299},     // a no-break space groups too
        {"\u221212", true, true, -12},        // the minus sign
        {"0.001", true, true, 0.001},
        {"007", true, false, 7},              // a code for the spreadsheet
        {"+5", true, false, 5},
        {" 42 ", true, false, 42},
        {"1234567890123456", true, false, 1234567890123456.0},  // more than 15 digits
        {"1e5", false, false, 0},
        {"12 34", false, false, 0},           // groups are of three
        {"1 2345", false, false, 0},
        {"1.", false, false, 0},
        {".5", false, false, 0},
        {"1.2.3", false, false, 0},
        {"0x1F", false, false, 0},
        {"", false, false, 0},
        {"-", false, false, 0},
        {"12 руб.", false, false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        double value = 0;
        EXPECT_EQ(ReadCellNumber(text, TNumberReading::Sorting, value), c.sorting) << c.text;
        if (c.sorting)
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(ReadCellNumber(text, TNumberReading::Spreadsheet, value), c.spreadsheet) << c.text;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    double value = 0;
    EXPECT_FALSE(ReadCellNumber(u"3,5", TNumberReading::Sorting, value));  // a comma groups there
    EXPECT_TRUE(ReadCellNumber(u"3.5", TNumberReading::Sorting, value));
    QLocale::setDefault(QLocale::c());
}

TEST_F(ReportTest, JsonLinesHoldEveryRuleOfEveryRowAndKeepDuplicateNames)
{
    const QByteArray bytes = Bytes(Format(TReportFormat::JsonLines));
    ASSERT_TRUE(bytes.endsWith('\n'));
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 4);
    struct Row {
        int num;
        QJsonValue status;
        const char* outcome;
        const char* error;
        QStringList title, price, title2;
    };
    const Row expected[] = {
        {1, 200, "ok", "", {"Чайник", "Kettle"}, {"1 299,50"}, {"007"}},
        {2, 404, "http-error", "404", {}, {}, {}},
        {3, 200, "ok", "", {}, {"-12.5"}, {"1e5"}},
        {4, QJsonValue::Null, "none", "", {}, {}, {}},
    };
    for (int i = 0; i < 4; ++i) {
        QJsonParseError error;
        const QJsonObject row = QJsonDocument::fromJson(lines[i], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        const Row& e = expected[i];
        EXPECT_EQ(row["num"].toInt(), e.num);
        EXPECT_EQ(row["url"].toString(), list.At(i)->URL);
        EXPECT_EQ(row["status"], e.status) << i;
        EXPECT_EQ(row["outcome"].toString(), e.outcome);
        EXPECT_EQ(row["error"].toString(), e.error);
        EXPECT_FALSE(row.contains("reason"));
        const QJsonObject values = row["values"].toObject();
        EXPECT_EQ(values.keys(), (QStringList{"Price", "Title", "Title #2"}));
        EXPECT_EQ(values["Title"].toVariant().toStringList(), e.title) << i;
        EXPECT_EQ(values["Price"].toVariant().toStringList(), e.price) << i;
        EXPECT_EQ(values["Title #2"].toVariant().toStringList(), e.title2) << i;
    }

    TReportOptions withReason = Format(TReportFormat::JsonLines);
    withReason.ReasonColumn = true;
    const QJsonObject failed = QJsonDocument::fromJson(Bytes(withReason).split('\n').at(1)).object();
    EXPECT_TRUE(failed.contains("reason"));
    EXPECT_EQ(failed["reason"].toString(), list.At(1)->TaskResults->FailureReason());
}

TEST(JsonLinesKeysTest, DuplicateNamesGetSuffixesThatNoRuleUses)
{
    EXPECT_EQ(UniqueRuleKeys({"A", "B", "A", "A"}), (QStringList{"A", "B", "A #2", "A #3"}));
    // a rule really named "A #2" keeps its name; the second "A" moves on
    EXPECT_EQ(UniqueRuleKeys({"A", "A", "A #2"}), (QStringList{"A", "A #3", "A #2"}));
    EXPECT_EQ(UniqueRuleKeys({"", ""}), (QStringList{"", " #2"}));
}

TEST_F(ReportTest, CsvEncodingsAndTheFooterOption)
{
    struct Case {
        const char* name;
        QByteArray start;     // the first bytes
        QByteArray kettle;    // "Чайник" as encoded
    };
    const Case cases[] = {
        {"utf-8", "\xe2\x84\x96;URL", QByteArray("Чайник")},
        {"utf-8-bom", "\xef\xbb\xbf\xe2\x84\x96;URL", QByteArray("Чайник")},
        {"windows-1251", "\xb9;URL", QByteArray("\xd7\xe0\xe9\xed\xe8\xea")},
        {"windows-1252", "?;URL", QByteArray("??????")},  // the code page has no Cyrillic
    };
    for (const Case& c : cases) {
        TReportOptions options;
        ASSERT_TRUE(ParseReportEncoding(c.name, options.Encoding));
        const QByteArray bytes = Bytes(options);
        EXPECT_TRUE(bytes.startsWith(c.start)) << c.name << ": " << bytes.left(8).toHex().toStdString();
        EXPECT_TRUE(bytes.contains(";" + c.kettle + ";Kettle;")) << c.name;
        EXPECT_TRUE(bytes.endsWith(" )\r\n")) << c.name;  // the footer's line

        options.Footer = false;
        const QByteArray bare = Bytes(options);
        EXPECT_TRUE(bare.endsWith(";;\r\n")) << c.name;  // the last row ends the report
        EXPECT_EQ(bare, bytes.left(bare.size())) << c.name;
    }
}

TEST_F(ReportTest, XlsxKeepsTheHeaderInViewFiltersAndWritesNumbersAndLinks)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QString skip;
    const QJsonObject sheet = XlsxSummary(Bytes(Format(TReportFormat::Xlsx)), skip);
    QLocale::setDefault(QLocale::c());
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();

    const QJsonObject pane = sheet["pane"].toObject();
    EXPECT_EQ(pane["state"].toString(), "frozen");
    EXPECT_EQ(pane["ySplit"].toString(), "1");
    EXPECT_EQ(sheet["autofilter"].toString(), "A1:H5");

    const QJsonObject cells = sheet["cells"].toObject();
    struct Cell {
        const char* ref;
        const char* type;  // "s", "n", or "" for no cell
        QJsonValue value;
    };
    const Cell expected[] = {
        {"A1", "s", "№"}, {"C1", "s", "Код ответа"}, {"E1", "s", "Title #1"},
        {"A2", "n", 1}, {"C2", "n", 200}, {"D2", "n", 4},
        {"E2", "s", "Чайник"}, {"G2", "n", 1299.5}, {"H2", "s", "007"},
        {"C3", "n", 404}, {"D3", "", QJsonValue::Undefined}, {"E3", "", QJsonValue::Undefined},
        {"G4", "n", -12.5}, {"H4", "s", "1e5"},
        {"B5", "s", "mailto:someone@example.com"},
    };
    for (const Cell& c : expected) {
        const QJsonObject cell = cells[c.ref].toObject();
        EXPECT_EQ(cell["t"].toString(), c.type) << c.ref;
        EXPECT_EQ(cell["v"], c.value) << c.ref;
    }
    const QJsonObject links = sheet["links"].toObject();
    EXPECT_EQ(links.keys(), (QStringList{"B2", "B3", "B4"}));  // mailto: stays text
    EXPECT_EQ(links["B3"].toString(), "https://example.com/b?q=1&r=2");
    EXPECT_EQ(cells["B3"].toObject()["v"].toString(), "https://example.com/b?q=1&r=2");

    // the footer after one empty row, outside the filtered range
    EXPECT_FALSE(cells.contains("A6"));
    EXPECT_TRUE(cells["A7"].toObject()["v"].toString().startsWith("Отчет сгенерирован"));

    for (const QJsonValue& col : sheet["cols"].toArray()) {
        const double width = col.toObject()["width"].toDouble();
        EXPECT_GE(width, 6) << col.toObject()["min"].toInt();
        EXPECT_LE(width, 62) << col.toObject()["min"].toInt();
    }
}

TEST_F(ReportTest, XlsxCutsOverlongCellsKeepsBadUrlsAsTextAndRefusesTooManyColumns)
{
    TReportSnapshot snapshot = Snapshot();
    const QString huge(40000, u'x');
    const QString longUrl = "http://example.com/" + QString(3000, u'a');
    snapshot.Table.Rows[0][4] = huge;
    snapshot.Table.Rows[1][1] = longUrl;
    snapshot.Table.Rows[2][1] = "http://exa mple.com/";
    snapshot.Table.Rows[2][5] = QStringLiteral("bell\x07 <b>&amp;\ttab\nline");
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(ReportBytes(snapshot, Format(TReportFormat::Xlsx), bytes, error)) << error.toStdString();
    QString skip;
    const QJsonObject sheet = XlsxSummary(bytes, skip);
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    const QJsonObject cells = sheet["cells"].toObject();
    EXPECT_EQ(cells["E2"].toObject()["v"].toString().size(), 32767);
    EXPECT_TRUE(cells["A8"].toObject()["v"].toString().contains(": 1")) << "the note counts the cut cell";
    EXPECT_EQ(cells["B3"].toObject()["v"].toString(), longUrl);
    EXPECT_EQ(cells["B4"].toObject()["v"].toString(), "http://exa mple.com/");
    EXPECT_EQ(cells["F4"].toObject()["v"].toString(), QStringLiteral("bell\uFFFD <b>&amp;\ttab\nline"));
    EXPECT_EQ(sheet["links"].toObject().keys(), (QStringList{"B2"}));

    snapshot.Table.Captions.resize(16385);
    EXPECT_FALSE(ReportBytes(snapshot, Format(TReportFormat::Xlsx), bytes, error));
    EXPECT_TRUE(error.contains("16385")) << error.toStdString();
}
