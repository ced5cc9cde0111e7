/*
 * Tests the CSV report built from a TResultsTable: semicolon fields, CRLF line ends, an empty line
 * and a fixed footer, with rows in display order. Further tests cover conversion to a code page
 * with an optional mark, writing to a path (replacing, failing, and a FIFO), the optional
 * failure-reason column, and the failure summary text. The fixture fills a three-row list whose
 * table rows follow the list entries. Results are set on the list entries, and the report reads
 * them through the table.
 */
#include "UrlListFixtures.h"
#include "TestFolder.h"
#include "results/CsvReport.h"
#include "results/ResultsTable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// The table is built over the list and each added entry is appended as a row; dir is a temporary
// folder for written files.
struct CsvReportTest : ::testing::Test {
    TURLTaskInfoList list;
    TResultsTable table{list};
    TTestFolder dir;

    void SetUp() override
    {
        // The second URL holds a ";", so its field must be quoted.
        const QString urls[] = {"http://example.com/a", "http://example.com/b;c", "http://example.com/d"};
        for (const QString& url : urls)
            table.AppendRow(list.Add(std::make_unique<TURLTaskInfo>(url, list.Count() + 1)));
        // A trOk row with code 0 shows 200 in the report; the failed second row shows its 404 and
        // leaves the count and cells empty.
        SetResult(*list.At(0), trOk, 0, {{"Цена", "x"}}, {"Цена", "x"});
        SetResult(*list.At(1), trHTTPError, 404);
        SetResult(*list.At(2), trOk, 0, {{"y"}}, {"y", ""});
        // Two result columns give two cell fields per row, so a row with one value ends with an
        // empty field.
        table.SetResultColumns({"Title #1", "Title #2"});
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const char kFooter[] = "Отчет сгенерирован при помощи Tollmarsh ( https://tollmarsh.example/ )";

}  // namespace

TEST_F(CsvReportTest, WritesCaptionsRowsAnEmptyLineAndTheFooterWithCrLf)
{
    // Layout per row: number, URL, status, result count, then the cells. A failed row has an empty
    // count and empty cells.
    const QString expected = QString::fromUtf8(
        "№;URL;Код ответа;Результаты;Title #1;Title #2\r\n"
        "1;http://example.com/a;200;2;Цена;x\r\n"
        "2;\"http://example.com/b;c\";404;;;\r\n"  // a ";" in a URL is quoted
        "3;http://example.com/d;200;1;y;\r\n"
        "\r\n") + QString::fromUtf8(kFooter) + "\r\n";
    EXPECT_EQ(CsvReportText(table), expected);
}

TEST_F(CsvReportTest, RowsFollowTheDisplayOrder)
{
    // Clicking the count column twice sorts it descending: row 1 (2), row 3 (1), then the failed
    // row 2 with no count.
    table.HeaderClick(3);
    table.HeaderClick(3);  // descending by count
    const QStringList lines = CsvReportText(table).split("\r\n");
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("1;"));
    EXPECT_TRUE(lines[2].startsWith("3;"));
    EXPECT_TRUE(lines[3].startsWith("2;"));
}

TEST_F(CsvReportTest, BytesUseTheCodePageWithoutByteOrderMark)
{
    const TCodePage cp1251("WINDOWS-1251");
    const QByteArray bytes = CsvReportBytes(table, cp1251);
    EXPECT_TRUE(bytes.startsWith("\xB9;URL;"));  // "№" in Windows-1251
    EXPECT_TRUE(bytes.contains("1;http://example.com/a;200;2;\xD6\xE5\xED\xE0;x\r\n"));
    EXPECT_TRUE(bytes.endsWith(" )\r\n"));

    // Characters the code page cannot hold become "?", so the first caption turns into a single
    // "?".
    const TCodePage latin("ISO-8859-1");  // cannot hold Cyrillic: replacement characters
    EXPECT_TRUE(CsvReportBytes(table, latin).startsWith("?;URL;"));
}

TEST_F(CsvReportTest, WriteReplacesAnOldReportAndFailsCleanlyOnABadPath)
{
    const TCodePage utf8("UTF-8");
    // The old file is longer than nothing, and the exact byte comparison shows it was replaced,
    // not overwritten in part.
    const QString path = dir.FilePath("scraper-report.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report that is longer than nothing");
    }
    ASSERT_TRUE(WriteCsvReport(path, table, utf8));
    EXPECT_EQ(ReadAll(path), CsvReportBytes(table, utf8));

    EXPECT_FALSE(WriteCsvReport(dir.FilePath("missing/folder/report.csv"), table, utf8));
    // Writing over a folder fails and leaves the folder in place.
    EXPECT_FALSE(WriteCsvReport(dir.Path(), table, utf8));  // a folder cannot be replaced
    EXPECT_TRUE(QDir(dir.Path()).exists());
}

