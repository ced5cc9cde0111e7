// The comparison of two runs, case by case: each case is an old and a new run
// in a few words and the changes expected, written as "URL|rule|old|new" lines
// (the rule field "status" for a status line).

#include "compare/RunDiff.h"

#include "RunFileWriter.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

namespace {

// One page of a test run: Values holds one list per rule, in the order of the run's Rules.
struct TPage {
    const char* URL;
    int Code;  // 0: OK (200); -1: no result
    std::vector<QStringList> Values;
};

struct TRun {
    QStringList Rules;
    std::vector<TPage> Pages;
};

// Turns a plan into run values. Pages are numbered 1, 2, … in list order. Code 0 gives trOk with
// error code 0, a positive Code gives trHTTPError with that code, and -1 gives an unfinished page.
TRunValues Values(const TRun& aRun)
{
    TRunValues run;
    run.RuleNames = aRun.Rules;
    int num = 0;
    for (const TPage& plan : aRun.Pages) {
        TRunPage page;
        page.Num = ++num;
        page.URL = QString::fromUtf8(plan.URL);
        page.Finished = plan.Code >= 0;
        page.Outcome = plan.Code == 0 ? trOk : trHTTPError;
        page.ErrorCode = std::max(plan.Code, 0);
        if (page.Finished) {
            page.Values = plan.Values;
            // Pads or cuts the value lists to the rule count, so a finished page given {} under
            // Title and Price gets two empty lists; unfinished pages keep no lists at all.
            page.Values.resize(size_t(aRun.Rules.size()));
        }
        run.Pages.push_back(std::move(page));
    }
    return run;
}

// Flattens a comparison into the case lines. For each URL whose status changed, or that only one
// run has, it writes a status line first, then one line per value change.
QStringList Lines(const TRunComparison& aComparison)
{
    QStringList lines;
    for (const TUrlChange& url : aComparison.Urls) {
        // An OldNum or NewNum of 0 marks a URL missing from that run, and its status line shows an
        // empty status on that side.
        if (url.StatusChanged || url.OldNum == 0 || url.NewNum == 0)
            lines << QStringList{url.URL, QStringLiteral("status"), url.OldStatus, url.NewStatus}.join(u'|');
        for (const TValueChange& value : url.Values)
            lines << QStringList{url.URL, value.Rule, value.Old, value.New}.join(u'|');
    }
    return lines;
}

struct TCase {
    const char* Name;
    TRun Old, New;
    // false compares values place by place; true compares them as sets, so order and repeats are
    // ignored.
    bool AsSets;
    QStringList Expected;
    TDiffCounts Counts;  // Added, Removed, Changed, StatusChanged, OnlyOld, OnlyNew, ChangedURLs
};

const QStringList kTitle{QStringLiteral("Title")};
const QStringList kTitlePrice{QStringLiteral("Title"), QStringLiteral("Price")};

// Each case gives the old run, the new run, the set mode, the expected lines and the counts. When
// a status differs no values are compared: in the status case, page 2's new value B is not an
// added value, and the unfinished page 3 shows an empty old status.
std::vector<TCase> Cases()
{
    // Worked example from the second case. On page 1, Title goes from A, B to A, C, D: place 2 is
    // a change from B to C and place 3 an added D. Page 2 loses Y and gains Price 5. That makes
    // Added 2, Removed 1, Changed 1 and ChangedURLs 2. With a duplicate URL, the n-th occurrence
    // in the old run meets the n-th in the new. The third d is therefore new-only, and each
    // occurrence counts as its own changed URL.
    return {
        {"nothing changed",
         {kTitlePrice, {{"http://a.test/1", 0, {{"A"}, {"1"}}}, {"http://a.test/2", 404, {}}}},
         {kTitlePrice, {{"http://a.test/1", 0, {{"A"}, {"1"}}}, {"http://a.test/2", 404, {}}}},
         false, {}, {0, 0, 0, 0, 0, 0, 0}},
        {"values added, removed and changed by position",
         {kTitlePrice, {{"http://a.test/1", 0, {{"A", "B"}, {"1"}}}, {"http://a.test/2", 0, {{"X", "Y"}, {}}}}},
         {kTitlePrice, {{"http://a.test/1", 0, {{"A", "C", "D"}, {"1"}}}, {"http://a.test/2", 0, {{"X"}, {"5"}}}}},
         false,
         {"http://a.test/1|Title|B|C", "http://a.test/1|Title||D", "http://a.test/2|Title|Y|",
          "http://a.test/2|Price||5"},
         {2, 1, 1, 0, 0, 0, 2}},
        {"a value put in front changes every place by position",
         {kTitle, {{"http://a.test/1", 0, {{"A", "B"}}}}},
         {kTitle, {{"http://a.test/1", 0, {{"Z", "A", "B"}}}}},
         false,
         {"http://a.test/1|Title|A|Z", "http://a.test/1|Title|B|A", "http://a.test/1|Title||B"},
         {1, 0, 2, 0, 0, 0, 1}},
        {"as sets: order and repeats do not count",
         {kTitle, {{"http://a.test/1", 0, {{"A", "B", "B"}}}, {"http://a.test/2", 0, {{"Q", "R"}}}}},
         {kTitle, {{"http://a.test/1", 0, {{"B", "A"}}}, {"http://a.test/2", 0, {{"R", "S", "S"}}}}},
         true,
         {"http://a.test/2|Title||S", "http://a.test/2|Title|Q|"},
         {1, 1, 0, 0, 0, 0, 1}},
        {"status changed: no value compared, the failed side has none",
         {kTitle, {{"http://a.test/1", 0, {{"A"}}}, {"http://a.test/2", 500, {}}, {"http://a.test/3", -1, {}}}},
         {kTitle, {{"http://a.test/1", 404, {}}, {"http://a.test/2", 0, {{"B"}}}, {"http://a.test/3", 0, {}}}},
         false,
         {"http://a.test/1|status|200|404", "http://a.test/2|status|500|200", "http://a.test/3|status||200"},
         {0, 0, 0, 3, 0, 0, 3}},
        {"URLs in one run only, matched by address and not by number",
         {kTitle, {{"http://a.test/old", 0, {{"O"}}}, {"http://a.test/both", 0, {{"B"}}}}},
         {kTitle, {{"http://a.test/both", 0, {{"B"}}}, {"http://a.test/new", 404, {}}}},
         false,
         {"http://a.test/new|status||404", "http://a.test/old|status|200|"},
         {0, 0, 0, 0, 1, 1, 2}},
        {"scheme and host without case, fragment ignored, path with case",
         {kTitle, {{"HTTP://A.Test/Page#top", 0, {{"A"}}}, {"http://a.test/Case", 0, {{"C"}}}}},
         {kTitle, {{"http://a.test/Page", 0, {{"A"}}}, {"http://a.test/case", 0, {{"C"}}}}},
         false,
         {"http://a.test/case|status||200", "http://a.test/Case|status|200|"},
         {0, 0, 0, 0, 1, 1, 2}},
        {"a duplicate URL is matched occurrence by occurrence",
         {kTitle, {{"http://a.test/d", 0, {{"first"}}}, {"http://a.test/d", 0, {{"second"}}}}},
         {kTitle, {{"http://a.test/d", 0, {{"first"}}}, {"http://a.test/d", 0, {{"second!"}}},
                   {"http://a.test/d", 0, {{"third"}}}}},
         false,
         {"http://a.test/d|Title|second|second!", "http://a.test/d|status||200"},
         {0, 0, 1, 0, 0, 1, 2}},
        {"rules matched by name whatever their order",
         {kTitlePrice, {{"http://a.test/1", 0, {{"A"}, {"1"}}}}},
         {{QStringLiteral("Price"), QStringLiteral("Title")}, {{"http://a.test/1", 0, {{"2"}, {"A"}}}}},
         false,
         {"http://a.test/1|Price|1|2"},
         {0, 0, 1, 0, 0, 0, 1}},
        {"a rule renamed at its place is compared under its new name",
         {kTitlePrice, {{"http://a.test/1", 0, {{"A"}, {"1"}}}}},
         {{QStringLiteral("Heading"), QStringLiteral("Price")}, {{"http://a.test/1", 0, {{"B"}, {"1"}}}}},
         false,
         {"http://a.test/1|Heading|A|B"},
         {0, 0, 1, 0, 0, 0, 1}},
        {"a rule of one run only counts as finding nothing in the other",
         {kTitlePrice, {{"http://a.test/1", 0, {{"A"}, {"1"}}}}},
         {kTitle, {{"http://a.test/1", 0, {{"A"}}}}},
         false,
         {"http://a.test/1|Price|1|"},
         {0, 1, 0, 0, 0, 0, 1}},
    };
}

TEST(RunDiff, CasesGiveTheirChangesAndCounts)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const TRunComparison result = CompareRuns(Values(c.Old), Values(c.New), c.AsSets);
        // The lists are compared whole, so the order of the comparison's URLs and changes is
        // checked too.
        EXPECT_EQ(Lines(result), c.Expected);
        const TDiffCounts& n = result.Counts;
        // Both sides are packed into vectors so that one failure message shows all seven counts.
        EXPECT_EQ(std::vector<int>({n.Added, n.Removed, n.Changed, n.StatusChanged, n.OnlyOld, n.OnlyNew,
                                    n.ChangedURLs}),
                  std::vector<int>({c.Counts.Added, c.Counts.Removed, c.Counts.Changed, c.Counts.StatusChanged,
                                    c.Counts.OnlyOld, c.Counts.OnlyNew, c.Counts.ChangedURLs}));
        // A rule list that differs counts as a change even when no line changed, as the rename
        // case shows.
        EXPECT_EQ(result.AnyChange(), !c.Expected.isEmpty() || c.Old.Rules != c.New.Rules);
    }
}

