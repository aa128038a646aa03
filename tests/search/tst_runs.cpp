// Both runs end to end against the fixture server: what they log, load, skip and report.
#include "report/WriteString.h"
#include "search/Scan.h"
#include "settings/Registry.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"
#include "tests/search/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmorix;
using namespace velmorix::test;

namespace {

QByteArray page(const QString &body)
{
    return (QStringLiteral("<html><head><title>t</title></head><body>") + body +
            QStringLiteral("</body></html>"))
        .toUtf8();
}

QByteArray monthPage(const QStringList &hrefs)
{
    QString body;
    for (const QString &h : hrefs)
        body += QStringLiteral("<a href=\"") + h + QStringLiteral("\">x</a> ");
    return page(body);
}

QString readAll(const QString &path)
{
    return QString::fromLatin1(readFile(path));
}

} // namespace

class TestRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void monthsAsTyped_data();
    void monthsAsTyped();
    void badMonthField_data();
    void badMonthField();
    void plainRunLogsEveryStep();
    void linkNumbersRunOnAcrossMonths();
    void plainMatching_data();
    void plainMatching();
    void cancelWhileAPageLoads();
    void stopIsSeenOnEveryLink_data();
    void stopIsSeenOnEveryLink();
    void plainRunRefusesOffline();
    void reportThatCannotBeWritten();
    void repetitivePostHasABoundedContext();
    void scriptLinkMatchedByAnEmptyPattern();

    void regexRunLogsItsOwnTexts();
    void regexMatching_data();
    void regexMatching();
    void regexContextHasAWindowPerMatch();
    void badPattern();
    void runawayPatternEndsOnItsPage();
    void regexRunReadsTheCacheOffline();

private:
    RunParameters params(const QString &from, const QString &to, const QString &text) const;
    RunOptions options() const;
    QString post(const QString &name) const { return m_server->serviceAddress() + QLatin1Char('/') + name; }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cwd;
    QString m_oldCwd;
};

void TestRuns::initTestCase()
{
    m_oldCwd = QDir::currentPath();
}

void TestRuns::init()
{
    resetTestHome();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_cwd = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_cwd->path()));
}

void TestRuns::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    m_server.reset();
    m_cwd.reset();
}

RunParameters TestRuns::params(const QString &from, const QString &to, const QString &text) const
{
    return {QStringLiteral("tester"), QStringLiteral("2005"), from, to, text};
}

RunOptions TestRuns::options() const
{
    return {m_server->serviceAddress(), true};
}

void TestRuns::monthsAsTyped_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("months");
    QTest::newRow("1 to 3") << QStringLiteral("1") << QStringLiteral("3")
                            << QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")};
    QTest::newRow("00") << QStringLiteral("00") << QStringLiteral("00") << QStringList{QStringLiteral("00")};
    QTest::newRow("13") << QStringLiteral("13") << QStringLiteral("13") << QStringList{QStringLiteral("13")};
    QTest::newRow("from > to") << QStringLiteral("3") << QStringLiteral("1") << QStringList{};
    QTest::newRow("blank and sign") << QStringLiteral(" +9") << QStringLiteral("10")
                                    << QStringList{QStringLiteral("09"), QStringLiteral("10")};
}

void TestRuns::monthsAsTyped()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, months);
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(Scan(host, options(), params(from, to, QStringLiteral("x"))), RunEnd::Finished);

    QStringList expected;
    for (const QString &mm : months)
        expected << QStringLiteral("127.0.0.1:%1/~tester/2005/%2/").arg(m_server->port()).arg(mm);
    QCOMPARE(m_server->requests(), expected);
    const QString name =
        QStringLiteral("results.tmp.tester.2005.") + from + QLatin1Char('-') + to + QStringLiteral(".htm");
    QVERIFY2(QFile::exists(name), qPrintable(name));
    QVERIFY(
        host.log.endsWith(QStringLiteral("results: 0 links found (see log above);\r\n0 links scanned;\r\n")));
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QDir::current().absoluteFilePath(name))});
}

