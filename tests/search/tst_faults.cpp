// Runs against a server that misbehaves and against hostile typed input: every run must end
// (finished, or stopped when asked), with its report complete and well formed, and read nothing local.
#include "search/Scan.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"
#include "tests/search/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace velmorix;
using namespace velmorix::test;

namespace {

QByteArray page(const QByteArray &body)
{
    return "<html><head><title>t</title></head><body>" + body + "</body></html>";
}

// The single report in the current folder.
QByteArray theReport()
{
    const QStringList names = QDir::current().entryList({QStringLiteral("results.tmp.*.htm")}, QDir::Files);
    return names.size() == 1 ? readFile(names.first()) : QByteArray();
}

bool wellFormed(const QByteArray &report, qint64 found)
{
    return report.startsWith("<html>\r\n\r\n<head>\r\n") &&
           report.endsWith("\r\n</body>\r\n\r\n</html>\r\n") && report.count("<a href=") == found &&
           report.count("summary: ") == 1;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void misbehavingPages_data();
    void misbehavingPages();
    void monthPageWithTwentyThousandLinks();
    void localAndScriptLinksAreNotFollowed();
    void hostileFields_data();
    void hostileFields();
    void hostileSearchText_data();
    void hostileSearchText();

private:
    RunOptions options() const { return {m_server->serviceAddress(), true}; }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cwd;
    QString m_oldCwd;
};

void TestFaults::initTestCase()
{
    m_oldCwd = QDir::currentPath();
    // A page that never finishes ends as a failed load after this long.
    qputenv("VELMORIX_LOAD_TIMEOUT_S", "1");
}

void TestFaults::init()
{
    resetTestHome();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_cwd = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_cwd->path()));
}

void TestFaults::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    m_server.reset();
    m_cwd.reset();
}

void TestFaults::misbehavingPages_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QByteArray>("search");
    QTest::addColumn<int>("found");
    // What the log says of the bad page beside its link, when anything.
    QTest::addColumn<QString>("said");
    const QByteArray none;
    QTest::newRow("never finishes")
        << Fault{FaultKind::Hang} << none << false << QByteArray("needle") << 1
        << QStringLiteral("    the page could not be loaded: time-out: the page did not load within 1 s;");
    QTest::newRow("drips") << Fault{FaultKind::Drip, 0, 10} << none << false << QByteArray("needle") << 1
                           << QString();
    QTest::newRow("200 MiB") << Fault{FaultKind::Huge, 200LL << 20} << none << false << QByteArray("needle")
                             << 1 << QString();
    QTest::newRow("binary") << Fault{FaultKind::Binary, 1 << 20} << none << false << QByteArray("needle") << 1
                            << QString();
    QTest::newRow("redirect loop")
        << Fault{FaultKind::RedirectLoop} << none << false << QByteArray("needle") << 1
        << QStringLiteral("    the page could not be loaded: too many redirects (more than 20);");
    QTest::newRow("reset")
        << Fault{FaultKind::Reset} << none << false << QByteArray("needle") << 1
        << QStringLiteral(
               "    the page could not be loaded: the connection was closed before the answer was complete;");
    // A server's error page is what the browser shows, so it is searched like any page.
    QTest::newRow("500 page") << Fault{FaultKind::Status, 0, 0, 500} << none << false << QByteArray("needle")
                              << 2
                              << QStringLiteral(
                                     "    the page could not be loaded: HTTP 500 (Internal Server Error);");
    QTest::newRow("5 MiB word") << Fault{}
                                << QByteArray((5 << 20) / 2, 'x') + "needle" + QByteArray((5 << 20) / 2, 'y')
                                << false << QByteArray("needle") << 2 << QString();
    QTest::newRow("5 MiB word, regex")
        << Fault{} << QByteArray((5 << 20) / 2, 'x') + "needle" + QByteArray((5 << 20) / 2, 'y') << true
        << QByteArray("need.e") << 2 << QString();
    QTest::newRow("invalid UTF-8") << Fault{} << QByteArray("needle \xff\xfe\xc3 \xed\xa0\x80 end") << false
                                   << QByteArray("needle") << 2 << QString();
    QTest::newRow("NUL in text") << Fault{} << QByteArray("nee\0dle needle", 14) << false
                                 << QByteArray("needle") << 2 << QString();
    QTest::newRow("NUL in href") << Fault{} << QByteArray("<a href=\"/x\0y.html\">l</a> needle", 33) << true
                                 << QByteArray("needle") << 2 << QString();
    QTest::newRow("runaway pattern")
        << Fault{} << QByteArray(100000, 'a') + "b" << true << QByteArray("(a+)+$") << 1
        << QStringLiteral("    the expression gave up on this page (too much backtracking)");
    // Past the parser's budget, even without its stray end tags: the log says how much was read.
    QByteArray deep("needle");
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    for (int i = 0; i < 100000; ++i)
        deep += "</form>";
    QTest::newRow("too complex to read whole")
        << Fault{} << deep << false << QByteArray("needle") << 2
        << QStringLiteral("    the page is too complex to read whole; its text was cut at 4");
}

