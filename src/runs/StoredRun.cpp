/*
 * Reads a run file, which is an SQLite database, back into a TStoredRun, and checks or describes
 * files that cannot be read as runs. ReadRunFile checks the header first. It then lets
 * ReadInOneCommit open the database and begin a transaction, and TRunReader fills the run table by
 * table in a fixed order. URLs are read before tasks and values, because those two steps find
 * their entries by number in FEntries. Columns that belong to runfile::kPagesVersion are asked for
 * only when the file's user_version reaches that version. TakeStoredURLs afterwards moves the
 * entries, with their results, out of the run.
 */
#include "runs/StoredRun.h"

#include "core/Translate.h"
#include "runs/RunFileCheck.h"
#include "runs/RunFileFormat.h"
#include "runs/RunFileReader.h"
#include "runs/SqliteDb.h"

#include <QDir>
#include <QHash>
#include <sqlite3.h>

namespace {

// Every read step of the file; false stops the read with SQLite's reason.
class TRunReader : public TRunFileReader {
public:
    // Holds aRun by reference, so the run must outlive the reader; every step writes straight into
    // it.
    TRunReader(TSqliteDb& aDb, TStoredRun& aRun) : TRunFileReader(aDb), FRun(aRun) {}

    bool Read()
    {
        // Set before any step because ReadRun, ReadTasks and ReadPageNums decide from it which
        // columns and tables to ask for.
        FRun.FormatVersion = int(FDb.QueryInt("PRAGMA user_version", 0));
        // The && chain stops at the first failing step, so the later tables are not read and
        // FProblem keeps that step's reason.
        return ReadRun() && ReadSettings() && ReadRules() && ReadURLs() && ReadTasks() && ReadValues()
               && ReadLog() && ReadPageNums();
    }

private:
    bool ReadRun()
    {
        TSqliteStatement run;
        if (!Query("SELECT program, rule_set_name, mode, started_at, resumed, ended_at, end_state FROM run WHERE id = 1",
                   run))
            return false;
        // With no SQLite error recorded, a missing row means the file ends before its first
        // record. With an error recorded, that reason is kept.
        if (!Next(run)) {
            if (FProblem.isEmpty())
                FProblem = Tr("в файле нет проверки: он оборван до первой записи");
            return false;
        }
        FRun.Program = run.Text(0);
        FRun.Rules.Name = run.Text(1);
        FRun.Mode = run.Text(2);
        FRun.StartedAt = run.Int(3);
        FRun.Resumed = int(run.Int(4));
        // A NULL ended_at becomes 0, the value that means the run has no end.
        FRun.EndedAt = run.IsNull(5) ? 0 : run.Int(5);
        const QString end = run.Text(6);
        // Any text other than the two known states, an empty one included, reads as an interrupted
        // run.
        FRun.End = end == QLatin1String(runfile::kFinished)    ? TRunEnd::reFinished
                   : end == QLatin1String(runfile::kCancelled) ? TRunEnd::reCancelled
                                                               : TRunEnd::reInterrupted;
        // A separate query keeps the first SELECT valid for older files, which have no source
        // column; those files leave Source empty.
        if (FRun.FormatVersion >= runfile::kPagesVersion) {
            TSqliteStatement source;
            if (!Query("SELECT source FROM run WHERE id = 1", source))
                return false;
            if (Next(source))
                FRun.Source = source.Text(0);
        }
        // Next can record an error while stepping; the step then fails even though some fields
        // were already filled.
        return FProblem.isEmpty();
    }

    bool ReadPageNums()
    {
        // Older files have no pages table; they succeed with an empty PageNums.
        if (FRun.FormatVersion < runfile::kPagesVersion)
            return true;
        TSqliteStatement pages;
        if (!Query("SELECT num FROM pages", pages))
            return false;
        while (Next(pages))
            FRun.PageNums.insert(int(pages.Int(0)));
        return FProblem.isEmpty();
    }

    bool ReadSettings()
    {
        TSqliteStatement settings;
        if (!Query("SELECT name, value FROM settings", settings))
            return false;
        TRunSettings& s = FRun.Settings;
        // Unknown names are skipped. Flags are true only for the exact text "1". Numbers are
        // clamped into their allowed range, and a non-numeric value reads as 0 before the clamp.
        // An empty headers value gives an empty list, because splitting an empty string would give
        // one empty header.
        while (Next(settings)) {
            const QString name = settings.Text(0);
            const QString value = settings.Text(1);
            if (name == u"threads")
                s.MaxThreads = std::clamp(value.toInt(), ThreadLimitMin, ThreadLimitMax);
            else if (name == u"delay")
                s.RequestDelay = std::clamp(value.toInt(), RequestDelayMin, RequestDelayMax);
            else if (name == u"user_agent")
                s.UserAgent = value;
            else if (name == u"use_proxies")
                s.UseProxies = value == u"1";
            else if (name == u"unique")
                s.UniqueResults = value == u"1";
            else if (name == u"hide")
                s.HideURLsWithoutResults = value == u"1";
            else if (name == u"retries")
                s.Retries = std::clamp(value.toInt(), RetriesMin, RetriesMax);
            else if (name == u"obey_robots")
                s.ObeyRobots = value == u"1";
            else if (name == u"headers")
                s.Headers = value.isEmpty() ? QStringList() : value.split(u'\n');
            else if (name == u"cookie_file")
                s.CookieFile = value;
            else if (name == u"keep_pages")
                s.KeepPages = value == u"1";

            else if (name == u"render")
                s.Render = value == u"1";
            else if (name == u"render_wait")
                s.RenderWaitMs = std::clamp(value.toInt(), kRenderQuietMinMs, kRenderQuietMaxMs);
            else if (name == u"render_selector")
                s.RenderSelector = value;
            else if (name == u"render_images")
                s.RenderImages = value == u"1";
        }
        return FProblem.isEmpty();
    }

