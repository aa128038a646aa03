// The command line, by running the real binary: usage, help, version, the settings commands, and
// logging in and out (against the fixture server in proxy mode).
#include "app/Cli.h"
#include "core/Environment.h"
#include "settings/Registry.h"
#include "settings/SessionStore.h"
#include "settings/SettingsCommands.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace velmorix;
using namespace velmorix::test;
using namespace Qt::StringLiterals;

namespace {

struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Result run(const QStringList &args, const QString &folder = QString())
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.setProgram(qEnvironmentVariable("VELMORIX_BINARY"));
    p.setArguments(args);
    // Nothing a test does may reach the network or the desktop. No display either: a command that
    // made a window by mistake would abort here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VELMORIX_SERVICE"_s, u"http://127.0.0.1:9"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    p.setProcessEnvironment(env);
    p.start();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Runs the binary with input on its standard input (not a terminal) against a proxy-mode fixture.
Result runWith(const FixtureServer &server, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.setProgram(qEnvironmentVariable("VELMORIX_BINARY"));
    p.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VELMORIX_SERVICE"_s, server.serviceAddress());
    env.insert(u"http_proxy"_s, server.proxyAddress());
    p.setProcessEnvironment(env);
    p.start();
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void commandLineOrWindow_data();
    void commandLineOrWindow();
    void badUsage_data();
    void badUsage();
    void help_data();
    void help();
    void version_data();
    void version();
    void settings_data();
    void settings();
    void settingsUnwritable();
    void searchFields_data();
    void searchFields();
    void searchOfflinePlain();
    void reportNothingOpens();
    void searchStoppedBySignal_data();
    void searchStoppedBySignal();
    void loginLogoutSession();
    void loginRefused_data();
    void loginRefused();
    void loginWithCookies();
    void namedServicesLoggedIn_data();
    void namedServicesLoggedIn();
};

void TestCli::initTestCase()
{
    QVERIFY2(QFileInfo(qEnvironmentVariable("VELMORIX_BINARY")).isExecutable(), "run through ctest");
    // The binary keeps its store under its own name; read it back under the same name.
    QCoreApplication::setApplicationName(u"velmorix"_s);
}

void TestCli::init()
{
    test::resetTestHome();
}

void TestCli::commandLineOrWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("no arguments: the window") << QStringList{} << false;
    QTest::newRow("Qt's own options: the window") << QStringList{u"-platform"_s, u"offscreen"_s} << false;
    QTest::newRow("several of them, with and without '='")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"-style=Fusion"_s, u"-reverse"_s} << false;
    QTest::newRow("a Qt option without its value") << QStringList{u"-platform"_s} << true;
    QTest::newRow("a Qt option, then a command")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"search"_s} << true;
    QTest::newRow("an unknown single-dash option") << QStringList{u"-bogus"_s} << true;
    QTest::newRow("-V") << QStringList{u"-V"_s} << true;
    QTest::newRow("search") << QStringList{u"search"_s} << true;
    QTest::newRow("settings") << QStringList{u"settings"_s, u"online"_s} << true;
    QTest::newRow("--help") << QStringList{u"--help"_s} << true;
    QTest::newRow("-h") << QStringList{u"-h"_s} << true;
    QTest::newRow("--version") << QStringList{u"--version"_s} << true;
    QTest::newRow("an unknown word is bad usage, not the window") << QStringList{u"serch"_s} << true;
    QTest::newRow("an unknown long option too") << QStringList{u"--bogus"_s} << true;
}

void TestCli::commandLineOrWindow()
{
    QFETCH(QStringList, args);
    QFETCH(bool, commandLine);
    QCOMPARE(isCommandLine(QStringList{u"velmorix"_s} + args), commandLine);
}

