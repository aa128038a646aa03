// The window against the command line over the same cached journal: an offline "Search Each Post
// Once" of a generated journal (about 1,000 posts by default). The page cache is filled once by an
// online run in this process, without the service's spacing; then, taking turns, `velmorix search
// --posts-only` runs as a child and the window (a real Form1, on Xvfb with the xcb platform unless
// --offscreen) runs the same search from its button. The table gives both wall times and their ratio.
#include "app/Form1.h"
#include "app/MessageBox.h"
#include "bench/JournalPages.h"
#include "core/Desktop.h"
#include "search/RunHost.h"
#include "search/Scan.h"
#include "settings/SettingsCommands.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/XvfbDisplay.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace velmorix;

namespace {

// The finished report is not handed to the desktop: only the run is timed.
class NoDesktop final : public Desktop {
public:
    bool openUrl(const QUrl &) override { return true; }
};

// The run that fills the cache: its log is not needed.
class QuietHost final : public RunHost {
public:
    void Echo(const QString &, bool) override {}
    void Echo2(const QString &) override {}
    void Wait(int) override { QCoreApplication::processEvents(); }
    bool bCancel() const override { return false; }
    void MessageBox(const QString &) override {}
};

// CPU seconds (user and system) of this process, or of its reaped children.
double cpuSeconds(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString resultsLine(const QString &strLog)
{
    const qsizetype at = strLog.lastIndexOf(QStringLiteral("results: "));
    return at < 0 ? QString() : strLog.mid(at, strLog.indexOf(QLatin1Char(' '), at + 9) - at);
}

} // namespace

int main(int argc, char *argv[])
{
    int posts = 1000;
    int runs = 3;
    bool offscreen = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--posts" && i + 1 < argc)
            posts = std::max(12, std::atoi(argv[++i]));
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--offscreen")
            offscreen = true;
        else {
            std::fprintf(stderr, "usage: bench_window [--posts N] [--runs N] [--offscreen]\n");
            return 2;
        }
    }

