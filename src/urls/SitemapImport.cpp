/*
 * Loads a sitemap source (a local file or a web address), inflates gzip, parses it, and walks a
 * sitemap index one child at a time, handing each URL set to a sink. A failing top source returns
 * false before the sink sees anything. A failing child is reported through Skipped, and the walk
 * goes on. ImportSitemapSource binds the sink to a TUrlImporter and the dialogs, and starts the
 * import only once something arrives.
 */
#include "urls/SitemapImport.h"

#include "core/Dialogs.h"
#include "core/Translate.h"
#include "urls/Gunzip.h"
#include "urls/SitemapReader.h"
#include "urls/UrlImport.h"

#include <QFile>

namespace {

TSitemapBytes ReadLocal(const QString& aFileName)
{
    TSitemapBytes read;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        read.Error = file.errorString();
        return read;
    }
    // Reading one byte over the cap tells a file of exactly MaxSitemapBytes from a larger one.
    read.Bytes = file.read(MaxSitemapBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        read.Error = file.errorString();
        return read;
    }
    if (read.Bytes.size() > MaxSitemapBytes) {
        read.Bytes.clear();
        read.Error = QStringLiteral("the file is larger than %1 MiB").arg(MaxSitemapBytes / (1024 * 1024));
        return read;
    }
    read.Ok = true;
    return read;
}

// The sitemap's content, fetched or read and decompressed; false with aError.
bool LoadSitemap(const QString& aSource, const TSitemapFetch& aFetch, TSitemapContent& aContent, QString& aError)
{
    // Web addresses go through the caller's fetch; anything else is taken as a local file name.
    TSitemapBytes loaded = IsWebAddress(aSource) ? aFetch(aSource) : ReadLocal(aSource);
    if (!loaded.Ok) {
        aError = loaded.Error;
        return false;
    }
    // A gzip body is inflated under the same cap, so the limit holds after decompression.
    if (IsGzip(loaded.Bytes)) {
        QByteArray inflated;
        if (!Gunzip(loaded.Bytes, MaxSitemapBytes, inflated, aError))
            return false;
        loaded.Bytes = std::move(inflated);
    }
    aContent = ReadSitemap(loaded.Bytes);
    loaded.Bytes.clear();
    if (aContent.status == TSitemapContent::ParseError) {
        aError = Tr("Ошибка при разборе файла: ") + aContent.errorMessage;
        return false;
    }
    if (aContent.status == TSitemapContent::NoUrlset) {
        aError = Tr("Файл данных имеет неприемлимый формат (нет тега \"urlset\")");
        return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const QString& aSource)
{
    return aSource.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || aSource.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool ReadSitemapSource(const QString& aSource, const TSitemapFetch& aFetch, const TSitemapSink& aSink,
                       QString& aError)
{
    TSitemapContent top;
    if (!LoadSitemap(aSource, aFetch, top, aError))
        return false;
    // A plain URL set is handed over as the single piece 1 of 1.
    if (top.status == TSitemapContent::Ok) {
        aSink.Piece(top.candidates, 1, 1);
        return true;
    }
    // In an index the candidates are child addresses; for example, three children give Piece calls
    // with aDone 1, 2, 3 and aTotal 3.
    const QStringList children = std::move(top.candidates);
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (aSink.Stopped && aSink.Stopped())
            break;
        const QString& child = children.at(i);
        TSitemapContent content;
        QString error;
        // A child that is not an http(s) address is never opened as a local file; it is reported
        // as skipped.
        if (!IsWebAddress(child)) {
            error = QStringLiteral("not an http(s) address");
        } else if (LoadSitemap(child, aFetch, content, error)) {
            // Nested indexes are not followed, so the walk is at most one level deep.
            if (content.status == TSitemapContent::Index)
                error = QStringLiteral("a sitemap index inside a sitemap index is not followed");
            else if (!aSink.Piece(content.candidates, int(i + 1), int(children.size())))
                break;  // the limit stopped the import
            else
                continue;
        }
        if (aSink.Stopped && aSink.Stopped())
            break;  // a stopped transfer says nothing about the child
        // Reached only when the child failed, since a successful piece either continues or breaks
        // above.
        aSink.Skipped(child, error);
    }
    return true;
}

QString SitemapUnreadableText(const QString& aSource, const QString& aError)
{
    return FormatText(Tr("Не удалось прочитать карту сайта %s: %s"), {aSource, aError});
}

QString SitemapSkippedText(const QString& aChild, const QString& aError)
{
    return FormatText(Tr("Карта сайта %s пропущена: %s"), {aChild, aError});
}

bool ImportSitemapSource(TUrlImporter& aImporter, IDialogs& aDialogs, const QString& aSource,
                         const TSitemapFetch& aFetch)
{
    // The list is prepared once the source has proved to be a sitemap.
    bool begun = false;
    // begin calls BeginPieces at most once: on the first piece or skip, or at the end.
    const auto begin = [&] {
        if (!begun)
            aImporter.BeginPieces();
        begun = true;
    };
    TSitemapSink sink;
    sink.Piece = [&](const QStringList& aCandidates, int, int) {
        begin();
        return aImporter.AddPiece(aCandidates);
    };
    sink.Skipped = [&](const QString& aChild, const QString& aError) {
        begin();
        aDialogs.ShowWarning(SitemapSkippedText(aChild, aError));
    };
    QString error;
    if (!ReadSitemapSource(aSource, aFetch, sink, error)) {
        aDialogs.ShowWarning(SitemapUnreadableText(aSource, error));
        return false;
    }
    // Ensures BeginPieces precedes EndPieces even when no piece or skip arrived, as for an index
    // with no children.
    begin();
    aImporter.EndPieces();
    return true;
}