void TestRuns::badMonthField_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("line");
    QTest::newRow("text")
        << QStringLiteral("abc") << QStringLiteral("2")
        << QStringLiteral("from month: \"abc\" is not a whole number from -32768 to 32767; no month is "
                          "searched;\r\n");
    QTest::newRow("too large") << QStringLiteral("1") << QStringLiteral("40000")
                               << QStringLiteral(
                                      "to month: \"40000\" is not a whole number from -32768 to 32767; no "
                                      "month is searched;\r\n");
    QTest::newRow("empty") << QString() << QStringLiteral("1")
                           << QStringLiteral(
                                  "from month: \"\" is not a whole number from -32768 to 32767; no month "
                                  "is searched;\r\n");
}

void TestRuns::badMonthField()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, line);
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(Scan(host, options(), params(from, to, QStringLiteral("x"))), RunEnd::Finished);
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY2(host.log.contains(QStringLiteral("to month: ") + to + QStringLiteral(";\r\n") + line +
                               QStringLiteral("\r\n--------------------\r\nresults: 0 links found")),
             qPrintable(host.log));
    QCOMPARE(desktop.opened.size(), 1);
}

void TestRuns::plainRunLogsEveryStep()
{
    const QString j = m_server->serviceAddress();
    m_server->setPage(
        QStringLiteral("/~tester/2005/01/"),
        monthPage({j + QStringLiteral("/2005/01/15/"), j + QStringLiteral("/p1.html"),
                   j + QStringLiteral("/userinfo.bml?user=tester"), j + QStringLiteral("/p2.html")}));
    m_server->setPage(QStringLiteral("/p1.html"), page(QStringLiteral("We like intel chips.")));
    m_server->setPage(QStringLiteral("/p2.html"), page(QStringLiteral("Nothing here.")));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(
        Scan(host, options(), params(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("Intel"))),
        RunEnd::Finished);

    const QString expected = QStringLiteral("nick: \"tester\";\r\n"
                                            "year: \"2005\";\r\n"
                                            "search-string: \"Intel\";\r\n"
                                            "link: \"%1/~tester/2005/\";\r\n"
                                            "from month: 01;\r\n"
                                            "to month: 01;\r\n"
                                            "Loading page ... \"%1/~tester/2005/01/\";\r\n"
                                            "Page loaded, parsing...\r\n"
                                            "link(1): '%1/2005/01/15/' -- skipped\r\n"
                                            "link(2): '%1/p1.html'\r\n"
                                            "Ok \r\n"
                                            "... scanned;\r\n"
                                            "--> link '%1/p1.html':\r\n"
                                            "    found string 'Intel' (occurrence 1)\r\n"
                                            "link(3): '%1/userinfo.bml?user=tester' -- skipped\r\n"
                                            "link(4): '%1/p2.html'\r\n"
                                            "Ok \r\n"
                                            "... scanned;\r\n"
                                            "\r\n--------------------\r\n"
                                            "results: 1 links found (see log above);\r\n"
                                            "2 links scanned;\r\n")
                                 .arg(j);
    QCOMPARE(host.logWithoutDots(), expected);
    // A 100 ms pause after every link, and every poll of a loading page waits 100 ms too.
    QVERIFY(host.waits.size() >= 4);
    QVERIFY(std::all_of(host.waits.begin(), host.waits.end(), [](int ms) { return ms == 100; }));
}

void TestRuns::linkNumbersRunOnAcrossMonths()
{
    const QString j = m_server->serviceAddress();
    m_server->setPage(
        QStringLiteral("/~tester/2005/01/"),
        monthPage({j + QStringLiteral("/a/"), j + QStringLiteral("/b/"), j + QStringLiteral("/c/")}));
    m_server->setPage(QStringLiteral("/~tester/2005/02/"), monthPage({j + QStringLiteral("/d/")}));
    RecordingDesktop desktop;
    RecordingHost host;
    Scan(host, options(), params(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("x")));
    QVERIFY(host.log.contains(QStringLiteral("link(3): '") + j +
                              QStringLiteral("/c/' -- skipped\r\nLoading page")));
    QVERIFY(
        host.log.contains(QStringLiteral("link(4): '") + j + QStringLiteral("/d/' -- skipped\r\n\r\n---")));
}

