// Logging in and reading as the user, against the fixture server in proxy mode, so the suite uses
// the service's own host shapes (www.lj.test, locked-door.lj.test, users.lj.test/_x_/) and an
// off-site host (offsite.test), and the fixture's log shows which cookies went where.
#include "loader/Browser.h"
#include "loader/PageCache.h"
#include "session/CookieLimits.h"
#include "session/CookieRules.h"
#include "session/FlatProtocol.h"
#include "session/Login.h"
#include "session/Session.h"
#include "settings/Registry.h"
#include "settings/SessionStore.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace velmorix;
using namespace velmorix::test;
using namespace Qt::StringLiterals;

namespace {

// initTestCase compares this address with the one the fixture reports, so the two have to change
// together.
const QString kService = u"http://www.lj.test"_s;
const QString kUser = u"reader"_s;
// checkPasswordLeftNoTrace searches for parts of this value as literals, and the "bad password"
// row uses its first two words, so a new password needs those places changed as well.
const QByteArray kPassword = "correct horse battery";
const QString kPost = u"http://locked-door.lj.test/3002.html"_s;
// This word stands in the protected text of kPost, so finding it in a loaded page shows that the
// request was accepted as coming from the user.
const QString kSecret = u"moonstone"_s;

// A password login, waited for as a window's event loop would wait.
LoginResult logInAndWait(const QString &strService, const QString &strUser, QByteArray &password)
{
    // The callback writes into this local by reference, so it must live as long as the callback
    // can run. The context object is declared after it and is therefore destroyed first.
    std::optional<LoginResult> result;
    QObject context;
    logInWithPassword(strService, strUser, password, &context, [&](const LoginResult &r) { result = r; });
    // qWaitFor runs the event loop that delivers the answer. An empty optional means no answer
    // yet, which keeps a refused login (answered, bOk false) apart from one still under way; after
    // two minutes the wait ends as a failed login of its own.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 120000))
        return {false, {}, u"no answer"_s};
    return *result;
}

// Starts the navigation and polls Busy() every 2 ms, giving up with a null document after 60
// seconds. The loop itself handles no events, it only sleeps between polls.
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

// Each call makes its own Browser and destroys it on return, so one call can affect the next only
// through what outlives a browser, such as the stored session. An empty string stands both for no
// document and for a page without text.
QString textOf(const QString &strUrl)
{
    Browser browser;
    const DocumentPtr doc = load(browser, strUrl);
    return doc ? doc->body.innerText : QString();
}

// Returns -1 when stat fails, a value no real mode can equal, so a comparison with 0600 fails for
// a file that does not exist. The mask drops the file type bits: 0100600 for a regular file
// becomes 0600.
int modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The bytes are written as given, embedded NULs included, and f closes at the end of the function,
// so the content is complete before the importer opens the path.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A cookies.sqlite as Firefox 104 and later lay it out.
void makeFirefoxCookies(const QString &path, const QList<QStringList> &rows)
{
    // The database and query objects live in the inner block because Qt wants no object still
    // using a connection when removeDatabase is called for it.
    const QString connection = u"test-firefox"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The unique constraint counts originAttributes too, which is what lets a test store two
        // ljsession cookies with the same host and path, one plain and one of a container.
        QVERIFY(q.exec(
            u"CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL "
            "DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed "
            "INTEGER, creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement "
            "INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap "
            "INTEGER DEFAULT 0, CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes))"_s));
        for (const QStringList &row : rows) {
            // originAttributes, name, value, host, path, expiry, isSecure
            QVERIFY(
                q.prepare(u"INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, "
                          "lastAccessed, creationTime, isSecure, isHttpOnly) VALUES (?, ?, ?, ?, ?, ?, 0, 0, "
                          "?, 1)"_s));
            // A row must hold exactly seven strings, one for each placeholder, in the order listed
            // above. The columns declared INTEGER turn numeric text into numbers, so "1000" is
            // stored as the number 1000.
            for (const QString &value : row)
                q.addBindValue(value);
            QVERIFY(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

// One fixture server serves the whole suite, while init() gives each test, and each row of a
// test's data, a fresh home folder, an empty request log and the usual challenge lifetime. Faults
// and login refusals are not among the things init() resets, so a test that sets one has to remove
// it itself.
class TestLogin : public QObject {
    Q_OBJECT

private:
    FixtureServer server;

    // The Cookie headers the fixture saw for requests whose "<host><path>" starts with prefix.
    QList<QByteArray> cookiesSentTo(const QString &prefix) const
    {
        QList<QByteArray> result;
        // The two lists run in parallel: entry i of both belongs to the same request, and a
        // request without cookies counts as an empty entry. One cookieless visit to offsite.test
        // thus gives a list holding one empty array, whereas no visit gives an empty list.
        const QStringList requests = server.requests();
        const QList<QByteArray> cookies = server.cookieHeaders();
        for (qsizetype i = 0; i < requests.size(); ++i) {
            if (requests.at(i).startsWith(prefix))
                result << cookies.at(i);
        }
        return result;
    }

    void logIn()
    {
        // The login overwrites the buffer it is given, so it gets a copy and kPassword stays
        // usable for the next test.
        QByteArray password = kPassword;
        const LoginResult result = logInAndWait(kService, kUser, password);
        QVERIFY2(result.bOk, qPrintable(result.strError));
    }

    // Looks through what went over the wire and what was left on disk. It searches for the hash as
    // well as the text, because in a challenge login the MD5 of the password is enough to compute
    // a valid response.
    void checkPasswordLeftNoTrace()
    {
        const QByteArray hashed = QCryptographicHash::hash(kPassword, QCryptographicHash::Md5).toHex();
        for (const QByteArray &body : server.bodies()) {
            // Only one word is searched for here, since the spaces between the words would be
            // escaped in a form-encoded body and a longer phrase could be missed.
            QVERIFY2(!body.contains("correct") && !body.contains(hashed), body.constData());
        }
        // Hidden files and subfolders are included, so settings and caches kept under dot names
        // are searched as well.
        QDirIterator files(qEnvironmentVariable("VELMORIX_TEST_HOME"), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QByteArray bytes = readFile(file);
            QVERIFY2(!bytes.contains("correct horse") && !bytes.contains(hashed), qPrintable(file));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Proxy mode is set before the server starts, and the proxy address is read only once it
        // is running.
        server.setProxyMode(true);
        QVERIFY(server.start());
        // The .test names belong to no real host. Sending every plain HTTP request through the
        // fixture as a proxy is what makes them reachable under their own names.
        qputenv("http_proxy", server.proxyAddress().toUtf8());
        server.setAccount(kUser, QString::fromUtf8(kPassword));
        QCOMPARE(server.serviceAddress(), kService);
    }
    void init()
    {
        resetTestHome();
        server.clearRequests();
        // The "expired challenge" row sets the lifetime to 0, so it has to be put back before the
        // next row or test logs in.
        server.setChallengeLifetime(60);
    }
    void cleanupTestCase() { server.stop(); }

    void passwordLogin_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("lifetime");
        QTest::addColumn<QString>("error");
        QTest::newRow("good") << kUser << kPassword << 60 << QString();
        // The result and the status are both expected to say "reader", so the spaces and the
        // letter case have to be gone by then.
        QTest::newRow("name in other letter case, with spaces")
            << u" Reader "_s << kPassword << 60 << QString();
        // This is the real password cut short, so a comparison of only the beginning would wrongly
        // accept it.
        QTest::newRow("bad password") << kUser << QByteArray("correct horse") << 60 << u"Invalid password"_s;
        QTest::newRow("unknown user") << u"stranger"_s << kPassword << 60 << u"Invalid username"_s;
        QTest::newRow("expired challenge") << kUser << kPassword << 0 << u"Challenge expired"_s;
        // A name of nothing but spaces has to count as no name at all.
        QTest::newRow("no user name") << u"  "_s << kPassword << 60 << u"no user name"_s;
    }
    void passwordLogin()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(int, lifetime);
        QFETCH(QString, error);
        server.setChallengeLifetime(lifetime);
        const LoginResult result = logInAndWait(kService, user, password);
        // The caller's copy of the password is gone whatever the outcome.
        QCOMPARE(password, QByteArray(password.size(), '\0'));
        QCOMPARE(result.strError, error);
        QCOMPARE(result.bOk, error.isEmpty());
        checkPasswordLeftNoTrace();
        // A refused login must leave no session file and no status behind. The checks further down
        // apply only to the rows that succeed.
        if (!error.isEmpty()) {
            QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
            QCOMPARE(sessionStatus(kService), u"not logged in"_s);
            return;
        }
        QCOMPARE(result.strUser, kUser);
        QCOMPARE(sessionStatus(kService), u"logged in as reader"_s);
        // The log line carries its own CRLF, and for a service without a session it is an empty
        // string rather than a line saying so.
        QCOMPARE(sessionLogLine(kService), u"session: logged in as \"reader\";\r\n"_s);
        // A session belongs to its service.
        QCOMPARE(sessionStatus(u"https://www.livejournal.com"_s), u"not logged in"_s);
        QCOMPARE(sessionLogLine(u"https://www.livejournal.com"_s), QString());
        const std::optional<Session> session = readSession(kService);
        QVERIFY(session);
        QCOMPARE(session->cookies.size(), 1);
        QCOMPARE(session->cookies.first().name(), QByteArray("ljsession"));
        QCOMPARE(session->cookies.first().domain(), u".lj.test"_s);
        // The stored value has to be one the server itself counts as a live session, not merely
        // something of the right form.
        QVERIFY(server.sessions().contains(session->cookies.first().value()));
        QCOMPARE(modeOf(SessionStore::filePath()), 0600);
        // Both requests went to the service's own address, as POSTs of the flat protocol.
        const QStringList requests = server.requests();
        // A login takes exactly two requests, the first to fetch a challenge and the second to
        // answer it, so the bodies below can be checked by position.
        QCOMPARE(requests, QStringList({u"www.lj.test/interface/flat"_s, u"www.lj.test/interface/flat"_s}));
        QVERIFY(server.bodies().at(0).contains("mode=getchallenge"));
        // The underscore of the key auth_method arrives percent-encoded as %5F, so the search text
        // has to be written that way too.
        QVERIFY(server.bodies().at(1).contains("auth%5Fmethod=challenge"));
        QVERIFY(server.bodies().at(1).contains("expiration=long"));
    }

    // The service's words reach the terminal and the dialog only as text: no escape, bell or
    // carriage return of theirs, and no more than a line's worth.
    void refusalIsShownSafely()
    {
        server.setLoginRefusal("\x1b]0;owned\x07Invalid\rpassword " + QByteArray(5000, 'x'));
        // A failed QVERIFY returns from the test at once, so the refusal is lifted by a guard;
        // otherwise the logins of later tests would be refused too.
        const auto restore = qScopeGuard([this] { server.setLoginRefusal({}); });
        QByteArray password = kPassword;
        const LoginResult result = logInAndWait(kService, kUser, password);
        QVERIFY(!result.bOk);
        const QString bad(QChar(QChar::ReplacementCharacter));
        // Each control character, here ESC, BEL and the carriage return, becomes one replacement
        // character, and the printable text between them stays as it was.
        QVERIFY2(
            result.strError.startsWith(bad + u"]0;owned"_s + bad + u"Invalid"_s + bad + u"password xxx"_s),
            qPrintable(result.strError.left(100)));
        // The 5000 x's push the message past the cap, so it is cut to kMaxServiceMessageChars and
        // one ellipsis character is added, which is the extra 1.
        QCOMPARE(result.strError.size(), kMaxServiceMessageChars + 1);
        QVERIFY(result.strError.endsWith(QChar(0x2026)));
    }

    // A broken or hostile service: each answer is bounded as a page is, and the login fails with
    // one line, leaving no session behind.
    void brokenService_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("endless body")
            << int(FaultKind::Huge) << 0 << u"the service's answer is longer than 1 MiB"_s;
        QTest::newRow("endless header line")
            << int(FaultKind::EndlessHeader) << 0 << u"the answer's header is longer than 256 KiB"_s;
        QTest::newRow("no answer") << int(FaultKind::Hang) << 0 << u"the service did not answer within 1 s"_s;
        QTest::newRow("dropped connection")
            << int(FaultKind::Reset) << 0 << u"the connection was closed before the answer was complete"_s;
        QTest::newRow("server error") << int(FaultKind::Status) << 500 << u"the service answered HTTP 500"_s;
    }
    void brokenService()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, error);
        Fault fault;
        fault.kind = FaultKind(kind);
        // The size is 2 to the power of 40 bytes, or 1 TiB, so the load can only end by the
        // client's own limit of 1 MiB. The cast comes before the shift because a 32-bit int cannot
        // be shifted by 40.
        fault.size = fault.kind == FaultKind::Huge ? qint64(1) << 40 : 0;
        fault.status = status;
        server.setFault(u"/interface/flat"_s, fault);
        // One second keeps the "no answer" row short, and its expected message quotes this number,
        // so the two have to agree.
        qputenv("VELMORIX_LOAD_TIMEOUT_S", "1");
        // The guard also runs when a check fails; without it the short timeout and the fault on
        // the login address would carry over into later tests.
        const auto restore = qScopeGuard([this] {
            qunsetenv("VELMORIX_LOAD_TIMEOUT_S");
            server.clearOverrides();
        });
        // The call returns at once; the answer comes through the caller's event loop.
        std::optional<LoginResult> result;
        QByteArray password = kPassword;
        logInWithPassword(kService, kUser, password, this, [&](const LoginResult &r) { result = r; });
        // A result already present here would mean that the callback had run inside the call
        // instead of from the event loop.
        QVERIFY(!result);
        QTRY_VERIFY_WITH_TIMEOUT(result, 30000);
        QCOMPARE(result->strError, error);
        QVERIFY(!result->bOk);
        QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
        QCOMPARE(sessionStatus(kService), u"not logged in"_s);
    }

