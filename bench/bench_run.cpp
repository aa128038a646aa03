// Whole runs of the real program against a generated journal (12 months of 40 links by default) on
// the fixture server: online from the loopback server, then offline from the page cache the online
// runs filled. Each run is `velmorix search` in a child process; the table gives its wall time
// against the floor the run's own waits impose, and its peak memory.
//
// The floor: every link costs one Wait(100), and every poll that found a page still loading costs
// another (one progress dot each, month pages included). Offline, cached pages load at once, so
// there are no dots and the floor is links x 100 ms.
//
// With --posts-only the runs take the journal-aware road, whose only wait is the loader's spacing
// of requests: the floor online is requests x 200 ms, and offline there is none (the table gives
// the time per cached post instead). It also counts the loads per distinct post of both roads on
// the fixture journal of today's service shapes, whose month pages link each post several times.
// The generated posts are of a 2005 style whose post the entry finder does not know, so they are
// searched whole; --entry-markup names their title and text as the common journal styles do.
#include "bench/ChildRun.h"
#include "bench/JournalPages.h"
#include "tests/fixture/FixtureServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <vector>

extern char **environ;

using namespace velmorix;
using bench::ChildResult;
using bench::median;
using bench::readAll;
using bench::runChild;

namespace {

struct LogCounts {
    int links = 0;  // "link(n): ..." lines
    int dots = 0;   // progress dots: polls that found the page loading
    int months = 0; // "Loading page ..." lines
    int found = -1; // from "results: N links found"
    int scanned = -1;
    int noEntry = 0; // posts searched whole: the journal-aware run found no entry on them
};

LogCounts countLog(const QByteArray &log)
{
    LogCounts counts;
    static const QRegularExpression dotsLine(QStringLiteral("^(\\.+)(Ok |Page loaded, parsing\\.\\.\\.)$"));
    static const QRegularExpression results(QStringLiteral("^results: (\\d+) links found"));
    static const QRegularExpression scanned(QStringLiteral("^(\\d+) links scanned;$"));
    for (const QString &line : QString::fromUtf8(log).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QStringLiteral("link(")))
            ++counts.links;
        else if (line.startsWith(QStringLiteral("Loading page ... ")))
            ++counts.months;
        else if (line.startsWith(QStringLiteral("    no entry found on this page;")))
            ++counts.noEntry;
        if (const auto m = dotsLine.match(line); m.hasMatch())
            counts.dots += int(m.capturedLength(1));
        else if (const auto r = results.match(line); r.hasMatch())
            counts.found = r.captured(1).toInt();
        else if (const auto s = scanned.match(line); s.hasMatch())
            counts.scanned = s.captured(1).toInt();
    }
    return counts;
}

double loadAverage()
{
    return readAll(QStringLiteral("/proc/loadavg")).split(' ').value(0).toDouble();
}

struct Options {
    QString binary = QStringLiteral(VELMORIX_BINARY);
    int runs = 3;
    bench::JournalShape shape;
    bool online = true;
    bool offline = true;
    bool postsOnly = false;
    QStringList wrap; // a profiler to run the measured searches under, e.g. "perf record -o run.data"
};

bool parseOptions(const QStringList &args, Options &options)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--binary" && hasValue)
            options.binary = args.at(++i);
        else if (arg == u"--runs" && hasValue)
            options.runs = qMax(1, args.at(++i).toInt());
        else if (arg == u"--months" && hasValue)
            options.shape.months = qBound(1, args.at(++i).toInt(), 12);
        else if (arg == u"--links" && hasValue)
            options.shape.linksPerMonth = qMax(8, args.at(++i).toInt());
        else if (arg == u"--online-only")
            options.offline = false;
        else if (arg == u"--offline-only")
            options.online = false;
        else if (arg == u"--posts-only")
            options.postsOnly = true;
        else if (arg == u"--entry-markup")
            options.shape.entryMarkup = true;
        else if (arg == u"--wrap" && hasValue)
            options.wrap = args.at(++i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else
            return false;
    }
    return true;
}

struct Loads {
    int posts = 0;    // loads of this journal's post pages, with any query or fragment
    int distinct = 0; // distinct posts among them
    int noScript = 0; // loads of a post's no-script comments page ("?nojs=1")
    int comments = 0; // the journal-aware road's further comment pages and threads of a post
    int others = 0;   // every other page but the month pages and their redirect hops
};