void TestRuns::plainMatching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("matches");
    QTest::newRow("Latin case") << QStringLiteral("INTEL inside") << QStringLiteral("intel") << true;
    QTest::newRow("Cyrillic case") << QString::fromUtf8("Новый ПРОЦЕССОР") << QString::fromUtf8("процессор")
                                   << true;
    QTest::newRow("line breaks kept") << QStringLiteral("foo<br>bar") << QStringLiteral("foobar") << false;
    QTest::newRow("empty string, text") << QStringLiteral("words") << QString() << true;
    QTest::newRow("empty string, empty page") << QString() << QString() << false;
    QTest::newRow("hidden text") << QStringLiteral("<div style=\"display:none\">secret</div>seen")
                                 << QStringLiteral("secret") << false;
}

void TestRuns::plainMatching()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, matches);
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage({post(QStringLiteral("p.html"))}));
    m_server->setPage(QStringLiteral("/p.html"), page(text));
    RecordingDesktop desktop;
    RecordingHost host;
    Scan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), search));
    QCOMPARE(host.log.contains(QStringLiteral("found string '")), matches);
    QCOMPARE(host.log.contains(QStringLiteral("results: 1 links found")), matches);
}

void TestRuns::cancelWhileAPageLoads()
{
    m_server->setPage(QStringLiteral("/~tester/2005/01/"),
                      monthPage({post(QStringLiteral("p1.html")), post(QStringLiteral("slow.html"))}));
    m_server->setPage(QStringLiteral("/p1.html"), page(QStringLiteral("x marks")));
    m_server->setFault(QStringLiteral("/slow.html"), Fault{FaultKind::Hang});
    RecordingDesktop desktop;
    RecordingHost host;
    host.stopWhen = [](const RecordingHost &h) { return h.log.contains(QStringLiteral("slow.html'\r\n..")); };
    QCOMPARE(Scan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("x"))),
             RunEnd::Stopped);
    QVERIFY2(host.log.endsWith(QStringLiteral(".\r\n --- stopped by user --- \r\n")), qPrintable(host.log));
    QVERIFY(!host.log.contains(QStringLiteral("results:")));
    QVERIFY(desktop.opened.isEmpty());
    const QString report = readAll(QStringLiteral("results.tmp.tester.2005.1-1.htm"));
    QVERIFY(report.endsWith(QStringLiteral(" ... <br>\r\n")));
    QVERIFY(!report.contains(QStringLiteral("summary:")));
}

void TestRuns::stopIsSeenOnEveryLink_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("skipped");
    // Offline a cached page loads at once, so no poll ever looks at the stop.
    QTest::newRow("offline, cached posts") << true << false;
    QTest::newRow("online, skipped links") << false << true;
    QTest::newRow("offline, skipped links") << true << true;
}

void TestRuns::stopIsSeenOnEveryLink()
{
    QFETCH(bool, offline);
    QFETCH(bool, skipped);
    QStringList links;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("p%1.html").arg(i);
        links << post(skipped ? name + QLatin1Char('/') : name);
        m_server->setPage(QLatin1Char('/') + name, page(QStringLiteral("words")));
    }
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage(links));
    const RunOptions opts = options();
    RecordingDesktop desktop;
    if (offline) {
        RecordingHost online;
        QCOMPARE(RegScan(online, opts, params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("x"))),
                 RunEnd::Finished);
        m_server->stop();
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    }
    RecordingHost host;
    host.stopWhen = [](const RecordingHost &h) { return h.log.contains(QStringLiteral("link(3)")); };
    QCOMPARE(RegScan(host, opts, params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("x"))),
             RunEnd::Stopped);
    QVERIFY2(host.log.endsWith(QStringLiteral("\r\n --- stopped by user --- \r\n")),
             qPrintable(host.log.right(200)));
    QVERIFY(!host.log.contains(QStringLiteral("link(4)")));
    QVERIFY(!host.log.contains(QStringLiteral("results:")));
    QCOMPARE(desktop.opened.size(), offline ? 1 : 0);
}

void TestRuns::plainRunRefusesOffline()
{
    QFile old(QStringLiteral("results.tmp.tester.2005.1-1.htm"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier report");
    old.close();
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(Scan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("x"))),
             RunEnd::Offline);
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(host.messages.first().startsWith(QStringLiteral("Internet Explorer thinks it's offline.\r\n")));
    QVERIFY(host.messages.first().endsWith(QString::fromUtf8("убрать там галочку)\r\n")));
    QCOMPARE(host.messages.first().count(QStringLiteral("\r\n")), 7);
    QVERIFY(host.log.endsWith(QStringLiteral("to month: 1;\r\n\r\nDetected IE is offline; search stopped.\r\n"
                                             "Use \"Set Online Mode\" in the \"Internet Explorer Settings\" "
                                             "menu (velmorix settings online).\r\n")));
    QCOMPARE(readAll(old.fileName()), QStringLiteral("earlier report"));
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(desktop.opened.isEmpty());
}

