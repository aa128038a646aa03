// Whole searches through "velmorix search", the real binary, against the fixture journal.
#include "report/ReportPieces.h"
#include "settings/Registry.h"
#include "tests/e2e/Golden.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace velmorix;
using namespace velmorix::test;

namespace {

QByteArray withoutDots(const QByteArray &log)
{
    return withoutProgressDots(QString::fromUtf8(log)).toUtf8();
}

} // namespace

class TestCliRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void plainRun();
    void defaultIsTheOrThenExpression();
    void postsOnlyRun();
    void ctrlCStopsTheRun();
    void offlineRefusal();
    void regexRunOfflineReadsTheCache();
    void faultyJournal();
    void serviceCredentialsAreNeverShown();
    void reportThatCannotBeWrittenExitsWithFour();
    void loggedInRunReadsFriendsOnlyPosts();

private:
    void start(QProcess &process, const QStringList &arguments);

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cwd;
};

void TestCliRun::init()
{
    resetTestHome();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_cwd = std::make_unique<QTemporaryDir>();
}

void TestCliRun::cleanup()
{
    m_server.reset();
    m_cwd.reset();
}

void TestCliRun::start(QProcess &process, const QStringList &arguments)
{
    process.setWorkingDirectory(m_cwd->path());
    process.start(qEnvironmentVariable("VELMORIX_BINARY"),
                  QStringList{QStringLiteral("search"), QStringLiteral("--service"),
                              m_server->serviceAddress(), QStringLiteral("--no-open")} +
                      arguments);
    QVERIFY(process.waitForStarted());
}

