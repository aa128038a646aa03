// The journal-aware run end to end against the fixture server: which links it loads and skips,
// what it searches of each post, what it logs and reports, across months and years, on the
// service's site schemes and journal styles, offline and when stopped.
#include "loader/LoadRules.h"
#include "loader/PageCache.h"
#include "page/PageTexts.h"
#include "search/Scan.h"
#include "settings/Registry.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"
#include "tests/search/RecordingHost.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmorix;
using namespace velmorix::test;

namespace {

// The report declares windows-1251, but Latin-1 turns each byte into exactly one character, so the
// plain ASCII pieces the tests look for compare right whatever the other bytes are.
QString readAll(const QString &path)
{
    return QString::fromLatin1(readFile(path));
}

// The paths asked for, without the host, in order.
// The page cache's files: the pages' entries, or the texts kept beside them ("*.t").
QStringList cacheFiles(bool bTexts)
{
    // With bTexts true this gathers the names ending in ".t", with false all the others, so the
    // two calls split the cache directory and share no file.
    QStringList files;
    QDirIterator it(PageCache::directory(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The comparison picks the half: for "a.t" endsWith gives true, which passes when bTexts
        // is true; for "a" it gives false, which passes when bTexts is false.
        if (path.endsWith(u".t"_s) == bTexts)
            files << path;
    }
    // QDirIterator promises no order, and the lists of two runs are compared as wholes, so they
    // have to be sorted first.
    files.sort();
    return files;
}

// Cuts each request at its first slash, so an entry has to start with the host, not with a scheme.
// The host is lost: a load that the service sends on to the journal's own host shows as two paths,
// such as "/~quiet_harbor/2008/12/" and then "/2008/12/".
QStringList paths(const QStringList &requests)
{
    QStringList out;
    for (const QString &r : requests)
        out << r.mid(r.indexOf(u'/'));
    return out;
}

} // namespace

// Each test hands runSearch a RecordingHost and then reads what was left behind: the host's log,
// waits and messages, the server's request list, and the report file in the current directory. A
// RecordingDesktop is constructed before the run and never passed on; being alive is enough for it
// to note the files the run opens.
class TestJournalRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs initTestCase once, and init and cleanup around each test function and each row
    // of its data. A slot ending in "_data" is no test itself: it fills the table for the slot of
    // the same name, so renaming one means renaming both.
    void initTestCase();
    void init();
    void cleanup();

    void logsEveryStepOfAMonth();
    void eachPostOnceAcrossMonthsAndYears();
    void whatIsSearched_data();
    void whatIsSearched();
    void reportEntriesCarryTitleDateAndPlace();
    void sharedHostJournal();
    void monthWithoutPosts();
    void wholeJournal_data();
    void wholeJournal();
    void badYearRange();
    void regexAndTranslatedQueries_data();
    void regexAndTranslatedQueries();
    void noPausesBetweenLinks();
    void stopIsSeenOnEveryLink_data();
    void stopIsSeenOnEveryLink();
    void offlineReSearchEqualsTheOnlineOne();
    void failedPostsAreCountedNotSearched();
    void uncachedMonthIsCountedNotSearched();
    void wordsStayApart_data();
    void wordsStayApart();
    void postRedirectingOffTheJournalIsNotSearched();
    void reSearchFromKeptTextsEqualsAParse_data();
    void reSearchFromKeptTextsEqualsAParse();
    void expressionGivesUpWithinTheRunsBudget_data();
    void expressionGivesUpWithinTheRunsBudget();

private:
    // The values stay the strings a user would type, because their spelling shows in the results:
    // months "1" and "12" give a report named "1-12", while "01" and "12" give "01-12". A year can
    // also be a range such as "2008-2009" or the word "all".
    RunParameters params(const QString &nick, const QString &year, const QString &from, const QString &to,
                         const QString &text) const
    {
        return {nick, year, from, to, text};
    }
    // Reads the address of the server held at the time of the call, so it has to be called after a
    // test has replaced m_server. Setting postsOnly picks the journal-aware run; one test clears
    // it again to compare with the walk over every link.
    RunOptions options() const
    {
        RunOptions o{m_server->serviceAddress(), true};
        o.postsOnly = true;
        o.requestSpacingMs = 0; // the spacing itself is the loader suite's
        return o;
    }
    // Builds expected addresses on the journal's own host. Pages of the service, and journals kept
    // on its shared host, take service() instead.
    QString journal(const QString &path) const { return m_server->journalAddress() + path; }
    QString service(const QString &path) const { return m_server->serviceAddress() + path; }
    // The run's pages cached by a plain run of p online, then the server gone and the loader offline.
    bool cacheThenGoOffline(const RunOptions &opts, const RunParameters &p)
    {
        // This run needs the server, so it comes before both the stop and the offline switch. Its
        // finished report is opened as usual, which adds one entry to the caller's
        // RecordingDesktop. Failure is returned as false for the caller to check with QVERIFY,
        // which cannot be used in a function returning bool.
        RecordingHost online;
        if (runSearch(RunKind::Plain, online, opts, p) != RunEnd::Finished)
            return false;
        m_server->stop();
        return Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD"));
    }

    // One server for each test row. A test that searches a journal with another host of its own
    // puts a new server here before it calls options() or journal().
    std::unique_ptr<FixtureServer> m_server;
    // The current directory while a test runs. Reports are written under relative names, so this
    // keeps the reports of one row out of the next and removes them at the end.
    std::unique_ptr<QTemporaryDir> m_cwd;
    QString m_oldCwd;
};

void TestJournalRun::initTestCase()
{
    // Taken once, before the first init() changes the directory; cleanup() has to have somewhere
    // to return to.
    m_oldCwd = QDir::currentPath();
}

void TestJournalRun::init()
{
    resetTestHome();
    // The second argument names the journal that gets its own host, the one journalAddress()
    // answers for. Most tests search this one.
    m_server = std::make_unique<FixtureServer>(QString(), u"quiet_harbor"_s);
    QVERIFY(m_server->start());
    m_cwd = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_cwd->path()));
}

