/*
 * Writes a run into its SQLite run file while the run goes on. RunStarted creates a new file, or
 * reopens the file Continue accepted when the run resumes. Each TaskFinished then commits one task
 * with its values, its kept page and the log lines gathered since, and RunEnded stamps the end and
 * checkpoints the write-ahead log into the file. A lock file beside the run file is held while the
 * file is open. Any failed write goes through Fail, which closes everything and reports once; with
 * FDb then empty, later calls write nothing and the run goes on without a journal.
 */
#include "runs/RunJournal.h"

#include "core/Translate.h"
#include "runs/RunFileCheck.h"
#include "runs/RunFileFormat.h"
#include "runs/RunFolder.h"
#include "runs/StoredRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <unordered_set>
#include <utility>

namespace {

// rmAllURLs, and any value outside the listed ones, is stored as all.
const char* ModeName(TRunMode aMode)
{
    switch (aMode) {
    case TRunMode::rmSelectedURLs: return "selected";
    case TRunMode::rmErrorURLs: return "errors";
    case TRunMode::rmResume: return "resume";
    case TRunMode::rmReapply: return runfile::kReapplyMode;
    case TRunMode::rmAllURLs: break;
    }
    return "all";
}

// Settings are stored as text, so flags become 1 or 0.
QString Bool(bool aValue)
{
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

QString LockName(const QString& aFileName)
{
    return aFileName + QStringLiteral(".lock");
}

}  // namespace

bool RunFileInUse(const QString& aFileName)
{
    QLockFile lock(LockName(aFileName));
    lock.setStaleLockTime(0);  // only a live owner counts
    // A lock won here is released when lock goes out of scope, so the check holds nothing. A
    // failure other than a held lock, such as a folder where the lock cannot be made, counts as
    // not in use.
    if (lock.tryLock(0))
        return false;
    return lock.error() == QLockFile::LockFailedError;
}

TRunJournal::TRunJournal(const QString& aFolder, TReport aReport)
    : FFolder(aFolder), FReport(std::move(aReport))
{
}

TRunJournal::~TRunJournal()
{
    Close();
}

void TRunJournal::Close()
{
    // No checkpoint is made while a run is going on, since the log is folded into the file only
    // when the run ends.
    if (FDb && FDb->IsOpen() && !FRunning)
        FDb->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // The prepared statements are released before the connection they belong to, and the lock only
    // after the database is closed.
    FInsertTask = {};
    FInsertValue = {};
    FInsertLog = {};
    FInsertPage = {};
    FDb.reset();
    FLock.reset();
    FPendingLog.clear();
    FRunning = false;
}

bool TRunJournal::TakeLock(const QString& aFileName)
{
    FLock = std::make_unique<QLockFile>(LockName(aFileName));
    FLock->setStaleLockTime(0);
    // On failure FLock is left empty, so a later OpenForWriting tries to take the lock again.
    if (FLock->tryLock(0))
        return true;
    FLock.reset();
    return false;
}

void TRunJournal::RememberLastRun(const QString& aFileName, bool bHasResults)
{
    // Ignored while a file is open; otherwise it sets the file and result flag that RunStarted
    // reports as the previous run.
    if (FDb)
        return;
    FFileName = aFileName;
    FHadResults = bHasResults;
}

bool TRunJournal::Continue(const QString& aFileName, QString& aError)
{
    // The header check comes first, then write permission, then the lock. Nothing is opened here;
    // only the name is kept for the next resumed run.
    aError = RunFileProblem(aFileName);
    if (aError.isEmpty() && !QFileInfo(aFileName).isWritable())
        aError = Tr("файл защищён от записи");
    if (aError.isEmpty() && RunFileInUse(aFileName))
        aError = Tr("эту проверку сейчас ведёт другая запущенная программа");
    if (!aError.isEmpty())
        return false;
    FContinueFile = aFileName;
    return true;
}

void TRunJournal::Fail(const QString& aWhat)
{
    // The reason and the name are read before Close, which drops the connection holding the last
    // SQLite error.
    const QString reason = FDb ? FDb->ErrorText() : QString();
    const QString file = FFileName;
    Close();
    // For example, a failing commit gives the caller's text followed by SQLite's message in
    // parentheses.
    const QString what = reason.isEmpty() ? aWhat : aWhat + QStringLiteral(" (") + reason + u')';
    if (FReport)
        FReport(FormatText(Tr("Журнал проверки не записан в %s: %s. Проверка продолжается без журнала"),
                           {QDir::toNativeSeparators(file), what}),
                true);
}

bool TRunJournal::OpenForWriting(const QString& aFileName)
{
    FDb = std::make_unique<TSqliteDb>();
    FFileName = aFileName;
    // Create has already taken the lock, so only the resume path takes it here.
    if (!FLock && !TakeLock(aFileName))
        return false;
    if (!FDb->Open(aFileName, true, true))
        return false;
    // Commits reach the log without waiting for the disk; the log is folded
    // into the file only at the end of the run, never in the middle of a commit
    // on the window's thread.
    return FDb->Exec("PRAGMA journal_mode=WAL") && FDb->Exec("PRAGMA synchronous=NORMAL")
           && FDb->Exec("PRAGMA wal_autocheckpoint=0") && FDb->Exec("PRAGMA foreign_keys=OFF");
}

bool TRunJournal::PrepareStatements()
{
    // A run of the first format, continued, has neither the reasons of failures nor a pages table.
    const bool second = FDb->QueryInt("PRAGMA user_version", 0) >= runfile::kPagesVersion;
    // INSERT OR REPLACE lets a second finish of the same num replace the earlier row; the shorter
    // form fits a first-format file.
    FInsertTask = FDb->Prepare(second ? "INSERT OR REPLACE INTO tasks(num, outcome, error_code, error_text, value_count, "
                                        "finished_at, carried, failure_kind, failure_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                      : "INSERT OR REPLACE INTO tasks(num, outcome, error_code, error_text, value_count, "
                                        "finished_at, carried) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // FTaskReasons tells WriteTask whether to bind the two extra columns.
    FTaskReasons = second;
    // OR IGNORE keeps the value already stored under a (num, rule_num, position) key.
    FInsertValue = FDb->Prepare("INSERT OR IGNORE INTO task_values(num, rule_num, position, value) VALUES (?, ?, ?, ?)");
    FInsertLog = FDb->Prepare("INSERT INTO log(at, text) VALUES (?, ?)");
    // Without a pages table FInsertPage stays invalid, which makes WritePage skip pages.
    if (second)
        FInsertPage = FDb->Prepare("INSERT OR REPLACE INTO pages(num, content_type, size, codec, body) "
                                   "VALUES (?, ?, ?, ?, ?)");
    else
        FInsertPage = {};
    // The page statement is not required, so a first-format file still opens.
    return FInsertTask.IsValid() && FInsertValue.IsValid() && FInsertLog.IsValid();
}

bool TRunJournal::Create(const QString& aFileName, const TRunStartInfo& aStart)
{
    // The header marks are written before the write-ahead log exists, so that
    // the file says what it is from its first page on.
    if (!QDir().mkpath(QFileInfo(aFileName).absolutePath()))
        return false;
    FDb = std::make_unique<TSqliteDb>();
    FFileName = aFileName;
    if (!TakeLock(aFileName) || !FDb->Open(aFileName, true, true))
        return false;
    // The application id and format version go in a transaction of their own, before the schema.
    const QByteArray marks = QStringLiteral("BEGIN; PRAGMA application_id=%1; PRAGMA user_version=%2; COMMIT;")
                                 .arg(qint64(runfile::kApplicationId))
                                 .arg(runfile::kFormatVersion)
                                 .toLatin1();
    if (!FDb->Exec(marks.constData()))
        return false;
    FDb->Close();
    // Schema, start row, settings, rules, URLs and carried tasks share one transaction, so the
    // file gets all of them or none. PrepareStatements must come before WriteStart, because
    // carried tasks are written through FInsertTask.
    return OpenForWriting(aFileName) && FDb->Exec("BEGIN") && FDb->Exec(runfile::kSchema)
           && PrepareStatements() && WriteStart(aStart) && Commit();
}

bool TRunJournal::WriteStart(const TRunStartInfo& aStart)
{
    TSqliteStatement run = FDb->Prepare("INSERT INTO run(id, program, rule_set_name, mode, started_at, source) "
                                        "VALUES (1, ?, ?, ?, ?, ?)");
    run.Bind(1, QStringLiteral("Tollmarsh " TOLLMARSH_VERSION));
    // Without a rule set, the name is stored empty and no rules rows are written.
    run.Bind(2, aStart.Rules ? aStart.Rules->Name : QString());
    run.Bind(3, QString::fromLatin1(ModeName(aStart.Mode)));
    run.Bind(4, aStart.StartTime);
    // An empty SourceRun is stored as NULL rather than as an empty string.
    if (aStart.SourceRun.isEmpty())
        run.BindNull(5);
    else
        run.Bind(5, aStart.SourceRun);
    if (run.Step() != SQLITE_DONE)
        return false;

    const TRunSettings& s = aStart.Settings;
    const std::pair<const char*, QString> settings[] = {
        {"threads", QString::number(s.MaxThreads)},     {"delay", QString::number(s.RequestDelay)},
        {"user_agent", s.UserAgent},                    {"use_proxies", Bool(s.UseProxies)},
        {"unique", Bool(s.UniqueResults)},              {"hide", Bool(s.HideURLsWithoutResults)},
        {"retries", QString::number(s.Retries)},        {"obey_robots", Bool(s.ObeyRobots)},
        {"headers", s.Headers.join(u'\n')},             {"cookie_file", s.CookieFile},
        {"keep_pages", Bool(s.KeepPages)},

        {"render", Bool(s.Render)},                     {"render_wait", QString::number(s.RenderWaitMs)},
        {"render_selector", s.RenderSelector},          {"render_images", Bool(s.RenderImages)},
    };
    TSqliteStatement setting = FDb->Prepare("INSERT INTO settings(name, value) VALUES (?, ?)");
    for (const auto& [name, value] : settings) {
        setting.Bind(1, QString::fromLatin1(name));
        setting.Bind(2, value);
        if (setting.Step() != SQLITE_DONE)
            return false;
        // Reset, so the same statement takes the next pair.
        setting.Reset();
    }

    TSqliteStatement rule = FDb->Prepare("INSERT INTO rules(position, name, qtype, query, attr, etype) "
                                         "VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 0; aStart.Rules && i < aStart.Rules->Count(); ++i) {
        const TScrapRule& r = *aStart.Rules->Rule(i);
        // Positions are 1-based: the first rule is stored at position 1.
        rule.Bind(1, i + 1);
        rule.Bind(2, r.Name);
        rule.Bind(3, int(r.QueryType));
        rule.Bind(4, r.Query);
        rule.Bind(5, r.Attribute);
        rule.Bind(6, int(r.ExtractType));
        if (rule.Step() != SQLITE_DONE)
            return false;
        rule.Reset();
    }

    // Entries that this run does not fetch but that keep their results (a
    // re-check of the errors) are written as they are, so the file holds the
    // whole grid the run ends with.
    const std::unordered_set<int> checked(aStart.Nums.begin(), aStart.Nums.end());
    TSqliteStatement url = FDb->Prepare("INSERT INTO urls(num, url, checked) VALUES (?, ?, ?)");
    for (int i = 0; aStart.URLs && i < aStart.URLs->Count(); ++i) {
        const TURLTaskInfo& entry = *aStart.URLs->At(i);
        // Example: with Nums {2} and URLs numbered 1 to 3, only entry 2 gets checked 1. Entries 1
        // and 3 get 0 and, where they have results, a carried task row with a NULL time.
        const bool fetched = checked.contains(entry.Num);
        url.Bind(1, entry.Num);
        url.Bind(2, entry.URL);
        url.Bind(3, fetched ? 1 : 0);
        if (url.Step() != SQLITE_DONE)
            return false;
        url.Reset();
        if (!fetched && entry.TaskResults && !WriteTask(entry, 0, true))
            return false;
    }
    return true;
}

bool TRunJournal::WriteTask(const TURLTaskInfo& aEntry, TDateTime aTime, bool bCarried)
{
    const TURLTaskResults& results = *aEntry.TaskResults;
    FInsertTask.Bind(1, aEntry.Num);
    FInsertTask.Bind(2, int(results.TaskResult));
    FInsertTask.Bind(3, results.ErrorCode);
    FInsertTask.Bind(4, results.ErrorText());
    FInsertTask.Bind(5, results.RulesResult.TotalCount);
    if (bCarried)
        FInsertTask.BindNull(6);
    else
        FInsertTask.Bind(6, aTime);
    FInsertTask.Bind(7, bCarried ? 1 : 0);
    if (FTaskReasons) {
        FInsertTask.Bind(8, int(results.FailureKind));
        FInsertTask.Bind(9, results.FailureText);
    }
    const int rc = FInsertTask.Step();
    // Reset before the result is checked, so the statement can be reused after a failure too.
    FInsertTask.Reset();
    if (rc != SQLITE_DONE)
        return false;
    // The page is written right after its task row, inside the same transaction.
    if (results.KeptPage && !WritePage(aEntry.Num, *results.KeptPage))
        return false;
    for (int i = 0; i < results.RulesResult.Count(); ++i) {
        const TScrapRuleResult& item = *results.RulesResult.Item(i);
        // Results without a value list add no rows; value positions are 1-based.
        if (!item.RuleResult)
            continue;
        for (int j = 0; j < item.RuleResult->Count(); ++j) {
            FInsertValue.Bind(1, aEntry.Num);
            FInsertValue.Bind(2, item.RuleNum);
            FInsertValue.Bind(3, j + 1);
            FInsertValue.Bind(4, item.RuleResult->At(j));
            const int valueRc = FInsertValue.Step();
            FInsertValue.Reset();
            if (valueRc != SQLITE_DONE)
                return false;
        }
    }
    return true;
}

bool TRunJournal::WritePage(int aNum, const TKeptPage& aPage)
{
    // A first-format file has no pages table: the page is dropped and the write still counts as
    // done.
    if (!FInsertPage.IsValid())
        return true;
    FInsertPage.Bind(1, aNum);
    FInsertPage.Bind(2, aPage.ContentType);
    FInsertPage.Bind(3, aPage.Size);
    FInsertPage.Bind(4, QString::fromLatin1(runfile::kZstd));
    FInsertPage.BindBlob(5, aPage.Packed);
    const int rc = FInsertPage.Step();
    FInsertPage.Reset();
    return rc == SQLITE_DONE;
}

bool TRunJournal::FlushLog()
{
    for (const TPendingLine& line : FPendingLog) {
        FInsertLog.Bind(1, line.Time);
        FInsertLog.Bind(2, line.Text);
        const int rc = FInsertLog.Step();
        FInsertLog.Reset();
        if (rc != SQLITE_DONE)
            return false;
    }
    // Cleared only after every line is written; after a failure the lines stay until Fail clears
    // them through Close.
    FPendingLog.clear();
    return true;
}

// A failed commit is not rolled back here: the caller closes the file, which
// drops the transaction, and the reason stays SQLite's last error.
bool TRunJournal::Commit()
{
    return FDb->Exec("COMMIT");
}

void TRunJournal::RunStarted(const TRunStartInfo& aStart)
{
    // Saved before the reset below, to name the previous run in the report at the end.
    const QString previous = FFileName;
    const bool previousHadResults = FHadResults;
    Close();
    FRunning = true;
    FHadResults = false;

    if (aStart.Mode == TRunMode::rmResume && !FContinueFile.isEmpty()) {
        // The continue file is used once; a second resume without a new Continue writes a new
        // file.
        const QString file = std::exchange(FContinueFile, QString());
        // The resume count goes up and the end fields are cleared, so the file reads as running
        // again.
        if (!OpenForWriting(file) || !PrepareStatements()
            || !FDb->Exec("BEGIN; UPDATE run SET resumed = resumed + 1, ended_at = NULL, end_state = NULL;")
            || !Commit()) {
            Fail(Tr("продолжение не записано"));
            return;
        }
        // A resumed file may already hold tasks from before.
        FHadResults = FDb->QueryInt("SELECT count(*) FROM tasks", 0) > 0;
        if (FReport)
            FReport(FormatText(Tr("Проверка продолжается, журнал: %s"), {QDir::toNativeSeparators(file)}), false);
        return;
    }
    // A Continue that is not followed by a resumed run is forgotten here.
    FContinueFile.clear();

    // FNextFile, when set, is used once; otherwise a fresh name is made from the start time.
    const QString file = FNextFile.isEmpty() ? NewRunFileName(FFolder, aStart.StartTime) : std::exchange(FNextFile, QString());
    if (QFileInfo::exists(file)) {
        FFileName = file;
        // The connection is dropped first so Fail adds no SQLite reason, and the existing file is
        // left untouched.
        FDb.reset();
        Fail(Tr("такой файл уже есть"));
        return;
    }
    if (!Create(file, aStart)) {
        // Fail closes the connection and releases the lock before the files are removed.
        Fail(Tr("файл не создан"));
        // Made just now and holding no run: nothing of the user's is lost.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QString::fromLatin1(suffix));
        return;
    }
    // Counts the carried tasks that Create wrote.
    FHadResults = FDb->QueryInt("SELECT count(*) FROM tasks", 0) > 0;
    if (FReport) {
        // The previous file is named only when it held results.
        if (previousHadResults && !previous.isEmpty())
            FReport(FormatText(Tr("Результаты прежней проверки сохранены в %s"), {QDir::toNativeSeparators(previous)}),
                    false);
        FReport(FormatText(Tr("Журнал проверки: %s"), {QDir::toNativeSeparators(file)}), false);
    }
}

void TRunJournal::TaskFinished(const TURLTaskInfo& aEntry, TDateTime aTime)
{
    // Nothing is written when no file is open, as after a failure, or for an entry without
    // results.
    if (!FDb || !aEntry.TaskResults)
        return;
    // One transaction per task, which also commits the log lines gathered since the last commit.
    if (!FDb->Exec("BEGIN") || !WriteTask(aEntry, aTime, false) || !FlushLog() || !Commit()) {
        Fail(Tr("результат задания не записан"));
        return;
    }
    FHadResults = true;
}

void TRunJournal::LogLine(const QString& aText, TDateTime aTime)
{
    if (!FDb)
        return;
    // During a run, the line waits for the next task or the end of the run to be committed.
    FPendingLog.push_back({aText, aTime});
    // Between runs (the duration line comes after the end) nothing else
    // would commit it.
    if (!FRunning && !(FDb->Exec("BEGIN") && FlushLog() && Commit()))
        Fail(Tr("строка журнала не записана"));
}

void TRunJournal::RunEnded(bool bCancelled, TDateTime aTime)
{
    // Cleared first, before the early return, so later LogLine calls commit at once.
    FRunning = false;
    if (!FDb)
        return;
    TSqliteStatement end = FDb->Prepare("UPDATE run SET ended_at = ?, end_state = ? WHERE id = 1");
    end.Bind(1, aTime);
    end.Bind(2, QString::fromLatin1(bCancelled ? runfile::kCancelled : runfile::kFinished));
    // The end row and the remaining log lines are written in one transaction.
    if (!FDb->Exec("BEGIN") || !FlushLog() || end.Step() != SQLITE_DONE || !Commit()) {
        Fail(Tr("конец проверки не записан"));
        return;
    }
    // The statement is released before the checkpoint, so no statement of this connection stays
    // prepared.
    end = {};
    // The whole run now moves from the log into the file itself.
    FDb->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}
