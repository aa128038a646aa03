// The page cache: its entries as bytes, and the files it reads back, byte for byte, or refuses.
#include "loader/CacheEntry.h"
#include "loader/LoadRules.h"
#include "loader/PageCache.h"
#include "tests/fixture/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace velmorix;

namespace {

const QUrl kUrl(QStringLiteral("http://localhost:8080/1001.html?x=%D1%8F"));

// The one entry file in the cache folder; empty unless there is exactly one.
QString onlyEntryFile()
{
    QStringList files;
    QDirIterator it(PageCache::directory(), QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files.size() == 1 ? files.first() : QString();
}

void writeBytes(const QString &strPath, const QByteArray &bytes)
{
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TstPageCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { test::resetTestHome(); }

    void entries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a page") << 200 << QByteArray("text/html; charset=windows-1251") << QByteArray()
                                << QByteArray("<html>\xcf\xf0\xe8\xe2\xe5\xf2\n\n\r\n</html>");
        QTest::newRow("a redirect") << 302 << QByteArray() << QByteArray("http://localhost:8080/2005/01/")
                                    << QByteArray();
        QTest::newRow("an error page")
            << 404 << QByteArray("text/html") << QByteArray() << QByteArray("gone");
        QTest::newRow("binary with NULs")
            << 200 << QByteArray("application/octet-stream") << QByteArray() << QByteArray("\0\n\n\0\xff", 5);
    }
    void entries()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, body);
        const QByteArray bytes = encodeCacheEntry(kUrl, {status, contentType, location, body});
        const std::optional<CachedAnswer> back = decodeCacheEntry(bytes, kUrl);
        QVERIFY(back);
        QCOMPARE(back->status, status);
        QCOMPARE(back->contentType, contentType);
        QCOMPARE(back->location, location);
        QCOMPARE(back->body, body);
        // Another address, a cut file, a grown file, a foreign file: none of them is this entry.
        QVERIFY(!decodeCacheEntry(bytes, QUrl(QStringLiteral("http://localhost:8080/1002.html"))));
        QVERIFY(!decodeCacheEntry(bytes.chopped(1), kUrl));
        QVERIFY(!decodeCacheEntry(bytes + 'x', kUrl));
        QVERIFY(!decodeCacheEntry(bytes.mid(1), kUrl));
        QVERIFY(!decodeCacheEntry(QByteArray(), kUrl));
    }

    void lineBreaksInAFieldStayInTheirLine()
    {
        const QByteArray bytes = encodeCacheEntry(kUrl, {200, "text/html\nlength: 0\n", {}, "body"});
        const std::optional<CachedAnswer> back = decodeCacheEntry(bytes, kUrl);
        QVERIFY(back);
        QCOMPARE(back->body, QByteArray("body"));
    }

    void storedAndFoundByteForByte()
    {
        QByteArray body;
        for (int i = 0; i < 256 * 64; ++i)
            body += char(i);
        PageCache().store(kUrl, {200, "text/html", {}, body});
        const QString strFile = onlyEntryFile();
        QVERIFY(!strFile.isEmpty());
        QCOMPARE(test::readFile(strFile), encodeCacheEntry(kUrl, {200, "text/html", {}, body}));
        const std::optional<CachedAnswer> found = PageCache().find(kUrl);
        QVERIFY(found);
        QCOMPARE(found->body, body);
        // The fragment is no part of the page.
        QVERIFY(PageCache().find(QUrl(kUrl.toString() + QStringLiteral("#c1"))));
        QVERIFY(!PageCache().find(QUrl(QStringLiteral("http://localhost:8080/1001.html"))));
    }

    void badFilesAreNotFound()
    {
        PageCache().store(kUrl, {200, "text/html", {}, "a page"});
        const QString strFile = onlyEntryFile();
        QVERIFY(!strFile.isEmpty());
        writeBytes(strFile, encodeCacheEntry(kUrl, {200, "text/html", {}, "a page"}).chopped(2));
        QVERIFY(!PageCache().find(kUrl));
        writeBytes(strFile, encodeCacheEntry(QUrl(QStringLiteral("http://elsewhere/")), {200, {}, {}, "x"}));
        QVERIFY(!PageCache().find(kUrl));
        QVERIFY(QFile::remove(strFile));
        QVERIFY(!PageCache().find(kUrl));
    }

    // A link by an entry's name is not read, and writing the entry replaces the link, not its target.
    void linksAreNeitherReadNorWrittenThrough()
    {
        PageCache().store(kUrl, {200, "text/html", {}, "a page"});
        const QString strFile = onlyEntryFile();
        const QString strTarget = qEnvironmentVariable("VELMORIX_TEST_HOME") + QStringLiteral("/data/target");
        writeBytes(strTarget, encodeCacheEntry(kUrl, {200, "text/html", {}, "the target"}));
        QVERIFY(QFile::remove(strFile));
        QVERIFY(QFile::link(strTarget, strFile));
        QVERIFY(!PageCache().find(kUrl));
        PageCache().store(kUrl, {200, "text/html", {}, "new page"});
        QVERIFY(!QFileInfo(strFile).isSymLink());
        QCOMPARE(PageCache().find(kUrl)->body, QByteArray("new page"));
        QCOMPARE(test::readFile(strTarget), encodeCacheEntry(kUrl, {200, "text/html", {}, "the target"}));
    }

    // A folder of the cache that is a link (to a shared folder, say) is neither written into nor
    // made private: the page is not kept, and one line says why.
    void folderLinksAreRefused_data()
    {
        QTest::addColumn<int>("depth"); // 0: the program's cache folder, 1: pages, 2: an entry's folder
        QTest::newRow("velmorix") << 0;
        QTest::newRow("pages") << 1;
        QTest::newRow("entry folder") << 2;
    }
    void folderLinksAreRefused()
    {
        QFETCH(int, depth);
        PageCache().store(kUrl, {200, "text/html", {}, "a page"});
        QString strFolder = QFileInfo(onlyEntryFile()).absolutePath();
        for (int i = depth; i < 2; ++i)
            strFolder = QFileInfo(strFolder).absolutePath();
        QVERIFY(QDir(strFolder).removeRecursively());
        const QString strShared = qEnvironmentVariable("VELMORIX_TEST_HOME") + QStringLiteral("/data/shared");
        QVERIFY(QDir().mkpath(strShared));
        QVERIFY(QFile::setPermissions(strShared, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
        const QFileDevice::Permissions before = QFileInfo(strShared).permissions();
        QVERIFY(QFile::link(strShared, strFolder));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^velmorix: pages are not cached: "
                                                               "the folder .* is a symbolic link$")));
        PageCache cache;
        cache.store(kUrl, {200, "text/html", {}, "a page"});
        cache.store(kUrl, {200, "text/html", {}, "said once"});
        QVERIFY(
            QDir(strShared).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        QCOMPARE(QFileInfo(strShared).permissions(), before);
    }

    void offlineLoadsNameACachedErrorAndAMiss()
    {
        PageCache cache;
        cache.store(kUrl, {404, "text/html", {}, "<html><body>Not here</body></html>"});
        const HtmlDocument gone = cache.loadOffline(kUrl);
        QCOMPARE(gone.failure, QStringLiteral("HTTP 404 (Not Found)"));
        QCOMPARE(gone.body.innerText, QStringLiteral("Not here"));
        const HtmlDocument miss = cache.loadOffline(QUrl(QStringLiteral("http://localhost:8080/1002.html")));
        QCOMPARE(miss.failure, notCachedFailure());
        QVERIFY(miss.body.innerText.contains(notAvailableOfflineText()));
    }

    // A page's texts: made by an offline load that finds the entry, gone when the page is written
    // again, and counted and evicted with their page.
    void textsGoWithTheirPage()
    {
        const QByteArray post = "<html><body><h1 class=\"entry-title\">T</h1>"
                                "<div class=\"entry-content\">the words</div></body></html>";
        {
            PageCache cache;
            cache.store(kUrl, {200, "text/html", {}, post});
            QVERIFY(!cache.findTexts(kUrl));
            const HtmlDocument parsed = cache.loadOffline(kUrl, ParseOptions{true});
            QVERIFY(parsed.entry && parsed.entry->found);
            const std::optional<HtmlDocument> kept = cache.findTexts(kUrl);
            QVERIFY(kept && kept->entry);
            QCOMPARE(kept->entry->text, parsed.entry->text);
            cache.store(kUrl, {200, "text/html", {}, post});
            QVERIFY(!cache.findTexts(kUrl));
            cache.loadOffline(kUrl, ParseOptions{true});
            QVERIFY(cache.findTexts(kUrl));
        }
        // The oldest page goes with its texts once the folder outgrows its limit; texts whose
        // page has gone go first.
        qputenv("VELMORIX_CACHE_MIB", "16");
        const QUrl orphan(QStringLiteral("http://localhost:8080/orphan.html"));
        {
            PageCache cache;
            cache.store(orphan, {200, "text/html", {}, post});
            cache.loadOffline(orphan, ParseOptions{true});
            const QString orphanTexts = cache.findTexts(orphan) ? orphanPath(orphan) : QString();
            QVERIFY(!orphanTexts.isEmpty());
            QVERIFY(QFile::remove(orphanTexts.chopped(2)));
            QTest::qWait(20);
            const QByteArray mib(1024 * 1024, 'x');
            for (int i = 0; i < 17; ++i) {
                const QUrl url(QStringLiteral("http://localhost:8080/%1.html").arg(2000 + i));
                cache.store(url, {200, "text/html", {}, "<p>" + mib});
                cache.loadOffline(url, ParseOptions{true});
                QTest::qWait(5);
            }
            QVERIFY(!QFile::exists(orphanTexts));
        }
        qunsetenv("VELMORIX_CACHE_MIB");
        QVERIFY(!PageCache().find(kUrl));
        QVERIFY(!PageCache().findTexts(kUrl));
        const QUrl newest(QStringLiteral("http://localhost:8080/2016.html"));
        QVERIFY(PageCache().find(newest));
        QVERIFY(PageCache().findTexts(newest));
        // Every page left has its texts, and every texts file its page.
        QDirIterator it(PageCache::directory(), QDir::Files, QDirIterator::Subdirectories);
        int pages = 0, texts = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QStringLiteral(".t"))) {
                ++texts;
                QVERIFY(QFile::exists(path.chopped(2)));
            } else {
                ++pages;
                QVERIFY(QFile::exists(path + QStringLiteral(".t")));
            }
        }
        QCOMPARE(texts, pages);
        QVERIFY(pages < 17);
    }

private:
    // The texts file of url, found as the one file beside url's entry.
    static QString orphanPath(const QUrl &url)
    {
        QDirIterator it(PageCache::directory(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QStringLiteral(".t")) && PageCache().find(url) &&
                test::readFile(path.chopped(2)) == encodeCacheEntry(pageKey(url), *PageCache().find(url)))
                return path;
        }
        return {};
    }
};

QTEST_GUILESS_MAIN(TstPageCache)

#include "tst_pagecache.moc"