void TestJournalRun::cleanup()
{
    // The directory is left before m_cwd deletes it: some systems refuse to remove a process's
    // current directory, and on the others the process would be left standing in one that is gone.
    QDir::setCurrent(m_oldCwd);
    m_server.reset();
    m_cwd.reset();
}

// Compares the whole log, so a change to any message, to the order of steps or to the fixture's
// December page shows here first. The other tests look only for pieces of the log.
void TestJournalRun::logsEveryStepOfAMonth()
{
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2008"_s, u"12"_s, u"12"_s, u"breakwater"_s)),
             RunEnd::Finished);
    const QString s = m_server->serviceAddress();
    const QString j = m_server->journalAddress();
    // %1 is the service's address and %2 the journal's; arg(s, j) fills both in one pass. Skipped
    // links take a number too, which is why 22 links are numbered and only two, 10 and 15, are
    // scanned. Links 11 to 13, 16 and 17 differ from those two in query or fragment alone and so
    // count as the same posts.
    const QString expected =
        QStringLiteral(
            "nick: \"quiet_harbor\";\r\n"
            "year: \"2008\";\r\n"
            "search-string: \"breakwater\";\r\n"
            "link: \"%1/~quiet_harbor/2008/\";\r\n"
            "from month: 12;\r\n"
            "to month: 12;\r\n"
            "Loading page ... \"%1/~quiet_harbor/2008/12/\";\r\n"
            "Page loaded, parsing...\r\n"
            "link(1): '%1/' -- skipped (not a post of this journal)\r\n"
            "link(2): '%1/shop/noads.html' -- skipped (not a post of this journal)\r\n"
            "link(3): '%1/offsite/news.html' -- skipped (not a post of this journal)\r\n"
            "link(4): '%2/' -- skipped (not a post of this journal)\r\n"
            "link(5): '%2/calendar' -- skipped (not a post of this journal)\r\n"
            "link(6): '%2/profile' -- skipped (not a post of this journal)\r\n"
            "link(7): '%2/2008/11/' -- skipped (not a post of this journal)\r\n"
            "link(8): '%2/2009/01/' -- skipped (not a post of this journal)\r\n"
            "link(9): '%2/2008/12/05/' -- skipped (not a post of this journal)\r\n"
            "link(10): '%2/5001.html'\r\n"
            "Ok \r\n"
            "    its comments' further page '%2/5001.html?page=2';\r\n"
            "Ok \r\n"
            "    a collapsed comment's thread at '%2/5001.html?thread=13&format=light';\r\n"
            "Ok \r\n"
            "... scanned;\r\n"
            "link(11): '%2/5001.html#comments' -- skipped (already searched)\r\n"
            "link(12): '%2/5001.html?thread=11#t11' -- skipped (already searched)\r\n"
            "link(13): '%2/5001.html?page=2#comments' -- skipped (already searched)\r\n"
            "link(14): '%2/2008/12/19/' -- skipped (not a post of this journal)\r\n"
            "link(15): '%2/5002.html'\r\n"
            "Ok \r\n"
            "    its comments from the page's no-script address '%2/5002.html?nojs=1';\r\n"
            "Ok \r\n"
            "... scanned;\r\n"
            "--> link '%2/5002.html':\r\n"
            "    found string 'breakwater' (occurrence 1)\r\n"
            "link(16): '%2/5002.html?replyto=21' -- skipped (already searched)\r\n"
            "link(17): '%2/5002.html?mode=reply' -- skipped (already searched)\r\n"
            "link(18): '%1/~drift_wood/7001.html' -- skipped (not a post of this journal)\r\n"
            "link(19): '%1/~drift_wood/' -- skipped (not a post of this journal)\r\n"
            "link(20): '%1/about/' -- skipped (not a post of this journal)\r\n"
            "link(21): '%1/shop/noads.html' -- skipped (not a post of this journal)\r\n"
            "link(22): '%1/offsite/news.html' -- skipped (not a post of this journal)\r\n"
            "    comments beyond the first page: 1 further pages, 0 expanded pages, 1 threads, for 4 "
            "comments;\r\n"
            "\r\n--------------------\r\n"
            "results: 1 links found (see log above);\r\n"
            "2 links scanned;\r\n")
            .arg(s, j);
    QCOMPARE(host.logWithoutDots(), expected);
    // Seven requests for 22 links: two for the month page with its redirect, three for 5001 (the
    // post, its second comment page, one thread) and two for 5002 (the post and its no-script
    // page). A skipped link must add nothing here.
    QCOMPARE(
        paths(m_server->requests()),
        (QStringList{u"/~quiet_harbor/2008/12/"_s, u"/2008/12/"_s, u"/5001.html"_s, u"/5001.html?page=2"_s,
                     u"/5001.html?thread=13&format=light"_s, u"/5002.html"_s, u"/5002.html?nojs=1"_s}));
    // The file name is built from the nick, the year and both months, so a single month still
    // appears twice.
    const QString name = u"results.tmp.quiet_harbor.2008.12-12.htm"_s;
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QDir::current().absoluteFilePath(name))});
}

