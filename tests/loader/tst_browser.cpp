// The page loader against the fixture journal server: loads, redirects, failures, limits, the
// page cache and offline mode, and what a visible browser hands to the desktop. The test thread
// polls Busy with plain sleeps and never runs an event loop, as the window's run does.
#include "core/Desktop.h"
#include "core/Environment.h"
#include "loader/Browser.h"
#include "loader/LoadRules.h"
#include "loader/PageCache.h"
#include "settings/Registry.h"
#include "tests/fixture/FixtureHttp.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/RawServer.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <QThread>

using namespace velmorix;
using velmorix::test::Fault;
using velmorix::test::FaultKind;
using velmorix::test::FixtureServer;

using velmorix::test::RecordingDesktop;

namespace {

// Polls Busy as a run does (here every 2 ms); nullptr when it never ends.
DocumentPtr waitDone(Browser &browser)
{
    QElapsedTimer clock;
    clock.start();
    while (browser.Busy()) {
        // Ninety seconds of elapsed time bound the poll. A load still busy by then yields a null
        // pointer, so QVERIFY on the result fails the test instead of leaving the whole run stuck
        // here.
        if (clock.elapsed() > 90000)
            return nullptr;
        QThread::msleep(2);
    }
    return browser.Document();
}

DocumentPtr load(Browser &browser, const QString &strUrl)
{
    // Navigate returns while an online load is still under way, so the document may be read only
    // after Busy has turned false. For a load that ends inside Navigate, as offline ones do, the
    // wait loop is not entered at all.
    browser.Navigate(strUrl);
    return waitDone(browser);
}

QStringList hrefs(const DocumentPtr &doc)
{
    // The order of the links in the document is kept, so tests can compare the whole list with one
    // QCOMPARE.
    QStringList result;
    for (const HtmlLink &link : doc->links)
        result << link.href;
    return result;
}

bool isEmptyDocument(const DocumentPtr &doc)
{
    // A null document counts as not empty. A load that ran out of time in waitDone therefore
    // cannot pass for an empty page.
    return doc && doc->links.isEmpty() && doc->body.innerText.isEmpty();
}

void setOffline(bool bOffline)
{
    // QVERIFY returns from this helper only: on a failed write the failure is recorded, but the
    // calling test runs on. Call it before constructing the Browser that should notice, because
    // the setting is read at construction.
    QVERIFY(Registry::RegWrite(kOfflinePath, bOffline ? 1 : 0, QStringLiteral("REG_DWORD")));
}

// The page holds the three kinds of href that need different resolving: from the root, relative
// with query and fragment, and absolute on another host. The b element sits inside a phrase, to
// show that inline markup does not split the text, and the script holds a word that must not turn
// up in it.
const QByteArray kLinksPage = "<html><head><title>T</title><script>var hidden = 'scriptword';</script></head>"
                              "<body><p>First <b>line</b></p><p>Second line</p>"
                              "<a href=\"/one.html\">one</a> <a href=\"two.html?x=1#c\">two</a> "
                              "<a href=\"http://elsewhere.example/three\">three</a></body></html>";

} // namespace

// One fixture server lives through the whole run, and init puts it and the process environment
// back to a known state. Qt Test calls init before each data row, but after the matching _data
// function has run. So faults and pages are set in the test bodies: anything a _data function put
// on the server would be wiped by clearOverrides before its row ran.
class TstBrowser : public QObject {
    Q_OBJECT

private:
    FixtureServer server;
    QString strService;
    QString strJournal;

    // The service address ends without a slash, so strPath has to bring its own.
    QString at(const QString &strPath) const { return strService + strPath; }

private Q_SLOTS:
    void initTestCase()
    {
        // The addresses are asked for after the start, when the port is known. If the start fails,
        // QVERIFY leaves initTestCase and Qt Test skips the test functions.
        QVERIFY(server.start());
        strService = server.serviceAddress();
        strJournal = server.journalAddress();
    }
    void init()
    {
        // Several tests switch offline mode on and do not switch it back, and most loads fill the
        // page cache. The reset here is what lets the next test begin online and with nothing
        // cached.
        test::resetTestHome();
        server.clearOverrides();
        server.clearRequests();
        // Environment variables belong to the process, and the tests that set these two do not
        // unset them. Without this, a limit of 0.5 s from one test would cut off the slower loads
        // of the next.
        qunsetenv("VELMORIX_LOAD_TIMEOUT_S");
        qunsetenv("VELMORIX_CONTACT");
        // A RecordingDesktop lives on the stack of its test. When a check there fails, the
        // function returns before its own setDesktop(nullptr), and this call drops the pointer
        // that would otherwise dangle.
        setDesktop(nullptr);
    }
    void cleanupTestCase() { server.stop(); }

    void pageIsLoadedAndParsed()
    {
        server.setPage(QStringLiteral("/t/page.html"), kLinksPage);
        Browser browser;
        // A hidden browser loads the page itself. A visible one fetches nothing and leaves the
        // address to the desktop, as visibleBrowserLoadsNothingItself shows.
        browser.Visible(false);
        browser.Silent(true);
        QVERIFY(!browser.Offline());
        QVERIFY(!browser.Busy());
        // Before the first Navigate there is already a document, empty but not null, so callers
        // may read Document() at any moment after construction.
        QVERIFY(isEmptyDocument(browser.Document()));
        const DocumentPtr doc = load(browser, at(QStringLiteral("/t/page.html")));
        QVERIFY(doc);
        QCOMPARE(doc->url, QUrl(at(QStringLiteral("/t/page.html"))));
        // Resolved against /t/page.html: "/one.html" replaces the whole path, "two.html?x=1#c"
        // replaces the last segment and keeps its query and fragment, giving /t/two.html?x=1#c,
        // and the absolute address stays as written.
        QCOMPARE(hrefs(doc),
                 (QStringList{at(QStringLiteral("/one.html")), at(QStringLiteral("/t/two.html?x=1#c")),
                              QStringLiteral("http://elsewhere.example/three")}));
        // The source has "First <b>line</b>", so finding "First line" shows that the tag was
        // dropped without losing the space or adding a break.
        QVERIFY2(doc->body.innerText.contains(QLatin1String("First line")), qPrintable(doc->body.innerText));
        QVERIFY(doc->body.innerText.contains(QLatin1String("Second line")));
        QVERIFY(!doc->body.innerText.contains(QLatin1String("scriptword")));
        // Only the page itself is fetched: no style sheet, script or image of it.
        QCOMPARE(server.requests().size(), 1);
        browser.Quit();
    }

