/*
 * Models the results grid without a widget. FRows holds task pointers from FList in display order,
 * each with a selection flag. Cell texts, colours and hints are computed from the row's task on
 * each request rather than stored. HeaderClick reorders FRows. The delete commands prune FRows
 * first and then the list, inside a bulk update on FHost. The optional IResultMarks overlay is
 * dropped whenever the rows or the result columns change.
 */
#include "ResultsTable.h"

#include "core/TextUtil.h"
#include "core/Translate.h"
#include "core/UrlText.h"
#include "results/CellNumber.h"

#include "results/ResultMarks.h"

#include <QSet>
#include <algorithm>

namespace {

// These are untranslated sources indexed by TFixedColumn: ColumnCaption translates them, while
// FixedColumnSource returns them as they are.
const char* const FixedCaptions[FixedColumnCount] = {"№", "URL", "Код ответа", "Результаты"};

bool HasOkResults(const TURLTaskInfo* t)
{
    return t && t->TaskResults && t->TaskResults->TaskResult == trOk;
}

int ResultCount(const TURLTaskInfo* t)
{
    return t && t->TaskResults ? t->TaskResults->RulesResult.TotalCount : 0;
}

QSet<int> NumSet(const std::vector<int>& aNums)
{
    return QSet<int>(aNums.begin(), aNums.end());
}

// A value cell as it sorts: empty, a number, or text.
struct TValueKey {
    QString text;
    bool number = false;
    double value = 0;
};

TValueKey ValueKey(QString aText)
{
    TValueKey key{std::move(aText)};
    // The text is kept beside the parsed number, so a cell that is not a number still sorts as
    // text.
    key.number = ReadCellNumber(key.text, TNumberReading::Sorting, key.value);
    return key;
}

// In ascending order: numbers by value, then texts in text order, then empty cells.
int CompareValues(const TValueKey& x, const TValueKey& y)
{
    // An empty cell ranks after anything non-empty: "" against "5" gives 1 - 0 = 1, and two empty
    // cells are equal. Numbers come before texts, so "10" precedes "abc", and two numbers compare
    // by value, so "9" precedes "10".
    if (x.text.isEmpty() || y.text.isEmpty())
        return int(x.text.isEmpty()) - int(y.text.isEmpty());
    if (x.number && y.number)
        return x.value < y.value ? -1 : (x.value > y.value ? 1 : 0);
    if (x.number != y.number)
        return x.number ? -1 : 1;
    return CompareTextASCII(x.text, y.text);
}

}  // namespace

TResultsTable::TResultsTable(TURLTaskInfoList& aList) : FList(aList) {}

TResultsTable::~TResultsTable() = default;

void TResultsTable::SetMarks(std::unique_ptr<IResultMarks> aMarks)
{
    FMarks = std::move(aMarks);
}

bool TResultsTable::RowMarked(int aRow) const
{
    return FMarks && FMarks->RowMarked(*RowTask(aRow));
}

TCellColour TResultsTable::ShownColour(int aRow, int aColumn) const
{
    const TURLTaskInfo* task = RowTask(aRow);
    // A non-empty mark outranks the outcome colour, so a changed cell on a failed row shows
    // Changed.
    if (FMarks && task && !FMarks->CellMark(*task, aColumn).isEmpty())
        return TCellColour::Changed;
    return CellColour(task, aColumn);
}

int TResultsTable::RowOfNum(int aNum) const
{
    // This is a linear scan in display order.
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].task->Num == aNum)
            return int(i);
    return -1;
}

void TResultsTable::AppendRow(TURLTaskInfo* aTask)
{
    FRows.push_back(Row{aTask, false});
}

void TResultsTable::ClearRows()
{
    FMarks.reset();
    FRows.clear();
}

QString TResultsTable::FixedColumnSource(int aColumn)
{
    return QString::fromUtf8(FixedCaptions[aColumn]);
}

QString TResultsTable::ColumnCaption(int aColumn) const
{
    if (aColumn < 0 || aColumn >= ColumnCount())
        return {};
    if (aColumn < FixedColumnCount)
        return Tr(FixedCaptions[aColumn]);
    // Index 4 is the first result caption.
    return FResultCaptions.at(aColumn - FixedColumnCount);
}