// Uses a search text that matches nothing, so the test is about the walk alone: which pages are
// asked for, in which order, and how they are counted.
void TestJournalRun::eachPostOnceAcrossMonthsAndYears()
{
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, u"nothing-like-this"_s)),
             RunEnd::Finished);
    // The requests are split into posts and calendar pages. The test for ".html?" is needed
    // besides the ending, since "/5001.html?page=2" belongs to a post but does not end in ".html".
    QStringList posts;
    QStringList pages;
    for (const QString &p : paths(m_server->requests())) {
        if (p.endsWith(u".html"_s) || p.contains(u".html?"_s))
            posts << p;
        else
            pages << p;
    }
    // Each year's calendar page (and its hop to the journal's host), then only its months with posts;
    // each post once, its further comment page and thread, and 5002's comments from its no-script page.
    QCOMPARE(pages, (QStringList{u"/~quiet_harbor/2008/"_s, u"/2008/"_s, u"/2008/12/"_s,
                                 u"/~quiet_harbor/2009/"_s, u"/2009/"_s, u"/2009/01/"_s}));
    // The order matters as much as the set: a post's further comment pages and threads come
    // straight after it, before the next post. 5002 appears once although both months link to it.
    QCOMPARE(posts, (QStringList{u"/5001.html"_s, u"/5001.html?page=2"_s,
                                 u"/5001.html?thread=13&format=light"_s, u"/5002.html"_s,
                                 u"/5002.html?nojs=1"_s, u"/5003.html"_s, u"/5004.html"_s, u"/5005.html"_s}));
    // The months named are those the year page shows posts in, cut to the range asked for. The
    // calendar line counts pages and not requests: each year page was asked for twice because of
    // its redirect, yet two are counted.
    QVERIFY(host.log.contains(u"    2008: posts in the months 12 (of 01-12);\r\n"_s));
    QVERIFY(host.log.contains(u"    2009: posts in the months 01 (of 01-12);\r\n"_s));
    QVERIFY(host.log.contains(u"    the calendar: 2 year pages, 2 month pages with posts;\r\n"_s));
    // 5002 again in January, from the month before and the year before (November, without posts,
    // is not loaded: its links are not counted).
    QVERIFY(
        host.log.contains(u"link(29): '"_s + journal(u"/5002.html' -- skipped (already searched)\r\n"_s)));
    QVERIFY(host.log.contains(u"results: 0 links found (see log above);\r\n5 links scanned;\r\n"_s));
    QVERIFY(QFile::exists(u"results.tmp.quiet_harbor.2008-2009.1-12.htm"_s));
    // The every-link walk of the same months loads the same post again and again.
    RecordingHost everyLink;
    // The same options with postsOnly off; the request list is emptied first so that the count
    // below belongs to this run alone.
    RunOptions plain = options();
    plain.postsOnly = false;
    m_server->clearRequests();
    QCOMPARE(runSearch(RunKind::Plain, everyLink, plain,
                       params(u"quiet_harbor"_s, u"2008"_s, u"12"_s, u"12"_s, u"nothing-like-this"_s)),
             RunEnd::Finished);
    // The pattern has no end anchor, so it takes in every form of the address. December's page
    // links to 5001 four times (plain, "#comments", "?thread=11#t11" and "?page=2#comments"), and
    // without the rule for posts each link is loaded: 4.
    QCOMPARE(paths(m_server->requests()).filter(QRegularExpression(u"^/5001\\.html"_s)).size(), 4);
}

void TestJournalRun::whatIsSearched_data()
{
    // Each row is one search text over both years. A found of 0 goes with an empty where, and the
    // check on the place is then left out. Where is the exact wording of the report, so a hit in
    // both parts has to read "in the entry and in the comments".
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("found"); // posts
    QTest::addColumn<QString>("where");
    // The service's own words, on every page, are in no post.
    QTest::newRow("header and footer") << u"Telegram"_s << 0 << QString();
    QTest::newRow("ads") << u"Disable ads"_s << 0 << QString();
    QTest::newRow("read also") << u"Read also"_s << 0 << QString();
    QTest::newRow("tags") << u"Tags:"_s << 0 << QString();
    QTest::newRow("hidden") << u"hiddenword"_s << 0 << QString();
    // Another journal's post, linked from a recommendation block, is never loaded.
    QTest::newRow("only in another journal") << u"net on the"_s << 0 << QString();
    QTest::newRow("a title") << u"Harbour lights"_s << 1 << u"in the entry"_s;
    QTest::newRow("a comment") << u"gullwing"_s << 1 << u"in the comments"_s;
    QTest::newRow("a comment on the no-script page") << u"cormorant"_s << 1 << u"in the comments"_s;
    QTest::newRow("a comment's subject") << u"Counting"_s << 1 << u"in the comments"_s;
    QTest::newRow("entry and comments") << u"lamp"_s << 1 << u"in the entry and in the comments"_s;
    QTest::newRow("a style no rule names") << u"driftnet"_s << 1 << u"in the entry"_s;
    QTest::newRow("a style without microdata") << u"foghorn"_s << 1 << u"in the entry"_s;
}

void TestJournalRun::whatIsSearched()
{
    QFETCH(QString, text);
    QFETCH(int, found);
    QFETCH(QString, where);
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, text)),
             RunEnd::Finished);
    // The "results: " in front keeps a count of 1 from matching inside a larger number such as 11.
    // The log goes out with the failure, as the row's name alone would not tell which page went
    // wrong.
    QVERIFY2(host.log.contains(u"results: "_s + QString::number(found) + u" links found"_s),
             qPrintable(host.log));
    const QString report = readAll(u"results.tmp.quiet_harbor.2008-2009.1-12.htm"_s);
    // Each match: its link line, then its context line.
    QCOMPARE(report.count(u"<br>\r\n\r\n&nbsp;&nbsp;&nbsp;&nbsp; "_s), found);
    // The number in brackets is the place of the match among the posts found in the run, not how
    // often the text occurs in the post: "lamp" stands in an entry and in its comments and still
    // reads (1). The text is escaped because the report is HTML.
    if (!where.isEmpty())
        QVERIFY2(report.contains(u", "_s + where + u": "_s + text.toHtmlEscaped() + u"(1)<br>"_s),
                 qPrintable(report));
}