void TestFaults::misbehavingPages()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, body);
    QFETCH(bool, regex);
    QFETCH(QByteArray, search);
    QFETCH(int, found);
    QFETCH(QString, said);
    // Only a row that ends in a time-out gets the short clock: the others, the endless page's 32 MiB
    // in a sanitizer build among them, must not become time-outs on a loaded machine.
    qputenv("VELMORIX_LOAD_TIMEOUT_S", said.contains(QLatin1String("time-out")) ? "1" : "60");
    const auto restoreTimeout = qScopeGuard([] { qputenv("VELMORIX_LOAD_TIMEOUT_S", "1"); });
    const QString s = m_server->serviceAddress();
    m_server->setPage(QStringLiteral("/~tester/2005/01/"),
                      page("<a href=\"" + s.toUtf8() + "/bad.html\">bad</a> <a href=\"" + s.toUtf8() +
                           "/good.html\">good</a>"));
    if (fault.kind == FaultKind::None)
        m_server->setPage(QStringLiteral("/bad.html"), page(body));
    else if (fault.kind == FaultKind::Status)
        m_server->setPage(QStringLiteral("/bad.html"), page("needle in an error page"), "text/html", 500);
    else
        m_server->setFault(QStringLiteral("/bad.html"), fault);
    m_server->setPage(QStringLiteral("/good.html"), page("a needle here"));
    if (search == "(a+)+$")
        m_server->setPage(QStringLiteral("/good.html"), page("aaaa"));

    RecordingDesktop desktop;
    RecordingHost host(100);
    const RunParameters params{QStringLiteral("tester"), QStringLiteral("2005"), QStringLiteral("1"),
                               QStringLiteral("1"), QString::fromUtf8(search)};
    const RunEnd end = regex ? RegScan(host, options(), params) : Scan(host, options(), params);
    QCOMPARE(end, RunEnd::Finished);
    QVERIFY2(
        host.log.endsWith(
            QStringLiteral("results: %1 links found (see log above);\r\n2 links scanned;\r\n").arg(found)),
        qPrintable(host.log.right(300)));
    QVERIFY(wellFormed(theReport(), found));
    QCOMPARE(desktop.opened.size(), 1);
    // Right after the bad page's "Ok ", before the good page's link.
    const QString strAfterOk = withoutProgressDots(host.log)
                                   .section(QStringLiteral("/bad.html'\r\nOk \r\n"), 1)
                                   .section(QStringLiteral("link("), 0, 0);
    if (said.isEmpty())
        QVERIFY2(!strAfterOk.startsWith(QLatin1String("    ")), qPrintable(strAfterOk));
    else
        QVERIFY2(strAfterOk.startsWith(said), qPrintable(strAfterOk));
}

void TestFaults::monthPageWithTwentyThousandLinks()
{
    QByteArray body;
    body.reserve(20000 * 40);
    for (int i = 0; i < 20000; ++i)
        body += "<a href=\"/d/" + QByteArray::number(i) + "/\">" + QByteArray::number(i) + "</a>\n";
    m_server->setPage(QStringLiteral("/~tester/2005/01/"), page(body));
    RecordingDesktop desktop;
    RecordingHost host(100000);
    QCOMPARE(Scan(host, options(),
                  {QStringLiteral("tester"), QStringLiteral("2005"), QStringLiteral("1"), QStringLiteral("1"),
                   QStringLiteral("x")}),
             RunEnd::Finished);
    QVERIFY(host.log.contains(QStringLiteral("/d/19999/' -- skipped\r\n\r\n---")));
    QVERIFY(host.log.contains(QStringLiteral("link(20000): '")));
    QVERIFY(wellFormed(theReport(), 0));
}

