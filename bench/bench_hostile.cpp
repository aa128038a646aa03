// A hostile server against the page loader, beside Qt's QNetworkAccessManager: for each fault of
// the fixture server, one load of the hostile page with the load time-out, then twelve posts of a
// healthy second server, each client in a process of its own so its CPU time and peak memory are
// its own. With --run, the real program searches a month that links the hostile post and the
// twelve healthy ones, once per fault: wall time, peak memory and what its log says.
//
//   bench_hostile                      every client against every fault
//   bench_hostile --run                the whole program against every fault
//   bench_hostile --timeout 5          the load time-out in seconds (default 5)
#include "http/HttpClient.h"
#include "loader/LoadRules.h"
#include "tests/fixture/FixtureServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace velmorix;

namespace {

constexpr int kHealthyPosts = 12;
constexpr auto kMarker = "healthy-marker";

struct Case {
    const char *name;
    test::Fault fault;
};

std::vector<Case> cases()
{
    using test::FaultKind;
    auto fault = [](FaultKind kind, qint64 size, int intervalMs = 1000, int status = 500) {
        test::Fault f;
        f.kind = kind;
        f.size = size;
        f.intervalMs = intervalMs;
        f.status = status;
        return f;
    };
    return {
        {"healthy", fault(FaultKind::None, 0)},
        {"hang", fault(FaultKind::Hang, 0)},
        {"endless-header", fault(FaultKind::EndlessHeader, 0)},
        {"set-cookie-10000", fault(FaultKind::ManyHeaders, 10000)},
        {"interim-103", fault(FaultKind::Interim, 0, 300, 103)},
        {"chunks-1b", fault(FaultKind::ByteChunks, 0)},
        {"chunks-1b-ext-8k", fault(FaultKind::ByteChunks, 8192)},
        {"gzip-bomb-256m", fault(FaultKind::GzipBomb, qint64(256) << 20)},
        {"short-body", fault(FaultKind::ShortBody, 0)},
        {"endless-body", fault(FaultKind::Huge, qint64(4) << 30)},
    };
}

const char *const kClients[] = {"own", "qnam", "qnam-fresh"};

QByteArray postPage(int i)
{
    return "<html><body><p>post " + QByteArray::number(i) + " " + kMarker + "</p></body></html>\n";
}

// ---- the server process ------------------------------------------------------------------------

// Serves every case's hostile page on one server and the healthy posts on another, until stdin ends.
int serveMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::FixtureServer hostile;
    test::FixtureServer healthy;
    if (!hostile.start() || !healthy.start())
        return 1;
    for (const Case &c : cases()) {
        const QString path = QStringLiteral("/hostile/%1.html").arg(QLatin1String(c.name));
        hostile.setPage(path, postPage(0));
        if (c.fault.kind != test::FaultKind::None)
            hostile.setFault(path, c.fault);
    }
    for (int i = 1; i <= kHealthyPosts; ++i)
        healthy.setPage(QStringLiteral("/post/%1.html").arg(i), postPage(i));
    // The month page of the whole-program runs: each hostile post first, then the healthy ones.
    for (const Case &c : cases()) {
        QByteArray month =
            "<html><body><dl>\n<a href=\"{{SERVICE}}/hostile/" + QByteArray(c.name) + ".html\">hostile</a>\n";
        for (int i = 1; i <= kHealthyPosts; ++i)
            month += "<a href=\"" + healthy.serviceAddress().toLatin1() + "/post/" + QByteArray::number(i) +
                     ".html\">post " + QByteArray::number(i) + "</a>\n";
        hostile.setPage(
            QStringLiteral("/~%1/2005/01/").arg(QString::fromLatin1(c.name).remove(QLatin1Char('-'))),
            month + "</dl></body></html>\n");
    }
    std::printf("%u %u\n", hostile.port(), healthy.port());
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    hostile.stop();
    healthy.stop();
    return 0;
}

// ---- one client in its own process -------------------------------------------------------------

struct Outcome {
    qint64 ms = 0;
    bool timedOut = false;
    int status = 0;
    qint64 bytes = 0;
    bool marker = false;
    QString failure;
};

class Loader {
public:
    virtual ~Loader() = default;
    virtual Outcome load(const QUrl &url, int timeoutMs) = 0;
};

class OwnLoader : public Loader {
public:
    Outcome load(const QUrl &url, int timeoutMs) override
    {
        Outcome o;
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            client.abort();
            o.timedOut = true;
            loop.quit();
        });
        client.get(url, {{"User-Agent", "bench_hostile"}}, kMaxPageBytes, [&](HttpAnswer answer) {
            o.status = answer.head.status;
            o.bytes = answer.body.size();
            o.marker = answer.body.contains(kMarker);
            o.failure = httpErrorText(answer.error);
            loop.quit();
        });
        deadline.start(timeoutMs);
        loop.exec();
        o.ms = t.elapsed();
        return o;
    }

