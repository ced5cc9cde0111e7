/*
 * Tests importing URLs from sitemaps and the bounded gunzip helper. Sitemaps come either through a
 * stubbed fetch callback or from local files. Each test builds XML with UrlSet and Index, puts
 * response bodies in the fixture's served map and passes Fetch() to ImportSitemapSource. Fetch()
 * records every requested address in fetched. The outcome is read back from the task list through
 * URLs(), from the warning and information texts of the recording dialogs, and from the view's
 * log.
 */
#include "GzipBytes.h"
#include "UrlListFixtures.h"
#include "RecordingDialogs.h"
#include "urls/Gunzip.h"
#include "results/ResultsTable.h"
#include "urls/SitemapImport.h"
#include "urls/UrlImport.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a namespaced urlset document with one url/loc element per address. Addresses are inserted
// as they are, without XML escaping.
QByteArray UrlSet(const QStringList& aUrls)
{
    QByteArray xml = "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (const QString& url : aUrls)
        xml += "<url><loc>" + url.toUtf8() + "</loc></url>";
    return xml + "</urlset>";
}

// Builds a sitemap index without an XML declaration, naming the child sitemaps in loc elements in
// the given order.
QByteArray Index(const QStringList& aSitemaps)
{
    QByteArray xml = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (const QString& url : aSitemaps)
        xml += "<sitemap><loc>" + url.toUtf8() + "</loc></sitemap>";
    return xml + "</sitemapindex>";
}

// The table and the importer are initialised from the members declared above them, so the
// declaration order of these fields matters.
struct SitemapImport : ::testing::Test {
    QTemporaryDir dir;
    TURLTaskInfoList list;
    TResultsTable table{list};
    RecordingListView view;
    TRecordingDialogs dialogs;
    TUrlImporter importer{list, table, view, dialogs};
    QMap<QString, QByteArray> served;  // address -> body; others fail with "HTTP status 404"
    QStringList fetched;

    // The callback captures this, so it must not outlive the fixture. An address in served yields
    // a successful result carrying its body; any other address yields only an error text.
    TSitemapFetch Fetch()
    {
        return [this](const QString& aURL) {
            fetched << aURL;
            TSitemapBytes bytes;
            if (served.contains(aURL))
                bytes = TSitemapBytes{true, served.value(aURL), QString()};
            else
                bytes.Error = "HTTP status 404";
            return bytes;
        };
    }
    QStringList Warnings() const { return dialogs.Texts(TRecordingDialogs::TKind::Warning); }
    QStringList URLs() const
    {
        QStringList urls;
        for (int i = 0; i < list.Count(); ++i)
            urls << list.At(i)->URL;
        return urls;
    }
};

}  // namespace

// An index's children are fetched in order, a gzip child is inflated, a failing
// child is named while the others are imported, duplicates across children fold.
TEST_F(SitemapImport, IndexChildrenInOrder_GzipRead_FailingChildNamed)
{
    // The index lists four children: a plain one, one missing from served, a gzip one and an ftp
    // one.
    served["http://s/index.xml"] = Index({"http://s/a.xml", "http://s/missing.xml", "http://s/b.xml.gz", "ftp://s/c.xml"});
    served["http://s/a.xml"] = UrlSet({"http://s/1", "http://s/2"});
    served["http://s/b.xml.gz"] = GzipBytes(UrlSet({"http://s/2", "http://s/3"}));

    ASSERT_TRUE(ImportSitemapSource(importer, dialogs, "http://s/index.xml", Fetch()));

    EXPECT_EQ(URLs(), QStringList({"http://s/1", "http://s/2", "http://s/3"}));
    // Only the three http children are requested after the index; the ftp child never reaches the
    // fetch callback.
    EXPECT_EQ(fetched, QStringList({"http://s/index.xml", "http://s/a.xml", "http://s/missing.xml", "http://s/b.xml.gz"}));
    ASSERT_EQ(Warnings().size(), 2);
    EXPECT_TRUE(Warnings()[0].contains("http://s/missing.xml")) << Warnings()[0].toStdString();
    EXPECT_TRUE(Warnings()[0].contains("HTTP status 404"));
    EXPECT_TRUE(Warnings()[1].contains("ftp://s/c.xml"));
    EXPECT_EQ(view.log.size(), 1);  // one closing log line for the whole import
}