void TestCli::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("unknown command") << QStringList{u"serch"_s} << QByteArray("unknown command 'serch'");
    QTest::newRow("unknown long option")
        << QStringList{u"--bogus"_s} << QByteArray("unknown option '--bogus'");
    QTest::newRow("unknown single-dash option")
        << QStringList{u"-bogus"_s} << QByteArray("unknown option '-bogus'");
    QTest::newRow("-v is not -V") << QStringList{u"-v"_s} << QByteArray("unknown option '-v'");
    QTest::newRow("a Qt option without its value")
        << QStringList{u"-platform"_s} << QByteArray("option '-platform' needs a value");
    QTest::newRow("a Qt option before a command")
        << QStringList{u"-style=Fusion"_s, u"search"_s}
        << QByteArray("the window option '-style=Fusion' goes without a command");
    QTest::newRow("unknown single-dash search option")
        << QStringList{u"search"_s, u"-x"_s} << QByteArray("unknown option '-x'");
    QTest::newRow("unknown search option")
        << QStringList{u"search"_s, u"--nik"_s, u"x"_s} << QByteArray("unknown option '--nik'");
    QTest::newRow("positional argument")
        << QStringList{u"search"_s, u"Intel"_s} << QByteArray("unexpected argument 'Intel'");
    QTest::newRow("missing value") << QStringList{u"search"_s, u"--text"_s}
                                   << QByteArray("'--text' needs a value");
    QTest::newRow("missing value of --service")
        << QStringList{u"search"_s, u"--plain"_s, u"--service"_s} << QByteArray("'--service' needs a value");
    QTest::newRow("regex with wildcards") << QStringList{u"search"_s, u"--regex"_s, u"--wildcards"_s}
                                          << QByteArray("--regex cannot be combined");
    QTest::newRow("regex with or-then")
        << QStringList{u"search"_s, u"--or-then"_s, u"--regex"_s} << QByteArray("--regex cannot be combined");
    QTest::newRow("plain with wildcards") << QStringList{u"search"_s, u"--plain"_s, u"--wildcards"_s}
                                          << QByteArray("--plain cannot be combined");
    QTest::newRow("flag with a value")
        << QStringList{u"search"_s, u"--plain=yes"_s} << QByteArray("'--plain' takes no value");
    QTest::newRow("posts only with a value")
        << QStringList{u"search"_s, u"--posts-only=1"_s} << QByteArray("'--posts-only' takes no value");
    QTest::newRow("service not http") << QStringList{u"search"_s, u"--service"_s, u"file:///etc"_s}
                                      << QByteArray("--service needs an http or https address");
    QTest::newRow("service empty") << QStringList{u"search"_s, u"--service="_s}
                                   << QByteArray("--service needs an http or https address");
    // The typed address is not echoed: it may hold a password.
    QTest::newRow("service with a query") << QStringList{u"search"_s, u"--service=http://u:secret@h/?x"_s}
                                          << QByteArray("--service needs an address without '?' or '#'\n");
    QTest::newRow("settings without a command")
        << QStringList{u"settings"_s} << QByteArray("settings takes one of");
    QTest::newRow("settings, two commands")
        << QStringList{u"settings"_s, u"offline"_s, u"online"_s} << QByteArray("settings takes one of");
    QTest::newRow("unknown setting") << QStringList{u"settings"_s, u"Offline"_s}
                                     << QByteArray("unknown setting 'Offline'");
    QTest::newRow("login without a way")
        << QStringList{u"login"_s} << QByteArray("login needs --user NAME or --cookies FILE");
    QTest::newRow("login with a password argument")
        << QStringList{u"login"_s, u"--user"_s, u"reader"_s, u"--password"_s, u"x"_s}
        << QByteArray("unknown option '--password'");
    QTest::newRow("login, --user without a name")
        << QStringList{u"login"_s, u"--user"_s} << QByteArray("'--user' needs a value");
    QTest::newRow("logout with a user")
        << QStringList{u"logout"_s, u"--user"_s, u"x"_s} << QByteArray("unknown option '--user'");
    QTest::newRow("session with an argument")
        << QStringList{u"session"_s, u"reader"_s} << QByteArray("unexpected argument 'reader'");
    QTest::newRow("session, service not http") << QStringList{u"session"_s, u"--service"_s, u"ftp://x"_s}
                                               << QByteArray("--service needs an http or https address");
    QTest::newRow("version with arguments")
        << QStringList{u"--version"_s, u"x"_s} << QByteArray("--version takes no arguments");
}