TEST(RunDiff, RuleChangesAreListedAndCountAsAChange)
{
    // The old page finds nothing under either rule and the new page nothing under any of its
    // three, so no URL differs and only the rule lists change.
    const TRun old{kTitlePrice, {{"http://a.test/1", 0, {{}, {}}}}};
    const TRun renamed{{QStringLiteral("Heading"), QStringLiteral("Price"), QStringLiteral("Stock")},
                       {{"http://a.test/1", 0, {}}}};
    const TRunComparison result = CompareRuns(Values(old), Values(renamed), false);
    EXPECT_TRUE(result.Urls.empty());
    EXPECT_TRUE(result.AnyChange());
    EXPECT_EQ(result.RulesOnlyNew, QStringList{QStringLiteral("Stock")});
    EXPECT_TRUE(result.RulesOnlyOld.isEmpty());
    // Title at place 0 of the old run and Heading at place 0 of the new run are paired as a
    // rename. Price keeps its name, and Stock, which has no partner, is new only.
    ASSERT_EQ(result.RulesRenamed.size(), 1u);
    EXPECT_EQ(result.RulesRenamed[0].first, QStringLiteral("Title"));
    EXPECT_EQ(result.RulesRenamed[0].second, QStringLiteral("Heading"));

    // With the runs swapped, the added Stock becomes a rule of the old run only.
    const TRunComparison dropped = CompareRuns(Values(renamed), Values(old), false);
    EXPECT_EQ(dropped.RulesOnlyOld, QStringList{QStringLiteral("Stock")});
}

