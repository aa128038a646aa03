// A page's kept texts: read back as the document they were made from, and refused when they are of
// another address, other rules, or cut short.
#include "page/PageTexts.h"

#include <QTest>

using namespace velmorix;

namespace {

const QUrl kKey(QStringLiteral("https://quiet-harbor.example/5001.html"));

HtmlDocument post()
{
    HtmlDocument doc;
    doc.url = kKey;
    doc.status = 200;
    doc.links = {{QStringLiteral("https://quiet-harbor.example/5001.html?thread=1")}};
    doc.body.innerText = QStringLiteral("chrome\r\nand the post");
    HtmlEntry entry;
    entry.found = true;
    entry.title = QStringLiteral("Harbour lights");
    entry.date = QStringLiteral("December 5 2008, 21:14");
    entry.dateTime = QStringLiteral("2008-12-05T21:14:00");
    entry.text = QStringLiteral("Маяк\r\nна молу");
    entry.commentList = {{11, QStringLiteral("first"), false},
                         {12, QString(), true},
                         {13, QStringLiteral("third\r\nline"), false}};
    entry.eachComment = {QStringLiteral("first"), QStringLiteral("third\r\nline")};
    entry.commentCount = 2;
    entry.noScriptCommentsUrl = QUrl(QStringLiteral("https://quiet-harbor.example/5001.html?nojs=1"));
    doc.entry = entry;
    return doc;
}

HtmlDocument monthPage()
{
    HtmlDocument doc;
    doc.url = QUrl(QStringLiteral("https://quiet-harbor.example/2008/12/"));
    doc.status = 404;
    doc.failure = QStringLiteral("HTTP 404 (Not Found)");
    doc.cutAtPercent = 40;
    doc.links = {{QStringLiteral("https://quiet-harbor.example/5001.html")},
                 {QStringLiteral("https://quiet-harbor.example/5001.html#comments")}};
    doc.body.innerText = QStringLiteral("December\r\n\tEntry 5001");
    doc.entry = HtmlEntry{};
    return doc;
}

} // namespace

class TstPageTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readBackAsTheRunReadsThem_data()
    {
        QTest::addColumn<bool>("bPost");
        QTest::newRow("a post: its entry and links, not its body") << true;
        QTest::newRow("a month page: body and links, failure and cut") << false;
    }
    void readBackAsTheRunReadsThem()
    {
        QFETCH(bool, bPost);
        const HtmlDocument doc = bPost ? post() : monthPage();
        const std::optional<HtmlDocument> kept = decodePageTexts(encodePageTexts(kKey, doc), kKey);
        QVERIFY(kept);
        QCOMPARE(kept->url, doc.url);
        QCOMPARE(kept->status, doc.status);
        QCOMPARE(kept->failure, doc.failure);
        QCOMPARE(kept->cutAtPercent, doc.cutAtPercent);
        QVERIFY(kept->entry);
        const HtmlEntry &e = *kept->entry;
        const HtmlEntry &d = *doc.entry;
        QCOMPARE(e.found, d.found);
        QCOMPARE(e.title, d.title);
        QCOMPARE(e.date, d.date);
        QCOMPARE(e.dateTime, d.dateTime);
        QCOMPARE(e.text, d.text);
        QCOMPARE(e.eachComment, d.eachComment);
        QCOMPARE(e.comments(), d.comments());
        QCOMPARE(e.commentCount, d.commentCount);
        QCOMPARE(e.commentList.size(), d.commentList.size());
        for (qsizetype i = 0; i < d.commentList.size(); ++i) {
            QCOMPARE(e.commentList.at(i).number, d.commentList.at(i).number);
            QCOMPARE(e.commentList.at(i).text, d.commentList.at(i).text);
            QCOMPARE(e.commentList.at(i).collapsed, d.commentList.at(i).collapsed);
        }
        QCOMPARE(e.noScriptCommentsUrl.toString(QUrl::FullyEncoded),
                 d.noScriptCommentsUrl.toString(QUrl::FullyEncoded));
        // With its entry found, a post's body text is not read.
        QCOMPARE(kept->body.innerText, bPost ? QString() : doc.body.innerText);
        QCOMPARE(kept->links.size(), doc.links.size());
        for (qsizetype i = 0; i < doc.links.size(); ++i)
            QCOMPARE(kept->links.at(i).href, doc.links.at(i).href);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QUrl>("key");
        const QByteArray good = encodePageTexts(kKey, post());
        QTest::newRow("another address")
            << good << QUrl(QStringLiteral("https://quiet-harbor.example/5002.html"));
        QTest::newRow("older rules") << encodePageTexts(kKey, post(), kPageTextRules - 1) << kKey;
        QTest::newRow("newer rules") << encodePageTexts(kKey, post(), kPageTextRules + 1) << kKey;
        QTest::newRow("cut before the end mark") << good.chopped(1) << kKey;
        QTest::newRow("cut in a text") << good.first(good.size() / 2) << kKey;
        QTest::newRow("grown") << good + '\0' << kKey;
        QTest::newRow("a page, not texts") << QByteArray("velmorix page 1\nurl: x\n\n<html>") << kKey;
        QTest::newRow("empty") << QByteArray() << kKey;
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QUrl, key);
        QVERIFY(!decodePageTexts(bytes, key));
    }

    // Texts are read field by field straight from the bytes: a cut anywhere, or a length that
    // says more than is there, is no texts, and nothing is read past the end.
    void everyCutAndEveryLengthRefused()
    {
        const QByteArray good = encodePageTexts(kKey, post());
        QVERIFY(decodePageTexts(good, kKey));
        for (qsizetype n = 0; n < good.size(); ++n)
            QVERIFY2(!decodePageTexts(good.first(n), kKey), qPrintable(QString::number(n)));
        // A length's high byte, wherever one may be (under the sanitizers, any read past the end fails).
        for (qsizetype at = pageTextsHead().size(); at < good.size(); ++at) {
            QByteArray changed = good;
            changed[at] = char(0x7f);
            if (const std::optional<HtmlDocument> doc = decodePageTexts(changed, kKey))
                QVERIFY(doc->body.innerText.size() + doc->entry->text.size() <= changed.size());
        }
    }
};

QTEST_GUILESS_MAIN(TstPageTexts)
#include "tst_pagetexts.moc"