void TestJournalRun::reportEntriesCarryTitleDateAndPlace()
{
    RecordingDesktop desktop;
    RecordingHost host;
    // "the" occurs in all five posts, so one report holds every kind of entry: with and without a
    // title, with and without a date, matched in the entry alone or in the comments too.
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, u"the"_s)),
             RunEnd::Finished);
    const QString report = readAll(u"results.tmp.quiet_harbor.2008-2009.1-12.htm"_s);
    const QString j = m_server->journalAddress();
    // The bracketed number counts up through the report: 5001 has 1, 5003 has 3, 5004 has 4 and
    // 5005 has 5. The dates differ in form from post to post, so they must not be brought to one
    // format on the way.
    QVERIFY2(
        report.contains(u"<a href=\""_s + j +
                        u"/5001.html\">Harbour lights</a> (December 5 2008, 21:14), in the entry and in the "
                        "comments: the(1)<br>\r\n\r\n&nbsp;&nbsp;&nbsp;&nbsp; "_s),
        qPrintable(report));
    QVERIFY(report.contains(
        u"<a href=\""_s + j +
        u"/5003.html\">Winter moorings</a> (Jan. 2nd, 2009 at 10:05 am), in the entry and in the comments: the(3)<br>"_s));
    // No title: the address is the link text; a style no rule names: its largest block, and no date.
    QVERIFY(report.contains(u"<a href=\""_s + j + u"/5004.html\">"_s + j +
                            u"/5004.html</a>, in the entry: the(4)<br>"_s));
    QVERIFY(report.contains(
        u"<a href=\""_s + j + u"/5005.html\">"_s + j +
        u"/5005.html</a> (Saturday, January 24th, 2009 at 6:02 am), in the entry: the(5)<br>"_s));
    // Head, parameters, summary and footer as in the every-link walk.
    QVERIFY(report.startsWith(
        u"<html>\r\n\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n</head>"_s));
    // For a range of years the link in the head is that of the first year only, here 2008, while
    // the year line repeats the range as given.
    QVERIFY(report.contains(u"year: \"2008-2009\"; <br>\r\nsearch-string: \"the\"; <br>\r\nlink: \""_s +
                            m_server->serviceAddress() + u"/~quiet_harbor/2008/\"; <br>"_s));
    QVERIFY(report.contains(u"<br>summary: 5 links found; <br>\r\n5 links scanned;<br>\r\n"_s));
    QVERIFY(report.endsWith(u"</body>\r\n\r\n</html>\r\n"_s));
    // The context line marks the words of the post, never the service's.
    QVERIFY(!report.contains(u"Telegram"_s));
}

// This journal has no host of its own: its pages lie under "/_tide_pool_/" on the service's host.
// The host therefore cannot tell its posts from other pages, and the path has to decide.
void TestJournalRun::sharedHostJournal()
{
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"_tide_pool_"_s, u"2009"_s, u"3"_s, u"3"_s, u"periwinkle"_s)),
             RunEnd::Finished);
    // The month given as "3" becomes "03" in the addresses, while the report's name further down
    // keeps "3-3". The first two paths are one load with its redirect from the "~" form to the
    // journal's real path.
    QCOMPARE(paths(m_server->requests()),
             (QStringList{u"/~_tide_pool_/2009/03/"_s, u"/_tide_pool_/2009/03/"_s,
                          u"/_tide_pool_/6001.html"_s, u"/_tide_pool_/6002.html"_s}));
    QVERIFY(host.log.contains(u"' -- skipped (not a post of this journal)\r\n"_s));
    // The sixth link differs from an earlier one only by "#comments", so it is the same post and
    // is not loaded again.
    QVERIFY(host.log.contains(u"link(6): '"_s +
                              service(u"/_tide_pool_/6001.html#comments' -- skipped (already searched)"_s)));
    QVERIFY(host.log.contains(u"--> link '"_s + service(u"/_tide_pool_/6002.html':\r\n"_s)));
    QVERIFY(host.log.contains(u"results: 1 links found (see log above);\r\n2 links scanned;\r\n"_s));
    const QString report = readAll(u"results.tmp._tide_pool_.2009.3-3.htm"_s);
    QVERIFY(report.contains(
        u">Rock pools</a> (Mar. 21st, 2009 at 2:15 pm), in the comments: periwinkle(1)<br>"_s));
}

void TestJournalRun::wholeJournal_data()
{
    QTest::addColumn<QString>("text");
    // Read back in two parts: the number up to the first blank and the wording after it. "8103 in
    // the comments" gives "8103" and "in the comments", so the number must stay the first word.
    QTest::addColumn<QString>("post"); // the one post that matches, with where
    QTest::newRow("a word only on the third comment page") << u"starfish"_s << u"8103 in the comments"_s;
    QTest::newRow("a word only inside a collapsed comment") << u"kelpie"_s << u"8103 in the comments"_s;
    QTest::newRow("a reply collapsed under it") << u"undertow"_s << u"8103 in the comments"_s;
    QTest::newRow("a collapsed comment of page 2") << u"sealskin"_s << u"8103 in the comments"_s;
    QTest::newRow("the oldest month's post") << u"lanternfish"_s << u"8101 in the entry"_s;
}

void TestJournalRun::wholeJournal()
{
    QFETCH(QString, text);
    QFETCH(QString, post);
    // Replaces the server made by init(), so that "long_tide" is the journal with its own host.
    // This has to stand before options(), journal() and service() are called, since these read
    // their addresses from m_server.
    m_server = std::make_unique<FixtureServer>(QString(), u"long_tide"_s);
    QVERIFY(m_server->start());
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(
        runSearch(RunKind::Plain, host, options(), params(u"long_tide"_s, u"all"_s, u"01"_s, u"12"_s, text)),
        RunEnd::Finished);
    // For the year "all" the run starts at the journal's calendar page instead of a year's page,
    // and takes the years, and then their months, from what it finds there.
    QVERIFY2(host.log.contains(u"link: \""_s + service(u"/~long_tide/calendar\";\r\n"_s)),
             qPrintable(host.log));
    QVERIFY(host.log.contains(u"    the journal's calendar has posts in 2003, 2007, 2011;\r\n"_s));
    QVERIFY(host.log.contains(u"    2003: posts in the months 02, 09 (of 01-12);\r\n"_s));
    QVERIFY(host.log.contains(u"    2007: posts in the months 05 (of 01-12);\r\n"_s));
    QVERIFY(host.log.contains(u"    2011: posts in the months 01, 12 (of 01-12);\r\n"_s));
    // The third page of comments and the collapsed threads are loaded in every row, whichever word
    // is searched: a word that stands only there could not be found otherwise.
    QVERIFY(host.log.contains(u"    its comments' further page '"_s + journal(u"/8103.html?page=3';\r\n"_s)));
    QVERIFY(host.log.contains(u"    a collapsed comment's thread at '"_s +
                              journal(u"/8103.html?thread=32&format=light';\r\n"_s)));
    // t33 stands on pages 1 and 2: seven comments, each once.
    QVERIFY(
        host.log.contains(u"    the calendar: 1 years page, 3 year pages, 5 month pages with posts;\r\n"
                          "    comments beyond the first page: 2 further pages, 0 expanded pages, 2 threads, "
                          "for 7 comments;\r\n"_s));
    QVERIFY(host.log.contains(u"results: 1 links found (see log above);\r\n5 links scanned;\r\n"_s));
    // The report's name takes the word "all" in the place of the year and keeps "01" as it was
    // given.
    const QString report = readAll(u"results.tmp.long_tide.all.01-12.htm"_s);
    // Splits the row's value at its first blank: section 0 to 0 is the post's number, and
    // everything from section 1 on is the wording of the place.
    const QString number = post.section(u' ', 0, 0);
    QVERIFY2(report.contains(journal(u"/"_s + number + u".html"_s)), qPrintable(report));
    QVERIFY2(report.contains(post.section(u' ', 1)), qPrintable(report));
    // Oldest first; no month without posts, no page twice.
    const QStringList asked = paths(m_server->requests());
    // The list agrees with the counts logged above. One years page asked for twice because of its
    // redirect, 3 year pages, 5 months, 5 posts, 2 further comment pages and 2 threads make 19
    // requests. It is the same for each row, as the text searched has no say in what is loaded.
    QCOMPARE(asked,
             (QStringList{u"/~long_tide/calendar"_s, u"/calendar"_s, u"/2003/"_s, u"/2003/02/"_s,
                          u"/8101.html"_s, u"/2003/09/"_s, u"/8102.html"_s, u"/2007/"_s, u"/2007/05/"_s,
                          u"/8103.html"_s, u"/8103.html?page=2"_s, u"/8103.html?page=3"_s,
                          u"/8103.html?thread=32&format=light"_s, u"/8103.html?thread=36&format=light"_s,
                          u"/2011/"_s, u"/2011/01/"_s, u"/8104.html"_s, u"/2011/12/"_s, u"/8105.html"_s}));
}

