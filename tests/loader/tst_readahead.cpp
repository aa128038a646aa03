// The read-ahead of kept texts: each page's texts reach the walk once, in whatever order it asks,
// with its no-script comments page along, on real threads.
#include "loader/ReadAhead.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace velmorix;
using namespace Qt::StringLiterals;

namespace {

QUrl post(int n)
{
    return QUrl(u"https://quiet-harbor.example/%1.html"_s.arg(n));
}

// Texts that name their page; even posts have a no-script comments page, odd ones none; post 13
// has no texts. Each read writes 10 bytes and takes a moment of its own.
struct Pages {
    std::atomic<int> reads{0};
    ReadAhead::Read read()
    {
        return [this](const QUrl &url, qint64 *written) -> std::optional<HtmlDocument> {
            ++reads;
            thread_local std::mt19937 random(std::random_device{}());
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            *written += 10;
            if (url == post(13))
                return std::nullopt;
            HtmlDocument doc;
            doc.url = url;
            doc.entry = HtmlEntry{};
            doc.entry->found = true;
            doc.entry->text = url.toString();
            const bool bEven = url.path().mid(1).section(u'.', 0, 0).toInt() % 2 == 0;
            if (bEven && !url.hasQuery())
                doc.entry->noScriptCommentsUrl = QUrl(url.toString() + u"?nojs=1#comments"_s);
            return doc;
        };
    }
};

QList<QUrl> posts(int from, int to)
{
    QList<QUrl> urls;
    for (int n = from; n < to; ++n)
        urls << post(n);
    return urls;
}

} // namespace

class TstReadAhead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachOnceInAnyOrder_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("one thread, in order") << 1 << false;
        QTest::newRow("four threads, in order") << 4 << false;
        QTest::newRow("four threads, the last first") << 4 << true;
    }
    void eachOnceInAnyOrder()
    {
        QFETCH(int, threads);
        QFETCH(bool, backwards);
        Pages pages;
        ReadAhead ahead(pages.read());
        const QList<QUrl> urls = posts(0, 60);
        ahead.start(urls, threads);
        for (int i = 0; i < urls.size(); ++i) {
            const QUrl &url = urls.at(backwards ? urls.size() - 1 - i : i);
            const DocumentPtr doc = ahead.take(url);
            if (url == post(13)) {
                QVERIFY(!doc);
                continue;
            }
            QVERIFY2(doc, qPrintable(url.toString()));
            QCOMPARE(doc->entry->text, url.toString());
            // The no-script page comes along, read already, by its key (no fragment).
            if (!doc->entry->noScriptCommentsUrl.isEmpty()) {
                const QUrl key = doc->entry->noScriptCommentsUrl.adjusted(QUrl::RemoveFragment);
                const DocumentPtr comments = ahead.take(key);
                QVERIFY(comments);
                QCOMPARE(comments->url, key);
                QVERIFY(!ahead.take(key));
            }
            QVERIFY(!ahead.take(url));
        }
        QVERIFY(!ahead.take(post(99)));
        // 60 posts, 30 of them with a no-script page.
        QCOMPARE(ahead.finish(), qint64(900));
        QCOMPARE(pages.reads.load(), 90);
    }

    // Pages prepared again drop what the walk did not take; what every read wrote is counted.
    void startedAgain()
    {
        Pages pages;
        ReadAhead ahead(pages.read());
        ahead.start(posts(1, 4), 2);
        QVERIFY(ahead.take(post(1)));
        ahead.start(posts(11, 13), 2);
        QVERIFY(!ahead.take(post(3)));
        QVERIFY(ahead.take(post(12)));
        ahead.start({}, 2);
        QVERIFY(!ahead.take(post(11)));
        QCOMPARE(ahead.finish(), qint64(10 * pages.reads.load()));
        QCOMPARE(ahead.finish(), qint64(0));
    }

    // No further ahead of the walk than 64 pages (and their comment pages), however long the
    // month; taking a page further on moves the reading on; the end waits for reads under way
    // and starts none.
    void readsAFewPagesAhead()
    {
        Pages pages;
        {
            ReadAhead ahead(pages.read());
            ahead.start(posts(100, 400), 4);
            QTest::qWait(100);
            QVERIFY2(pages.reads.load() <= 64 + 32, qPrintable(QString::number(pages.reads.load())));
            QVERIFY(ahead.take(post(250)));
            QVERIFY(pages.reads.load() > 64 + 32);
        }
        QVERIFY2(pages.reads.load() <= (151 + 64) * 3 / 2 + 1,
                 qPrintable(QString::number(pages.reads.load())));
    }
};

QTEST_GUILESS_MAIN(TstReadAhead)
#include "tst_readahead.moc"
