// A whole journal read from the fixture server through the real loader: its calendar (years page,
// each year's page) gives the month pages with posts and nothing else, and a post's further comment
// pages, expanded view and threads are each loaded once until every comment is read.
#include "loader/Browser.h"
#include "search/CommentPages.h"
#include "search/JournalCalendar.h"
#include "search/JournalRules.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace velmorix;
using namespace velmorix::test;

namespace {

// Polls every 2 ms until the browser is idle and returns its document, or null after 60 seconds,
// so callers test the pointer before they read failure. The loop itself processes no Qt events.
DocumentPtr load(Browser &browser, const QString &strUrl)
{
    browser.Navigate(strUrl);
    QElapsedTimer clock;
    clock.start();
    while (browser.Busy()) {
        if (clock.elapsed() > 60000)
            return nullptr;
        QThread::msleep(2);
    }
    return browser.Document();
}

// Pads with a zero, 2 to "02", so the result fits the tables' "2003/02" and the addresses searched
// in calendar().
QString twoDigitsOf(int m)
{
    return u"%1"_s.arg(m, 2, 10, QLatin1Char('0'));
}

} // namespace

// One browser serves all rows of both tests. init() runs before each row, empties the shared
// server's request log and sets the browser's switches again.
class TestWholeJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        resetTestHome();
        QVERIFY(server.start());
    }
    void cleanupTestCase() { server.stop(); }
    void init()
    {
        // calendar() compares an exact number of requests, so the log must not carry those of an
        // earlier row.
        server.clearRequests();
        browser.Visible(false);
        browser.Silent(true);
        browser.FindEntry(true);
    }
    void calendar_data();
    void calendar();
    void comments_data();
    void comments();

private:
    // Serves calendar() alone; comments() starts a server of its own because its rows name
    // different journals.
    FixtureServer server{QString(), u"long_tide"_s};
    Browser browser;
};

void TestWholeJournal::calendar_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("months");
    QTest::addColumn<QStringList>("posts");
    QTest::newRow("every month") << 1 << 12
                                 << QStringList{u"2003/02"_s, u"2003/09"_s, u"2007/05"_s, u"2011/01"_s,
                                                u"2011/12"_s}
                                 << QStringList{u"8101"_s, u"8102"_s, u"8103"_s, u"8104"_s, u"8105"_s};
    // The range cuts each year separately: 3 to 12 drops 2011/01, which one unbroken span from
    // March 2003 to December 2011 would have kept.
    QTest::newRow("the month range within each year")
        << 3 << 12 << QStringList{u"2003/09"_s, u"2007/05"_s, u"2011/12"_s}
        << QStringList{u"8102"_s, u"8103"_s, u"8105"_s};
    // The three year pages are still loaded here, so 2 + 3 + 0 = 5 requests are expected.
    QTest::newRow("a range with no month of posts") << 6 << 8 << QStringList{} << QStringList{};
}

void TestWholeJournal::calendar()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, months);
    QFETCH(QStringList, posts);

    const DocumentPtr calendarPage = load(browser, calendarAddress(server.serviceAddress(), u"long_tide"_s));
    QVERIFY(calendarPage && calendarPage->failure.isEmpty());
    // Taken from the address the load ended at, after the hop, not from the one asked for. It must
    // end in a slash, since the year addresses below are made by appending to it.
    const std::optional<QUrl> base = calendarJournalBase(calendarPage->url);
    QVERIFY(base);
    QCOMPARE(base->toString(), server.journalAddress() + u'/');
    const QList<int> years = calendarYears(calendarPage->links, *base);
    QCOMPARE(years, (QList<int>{2003, 2007, 2011}));

    QStringList monthsLoaded;
    QStringList postsFound;
    for (const int year : years) {
        const DocumentPtr yearPage = load(browser, base->toString() + QString::number(year) + u'/');
        QVERIFY(yearPage && yearPage->failure.isEmpty());
        // Months are filtered before anything of theirs is loaded, so a month outside the range
        // costs no request.
        const QList<CalendarMonth> within =
            monthsWithin(calendarMonths(yearPage->links, *base, year), first, last);
        for (const CalendarMonth &m : within) {
            const DocumentPtr monthPage = load(browser, m.strAddress);
            QVERIFY(monthPage && monthPage->failure.isEmpty());
            monthsLoaded << QString::number(year) + u'/' + twoDigitsOf(m.month);
            for (const HtmlLink &link : monthPage->links) {
                if (const std::optional<QString> post = postAddress(link.href, *base)) {
                    // Drops the five characters of ".html", so "8103.html" gives "8103".
                    const QString number = QUrl(*post).fileName().chopped(5);
                    // A post linked several times counts once, at the place of its first link.
                    if (!postsFound.contains(number))
                        postsFound << number;
                }
            }
        }
    }
    QCOMPARE(monthsLoaded, months);
    QCOMPARE(postsFound, posts);
    // 1 calendar (and its hop from the service's address) + 3 year pages + the months with posts.
    const QStringList requests = server.requests();
    // For the first row 2 + 3 + 5 = 10. A page loaded twice would break the sum even where the
    // lists above still match.
    QCOMPARE(requests.size(), 2 + 3 + months.size());
    for (const QString &request : requests) {
        for (int m = 1; m <= 12; ++m) {
            for (const int year : years) {
                const QString month = QString::number(year) + u'/' + twoDigitsOf(m);
                if (!months.contains(month))
                    QVERIFY2(!request.contains(u'/' + month + u'/'), qPrintable(request));
            }
        }
    }
}