TEST_F(SitemapImport, LocalIndexAndLocalGzipFile)
{
    const QString indexPath = dir.filePath("sitemap.xml");
    QFile index(indexPath);
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(Index({"http://s/a.xml"}));
    index.close();
    served["http://s/a.xml"] = UrlSet({"http://s/1"});
    // The index is read from disk, but its child is still requested through the fetch callback.
    ASSERT_TRUE(ImportSitemapSource(importer, dialogs, indexPath, Fetch()));
    EXPECT_EQ(URLs(), QStringList({"http://s/1"}));

    const QString gzPath = dir.filePath("sitemap.xml.gz");
    QFile gz(gzPath);
    ASSERT_TRUE(gz.open(QIODevice::WriteOnly));
    gz.write(GzipBytes(UrlSet({"http://s/9"})));
    gz.close();
    ASSERT_TRUE(ImportSitemapSource(importer, dialogs, gzPath, Fetch()));
    // Only the gzip file's address remains, so the second import replaced the list left by the
    // first.
    EXPECT_EQ(URLs(), QStringList({"http://s/9"}));
}

// Children after the 5 000th URL are not fetched.
TEST_F(SitemapImport, LimitStopsFetchingFurtherChildren)
{
    QStringList many;
    // 5001 addresses in the first child, one more than the limit allows.
    for (int i = 0; i < 5001; ++i)
        many << QStringLiteral("http://s/p%1").arg(i);
    served["http://s/index.xml"] = Index({"http://s/a.xml", "http://s/b.xml"});
    served["http://s/a.xml"] = UrlSet(many);
    served["http://s/b.xml"] = UrlSet({"http://s/late"});
    ASSERT_TRUE(ImportSitemapSource(importer, dialogs, "http://s/index.xml", Fetch()));
    // The list stops at MaxURLCount.
    EXPECT_EQ(list.Count(), MaxURLCount);
    // Only the index and a.xml were requested, so b.xml was never fetched once the limit was
    // reached.
    EXPECT_EQ(fetched.size(), 2);
    // The limit is announced once, as an information message.
    EXPECT_EQ(dialogs.Texts(TRecordingDialogs::TKind::Information).size(), 1);
}

TEST_F(SitemapImport, RefusedSources)
{
    // The refused sources are truncated XML, a well-formed document without urlset, and, below, an
    // address missing from served and a gzip stream cut to its first 20 bytes.
    served["http://s/bad.xml"] = "<urlset><url>";
    served["http://s/other.xml"] = "<feed/>";
    served["http://s/bad.gz"] = GzipBytes(UrlSet({"http://s/1"})).left(20);
    // Dialogs are cleared on each pass, so every source must produce exactly one warning that
    // names it.
    for (const char* source : {"http://s/none.xml", "http://s/bad.xml", "http://s/other.xml", "http://s/bad.gz"}) {
        dialogs.Clear();
        EXPECT_FALSE(ImportSitemapSource(importer, dialogs, source, Fetch())) << source;
        ASSERT_EQ(Warnings().size(), 1) << source;
        EXPECT_TRUE(Warnings()[0].contains(source)) << Warnings()[0].toStdString();
    }
}

TEST(Gunzip, BoundedAndDamagedData)
{
    // 1 MiB of 'x' inflates within a 2 MiB limit (2 << 20), but not within 1000 bytes.
    const QByteArray big(1 << 20, 'x');
    QByteArray out;
    QString error;
    ASSERT_TRUE(Gunzip(GzipBytes(big), 2 << 20, out, error));
    EXPECT_EQ(out, big);
    EXPECT_FALSE(Gunzip(GzipBytes(big), 1000, out, error));  // a small file that expands too far
    // A failed inflate leaves out empty rather than partly filled.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(Gunzip(QByteArray("\x1f\x8b garbage"), 1000, out, error));
    // Two concatenated gzip members inflate to their joined contents.
    EXPECT_TRUE(Gunzip(GzipBytes("ab") + GzipBytes("cd"), 1000, out, error));
    EXPECT_EQ(out, "abcd");
}
