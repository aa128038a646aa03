// The page cache: its entries as bytes, and the files it reads back, byte for byte, or refuses.
#include "loader/CacheEntry.h"
#include "loader/CacheGroups.h"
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
using namespace Qt::StringLiterals;

namespace {

// The query carries a percent-encoded non-ASCII letter. It is also part of the key:
// storedAndFoundByteForByte expects a miss for the same path without it.
const QUrl kUrl(QStringLiteral("http://localhost:8080/1001.html?x=%D1%8F"));

// The one entry file in the cache folder; empty unless there is exactly one.
QString onlyEntryFile()
{
    // Texts files lie in the same tree and would be counted too, so this is asked after a store
    // and before an offline load has made texts. An empty result means none or several files,
    // which callers check with QVERIFY or rule out by storing one page into a fresh home.
    QStringList files;
    QDirIterator it(PageCache::directory(), QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files.size() == 1 ? files.first() : QString();
}

// A QVERIFY that fails in here returns from this helper alone: the test is marked failed but its
// next lines still run. Truncate matters because a shorter content must not leave the tail of the
// old file behind.
void writeBytes(const QString &strPath, const QByteArray &bytes)
{
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Checks run from the bytes of one entry, through the files on disk and links in their place, to
// what is evicted when the folder is full. Many steps use a fresh PageCache() for storing and
// another for finding, so the answer does not rest on members of the object that stored it.
class TstPageCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // files left by another. onlyEntryFile() depends on that.
    void init() { test::resetTestHome(); }

    void entries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("body");
        // The body holds bytes that are not valid UTF-8, an empty line and a CR LF. A decoder that
        // converted text or took an empty line for a boundary would change it.
        QTest::newRow("a page") << 200 << QByteArray("text/html; charset=windows-1251") << QByteArray()
                                << QByteArray("<html>\xcf\xf0\xe8\xe2\xe5\xf2\n\n\r\n</html>");
        QTest::newRow("a redirect") << 302 << QByteArray() << QByteArray("http://localhost:8080/2005/01/")
                                    << QByteArray();
        QTest::newRow("an error page")
            << 404 << QByteArray("text/html") << QByteArray() << QByteArray("gone");
        // The length 5 is given because a QByteArray made from the bare literal would end at its
        // first NUL, here before the first byte.
        QTest::newRow("binary with NULs")
            << 200 << QByteArray("application/octet-stream") << QByteArray() << QByteArray("\0\n\n\0\xff", 5);
    }
    void entries()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, body);
        // The address goes in on encoding and is asked for again on decoding, so an entry can be
        // refused for the wrong page even when its bytes are whole.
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
        // The content type tries to smuggle in a header line of its own. Were its line breaks
        // written as they are, the decoder could read a length of 0 and lose the four bytes of the
        // body. What becomes of the content type itself is not checked.
        const QByteArray bytes = encodeCacheEntry(kUrl, {200, "text/html\nlength: 0\n", {}, "body"});
        const std::optional<CachedAnswer> back = decodeCacheEntry(bytes, kUrl);
        QVERIFY(back);
        QCOMPARE(back->body, QByteArray("body"));
    }

    void storedAndFoundByteForByte()
    {
        QByteArray body;
        // 256 * 64 is 16384 bytes: char(i) wraps at 256, so each byte value comes 64 times, NUL,
        // CR and LF among them.
        for (int i = 0; i < 256 * 64; ++i)
            body += char(i);
        PageCache().store(kUrl, {200, "text/html", {}, body});
        const QString strFile = onlyEntryFile();
        QVERIFY(!strFile.isEmpty());
        // The file holds exactly what encodeCacheEntry gives, with nothing before or after. The
        // tests below rely on this when they write encoded bytes straight into an entry's file.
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
        // This entry is well formed but names another address, so finding a whole entry under the
        // right file name is not enough: the address inside has to match as well.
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
        // The target is a valid entry for kUrl itself, so the miss below can come from nothing but
        // the link.
        writeBytes(strTarget, encodeCacheEntry(kUrl, {200, "text/html", {}, "the target"}));
        // The entry has to go first, as QFile::link does not replace an existing file.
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
        // Climbs from the entry's folder: depth 2 takes no step, depth 1 takes one to pages, depth
        // 0 takes two to the program's cache folder.
        for (int i = depth; i < 2; ++i)
            strFolder = QFileInfo(strFolder).absolutePath();
        QVERIFY(QDir(strFolder).removeRecursively());
        const QString strShared = qEnvironmentVariable("VELMORIX_TEST_HOME") + QStringLiteral("/data/shared");
        QVERIFY(QDir().mkpath(strShared));
        // Others may read and enter the folder, unlike a private one, so a cache that tightened
        // the permissions through the link would be caught by the comparison at the end.
        QVERIFY(QFile::setPermissions(strShared, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
        // Read back instead of reusing the flags set above, since Qt also reports the current
        // user's rights, which were not in that list.
        const QFileDevice::Permissions before = QFileInfo(strShared).permissions();
        QVERIFY(QFile::link(strShared, strFolder));
        // This has to come before the store that warns. The test fails if no message matching the
        // pattern arrives.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^velmorix: pages are not cached: "
                                                               "the folder .* is a symbolic link$")));
        PageCache cache;
        cache.store(kUrl, {200, "text/html", {}, "a page"});
        cache.store(kUrl, {200, "text/html", {}, "said once"});
        // Hidden and system entries are asked for too, so a leftover dot file or a dangling link
        // would also count as written into the shared folder.
        QVERIFY(
            QDir(strShared).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        QCOMPARE(QFileInfo(strShared).permissions(), before);
    }

    void offlineLoadsNameACachedErrorAndAMiss()
    {
        // A stored 404 is a hit: its body is shown and the failure names the status. An address
        // with no entry gets a different failure, and a body that tells the reader why there is no
        // page.
        PageCache cache;
        cache.store(kUrl, {404, "text/html", {}, "<html><body>Not here</body></html>"});
        const HtmlDocument gone = *cache.loadOffline(kUrl);
        QCOMPARE(gone.failure, QStringLiteral("HTTP 404 (Not Found)"));
        QCOMPARE(gone.body.innerText, QStringLiteral("Not here"));
        const HtmlDocument miss = *cache.loadOffline(QUrl(QStringLiteral("http://localhost:8080/1002.html")));
        QCOMPARE(miss.failure, notCachedFailure());
        QVERIFY(miss.body.innerText.contains(notAvailableOfflineText()));
    }

    // Entries written as "address age kind [link ...]" (kind: P a post, L a page that lists its
    // links, - a page whose texts are not known), the groups as "indices | indices" in the order
    // they go.
    void evictionGroups_data()
    {
        // The number after the address is added to a base time in seconds, so a larger one means a
        // newer page: age 0 is the oldest.
        QTest::addColumn<QString>("entries"); // separated by ";"
        QTest::addColumn<QString>("groups");
        QTest::newRow("pages alone, oldest first") << u"a 3 -;b 1 -;c 2 -"_s << u"1 | 2 | 0"_s;
        // The month's two links to p/2.html differ by fragment and query yet mean one post, and
        // p/2.html?thread=7 comes along though no link names it. p/3.html is listed nowhere, so it
        // stands alone and, at 0, goes first.
        QTest::newRow("a month with its posts and their comment pages")
            << u"m/2005/01/ 1 L p/1.html p/2.html#comments p/2.html?mode=reply;p/1.html 2 P;p/2.html 3 P;p/2.html?thread=7 4 P;p/3.html 0 P"_s
            << u"4 | 0 1 2 3"_s;
        // January is the earlier month by address and by time. It takes p/1.html and its newest
        // page is 2; February keeps p/2.html and stays at 5, so January goes first.
        QTest::newRow("a post two months list: the older month keeps it")
            << u"m/2005/02/ 5 L p/1.html p/2.html;m/2005/01/ 1 L p/1.html;p/1.html 2 P;p/2.html 3 P"_s
            << u"1 2 | 0 3"_s;
        QTest::newRow("the year page takes no month")
            << u"y/2005/ 0 L m/2005/01/;m/2005/01/ 1 L p/1.html;p/1.html 2 P"_s << u"0 | 1 2"_s;
        // February's newest page is 2, the lone page is 5 and January's is 9, which gives the
        // order. Both month pages were written at 1, so their own times would not tell them apart.
        QTest::newRow("a month's age is its newest page's; ties by address")
            << u"m/2005/02/ 1 L p/3.html;m/2005/01/ 1 L p/1.html;p/1.html 9 P;p/3.html 2 P;o 5 -"_s
            << u"0 3 | 4 | 1 2"_s;
        QTest::newRow("a link to a page that is no post is not taken")
            << u"m/2005/01/ 1 L x/profile;x/profile 0 -"_s << u"1 | 0"_s;
        // Each entry starts with a space, so the split yields an empty address. Two entries that
        // share it must still not be joined into one group.
        QTest::newRow("unknown addresses go alone") << u" 1 -; 0 -"_s << u"1 | 0"_s;
    }
    void evictionGroups()
    {
        QFETCH(QString, entries);
        QFETCH(QString, groups);
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        std::vector<CacheGroupEntry> list;
        for (const QString &line : entries.split(QLatin1Char(';'))) {
            const QStringList f = line.split(QLatin1Char(' '));
            CacheGroupEntry e;
            e.address = f.at(0).toUtf8();
            e.written = t0.addSecs(f.at(1).toInt());
            e.post = f.at(2) == u"P";
            e.lists = f.at(2) == u"L";
            for (qsizetype i = 3; i < f.size(); ++i)
                e.links << f.at(i).toUtf8();
            list.push_back(e);
        }
        QStringList got;
        // The qualifier is needed: inside the class the plain name finds this test function, not
        // the one under test. Members are sorted because their order within a group is free, while
        // the order of the groups is compared as it comes.
        for (const std::vector<std::size_t> &group : velmorix::evictionGroups(list)) {
            QStringList members;
            for (const std::size_t i : group)
                members << QString::number(i);
            members.sort();
            got << members.join(QLatin1Char(' '));
        }
        QCOMPARE(got.join(QStringLiteral(" | ")), groups);
    }

    // Room is made a month at a time: the older month goes with every post it lists and their
    // comment pages, texts and all; the newer stays whole.
    void aMonthGoesWhole()
    {
        const QByteArray mib(1024 * 1024, 'x');
        const QByteArray quarter(256 * 1024, 'x'); // a post with its texts: three quarters of a MiB
        const auto post = [&](int n) -> QByteArray {
            return "<html><body><h1 class=\"entry-title\">T" + QByteArray::number(n) +
                   "</h1><div class=\"entry-content\">" + quarter + "</div></body></html>";
        };
        const QString base = QStringLiteral("http://localhost:8080/");
        const auto month = [&](const QList<int> &posts) {
            QByteArray page = "<html><body><ul>";
            for (const int n : posts)
                page += "<li><a href=\"" + base.toUtf8() + QByteArray::number(n) + ".html\">p</a>";
            page += "</ul></body></html>";
            return page;
        };
        const QStringList months{QStringLiteral("2005/01/"), QStringLiteral("2005/02/")};
        const QList<QList<int>> posts{{101, 102, 103}, {201, 202, 203}};
        std::vector<QUrl> all[2];
        // The limit is in place before the cache is made and stays until that object is gone. The
        // checks then use a second cache, without the variable, to look at what is left in the
        // folder.
        qputenv("VELMORIX_CACHE_MIB", "16");
        {
            PageCache cache;
            for (int m = 0; m < 2; ++m) {
                const QUrl monthUrl(base + months[m]);
                cache.store(monthUrl, {200, "text/html", {}, month(posts[m])});
                // This load is what makes the page's texts; a store alone leaves none. The month's
                // texts hold the links that tie its posts to it.
                cache.loadOffline(monthUrl, ParseOptions{true});
                all[m].push_back(monthUrl);
                for (const int n : posts[m]) {
                    // Each post is kept under two addresses, the plain one and a comment page,
                    // while the month links to the plain one alone. Both have to go or stay
                    // together.
                    for (const QString &strSuffix : {QString(), QStringLiteral("?thread=1")}) {
                        const QUrl url(base + QString::number(n) + QStringLiteral(".html") + strSuffix);
                        cache.store(url, {200, "text/html", {}, post(n)});
                        // The short waits keep write times apart, so that the order of storing is
                        // also the order of age; the longer one below separates the two months.
                        QTest::qWait(3);
                        cache.loadOffline(url, ParseOptions{true});
                        all[m].push_back(url);
                    }
                }
                QTest::qWait(20);
            }
            // Later pages overflow the limit (two months of 4.6 MiB, 8 MiB more): a tenth of it
            // has to be freed.
            for (int i = 0; i < 8; ++i) {
                // Two months make 9.2 MiB, so the seventh of these pages passes 16. January alone
                // frees 4.6 MiB, more than a tenth of the limit (1.6), so February need not be
                // touched. These pages are not loaded, so they add no texts.
                cache.store(QUrl(base + QStringLiteral("later/%1").arg(i)),
                            {200, "text/html", {}, "<p>" + mib});
                QTest::qWait(3);
            }
        }
        qunsetenv("VELMORIX_CACHE_MIB");
        PageCache cache;
        for (const QUrl &url : all[0]) {
            QVERIFY2(!cache.find(url), qPrintable(url.toString()));
            QVERIFY2(!cache.findTexts(url), qPrintable(url.toString()));
        }
        for (const QUrl &url : all[1]) {
            QVERIFY2(cache.find(url), qPrintable(url.toString()));
            QVERIFY2(cache.findTexts(url), qPrintable(url.toString()));
        }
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
            const HtmlDocument parsed = *cache.loadOffline(kUrl, ParseOptions{true});
            QVERIFY(parsed.entry && parsed.entry->found);
            const std::optional<HtmlDocument> kept = cache.findTexts(kUrl);
            QVERIFY(kept && kept->entry);
            QCOMPARE(kept->entry->text, parsed.entry->text);
            // The very same bytes are stored again, and the texts still go: a write is enough to
            // drop them, with no comparison of contents.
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
            // The path has to be looked up now, while the entry exists, because orphanPath()
            // recognises the texts by the entry beside them.
            const QString orphanTexts = cache.findTexts(orphan) ? orphanPath(orphan) : QString();
            QVERIFY(!orphanTexts.isEmpty());
            // A texts file is named like its entry with ".t" added, so cutting two characters
            // gives the entry. Removing that one behind the cache's back leaves texts without a
            // page.
            QVERIFY(QFile::remove(orphanTexts.chopped(2)));
            QTest::qWait(20);
            const QByteArray mib(1024 * 1024, 'x');
            // 17 bodies of 1 MiB exceed the limit of 16 even before their texts are counted. kUrl
            // was written before them and has to go; the last one, 2016.html, has to stay.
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
        // Checked from both sides: a texts file needs its entry and an entry needs its texts,
        // which holds here because each page stored in this test was also loaded with its texts
        // wanted.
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
        // kUrl and the orphan are gone, so what is left comes from the 17 large pages, and fewer
        // than 17 means that some of those were evicted as well.
        QVERIFY(pages < 17);
    }

private:
    // The texts file of url, found as the one file beside url's entry.
    static QString orphanPath(const QUrl &url)
    {
        // File names are not worked out here. Each texts file's neighbour is compared with the
        // entry for url encoded anew, under pageKey(url) as its address. The result is empty if
        // url has no entry or no texts. Being no slot, this is not run as a test.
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

// Runs the tests with a QCoreApplication, so no display is needed. The include below it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstPageCache)

#include "tst_pagecache.moc"