void TestCli::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, said);
    const Result r = run(args);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("velmorix: "), r.err.constData());
    QVERIFY2(r.err.contains(said), r.err.constData());
    QVERIFY(r.err.endsWith("\nTry 'velmorix --help'.\n"));
    // Bad usage writes nothing: no report, no store, no session.
    QVERIFY(!QFile::exists(Registry::storePath()));
    QVERIFY(!QFile::exists(SessionStore::filePath()));
}

void TestCli::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("--help") << QStringList{u"--help"_s};
    QTest::newRow("-h") << QStringList{u"-h"_s};
    QTest::newRow("search --help") << QStringList{u"search"_s, u"--nick"_s, u"x"_s, u"--help"_s};
    QTest::newRow("settings --help") << QStringList{u"settings"_s, u"--help"_s};
    QTest::newRow("login --help") << QStringList{u"login"_s, u"--help"_s};
    QTest::newRow("session --help") << QStringList{u"session"_s, u"--help"_s};
}

void TestCli::help()
{
    QFETCH(QStringList, args);
    const Result r = run(args);
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    for (const char *word : {"velmorix search",
                             "velmorix settings offline|online|graphics-off|graphics-on",
                             "--nick",
                             "--year",
                             "--from",
                             "--to",
                             "--text",
                             "--plain",
                             "--regex",
                             "--wildcards",
                             "--or-then",
                             "--posts-only",
                             "2005-2009",
                             "--service",
                             "--no-open",
                             "130",
                             "bad usage",
                             "-h | --help",
                             "-V | --version",
                             "VELMORIX_SERVICE",
                             "VELMORIX_HELP_URL",
                             "VELMORIX_LOAD_TIMEOUT_S",
                             "VELMORIX_CONTACT",
                             "report: ",
                             "velmorix login --user NAME | --cookies FILE",
                             "velmorix logout",
                             "velmorix session",
                             "~/.local/share/velmorix/session",
                             "cookies.sqlite"})
        QVERIFY2(r.out.contains(word), word);
    // What it is first, where bugs go last.
    QVERIFY(r.out.startsWith("velmorix searches the posts of one LiveJournal journal"));
    QVERIFY(r.out.endsWith("Report bugs at\n<https://github.com/velmorix/velmorix/issues>.\n"));
}

void TestCli::version_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--version") << u"--version"_s;
    QTest::newRow("-V") << u"-V"_s;
}

void TestCli::version()
{
    QFETCH(QString, option);
    const Result r = run({option});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.value(0), "velmorix " + programVersion().toUtf8());
    QCOMPARE(lines.value(1),
             QByteArray("License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>."));
}

void TestCli::settings_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::newRow("offline") << u"offline"_s << int(SettingsCommand::SetOfflineMode) << kOfflinePath
                             << u"1"_s;
    QTest::newRow("online") << u"online"_s << int(SettingsCommand::SetOnlineMode) << kOfflinePath << u"0"_s;
    QTest::newRow("graphics-off") << u"graphics-off"_s << int(SettingsCommand::TurnGraphicsOff)
                                  << kInlineImagesPath << u"no"_s;
    QTest::newRow("graphics-on") << u"graphics-on"_s << int(SettingsCommand::TurnGraphicsOn)
                                 << kBackgroundSoundsPath << u"yes"_s;
}