void TResultsTable::SetResultColumns(const QStringList& aCaptions)
{
    FMarks.reset();
    FResultCaptions = aCaptions;
}

void TResultsTable::RemoveResultColumns()
{
    FMarks.reset();
    FResultCaptions.clear();
}

QString TResultsTable::CellText(const TURLTaskInfo* aTask, int aColumn)
{
    if (!aTask)
        return {};
    switch (aColumn) {
    case fcNum: return QString::number(aTask->Num);
    case fcURL: return aTask->URL;
    case fcResponseCode: return aTask->TaskResults ? aTask->TaskResults->ErrorText() : QString();
    case fcResultCount: return HasOkResults(aTask) ? QString::number(aTask->TaskResults->RulesResult.TotalCount) : QString();
    default:
        // Result columns, like the count, show text only for an OK task. A failed row's value
        // cells are empty even when CellTextList has entries.
        if (aColumn < FixedColumnCount || !HasOkResults(aTask))
            return {};
        const QStringList& cells = aTask->TaskResults->CellTextList;
        const int index = aColumn - FixedColumnCount;
        return index < cells.size() ? cells.at(index) : QString();
    }
}

QString TResultsTable::ShownText(int aRow, int aColumn) const
{
    return aColumn == fcURL ? UrlWithoutPassword(CellText(aRow, aColumn)) : CellText(aRow, aColumn);
}