// The requests of one run sorted into the journal's posts and everything else. The journal host is
// localhost; its posts are "/<digits>.html" with or without a query. bComments: the run asks for a
// post's further comment pages and threads itself (the journal-aware road), counted apart.
Loads countLoads(const QStringList &requests, bool bComments)
{
    static const QRegularExpression post(QStringLiteral("^localhost:\\d+(/\\d+\\.html)(\\?.*)?$"));
    static const QRegularExpression month(QStringLiteral("^[^/]*(/~[^/]+)?/\\d{4}/\\d{2}/$"));
    Loads loads;
    QSet<QString> seen;
    for (const QString &request : requests) {
        if (const auto m = post.match(request); m.hasMatch()) {
            const QString query = m.captured(2);
            if (query == u"?nojs=1") {
                ++loads.noScript;
            } else if (bComments &&
                       (query.contains(QLatin1String("page=")) || query.contains(QLatin1String("thread=")) ||
                        query.contains(QLatin1String("expand")))) {
                ++loads.comments;
            } else {
                ++loads.posts;
                seen.insert(m.captured(1));
            }
        } else if (!month.match(request).hasMatch()) {
            ++loads.others;
        }
    }
    loads.distinct = int(seen.size());
    return loads;
}

// A month page of today's site scheme around one post with its comment thread, as the service's
// pages link it: the title, "#comments", each comment's "?thread=" and "?replyto=", the thread's
// further pages and "?mode=reply"; then a recommendation block of other journals' posts.
QByteArray modernMonth(int comments, int pages)
{
    QByteArray page =
        "<html><head><title>quiet_harbor: October 2008</title></head><body>\n"
        "<header><a href=\"{{SERVICE}}/\">Home</a> <a href=\"{{SERVICE}}/shop/noads.html\">Disable "
        "ads</a></header>\n<article><h3><a href=\"{{JOURNAL}}/5001.html\">Harbour lights</a></h3>\n"
        "<a href=\"{{JOURNAL}}/5001.html#comments\">comments</a>\n";
    for (int c = 1; c <= comments; ++c)
        page += "<div class=\"comment\"><a href=\"{{JOURNAL}}/5001.html?thread=" + QByteArray::number(c) +
                "#t" + QByteArray::number(c) +
                "\">link</a> <a href=\"{{JOURNAL}}/5001.html?replyto=" + QByteArray::number(c) +
                "\">Reply</a></div>\n";
    for (int p = 2; p <= pages; ++p)
        page += "<a href=\"{{JOURNAL}}/5001.html?page=" + QByteArray::number(p) + "#comments\">" +
                QByteArray::number(p) + "</a>\n";
    page += "<a href=\"{{JOURNAL}}/5001.html?mode=reply\">Leave a comment</a></article>\n<aside>";
    for (int r = 0; r < 12; ++r)
        page += "<a href=\"{{SERVICE}}/~drift_wood/" + QByteArray::number(7001 + r % 2) +
                ".html?utm_source=" + QByteArray::number(r) + "\">Read also</a>\n";
    page += "</aside></body></html>\n";
    return page;
}