void TestJournalRun::monthWithoutPosts()
{
    RecordingDesktop desktop;
    RecordingHost host;
    // The expression "." matches any text with a character in it, so a result of 0 shows that
    // nothing was searched, not merely that nothing matched.
    QCOMPARE(runSearch(RunKind::Regex, host, options(),
                       params(u"quiet_harbor"_s, u"2008"_s, u"11"_s, u"11"_s, u"."_s)),
             RunEnd::Finished);
    QCOMPARE(host.log.count(u"-- skipped (not a post of this journal)"_s), 6);
    // In this log "Ok" follows the load of a post or of its comments, not that of the month page,
    // so its absence means that none of the six links was loaded.
    QVERIFY(!host.log.contains(u"Ok \r\n"_s));
    QVERIFY(host.log.endsWith(u"results: 0 links found (see log above);\r\n0 links scanned;\r\n"_s));
}

void TestJournalRun::badYearRange()
{
    RecordingDesktop desktop;
    RecordingHost host;
    // A range that runs backwards is no error to the caller: the run ends as Finished, says why in
    // the log, asks the server for nothing and still writes and opens a report with 0 results.
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2009-2008"_s, u"1"_s, u"12"_s, u"x"_s)),
             RunEnd::Finished);
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY2(
        host.log.contains(u"to month: 12;\r\nyear: \"2009-2008\" is a range that runs backwards; no month is "
                          "searched;\r\n\r\n--------------------\r\nresults: 0 links found"_s),
        qPrintable(host.log));
    QCOMPARE(desktop.opened.size(), 1);
}

void TestJournalRun::regexAndTranslatedQueries_data()
{
    // Found counts posts, not matches. The rows on white space fix how a line break reaches the
    // expression: as a character that "\s" matches, so the sentences on either side of it neither
    // run together nor lose the gap between them.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("found");
    QTest::newRow("a regular expression") << u"gull(wing)?s?\\b"_s << 2; // 5001's comment, 5002's text
    QTest::newRow("either word") << u"(capstan|anemone|foghorn)"_s << 2;
    QTest::newRow("a line break is white space") << u"metre\\.\\sNobody"_s << 1;
    QTest::newRow("never across a line break") << u"metre\\.Nobody"_s << 0;
    QTest::newRow("never the chrome") << u"Telegram|Disable ads|Advertisement"_s << 0;
}

void TestJournalRun::regexAndTranslatedQueries()
{
    QFETCH(QString, pattern);
    QFETCH(int, found);
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(runSearch(RunKind::Regex, host, options(),
                       params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, pattern)),
             RunEnd::Finished);
    QVERIFY2(host.log.contains(u"results: "_s + QString::number(found) + u" links found"_s),
             qPrintable(host.log));
    // One "found match" line for each post found, however often the expression matches in it, so
    // the count of these lines has to equal the count in the summary.
    QCOMPARE(host.log.count(u"    found match '"_s), found);
}

void TestJournalRun::noPausesBetweenLinks()
{
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, u"x"_s)),
             RunEnd::Finished);
    // Only event passes: the loads are waited on, not polled, and no link is followed by a pause.
    QVERIFY(!host.waits.isEmpty());
    QVERIFY(std::all_of(host.waits.begin(), host.waits.end(), [](int ms) { return ms == 0; }));
}

void TestJournalRun::stopIsSeenOnEveryLink_data()
{
    QTest::addColumn<bool>("offline");
    // The closing bracket belongs to the mark: "link(3" would also fit link 30. Links 3 and 10 are
    // chosen from the December page, where 3 is skipped and 10 is the first post loaded.
    QTest::addColumn<QString>("at"); // the log line after which the stop is asked
    QTest::newRow("online, a skipped link") << false << u"link(3)"_s;
    QTest::newRow("online, a loaded post") << false << u"link(10)"_s;
    QTest::newRow("offline, a skipped link") << true << u"link(3)"_s;
    QTest::newRow("offline, a loaded post") << true << u"link(10)"_s;
}