    bool ReadRules()
    {
        TSqliteStatement rules;
        // Ordered by position, so the set keeps its stored rule order.
        if (!Query("SELECT name, qtype, query, attr, etype FROM rules ORDER BY position", rules))
            return false;
        while (Next(rules)) {
            auto rule = std::make_unique<TScrapRule>();
            rule->Name = rules.Text(0);
            // Only the low byte of the stored number is cast to the enum.
            rule->QueryType = TScrapQueryType(rules.Int(1) & 0xFF);
            rule->Query = rules.Text(2);
            rule->Attribute = rules.Text(3);
            rule->ExtractType = TScrapExtractType(rules.Int(4) & 0xFF);
            FRun.Rules.Add(std::move(rule));
        }
        return FProblem.isEmpty();
    }

    bool ReadURLs()
    {
        TSqliteStatement urls;
        if (!Query("SELECT num, url, checked FROM urls ORDER BY num", urls))
            return false;
        while (Next(urls)) {
            const int num = int(urls.Int(0));
            // Entries keep the numbers from the file. FEntries maps each number to its entry for
            // the task and value steps, and a repeated number maps to the later entry.
            TURLTaskInfo* entry = FRun.URLs.Add(std::make_unique<TURLTaskInfo>(urls.Text(1), num));
            FEntries.insert(num, entry);
            if (urls.Int(2) != 0)
                FRun.Checked.insert(num);
        }
        return FProblem.isEmpty();
    }

    bool ReadTasks()
    {
        TSqliteStatement tasks;
        // Files older than kPagesVersion have no failure columns; their entries keep whatever
        // InitResults leaves in FailureKind and FailureText.
        const bool reasons = FRun.FormatVersion >= runfile::kPagesVersion;
        if (!Query(reasons ? "SELECT num, outcome, error_code, failure_kind, failure_text FROM tasks"
                           : "SELECT num, outcome, error_code FROM tasks",
                   tasks))
            return false;
        while (Next(tasks)) {
            // A task row whose number has no URL entry is skipped; QHash::value gives nullptr for
            // it.
            TURLTaskInfo* entry = FEntries.value(int(tasks.Int(0)));
            if (!entry)
                continue;
            // An entry's TaskResults is what FinishedCount and UnfinishedNums take as finished.
            entry->InitResults();
            entry->TaskResults->TaskResult = TURLTaskResult(tasks.Int(1) & 0xFF);
            entry->TaskResults->ErrorCode = int(tasks.Int(2));
            if (reasons) {
                // A stored kind outside fkNone..fkOther is clamped to the nearer end.
                entry->TaskResults->FailureKind = TFailureKind(std::clamp<qint64>(tasks.Int(3), fkNone, fkOther));
                entry->TaskResults->FailureText = tasks.Text(4);
            }
        }
        return FProblem.isEmpty();
    }

    bool ReadValues()
    {
        TSqliteStatement values;
        // The ordering puts all rows of one (num, rule_num) pair together, so each group becomes
        // one TScrapRuleResult with its values in position order.
        if (!Query("SELECT num, rule_num, value FROM task_values ORDER BY num, rule_num, position", values))
            return false;
        int lastNum = -1, lastRule = -1;
        TSRStringList* list = nullptr;
        TURLTaskResults* results = nullptr;
        std::unique_ptr<TScrapRuleResult> item;
        // Hands the open group to its entry's results. A group whose number has no entry, or whose
        // entry had no task row and so no TaskResults, is dropped.
        const auto flush = [&] {
            if (item && results)
                results->RulesResult.Add(std::move(item));
            item.reset();
        };
        while (Next(values)) {
            const int num = int(values.Int(0));
            const int ruleNum = int(values.Int(1));
            // For rows (5,0,a), (5,0,b), (5,1,c), (7,0,d) this makes three items: rule 0 of URL 5
            // with a and b, rule 1 of URL 5 with c, and rule 0 of URL 7 with d.
            if (num != lastNum || ruleNum != lastRule) {
                flush();
                TURLTaskInfo* entry = FEntries.value(num);
                results = entry ? entry->TaskResults.get() : nullptr;
                item = std::make_unique<TScrapRuleResult>();
                item->RuleNum = ruleNum;
                item->RuleResult = std::make_unique<TSRStringList>();
                list = item->RuleResult.get();
                lastNum = num;
                lastRule = ruleNum;
            }
            list->Append(values.Text(2));
        }
        // The last group has no following row to close it.
        flush();
        return FProblem.isEmpty();
    }