TEST(RunDiff, RunFilesAreReadWithTheirValuesAndStatuses)
{
    TTestFolder folder;
    TRunPlan old;
    old.Rules = kTitlePrice;
    // The fourth field marks page 3 unfinished in the old run. Values holding the separator and
    // quotes check that run files keep them intact.
    old.Pages = {{"http://a.test/1", 0, {{"Шапка", "A;B"}, {"10"}}},
                 {"http://a.test/2", 404, {}},
                 {"http://a.test/3", 0, {{"C"}, {}}, false}};
    TRunPlan now = old;
    // Only the quoting in the second Title value changes; the first value and Price stay equal and
    // give no line.
    now.Pages[0].Values = {{"Шапка", "A;\"B\""}, {"10"}};
    now.Pages[1] = {"http://a.test/2", 0, {{"found"}, {}}};
    now.Pages[2].Finished = true;
    // The new run ends interrupted, and its values are still compared.
    now.End = TPlanEnd::Interrupted;
    WriteRunFile(folder.FilePath("old.sqlite"), old);
    WriteRunFile(folder.FilePath("new.sqlite"), now);

    TRunComparison result;
    QString error;
    ASSERT_TRUE(CompareRunFiles(folder.FilePath("old.sqlite"), folder.FilePath("new.sqlite"), false, result, error))
        << error.toStdString();
    // Page 3 was unfinished in the old run, so it gets an empty old status and its C is not
    // compared. Page 2 going from 404 to 200 gives a status line only.
    EXPECT_EQ(Lines(result), QStringList({"http://a.test/1|Title|A;B|A;\"B\"", "http://a.test/2|status|404|200",
                                          "http://a.test/3|status||200"}));
    // In the new run Title has at most two values a page and Price one, which sets their column
    // counts.
    EXPECT_EQ(result.NewColumnCounts, std::vector<int>({2, 1}));
    EXPECT_EQ(result.Urls[0].NewNum, 1);
}