private:
    HttpClient client;
};

// Qt's client as the loader used it, reading as the data arrives into a capped buffer, with Qt's
// read buffer bounded; fresh: a new manager after every load that had to be abandoned.
class QtLoader : public Loader {
public:
    explicit QtLoader(bool freshAfterAbort) : fresh(freshAfterAbort), manager(new QNetworkAccessManager) {}
    ~QtLoader() override { delete manager; }

    Outcome load(const QUrl &url, int timeoutMs) override
    {
        Outcome o;
        QElapsedTimer t;
        t.start();
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("bench_hostile"));
        QNetworkReply *reply = manager->get(request);
        reply->setReadBufferSize(256 * 1024);
        QByteArray body;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        bool abandoned = false;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            body += reply->read(kMaxPageBytes - body.size());
            if (body.size() >= kMaxPageBytes) {
                abandoned = true;
                loop.quit();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] { loop.quit(); });
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            o.timedOut = true;
            abandoned = true;
            loop.quit();
        });
        deadline.start(timeoutMs);
        loop.exec();
        reply->disconnect();
        if (!abandoned)
            body += reply->read(kMaxPageBytes - body.size());
        o.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && !abandoned)
            o.failure = reply->errorString();
        if (abandoned)
            reply->abort();
        reply->deleteLater();
        o.bytes = body.size();
        o.marker = body.contains(kMarker);
        if (abandoned && fresh) {
            manager->deleteLater();
            manager = new QNetworkAccessManager;
        }
        o.ms = t.elapsed();
        return o;
    }

private:
    bool fresh;
    QNetworkAccessManager *manager;
};

QString describe(const Outcome &o)
{
    if (o.timedOut)
        return QStringLiteral("time-out");
    if (!o.failure.isEmpty())
        return o.failure.left(40);
    return QStringLiteral("HTTP %1, %2 B%3")
        .arg(o.status)
        .arg(o.bytes)
        .arg(o.marker ? QStringLiteral(", page") : QString());
}

int clientMain(int argc, char **argv, const QString &client, const QString &caseName, quint16 hostilePort,
               quint16 healthyPort, int timeoutMs)
{
    QElapsedTimer life;
    life.start();
    std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
    std::unique_ptr<Loader> loader;
    if (client == QLatin1String("own"))
        loader = std::make_unique<OwnLoader>();
    else
        loader = std::make_unique<QtLoader>(client == QLatin1String("qnam-fresh"));

    const Outcome hostile = loader->load(
        QUrl(QStringLiteral("http://127.0.0.1:%1/hostile/%2.html").arg(hostilePort).arg(caseName)),
        timeoutMs);
    int loaded = 0;
    qint64 worstMs = 0;
    QElapsedTimer healthyTime;
    healthyTime.start();
    for (int i = 1; i <= kHealthyPosts; ++i) {
        const Outcome o = loader->load(
            QUrl(QStringLiteral("http://127.0.0.1:%1/post/%2.html").arg(healthyPort).arg(i)), timeoutMs);
        worstMs = std::max(worstMs, o.ms);
        if (o.status == 200 && o.marker)
            ++loaded;
    }
    const qint64 healthyMs = healthyTime.elapsed();
    QElapsedTimer closing;
    closing.start();
    loader.reset();
    app.reset();
    std::printf("%lld\t%s\t%d\t%lld\t%lld\t%lld\n", static_cast<long long>(hostile.ms),
                qPrintable(describe(hostile)), loaded, static_cast<long long>(healthyMs),
                static_cast<long long>(worstMs), static_cast<long long>(closing.elapsed()));
    std::fflush(stdout);
    return 0;
}

// ---- the driver --------------------------------------------------------------------------------

struct Child {
    QByteArray out;
    double wallS = 0;
    double cpuS = 0;
    double peakMiB = 0;
    int status = -1;
};

Child runChild(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv = {})
{
    Child result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e)
        envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The program's "report: …" line and Qt's warnings would break the table.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.wallS = double(t.elapsed()) / 1000.0;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpuS = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return result;
}

