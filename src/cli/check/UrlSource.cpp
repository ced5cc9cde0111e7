/*
 * Tells a sitemap from a plain URL list and imports either one through TUrlImporter; a web address
 * always takes the sitemap path without any local file being read.
 */
#include "cli/check/UrlSource.h"

#include "engine/PageWorker.h"
#include "urls/Gunzip.h"
#include "urls/UrlImport.h"

#include <QFile>

bool LooksLikeSitemap(const QByteArray& aHead)
{
    if (IsGzip(aHead))
        return true;
    // Skips a UTF-8 byte-order mark and then leading blanks; an empty head gives false, so the
    // source is imported as a text file.
    int pos = aHead.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < aHead.size() && (aHead[pos] == ' ' || aHead[pos] == '\t' || aHead[pos] == '\r' ||
                                  aHead[pos] == '\n'))
        ++pos;
    return pos < aHead.size() && aHead[pos] == '<';
}

bool ImportUrlSource(TUrlImporter& aImporter, IDialogs& aDialogs, const QString& aSource,
                     const TCodePage& aCodePage, const TSitemapFetch& aFetch)
{
    if (IsWebAddress(aSource))
        return ImportSitemapSource(aImporter, aDialogs, aSource, aFetch);
    QFile file(aSource);
    QByteArray head;
    // Only the first 4096 bytes are sniffed; when the file cannot be opened, head stays empty and
    // the text import is tried.
    if (file.open(QIODevice::ReadOnly))
        head = file.read(4096);
    file.close();
    return LooksLikeSitemap(head) ? ImportSitemapSource(aImporter, aDialogs, aSource, aFetch)
                                  : aImporter.ImportTextFile(aSource, aCodePage);
}

TSitemapFetch CheckSitemapFetch(const QString& aUserAgent, TRequestPacer& aPacer)
{
    return PacedSitemapFetch(aUserAgent.isEmpty() ? TPageWorker::DefaultUserAgent() : aUserAgent, aPacer);
}