TEST(RunDiff, GridNumbersFollowTheRowsAFinishedRunHid)
{
    TTestFolder folder;
    TRunPlan old;
    old.Rules = kTitle;
    old.Pages = {{"http://a.test/1", 0, {{"A"}}}, {"http://a.test/2", 0, {}}, {"http://a.test/3", 0, {{"C"}}},
                 {"http://a.test/4", 0, {{"D"}}}};
    TRunPlan now = old;
    now.Pages[2].Values = {{"C!"}};
    now.Pages[3].Values = {{"D!"}};
    // Page 2 finds nothing in either run, so with HideEmpty its row is hidden in this file's grid.
    now.HideEmpty = true;
    WriteRunFile(folder.FilePath("old.sqlite"), old);
    WriteRunFile(folder.FilePath("hid.sqlite"), now);
    // The same plan saved as cancelled keeps every row, so its grid numbers match the run numbers.
    now.End = TPlanEnd::Cancelled;  // a cancelled run keeps its rows
    WriteRunFile(folder.FilePath("kept.sqlite"), now);

    for (const auto& [file, gridNums] : {std::pair{"hid.sqlite", std::vector<int>{2, 3}},
                                         std::pair{"kept.sqlite", std::vector<int>{3, 4}}}) {
        SCOPED_TRACE(file);
        TRunComparison result;
        QString error;
        ASSERT_TRUE(CompareRunFiles(folder.FilePath("old.sqlite"), folder.FilePath(file), false, result, error));
        ASSERT_EQ(result.Urls.size(), 2u);
        EXPECT_EQ(result.Urls[0].NewNum, 3);
        // NewNum stays the run number, 3 for the first change, while GridNum counts the rows
        // shown. With row 2 hidden, pages 3 and 4 sit at rows 2 and 3.
        EXPECT_EQ(std::vector<int>({result.Urls[0].GridNum, result.Urls[1].GridNum}), gridNums);
    }
}

TEST(RunDiff, AFileThatIsNotARunIsRefusedNamingIt)
{
    TTestFolder folder;
    TRunPlan run;
    run.Rules = kTitle;
    run.Pages = {{"http://a.test/1", 0, {{"A"}}}};
    WriteRunFile(folder.FilePath("run.sqlite"), run);
    // Plain text that is not a database, used once as the old run and once as the new run.
    const QString junk = folder.Write("junk.sqlite", "not a database at all, just text");
    const QByteArray before = TTestFolder::Read(junk);

    for (const bool junkIsOld : {true, false}) {
        TRunComparison result;
        QString error;
        const QString runFile = folder.FilePath("run.sqlite");
        EXPECT_FALSE(junkIsOld ? CompareRunFiles(junk, runFile, false, result, error)
                               : CompareRunFiles(runFile, junk, false, result, error));
        // The error names the refused file, whichever side it was on.
        EXPECT_TRUE(error.contains(QStringLiteral("junk.sqlite"))) << error.toStdString();
    }
    // Reading the bad file must leave it byte for byte as it was.
    EXPECT_EQ(TTestFolder::Read(junk), before);
}

}  // namespace