void TestCliRun::plainRun()
{
    QProcess process;
    start(process, {QStringLiteral("--plain"), QStringLiteral("--from"), QStringLiteral("01"),
                    QStringLiteral("--to"), QStringLiteral("03")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray service = m_server->serviceAddress().toUtf8();
    const QByteArray journal = m_server->journalAddress().toUtf8();
    // The same log as the window's, line for line, and the same report byte for byte.
    QVERIFY(matchesGolden(QStringLiteral("plain-01-03-Intel.log"),
                          withoutDots(process.readAllStandardOutput()), service, journal));
    const QString report = m_cwd->filePath(QStringLiteral("results.tmp.ivory_lamp.2005.01-03.htm"));
    QVERIFY(matchesGolden(QStringLiteral("plain-01-03-Intel.htm"), readFile(report), service, journal,
                          QDir::toNativeSeparators(report).toUtf8()));
}

void TestCliRun::postsOnlyRun()
{
    QProcess process;
    start(process, {QStringLiteral("--posts-only"), QStringLiteral("--plain"), QStringLiteral("--from"),
                    QStringLiteral("01"), QStringLiteral("--to"), QStringLiteral("03")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray service = m_server->serviceAddress().toUtf8();
    const QByteArray journal = m_server->journalAddress().toUtf8();
    // The window's log and report, the same bytes from the terminal.
    QVERIFY(matchesGolden(QStringLiteral("posts-01-03-Intel.log"),
                          withoutDots(process.readAllStandardOutput()), service, journal));
    const QString report = m_cwd->filePath(QStringLiteral("results.tmp.ivory_lamp.2005.01-03.htm"));
    QVERIFY(matchesGolden(QStringLiteral("posts-01-03-Intel.htm"), readFile(report), service, journal,
                          QDir::toNativeSeparators(report).toUtf8()));
    // Each post once: no query or fragment variant of a post, no page of another site.
    for (const QString &request : m_server->requests())
        QVERIFY2(!request.contains(QLatin1Char('?')) && !request.contains(QStringLiteral("offsite")),
                 qPrintable(request));
}

void TestCliRun::defaultIsTheOrThenExpression()
{
    QProcess process;
    start(process, {QStringLiteral("--from"), QStringLiteral("2"), QStringLiteral("--to"),
                    QStringLiteral("2"), QStringLiteral("--text"), QStringLiteral("sticker  OR  box")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY(out.contains("search-string: \"sticker|box\";\r\n"));
    QVERIFY(out.contains("    found match 'sticker|box' (occurrence 1)\r\n"));
    QVERIFY(QFile::exists(m_cwd->filePath(QStringLiteral("results.tmp.ivory_lamp.2005.2-2.htm"))));
}

void TestCliRun::ctrlCStopsTheRun()
{
    m_server->setFault(QStringLiteral("/1001.html"), Fault{FaultKind::Hang});
    QProcess process;
    start(process, {QStringLiteral("--plain")});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("1001.html'\r\n."), 60000);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(30000));
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(out.endsWith(".\r\n --- stopped by user --- \r\n"));
    const QByteArray report =
        readFile(m_cwd->filePath(QStringLiteral("results.tmp.ivory_lamp.2005.01-12.htm")));
    QVERIFY(report.endsWith(
        QByteArray("search-string: \"Intel\"; <br>\r\nlink: \"" + m_server->serviceAddress().toUtf8() +
                   "/~ivory_lamp/2005/\"; <br>\r\nfrom month: 01; <br>\r\nto month: 12; <br><br>\r\n\r\n")));
}

void TestCliRun::offlineRefusal()
{
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    QProcess process;
    start(process, {QStringLiteral("--plain")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 3);
    QVERIFY(process.readAllStandardError().startsWith("Internet Explorer thinks it's offline.\r\n"));
    QVERIFY(process.readAllStandardOutput().endsWith("\r\nDetected IE is offline; search stopped.\r\n"
                                                     "Use \"Set Online Mode\" in the \"Internet Explorer "
                                                     "Settings\" menu (velmorix settings online).\r\n"));
    QVERIFY(QDir(m_cwd->path()).entryList(QDir::Files).isEmpty());
}

void TestCliRun::regexRunOfflineReadsTheCache()
{
    const QStringList args{QStringLiteral("--regex"),     QStringLiteral("--from"), QStringLiteral("1"),
                           QStringLiteral("--to"),        QStringLiteral("1"),      QStringLiteral("--text"),
                           QString::fromUtf8("процессор")};
    QProcess online;
    start(online, args);
    QVERIFY(online.waitForFinished(120000));
    QCOMPARE(online.exitCode(), 0);
    const QByteArray onlineLog = withoutDots(online.readAllStandardOutput());
    QVERIFY(onlineLog.contains("results: 1 links found"));

    const QString address = m_server->serviceAddress();
    m_server->stop();
    QProcess settings;
    settings.start(qEnvironmentVariable("VELMORIX_BINARY"),
                   {QStringLiteral("settings"), QStringLiteral("offline")});
    QVERIFY(settings.waitForFinished(30000));
    QCOMPARE(settings.exitCode(), 0);
    QCOMPARE(
        settings.readAllStandardOutput(),
        QByteArray(
            "Have set registry keys to force Offline Mode.\r\n(Search locally cached Internet pages.)\r\n"));

    QProcess offline;
    offline.setWorkingDirectory(m_cwd->path());
    offline.start(qEnvironmentVariable("VELMORIX_BINARY"),
                  QStringList{QStringLiteral("search"), QStringLiteral("--service"), address,
                              QStringLiteral("--no-open")} +
                      args);
    QVERIFY(offline.waitForFinished(120000));
    QCOMPARE(offline.exitCode(), 0);
    // The cache answers every page the online run loaded: the same log, the same report.
    QCOMPARE(withoutDots(offline.readAllStandardOutput()), onlineLog);
}

void TestCliRun::faultyJournal()
{
    // Errors, a reset, a redirect loop, a download, a big and a slow page, a busy server and a page
    // that never finishes: the run goes through all of them and writes its whole report.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORIX_LOAD_TIMEOUT_S"), QStringLiteral("2"));
    process.setProcessEnvironment(env);
    start(process,
          {QStringLiteral("--plain"), QStringLiteral("--nick"), QStringLiteral("old_pages"),
           QStringLiteral("--from"), QStringLiteral("02"), QStringLiteral("--to"), QStringLiteral("03")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = withoutDots(process.readAllStandardOutput());
    QVERIFY2(out.endsWith("results: 2 links found (see log above);\r\n10 links scanned;\r\n"),
             out.right(400).constData());
    // Each failed load says why, right after its "Ok ".
    QVERIFY2(out.contains(
                 "/_fault/hang/never.html'\r\nOk \r\n    the page could not be loaded: time-out: the page "
                 "did not load within 2 s;\r\n... scanned;\r\n"),
             out.constData());
    const QByteArray report =
        readFile(m_cwd->filePath(QStringLiteral("results.tmp.old_pages.2005.02-03.htm")));
    QVERIFY(report.endsWith("\r\n</body>\r\n\r\n</html>\r\n"));
    QCOMPARE(report.count("<a href="), 2);
}

void TestCliRun::serviceCredentialsAreNeverShown()
{
    QUrl service(m_server->serviceAddress());
    service.setUserInfo(QStringLiteral("me:secret"));
    QProcess process;
    start(process,
          {QStringLiteral("--service"), service.toString(), QStringLiteral("--from"), QStringLiteral("2"),
           QStringLiteral("--to"), QStringLiteral("2"), QStringLiteral("--text"), QStringLiteral("sticker")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
    const QByteArray report =
        readFile(m_cwd->filePath(QStringLiteral("results.tmp.ivory_lamp.2005.2-2.htm")));
    QVERIFY(
        out.contains(QByteArray("link: \"" + m_server->serviceAddress().toUtf8() + "/~ivory_lamp/2005/\";")));
    QVERIFY(report.contains("found"));
    for (const QByteArray &text : {out, report})
        QVERIFY(!text.contains("secret"));
}

void TestCliRun::reportThatCannotBeWrittenExitsWithFour()
{
    QVERIFY(QDir(m_cwd->path()).mkdir(QStringLiteral("results.tmp.ivory_lamp.2005.2-2.htm")));
    QProcess process;
    start(process,
          {QStringLiteral("--from"), QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("2")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 4);
    QVERIFY(process.readAllStandardOutput().contains(
        "report file \"results.tmp.ivory_lamp.2005.2-2.htm\" cannot be "
        "written: "));
}

void TestCliRun::loggedInRunReadsFriendsOnlyPosts()
{
    FixtureServer server;
    server.setProxyMode(true);
    QVERIFY(server.start());
    server.setAccount(QStringLiteral("reader"), QStringLiteral("correct horse battery"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("http_proxy"), server.proxyAddress());
    env.insert(QStringLiteral("VELMORIX_SERVICE"), server.serviceAddress());
    auto velmorix = [&](const QStringList &arguments, const QByteArray &input = QByteArray()) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_cwd->path());
        process.start(qEnvironmentVariable("VELMORIX_BINARY"), arguments);
        process.waitForStarted();
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return std::make_pair(process.exitCode(), process.readAllStandardOutput());
    };
    const QStringList search{
        QStringLiteral("search"),  QStringLiteral("--nick"),   QStringLiteral("locked_door"),
        QStringLiteral("--from"),  QStringLiteral("01"),       QStringLiteral("--to"),
        QStringLiteral("01"),      QStringLiteral("--text"),   QStringLiteral("moonstone"),
        QStringLiteral("--plain"), QStringLiteral("--no-open")};

    auto [status, log] = velmorix(search);
    QCOMPARE(status, 0);
    QVERIFY2(log.endsWith("results: 0 links found (see log above);\r\n3 links scanned;\r\n"),
             log.constData());
    QVERIFY(!log.contains("session"));

    QCOMPARE(velmorix({QStringLiteral("login"), QStringLiteral("--user"), QStringLiteral("reader")},
                      "correct horse battery\n")
                 .first,
             0);
    server.clearRequests();
    std::tie(status, log) = velmorix(search);
    QCOMPARE(status, 0);
    QVERIFY2(log.contains("    found string 'moonstone' (occurrence 1)\r\n"), log.constData());
    QVERIFY(log.contains("to month: 01;\r\nsession: logged in as \"reader\";\r\nLoading page ... "));
    QVERIFY(log.endsWith("results: 1 links found (see log above);\r\n3 links scanned;\r\n"));
    const QStringList requests = server.requests();
    const QList<QByteArray> cookies = server.cookieHeaders();
    QCOMPARE(requests.size(), 5);
    for (qsizetype i = 0; i < requests.size(); ++i)
        QCOMPARE(cookies.at(i).contains("ljsession="),
                 !requests.at(i).startsWith(QStringLiteral("offsite.test")));

    // Offline, the page cache has the post as the user read it.
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    std::tie(status, log) =
        velmorix({QStringLiteral("search"), QStringLiteral("--nick"), QStringLiteral("locked_door"),
                  QStringLiteral("--from"), QStringLiteral("01"), QStringLiteral("--to"),
                  QStringLiteral("01"), QStringLiteral("--text"), QStringLiteral("moonstone"),
                  QStringLiteral("--regex"), QStringLiteral("--no-open")});
    QCOMPARE(status, 0);
    QVERIFY2(log.endsWith("results: 1 links found (see log above);\r\n3 links scanned;\r\n"),
             log.constData());
    QVERIFY(Registry::RegWrite(kOfflinePath, 0, QStringLiteral("REG_DWORD")));

    QCOMPARE(velmorix({QStringLiteral("logout")}).first, 0);
    std::tie(status, log) = velmorix(search);
    QVERIFY(log.endsWith("results: 0 links found (see log above);\r\n3 links scanned;\r\n"));
    QVERIFY(!log.contains("session"));

    // A session the service ends during a run: said once, the run goes on as a visitor's.
    QCOMPARE(velmorix({QStringLiteral("login"), QStringLiteral("--user"), QStringLiteral("reader")},
                      "correct horse battery\n")
                 .first,
             0);
    server.expireSessions();
    std::tie(status, log) = velmorix(search);
    QCOMPARE(status, 0);
    QCOMPARE(log.count("    the session has expired; log in again;\r\n"), 1);
    QVERIFY2(withoutDots(log).contains("3002.html'\r\nOk \r\n    the session has expired; log in again;\r\n"),
             log.constData());
    QVERIFY(log.endsWith("results: 0 links found (see log above);\r\n3 links scanned;\r\n"));
    QCOMPARE(velmorix({QStringLiteral("session")}), std::make_pair(1, QByteArray("not logged in\n")));
}

QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_cli_run.moc"
