#pragma once
// A sitemap as users have it: a local file or an http(s) address, plain or
// gzip-compressed, a URL set or a sitemap index whose child sitemaps are
// fetched and imported in order. The fetching itself is given by the caller
// (it sets the User-Agent, the pacing and the transfer limits).

#include <QByteArray>
#include <QString>
#include <functional>

class IDialogs;
class TUrlImporter;

// The largest sitemap read, after decompression.
constexpr qint64 MaxSitemapBytes = qint64(64) * 1024 * 1024;

struct TSitemapBytes {
    bool Ok = false;
    QByteArray Bytes;
    QString Error;  // why Ok is false: "HTTP status 404", a transfer error
};
using TSitemapFetch = std::function<TSitemapBytes(const QString& aURL)>;

bool IsWebAddress(const QString& aSource);  // starts with http:// or https://

// What reading a sitemap source hands over, on the thread that reads it.
struct TSitemapSink {
    // The candidates of one URL set: the source's own, or child aDone (from 1)
    // of aTotal of an index. False: read no further (the limit is reached).
    std::function<bool(const QStringList& aCandidates, int aDone, int aTotal)> Piece;
    // A child of an index that could not be read, and why.
    std::function<void(const QString& aChild, const QString& aError)> Skipped;
    // Asked before each child: true ends the reading (the user stopped it).
    std::function<bool()> Stopped;
};

// Reads the sitemap at aSource (a file or an address, plain or gzip, a URL set
// or an index whose children are read in order, one in memory at a time).
// False with aError when the source itself cannot be read or is not a sitemap;
// nothing has been handed over then.
bool ReadSitemapSource(const QString& aSource, const TSitemapFetch& aFetch, const TSitemapSink& aSink,
                       QString& aError);

// The warning texts of a source that cannot be read and of a skipped child.
QString SitemapUnreadableText(const QString& aSource, const QString& aError);
QString SitemapSkippedText(const QString& aChild, const QString& aError);

// Imports the sitemap at aSource, on this thread. False (the view has said why) when the source
// itself cannot be read or is not a sitemap; a child of an index that fails is
// named in a warning and the others are imported.
bool ImportSitemapSource(TUrlImporter& aImporter, IDialogs& aDialogs, const QString& aSource,
                         const TSitemapFetch& aFetch);
