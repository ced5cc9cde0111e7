// A comparison laid over the grid of the newer run: the cells it marks, their
// hints, and the marks ending when the grid changes.

#include "compare/GridMarks.h"

#include "RuleValues.h"
#include "results/ResultsTable.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The new run has rules Title (at most 2 values a page) and Price (1): result
// columns Title #1, Title #2, Price #1 after the four fixed ones.
TRunComparison Comparison()
{
    TRunComparison c;
    c.NewColumnCounts = {2, 1};
    TUrlChange values;
    values.URL = QStringLiteral("http://a.test/1");
    values.OldNum = 5;
    values.NewNum = values.GridNum = 1;
    values.Values = {{TChangeKind::ckChanged, QStringLiteral("Title"), 0, 1, QStringLiteral("B"), QStringLiteral("C")},
                     {TChangeKind::ckAdded, QStringLiteral("Price"), 1, 0, QString(), QStringLiteral("9")},
                     {TChangeKind::ckRemoved, QStringLiteral("Title"), 0, 2, QStringLiteral("gone"), QString()},
                     {TChangeKind::ckRemoved, QStringLiteral("Stock"), -1, 0, QStringLiteral("5"), QString()}};
    TUrlChange status;
    status.URL = QStringLiteral("http://a.test/2");
    status.OldNum = status.NewNum = status.GridNum = 2;
    status.StatusChanged = true;
    status.OldStatus = QStringLiteral("200");
    status.NewStatus = QStringLiteral("404");
    TUrlChange added;
    added.URL = QStringLiteral("http://a.test/3");
    added.NewNum = added.GridNum = 3;
    TUrlChange onlyOld;
    onlyOld.URL = QStringLiteral("http://a.test/gone");
    onlyOld.OldNum = 4;
    c.Urls = {values, status, added, onlyOld};
    return c;
}

TEST(GridMarks, ChangedCellsCarryOldAndNew)
{
    const TGridMarks marks(Comparison());
    const auto entry = [](int aNum) {
        return TURLTaskInfo(aNum == 4 ? QStringLiteral("http://a.test/gone") : QStringLiteral("http://a.test/%1").arg(aNum),
                            aNum);
    };
    const int title2 = FixedColumnCount + 1, price1 = FixedColumnCount + 2;
    const struct {
        int Num, Column;
        const char* Hint;
    } cases[] = {
        {1, title2, "B → C"},
        {1, price1, " → 9"},
        {1, FixedColumnCount, ""},                       // Title #1 did not change
        {1, fcResultCount, "Title: gone → \nStock: 5 → "},  // values without a column of their own
        {2, fcResponseCode, "200 → 404"},
        {2, title2, ""},
        {3, fcURL, "нет в сравниваемой проверке"},
        {4, fcURL, ""},  // not in the grid's run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Num << " / " << c.Column);
        EXPECT_EQ(marks.CellMark(entry(c.Num), c.Column), QString::fromUtf8(c.Hint));
    }
    EXPECT_EQ(marks.MarkedRowCount(), 3);
    EXPECT_FALSE(marks.RowMarked(entry(4)));
    // A row of that number showing another address is not the changed one.
    const TURLTaskInfo other(QStringLiteral("http://a.test/other"), 1);
    EXPECT_FALSE(marks.RowMarked(other));
    EXPECT_TRUE(marks.CellMark(other, FixedColumnCount + 1).isEmpty());
}

TEST(GridMarks, TheTableColoursAndHintsMarkedCellsUntilItsRowsChange)
{
    TURLTaskInfoList list;
    TResultsTable table(list);
    for (int num = 1; num <= 3; ++num) {
        TURLTaskInfo* entry = list.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("http://a.test/%1").arg(num), num));
        entry->InitResults();
        entry->TaskResults->TaskResult = num == 2 ? trHTTPError : trOk;
        entry->TaskResults->ErrorCode = num == 2 ? 404 : 0;
        table.AppendRow(entry);
    }
    table.SetResultColumns({QStringLiteral("Title #1"), QStringLiteral("Title #2"), QStringLiteral("Price #1")});
    table.SetMarks(std::make_unique<TGridMarks>(Comparison()));

    EXPECT_EQ(table.ShownColour(0, FixedColumnCount + 1), TCellColour::Changed);
    EXPECT_EQ(table.ShownColour(0, FixedColumnCount), TCellColour::None);
    EXPECT_EQ(table.ShownColour(1, fcResponseCode), TCellColour::Changed);
    EXPECT_EQ(table.ShownColour(1, fcNum), TCellColour::Failed);
    EXPECT_EQ(table.Hint(0, FixedColumnCount + 1), QStringLiteral("B → C"));
    EXPECT_EQ(table.Hint(2, fcURL), QStringLiteral("http://a.test/3\nнет в сравниваемой проверке"));
    EXPECT_TRUE(table.RowMarked(0) && table.RowMarked(1) && table.RowMarked(2));

    table.DeleteURLNodes({3});
    EXPECT_EQ(table.Marks(), nullptr);
    EXPECT_EQ(table.ShownColour(0, FixedColumnCount + 1), TCellColour::None);
    EXPECT_FALSE(table.RowMarked(0));

    table.SetMarks(std::make_unique<TGridMarks>(Comparison()));
    table.RemoveResultColumns();  // a new run starts
    EXPECT_EQ(table.Marks(), nullptr);
    table.SetMarks(std::make_unique<TGridMarks>(Comparison()));
    table.ClearRows();  // another run is opened
    EXPECT_EQ(table.Marks(), nullptr);
}

}  // namespace