    // The post is read anonymously first and as the user second. The two logged requests also show
    // that the page fetched before the login was not simply shown again after it.
    void friendsOnlyPostNeedsTheSession()
    {
        const QString anonymous = textOf(kPost);
        QVERIFY2(anonymous.contains(u"for friends only"_s), qPrintable(anonymous));
        QVERIFY(!anonymous.contains(kSecret));
        logIn();
        const QString loggedIn = textOf(kPost);
        QVERIFY2(loggedIn.contains(kSecret), qPrintable(loggedIn));
        const QList<QByteArray> sent = cookiesSentTo(u"locked-door.lj.test/3002.html"_s);
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent.at(0).isEmpty());
        QVERIFY(sent.at(1).startsWith("ljsession=ws:reader:"));
        // A new browser that starts with a live session has no expiry to report.
        QVERIFY(!Browser().SessionExpired());
    }

    void cookieStaysOnTheServicesHosts()
    {
        logIn();
        // Drops the two requests of the login, so that the count below covers only the pages
        // visited.
        server.clearRequests();
        {
            Browser browser;
            // The last two hosts resemble the service's: one has lj.test at the front of a foreign
            // name, the other ends in the same letters without a dot before them. A plain search
            // for "lj.test" or a bare comparison of endings would take them for the service's own.
            for (const QString &url :
                 {u"http://www.lj.test/~locked_door/2005/01/"_s, kPost,
                  u"http://users.lj.test/_under_/x.html"_s, u"http://offsite.test/offsite/news.html"_s,
                  u"http://lj.test.offsite.test/offsite/news.html"_s,
                  u"http://notlj.test/offsite/news.html"_s})
                QVERIFY(load(browser, url));
        }
        const QStringList requests = server.requests();
        const QList<QByteArray> cookies = server.cookieHeaders();
        QCOMPARE(requests.size(), 7); // the month page's redirect is a request of its own
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QString host = requests.at(i).section(u'/', 0, 0);
            const bool own = isInDomain(host, u"lj.test"_s);
            // Comparing the two truth values tests both directions at once: the service's hosts
            // must get the cookie and the others must not.
            QVERIFY2(cookies.at(i).contains("ljsession=") == own,
                     qPrintable(requests.at(i) + u" <- "_s + QString::fromUtf8(cookies.at(i))));
        }
    }

    void monthPageOffSiteLinkGetsNoCookie()
    {
        logIn();
        Browser browser;
        const DocumentPtr month = load(browser, u"http://www.lj.test/~locked_door/2005/01/"_s);
        QVERIFY(month);
        QStringList loaded;
        for (const HtmlLink &link : month->links) {
            // Links ending in a slash are skipped; the three that remain are compared below in the
            // order in which the page holds them.
            if (link.href.endsWith(u"/"_s))
                continue;
            QVERIFY(load(browser, link.href));
            loaded << link.href;
        }
        QCOMPARE(loaded, QStringList({u"http://locked-door.lj.test/3001.html"_s, kPost,
                                      u"http://offsite.test/offsite/news.html"_s}));
        // One empty entry means that the off-site page was requested once, without a cookie. An
        // empty list would mean that it was never requested, and fails the comparison.
        QCOMPARE(cookiesSentTo(u"offsite.test"_s), QList<QByteArray>{QByteArray()});
        // The off-site page was loaded last, so the browser still holds it, and its text shows
        // that the visit really brought a page.
        QVERIFY(browser.Document()->body.innerText.contains(u"Intel"_s));
    }

    void secureCookieNeverOverPlainHttp()
    {
        const QByteArray value = "ws:reader:77:secure";
        server.addSession(value, kUser);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"cookies.txt"_s);
        // The tab-separated fields are domain, whether subdomains match, path, secure, expiry,
        // name and value. The second TRUE marks the cookie as secure, and an expiry of 0 makes it
        // a session cookie, not an expired one.
        writeBytes(file,
                   "# Netscape HTTP Cookie File\n.lj.test\tTRUE\t/\tTRUE\t0\tljsession\t" + value + "\n");
        // The import itself succeeds, so the missing secret below comes from the cookie being held
        // back on an http address and not from having no session.
        const LoginResult result = logInWithCookies(kService, file, QString());
        QVERIFY2(result.bOk, qPrintable(result.strError));
        const QString text = textOf(kPost);
        QVERIFY(!text.contains(kSecret));
        QCOMPARE(cookiesSentTo(u"locked-door.lj.test/3002.html"_s), QList<QByteArray>{QByteArray()});
    }

    void renewedSessionIsKept()
    {
        logIn();
        const QByteArray first = readSession(kService)->cookies.first().value();
        // The answer for the month page now replaces the session, so the browser has to take up
        // the new value in the middle of its visit.
        server.setRenewal(u"/2005/01/"_s);
        {
            Browser browser;
            QVERIFY(load(browser, u"http://www.lj.test/~locked_door/2005/01/"_s));
            const DocumentPtr post = load(browser, kPost);
            QVERIFY(post && post->body.innerText.contains(kSecret));
        }
        const QList<QByteArray> sent = cookiesSentTo(u"locked-door.lj.test"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0), "ljsession=" + first);
        QVERIFY2(sent.at(1).endsWith(":renewed"), sent.at(1).constData());
        // The renewed session outlives the browser that received it; the old one is dead.
        const QByteArray renewed = readSession(kService)->cookies.first().value();
        QCOMPARE("ljsession=" + renewed, sent.at(1));
        QVERIFY(!server.sessions().contains(first));
        QVERIFY(textOf(kPost).contains(kSecret));
        QCOMPARE(readSession(kService)->cookies.first().domain(), u".lj.test"_s);
    }

    // A service that sets more cookies than a browser keeps: the oldest go, every request's Cookie
    // field stays within its cap and still carries the session, and the session stored afterwards
    // reads back.
    void cookieFloodKeepsTheSession_data()
    {
        // One answer's head holds at most 256 KiB: the flood comes in several.
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("perAnswer");
        QTest::addColumn<int>("valueBytes");
        // 8 answers of 200 cookies make 1,600. With values of 1,000 bytes, one answer carries
        // about 200 KB, which stays below the limit for a head.
        QTest::newRow("1,600 of 1 KB") << 8 << 200 << 1000;
        // 13 answers of 970 cookies make 12,610, a flood by number rather than by size.
        QTest::newRow("12,610 of 1 byte") << 13 << 970 << 1;
        // Each value of 5,000 bytes is above kMaxCookieBytes, so the session is expected to be the
        // only cookie left.
        QTest::newRow("40 too large to keep") << 1 << 40 << 5000;
    }
    void cookieFloodKeepsTheSession()
    {
        QFETCH(int, answers);
        QFETCH(int, perAnswer);
        QFETCH(int, valueBytes);
        // The login comes before the flood, which makes the session the oldest cookie of all.
        // Dropping purely by age would remove it first.
        logIn();
        const QByteArray session = "ljsession=" + readSession(kService)->cookies.first().value();
        Fault fault{FaultKind::ManyHeaders, perAnswer};
        fault.valueBytes = valueBytes;
        server.setFault(u"/3002.html"_s, fault);
        {
            Browser browser;
            for (int i = 0; i < answers; ++i) {
                const DocumentPtr doc = load(browser, kPost + u"?n"_s + QString::number(i));
                QVERIFY(doc && doc->failure.isEmpty());
            }
            // From here the log holds only the request for "?last", whose Cookie field shows what
            // the browser kept after the flood.
            server.clearRequests();
            QVERIFY(load(browser, kPost + u"?last"_s));
        }
        server.clearOverrides();
        // value(0) gives an empty array when nothing was logged, so a missing request fails the
        // checks below instead of reading past the end of the list.
        const QByteArray sent = cookiesSentTo(u"locked-door.lj.test"_s).value(0);
        QVERIFY2(sent.size() <= kMaxCookieHeaderBytes, QByteArray::number(sent.size()).constData());
        QVERIFY2(sent.startsWith(session), sent.left(200).constData());
        // With cookies small enough to keep, the session must come first and be followed by
        // others. With the oversized ones it must stand alone, without even a separator after it.
        QVERIFY(sent.startsWith(QByteArray(session + "; ")) ||
                (valueBytes > kMaxCookieBytes && sent == session));
        const std::optional<Session> kept = readSession(kService);
        QVERIFY(kept);
        QVERIFY(kept->cookies.size() <= 1 + kMaxCookiesPerDomain); // the session's and the post host's
        QCOMPARE(kept->cookies.first().toRawForm(QNetworkCookie::NameAndValueOnly), session);
        // The answer to "?last" brings cookies too, and the newest of them must be stored last:
        // with 200 per answer that is clast_199.
        if (valueBytes <= kMaxCookieBytes)
            QCOMPARE(kept->cookies.last().name(), "clast_" + QByteArray::number(perAnswer - 1));
        QVERIFY(readFile(SessionStore::filePath()).size() <= kMaxSessionFileBytes);
        QCOMPARE(sessionStatus(kService), u"logged in as reader"_s);
    }

    void expiredSessionIsForgotten()
    {
        logIn();
        // The sessions end on the server only; the client still holds its cookie and can learn of
        // the expiry only from an answer.
        server.expireSessions();
        {
            Browser browser;
            // Before the first answer nothing has told the browser that its session is dead, so it
            // must not report one as expired.
            QVERIFY(!browser.SessionExpired());
            const DocumentPtr post = load(browser, kPost);
            QVERIFY(post);
            QVERIFY2(post->body.innerText.contains(u"session has expired"_s),
                     qPrintable(post->body.innerText));
            QVERIFY(browser.SessionExpired());
            // The service dropped the cookie: the next page goes without it.
            QVERIFY(load(browser, kPost));
        }
        const QList<QByteArray> sent = cookiesSentTo(u"locked-door.lj.test"_s);
        QCOMPARE(sent.size(), 2);
        // The first request still carries the dead cookie and the second, made by the same
        // browser, carries none. This shows that the cookie left the browser's memory and not just
        // the store.
        QVERIFY(!sent.at(0).isEmpty());
        QVERIFY(sent.at(1).isEmpty());
        QCOMPARE(sessionStatus(kService), u"not logged in"_s);
    }

    void logoutExpiresTheCookiesOfARunningLoader()
    {
        logIn();
        {
            Browser browser;
            QVERIFY(load(browser, kPost)->body.innerText.contains(kSecret));
            // The session is forgotten while the browser is alive and has already used the cookie,
            // so removing the file alone would not be enough: the next request must go without it.
            QVERIFY(forgetSession(kService));
            // Sets up a renewal for a page read after the logout, so that a session coming back by
            // that way would show up below.
            server.setRenewal(u"/3001.html"_s);
            QVERIFY(!load(browser, kPost)->body.innerText.contains(kSecret));
            QVERIFY(load(browser, u"http://locked-door.lj.test/3001.html"_s));
        }
        const QList<QByteArray> sent = cookiesSentTo(u"locked-door.lj.test"_s);
        QCOMPARE(sent.size(), 3);
        QVERIFY(!sent.at(0).isEmpty());
        QVERIFY(sent.at(1).isEmpty());
        QVERIFY(sent.at(2).isEmpty());
        // Nothing the browser saw brings the session back.
        QCOMPARE(sessionStatus(kService), u"not logged in"_s);
        // Checked after the browser's destruction, so a session written back while it closes would
        // be noticed too.
        QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
    }

    void offlineReSearchFindsTheProtectedPost()
    {
        logIn();
        // This online read, made as the user, is what fills the cache that the offline read below
        // depends on.
        QVERIFY(textOf(kPost).contains(kSecret));
        // Set before the browser is created, and the browser is then asked whether it has taken up
        // the setting.
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, u"REG_DWORD"_s));
        server.clearRequests();
        Browser browser;
        QVERIFY(browser.Offline());
        const DocumentPtr doc = load(browser, kPost);
        QVERIFY(doc && doc->body.innerText.contains(kSecret));
        // The protected text was shown without a single request, so it can only have come from
        // what was kept on disk.
        QVERIFY(server.requests().isEmpty());
        // What was read as the user stays the user's.
        QCOMPARE(modeOf(PageCache::directory()), 0700);
        QCOMPARE(modeOf(QFileInfo(PageCache::directory()).absolutePath()), 0700);
    }

    void importCookiesTxt()
    {
        const QByteArray value = "ws:reader:91:fromfile";
        server.addSession(value, kUser);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"cookies.txt"_s);
        // The prefix #HttpOnly_ marks a cookie and not a comment, so the first entry has to be
        // read although it starts with a hash sign. The other values act as markers: "foreign"
        // belongs to other domains and "gone" to an entry whose expiry, 1000 seconds after the
        // epoch, lies in 1970.
        writeBytes(file, "# Netscape HTTP Cookie File\n"
                         "#HttpOnly_.lj.test\tTRUE\t/\tFALSE\t0\tljsession\t" +
                             value +
                             "\n"
                             ".lj.test\tTRUE\t/\tFALSE\t0\tlangpref\tru\n"
                             ".offsite.test\tTRUE\t/\tFALSE\t0\ttracker\tforeign\n"
                             "notlj.test\tFALSE\t/\tFALSE\t0\tlookalike\tforeign\n"
                             ".lj.test\tTRUE\t/\tFALSE\t1000\told\tgone\n");
        const LoginResult result = logInWithCookies(kService, file, QString());
        QVERIFY2(result.bOk, qPrintable(result.strError));
        QCOMPARE(result.strUser, kUser);
        QCOMPARE(sessionStatus(kService), u"logged in as reader"_s);
        // The raw bytes of the store are searched, so a rejected cookie would be found wherever in
        // the file it had ended up.
        const QByteArray stored = readFile(SessionStore::filePath());
        QVERIFY(stored.contains(value));
        QVERIFY(stored.contains("langpref"));
        QVERIFY(!stored.contains("foreign"));
        QVERIFY(!stored.contains("gone"));
        QVERIFY(textOf(kPost).contains(kSecret));
        // The off-site page has to load, since the check after it needs a logged request whose
        // Cookie field can be seen to be empty.
        QVERIFY(!textOf(u"http://offsite.test/offsite/news.html"_s).isEmpty());
        QCOMPARE(cookiesSentTo(u"offsite.test"_s), QList<QByteArray>{QByteArray()});
    }

    void importFirefoxCookies_data()
    {
        QTest::addColumn<bool>("folder"); // the profile folder instead of the file
        QTest::addColumn<bool>("wal");    // the latest writes still in cookies.sqlite-wal
        QTest::newRow("file") << false << false;
        QTest::newRow("profile folder") << true << false;
        QTest::newRow("write-ahead log") << false << true;
    }
    void importFirefoxCookies()
    {
        QFETCH(bool, folder);
        QFETCH(bool, wal);
        const QByteArray value = "ws:reader:92:firefox";
        server.addSession(value, kUser);
        QTemporaryDir profile;
        const QString file = profile.filePath(u"cookies.sqlite"_s);
        // One day ahead, given in seconds here and in milliseconds below. The two units are used
        // in different rows, and both rows must be imported as unexpired.
        const QString far = QString::number(QDateTime::currentSecsSinceEpoch() + 86400);
        const QString farMs = QString::number((QDateTime::currentSecsSinceEpoch() + 86400) * 1000);
        // The values tell which rows may pass: "foreign" is another site's, "container" belongs to
        // a separate cookie space by its originAttributes, and "gone" stands for an expiry that is
        // past or out of range.
        makeFirefoxCookies(
            file,
            {
                {u""_s, u"ljsession"_s, QString::fromUtf8(value), u".lj.test"_s, u"/"_s, far, u"0"_s},
                {u""_s, u"prefs"_s, u"a"_s, u"www.lj.test"_s, u"/"_s, farMs, u"0"_s},
                {u""_s, u"tracker"_s, u"foreign"_s, u".offsite.test"_s, u"/"_s, far, u"0"_s},
                {u"^userContextId=2"_s, u"ljsession"_s, u"container"_s, u".lj.test"_s, u"/"_s, far, u"0"_s},
                {u""_s, u"stale"_s, u"gone"_s, u".lj.test"_s, u"/"_s, u"1000"_s, u"0"_s},
                // Expiries no browser would honour: taken as gone, never as cookies without an end.
                {u""_s, u"minus"_s, u"gone"_s, u".lj.test"_s, u"/"_s, u"-1"_s, u"0"_s},
                {u""_s, u"least"_s, u"gone"_s, u".lj.test"_s, u"/"_s, u"-9223372036854775808"_s, u"0"_s},
                {u""_s, u"most"_s, u"gone"_s, u".lj.test"_s, u"/"_s, u"9223372036854775807"_s, u"0"_s},
            });
        if (wal) {
            // Firefox's own way of keeping the file: writes go to the log until a checkpoint.
            const QString connection = u"test-wal"_s;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
                db.setDatabaseName(file);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(u"PRAGMA journal_mode=WAL"_s));
                // Without automatic checkpoints the update below stays in the log, and the main
                // file keeps the old value "a".
                QVERIFY(q.exec(u"PRAGMA wal_autocheckpoint=0"_s));
                QVERIFY(q.exec(u"UPDATE moz_cookies SET value='late' WHERE name='prefs'"_s));
                // Makes sure that the log really holds something; otherwise this row would test no
                // more than the plain file does.
                QVERIFY(QFileInfo(file + u"-wal"_s).size() > 0);
                // Left open: the log stays, as it does beside a running Firefox.
                const LoginResult result = logInWithCookies(kService, file, QString());
                QVERIFY2(result.bOk, qPrintable(result.strError));
                // Closing comes after the import, because SQLite moves the log into the main file
                // and removes it when the last connection closes.
                db.close();
            }
            QSqlDatabase::removeDatabase(connection);
            // Only an import that reads the log together with the file can find "late"; from the
            // main file alone it would get "prefs=a".
            QVERIFY(readFile(SessionStore::filePath()).contains("prefs=late"));
        } else {
            const LoginResult result = logInWithCookies(kService, folder ? profile.path() : file, QString());
            QVERIFY2(result.bOk, qPrintable(result.strError));
            QCOMPARE(result.strUser, kUser);
        }
        const QByteArray stored = readFile(SessionStore::filePath());
        QVERIFY(stored.contains(value));
        QVERIFY(stored.contains("prefs="));
        QVERIFY(!stored.contains("foreign"));
        QVERIFY(!stored.contains("container"));
        QVERIFY(!stored.contains("gone"));
        QVERIFY(textOf(kPost).contains(kSecret));
    }

    void importRefused_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("error");
        QTest::newRow("no such file") << QByteArray() << u"cannot read"_s;
        QTest::newRow("not a cookie file") << QByteArray("<html>hello</html>") << u"neither a cookies.txt"_s;
        QTest::newRow("no cookie of the service")
            << QByteArray(".offsite.test\tTRUE\t/\tFALSE\t0\ta\tb\n") << u"holds no cookie of lj.test"_s;
        QTest::newRow("only expired ones")
            << QByteArray(".lj.test\tTRUE\t/\tFALSE\t1000\ta\tb\n") << u"holds no cookie of lj.test"_s;
        // The length is given because the text contains a NUL, at which the constructor would
        // otherwise stop. The first 16 bytes are SQLite's file signature with its NUL and the
        // other 7 are "garbage", so the file passes for a database until it is read.
        QTest::newRow("a broken sqlite")
            << QByteArray("SQLite format 3\0garbage", 23) << u"cannot read the cookies"_s;
    }
    void importRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"cookies"_s);
        // The row with empty content writes nothing, which leaves the path without a file.
        if (!content.isEmpty())
            writeBytes(file, content);
        const LoginResult result = logInWithCookies(kService, file, QString());
        QVERIFY(!result.bOk);
        // The rows give only the telling part of each message, so the text around it may vary.
        QVERIFY2(result.strError.contains(error), qPrintable(result.strError));
        QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
    }

    // What is not a plain file is refused at once: a FIFO would block the open (and the window's
    // file chooser with it) until some writer came.
    void importRefusesWhatIsNotAFile_data()
    {
        QTest::addColumn<bool>("profile"); // the FIFO is the profile's cookies.sqlite
        QTest::newRow("FIFO as the cookie file") << false;
        QTest::newRow("FIFO in a profile") << true;
    }
    void importRefusesWhatIsNotAFile()
    {
        QFETCH(bool, profile);
        QTemporaryDir folder;
        const QString fifo = folder.filePath(profile ? u"cookies.sqlite"_s : u"cookies.txt"_s);
        QVERIFY(makeFifo(fifo));
        // Declared outside the block so that the result can still be checked after the watchdog is
        // gone.
        LoginResult result;
        {
            // The watchdog covers only the import, and done() is asked before its scope ends.
            FifoWatchdog watchdog({fifo});
            result = logInWithCookies(kService, profile ? folder.path() : fifo, QString());
            QVERIFY(watchdog.done());
        }
        QVERIFY(!result.bOk);
        QVERIFY2(result.strError.contains(u"not a regular file"_s), qPrintable(result.strError));
        // The message has to fit on one line.
        QVERIFY(!result.strError.contains(u'\n'));
        QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
    }

    void importNamesTheUserWhenCookiesDoNot()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"cookies.txt"_s);
        // Unlike a value such as "ws:reader:91:fromfile", this one contains no user name, so the
        // import succeeds without knowing whose session it is.
        writeBytes(file, ".lj.test\tTRUE\t/\tFALSE\t0\tljmastersession\tv1:u5:s6\n");
        QCOMPARE(logInWithCookies(kService, file, QString()).strUser, QString());
        QCOMPARE(sessionStatus(kService), u"logged in"_s);
        QCOMPARE(sessionLogLine(kService), u"session: logged in;\r\n"_s);
        // The third argument supplies the name the cookies lack. It is brought to the same form as
        // at a login, "Reader" becoming "reader", and the second import takes the place of the
        // first.
        QCOMPARE(logInWithCookies(kService, file, u"Reader"_s).strUser, kUser);
        QCOMPARE(sessionStatus(kService), u"logged in as reader"_s);
    }

    void proxySettingsAreHonoured()
    {
        // Every suite here goes through http_proxy; a proxy that refuses connections stops them all,
        // and an https address goes to https_proxy as a CONNECT (which the fixture refuses).
        const QByteArray saved = qgetenv("http_proxy");
        // Nothing is expected to listen on this local port, so the connection is refused at once
        // instead of running into a timeout.
        qputenv("http_proxy", "http://127.0.0.1:9");
        const QString refused = textOf(kPost);
        // The refused load never reached the fixture, so the first request in its log is the one
        // made through https_proxy below.
        qputenv("http_proxy", saved);
        qputenv("https_proxy", saved);
        const QString secure = textOf(u"https://www.lj.test/"_s);
        qunsetenv("https_proxy");
        QVERIFY2(refused.contains(u"refused"_s), qPrintable(refused));
        QVERIFY(!secure.contains(kSecret));
        // A CONNECT names a host and port instead of a path, hence the ending ":443". The size is
        // tested first because first() must not be called on an empty list.
        QVERIFY2(server.requests().size() >= 1 && server.requests().first().endsWith(u"www.lj.test:443"_s),
                 qPrintable(server.requests().join(u' ')));
        QVERIFY(server.cookieHeaders().first().isEmpty());
    }
};

// The guiless main creates a QCoreApplication, which provides the event loop the logins wait on
// without needing a display.
QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