    bool ReadLog()
    {
        TSqliteStatement log;
        if (!Query("SELECT at, text FROM log ORDER BY id", log))
            return false;
        while (Next(log))
            FRun.Log.push_back({log.Int(0), log.Text(1)});
        return FProblem.isEmpty();
    }

    TStoredRun& FRun;
    // Pointers that do not own their entries; they point into FRun.URLs, which owns them.
    QHash<int, TURLTaskInfo*> FEntries;
};

}  // namespace

// Counts the entries that carry results, whether or not the run checks them.
int TStoredRun::FinishedCount() const
{
    int count = 0;
    for (int i = 0; i < URLs.Count(); ++i)
        if (URLs.At(i)->TaskResults)
            ++count;
    return count;
}

// For list numbers 1, 2, 3 with Checked {1, 3} and results only for 1, the answer is {3}. Number 2
// is left out because the run does not fetch it.
std::vector<int> TStoredRun::UnfinishedNums() const
{
    std::vector<int> nums;
    for (int i = 0; i < URLs.Count(); ++i) {
        const TURLTaskInfo* entry = URLs.At(i);
        if (!entry->TaskResults && Checked.contains(entry->Num))
            nums.push_back(entry->Num);
    }
    return nums;
}

bool ReadRunFile(const QString& aFileName, TStoredRun& aRun, QString& aError)
{
    // Set before any check, so even a refused run names its file.
    aRun.FileName = aFileName;
    aError = RunFileHeaderProblem(aFileName);
    if (!aError.isEmpty())
        return false;
    // The reader's problem becomes aError only when the read fails.
    return ReadInOneCommit(aFileName, aError, [&aRun](TSqliteDb& aDb, QString& aProblem) {
        TRunReader reader(aDb, aRun);
        const bool ok = reader.Read();
        if (!ok)
            aProblem = reader.Problem();
        return ok;
    });
}

// The reads that aRead makes all run inside the one transaction opened by BEGIN. COMMIT only ends
// that read, and the answer is aRead's.
bool ReadInOneCommit(const QString& aFileName, QString& aError,
                     const std::function<bool(TSqliteDb& aDb, QString& aError)>& aRead)
{
    TSqliteDb db;
    if (!db.Open(aFileName, false, false)) {
        aError = FormatText(Tr("файл не открывается (%s)"), {db.ErrorText()});
        return false;
    }
    if (!db.Exec("BEGIN")) {
        aError = FormatText(Tr("файл повреждён или не дописан (%s)"), {db.ErrorText()});
        return false;
    }
    const bool ok = aRead(db, aError);
    db.Exec("COMMIT");
    return ok;
}

// Makes the same checks as ReadRunFile up to the run row, without a transaction and without
// reading any table beyond run.
QString RunFileProblem(const QString& aFileName)
{
    QString problem = RunFileHeaderProblem(aFileName);
    if (!problem.isEmpty())
        return problem;
    TSqliteDb db;
    if (!db.Open(aFileName, false, false))
        return FormatText(Tr("файл не открывается (%s)"), {db.ErrorText()});
    TSqliteStatement run = db.Prepare("SELECT count(*) FROM run WHERE id = 1");
    // count(*) always yields one row, so anything other than SQLITE_ROW is an SQLite failure, for
    // example a file that is not a database.
    if (!run.IsValid() || run.Step() != SQLITE_ROW)
        return FormatText(Tr("файл повреждён или не дописан (%s)"), {db.ErrorText()});
    if (run.Int(0) != 1)
        return Tr("в файле нет проверки: он оборван до первой записи");
    return QString();
}

QString RunFileRefusal(const QString& aFileName, const QString& aReason)
{
    // The path is shown with the platform's separators.
    return FormatText(Tr("Файл проверки %s не прочитан: %s. Файл оставлен как есть"),
                      {QDir::toNativeSeparators(aFileName), aReason});
}

// Each new entry copies URL and Num and takes the stored results. Checked and the other fields
// stay in the run, but URLs ends up empty.
void TakeStoredURLs(TStoredRun& aRun, TURLTaskInfoList& aList)
{
    aList.Clear();
    std::vector<std::unique_ptr<TURLTaskInfo>> entries;
    for (int i = 0; i < aRun.URLs.Count(); ++i) {
        const TURLTaskInfo* stored = aRun.URLs.At(i);
        auto entry = std::make_unique<TURLTaskInfo>(stored->URL, stored->Num);
        entry->TaskResults = std::move(aRun.URLs.At(i)->TaskResults);
        aList.Add(std::move(entry));
    }
    aRun.URLs.Clear();
}
