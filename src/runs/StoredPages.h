#pragma once
// The pages a run file keeps, read one at a time by number. One reader may be
// shared by the threads that analyse pages again: each read takes its lock.

#include "core/KeptPage.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

class TSqliteDb;

struct TStoredPage {
    QByteArray Body;      // unpacked
    QString ContentType;  // as the response gave it, with its charset
};

class TStoredPages {
public:
    TStoredPages();
    ~TStoredPages();
    TStoredPages(const TStoredPages&) = delete;
    TStoredPages& operator=(const TStoredPages&) = delete;

    // Opens the run file read-only. False with the reason (translated, without
    // the file's name): not a run file, or a run file that keeps no pages.
    bool Open(const QString& aFileName, QString& aError);
    // False with the reason when the file has no page of that number or it
    // cannot be read or unpacked.
    bool Read(int aNum, TStoredPage& aPage, QString& aError);
    bool HasPages();
    // The number of the URL entry with exactly this address; 0 when none.
    int NumOf(const QString& aURL);

private:
    std::mutex FLock;
    std::unique_ptr<TSqliteDb> FDb;
};

// One page of a run file (the rule tester's load), by number or by the
// address of its URL entry.
bool ReadStoredPage(const QString& aFileName, int aNum, TStoredPage& aPage, QString& aError);
bool ReadStoredPageOf(const QString& aFileName, const QString& aURL, TStoredPage& aPage, QString& aError);
