#pragma once
// The window's export on a thread of its own: the report's texts are taken
// from the table on the window's thread (TCsvSnapshot); joining, encoding and
// writing them, which a slow disk or a pipe may hold up, happen here.

#include "core/CodePage.h"
#include "results/CsvReport.h"

#include <functional>
#include <thread>

class TReportWriteThread {
public:
    // Called on the writing thread once the file is written (bWritten) or not.
    using TDoneFn = std::function<void(bool bWritten)>;

    TReportWriteThread(QString aFileName, TCsvSnapshot aSnapshot, TCodePage aCodePage, TDoneFn aDone);
    // Waits for the write to end.
    ~TReportWriteThread();
    TReportWriteThread(const TReportWriteThread&) = delete;
    TReportWriteThread& operator=(const TReportWriteThread&) = delete;

private:
    const QString FFileName;
    const TCsvSnapshot FSnapshot;
    const TCodePage FCodePage;
    const TDoneFn FDone;
    std::thread FThread;  // last: starts when everything it reads is set
};