void TestJournalRun::stopIsSeenOnEveryLink()
{
    QFETCH(bool, offline);
    QFETCH(QString, at);
    const RunOptions opts = options();
    const RunParameters p = params(u"quiet_harbor"_s, u"2008"_s, u"12"_s, u"12"_s, u"x"_s);
    RecordingDesktop desktop;
    // The pages have to be in the cache before the run under test, which then goes through the
    // same links without a server.
    if (offline)
        QVERIFY(cacheThenGoOffline(opts, p));
    RecordingHost host;
    // Asked with the host as it stands, this turns true as soon as the marked line is in the log
    // and stays true, since the log only grows. The mark is captured by value, so the function
    // holds its own copy.
    host.stopWhen = [at](const RecordingHost &h) { return h.log.contains(at); };
    QCOMPARE(runSearch(RunKind::Plain, host, opts, p), RunEnd::Stopped);
    QVERIFY2(host.log.endsWith(u"\r\n --- stopped by user --- \r\n"_s), qPrintable(host.log.right(300)));
    // Takes the digits out of the mark by dropping "link(" and ")". For "link(10)", 8 characters
    // long, mid(5, 2) gives "10", and the line that must not appear is then "link(11)".
    const int n = at.mid(5, at.size() - 6).toInt();
    QVERIFY(!host.log.contains(u"link("_s + QString::number(n + 1) + u')'));
    QVERIFY(!host.log.contains(u"results:"_s));
    // The stopped run opens no report. The one entry in the offline rows comes from the run that
    // filled the cache, which finished.
    QCOMPARE(desktop.opened.size(), offline ? 1 : 0);
}

void TestJournalRun::offlineReSearchEqualsTheOnlineOne()
{
    const RunOptions opts = options();
    const RunParameters p = params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, u"the"_s);
    const QString name = u"results.tmp.quiet_harbor.2008-2009.1-12.htm"_s;
    RecordingDesktop desktop;
    RecordingHost online;
    QCOMPARE(runSearch(RunKind::Plain, online, opts, p), RunEnd::Finished);
    // Kept in memory because the offline runs write their reports under the same name and replace
    // this one.
    const QByteArray onlineReport = readFile(name);
    QVERIFY(onlineReport.contains("5 links found"));

    // The server is left running here, unlike in cacheThenGoOffline(): a request that slipped
    // through offline would be answered and recorded, and the empty list at the end would show it.
    m_server->clearRequests();
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    for (const RunKind kind : {RunKind::Plain, RunKind::Regex}) {
        RecordingHost offline;
        QCOMPARE(runSearch(kind, offline, opts, p), RunEnd::Finished);
        QVERIFY(offline.messages.isEmpty());
        if (kind == RunKind::Plain) {
            // The offline log is compared as it is, against the online log with its dots taken
            // out. So going offline must change no line and must write no dots of its own either.
            QCOMPARE(offline.log, online.logWithoutDots());
            QCOMPARE(readFile(name), onlineReport);
        } else {
            // The log of an expression words its matches differently from that of a plain search,
            // so only the count is compared: "the" as an expression has to find the same five
            // posts.
            QVERIFY(offline.log.contains(u"results: 5 links found"_s));
        }
        QVERIFY(std::all_of(offline.waits.begin(), offline.waits.end(), [](int ms) { return ms == 0; }));
    }
    QCOMPARE(m_server->requests(), QStringList());
}

void TestJournalRun::failedPostsAreCountedNotSearched()
{
    // A post that drops its connection, and a no-script comments page that does.
    m_server->setFault(u"/5003.html"_s, Fault{FaultKind::Reset});
    // The fault is on the no-script address only, so post 5002 itself still loads and can be
    // searched and counted.
    m_server->setFault(u"/5002.html?nojs=1"_s, Fault{FaultKind::Reset});
    RecordingDesktop desktop;
    RecordingHost host;
    // The words looked for are those of an error page, not of a post: a result above 0 would mean
    // that the page put in the place of a failed load had been searched. A post that could not be
    // read also changes the end of the run from Finished to NotAllSearched.
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, u"cannot be displayed"_s)),
             RunEnd::NotAllSearched);
    const QString log = host.logWithoutDots();
    QVERIFY(log.contains(u"    its comments from the page's no-script address '"_s +
                         journal(u"/5002.html?nojs=1"_s)));
    // The failed post is named and counted, its error page never searched; the failed comments page
    // is not taken for the post's comments, which come from the post's own page.
    QVERIFY2(log.contains(journal(u"/5003.html'\r\nOk \r\n    the page could not be loaded: "_s)),
             qPrintable(log));
    QVERIFY(!log.contains(u"--> link '"_s));
    // Of the five posts 5003 is missing, which leaves 4 scanned and 1 not searched. 5002 is among
    // the 4 although its comments page failed, since the post was read.
    QVERIFY2(log.endsWith(u"results: 0 links found (see log above);\r\n4 links scanned;\r\n"
                          "    not searched: 1 post that could not be read;\r\n"_s),
             qPrintable(log.right(300)));
    // A run that missed a post still writes its report and opens it.
    QCOMPARE(desktop.opened.size(), 1);
}

void TestJournalRun::uncachedMonthIsCountedNotSearched()
{
    const RunOptions opts = options();
    RecordingDesktop desktop;
    RecordingHost online;
    // Caches December and its posts, and nothing of November. The text searched does not matter
    // here.
    QCOMPARE(runSearch(RunKind::Plain, online, opts,
                       params(u"quiet_harbor"_s, u"2008"_s, u"12"_s, u"12"_s, u"x"_s)),
             RunEnd::Finished);
    // Offline, November was never cached (as an evicted month): its posts are unknown, so unsearched.
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    RecordingHost offline;
    QCOMPARE(runSearch(RunKind::Plain, offline, opts,
                       params(u"quiet_harbor"_s, u"2008"_s, u"11"_s, u"12"_s, u"lamp"_s)),
             RunEnd::NotAllSearched);
    QVERIFY(offline.log.contains(u"    the page could not be loaded: not in the page cache;\r\n"_s));
    // The missing month does not end the run: December's two posts are still searched and "lamp"
    // is found in one. For November the count is of month pages and not of posts, because how many
    // posts it has cannot be known.
    QVERIFY2(
        offline.log.endsWith(u"results: 1 links found (see log above);\r\n2 links scanned;\r\n"
                             "    not searched: the posts of 1 month page that could not be read;\r\n"_s),
        qPrintable(offline.log.right(300)));
}