void TestRuns::reportThatCannotBeWritten()
{
    // A folder where the report should be: no user, root included, can write that file.
    QVERIFY(QDir().mkdir(QStringLiteral("results.tmp.tester.2005.1-1.htm")));
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage({post(QStringLiteral("p.html"))}));
    m_server->setPage(QStringLiteral("/p.html"), page(QStringLiteral("x")));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(Scan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("x"))),
             RunEnd::ReportFailed);
    QCOMPARE(
        host.log.count(QStringLiteral("report file \"results.tmp.tester.2005.1-1.htm\" cannot be written: ")),
        1);
    QVERIFY(host.log.contains(QStringLiteral("results: 1 links found")));
    QVERIFY(desktop.opened.isEmpty());
}

void TestRuns::repetitivePostHasABoundedContext()
{
    // 200,000 occurrences would give 200,000 windows of ~160 characters each.
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage({post(QStringLiteral("p.html"))}));
    m_server->setPage(QStringLiteral("/p.html"), page(QStringLiteral("needle ").repeated(200000)));
    for (const bool regex : {false, true}) {
        RecordingDesktop desktop;
        RecordingHost host;
        const RunParameters p = params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("needle"));
        QCOMPARE(regex ? RegScan(host, options(), p) : Scan(host, options(), p), RunEnd::Finished);
        const QString report = readAll(QStringLiteral("results.tmp.tester.2005.1-1.htm"));
        QVERIFY(report.contains(QStringLiteral(" ... (199000 more occurrences) <br>\r\n")));
        QVERIFY(report.size() < 300'000); // 1,000 windows
    }
}

void TestRuns::scriptLinkMatchedByAnEmptyPattern()
{
    // The match counts as the run is specified, but the opened report must not hold a live script link.
    m_server->setPage(QStringLiteral("/~tester/2005/01/"),
                      monthPage({QStringLiteral("javascript:alert(document.cookie)")}));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(RegScan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("z*"))),
             RunEnd::Finished);
    QVERIFY(host.log.contains(QStringLiteral("results: 1 links found")));
    const QString report = readAll(QStringLiteral("results.tmp.tester.2005.1-1.htm"));
    QVERIFY(!report.contains(QStringLiteral("href=\"javascript")));
    QVERIFY(report.contains(QStringLiteral("javascript:alert(document.cookie): \"z*\"(1) <br>")));
}

void TestRuns::regexRunLogsItsOwnTexts()
{
    m_server->setPage(QStringLiteral("/~tester/2005/01/"),
                      monthPage({post(QStringLiteral("p1.html")), post(QStringLiteral("p2.html")),
                                 post(QStringLiteral("p3.html"))}));
    for (const char *p : {"/p1.html", "/p2.html", "/p3.html"})
        m_server->setPage(QLatin1String(p), page(QStringLiteral("an abc here")));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(
        RegScan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("a.c"))),
        RunEnd::Finished);
    QVERIFY(host.log.contains(QStringLiteral("search-string: \"a.c\";\r\n")));
    QVERIFY(host.log.contains(QStringLiteral("    found match 'a.c' (occurrence 3)\r\n")));
    const QString report = readAll(QStringLiteral("results.tmp.tester.2005.1-1.htm"));
    QVERIFY(report.contains(QStringLiteral("search expression: \"a.c\"; <br>\r\n")));
    QVERIFY(report.contains(QStringLiteral("\">\"a.c\"(3) </a><br>\r\n")));
    QVERIFY(report.contains(QStringLiteral("<b>abc</b>")));
}

void TestRuns::regexMatching_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("across a line break")
        << QStringLiteral("<p>one foo<br>bar two</p>") << QStringLiteral("foobar") << true;
    QTest::newRow("not with a blank")
        << QStringLiteral("<p>one foo<br>bar two</p>") << QStringLiteral("foo bar") << false;
    QTest::newRow("case ignored") << QStringLiteral("Intel") << QStringLiteral("INTEL") << true;
    QTest::newRow("Cyrillic case ignored")
        << QString::fromUtf8("процессор") << QString::fromUtf8("ПРОЦЕССОР") << true;
    QTest::newRow("dot star, empty page") << QString() << QStringLiteral(".*") << true;
    QTest::newRow("empty pattern, empty page") << QString() << QString() << true;
}