// Both roads over the fixture journal of today's service shapes: how often each post is loaded, and
// how many pages that are not its posts. Two of its months, then a month page around one post with
// 60 comments in the shape of the service's post pages.
bool compareLoads(const QString &binary, const std::vector<QByteArray> &env, const QString &out)
{
    test::FixtureServer server(QStringLiteral(VELMORIX_FIXTURES_DIR), QStringLiteral("quiet_harbor"));
    if (!server.start())
        return false;
    server.setPage(QStringLiteral("/2008/10/"), modernMonth(60, 3));
    const auto search = [&](const char *from, const char *to) {
        return QStringList{QStringLiteral("search"),
                           QStringLiteral("--service"),
                           server.serviceAddress(),
                           QStringLiteral("--nick"),
                           QStringLiteral("quiet_harbor"),
                           QStringLiteral("--year"),
                           QStringLiteral("2008"),
                           QStringLiteral("--from"),
                           QLatin1String(from),
                           QStringLiteral("--to"),
                           QLatin1String(to),
                           QStringLiteral("--text"),
                           QStringLiteral("lamp"),
                           QStringLiteral("--plain"),
                           QStringLiteral("--no-open")};
    };
    std::printf("\nloads on the fixture journal of today's service shapes (quiet_harbor):\n");
    std::printf("%-10s %-22s %10s %9s %9s %9s %9s %12s %6s\n", "road", "months", "post_loads", "distinct",
                "per_post", "no_script", "comments", "other_pages", "found");
    bool good = true;
    for (const auto &[from, to, what] :
         {std::tuple{"11", "12", "2008/11-12"}, std::tuple{"10", "10", "2008/10, 60 comments"}}) {
        for (const bool bPostsOnly : {false, true}) {
            server.clearRequests();
            const QStringList args = search(from, to);
            const ChildResult r = runChild(
                binary, bPostsOnly ? args + QStringList{QStringLiteral("--posts-only")} : args, env, out);
            const Loads loads = countLoads(server.requests(), bPostsOnly);
            const LogCounts c = countLog(r.out);
            good = good && r.status == 0 && loads.distinct > 0;
            std::printf("%-10s %-22s %10d %9d %9.2f %9d %9d %12d %6d\n",
                        bPostsOnly ? "posts-only" : "every-link", what, loads.posts, loads.distinct,
                        loads.distinct ? double(loads.posts) / loads.distinct : 0.0, loads.noScript,
                        loads.comments, loads.others, c.found);
        }
    }
    std::fflush(stdout);
    server.stop();
    return good;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(QCoreApplication::arguments(), options)) {
        std::fprintf(
            stderr,
            "usage: bench_run [--binary PATH] [--runs N] [--months 1-12] [--links N] "
            "[--online-only | --offline-only] [--posts-only] [--entry-markup] [--wrap \"PROFILER ARGS\"]\n");
        return 2;
    }

    // The journal, the program's settings and cache, and the reports all live in a throw-away folder.
    QTemporaryDir home;
    const QString journal = home.path() + QStringLiteral("/journal");
    const QString work = home.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    const bench::JournalCounts expected = bench::writeJournal(journal, options.shape);
    if (expected.links == 0) {
        std::fprintf(stderr, "bench_run: cannot write the journal\n");
        return 1;
    }
    test::FixtureServer server(journal, options.shape.user);
    if (!server.start()) {
        std::fprintf(stderr, "bench_run: the fixture server cannot listen\n");
        return 1;
    }

    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("XDG_CONFIG_HOME=") && !entry.startsWith("XDG_CACHE_HOME=") &&
            !entry.startsWith("VELMORIX_"))
            env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (home.path() + QStringLiteral("/config")).toLocal8Bit());
    env.push_back("XDG_CACHE_HOME=" + (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    QDir::setCurrent(work);

    const QString out = home.path() + QStringLiteral("/out.txt");
    auto setting = [&](const char *which) {
        const ChildResult r =
            runChild(options.binary, {QStringLiteral("settings"), QLatin1String(which)}, env, out);
        return r.status == 0;
    };
    const QStringList search = {QStringLiteral("search"),
                                QStringLiteral("--service"),
                                server.serviceAddress(),
                                QStringLiteral("--nick"),
                                options.shape.user,
                                QStringLiteral("--year"),
                                QString::number(options.shape.year),
                                QStringLiteral("--from"),
                                QStringLiteral("01"),
                                QStringLiteral("--to"),
                                QString::number(options.shape.months).rightJustified(2, QLatin1Char('0')),
                                QStringLiteral("--text"),
                                options.shape.marker,
                                QStringLiteral("--regex"),
                                QStringLiteral("--no-open")};
    const QStringList measured =
        options.postsOnly ? search + QStringList{QStringLiteral("--posts-only")} : search;
    const int expectedScanned = options.postsOnly ? expected.posts : expected.loaded;

    std::printf("journal: %d months x %d links = %d links, %d loaded, %d distinct posts, %.1f MiB of pages, "
                "%d matching\n",
                options.shape.months, options.shape.linksPerMonth, expected.links, expected.loaded,
                expected.posts, double(expected.bytes) / (1024.0 * 1024.0), expected.matching);
    std::printf("road: %s\n", options.postsOnly ? "each post once (--posts-only): floor = requests x 0.2 s"
                                                : "the every-link walk: floor = (links + dots) x 0.1 s");
    std::printf("%-8s %3s %9s %9s %7s %6s %6s %9s %8s %6s %8s %8s %8s\n", "mode", "run", "wall_s", "floor_s",
                "ratio", "links", "dots", "peak_MiB", "cpu_s", "load1", "requests", "ms_post", "no_entry");
    std::fflush(stdout);

    bool allGood = true;
    auto measure = [&](const char *mode, bool bOffline) {
        std::vector<double> walls, floors, ratios, rss, cpu, perPost;
        for (int run = 1; run <= options.runs; ++run) {
            const double load = loadAverage();
            server.clearRequests();
            const ChildResult r =
                options.wrap.isEmpty()
                    ? runChild(options.binary, measured, env, out)
                    : runChild(options.wrap.first(),
                               options.wrap.mid(1) + QStringList{options.binary} + measured, env, out);
            const int requests = int(server.requests().size());
            const LogCounts c = countLog(r.out);
            const bool good = r.status == 0 && c.links == expected.links && c.scanned == expectedScanned &&
                              c.found == expected.matching && c.months == options.shape.months &&
                              (!bOffline || c.dots == 0);
            if (!good) {
                allGood = false;
                std::fprintf(stderr,
                             "bench_run: %s run %d: status %d, %d links, %d scanned, %d found, %d dots "
                             "(expected %d, %d, %d)\n%s\n",
                             mode, run, r.status, c.links, c.scanned, c.found, c.dots, expected.links,
                             expectedScanned, expected.matching,
                             readAll(out + QStringLiteral(".err")).left(2000).constData());
            }
            const double floor = options.postsOnly ? 0.2 * requests : 0.1 * (c.links + c.dots);
            const double ratio = floor > 0 ? r.seconds / floor : 0;
            const double msPost = c.scanned > 0 ? 1000 * r.seconds / c.scanned : 0;
            std::printf("%-8s %3d %9.2f %9.2f %7.4f %6d %6d %9.1f %8.2f %6.2f %8d %8.2f %8d\n", mode, run,
                        r.seconds, floor, ratio, c.links, c.dots, r.peakRssMiB, r.cpuSeconds, load, requests,
                        msPost, c.noEntry);
            std::fflush(stdout);
            walls.push_back(r.seconds);
            floors.push_back(floor);
            ratios.push_back(ratio);
            rss.push_back(r.peakRssMiB);
            cpu.push_back(r.cpuSeconds);
            perPost.push_back(msPost);
        }
        std::printf("%-8s %3s %9.2f %9.2f %7.4f %6s %6s %9.1f %8.2f %6s %8s %8.2f\n", mode, "med",
                    median(walls), median(floors), median(ratios), "", "", median(rss), median(cpu), "", "",
                    median(perPost));
        std::fflush(stdout);
    };

    if (!setting("online")) {
        std::fprintf(stderr, "bench_run: cannot run %s\n", qPrintable(options.binary));
        return 1;
    }
    // What a run costs beyond its waits when it walks no month: start, report, exit.
    {
        QStringList empty = search;
        empty[empty.indexOf(QStringLiteral("--from")) + 1] = QStringLiteral("02");
        empty[empty.indexOf(QStringLiteral("--to")) + 1] = QStringLiteral("01");
        const ChildResult r = runChild(options.binary, empty, env, out);
        std::printf("%-8s %3d %9.2f %9.2f %7s %6d %6d %9.1f %8.2f %6.2f\n", "empty", 1, r.seconds, 0.0, "-",
                    0, 0, r.peakRssMiB, r.cpuSeconds, loadAverage());
        allGood = allGood && r.status == 0;
    }
    // Online first: these runs also fill the page cache that the offline runs read.
    if (options.online)
        measure("online", false);
    else
        runChild(options.binary, measured, env, out);
    if (options.offline) {
        setting("offline");
        measure("offline", true);
        // Ctrl+C in the middle of an offline run: how long until the program has ended.
        std::vector<double> stops;
        for (int run = 1; run <= options.runs; ++run) {
            const ChildResult r = runChild(options.binary, search, env, out, 2.0);
            const bool stopped = r.status == 130 && r.out.endsWith(" --- stopped by user --- \r\n");
            allGood = allGood && stopped;
            std::printf("%-8s %3d %9.3f   (exit %d)\n", "stop_s", run, r.stopSeconds, r.status);
            stops.push_back(r.stopSeconds);
        }
        std::printf("%-8s %3s %9.3f\n", "stop_s", "med", median(stops));
        setting("online");
    }
    server.stop();
    if (options.postsOnly && !setting("online"))
        allGood = false;
    else if (options.postsOnly)
        allGood = compareLoads(options.binary, env, out) && allGood;
    return allGood ? 0 : 1;
}