QString TResultsTable::Hint(int aRow, int aColumn) const
{
    const TURLTaskInfo* task = RowTask(aRow);
    QStringList lines;
    if (aColumn == fcURL)
        lines << ShownText(aRow, aColumn);
    if (task && task->TaskResults)
        lines << task->TaskResults->FailureReason();
    if (FMarks && task)
        lines << FMarks->CellMark(*task, aColumn);
    // Removing empty strings keeps only the parts that apply, so no blank lines appear and a cell
    // with no part gets an empty hint.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

TCellColour TResultsTable::CellColour(const TURLTaskInfo* aTask, int aColumn)
{
    if (!aTask || !aTask->TaskResults)
        return TCellColour::None;
    if (aTask->TaskResults->TaskResult != trOk)
        return TCellColour::Failed;
    // On an OK row only the response-code cell is coloured; a task without results gets no colour.
    return aColumn == fcResponseCode ? TCellColour::Ok : TCellColour::None;
}

int TResultsTable::Compare(const TURLTaskInfo* a, const TURLTaskInfo* b, int aColumn)
{
    switch (aColumn) {
    // The number columns compare by difference. fcResponseCode goes to the default branch and
    // compares as text.
    case fcNum: return a->Num - b->Num;
    case fcURL: return CompareTextASCII(a->URL, b->URL);
    case fcResultCount: return ResultCount(a) - ResultCount(b);
    default:
        if (aColumn < 0)
            return 0;
        if (aColumn >= FixedColumnCount)
            return CompareValues(ValueKey(CellText(a, aColumn)), ValueKey(CellText(b, aColumn)));
        return CompareTextASCII(CellText(a, aColumn), CellText(b, aColumn));
    }
}

void TResultsTable::HeaderClick(int aColumn)
{
    FSortColumn = aColumn;
    // The direction flips on every call, even when the column changes. A negative column is stored
    // but leaves the rows in their order.
    FAscending = !FAscending;
    if (aColumn < 0)
        return;
    // Keys are computed once per row, not once per comparison.
    struct Keyed {
        Row row;
        TValueKey key;
    };
    // The URL and response-code columns get text keys, and the URL key is the raw address rather
    // than ShownText. The number and count columns keep empty keys and go through Compare.
    const bool textual = aColumn != fcNum && aColumn != fcResultCount;
    const bool values = aColumn >= FixedColumnCount;
    std::vector<Keyed> keyed;
    keyed.reserve(FRows.size());
    for (const Row& r : FRows) {
        TValueKey key;
        if (values)
            key = ValueKey(CellText(r.task, aColumn));
        else if (textual)
            key.text = aColumn == fcURL ? r.task->URL : CellText(r.task, aColumn);
        keyed.push_back({r, std::move(key)});
    }
    const bool ascending = FAscending;
    auto before = [&](const Keyed& x, const Keyed& y) {
        // Empty value cells stay at the end in both directions, as spreadsheets keep them.
        if (values && (x.key.text.isEmpty() || y.key.text.isEmpty()))
            return !x.key.text.isEmpty() && y.key.text.isEmpty();
        const int c = values    ? CompareValues(x.key, y.key)
                      : textual ? CompareTextASCII(x.key.text, y.key.text)
                                : Compare(x.row.task, y.row.task, aColumn);
        return ascending ? c < 0 : c > 0;
    };
    std::stable_sort(keyed.begin(), keyed.end(), before);  // a merge sort: equal rows keep their order
    // Sorted rows are written back together with their selection flags, since each Row carries its
    // own flag.
    for (size_t i = 0; i < keyed.size(); ++i)
        FRows[i] = keyed[i].row;
}

void TResultsTable::SetSelected(int aRow, bool bSelected)
{
    FRows.at(size_t(aRow)).selected = bSelected;
}

void TResultsTable::ClearSelection()
{
    for (Row& r : FRows)
        r.selected = false;
}

std::vector<int> TResultsTable::GetSelectedNums() const
{
    std::vector<int> nums;
    for (const Row& r : FRows)
        if (r.selected)
            nums.push_back(r.task->Num);
    return nums;
}

// This walks FList rather than FRows, so entries without a row are included.
std::vector<int> TResultsTable::GetEmptyResultNums() const
{
    std::vector<int> nums;
    for (int i = 0; i < FList.Count(); ++i) {
        const TURLTaskInfo* t = FList.At(i);
        if (HasOkResults(t) && t->TaskResults->RulesResult.TotalCount == 0)
            nums.push_back(t->Num);
    }
    return nums;
}

void TResultsTable::DeleteURLNodes(const std::vector<int>& aNums)
{
    if (!aNums.empty())
        FMarks.reset();
    const QSet<int> doomed = NumSet(aNums);
    std::vector<Row> kept;
    kept.reserve(FRows.size());
    // The row that followed the last deleted one, as an index into `kept`.
    int remembered = -1;
    bool pending = false;
    for (const Row& r : FRows) {
        if (doomed.contains(r.task->Num)) {
            pending = true;
            remembered = -1;
            continue;
        }
        if (pending) {
            remembered = int(kept.size());
            pending = false;
        }
        kept.push_back(r);
    }
    FRows = std::move(kept);
    FHost->UpdateRunControls();
    // The row is selected only when the host allows a run, and it is added to any existing
    // selection. When nothing was removed, remembered is -1 and the last row is selected.
    if (FHost->RunEnabled() && !FRows.empty())
        FRows[size_t(remembered >= 0 ? remembered : int(FRows.size()) - 1)].selected = true;
}

void TResultsTable::RemoveEntries(const std::vector<int>& aNums)
{
    FList.DeleteNums(aNums);
    FList.Renumber();
}

void TResultsTable::DeleteSelectedURLs()
{
    const std::vector<int> nums = GetSelectedNums();
    // Rows are removed first, then every result through FreeResults, then the entries.
    // ResultsChanged bumps the version before EndUpdate closes the bulk update.
    FHost->BeginUpdate();
    DeleteURLNodes(nums);
    FList.FreeResults();
    RemoveEntries(nums);
    ResultsChanged();
    FHost->EndUpdate();
    FHost->UpdateRunControls();
    FHost->UpdateURLsCaption();
}

void TResultsTable::RemoveURLsWithoutResults()
{
    const std::vector<int> nums = GetEmptyResultNums();
    FHost->BeginUpdate();
    DeleteURLNodes(nums);
    // Unlike the delete command, this keeps the results of the remaining entries.
    RemoveEntries(nums);
    ResultsChanged();
    FHost->EndUpdate();
    FHost->UpdateRunControls();
    FHost->UpdateURLsCaption();
}