void TestJournalRun::wordsStayApart_data()
{
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("where");   // empty: no match
    QTest::addColumn<QString>("context"); // a piece of the context line, when one is checked
    // These four rows belong together. Between "Notes" and "Fandom" the post has a br, kept as a
    // line break: a plain search finds the words neither joined nor with a blank between them, and
    // an expression finds them only through "\s".
    QTest::newRow("plain, across a br") << false << u"NotesFandom"_s << QString() << QString();
    QTest::newRow("plain, a blank for the br") << false << u"Notes Fandom"_s << QString() << QString();
    QTest::newRow("regex, a br is white space")
        << true << u"Notes\\sFandom"_s << u"in the entry"_s << QString();
    QTest::newRow("regex, a br is never removed") << true << u"NotesFandom"_s << QString() << QString();
    QTest::newRow("plain, across blocks") << false << u"paragraphNext"_s << QString() << QString();
    QTest::newRow("regex, across blocks") << true << u"paragraph\\s+Next"_s << u"in the entry"_s << QString();
    QTest::newRow("plain, across cells") << false << u"leftright"_s << QString() << QString();
    QTest::newRow("regex, across cells") << true << u"left\\s+right"_s << u"in the entry"_s << QString();
    // A title and its text are searched as one piece, as are a comment's subject and its words. An
    // entry and its comments are separate pieces, and so are two comments: even "\s*" must not
    // reach from one into the next.
    QTest::newRow("title and text") << true << u"Notes\\s+Title"_s << u"in the entry"_s << QString();
    QTest::newRow("entry into its first comment") << true << u"wall\\.\\s*Gulls"_s << QString() << QString();
    QTest::newRow("one comment into the next") << true << u"there\\.\\s*Another"_s << QString() << QString();
    QTest::newRow("a comment's subject into its words")
        << true << u"Gulls\\s+They"_s << u"in the comments"_s << QString();
    QTest::newRow("in one comment only") << false << u"ramp"_s << u"in the comments"_s << QString();
    // The context: line breaks as blanks, each occurrence in the post's own letters.
    QTest::newRow("plain, the post's letters")
        << false << u"TIDEWATER"_s << u"in the entry"_s << u"Notes Fandom: <b>Tidewater</b> Rating: G"_s;
    // Neither kind of search minds upper and lower case, so "GULL" finds "gull". The report has to
    // show the post's spelling, never that of the query, and the context rows hold the two apart
    // by using other letters.
    QTest::newRow("plain, a match of each, two spellings")
        << false << u"GULL"_s << u"in the entry and in the comments"_s << u"Another <b>gull</b>, later"_s;
    QTest::newRow("regex, the match's letters")
        << true << u"tide\\w+"_s << u"in the entry"_s << u"Fandom: <b>Tidewater</b> Rating"_s;
    QTest::newRow("either word") << true << u"(HARBOUR|ferry)"_s << u"in the entry and in the comments"_s
                                 << u"on the <b>harbour</b> wall."_s;
    QTest::newRow("followed by") << true << u"next.*FOG"_s << u"in the entry"_s
                                 << u"<b>Next came the fog</b>"_s;
}

void TestJournalRun::wordsStayApart()
{
    QFETCH(bool, regex);
    QFETCH(QString, text);
    QFETCH(QString, where);
    QFETCH(QString, context);
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(runSearch(regex ? RunKind::Regex : RunKind::Plain, host, options(),
                       params(u"kept_apart"_s, u"2010"_s, u"5"_s, u"5"_s, text)),
             RunEnd::Finished);
    const QString report = readAll(u"results.tmp.kept_apart.2010.5-5.htm"_s);
    // One month is searched and one post in it can match, so the count is 1 when a place is
    // expected and 0 when the row leaves it empty.
    QVERIFY2(host.log.contains(u"results: "_s + (where.isEmpty() ? u"0"_s : u"1"_s) + u" links found"_s),
             qPrintable(host.log));
    if (where.isEmpty())
        return;
    QVERIFY2(report.contains(u"(May 14 2010, 09:00), "_s + where + u": "_s), qPrintable(report));
    QVERIFY2(report.contains(context), qPrintable(report));
    // The context line holds no line break of the post's: one line in the report's source.
    const qsizetype at = report.indexOf(u"&nbsp;&nbsp;&nbsp;&nbsp; "_s);
    QVERIFY(at > 0);
    QVERIFY(report.indexOf(u"<br>"_s, at) < report.indexOf(u"\r\n"_s, at));
}

void TestJournalRun::postRedirectingOffTheJournalIsNotSearched()
{
    // The post sends the loader to a page elsewhere that holds the words: that page is no post.
    m_server->setPage(u"/5003.html"_s, "{{SERVICE}}/offsite/news.html", "text/html", 302);
    RecordingDesktop desktop;
    RecordingHost host;
    // The text searched stands on the page the redirect leads to, so a result of 0 depends on the
    // run looking at where a load ended and not only at the link it followed.
    QCOMPARE(runSearch(RunKind::Plain, host, options(),
                       params(u"quiet_harbor"_s, u"2009"_s, u"1"_s, u"1"_s, u"chip maker"_s)),
             RunEnd::Finished);
    const QString log = host.logWithoutDots();
    // The log is searched from the post's own line onwards, so the message about the redirect has
    // to belong to this post and not to an earlier link.
    const qsizetype at = log.indexOf(journal(u"/5003.html'\r\n"_s));
    QVERIFY2(at > 0, qPrintable(log));
    QVERIFY2(log.mid(at).contains(u"    it redirects to '"_s + service(u"/offsite/news.html"_s) +
                                  u"', not a post of this journal; not searched;\r\n"_s),
             qPrintable(log.mid(at)));
    QVERIFY2(log.contains(u"results: 0 links found"_s), qPrintable(log.right(300)));
}

void TestJournalRun::reSearchFromKeptTextsEqualsAParse_data()
{
    // The kind travels as an int and is cast back to RunKind in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << int(RunKind::Plain) << u"the"_s;
    QTest::newRow("regex") << int(RunKind::Regex) << u"gull(wing)?s?\\b|foghorn|driftnet"_s;
}

