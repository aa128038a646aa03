// Every comment of a post once: the pager, the expanded view and the thread addresses of the journal,
// and the gathering that decides what to load next.
#include "search/CommentPages.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmorix;

namespace {

// Links count only if they lead to this host and this post. The rows change one or the other to
// get links that must be ignored.
const QString kPost = u"https://nick.dreamwidth.org/1234.html"_s;

// Fills in a link's address and nothing else, so the expected results rest on addresses alone.
QList<HtmlLink> linksOf(const QStringList &hrefs)
{
    QList<HtmlLink> links;
    for (const QString &href : hrefs)
        links.append({href});
    return links;
}

// "11 12c 13": comments 11 and 13 in full (their words "w11", "w13"), 12 only its header.
QList<PageComment> commentsOf(const QString &strPage)
{
    QList<PageComment> comments;
    // The token is a copy because the suffix is cut off it below. Skipping empty parts makes an
    // empty page string yield no comments at all.
    for (QString token : strPage.split(u' ', Qt::SkipEmptyParts)) {
        PageComment c;
        c.collapsed = token.endsWith(u'c');
        // The "c" must go before the conversion, since toLongLong() gives 0 for "12c".
        if (c.collapsed)
            token.chop(1);
        c.number = token.toLongLong();
        if (!c.collapsed)
            c.text = u"w"_s + token;
        comments.append(c);
    }
    return comments;
}

} // namespace

class TestCommentPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pager_data();
    void pager();
    void expanded_data();
    void expanded();
    void pageAddresses_data();
    void pageAddresses();
    void threads_data();
    void threads();
    void gather_data();
    void gather();
};

void TestCommentPages::pager_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QList<int>>("pages");
    // Page 3 is linked twice and listed once. Page 1 is left out because it is the post itself,
    // and a further parameter such as "view=flat" does not disqualify a link.
    QTest::newRow("pager, each page once, ascending")
        << QStringList{kPost + u"?page=3#comments"_s, kPost + u"?page=2"_s, kPost + u"?page=3"_s,
                       kPost + u"?page=1#comments"_s, kPost + u"?view=flat&page=4"_s}
        << QList<int>{2, 3, 4};
    // A page number beside "thread" belongs to that thread and not to the post's pager. Words and
    // negative numbers are dropped without an error.
    QTest::newRow("other posts, threads, replies and words are no pages")
        << QStringList{u"https://nick.dreamwidth.org/999.html?page=2"_s,
                       kPost + u"?thread=77&page=2"_s,
                       kPost + u"?replyto=77"_s,
                       kPost + u"?page=two"_s,
                       kPost + u"?page=-2"_s,
                       u"https://other.dreamwidth.org/1234.html?page=2"_s}
        << QList<int>{};
    QTest::newRow("host letter case")
        << QStringList{u"https://NICK.dreamwidth.org/1234.html?page=2"_s} << QList<int>{2};
    // "%61" is the letter "a", so keys have to be decoded before they are compared.
    QTest::newRow("a key spelt with an escape") << QStringList{kPost + u"?p%61ge=2"_s} << QList<int>{2};
}

void TestCommentPages::pager()
{
    QFETCH(QStringList, links);
    QFETCH(QList<int>, pages);
    QCOMPARE(commentPageNumbers(linksOf(links), kPost), pages);
}

void TestCommentPages::expanded_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("view");
    // The result serves as the base to which commentPageAddress adds a page, so it must not carry
    // a page or fragment of its own.
    QTest::newRow("as Dreamwidth writes it, page and fragment dropped")
        << QStringList{kPost + u"?view=flat#comments"_s, kPost + u"?expand_all=1&page=2#comments"_s}
        << QString(kPost + u"?expand_all=1"_s);
    QTest::newRow("the older code's form")
        << QStringList{kPost + u"?expand=all"_s} << QString(kPost + u"?expand=all"_s);
    QTest::newRow("another post's") << QStringList{u"https://nick.dreamwidth.org/9.html?expand_all=1"_s}
                                    << QString();
    // "expand_all=0" is not an offer of the expanded view; the value counts, not just the key.
    QTest::newRow("none offered") << QStringList{kPost + u"?expand_all=0"_s, kPost + u"?thread=5"_s}
                                  << QString();
}

void TestCommentPages::expanded()
{
    QFETCH(QStringList, links);
    QFETCH(QString, view);
    // A null and an empty QString compare equal, so the rows without a view accept either.
    QCOMPARE(expandAllAddress(linksOf(links), kPost), view);
}

void TestCommentPages::pageAddresses_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("address");
    QTest::newRow("the post") << kPost << 3 << QString(kPost + u"?page=3"_s);
    QTest::newRow("the first page is the post") << kPost << 1 << kPost;
    QTest::newRow("the expanded view keeps its query")
        << QString(kPost + u"?expand_all=1"_s) << 2 << QString(kPost + u"?expand_all=1&page=2"_s);
    // The old page is removed and the new one added at the end. The order matters to gather(),
    // which looks addresses up as exact strings.
    QTest::newRow("a page already named is replaced")
        << QString(kPost + u"?page=2&expand=all"_s) << 4 << QString(kPost + u"?expand=all&page=4"_s);
}