    // A store, cache and folders of its own; no proxy between the runs and the loopback server.
    QTemporaryDir home;
    for (const char *sub : {"config", "cache", "data", "runtime", "journal", "work"})
        QDir().mkpath(home.filePath(QLatin1String(sub)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    qputenv("VELMORIX_SECRET_STORE", "file");
    for (const char *name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);

    test::XvfbDisplay xvfb;
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        test::useRealDisplay(xvfb);
    QApplication app(argc, argv);
    NoDesktop noDesktop;
    setDesktop(&noDesktop);
    MessageBox::setTestMode(true);

    bench::JournalShape shape;
    // About 10 posts come of 12 links; the rest of the links are the header's and the days'.
    shape.linksPerMonth = std::max(12, posts * 12 / 100);
    const bench::JournalCounts counts = bench::writeJournal(home.filePath(QStringLiteral("journal")), shape);
    test::FixtureServer server(home.filePath(QStringLiteral("journal")), shape.user);
    if (!server.start()) {
        std::fprintf(stderr, "bench_window: the fixture server did not start\n");
        return 1;
    }
    QDir::setCurrent(home.filePath(QStringLiteral("work")));

    RunParameters params = defaultRunParameters();
    params.strNick = shape.user;
    params.strYear = QString::number(shape.year);
    params.strFromMonth = QStringLiteral("01");
    params.strToMonth = QStringLiteral("12");
    params.strSearchTo = shape.marker;
    RunOptions fill;
    fill.serviceAddress = server.serviceAddress();
    fill.openReport = false;
    fill.postsOnly = true;
    fill.requestSpacingMs = 0;
    QuietHost quiet;
    QElapsedTimer clock;
    clock.start();
    runSearch(RunKind::Regex, quiet, fill, params);
    std::printf("journal: %d posts, %lld bytes, cache filled online in %.1f s\n", counts.posts,
                static_cast<long long>(counts.bytes), clock.elapsed() / 1000.0);
    if (!runSettingsCommand(SettingsCommand::SetOfflineMode)) {
        std::fprintf(stderr, "bench_window: offline mode not set\n");
        return 1;
    }
    server.stop(); // offline: nothing may need it

    const QStringList cliArgs = {QStringLiteral("search"),
                                 QStringLiteral("--posts-only"),
                                 QStringLiteral("--no-open"),
                                 QStringLiteral("--service"),
                                 server.serviceAddress(),
                                 QStringLiteral("--nick"),
                                 params.strNick,
                                 QStringLiteral("--year"),
                                 params.strYear,
                                 QStringLiteral("--from"),
                                 params.strFromMonth,
                                 QStringLiteral("--to"),
                                 params.strToMonth,
                                 QStringLiteral("--text"),
                                 params.strSearchTo};
    std::printf("platform: %s\n%-6s %8s %9s %6s %8s %10s %6s  %s\n",
                qPrintable(QGuiApplication::platformName()), "run", "cli_s", "window_s", "ratio", "cli_cpu",
                "window_cpu", "ratio", "results (cli / window)");
    std::vector<double> cliTimes, windowTimes, cliCpus, windowCpus;
    bool good = true;
    for (int run = 1; run <= runs; ++run) {
        QProcess cli;
        cli.setProgram(QStringLiteral(VELMORIX_BINARY));
        cli.setArguments(cliArgs);
        const QString out = home.filePath(QStringLiteral("cli.out"));
        cli.setStandardOutputFile(out);
        const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        clock.restart();
        cli.start();
        cli.waitForFinished(-1);
        const double cliSeconds = clock.elapsed() / 1000.0;
        const double cliCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
        QFile outFile(out);
        outFile.open(QIODevice::ReadOnly);
        const QString cliLog = QString::fromUtf8(outFile.readAll());

        Form1 form;
        form.setServiceAddress(server.serviceAddress());
        form.findChild<QLineEdit *>(QStringLiteral("EditNick"))->setText(params.strNick);
        form.findChild<QLineEdit *>(QStringLiteral("EditYear"))->setText(params.strYear);
        form.findChild<QLineEdit *>(QStringLiteral("FromMonthEdit"))->setText(params.strFromMonth);
        form.findChild<QLineEdit *>(QStringLiteral("ToMonthEdit"))->setText(params.strToMonth);
        form.findChild<QLineEdit *>(QStringLiteral("SearchStringEdit"))->setText(params.strSearchTo);
        form.findChild<QAction *>(QStringLiteral("searchEachPostOnce"))->trigger();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            std::fprintf(stderr, "bench_window: the window was not shown\n");
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        clock.restart();
        form.SearchButton_Click();
        const double windowSeconds = clock.elapsed() / 1000.0;
        const double windowCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        const QString windowLog = form.findChild<QPlainTextEdit *>(QStringLiteral("Output2"))->toPlainText();

        const QString cliResults = resultsLine(cliLog);
        const QString windowResults = resultsLine(windowLog);
        good = good && cli.exitCode() == 0 && !cliResults.isEmpty() && cliResults == windowResults;
        cliTimes.push_back(cliSeconds);
        windowTimes.push_back(windowSeconds);
        cliCpus.push_back(cliCpu);
        windowCpus.push_back(windowCpu);
        std::printf("%-6d %8.3f %9.3f %6.2f %8.3f %10.3f %6.2f  %s / %s\n", run, cliSeconds, windowSeconds,
                    windowSeconds / cliSeconds, cliCpu, windowCpu, windowCpu / cliCpu, qPrintable(cliResults),
                    qPrintable(windowResults));
        std::fflush(stdout);
    }
    std::printf("median %8.3f %9.3f %6.2f %8.3f %10.3f %6.2f\n", median(cliTimes), median(windowTimes),
                median(windowTimes) / median(cliTimes), median(cliCpus), median(windowCpus),
                median(windowCpus) / median(cliCpus));
    setDesktop(nullptr);
    return good ? 0 : 1;
}