void TestJournalRun::reSearchFromKeptTextsEqualsAParse()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    const RunKind runKind = RunKind(kind);
    const RunOptions opts = options();
    const RunParameters p = params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, text);
    const QString name = u"results.tmp.quiet_harbor.2008-2009.1-12.htm"_s;
    RecordingDesktop desktop;
    // Runs the same search again and hands back its log and, through the reference, its report.
    // The report is read at once because each run writes the same file.
    auto run = [&](QByteArray &report) {
        RecordingHost host;
        runSearch(runKind, host, opts, p);
        report = readFile(name);
        return host.logWithoutDots();
    };
    // Online: every page read for its entry keeps its texts (a redirect has none).
    QByteArray onlineReport;
    const QString onlineLog = run(onlineReport);
    QVERIFY(onlineLog.contains(u"links found"_s));
    // The names of the kept texts after the first run. The later stages remove, spoil and check
    // exactly these files, and expect the run to make them again under the same names.
    const QStringList texts = cacheFiles(true);
    QVERIFY2(
        texts.size() >= 5 && texts.size() < cacheFiles(false).size(),
        qPrintable(QString::number(texts.size()) + u" of "_s + QString::number(cacheFiles(false).size())));
    // From here on nothing can come from the server, and the list, emptied now, must still be
    // empty at the end of the test.
    m_server->clearRequests();
    m_server->stop();
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));

    // Offline from the pages alone: parsed, a parse a core, and their texts kept again.
    for (const QString &t : texts)
        QVERIFY(QFile::remove(t));
    QByteArray report;
    QCOMPARE(run(report), onlineLog);
    QCOMPARE(report, onlineReport);
    // The run without texts has to leave the same set of files behind as the online one, or the
    // stages that follow would test something else.
    QCOMPARE(cacheFiles(true), texts);

    // Texts of other rules are made again.
    for (const QString &t : texts) {
        // ReadWrite does not empty the file, so only its beginning is overwritten, with a head
        // line that carries a rule number one lower. The run has to reject the texts by that
        // number.
        QFile file(t);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(QByteArray("velmorix texts ") + QByteArray::number(kPageTextRules - 1) + '\n') >
                0);
    }
    QCOMPARE(run(report), onlineLog);
    QCOMPARE(report, onlineReport);
    QHash<QString, QDateTime> written;
    for (const QString &t : texts) {
        QFile file(t);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // After the run the first line is the current head again, which shows that the file was
        // written anew and not used as it was. The times noted next are compared after the last
        // run.
        QCOMPARE(file.readLine(), pageTextsHead());
        written.insert(t, QFileInfo(t).lastModified());
    }

    // From the texts: the pages are never read (their bodies spoilt here would show), nor the
    // texts written again.
    for (const QString &page : cacheFiles(false)) {
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        // An entry is a head, an empty line and the page's body, so the body starts two characters
        // after the first "\n\n". The head is left as it is.
        const qsizetype body = bytes.indexOf("\n\n") + 2;
        // The body is filled with as many "x" as it had bytes, so the file keeps its length. A
        // page with an empty body writes 0 bytes, which is why the check is >= 0 and not > 0.
        QVERIFY(file.seek(body) && file.write(QByteArray(bytes.size() - body, 'x')) >= 0);
    }
    QCOMPARE(run(report), onlineLog);
    QCOMPARE(report, onlineReport);
    // An unchanged time means that the run took the texts as they were. Had it parsed the spoilt
    // pages instead, the log and report compared above would differ.
    for (const QString &t : texts)
        QCOMPARE(QFileInfo(t).lastModified(), written.value(t));
    QCOMPARE(m_server->requests().size(), 0);
}

void TestJournalRun::expressionGivesUpWithinTheRunsBudget_data()
{
    // Of the five posts, tried says on how many the expression is run. A budget of 60'000 ms
    // leaves room for all five; one of 0 is spent as soon as the first post has given up, so the
    // other four are only counted.
    QTest::addColumn<int>("budgetMs");
    QTest::addColumn<int>("tried"); // posts the expression was run on
    QTest::addColumn<bool>("offline");
    QTest::newRow("room for every post") << 60'000 << 5 << false;
    QTest::newRow("spent by the first post") << 0 << 1 << false;
    // Read ahead, the posts are only glanced at there, and the run's own test gives up as online.
    QTest::newRow("offline, room for every post") << 60'000 << 5 << true;
    QTest::newRow("offline, spent by the first post") << 0 << 1 << true;
}

void TestJournalRun::expressionGivesUpWithinTheRunsBudget()
{
    QFETCH(int, budgetMs);
    QFETCH(int, tried);
    QFETCH(bool, offline);
    RunOptions opts = options();
    opts.giveUpBudgetMs = budgetMs;
    RecordingDesktop desktop;
    // Backtracks past the engine's limit on any text of a few dozen characters without seven digits.
    const RunParameters p = params(u"quiet_harbor"_s, u"2008-2009"_s, u"1"_s, u"12"_s, u"(.|..)*\\d{7}"_s);
    if (offline)
        QVERIFY(cacheThenGoOffline(opts, p));
    RecordingHost host;
    // Giving up on posts is not the same as failing to read them: the run ends as Finished, not as
    // NotAllSearched.
    QCOMPARE(runSearch(RunKind::Regex, host, opts, p), RunEnd::Finished);
    const QString log = host.logWithoutDots();
    QCOMPARE(
        log.count(u"    the expression gave up on this page (too much backtracking); counted as no match;"_s),
        tried);
    const QString once = u"    the expression gave up on 1 posts in "_s;
    // The notice that the expression is dropped for the rest of the run appears once, and only if
    // posts were left untried: with 5 tried there is none, with 1 tried there is one.
    QCOMPARE(
        log.count(u" s; it is tried on none of the run's further posts, each counted as given up;\r\n"_s),
        tried < 5 ? 1 : 0);
    if (tried < 5)
        QVERIFY2(log.contains(once), qPrintable(log));
    // The summary is the same for all rows. Each of the five posts counts as scanned and as given
    // up, whether the expression was run on it or not.
    QVERIFY2(log.endsWith(u"results: 0 links found (see log above);\r\n5 links scanned;\r\n"
                          "5 posts the expression gave up on (counted as no match);\r\n"_s),
             qPrintable(log.right(300)));
}

// The guiless main creates a QCoreApplication, so the tests have an event loop for the loads but
// need no display. The moc file is included below because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestJournalRun)
#include "tst_journalrun.moc"
