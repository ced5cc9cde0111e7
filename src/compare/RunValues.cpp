/*
 * Reads the part of a run file that a comparison needs, through SQLite. TValuesReader runs four
 * queries in a fixed order: the end state and hide setting, the rules, the pages, and then the
 * values. The rule count sizes each finished page's Values, and the index built from the page
 * numbers routes each value row to its page. ReadRunValues first resets the run and checks the
 * file, then reads it in one commit.
 */
#include "compare/RunValues.h"

#include "core/RunModel.h"
#include "core/Translate.h"
#include "runs/StoredRun.h"
#include "runs/RunFileReader.h"
#include "runs/SqliteDb.h"

#include <QHash>
#include <sqlite3.h>

namespace {

class TValuesReader : public TRunFileReader {
public:
    TValuesReader(TSqliteDb& aDb, TRunValues& aRun) : TRunFileReader(aDb), FRun(aRun) {}

    // The order matters, and the first failing step stops the rest.
    bool Read() { return ReadEnd() && ReadRules() && ReadPages() && ReadValues(); }

private:
    bool ReadEnd()
    {
        TSqliteStatement end;
        if (!Query("SELECT (SELECT end_state FROM run WHERE id = 1) = 'finished',"
                     " (SELECT value FROM settings WHERE name = 'hide') = '1'",
                     end))
            return false;
        // Empty pages count as hidden only when the run ended as 'finished' and the 'hide' setting
        // is '1'.
        if (Next(end))
            FRun.HidesEmpty = end.Int(0) != 0 && end.Int(1) != 0;
        // Each step succeeds only while FProblem stays empty after its rows are read.
        return FProblem.isEmpty();
    }

    bool ReadRules()
    {
        TSqliteStatement rules;
        if (!Query("SELECT name FROM rules ORDER BY position", rules))
            return false;
        while (Next(rules))
            FRun.RuleNames << rules.Text(0);
        return FProblem.isEmpty();
    }

    bool ReadPages()
    {
        TSqliteStatement pages;
        // The LEFT JOIN keeps URLs without a task row; their outcome is NULL, so they count as not
        // finished.
        if (!Query("SELECT u.num, u.url, t.outcome, t.error_code FROM urls u LEFT JOIN tasks t ON t.num = u.num"
                     " ORDER BY u.num",
                     pages))
            return false;
        while (Next(pages)) {
            TRunPage page;
            page.Num = int(pages.Int(0));
            page.URL = pages.Text(1);
            page.Finished = !pages.IsNull(2);
            if (page.Finished) {
                page.Outcome = int(pages.Int(2) & 0xFF);
                page.ErrorCode = int(pages.Int(3));
                // Only finished pages get one list per rule; unfinished pages keep an empty
                // vector.
                page.Values.resize(size_t(FRun.RuleNames.size()));
            }
            FIndex.insert(page.Num, FRun.Pages.size());
            FRun.Pages.push_back(std::move(page));
        }
        return FProblem.isEmpty();
    }

    bool ReadValues()
    {
        TSqliteStatement values;
        // Ordering by position keeps each rule's values in their stored order.
        if (!Query("SELECT num, rule_num, value FROM task_values ORDER BY num, rule_num, position", values))
            return false;
        while (Next(values)) {
            const auto it = FIndex.constFind(int(values.Int(0)));
            // rule_num is 1-based; a row of an unknown page or of a rule out of range is skipped.
            const int rule = int(values.Int(1)) - 1;
            if (it == FIndex.constEnd())
                continue;
            TRunPage& page = FRun.Pages[*it];
            if (rule >= 0 && size_t(rule) < page.Values.size())
                page.Values[size_t(rule)].append(values.Text(2));
        }
        return FProblem.isEmpty();
    }

    TRunValues& FRun;
    QHash<int, size_t> FIndex;
};

}  // namespace

bool TRunPage::Ok() const
{
    return Finished && Outcome == trOk;
}

QString TRunPage::StatusText() const
{
    if (!Finished)
        return QString();
    // Builds a temporary results object so the text comes from the same ErrorText.
    TURLTaskResults results;
    results.TaskResult = TURLTaskResult(Outcome);
    results.ErrorCode = ErrorCode;
    return results.ErrorText();
}

bool ReadRunValues(const QString& aFileName, TRunValues& aRun, QString& aError)
{
    // Reset first, so nothing from an earlier run stays in aRun.
    aRun = TRunValues();
    aRun.FileName = aFileName;
    // A file that RunFileProblem refuses is never opened.
    aError = RunFileProblem(aFileName);
    if (!aError.isEmpty())
        return false;
    return ReadInOneCommit(aFileName, aError, [&aRun](TSqliteDb& aDb, QString& aProblem) {
        TValuesReader reader(aDb, aRun);
        const bool ok = reader.Read();
        if (!ok)
            aProblem = reader.Problem();
        return ok;
    });
}