void TestCli::settings()
{
    QFETCH(QString, which);
    QFETCH(int, command);
    QFETCH(QString, path);
    QFETCH(QString, value);
    const Result r = run({u"settings"_s, which});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    const QString text = confirmationText(SettingsCommand(command));
    QVERIFY(!text.isEmpty());
    QCOMPARE(r.out, (text + u"\r\n"_s).toUtf8());
    QCOMPARE(Registry::RegRead(path).toString(), value);
}

void TestCli::settingsUnwritable()
{
    const QString folder = blockStoreFolder();
    QVERIFY(!folder.isEmpty());
    const Result r = run({u"settings"_s, u"offline"_s});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("velmorix: the setting was not saved"), r.err.constData());
    QFile::remove(folder);
}

void TestCli::searchFields_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("report");

    const QByteArray link = "link: \"http://127.0.0.1:9/~ivory_lamp/2005/\";\r\n";
    QTest::newRow("defaults, OR/THEN") << QStringList{u"--from"_s, u"2"_s, u"--to=1"_s}
                                       << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005\";\r\n"
                                                     "search-string: \"Intel\";\r\n") +
                                              link + "from month: 2;\r\nto month: 1;\r\n"
                                       << u"results.tmp.ivory_lamp.2005.2-1.htm"_s;
    QTest::newRow("every field")
        << QStringList{u"--nick"_s, u"кот"_s,  u"--year"_s, u"1999"_s,   u"--from"_s,
                       u"07"_s,     u"--to"_s, u"3"_s,      u"--text"_s, u"( red  OR blue ) THEN car"_s}
        << QByteArray("nick: \"кот\";\r\nyear: \"1999\";\r\nsearch-string: \"(red|blue).*car\";\r\n"
                      "link: \"http://127.0.0.1:9/~кот/1999/\";\r\nfrom month: 07;\r\nto month: 3;\r\n")
        << u"results.tmp.кот.1999.07-3.htm"_s;
    QTest::newRow("wildcards") << QStringList{u"--from=2"_s, u"--to=1"_s, u"--wildcards"_s, u"--text=a*b?c"_s}
                               << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005\";\r\n"
                                             "search-string: \"a.*b.?c\";\r\n") +
                                      link
                               << u"results.tmp.ivory_lamp.2005.2-1.htm"_s;
    QTest::newRow("wildcards and OR/THEN")
        << QStringList{u"--from=2"_s, u"--to=1"_s, u"--wildcards"_s, u"--or-then"_s, u"--text=x* THEN y"_s}
        << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005\";\r\nsearch-string: \"x.*.*y\";\r\n") + link
        << u"results.tmp.ivory_lamp.2005.2-1.htm"_s;
    QTest::newRow("regex as typed") << QStringList{u"--from=2"_s, u"--to=1"_s, u"--regex"_s,
                                                   u"--text=a  OR b*"_s}
                                    << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005\";\r\n"
                                                  "search-string: \"a  OR b*\";\r\n") +
                                           link
                                    << u"results.tmp.ivory_lamp.2005.2-1.htm"_s;
    QTest::newRow("plain as typed") << QStringList{u"--from=2"_s, u"--to=1"_s, u"--plain"_s,
                                                   u"--text=a  OR b*"_s}
                                    << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005\";\r\n"
                                                  "search-string: \"a  OR b*\";\r\n") +
                                           link
                                    << u"results.tmp.ivory_lamp.2005.2-1.htm"_s;
    QTest::newRow("posts only, a range of years")
        << QStringList{u"--from=2"_s, u"--to=1"_s, u"--posts-only"_s, u"--year=2005-2009"_s, u"--plain"_s}
        << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005-2009\";\r\nsearch-string: \"Intel\";\r\n") +
               link + "from month: 2;\r\nto month: 1;\r\n"
        << u"results.tmp.ivory_lamp.2005-2009.2-1.htm"_s;
    QTest::newRow("posts only, OR/THEN as it opens")
        << QStringList{u"--posts-only"_s, u"--from=2"_s, u"--to=1"_s, u"--text=a OR b"_s}
        << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005\";\r\nsearch-string: \"a|b\";\r\n") + link
        << u"results.tmp.ivory_lamp.2005.2-1.htm"_s;
    QTest::newRow("service with a trailing slash")
        << QStringList{u"--from=2"_s, u"--to=1"_s, u"--service"_s, u"http://127.0.0.1:9/"_s}
        << QByteArray("nick: \"ivory_lamp\";\r\nyear: \"2005\";\r\nsearch-string: \"Intel\";\r\n") + link
        << u"results.tmp.ivory_lamp.2005.2-1.htm"_s;
}

