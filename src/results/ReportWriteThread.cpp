/*
 * Holds one export's file name, snapshot and options, and runs Write on its own std::thread, which
 * starts in the constructor and is joined in the destructor. Write builds the bytes, writes them
 * and reports the outcome through FDone once.
 */
#include "results/ReportWriteThread.h"

TReportWriteThread::TReportWriteThread(QString aFileName, TReportSnapshot aSnapshot, TReportOptions aOptions,
                                       TDoneFn aDone)
    : FFileName(std::move(aFileName)), FSnapshot(std::move(aSnapshot)), FOptions(std::move(aOptions)),
      FDone(std::move(aDone)), FThread([this] { Write(); })
{
}

TReportWriteThread::~TReportWriteThread()
{
    FThread.join();
}

void TReportWriteThread::Write()
{
    QByteArray bytes;
    QString reason;
    if (!ReportBytes(FSnapshot, FOptions, bytes, reason)) {
        FDone(false, reason);
        return;
    }
    const bool written = WriteReportFile(FFileName, bytes, &reason);
    FDone(written, reason);
}