// Values that would split a row: each comes back as one field from Python's csv
// module reading the report with ";" as the delimiter.
TEST_F(CsvReportTest, ValuesWithSeparatorsQuotesAndLineBreaksReadBackWhole)
{
    // Each value holds one thing that could split a field or row: ";", quotes, LF, a lone CR and
    // CRLF, or a single quote sign.
    const QStringList values = {QString::fromUtf8("Shoes; boots & \"sandals\""), "\"Best\" shoes, cheap",
                                "first line\nsecond line", "cr\rlf\r\nend", "plain", "\""};
    TURLTaskInfoList tricky;
    TResultsTable trickyTable{tricky};
    trickyTable.AppendRow(tricky.Add(std::make_unique<TURLTaskInfo>("http://example.com/?a=1;b=2", 1)));
    SetResult(*tricky.At(0), trOk, 0, {values}, values);
    QStringList captions;
    for (int i = 1; i <= values.size(); ++i)
        captions << QStringLiteral("Value #%1").arg(i);
    trickyTable.SetResultColumns(captions);
    const QString path = dir.FilePath("tricky.csv");
    ASSERT_TRUE(WriteCsvReport(path, trickyTable, TCodePage("UTF-8")));

    QProcess python;
    // newline='' lets the csv module see line breaks inside quoted fields as part of the value.
    python.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n",
                             path});
    if (!python.waitForStarted())
        GTEST_SKIP() << "python3 is not available";
    ASSERT_TRUE(python.waitForFinished());
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 4);  // header, the row, the empty line, the footer
    const QJsonArray header = rows[0].toArray();
    const QJsonArray row = rows[1].toArray();
    // Four fixed columns (number, URL, status, count) come before the value columns.
    ASSERT_EQ(header.size(), 4 + values.size());
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[1].toString(), "http://example.com/?a=1;b=2");
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(row[4 + i].toString(), values[i]) << i;
    // The empty line before the footer reads back as an empty row.
    EXPECT_TRUE(rows[2].toArray().isEmpty());
}

TEST_F(CsvReportTest, OrdinaryFieldsStayUnquotedAndTheMarkIsOnlyForUtf8)
{
    // Only ";" and quotes force quoting, since the delimiter is ";": commas and "&" stay bare,
    // inner quotes are doubled, and an empty value stays empty.
    EXPECT_EQ(CsvField("http://example.com/a?x=1&y=2, z"), "http://example.com/a?x=1&y=2, z");
    EXPECT_EQ(CsvField("a;b"), "\"a;b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField(""), "");

    // With the flag, UTF-8 output gains a three-byte prefix; WINDOWS-1252 output is unchanged by
    // it.
    EXPECT_EQ(CsvReportBytes(table, TCodePage("UTF-8"), true),
              QByteArray("\xEF\xBB\xBF") + CsvReportBytes(table, TCodePage("UTF-8")));
    EXPECT_EQ(CsvReportBytes(table, TCodePage("WINDOWS-1252"), true), CsvReportBytes(table, TCodePage("WINDOWS-1252")));
}

// A FIFO named as the report is written into, not replaced by a regular file.
TEST_F(CsvReportTest, AFifoIsWrittenToAndStaysAFifo)
{
    const QString fifo = dir.FilePath("report.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader thread must already
    // be waiting when the report is written.
    std::thread reader([&] {
        QFile f(fifo);
        if (f.open(QIODevice::ReadOnly))
            received = f.readAll();
    });
    const QByteArray bytes = CsvReportBytes(table, TCodePage("UTF-8"));
    EXPECT_TRUE(WriteReportFile(fifo, bytes));
    reader.join();
    EXPECT_EQ(received, bytes);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &info), 0);
    // After writing, the path is still a FIFO, not a regular file put in its place.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The reason column is an option: the default report stays as it was, with the
// option every row gets a last field, the failed ones their class and reason.
TEST_F(CsvReportTest, ReasonColumnCarriesEachFailureAndOnlyWhenAsked)
{
    list.At(1)->TaskResults->FailureKind = fkHttpStatus;
    list.At(1)->TaskResults->FailureText = QStringLiteral("404");
    const QString plain = CsvReportText(table);
    // The default argument gives the same report as an explicit false.
    EXPECT_EQ(plain, CsvReportText(table, false));
    EXPECT_FALSE(plain.contains(QStringLiteral("Причина ошибки")));

    const QStringList lines = CsvReportText(table, true).split("\r\n");
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("№;URL;Код ответа;Результаты;Title #1;Title #2;Причина ошибки"));
    EXPECT_EQ(lines[1], QStringLiteral("1;http://example.com/a;200;2;Цена;x;"));
    // The failed row's reason is its class label followed by its text; rows without a failure end
    // with an empty field.
    EXPECT_EQ(lines[2], QStringLiteral("2;\"http://example.com/b;c\";404;;;;код HTTP: 404"));
    EXPECT_EQ(lines[3], QStringLiteral("3;http://example.com/d;200;1;y;;"));
}

TEST(FailureCounts, CountFailedEntriesByClassInClassOrder)
{
    TURLTaskInfoList list;
    const struct {
        TURLTaskResult Result;
        TFailureKind Kind;
    } rows[] = {{trOk, fkNone}, {trRobotsDenied, fkRobots}, {trSendError, fkConnection},
                {trHTTPError, fkHttpStatus}, {trSendError, fkConnection}, {trAborted, fkNone},
                {trSearchError, fkNone}};
    for (const auto& row : rows) {
        TURLTaskInfo* entry = list.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("http://x/"), list.Count() + 1));
        SetResult(*entry, row.Result, 0);
        entry->TaskResults->FailureKind = row.Kind;
    }
    // The entry without results was never fetched and counts as no failure.
    list.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("http://x/"), list.Count() + 1));  // not fetched
    // Aborted and unfetched rows are no failures; a failure without a class is "другое".
    EXPECT_EQ(FailureCountsText(list),
              QStringLiteral("соединение: 2, код HTTP: 1, robots.txt: 1, другое: 1"));
    TURLTaskInfoList none;
    // An empty list gives an empty string, not a zero count.
    EXPECT_EQ(FailureCountsText(none), QString());
}