void TestCli::searchFields()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, head);
    QFETCH(QString, report);
    // The first month after the last: the run loads nothing and finishes at once.
    QTemporaryDir folder;
    const Result r = run(QStringList{u"search"_s, u"--no-open"_s} + args, folder.path());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(head), r.out.constData());
    QVERIFY(r.out.endsWith("results: 0 links found (see log above);\r\n0 links scanned;\r\n"));
    // Where the report is, apart from the log, with the folder the program was started in.
    const QFileInfo written(folder.filePath(report));
    QVERIFY(written.isFile());
    QCOMPARE(QString::fromUtf8(r.err), u"report: "_s + written.absoluteFilePath() + u"\n"_s);
}

void TestCli::searchOfflinePlain()
{
    QTemporaryDir folder;
    QCOMPARE(run({u"settings"_s, u"offline"_s}).status, 0);
    const Result r =
        run({u"search"_s, u"--plain"_s, u"--from=2"_s, u"--to=1"_s, u"--no-open"_s}, folder.path());
    QCOMPARE(r.status, 3);
    QVERIFY(r.out.endsWith("to month: 1;\r\n\r\nDetected IE is offline; search stopped.\r\n"
                           "Use \"Set Online Mode\" in the \"Internet Explorer Settings\" menu (velmorix "
                           "settings online).\r\n"));
    QVERIFY2(r.err.startsWith("Internet Explorer thinks it's offline.\r\n"), r.err.constData());
    QVERIFY(r.err.contains("( Файл -> Работать автономно -> убрать там галочку)\r\n"));
    QVERIFY(!r.err.contains("report: "));
    QVERIFY(QDir(folder.path()).isEmpty());
    // The regular-expression run makes no such check, nor does the journal-aware run of either kind.
    QCOMPARE(
        run({u"search"_s, u"--regex"_s, u"--from=2"_s, u"--to=1"_s, u"--no-open"_s}, folder.path()).status,
        0);
    QCOMPARE(run({u"search"_s, u"--plain"_s, u"--posts-only"_s, u"--from=2"_s, u"--to=1"_s, u"--no-open"_s},
                 folder.path())
                 .status,
             0);
}

void TestCli::reportNothingOpens()
{
    // A desktop where xdg-open finds no program: no session, no display, no BROWSER, no applications.
    QTemporaryDir folder, empty;
    QProcess p;
    p.setWorkingDirectory(folder.path());
    p.setProgram(qEnvironmentVariable("VELMORIX_BINARY"));
    p.setArguments({u"search"_s, u"--regex"_s, u"--from=2"_s, u"--to=1"_s});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VELMORIX_SERVICE"_s, u"http://127.0.0.1:9"_s);
    for (const QString &name : {u"XDG_DATA_DIRS"_s, u"XDG_CONFIG_DIRS"_s})
        env.insert(name, empty.path());
    for (const QString &name : {u"BROWSER"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XDG_CURRENT_DESKTOP"_s,
                                u"DESKTOP_SESSION"_s, u"KDE_FULL_SESSION"_s, u"GNOME_DESKTOP_SESSION_ID"_s})
        env.remove(name);
    p.setProcessEnvironment(env);
    p.start();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString report = QDir(folder.path()).absoluteFilePath(u"results.tmp.ivory_lamp.2005.2-1.htm"_s);
    // One line says so; xdg-open's own complaints stay out of both streams.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             u"velmorix: cannot open "_s + report + u": the desktop has no program set up to open it\n"_s +
                 u"report: "_s + report + u"\n"_s);
    QVERIFY(p.readAllStandardOutput().endsWith("links scanned;\r\n"));
}