void TestFaults::localAndScriptLinksAreNotFollowed()
{
    m_server->setPage(QStringLiteral("/~tester/2005/01/"),
                      page("<a href=\"file:///etc/passwd\">a</a><a href=\"javascript:alert(1)\">b</a>"
                           "<a href=\"mailto:x@example.org\">c</a>"));
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(Scan(host, options(),
                  {QStringLiteral("tester"), QStringLiteral("2005"), QStringLiteral("1"), QStringLiteral("1"),
                   QStringLiteral("root:")}),
             RunEnd::Finished);
    QVERIFY(host.log.contains(QStringLiteral("link(1): 'file:///etc/passwd'\r\nOk \r\n... scanned;\r\n")));
    QVERIFY(host.log.contains(QStringLiteral("link(2): 'javascript:alert(1)'\r\nOk \r\n")));
    QVERIFY(
        host.log.endsWith(QStringLiteral("results: 0 links found (see log above);\r\n3 links scanned;\r\n")));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(desktop.opened.size(), 1);
}

void TestFaults::hostileFields_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("nick ../") << QStringLiteral("../../etc") << QStringLiteral("2005") << QStringLiteral("1")
                              << QStringLiteral("1");
    QTest::newRow("nick with NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                                   << QStringLiteral("2005") << QStringLiteral("1") << QStringLiteral("1");
    QTest::newRow("nick of 10,000") << QString(10000, QLatin1Char('n')) << QStringLiteral("2005")
                                    << QStringLiteral("1") << QStringLiteral("1");
    QTest::newRow("empty year and months") << QStringLiteral("tester") << QString() << QString() << QString();
    QTest::newRow("months out of range") << QStringLiteral("tester") << QStringLiteral("2005")
                                         << QStringLiteral("99999") << QStringLiteral("1");
    QTest::newRow("year as words") << QStringLiteral("tester") << QStringLiteral("two thousand")
                                   << QStringLiteral("1") << QStringLiteral("1");
}

void TestFaults::hostileFields()
{
    QFETCH(QString, nick);
    QFETCH(QString, year);
    QFETCH(QString, from);
    QFETCH(QString, to);
    RecordingDesktop desktop;
    RecordingHost host;
    QCOMPARE(Scan(host, options(), {nick, year, from, to, QStringLiteral("x")}), RunEnd::Finished);
    QVERIFY(host.log.endsWith(QStringLiteral(" links scanned;\r\n")));
    // The report lies in the current folder, whatever the fields hold.
    QVERIFY(wellFormed(theReport(), 0));
    QCOMPARE(desktop.opened.size(), 1);
    QCOMPARE(QFileInfo(desktop.opened.first().toLocalFile()).absolutePath(), QDir::currentPath());
}

void TestFaults::hostileSearchText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("regex");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" 'there'") << false;
    QTest::newRow("script") << QStringLiteral("<script>alert(1)</script>") << false;
    QTest::newRow("100,000 characters") << QString(100000, QLatin1Char('q')) << false;
    QTest::newRow("100,000 characters, regex") << QString(100000, QLatin1Char('q')) << true;
    QTest::newRow("invalid pattern") << QStringLiteral("[z-a") << true;
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << true;
}

void TestFaults::hostileSearchText()
{
    QFETCH(QString, text);
    QFETCH(bool, regex);
    const QString s = m_server->serviceAddress();
    m_server->setPage(QStringLiteral("/~tester/2005/01/"),
                      page("<a href=\"" + s.toUtf8() + "/p.html\">p</a>"));
    m_server->setPage(QStringLiteral("/p.html"),
                      page("say \"hi\" 'there' &lt;script&gt;alert(1)&lt;/script&gt;"));
    RecordingDesktop desktop;
    RecordingHost host;
    const RunParameters params{QStringLiteral("tester"), QStringLiteral("2005"), QStringLiteral("1"),
                               QStringLiteral("1"), text};
    QCOMPARE(regex ? RegScan(host, options(), params) : Scan(host, options(), params), RunEnd::Finished);
    const QByteArray report = theReport();
    QVERIFY(report.endsWith("</html>\r\n"));
    // The page's own markup characters reach the context line escaped.
    if (host.log.contains(QStringLiteral("results: 1 links found")))
        QVERIFY(report.contains("&lt;script&gt;"));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