    void monthPageRedirectIsFollowed()
    {
        Browser browser;
        const DocumentPtr doc = load(browser, at(QStringLiteral("/~ivory_lamp/2005/01/")));
        QVERIFY(doc);
        // The document carries the address the redirect led to, not the one given to Navigate.
        // Link resolving below depends on this.
        QCOMPARE(doc->url, QUrl(strJournal + QStringLiteral("/2005/01/")));
        const QStringList links = hrefs(doc);
        QVERIFY2(links.contains(strJournal + QStringLiteral("/1001.html")), qPrintable(links.join(u'\n')));
        // A relative href resolves against the final address, not the one navigated to.
        QVERIFY(links.contains(strJournal + QStringLiteral("/2004/12/31/")));
        // The counterpart of the check above: the same path under the service host would mean that
        // the links had been resolved against the address before the redirect.
        QVERIFY(!links.contains(strService + QStringLiteral("/2004/12/31/")));
        QVERIFY(doc->body.innerText.contains(QLatin1String("Five times a chip")));
        QVERIFY(!doc->body.innerText.contains(QLatin1String("adLink")));
        const QStringList requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests.at(0).startsWith(QLatin1String("127.0.0.1:")));
        QVERIFY(requests.at(1).startsWith(QLatin1String("localhost:")));
    }

    void charsets_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::newRow("windows-1251 named in the header") << QStringLiteral("/charsets/cp1251-header.html");
        QTest::newRow("KOI8-R named in a meta element") << QStringLiteral("/charsets/koi8r-meta.html");
        // Neither header nor markup names a charset here, so the loader has to arrive at
        // windows-1251 by itself.
        QTest::newRow("windows-1251 named nowhere") << QStringLiteral("/charsets/cp1251-undeclared.html");
    }
    void charsets()
    {
        QFETCH(QString, strPath);
        Browser browser;
        const DocumentPtr doc = load(browser, at(strPath));
        QVERIFY(doc);
        // Both charsets use one byte a letter, so text read with the wrong one still decodes, just
        // into other letters. Comparing a whole sentence is what tells a right choice from a wrong
        // one.
        QVERIFY2(doc->body.innerText.contains(
                     QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.")),
                 qPrintable(doc->body.innerText));
    }

    void nonHtmlBodyHasNoTextOrLinks()
    {
        Fault binary;
        binary.kind = FaultKind::Binary;
        binary.size = 100000;
        server.setFault(QStringLiteral("/t/file.bin"), binary);
        Browser browser;
        const DocumentPtr doc = load(browser, at(QStringLiteral("/t/file.bin")));
        QVERIFY(doc);
        // A body that is not HTML still gives a finished document with its own address; just the
        // text and the links stay empty. Callers can tell it from a page that was never loaded by
        // the url.
        QCOMPARE(doc->url, QUrl(at(QStringLiteral("/t/file.bin"))));
        QVERIFY(isEmptyDocument(doc));
    }

    void httpErrorShowsTheServersPage_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("strExpected");
        // Status 0 means that no fault is set. The path is unknown to the fixture server, whose
        // own 404 page is what the test looks for.
        QTest::newRow("404") << QStringLiteral("/~ivory_lamp/no/such/page.html") << 0
                             << QStringLiteral("was not found on this server");
        QTest::newRow("500") << QStringLiteral("/t/broken.html") << 500
                             << QStringLiteral("The server could not answer");
        QTest::newRow("403") << QStringLiteral("/t/forbidden.html") << 403
                             << QStringLiteral("The server could not answer");
    }
    void httpErrorShowsTheServersPage()
    {
        QFETCH(QString, strPath);
        QFETCH(int, status);
        QFETCH(QString, strExpected);
        // A row with a status makes the server answer this path with it. The text expected in
        // those rows is the body that the server sends with a faulty status.
        if (status) {
            Fault fault;
            fault.kind = FaultKind::Status;
            fault.status = status;
            server.setFault(strPath, fault);
        }
        Browser browser;
        const DocumentPtr doc = load(browser, at(strPath));
        QVERIFY(doc);
        QVERIFY2(doc->body.innerText.contains(strExpected), qPrintable(doc->body.innerText));
    }

    void networkFailureGivesAnErrorPage_data()
    {
        QTest::addColumn<QString>("strUrl");
        QTest::addColumn<bool>("bReset");
        // Listening without naming a port lets the system choose a free one. The number must be
        // read before close(), since a closed QTcpServer reports port 0. Once closed, nothing
        // listens there and a connection is refused, as long as no other process takes the port
        // meanwhile.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%1/page.html").arg(port) << false;
        // This row holds just a path, because the server registers faults by path. The test body
        // turns it into a full address.
        QTest::newRow("dropped connection") << QStringLiteral("/t/reset.html") << true;
        // The top-level name .invalid is reserved and does not resolve, so the lookup fails
        // whatever network the test runs on.
        QTest::newRow("unknown host") << QStringLiteral("http://no-such-host.invalid/page.html") << false;
    }
    void networkFailureGivesAnErrorPage()
    {
        QFETCH(QString, strUrl);
        QFETCH(bool, bReset);
        if (bReset) {
            // The order matters: the fault is registered under the bare path, and then strUrl
            // becomes the full address to load. The other way round, the fault would be stored
            // under a name no request asks for.
            server.setFault(strUrl, Fault{FaultKind::Reset});
            strUrl = at(strUrl);
        }
        Browser browser;
        const DocumentPtr doc = load(browser, strUrl);
        QVERIFY(doc);
        QVERIFY2(doc->body.innerText.contains(QUrl(strUrl).host()), qPrintable(doc->body.innerText));
    }

    void loadTimeOutEndsANeverEndingResponse_data()
    {
        QTest::addColumn<int>("kind");
        // The enum travels through the data table as an int, since a column type has to be known
        // to the Qt meta-type system, and the test body casts it back.
        QTest::newRow("headers, then nothing") << int(FaultKind::Hang);
        QTest::newRow("one byte a second") << int(FaultKind::Drip);
    }
    void loadTimeOutEndsANeverEndingResponse()
    {
        QFETCH(int, kind);
        // The value is in seconds and may be a fraction: 0.5 gives a limit of 500 ms. It has to be
        // in place before the load starts. With one byte a second from the server, the limit is
        // reached long before the answer could end.
        qputenv("VELMORIX_LOAD_TIMEOUT_S", "0.5");
        Fault fault;
        fault.kind = FaultKind(kind);
        fault.intervalMs = 1000;
        server.setFault(QStringLiteral("/t/slow.html"), fault);
        Browser browser;
        browser.Navigate(at(QStringLiteral("/t/slow.html")));
        // Busy must be true as soon as Navigate returns. Otherwise a caller that polls could take
        // a load that has not begun for one that has finished, and read the old document.
        QVERIFY(browser.Busy());
        const DocumentPtr doc = waitDone(browser);
        QVERIFY(doc);
        // Running out of time still ends in a document: an error page that says "time-out" and
        // names the address, not a null pointer and not the part received so far.
        QVERIFY2(doc->body.innerText.contains(QLatin1String("time-out")), qPrintable(doc->body.innerText));
        QVERIFY(doc->body.innerText.contains(QLatin1String("/t/slow.html")));
    }

    void redirectLoopEndsAsAFailedLoad()
    {
        server.setFault(QStringLiteral("/t/loop.html"), Fault{FaultKind::RedirectLoop});
        Browser browser;
        const DocumentPtr doc = load(browser, at(QStringLiteral("/t/loop.html")));
        QVERIFY(doc);
        // Giving up on a loop is reported with the address in the page, so a reader can tell which
        // of many loads went round in circles.
        QVERIFY2(doc->body.innerText.contains(QLatin1String("too many redirects")),
                 qPrintable(doc->body.innerText));
        QVERIFY(doc->body.innerText.contains(QLatin1String("/t/loop.html")));
        // The page and twenty redirects, then the loader gives up.
        QCOMPARE(server.requests().size(), 1 + kMaxRedirects);
    }

    void hugeBodyIsCapped_data()
    {
        QTest::addColumn<qint64>("size");
        // Both sizes must lie above kMaxPageBytes, because the test expects the kept body to be
        // exactly that long. Raising the limit beyond 40 MiB, which is 41,943,040 bytes, would
        // make this row fail.
        QTest::newRow("40 MiB") << qint64(40) * 1024 * 1024;
        QTest::newRow("200 MiB") << qint64(200) * 1024 * 1024;
    }
    void hugeBodyIsCapped()
    {
        QFETCH(qint64, size);
        Fault huge;
        huge.kind = FaultKind::Huge;
        huge.size = size;
        server.setFault(QStringLiteral("/t/huge.html"), huge);
        Browser browser;
        const DocumentPtr doc = load(browser, at(QStringLiteral("/t/huge.html")));
        QVERIFY(doc);
        // The text is counted in UTF-16 units and the limit in bytes, so this is a loose upper
        // bound. The exact check is the one on the cached body below.
        QVERIFY(doc->body.innerText.size() <= kMaxPageBytes);
        QVERIFY(!doc->body.innerText.isEmpty());
        // Reading stopped at the limit: that much, not more, was kept.
        const std::optional<CachedAnswer> cached = PageCache().find(QUrl(at(QStringLiteral("/t/huge.html"))));
        QVERIFY(cached);
        // A body cut at the limit counts as a loaded answer and is cached. This differs from a
        // connection that breaks off mid-body, which failureIsNamed expects not to be cached.
        QCOMPARE(cached->body.size(), kMaxPageBytes);
        QCOMPARE(server.requests().size(), 1);
    }

    // What a load that failed says about it, and that an answer that loaded says nothing.
    void failureIsNamed_data()
    {
        QTest::addColumn<QString>("strUrl");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("strFailure");
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port is put into the address while the server still listens; after close() it would
        // read as 0.
        const QString strRefused = QStringLiteral("http://127.0.0.1:%1/page.html").arg(closed.serverPort());
        closed.close();
        // A load that worked has an empty failure. This row keeps the others honest: a loader that
        // reported a failure for each load would be caught here.
        QTest::newRow("loaded") << QStringLiteral("/1003.html") << int(FaultKind::None) << 0 << QString();
        QTest::newRow("404") << QStringLiteral("/no/such/page.html") << int(FaultKind::None) << 0
                             << QStringLiteral("HTTP 404 (Not Found)");
        QTest::newRow("500") << QStringLiteral("/t/broken.html") << int(FaultKind::Status) << 500
                             << QStringLiteral("HTTP 500 (Internal Server Error)");
        // For a status without a known reason phrase the text ends after the number: "HTTP 599",
        // whereas 500 gives "HTTP 500 (Internal Server Error)".
        QTest::newRow("an unknown status")
            << QStringLiteral("/t/odd.html") << int(FaultKind::Status) << 599 << QStringLiteral("HTTP 599");
        QTest::newRow("refused") << strRefused << int(FaultKind::None) << 0
                                 << QStringLiteral("connection refused");
        QTest::newRow("unknown host") << QStringLiteral("http://no-such-host.invalid/page.html")
                                      << int(FaultKind::None) << 0 << QStringLiteral("host not found");
        QTest::newRow("dropped") << QStringLiteral("/t/reset.html") << int(FaultKind::Reset) << 0
                                 << QStringLiteral(
                                        "the connection was closed before the answer was complete");
        // Here the headers arrive and the body stops short. The wording is the same as for a
        // connection dropped before any answer, because in both cases what came is incomplete.
        QTest::newRow("closed mid-body")
            << QStringLiteral("/t/short.html") << int(FaultKind::ShortBody) << 0
            << QStringLiteral("the connection was closed before the answer was complete");
        // The 500 is in milliseconds and has to match the 0.5 s that the test body sets for the
        // hanging page. Change both together.
        QTest::newRow("time-out") << QStringLiteral("/t/hang.html") << int(FaultKind::Hang) << 0
                                  << timeOutText(500);
        QTest::newRow("redirect loop")
            << QStringLiteral("/t/loop.html") << int(FaultKind::RedirectLoop) << 0 << tooManyRedirectsText();
    }
    void failureIsNamed()
    {
        QFETCH(QString, strUrl);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, strFailure);
        // Only the hanging page needs a short clock; the others get the whole default, so that a
        // loaded machine cannot turn their answers into time-outs.
        if (FaultKind(kind) == FaultKind::Hang)
            qputenv("VELMORIX_LOAD_TIMEOUT_S", "0.5");
        // Rows that start with "http" are full addresses of hosts where nothing answers, and are
        // loaded as they stand. The rest are paths on the fixture server: their fault is
        // registered under the path first, and then the journal address is put in front.
        if (!strUrl.startsWith(QLatin1String("http"))) {
            // Without a fault the server answers from its own pages, which gives the post for
            // /1003.html and a genuine 404 for /no/such/page.html.
            if (FaultKind(kind) != FaultKind::None) {
                Fault fault;
                fault.kind = FaultKind(kind);
                fault.status = status;
                server.setFault(strUrl, fault);
            }
            strUrl = strJournal + strUrl;
        }
        Browser browser;
        const DocumentPtr doc = load(browser, strUrl);
        QVERIFY(doc);
        QCOMPARE(doc->failure, strFailure);
        // An HTTP error shows the server's own page; the loader's error page otherwise.
        if (!strFailure.isEmpty() && !strFailure.startsWith(QLatin1String("HTTP "))) {
            // The failure text and the visible page have to agree, so that a log line and what the
            // reader sees name the same cause.
            QVERIFY2(doc->body.innerText.contains(strFailure), qPrintable(doc->body.innerText));
            // What did not come whole is not kept for offline reading either (a redirect loop's
            // hops each came whole).
            if (FaultKind(kind) != FaultKind::RedirectLoop)
                QVERIFY(!PageCache().find(QUrl(strUrl)));
        }
    }

    void secureConnections()
    {
        // A TLS server on loopback with a self-signed certificate. Until the test trusts it, a load
        // fails and says why; then pages load over it, gzip and chunked, one kept connection carrying
        // them, and a redirect leads to another host of the same server.
        const QString strTls = qEnvironmentVariable("VELMORIX_FIXTURES") + QStringLiteral("/../tls/");
        const QByteArray certificate = test::readFile(strTls + QStringLiteral("loopback.crt"));
        QVERIFY(!certificate.isEmpty());
        FixtureServer secure;
        // The certificate and key are set before start(). That the server then speaks TLS is
        // confirmed by the https scheme of its address below.
        secure.setTls(certificate, test::readFile(strTls + QStringLiteral("loopback.key")));
        QVERIFY(secure.start());
        const QString strSecure = secure.serviceAddress();
        QVERIFY(strSecure.startsWith(QLatin1String("https://127.0.0.1:")));
        secure.setPage(QStringLiteral("/s/page.html"), kLinksPage);
        // The fault and the page share one path and work together: setPage supplies the body, and
        // the fault decides that it is sent in tiny chunks.
        secure.setFault(QStringLiteral("/s/chunked.html"), Fault{FaultKind::ByteChunks});
        secure.setPage(QStringLiteral("/s/chunked.html"), "<html><body><p>in chunks</p></body></html>");

        // This load has a Browser of its own and comes before the certificate is trusted. The
        // later loads use a fresh one, so no state of the refused connection can carry over.
        Browser untrusting;
        DocumentPtr doc = load(untrusting, strSecure + QStringLiteral("/s/page.html"));
        QVERIFY(doc);
        QVERIFY2(doc->failure.startsWith(QLatin1String("the secure connection failed: ")) &&
                     doc->failure.contains(QLatin1String("self-signed"), Qt::CaseInsensitive),
                 qPrintable(doc->failure));
        // A failed handshake yields no answer, and nothing may be stored for the address that
        // offline mode could later show as the page.
        QVERIFY(!PageCache().find(QUrl(strSecure + QStringLiteral("/s/page.html"))));

        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificates(QSslCertificate::fromData(certificate));
        // The default configuration applies to the whole process and is picked up by connections
        // made later, so it is changed before the second Browser is constructed.
        QSslConfiguration::setDefaultConfiguration(trusting);
        // The guard puts the old configuration back even when a QVERIFY below returns early, so
        // later tests do not inherit the extra trust. It refers to saved, which is declared
        // earlier and therefore outlives it.
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });

        Browser browser;
        // Counted after the refused load, so that its connection attempts do not enter the
        // differences checked below.
        const int connectionsBefore = secure.connections();
        doc = load(browser, strSecure + QStringLiteral("/s/page.html"));
        QVERIFY(doc);
        QCOMPARE(doc->failure, QString());
        QVERIFY2(doc->body.innerText.startsWith(QLatin1String("First line")),
                 qPrintable(doc->body.innerText));
        QCOMPARE(hrefs(doc), (QStringList{strSecure + QStringLiteral("/one.html"),
                                          strSecure + QStringLiteral("/s/two.html?x=1#c"),
                                          QStringLiteral("http://elsewhere.example/three")}));
        doc = load(browser, strSecure + QStringLiteral("/s/chunked.html"));
        QVERIFY(doc);
        QCOMPARE(doc->failure, QString());
        QCOMPARE(doc->body.innerText, QStringLiteral("in chunks"));
        // Two pages have been loaded and the count rose by one: the second load reused the
        // connection of the first. That works only if the chunked body was read exactly to its
        // end.
        QCOMPARE(secure.connections() - connectionsBefore, 1);
        doc = load(browser, strSecure + QStringLiteral("/~ivory_lamp/2005/01/"));
        QVERIFY(doc);
        QCOMPARE(doc->failure, QString());
        QCOMPARE(doc->url, QUrl(secure.journalAddress() + QStringLiteral("/2005/01/")));
        QVERIFY(doc->body.innerText.contains(QLatin1String("Five times a chip")));
        QCOMPARE(secure.connections() - connectionsBefore, 2);
    }

    void offlineMissIsNamed()
    {
        setOffline(true);
        Browser browser;
        browser.Navigate(at(QStringLiteral("/~ivory_lamp/2005/02/")));
        // There is no wait before reading the document, because an offline Navigate has finished
        // by the time it returns.
        QCOMPARE(browser.Document()->failure, QStringLiteral("not in the page cache"));
    }

    // An answer that is no page, or whose body still wears a coding the loader does not take off,
    // is a failed load that names why; the copy in the page cache stays as it was.
    void answersThatAreNoPageKeepTheCachedCopy_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        // This text and the good page of the test body both contain "words". The check for that
        // word therefore catches two mistakes at once: showing the body of the bad answer, and
        // showing the cached copy in its place.
        const QByteArray page = "<html><body><p>Bad words only.</p></body></html>";
        QTest::newRow("304 though nothing was asked for")
            << test::rawAnswer("HTTP/1.1 304 Not Modified", {"Content-Length: 0"}, {})
            << QStringLiteral("HTTP 304 (Not Modified) to a request that asked for no such answer");
        QTest::newRow("204") << test::rawAnswer("HTTP/1.1 204 No Content", {}, {})
                             << QStringLiteral("HTTP 204 (No Content): no page");
        const QByteArray zipped = test::gzipCompress(page);
        // The compressed page goes out as one chunk: its length in hexadecimal, the bytes, then
        // the closing zero chunk. A body of 100 bytes would be announced as 64. The chunk framing
        // itself is correct, so the gzip layer named in the field is the sole reason to refuse it.
        QTest::newRow("gzip, chunked")
            << test::rawAnswer("HTTP/1.1 200 OK",
                               {"Content-Type: text/html", "Transfer-Encoding: gzip, chunked"},
                               QByteArray::number(zipped.size(), 16) + "\r\n" + zipped + "\r\n0\r\n\r\n")
            << QStringLiteral("transfer coding \"gzip, chunked\" is not one the loader reads");
        // The page is compressed twice to match the two header fields. Repeated fields are read as
        // one list, hence "gzip, gzip" in the failure text.
        const QByteArray twice = test::gzipCompress(zipped);
        QTest::newRow("Content-Encoding in two fields")
            << test::rawAnswer("HTTP/1.1 200 OK",
                               {"Content-Type: text/html", "Content-Encoding: gzip", "Content-Encoding: gzip",
                                "Content-Length: " + QByteArray::number(twice.size())},
                               twice)
            << QStringLiteral("content coding \"gzip, gzip\", which the loader does not read");
    }
    void answersThatAreNoPageKeepTheCachedCopy()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        test::RawServer raw;
        QVERIFY(raw.start());
        const QByteArray good = "<html><body><p>The good words.</p></body></html>";
        raw.setAnswer("/p.html", test::rawAnswer("HTTP/1.1 200 OK",
                                                 {"Content-Type: text/html",
                                                  "Content-Length: " + QByteArray::number(good.size())},
                                                 good));
        const QString strUrl = raw.address() + QStringLiteral("/p.html");
        Browser browser;
        // The good answer is loaded first to fill the cache. The same address then gets the answer
        // under test, so an overwritten or deleted copy would show in the last check.
        QCOMPARE(load(browser, strUrl)->body.innerText, QStringLiteral("The good words."));
        raw.setAnswer("/p.html", answer);
        const DocumentPtr doc = load(browser, strUrl);
        QVERIFY(doc);
        QVERIFY2(doc->failure.contains(failure), qPrintable(doc->failure));
        QVERIFY(!doc->body.innerText.contains(QLatin1String("words")));
        // The stored body is compared byte for byte with the first answer: a failed load neither
        // replaces nor removes what was kept before.
        QCOMPARE(PageCache().find(QUrl(strUrl))->body, good);
    }

    void localHosts_data()
    {
        // These rows call the redirect rules directly and open no connection, so addresses that do
        // not exist or cannot be reached are fine here.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("refused");
        const QString pub = QStringLiteral("https://www.lj.test/1.html");
        QTest::newRow("public to public") << pub << QStringLiteral("http://offsite.test/") << false;
        QTest::newRow("public to a public address")
            << pub << QStringLiteral("http://93.184.216.34/") << false;
        QTest::newRow("public to loopback") << pub << QStringLiteral("http://127.0.0.1:8080/") << true;
        QTest::newRow("public to 127/8") << pub << QStringLiteral("http://127.9.9.9/") << true;
        // Host names are compared without regard to case, and a trailing dot, which marks a fully
        // qualified name, makes no difference.
        QTest::newRow("public to localhost") << pub << QStringLiteral("http://LocalHost./x") << true;
        QTest::newRow("public to a localhost subdomain")
            << pub << QStringLiteral("http://a.localhost/") << true;
        QTest::newRow("public to 10/8") << pub << QStringLiteral("http://10.1.2.3/") << true;
        QTest::newRow("public to 172.16/12") << pub << QStringLiteral("http://172.31.0.1/") << true;
        QTest::newRow("public to 172.32, public") << pub << QStringLiteral("http://172.32.0.1/") << false;
        QTest::newRow("public to 192.168/16") << pub << QStringLiteral("http://192.168.1.1/") << true;
        QTest::newRow("public to link-local") << pub << QStringLiteral("http://169.254.169.254/") << true;
        QTest::newRow("public to shared address space")
            << pub << QStringLiteral("http://100.64.0.1/") << true;
        QTest::newRow("public to 0.0.0.0") << pub << QStringLiteral("http://0.0.0.0/") << true;
        // An IPv4 address may be written as a single number: 127 * 16777216 + 1 = 2130706433,
        // which is 127.0.0.1. The rule has to judge the address meant, not its spelling.
        QTest::newRow("public to a decimal loopback") << pub << QStringLiteral("http://2130706433/") << true;
        QTest::newRow("public to ::1") << pub << QStringLiteral("http://[::1]:80/") << true;
        // An IPv4 address wrapped in IPv6 is judged by the IPv4 address inside.
        QTest::newRow("public to IPv4 in IPv6")
            << pub << QStringLiteral("http://[::ffff:127.0.0.1]/") << true;
        QTest::newRow("public to unique local") << pub << QStringLiteral("http://[fd00::1]/") << true;
        QTest::newRow("public to IPv6 link-local") << pub << QStringLiteral("http://[fe80::1]/") << true;
        QTest::newRow("public to public IPv6") << pub << QStringLiteral("http://[2001:db8::1]/") << false;
        QTest::newRow("local to local")
            << QStringLiteral("http://127.0.0.1:1/") << QStringLiteral("http://localhost:2/") << false;
        QTest::newRow("local to public") << QStringLiteral("http://192.168.0.1/") << pub << false;
    }
    void localHosts()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, refused);
        // redirectTarget turns the bytes of a Location field into a full address based on the page
        // that sent it. refusedRedirect returns the reason for a refusal, and an empty string
        // where the redirect may be followed.
        const QString strWhy = refusedRedirect(QUrl(from), redirectTarget(QUrl(from), to.toUtf8()));
        QCOMPARE(!strWhy.isEmpty(), refused);
        if (refused)
            QVERIFY2(strWhy.startsWith(QLatin1String("a redirect from www.lj.test to the local address ")),
                     qPrintable(strWhy));
    }

    // Every hop of a redirect goes the first request's way (here through a proxy, though the
    // settings would send the next host straight); a public host cannot send the loader to a
    // local one.
    void redirectsKeepTheirRoute()
    {
        test::RawServer proxy;
        QVERIFY(proxy.start());
        const QByteArray fixture = strService.toLatin1();
        // A client asks an HTTP proxy for the full address rather than just a path, so the
        // prepared answers are stored under whole addresses.
        proxy.setAnswer("http://www.public.test/a.html",
                        test::rawAnswer("HTTP/1.1 302 Found",
                                        {"Location: http://other.public.test/b.html", "Content-Length: 0"},
                                        {}));
        const QByteArray page = "<html><body><p>Through the proxy.</p></body></html>";
        proxy.setAnswer(
            "http://other.public.test/b.html",
            test::rawAnswer("HTTP/1.1 200 OK",
                            {"Content-Type: text/html", "Content-Length: " + QByteArray::number(page.size())},
                            page));
        proxy.setAnswer("http://www.public.test/r.html",
                        test::rawAnswer("HTTP/1.1 302 Found",
                                        {"Location: " + fixture + "/1001.html", "Content-Length: 0"}, {}));
        qputenv("http_proxy", proxy.address().toUtf8());
        // The exception names the host that the first redirect leads to. A loader that chose its
        // route anew at each hop would go straight to it, and the reserved .test name would not
        // resolve, so the page could not load.
        qputenv("no_proxy", "other.public.test");
        // init does not touch these two variables, so the guard has to take the proxy setting
        // away, also when a check below returns early.
        const auto restore = qScopeGuard([] {
            qputenv("http_proxy", "");
            qputenv("no_proxy", "");
        });
        Browser browser;
        DocumentPtr doc = load(browser, QStringLiteral("http://www.public.test/a.html"));
        QVERIFY(doc);
        QCOMPARE(doc->failure, QString());
        QCOMPARE(doc->body.innerText, QStringLiteral("Through the proxy."));
        doc = load(browser, QStringLiteral("http://www.public.test/r.html"));
        QVERIFY(doc);
        QCOMPARE(
            doc->failure,
            QStringLiteral("a redirect from www.public.test to the local address 127.0.0.1 was refused"));
        // The proxy saw a.html, b.html and r.html. The refused target is missing from the count,
        // and the fixture server saw nothing either, so the refusal came before any request was
        // sent.
        QCOMPARE(proxy.requests().size(), 3);
        QVERIFY2(server.requests().isEmpty(), qPrintable(server.requests().join(u' ')));
    }

    // A redirect from https to plain http is followed, as a browser follows it, and the document
    // says so for the log.
    void redirectOffHttpsIsNamed()
    {
        const QString strTls = qEnvironmentVariable("VELMORIX_FIXTURES") + QStringLiteral("/../tls/");
        const QByteArray certificate = test::readFile(strTls + QStringLiteral("loopback.crt"));
        FixtureServer secure;
        secure.setTls(certificate, test::readFile(strTls + QStringLiteral("loopback.key")));
        QVERIFY(secure.start());
        const QString strPlain = strJournal + QStringLiteral("/1001.html");
        // With status 302 the text given as the page is the target of the redirect, here a post on
        // the plain http server.
        secure.setPage(QStringLiteral("/s/down.html"), strPlain.toUtf8(), "text/html", 302);
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificates(QSslCertificate::fromData(certificate));
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
        Browser browser;
        DocumentPtr doc = load(browser, secure.serviceAddress() + QStringLiteral("/s/down.html"));
        QVERIFY(doc);
        QCOMPARE(doc->failure, QString());
        QCOMPARE(doc->url, QUrl(strPlain));
        // Leaving https is no failure: failure stays empty and the page is shown, while notice
        // records where the switch happened.
        QCOMPARE(doc->notice, QStringLiteral("a redirect left https for plain http at ") + strPlain);
        doc = load(browser, secure.serviceAddress() + QStringLiteral("/~ivory_lamp/2005/01/"));
        QVERIFY(doc);
        // This redirect stays within https, so there is nothing to note. It also shows that a
        // notice belongs to one document and does not cling to the Browser that loaded it.
        QCOMPARE(doc->notice, QString());
    }

    // A page whose head or framing misbehaves ends by itself, and the pages after it, on another
    // server, load as usual: nothing of the bad answer is left working behind them.
    void oneAnswerCannotHoldUpTheNext_data()
    {
        QTest::addColumn<int>("kind");
        // The meaning of size depends on the kind: bytes of a header line, a number of header
        // fields, or bytes of extension on each chunk. Zero stands for a line without end in the
        // first kind and for no extension in the last.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("bLoads");
        QTest::newRow("an endless header line") << int(FaultKind::EndlessHeader) << qint64(0) << false;
        QTest::newRow("a header line of 300 KiB")
            << int(FaultKind::EndlessHeader) << qint64(300 * 1024) << false;
        QTest::newRow("10,000 Set-Cookie fields") << int(FaultKind::ManyHeaders) << qint64(10000) << false;
        QTest::newRow("50 Set-Cookie fields") << int(FaultKind::ManyHeaders) << qint64(50) << true;
        QTest::newRow("1-byte chunks") << int(FaultKind::ByteChunks) << qint64(0) << true;
        QTest::newRow("1-byte chunks, 64-byte extensions")
            << int(FaultKind::ByteChunks) << qint64(64) << true;
        // The page has at least 307,200 bytes, each in its own chunk. With extensions of 8192
        // bytes that makes about 2.3 GiB of framing, against roughly 19 MiB with 64 bytes, so this
        // row must fail where the one above loads.
        QTest::newRow("1-byte chunks, 8 KiB extensions")
            << int(FaultKind::ByteChunks) << qint64(8192) << false;
    }
    void oneAnswerCannotHoldUpTheNext()
    {
        QFETCH(int, kind);
        QFETCH(qint64, size);
        QFETCH(bool, bLoads);
        // The limit is short enough to keep a stuck row brief, yet the failure checked below must
        // not be a time-out: the loader has to notice the bad answer by itself before five seconds
        // are over.
        qputenv("VELMORIX_LOAD_TIMEOUT_S", "5");
        QByteArray page = "<html><body><p>The first words.</p>";
        // The filler brings the body past 300 KiB, so that one-byte chunks come in the hundreds of
        // thousands.
        while (page.size() < 300 * 1024)
            page += "<p>Many more words of a long post about Intel boards.</p>\n";
        page += "<p>The last words.</p></body></html>";
        server.setPage(QStringLiteral("/t/bad.html"), page);
        Fault fault;
        fault.kind = FaultKind(kind);
        fault.size = size;
        server.setFault(QStringLiteral("/t/bad.html"), fault);
        // A second server, so that the pages loaded afterwards do not wait on whatever the first
        // is still sending, and so that its request count covers just those pages.
        FixtureServer healthy;
        QVERIFY(healthy.start());

        Browser browser;
        const DocumentPtr bad = load(browser, at(QStringLiteral("/t/bad.html")));
        QVERIFY(bad);
        if (bLoads) {
            QCOMPARE(bad->failure, QString());
            // Checking both the first and the last words shows that the long body arrived whole,
            // not merely that it began well.
            QVERIFY(bad->body.innerText.startsWith(QLatin1String("The first words.")));
            QVERIFY(bad->body.innerText.endsWith(QLatin1String("The last words.")));
        } else {
            QVERIFY(!bad->failure.isEmpty());
            QVERIFY2(!bad->failure.startsWith(QLatin1String("time-out")), qPrintable(bad->failure));
        }
        for (const char *post : {"/1003.html", "/1004.html", "/1005.html"}) {
            const DocumentPtr doc = load(browser, healthy.journalAddress() + QLatin1String(post));
            QVERIFY(doc);
            QCOMPARE(doc->failure, QString());
            QVERIFY2(!doc->body.innerText.isEmpty(), post);
        }
        // Three posts, three requests: none was lost, repeated or redirected.
        QCOMPARE(healthy.requests().size(), 3);
    }

    // An interim answer is not the page: the loader reads on to the final one, and the next page on
    // the same connection is that page's own.
    void interimAnswerIsWaitedOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("103, at once") << 103 << 0;
        // The pause makes the interim answer arrive alone, so the loader has to keep reading after
        // it. With no pause, both answers may come in one read, and the loader has to find where
        // the first one ends.
        QTest::newRow("103, then a pause") << 103 << 300;
        QTest::newRow("102, then a pause") << 102 << 300;
    }
    void interimAnswerIsWaitedOut()
    {
        QFETCH(int, status);
        QFETCH(int, intervalMs);
        Fault fault;
        fault.kind = FaultKind::Interim;
        fault.status = status;
        fault.intervalMs = intervalMs;
        server.setFault(QStringLiteral("/1001.html"), fault);
        Browser browser;
        const DocumentPtr first = load(browser, strJournal + QStringLiteral("/1001.html"));
        QVERIFY(first);
        QCOMPARE(first->failure, QString());
        QVERIFY2(first->body.innerText.contains(QLatin1String("Five times a chip")),
                 qPrintable(first->body.innerText));
        const std::optional<CachedAnswer> cached =
            PageCache().find(QUrl(strJournal + QStringLiteral("/1001.html")));
        QVERIFY(cached);
        // The cache must hold the final status. Storing 103 or 102 would leave an answer without a
        // page for offline reading.
        QCOMPARE(cached->status, 200);
        QVERIFY(cached->body.contains("Five times a chip"));
        const DocumentPtr second = load(browser, strJournal + QStringLiteral("/1003.html"));
        QVERIFY(second);
        // If the interim answer had been taken for the whole reply, the real first page would
        // still be waiting on the connection and would be read as the answer to this request.
        QVERIFY(!second->body.innerText.contains(QLatin1String("Five times a chip")));
        QVERIFY(second->body.innerText.contains(QLatin1String("Old names")));
    }

    // A body that does not decode is a failed load, named so, and never kept in the page cache.
    void undecodableBodyIsAFailedLoad_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("size");
        // Deflate shrinks such data by a factor of up to about 1000, so 256 MiB can travel as some
        // 260 KB. The size on the wire therefore says nothing about the size unpacked, and the
        // limit has to be applied while decoding.
        QTest::newRow("gzip bomb, 256 MiB of zeros") << int(FaultKind::GzipBomb) << qint64(256) * 1024 * 1024;
        QTest::newRow("gzip that breaks off") << int(FaultKind::BrokenGzip) << qint64(0);
    }
    void undecodableBodyIsAFailedLoad()
    {
        QFETCH(int, kind);
        QFETCH(qint64, size);
        Fault fault;
        fault.kind = FaultKind(kind);
        fault.size = size;
        server.setFault(QStringLiteral("/t/packed.html"), fault);
        Browser browser;
        const DocumentPtr doc = load(browser, at(QStringLiteral("/t/packed.html")));
        QVERIFY(doc);
        QVERIFY2(doc->failure.startsWith(QLatin1String("the body could not be decoded")),
                 qPrintable(doc->failure));
        // The error page is the loader's own, so it quotes the failure and has no links, rather
        // than showing the part that did decode.
        QVERIFY(doc->body.innerText.contains(doc->failure));
        QVERIFY(doc->links.isEmpty());
        QVERIFY(!PageCache().find(QUrl(at(QStringLiteral("/t/packed.html")))));
    }

    void retryAfterIsWaitedOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("retryAfterS");
        QTest::addColumn<bool>("bRetried");
        QTest::newRow("503, 1 s") << 503 << 1 << true;
        QTest::newRow("429, 0 s") << 429 << 0 << true;
        // The wait the loader accepts lies somewhere below 121 s. Beyond it the answer is treated
        // as final and no second request is made.
        QTest::newRow("503, too long to wait") << 503 << 121 << false;
    }
    void retryAfterIsWaitedOut()
    {
        QFETCH(int, status);
        QFETCH(int, retryAfterS);
        QFETCH(bool, bRetried);
        server.setPage(QStringLiteral("/t/polite.html"), kLinksPage);
        Fault fault;
        fault.kind = FaultKind::RetryAfter;
        fault.status = status;
        fault.retryAfterS = retryAfterS;
        server.setFault(QStringLiteral("/t/polite.html"), fault);
        Browser browser;
        const DocumentPtr doc = load(browser, at(QStringLiteral("/t/polite.html")));
        QVERIFY(doc);
        // A retried load makes two requests: the first gets the status with its Retry-After, the
        // second gets the real page. Otherwise there is one request and the server's "slow down"
        // page is the document.
        QCOMPARE(server.requests().size(), bRetried ? 2 : 1);
        QCOMPARE(doc->body.innerText.contains(QLatin1String("Second line")), bRetried);
        QCOMPARE(doc->body.innerText.contains(QLatin1String("slow down")), !bRetried);
    }

    void quitAbortsALoadAtOnce()
    {
        server.setFault(QStringLiteral("/t/hang.html"), Fault{FaultKind::Hang});
        Browser browser;
        const DocumentPtr before = browser.Document();
        browser.Navigate(at(QStringLiteral("/t/hang.html")));
        QVERIFY(browser.Busy());
        browser.Quit();
        // Busy is checked right after Quit, with no wait in between: the server would leave the
        // request hanging, so nothing but the abort can have ended the load.
        QVERIFY(!browser.Busy());
        QVERIFY(browser.Document());
        // Further calls are harmless and load nothing.
        browser.Quit();
        browser.Navigate(at(QStringLiteral("/t/hang.html")));
        QVERIFY(!browser.Busy());
        QThread::msleep(100);
        // The abort may come before or after the first request reaches the server, so both none
        // and one are right. A second request would mean that Navigate still loads after Quit, and
        // the pause gives it time to show up.
        QVERIFY(server.requests().size() <= 1);
    }

    void newNavigateAbortsTheRunningLoad()
    {
        server.setFault(QStringLiteral("/t/hang.html"), Fault{FaultKind::Hang});
        server.setPage(QStringLiteral("/t/page.html"), kLinksPage);
        Browser browser;
        browser.Navigate(at(QStringLiteral("/t/hang.html")));
        // The first load is replaced without being waited for. The document must be the second
        // page; a late result of the aborted load must not overwrite it.
        const DocumentPtr doc = load(browser, at(QStringLiteral("/t/page.html")));
        QVERIFY(doc);
        QCOMPARE(doc->url, QUrl(at(QStringLiteral("/t/page.html"))));
        QVERIFY(doc->body.innerText.contains(QLatin1String("Second line")));
    }

    void linksStayReadableAfterNavigatingAway()
    {
        Browser browser;
        const DocumentPtr month = load(browser, at(QStringLiteral("/~ivory_lamp/2005/01/")));
        QVERIFY(month);
        const QStringList before = hrefs(month);
        QVERIFY(!before.isEmpty());
        // At most four links are followed, enough to replace the current document several times.
        // load returns a document even when an address fails, so a missing page would not stop the
        // loop.
        for (const QString &strHref : before.mid(0, 4))
            QVERIFY(load(browser, strHref));
        QVERIFY(browser.Document() != month);
        // Each load makes a new document instead of refilling the old one. Holding the pointer is
        // enough to keep its links, which lets a run walk through a month page while loading the
        // posts it lists.
        QCOMPARE(hrefs(month), before);
    }

    void offlineReadsTheCache()
    {
        const QString strMonth = at(QStringLiteral("/~ivory_lamp/2005/01/"));
        DocumentPtr online;
        {
            Browser browser;
            online = load(browser, strMonth);
            QVERIFY(online);
            // The post is loaded by its own address, so that it is in the cache when the offline
            // part asks for it.
            QVERIFY(load(browser, strJournal + QStringLiteral("/1001.html")));
            browser.Quit();
        }
        setOffline(true);
        // The requests made while filling the cache are forgotten here, so the empty list expected
        // at the end covers the offline loads alone.
        server.clearRequests();
        Browser browser;
        QVERIFY(browser.Offline());
        // Through the cached redirect, at once, without touching the network.
        browser.Navigate(strMonth);
        QVERIFY(!browser.Busy());
        const DocumentPtr offline = browser.Document();
        // The address is again the one after the redirect, so the redirect itself was stored too
        // and links resolve offline just as they did online.
        QCOMPARE(offline->url, online->url);
        QCOMPARE(hrefs(offline), hrefs(online));
        QCOMPARE(offline->body.innerText, online->body.innerText);
        browser.Navigate(strJournal + QStringLiteral("/1001.html"));
        QVERIFY(!browser.Busy());
        QVERIFY(browser.Document()->body.innerText.contains(QLatin1String("Five times a chip")));
        QCOMPARE(server.requests(), QStringList());
    }

    void offlineMissGivesTheOfflinePage()
    {
        setOffline(true);
        Browser browser;
        QVERIFY(browser.Offline());
        // init has emptied the cache and this test loads nothing beforehand, so the address is
        // bound to be missing.
        browser.Navigate(at(QStringLiteral("/~ivory_lamp/2005/02/")));
        QVERIFY(!browser.Busy());
        const QString strText = browser.Document()->body.innerText;
        QVERIFY2(strText.contains(QLatin1String("This page is not available offline.")), qPrintable(strText));
        QCOMPARE(server.requests(), QStringList());
    }

    // A cache file that is not a plain file (here a FIFO, whose open would wait for a writer for
    // ever) counts as not cached: the offline load ends at once.
    void offlineSkipsCacheFilesThatAreNoPlainFiles()
    {
        const QString strPost = strJournal + QStringLiteral("/1001.html");
        {
            Browser browser;
            QVERIFY(load(browser, strPost));
        }
        QStringList fifos;
        QDirIterator files(PageCache::directory(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString strFile = files.next();
            QVERIFY(QFile::remove(strFile));
            // The FIFO takes the exact name of the cache file, so the lookup still finds something
            // at the path it expects.
            QVERIFY(test::makeFifo(strFile));
            fifos << strFile;
        }
        // Without this check an empty cache directory would let the test pass, since a plain miss
        // gives the same result.
        QVERIFY(!fifos.isEmpty());
        setOffline(true);

        // The watchdog is set up before Navigate, because an offline load reads the cache on the
        // way to returning. An open that waited for a writer would stop this very thread, and
        // nothing after it could react.
        test::FifoWatchdog watchdog(fifos);
        Browser browser;
        browser.Navigate(strPost);
        QVERIFY(watchdog.done());
        QVERIFY(!browser.Busy());
        QCOMPARE(browser.Document()->failure, QStringLiteral("not in the page cache"));
        QVERIFY(browser.Document()->body.innerText.contains(
            QLatin1String("This page is not available offline.")));
    }

    void offlineSettingIsReadAtConstruction()
    {
        Browser online;
        setOffline(true);
        // The setting was changed after this Browser was made and does not reach it, so one
        // browser does not switch mode in the middle of a run.
        QVERIFY(!online.Offline());
        QVERIFY(Browser().Offline());
        setOffline(false);
        QVERIFY(!Browser().Offline());
    }

    void otherSchemesGiveAnEmptyDocument_data()
    {
        QTest::addColumn<QString>("strUrl");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(document.cookie)");
        QTest::newRow("mailto") << QStringLiteral("mailto:ivory_lamp@example.org");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/pub/");
        QTest::newRow("about") << QStringLiteral("about:blank");
        // Three slashes leave the host empty. The scheme alone would be accepted, so this row
        // shows that a host is required as well.
        QTest::newRow("no host") << QStringLiteral("http:///t/page.html");
        QTest::newRow("garbage") << QStringLiteral("::not an address::");
        QTest::newRow("empty") << QString();
    }
    void otherSchemesGiveAnEmptyDocument()
    {
        QFETCH(QString, strUrl);
        server.setPage(QStringLiteral("/t/page.html"), kLinksPage);
        Browser browser;
        // A page with text is loaded first. Otherwise the empty document found below could simply
        // be the one that a new Browser starts with.
        QVERIFY(load(browser, at(QStringLiteral("/t/page.html"))));
        server.clearRequests();
        browser.Navigate(strUrl);
        QVERIFY(!browser.Busy());
        QVERIFY(isEmptyDocument(browser.Document()));
        // Also while a page is still loading: that load is dropped.
        server.setFault(QStringLiteral("/t/hang.html"), Fault{FaultKind::Hang});
        browser.Navigate(at(QStringLiteral("/t/hang.html")));
        // An address that is not loaded still counts as navigating: it ends the load before it and
        // replaces the document.
        browser.Navigate(strUrl);
        QVERIFY(!browser.Busy());
        QVERIFY(isEmptyDocument(browser.Document()));
        QThread::msleep(50);
        QVERIFY(!browser.Busy());
        const QStringList requests = server.requests();
        // The dropped load may or may not have reached the server before it was ended. If
        // something arrived, it must be that page and nothing else.
        QVERIFY2(requests.size() <= 1 && (requests.isEmpty() || requests.at(0).endsWith(u"/t/hang.html")),
                 qPrintable(requests.join(u' ')));
    }

    void requestsCarryTheUserAgent_data()
    {
        QTest::addColumn<QByteArray>("contact");
        QTest::newRow("plain") << QByteArray();
        QTest::newRow("with contact") << QByteArrayLiteral("ops@example.org");
    }
    void requestsCarryTheUserAgent()
    {
        QFETCH(QByteArray, contact);
        // The variable stays unset in the plain row, as init left it, and is set before the load
        // in the other.
        if (!contact.isEmpty())
            qputenv("VELMORIX_CONTACT", contact);
        Browser browser;
        QVERIFY(load(browser, at(QStringLiteral("/~ivory_lamp/2005/01/"))));
        const QList<QByteArray> agents = server.userAgents();
        // The month page redirects, so there are two requests, and the header must be on both, not
        // just on the first.
        QCOMPARE(agents.size(), 2);
        for (const QByteArray &agent : agents) {
            QCOMPARE(agent, userAgent().toUtf8());
            QVERIFY(agent.startsWith(QByteArray("velmorix/" + programVersion().toUtf8() + " (+")));
            if (!contact.isEmpty())
                QVERIFY(agent.contains(QByteArray("; " + contact + ')')));
        }
    }

    void visibleBrowserHandsItsAddressToTheDesktop_data()
    {
        QTest::addColumn<bool>("bVisible");
        QTest::addColumn<bool>("bQuit");
        QTest::addColumn<QString>("strUrl");
        QTest::addColumn<bool>("bHanded");
        // The address is handed over if the browser is visible, goes away without Quit, and holds
        // a file address or an http or https one with a host. The rows below break one of these
        // conditions at a time.
        QTest::newRow("visible, dropped, http")
            << true << false << QStringLiteral("http://127.0.0.1:9/help.html") << true;
        QTest::newRow("visible, dropped, https")
            << true << false << QStringLiteral("https://help.example.org/help.ru.html") << true;
        QTest::newRow("visible, dropped, file")
            << true << false << QStringLiteral("file:///usr/share/velmorix/help.ru.html") << true;
        QTest::newRow("visible, dropped, javascript")
            << true << false << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("visible, dropped, no address") << true << false << QString() << false;
        QTest::newRow("visible, dropped, http without a host")
            << true << false << QStringLiteral("http:///help.html") << false;
        QTest::newRow("visible, quit")
            << true << true << QStringLiteral("http://127.0.0.1:9/help.html") << false;
        QTest::newRow("hidden, dropped")
            << false << false << QStringLiteral("http://127.0.0.1:9/help.html") << false;
    }
    void visibleBrowserHandsItsAddressToTheDesktop()
    {
        QFETCH(bool, bVisible);
        QFETCH(bool, bQuit);
        QFETCH(QString, strUrl);
        QFETCH(bool, bHanded);
        // The recorder is declared outside the inner block, so it is still there when the Browser
        // is destroyed.
        RecordingDesktop recorder;
        setDesktop(&recorder);
        {
            // The block ends the Browser's life before the check. The hand-over cannot happen in
            // Navigate already, because a later Quit still prevents it, so the record is complete
            // only after the destructor has run.
            Browser browser;
            browser.Silent(false);
            browser.Visible(bVisible);
            // A null string stands for a browser that was never sent anywhere, so Navigate is not
            // called at all.
            if (!strUrl.isNull())
                browser.Navigate(strUrl);
            if (bVisible)
                QVERIFY(!browser.Busy());
            if (bQuit)
                browser.Quit();
        }
        setDesktop(nullptr);
        QCOMPARE(recorder.opened, bHanded ? QList<QUrl>{QUrl(strUrl)} : QList<QUrl>{});
    }

    void visibleBrowserLoadsNothingItself()
    {
        RecordingDesktop recorder;
        setDesktop(&recorder);
        {
            Browser browser;
            browser.Silent(false);
            browser.Visible(true);
            browser.Navigate(at(QStringLiteral("/~ivory_lamp/2005/01/")));
            QVERIFY(!browser.Busy());
        }
        setDesktop(nullptr);
        // The address goes to the desktop as it was given. Its redirect is not followed first,
        // since that would take a request, and the server must have seen none.
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(at(QStringLiteral("/~ivory_lamp/2005/01/")))});
        QCOMPARE(server.requests(), QStringList());
    }

    void entryIsFoundWhenAskedOnlineAndOffline()
    {
        const QString strPost = at(QStringLiteral("/~quiet_harbor/5001.html"));
        {
            Browser browser;
            const DocumentPtr plain = load(browser, strPost);
            QVERIFY(plain && plain->failure.isEmpty());
            // Looking for the entry happens on request only. Without FindEntry the pointer is
            // null, so callers must test it before reading through it.
            QVERIFY(!plain->entry);
            browser.FindEntry(true);
            const DocumentPtr online = load(browser, strPost);
            QVERIFY(online && online->entry);
            QVERIFY(online->entry->found);
            QCOMPARE(online->entry->title, QStringLiteral("Harbour lights"));
            // Finding the entry adds to the document and leaves the text as it was.
            QCOMPARE(online->body.innerText, plain->body.innerText);
            browser.Quit();
        }
        setOffline(true);
        server.clearRequests();
        Browser browser;
        // The wish belongs to the Browser object, so the new one has to be told again. The entry
        // is then found in the cached page, title and comment count included, without a request.
        browser.FindEntry(true);
        browser.Navigate(strPost);
        QVERIFY(!browser.Busy());
        const DocumentPtr offline = browser.Document();
        QVERIFY(offline->entry && offline->entry->found);
        QCOMPARE(offline->entry->commentCount, 2);
        QCOMPARE(server.requests(), QStringList());
    }

    void waitUntilIdleEndsWithTheLoad()
    {
        server.setFault(QStringLiteral("/t/hang.html"), Fault{FaultKind::Hang});
        Browser browser;
        QVERIFY(browser.WaitUntilIdle(0)); // nothing loads yet
        browser.Navigate(at(QStringLiteral("/offsite/news.html")));
        // Returns true as soon as the load ends; the 60 seconds are an upper bound and not a fixed
        // wait.
        QVERIFY(browser.WaitUntilIdle(60000));
        QVERIFY(!browser.Busy());
        QVERIFY(browser.Document()->body.innerText.contains(QLatin1String("Intel")));
        browser.Navigate(at(QStringLiteral("/t/hang.html")));
        // Running out of the 20 ms returns false and leaves the load alone, as the Busy check
        // after it shows. The caller decides whether to wait on or to quit.
        QVERIFY(!browser.WaitUntilIdle(20));
        QVERIFY(browser.Busy());
        browser.Quit();
        // After Quit the browser is idle at once, so even a wait of zero succeeds.
        QVERIFY(browser.WaitUntilIdle(0));
    }

    void requestsKeepTheirSpacing()
    {
        // Three loads, the first a month page that redirects: four requests in all, each hop one.
        Browser browser;
        // At least 300 ms are to pass between one request and the next, counted across separate
        // loads and across the hops of a redirect.
        browser.RequestSpacing(300);
        QVERIFY(load(browser, at(QStringLiteral("/~ivory_lamp/2005/01/"))));
        QVERIFY(load(browser, strJournal + QStringLiteral("/1001.html")));
        QVERIFY(load(browser, strJournal + QStringLiteral("/1002.html")));
        const QList<qint64> times = server.requestTimes();
        // The month page takes two requests and the posts one each: 2 + 1 + 1 = 4, which leaves
        // three gaps to check.
        QCOMPARE(times.size(), 4);
        // Arrival times, as the server's thread notes them: on a loaded machine one request's way
        // there may take tens of milliseconds longer than the next's, so the bound leaves room.
        for (qsizetype i = 1; i < times.size(); ++i)
            QVERIFY2(times.at(i) - times.at(i - 1) >= 200,
                     qPrintable(QString::number(times.at(i) - times.at(i - 1))));
        browser.Quit();
    }

    void droppedWhileLoading()
    {
        // The thread ends with its reply; nothing is left behind (the sanitizer build checks).
        server.setFault(QStringLiteral("/t/hang.html"), Fault{FaultKind::Hang});
        // Each round destroys the Browser in the middle of a load and without a Quit, so the
        // destructor alone has to end the load. The Busy check makes sure that there is one to
        // end.
        for (int i = 0; i < 5; ++i) {
            Browser browser;
            browser.Navigate(at(QStringLiteral("/t/hang.html")));
            QVERIFY(browser.Busy());
        }
    }
};

// This main creates a QCoreApplication and no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TstBrowser)

#include "tst_browser.moc"