// The run's log: its results line and the lines that name failures.
QString runSummary(const QByteArray &log)
{
    const QString text = QString::fromUtf8(log);
    static const QRegularExpression results(QStringLiteral("results: (\\d+) links found"));
    static const QRegularExpression failed(QStringLiteral("the page could not be loaded: ([^;]*);"));
    QString summary = QStringLiteral("results %1").arg(results.match(text).captured(1));
    QStringList failures;
    for (auto it = failed.globalMatch(text); it.hasNext();)
        failures << it.next().captured(1).left(50);
    if (!failures.isEmpty())
        summary += QStringLiteral("; %1 failed: %2").arg(failures.size()).arg(failures.first());
    return summary;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string self = argv[0];
    int timeoutS = 5;
    bool wholeRun = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--serve")
            return serveMain(argc, argv);
        if (arg == "--client" && i + 5 < argc)
            return clientMain(argc, argv, QString::fromLatin1(argv[i + 1]), QString::fromLatin1(argv[i + 2]),
                              quint16(std::atoi(argv[i + 3])), quint16(std::atoi(argv[i + 4])),
                              std::atoi(argv[i + 5]));
        if (arg == "--timeout" && i + 1 < argc)
            timeoutS = std::atoi(argv[++i]);
        else if (arg == "--run")
            wholeRun = true;
        else {
            std::fprintf(stderr, "usage: %s [--run] [--timeout S]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    // The servers run in a process of their own, so no client pays for their work.
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0)
        return 1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(toServer[0], 0);
        dup2(fromServer[1], 1);
        close(toServer[1]);
        close(fromServer[0]);
        execl(self.c_str(), self.c_str(), "--serve", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    char ports[64] = {};
    if (read(fromServer[0], ports, sizeof ports - 1) <= 0)
        return 1;
    unsigned hostilePort = 0, healthyPort = 0;
    if (std::sscanf(ports, "%u %u", &hostilePort, &healthyPort) != 2)
        return 1;

    // The fixture makes its gzip bomb at the first request for it: that time is the server's, not
    // a client's, so one load beforehand takes it out of the figures.
    runChild({self, "--client", "own", "gzip-bomb-256m", std::to_string(hostilePort),
              std::to_string(healthyPort), std::to_string(timeoutS * 1000)});

    if (!wholeRun) {
        std::printf("load time-out %d s; %d healthy posts after the hostile one, on a second server\n",
                    timeoutS, kHealthyPosts);
        std::printf("%-17s %-10s %8s %-42s %7s %10s %9s %8s %7s %8s\n", "case", "client", "first_ms", "first",
                    "healthy", "healthy_ms", "worst_ms", "close_ms", "cpu_s", "peak_MiB");
        for (const Case &c : cases()) {
            for (const char *client : kClients) {
                const Child r = runChild({self, "--client", client, c.name, std::to_string(hostilePort),
                                          std::to_string(healthyPort), std::to_string(timeoutS * 1000)});
                const QList<QByteArray> f = r.out.trimmed().split('\t');
                if (r.status != 0 || f.size() != 6) {
                    std::printf("%-17s %-10s failed (status %d)\n", c.name, client, r.status);
                    continue;
                }
                std::printf("%-17s %-10s %8s %-42s %4s/%-2d %10s %9s %8s %7.2f %8.1f\n", c.name, client,
                            f[0].constData(), f[1].constData(), f[2].constData(), kHealthyPosts,
                            f[3].constData(), f[4].constData(), f[5].constData(), r.cpuS, r.peakMiB);
                std::fflush(stdout);
            }
        }
    } else {
        QTemporaryDir home;
        const std::string base = QDir(home.path()).absolutePath().toStdString();
        QDir().mkpath(home.path() + QStringLiteral("/work"));
        QDir::setCurrent(home.path() + QStringLiteral("/work"));
        const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + base + "/config",
                                              "XDG_CACHE_HOME=" + base + "/cache",
                                              "VELMORIX_LOAD_TIMEOUT_S=" + std::to_string(timeoutS)};
        std::printf("velmorix search, load time-out %d s: the hostile post, then %d healthy ones (13 links, "
                    "13 pauses of 0.1 s)\n",
                    timeoutS, kHealthyPosts);
        std::printf("%-17s %7s %7s %9s  %s\n", "case", "wall_s", "cpu_s", "peak_MiB", "log");
        for (const Case &c : cases()) {
            const std::string nick = QString::fromLatin1(c.name).remove(QLatin1Char('-')).toStdString();
            const Child r =
                runChild({VELMORIX_BINARY, "search", "--service",
                          "http://127.0.0.1:" + std::to_string(hostilePort), "--nick", nick, "--year", "2005",
                          "--from", "01", "--to", "01", "--text", kMarker, "--plain", "--no-open"},
                         env);
            std::printf("%-17s %7.1f %7.2f %9.1f  exit %d, %s\n", c.name, r.wallS, r.cpuS, r.peakMiB,
                        r.status, qPrintable(runSummary(r.out)));
            std::fflush(stdout);
        }
    }
    close(toServer[1]);
    int status = 0;
    waitpid(server, &status, 0);
    return 0;
}