void TestCli::searchStoppedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestCli::searchStoppedBySignal()
{
    QFETCH(int, signal);
    // A server that takes the connection and never answers: the month page stays loading.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir folder;
    QProcess p;
    p.setWorkingDirectory(folder.path());
    p.setProgram(qEnvironmentVariable("VELMORIX_BINARY"));
    p.setArguments({u"search"_s, u"--from=1"_s, u"--to=1"_s, u"--no-open"_s, u"--service"_s,
                    u"http://127.0.0.1:%1"_s.arg(silent.serverPort())});
    p.start();
    QVERIFY(p.waitForStarted());
    QByteArray out;
    // The first dot: the run is in its busy wait.
    while (!out.endsWith('.') && p.state() == QProcess::Running && p.waitForReadyRead(10000))
        out += p.readAllStandardOutput();
    QVERIFY2(out.endsWith('.'), out.constData());
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    out += p.readAllStandardOutput();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    QVERIFY2(out.endsWith(".\r\n --- stopped by user --- \r\n"), out.constData());
    QVERIFY(!out.contains("results:"));
    // A stopped run names no report.
    QVERIFY(!p.readAllStandardError().contains("report: "));
}

void TestCli::loginLogoutSession()
{
    FixtureServer server;
    server.setProxyMode(true);
    QVERIFY(server.start());
    server.setAccount(u"reader"_s, u"correct horse battery"_s);

    Result r = runWith(server, {u"session"_s}, {});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QByteArray("not logged in\n"));

    r = runWith(server, {u"login"_s, u"--user"_s, u"Reader"_s}, "correct horse battery\n");
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("logged in as reader\n"));
    QVERIFY(r.err.isEmpty()); // no prompt when standard input is not a terminal
    QCOMPARE(QFileInfo(SessionStore::filePath()).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
    QVERIFY(!readFile(SessionStore::filePath()).contains("correct horse"));

    r = runWith(server, {u"session"_s}, {});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("logged in as reader\n"));
    // A session belongs to its service.
    r = runWith(server, {u"session"_s, u"--service"_s, u"https://www.livejournal.com/"_s}, {});
    QCOMPARE(r.status, 1);
    r = runWith(server, {u"logout"_s, u"--service"_s, u"https://www.livejournal.com"_s}, {});
    QCOMPARE(r.status, 0);
    QCOMPARE(runWith(server, {u"session"_s}, {}).status, 0);

    r = runWith(server, {u"logout"_s}, {});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("not logged in\n"));
    QCOMPARE(runWith(server, {u"session"_s}, {}).status, 1);
    QVERIFY(!QFile::exists(SessionStore::filePath()));
    for (const QByteArray &body : server.bodies())
        QVERIFY(!body.contains("correct"));
}

void TestCli::loginRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("bad password") << u"reader"_s << QByteArray("wrong\n")
                                  << QByteArray("velmorix: Invalid password\n");
    QTest::newRow("unknown user") << u"nobody"_s << QByteArray("x\n")
                                  << QByteArray("velmorix: Invalid username\n");
    QTest::newRow("no input at all") << u"reader"_s << QByteArray()
                                     << QByteArray("velmorix: Invalid password\n");
}

void TestCli::loginRefused()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, said);
    FixtureServer server;
    server.setProxyMode(true);
    QVERIFY(server.start());
    server.setAccount(u"reader"_s, u"correct horse battery"_s);
    const Result r = runWith(server, {u"login"_s, u"--user"_s, user}, input);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, said);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(SessionStore::filePath()));
    QCOMPARE(runWith(server, {u"session"_s}, {}).status, 1);
}

