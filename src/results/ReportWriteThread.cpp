#include "results/ReportWriteThread.h"

TReportWriteThread::TReportWriteThread(QString aFileName, TCsvSnapshot aSnapshot, TCodePage aCodePage,
                                       TDoneFn aDone)
    : FFileName(std::move(aFileName)), FSnapshot(std::move(aSnapshot)), FCodePage(std::move(aCodePage)),
      FDone(std::move(aDone)),
      FThread([this] { FDone(WriteReportFile(FFileName, FCodePage.Encode(CsvReportText(FSnapshot)))); })
{
}

TReportWriteThread::~TReportWriteThread()
{
    FThread.join();
}
