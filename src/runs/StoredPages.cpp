/*
 * Reads pages from a run file through one read-only connection guarded by a mutex. Open must
 * succeed before Read, HasPages or NumOf return anything. Each of those takes the lock only for
 * its query, and Read copies the row out before unpacking it outside the lock. The free functions
 * open a reader for a single lookup and then drop it.
 */
#include "runs/StoredPages.h"

#include "core/Translate.h"
#include "engine/PageCodec.h"
#include "net/RequestOptions.h"
#include "runs/RunFileCheck.h"
#include "runs/RunFileFormat.h"
#include "runs/SqliteDb.h"

#include <sqlite3.h>

TStoredPages::TStoredPages() = default;
TStoredPages::~TStoredPages() = default;

bool TStoredPages::Open(const QString& aFileName, QString& aError)
{
    std::lock_guard lock(FLock);
    // The old connection is dropped first, so a failed Open leaves the reader closed rather than
    // still on the previous file.
    FDb.reset();
    aError = RunFileHeaderProblem(aFileName);
    if (!aError.isEmpty())
        return false;
    auto db = std::make_unique<TSqliteDb>();
    if (!db->Open(aFileName, false, false)) {
        aError = FormatText(Tr("файл не открывается (%s)"), {db->ErrorText()});
        return false;
    }
    // A file whose version cannot be read counts as version 0, and so as too old.
    if (db->QueryInt("PRAGMA user_version", 0) < runfile::kPagesVersion) {
        aError = Tr("файл записан прежней версией программы, которая не хранила загруженные страницы");
        return false;
    }
    FDb = std::move(db);
    return true;
}

bool TStoredPages::Read(int aNum, TStoredPage& aPage, QString& aError)
{
    QByteArray packed;
    qint64 size = 0;
    QString codec;
    {
        std::lock_guard lock(FLock);
        if (!FDb) {
            aError = Tr("файл проверки не открыт");
            return false;
        }
        TSqliteStatement page = FDb->Prepare("SELECT content_type, size, codec, body FROM pages WHERE num = ?");
        if (!page.IsValid()) {
            aError = FormatText(Tr("файл повреждён или не дописан (%s)"), {FDb->ErrorText()});
            return false;
        }
        page.Bind(1, aNum);
        const int rc = page.Step();
        if (rc != SQLITE_ROW) {
            aError = rc == SQLITE_DONE ? Tr("страница не сохранена")
                                       : FormatText(Tr("файл повреждён или не дописан (%s)"), {FDb->ErrorText()});
            return false;
        }
        aPage.ContentType = page.Text(0);
        size = page.Int(1);
        codec = page.Text(2);
        // The blob is copied into packed while the statement is still alive, since its memory
        // belongs to SQLite only until the statement is finalized at the end of this block.
        packed = page.Blob(3);
    }
    // Unpacked outside the lock, so the threads that share the file unpack at once.
    if (codec != QLatin1String(runfile::kZstd) || size > kMaxBodyBytes || !UnpackPage(packed, size, aPage.Body)
        || aPage.Body.size() != size) {
        aError = Tr("сохранённая страница повреждена");
        return false;
    }
    return true;
}

bool TStoredPages::HasPages()
{
    std::lock_guard lock(FLock);
    return FDb && FDb->QueryInt("SELECT EXISTS(SELECT 1 FROM pages)", 0) == 1;
}

bool ReadStoredPage(const QString& aFileName, int aNum, TStoredPage& aPage, QString& aError)
{
    TStoredPages pages;
    return pages.Open(aFileName, aError) && pages.Read(aNum, aPage, aError);
}

int TStoredPages::NumOf(const QString& aURL)
{
    std::lock_guard lock(FLock);
    if (!FDb)
        return 0;
    // Several entries may share an address; the lowest number wins. A closed reader or a failed
    // query also gives 0, which ReadStoredPageOf reports as an address missing from the run.
    TSqliteStatement url = FDb->Prepare("SELECT num FROM urls WHERE url = ? ORDER BY num LIMIT 1");
    if (!url.IsValid())
        return 0;
    url.Bind(1, aURL);
    return url.Step() == SQLITE_ROW ? int(url.Int(0)) : 0;
}

bool ReadStoredPageOf(const QString& aFileName, const QString& aURL, TStoredPage& aPage, QString& aError)
{
    TStoredPages pages;
    if (!pages.Open(aFileName, aError))
        return false;
    const int num = pages.NumOf(aURL);
    if (num == 0) {
        aError = Tr("этого адреса нет в проверке");
        return false;
    }
    return pages.Read(num, aPage, aError);
}