void TestCli::namedServicesLoggedIn_data()
{
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("word");   // only in the friends-only post
    QTest::addColumn<QString>("locked"); // that post
    QTest::newRow("Dreamwidth's shapes")
        << QByteArray("dw.test") << u"fen_reed"_s << u"heronry"_s << u"9102"_s;
    QTest::newRow("InsaneJournal's shapes")
        << QByteArray("ij.test") << u"ink_well"_s << u"quillpen"_s << u"6602"_s;
}

void TestCli::namedServicesLoggedIn()
{
    QFETCH(QByteArray, domain);
    QFETCH(QString, journal);
    QFETCH(QString, word);
    QFETCH(QString, locked);
    FixtureServer server(QString(), journal);
    server.setProxyMode(true);
    server.setProxyDomain(domain);
    server.setDomainSessions(true);
    QVERIFY(server.start());
    server.setAccount(u"reader"_s, u"correct horse battery"_s);
    const QStringList search{u"search"_s, u"--posts-only"_s, u"--nick"_s, journal,       u"--year"_s,
                             u"all"_s,    u"--text"_s,       word,        u"--no-open"_s};

    // A visitor gets the friends-only post's protected page: counted, not searched.
    Result r = runWith(server, search, {});
    QVERIFY2(r.status == 5, r.err.constData());
    QVERIFY2(r.out.contains("results: 0 links found"), r.out.constData());
    QVERIFY(r.out.contains("2 links scanned;"));
    QVERIFY(r.out.contains("    not searched: 1 post that could not be read;"));

    r = runWith(server, {u"login"_s, u"--user"_s, u"reader"_s}, "correct horse battery\n");
    QVERIFY2(r.status == 0, r.err.constData());
    server.clearRequests();
    r = runWith(server, search, {});
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY(r.out.contains("session: logged in as \"reader\";"));
    QVERIFY2(r.out.contains("results: 1 links found"), r.out.constData());
    const QString post = server.journalAddress() + u'/' + locked + u".html"_s;
    QVERIFY(r.out.contains(QString(u"--> link '"_s + post + u"':"_s).toUtf8()));
    // The journal's host handed out its own session once, through the service host.
    const QStringList asked = server.requests();
    QCOMPARE(asked.filter(u"/misc/get_domain_session"_s).size(), 1);
    QCOMPARE(asked.filter(u"/__setdomsess"_s).size(), 1);
    // The service's cookies never leave its domain.
    const QList<QByteArray> cookies = server.cookieHeaders();
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QString host = asked.at(i).section(u'/', 0, 0).section(u':', 0, 0);
        if (!host.endsWith(QString::fromLatin1(domain)))
            QVERIFY2(cookies.at(i).isEmpty(), qPrintable(asked.at(i)));
    }
}

void TestCli::loginWithCookies()
{
    FixtureServer server;
    server.setProxyMode(true);
    QVERIFY(server.start());
    QTemporaryDir folder;
    const QString file = folder.filePath(u"cookies.txt"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(".lj.test\tTRUE\t/\tFALSE\t0\tljsession\tws:reader:5:abc\n.offsite.test\tTRUE\t/"
            "\tFALSE\t0\tt\tforeign\n");
    f.close();
    Result r = runWith(server, {u"login"_s, u"--cookies"_s, file}, {});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("logged in as reader\n"));
    QVERIFY(!readFile(SessionStore::filePath()).contains("foreign"));
    r = runWith(server, {u"login"_s, u"--cookies"_s, folder.filePath(u"missing.txt"_s)}, {});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith("velmorix: cannot read"), r.err.constData());
    // A failed import leaves the session there was.
    QCOMPARE(runWith(server, {u"session"_s}, {}).out, QByteArray("logged in as reader\n"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