void TestCommentPages::pageAddresses()
{
    QFETCH(QString, view);
    QFETCH(int, page);
    QFETCH(QString, address);
    QCOMPARE(commentPageAddress(view, page), address);
}

void TestCommentPages::threads_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<qint64>("thread");
    QTest::newRow("expand link") << QString(kPost + u"?thread=5678#cmt5678"_s) << qint64(5678);
    QTest::newRow("light view") << QString(kPost + u"?thread=5678&format=light"_s) << qint64(5678);
    // 0 stands for "no thread of this post", whether the link leads elsewhere or has no thread
    // parameter.
    QTest::newRow("another post") << u"https://nick.dreamwidth.org/1.html?thread=5678"_s << qint64(0);
    QTest::newRow("reply link") << QString(kPost + u"?replyto=5678"_s) << qint64(0);
}

void TestCommentPages::threads()
{
    QFETCH(QString, link);
    QFETCH(qint64, thread);
    QCOMPARE(threadNumber(link, kPost), thread);
    // The address built from a number must give the same number back. Rows expecting 0 have no
    // thread to build an address for.
    if (thread > 0)
        QCOMPARE(threadNumber(threadAddress(kPost, thread), kPost), thread);
    QCOMPARE(threadAddress(kPost, 5678), QString(kPost + u"?thread=5678&format=light"_s));
}

void TestCommentPages::gather_data()
{
    // The first page's links, then what each address answers ("address|comments"), then the loads
    // expected by kind, the comments read and those left unread.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("site");
    QTest::addColumn<QList<int>>("requests"); // pages, expanded, threads
    QTest::addColumn<int>("comments");
    QTest::addColumn<int>("unread");
    const QString p = kPost;
    // Has to match what threadAddress builds character by character, because the made-up site is
    // keyed by whole addresses.
    const QString t = u"?thread=%1&format=light"_s;
    QTest::newRow("everything on the page: nothing more")
        << QStringList{} << QStringList{p + u"|1 2 3"_s} << QList<int>{0, 0, 0} << 3 << 0;
    QTest::newRow("three pages, collapsed ones on two: each page once, each thread once")
        << QStringList{p + u"?page=2"_s, p + u"?page=3"_s, p + u"?page=2#comments"_s}
        << QStringList{p + u"|1 2c 3"_s, p + u"?page=2|4 5c"_s, p + u"?page=3|6"_s, p + t.arg(2) + u"|2"_s,
                       p + t.arg(5) + u"|5"_s}
        << QList<int>{2, 0, 2} << 6 << 0;
    // Comments 3 and 4 arrive in full with the thread of 2, so their own threads are no longer
    // wanted. The choice of a request therefore depends on what has been read so far.
    QTest::newRow("a thread page opens its whole branch: one load for three collapsed")
        << QStringList{} << QStringList{p + u"|1 2c 3c 4c"_s, p + t.arg(2) + u"|2 3 4"_s}
        << QList<int>{0, 0, 1} << 4 << 0;
    // The thread of 2 opens 3 but leaves 4 collapsed, so 4 is asked for by itself. The site has no
    // thread page for 3, and a request for it would fail the test.
    QTest::newRow("a branch too long for one thread page: its last one asked for once more")
        << QStringList{}
        << QStringList{p + u"|1 2c 3c 4c"_s, p + t.arg(2) + u"|2 3 4c"_s, p + t.arg(4) + u"|4"_s}
        << QList<int>{0, 0, 2} << 4 << 0;
    // Two collapsed comments are enough to prefer the expanded view. The first page is then loaded
    // again in that view, and page 2 is loaded expanded without its plain form.
    QTest::newRow("expanded view offered: each page expanded, no thread")
        << QStringList{p + u"?expand_all=1#comments"_s, p + u"?page=2"_s}
        << QStringList{p + u"|1 2c 3c"_s, p + u"?expand_all=1|1 2 3"_s, p + u"?expand_all=1&page=2|4 5"_s}
        << QList<int>{0, 2, 0} << 5 << 0;
    // With a single collapsed comment either way costs one load, and the thread is expected.
    QTest::newRow("one collapsed comment: its thread, not the expanded page")
        << QStringList{p + u"?expand_all=1"_s} << QStringList{p + u"|1 2c"_s, p + t.arg(2) + u"|2"_s}
        << QList<int>{0, 0, 1} << 2 << 0;
    // The expanded page still shows 2 and 3 collapsed. It is not tried again, and the two threads
    // are loaded one by one.
    QTest::newRow("the expanded view refused (a visitor may not): threads after it")
        << QStringList{p + u"?expand_all=1"_s}
        << QStringList{p + u"|1 2c 3c"_s, p + u"?expand_all=1|1 2c 3c"_s, p + t.arg(2) + u"|2"_s,
                       p + t.arg(3) + u"|3"_s}
        << QList<int>{0, 1, 2} << 3 << 0;
    // Comment 2 was read in full on the first page, so neither its collapsed nor its full copy on
    // page 2 adds to the count of 3.
    QTest::newRow("a comment on two pages counts once; its collapsed copy needs no thread")
        << QStringList{p + u"?page=2"_s} << QStringList{p + u"|1 2"_s, p + u"?page=2|2c 2 3"_s}
        << QList<int>{1, 0, 0} << 3 << 0;
    QTest::newRow("read at the no-script view: its further pages keep it")
        << QStringList{p + u"?nojs=1&page=2"_s} << QStringList{p + u"|1"_s, p + u"?nojs=1&page=2|2"_s}
        << QList<int>{1, 0, 0} << 2 << 0;
    QTest::newRow("comment links alone, nothing collapsed: nothing more")
        << QStringList{p + u"?thread=1#t1"_s, p + u"?replyto=1"_s, p + u"#comments"_s}
        << QStringList{p + u"|1 2"_s} << QList<int>{0, 0, 0} << 2 << 0;
    // "%70" is the letter "p". The request is built afresh from the page number, so it uses the
    // plain key and not the link's spelling.
    QTest::newRow("an escaped key still names the pager")
        << QStringList{p + u"?%70age=2"_s} << QStringList{p + u"|1"_s, p + u"?page=2|2"_s}
        << QList<int>{1, 0, 0} << 2 << 0;
    // The thread answers with the comment still collapsed. It counts as unread and not as a
    // comment, and it must not be requested again, which would go on forever.
    QTest::newRow("a thread the visitor may not read: asked for once, left unread")
        << QStringList{} << QStringList{p + u"|1 2c"_s, p + t.arg(2) + u"|2c"_s} << QList<int>{0, 0, 1} << 1
        << 1;
}