void TestRuns::regexMatching()
{
    QFETCH(QString, body);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage({post(QStringLiteral("p.html"))}));
    m_server->setPage(QStringLiteral("/p.html"), page(body));
    RecordingDesktop desktop;
    RecordingHost host;
    RegScan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), pattern));
    QCOMPARE(host.log.contains(QStringLiteral("results: 1 links found")), matches);
}

void TestRuns::regexContextHasAWindowPerMatch()
{
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage({post(QStringLiteral("p.html"))}));
    m_server->setPage(QStringLiteral("/p.html"),
                      page(QStringLiteral("Intel one. intel two. INTEL three. Intel four. "
                                          "intel five.")));
    RecordingDesktop desktop;
    RecordingHost host;
    RegScan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("intel")));
    QVERIFY(host.log.contains(QStringLiteral("results: 1 links found")));
    const QString report = readAll(QStringLiteral("results.tmp.tester.2005.1-1.htm"));
    QCOMPARE(report.count(QStringLiteral("<a href=")), 1);
    const QString leadIn = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp; ... ");
    const qsizetype at = report.indexOf(leadIn) + leadIn.size();
    QVERIFY(at > leadIn.size());
    const QString windows = report.mid(at, report.indexOf(QStringLiteral("<br>\r\n"), at) - at);
    QCOMPARE(windows.count(QStringLiteral(" ... ")), 5);
}

void TestRuns::badPattern()
{
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage({post(QStringLiteral("p.html"))}));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(RegScan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("(a"))),
             RunEnd::Finished);
    QVERIFY2(
        host.log.contains(QStringLiteral("to month: 1;\r\nbad regular expression \"(a\": missing closing "
                                         "parenthesis at offset 2\r\n\r\n--------------------\r\nresults: 0 "
                                         "links found (see log above);\r\n0 links scanned;\r\n")),
        qPrintable(host.log));
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(readAll(QStringLiteral("results.tmp.tester.2005.1-1.htm"))
                .contains(QStringLiteral("summary: 0 links")));
    QCOMPARE(desktop.opened.size(), 1);
}

void TestRuns::runawayPatternEndsOnItsPage()
{
    m_server->setPage(QStringLiteral("/~tester/2005/01/"),
                      monthPage({post(QStringLiteral("aaa.html")), post(QStringLiteral("ok.html"))}));
    m_server->setPage(QStringLiteral("/aaa.html"),
                      page(QString(200000, QLatin1Char('a')) + QLatin1Char('b')));
    m_server->setPage(QStringLiteral("/ok.html"), page(QStringLiteral("aaaa")));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(
        RegScan(host, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("(a+)+$"))),
        RunEnd::Finished);
    QCOMPARE(host.log.count(QStringLiteral("the expression gave up on this page")), 1);
    QVERIFY(host.log.contains(QStringLiteral("results: 1 links found")));
    QVERIFY(host.log.contains(QStringLiteral("2 links scanned;")));
}

void TestRuns::regexRunReadsTheCacheOffline()
{
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), monthPage({post(QStringLiteral("p.html"))}));
    m_server->setPage(QStringLiteral("/p.html"), page(QStringLiteral("cached words")));
    RecordingDesktop desktop;
    RecordingHost online;
    RegScan(online, options(), params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("cached")));
    QVERIFY(online.log.contains(QStringLiteral("results: 1 links found")));

    const RunOptions opts = options();
    m_server->stop();
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    RecordingHost offline;
    QCOMPARE(
        RegScan(offline, opts, params(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("cached"))),
        RunEnd::Finished);
    QVERIFY(offline.messages.isEmpty());
    QVERIFY(!offline.log.contains(QStringLiteral("offline")));
    QVERIFY(offline.log.contains(QStringLiteral("results: 1 links found")));
    QCOMPARE(desktop.opened.size(), 2);
}

QTEST_GUILESS_MAIN(TestRuns)
#include "tst_runs.moc"