void TestWholeJournal::comments_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("post"); // on the journal's host
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<int>>("requests"); // further pages, expanded views, threads
    QTest::addColumn<int>("comments");
    // Two further pages and two threads, so with the post itself five requests for seven comments.
    QTest::newRow("site scheme: three pages, collapsed comments, a word only on page 3")
        << u"long_tide"_s << u"/8103.html"_s
        << QStringList{u"starfish"_s, u"kelpie"_s, u"undertow"_s, u"sealskin"_s} << QList<int>{2, 0, 2} << 7;
    QTest::newRow("Dreamwidth: partial comments, the expanded view")
        << u"fen_reed"_s << u"/9101.html"_s << QStringList{u"frog"_s, u"marsh harrier"_s}
        << QList<int>{0, 1, 0} << 4;
}

void TestWholeJournal::comments()
{
    QFETCH(QString, journal);
    QFETCH(QString, post);
    QFETCH(QStringList, words);
    QFETCH(QList<int>, requests);
    QFETCH(int, comments);
    // A new server for each row starts with an empty log, so the counts below begin with the post.
    FixtureServer journalServer(QString(), journal);
    QVERIFY(journalServer.start());
    const QString strPost = journalServer.journalAddress() + post;

    const DocumentPtr first = load(browser, strPost);
    QVERIFY2(first && first->failure.isEmpty() && first->entry && first->entry->found,
             qPrintable(first ? first->url.toString() + u' ' + first->failure : QString()));
    // The words must be missing from the first page; only then does finding them later prove that
    // the further loads supplied them.
    for (const QString &word : words)
        QVERIFY2(!first->entry->comments().contains(word), qPrintable(word));
    CommentGather gather(strPost, first->entry->commentList, first->links);
    // An empty address ends the loop. Each page is handed to read() before next() is asked again,
    // so the next request can depend on what was just read.
    for (CommentGather::Request r = gather.next(); !r.strAddress.isEmpty(); r = gather.next()) {
        const DocumentPtr page = load(browser, r.strAddress);
        QVERIFY2(page && page->failure.isEmpty() && page->entry, qPrintable(r.strAddress));
        gather.read(page->entry->commentList);
    }
    QCOMPARE((QList<int>{gather.requests(CommentGather::Kind::Page),
                         gather.requests(CommentGather::Kind::Expanded),
                         gather.requests(CommentGather::Kind::Thread)}),
             requests);
    QCOMPARE(gather.commentCount(), comments);
    QCOMPARE(gather.unreadCount(), 0);
    // Zero would mean a comment was never read in full, two that one shown on several pages was
    // added again.
    for (const QString &word : words)
        QCOMPARE(gather.text().count(word), 1);
    // Each page once: the post, then its further pages and threads.
    const QStringList asked = journalServer.requests();
    QCOMPARE(asked.size(), 1 + requests[0] + requests[1] + requests[2]);
    // A set drops repeats, so equal sizes mean that no address was asked for twice.
    QCOMPARE(QSet<QString>(asked.begin(), asked.end()).size(), asked.size());
}

QTEST_GUILESS_MAIN(TestWholeJournal)
#include "tst_wholejournal.moc"
