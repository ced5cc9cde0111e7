#pragma once
// The window's export on a thread of its own: the report's texts are taken
// from the table on the window's thread (TReportSnapshot); turning them into
// the report's bytes and writing them, which a slow disk or a pipe may hold
// up, happen here.

#include "results/Report.h"

#include <functional>
#include <thread>

class TReportWriteThread {
public:
    // Called on the writing thread once the file is written (bWritten) or not,
    // with the reason when the report itself could not be made.
    using TDoneFn = std::function<void(bool bWritten, const QString& aReason)>;

    TReportWriteThread(QString aFileName, TReportSnapshot aSnapshot, TReportOptions aOptions, TDoneFn aDone);
    // Waits for the write to end.
    ~TReportWriteThread();
    TReportWriteThread(const TReportWriteThread&) = delete;
    TReportWriteThread& operator=(const TReportWriteThread&) = delete;

private:
    void Write();

    const QString FFileName;
    const TReportSnapshot FSnapshot;
    const TReportOptions FOptions;
    const TDoneFn FDone;
    std::thread FThread;  // last: starts when everything it reads is set
};
