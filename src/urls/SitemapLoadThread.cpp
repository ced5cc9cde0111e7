/*
 * Runs ReadSitemapSource on a std::thread started by the constructor, with a pacer and fetch local
 * to that thread, and calls FDone on that thread at the end.
 */
#include "urls/SitemapLoadThread.h"

#include "urls/SitemapFetch.h"

TSitemapLoadThread::TSitemapLoadThread(QString aSource, QString aUserAgent, int aDelayMs, TSitemapSink aSink,
                                       TDoneFn aDone)
    : FSource(std::move(aSource)), FUserAgent(std::move(aUserAgent)), FDelayMs(aDelayMs),
      FSink(std::move(aSink)), FDone(std::move(aDone)), FThread([this] { Run(); })
{
}

TSitemapLoadThread::~TSitemapLoadThread()
{
    // Setting FStop before the join ends the pacing wait, the transfer and the child loop early.
    FStop = true;
    FThread.join();
}

void TSitemapLoadThread::Run()
{
    TRequestPacer pacer(FDelayMs);
    TSitemapSink sink = FSink;
    const auto outer = FSink.Stopped;
    sink.Stopped = [this, outer] { return FStop || (outer && outer()); };
    QString error;
    const bool ok = ReadSitemapSource(FSource, PacedSitemapFetch(FUserAgent, pacer, &FStop), sink, error);
    FDone(ok, error, FStop);
}