void TestCommentPages::gather()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, site);
    QFETCH(QList<int>, requests);
    QFETCH(int, comments);
    QFETCH(int, unread);
    QHash<QString, QString> pages;
    for (const QString &entry : site)
        pages.insert(entry.section(u'|', 0, 0), entry.section(u'|', 1));

    // A first page whose pager keeps "nojs" was read at the no-script view.
    const QString view = links.filter(u"nojs=1"_s).isEmpty() ? QString() : QString(kPost + u"?nojs=1"_s);
    // The first page is handed over as already read, so it does not appear among the counted
    // requests.
    CommentGather gather(kPost, commentsOf(pages.value(kPost)), linksOf(links), view);
    // The walk gathers only where the first page may ask for more.
    const bool bMayAskMore = CommentGather::mayAskMore(commentsOf(pages.value(kPost)), linksOf(links));
    QStringList loaded;
    // The limit ends the loop even if next() keeps naming new addresses; an empty address is the
    // normal end.
    for (int guard = 0; guard < 100; ++guard) {
        const CommentGather::Request request = gather.next();
        if (request.strAddress.isEmpty())
            break;
        QVERIFY2(!loaded.contains(request.strAddress), qPrintable(u"loaded twice: "_s + request.strAddress));
        QVERIFY2(pages.contains(request.strAddress),
                 qPrintable(u"not a page of the post: "_s + request.strAddress));
        loaded << request.strAddress;
        // What is read here decides the next request, so each load is passed on before next() is
        // called again.
        gather.read(commentsOf(pages.value(request.strAddress)));
    }
    // The outer parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators between macro arguments.
    QCOMPARE((QList<int>{gather.requests(CommentGather::Kind::Page),
                         gather.requests(CommentGather::Kind::Expanded),
                         gather.requests(CommentGather::Kind::Thread)}),
             requests);
    QCOMPARE(gather.commentCount(), comments);
    QCOMPARE(gather.unreadCount(), unread);
    // This is checked in one direction: where mayAskMore says no, nothing may have been loaded. A
    // yes does not have to lead to a load.
    if (!bMayAskMore)
        QVERIFY(loaded.isEmpty());
    // Every comment's words once, none twice.
    const QString text = gather.text();
    // The rows use comment numbers up to 6. Single digits also keep "w1" from being counted inside
    // a longer word such as "w10".
    for (int n = 1; n <= 6; ++n) {
        const QString word = u"w"_s + QString::number(n);
        QVERIFY2(text.count(word) <= 1, qPrintable(word));
    }
    // Comments are separated by an empty line. The number of parts together with the check above
    // shows that each counted comment is there once; skipping empty parts makes an empty text
    // count as none.
    QCOMPARE(text.split(u"\r\n\r\n"_s, Qt::SkipEmptyParts).size(), comments);
}

// The tests work on strings alone, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestCommentPages)
#include "tst_commentpages.moc"
