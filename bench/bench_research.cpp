// The offline re-search of a long journal on the journal-aware road: 1,000, 5,000 and 20,000
// cached posts of today's shapes (5 to 30 KB of Cyrillic text, 50 to 90 comments on every tenth
// post), written straight into the page cache, each searched by `velmorix search --posts-only` in a
// child process, against the floor: reading the same posts' searched texts and scanning them once
// with one thread, in this process. Also the expression that backtracks on every post, against the
// plain search of the same journal.
//
// The floor's texts are the posts' searched parts (title and text, each comment), made once by
// parsing every post here and kept as UTF-8 files beside the cache; the floor reads each file and
// looks for the word's bytes in it. The ratio is the median of each run's time over a floor scan
// timed right before it (the machine's speed drifts by a third over minutes). --before PATH times another
// build's plain re-search of the same cache, after this build's first run; --build times making the texts of
// every post from the pages, in this process, on one thread and on every core.
#include "bench/ChildRun.h"
#include "bench/ResearchJournal.h"
#include "loader/PageCache.h"
#include "page/PageParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

extern char **environ;

using namespace velmorix;
using namespace velmorix::bench;

namespace {

struct Options {
    QString binary = QStringLiteral(VELMORIX_BINARY);
    QList<int> posts{1000, 5000, 20000};
    int runs = 3;
    QString keep; // a folder the journals are kept in between invocations
    bool pathological = true;
    QString before; // another build's binary, timed on the plain search
    bool build = false;
    QStringList extra; // more arguments for every search
};

// The searched text of every post, one UTF-8 file a post, made by parsing the posts once.
bool writeFloorTexts(const ResearchShape &shape, const QString &dir)
{
    QDir().mkpath(dir);
    for (int id = 1001; id < 1001 + shape.posts; ++id) {
        const QString address = shape.service + QStringLiteral("/~") + shape.user + QLatin1Char('/') +
                                QString::number(id) + QStringLiteral(".html");
        const HtmlDocument doc = parsePage(researchPost(shape, id, id % 50 == 0), "text/html; charset=utf-8",
                                           QUrl(address), ParseOptions{true});
        if (!doc.entry || !doc.entry->found)
            return false;
        QStringList parts = QStringList{doc.entry->title, doc.entry->text} + doc.entry->eachComment;
        parts.removeAll(QString());
        const QString text = parts.join(QStringLiteral("\r\n\r\n"));
        QFile file(dir + QLatin1Char('/') + QString::number(id) + QStringLiteral(".txt"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
            return false;
    }
    return true;
}

struct Floor {
    double readSeconds = 0; // reading every file
    double scanSeconds = 0; // reading and finding the word's bytes
    double foldSeconds = 0; // reading, decoding and finding the word with letter case ignored
    qint64 bytes = 0;
    int found = 0;
};

Floor measureFloor(const QString &dir, int posts, const QString &word)
{
    Floor floor;
    const QByteArray needle = word.toUtf8();
    std::vector<double> read, scan, fold;
    for (int round = 0; round < 5; ++round) {
        for (int pass = 0; pass < 3; ++pass) {
            QElapsedTimer timer;
            timer.start();
            qint64 bytes = 0;
            int found = 0;
            for (int id = 1001; id < 1001 + posts; ++id) {
                QFile file(dir + QLatin1Char('/') + QString::number(id) + QStringLiteral(".txt"));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray text = file.readAll();
                bytes += text.size();
                if (pass == 1)
                    found += QByteArrayView(text).indexOf(needle) >= 0;
                else if (pass == 2)
                    found += QString::fromUtf8(text).indexOf(word, 0, Qt::CaseInsensitive) >= 0;
            }
            const double s = double(timer.nsecsElapsed()) / 1e9;
            (pass == 0 ? read : pass == 1 ? scan : fold).push_back(s);
            floor.bytes = bytes;
            if (pass > 0)
                floor.found = found;
        }
    }
    floor.readSeconds = median(read);
    floor.scanSeconds = median(scan);
    floor.foldSeconds = median(fold);
    return floor;
}

// One pass of the floor's scan, in seconds: timed right before each run, so that the ratio of a
// run to its floor holds while the machine's speed drifts.
double scanOnce(const QString &dir, int posts, const QByteArray &needle, int *found)
{
    QElapsedTimer timer;
    timer.start();
    *found = 0;
    for (int id = 1001; id < 1001 + posts; ++id) {
        QFile file(dir + QLatin1Char('/') + QString::number(id) + QStringLiteral(".txt"));
        if (file.open(QIODevice::ReadOnly))
            *found += QByteArrayView(file.readAll()).indexOf(needle) >= 0;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Every kept text of the cache of the current XDG_CACHE_HOME removed: pages alone, as an older
// program left them.
void removeTexts()
{
    QDirIterator it(PageCache::directory(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".t")))
            QFile::remove(path);
    }
}

// The texts of every post made from the pages on this many threads and read back, in seconds.
double buildTexts(const ResearchShape &shape, int threads)
{
    QList<QUrl> urls;
    for (int id = 1001; id < 1001 + shape.posts; ++id)
        urls << QUrl(shape.service + QStringLiteral("/~") + shape.user + QLatin1Char('/') +
                     QString::number(id) + QStringLiteral(".html"));
    QElapsedTimer timer;
    timer.start();
    {
        // Taken in order as a walk takes them: the reading keeps only a few dozen pages ahead.
        PageCache pages;
        pages.prepareTexts(urls, threads);
        for (const QUrl &url : urls)
            pages.loadOffline(url, ParseOptions{true});
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Counts {
    int found = -1;
    int scanned = -1;
    int noEntry = 0;
    int gaveUp = 0;
};

Counts countLog(const QByteArray &log)
{
    Counts c;
    static const QRegularExpression results(QStringLiteral("^results: (\\d+) links found"));
    static const QRegularExpression scanned(QStringLiteral("^(\\d+) links scanned;$"));
    static const QRegularExpression gaveUp(QStringLiteral("^(\\d+) posts the expression gave up on"));
    for (const QString &line : QString::fromUtf8(log).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QStringLiteral("    no entry found on this page;")))
            ++c.noEntry;
        else if (const auto r = results.match(line); r.hasMatch())
            c.found = r.captured(1).toInt();
        else if (const auto s = scanned.match(line); s.hasMatch())
            c.scanned = s.captured(1).toInt();
        else if (const auto g = gaveUp.match(line); g.hasMatch())
            c.gaveUp = g.captured(1).toInt();
    }
    return c;
}

bool parseOptions(const QStringList &args, Options &o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--binary" && hasValue) {
            o.binary = args.at(++i);
        } else if (arg == u"--runs" && hasValue) {
            o.runs = std::max(1, args.at(++i).toInt());
        } else if (arg == u"--keep" && hasValue) {
            o.keep = args.at(++i);
        } else if (arg == u"--before" && hasValue) {
            o.before = args.at(++i);
        } else if (arg == u"--build") {
            o.build = true;
        } else if (arg == u"--no-pathological") {
            o.pathological = false;
        } else if (arg == u"--posts" && hasValue) {
            o.posts.clear();
            for (const QString &n : args.at(++i).split(QLatin1Char(',')))
                if (n.toInt() > 0)
                    o.posts << n.toInt();
        } else {
            return false;
        }
    }
    return !o.posts.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app.arguments(), options)) {
        std::fprintf(stderr, "usage: bench_research [--binary PATH] [--posts 1000,5000,20000] [--runs N] "
                             "[--keep DIR] [--no-pathological] [--before PATH] [--build]\n");
        return 2;
    }
    QTemporaryDir temp;
    const QString root = options.keep.isEmpty() ? temp.path() : QDir(options.keep).absolutePath();
    std::vector<QByteArray> baseEnv;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("XDG_CONFIG_HOME=") && !entry.startsWith("XDG_CACHE_HOME=") &&
            !entry.startsWith("VELMORIX_"))
            baseEnv.push_back(entry);
    }
    // Pages and texts of 20,000 posts outgrow the default limit.
    const QByteArray cacheMiB = "4096";
    qputenv("VELMORIX_CACHE_MIB", cacheMiB);

    std::printf("%-7s %-10s %9s %9s %9s %9s %7s %9s %8s %s\n", "posts", "search", "run_s", "floor_s", "ratio",
                "fold_s", "peakMiB", "read_s", "textMB", "counts");
    for (const int posts : options.posts) {
        ResearchShape shape;
        shape.posts = posts;
        const QString dir = root + QStringLiteral("/posts-") + QString::number(posts);
        const QString cache = dir + QStringLiteral("/cache");
        QFile ready(dir + QStringLiteral("/ready"));
        ResearchCounts counts;
        if (ready.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> f = ready.readAll().trimmed().split(' ');
            counts.months = f.value(0).toInt();
            counts.posts = f.value(1).toInt();
            counts.matching = f.value(2).toInt();
            counts.lastYear = QString::fromLatin1(f.value(3));
            ready.close();
            qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
            fillLastYear(shape, counts.months);
        } else {
            QDir(dir).removeRecursively();
            qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
            QElapsedTimer timer;
            timer.start();
            counts = writeResearchJournal(shape);
            if (!writeFloorTexts(shape, dir + QStringLiteral("/floor"))) {
                std::fprintf(stderr, "bench_research: a generated post has no entry\n");
                return 1;
            }
            std::fprintf(stderr, "%d posts written (%.0f MiB of pages) in %.1f s\n", counts.posts,
                         double(counts.bytes) / 1048576, double(timer.elapsed()) / 1000);
            if (!ready.open(QIODevice::WriteOnly))
                return 1;
            ready.write(QStringLiteral("%1 %2 %3 %4\n")
                            .arg(counts.months)
                            .arg(counts.posts)
                            .arg(counts.matching)
                            .arg(counts.lastYear)
                            .toLatin1());
            ready.close();
        }
        std::vector<QByteArray> env = baseEnv;
        env.push_back("XDG_CONFIG_HOME=" + (dir + QStringLiteral("/config")).toLocal8Bit());
        env.push_back("XDG_CACHE_HOME=" + cache.toLocal8Bit());
        env.push_back("VELMORIX_CACHE_MIB=" + cacheMiB);
        const QString work = dir + QStringLiteral("/work");
        QDir().mkpath(work);
        QDir::setCurrent(work);
        const QString out = dir + QStringLiteral("/out.txt");
        if (runChild(options.binary, {QStringLiteral("settings"), QStringLiteral("offline")}, env, out)
                .status != 0)
            return 1;

        const Floor floor = measureFloor(dir + QStringLiteral("/floor"), posts, shape.marker);
        const QStringList search =
            QStringList{QStringLiteral("search"),
                        QStringLiteral("--posts-only"),
                        QStringLiteral("--service"),
                        shape.service,
                        QStringLiteral("--nick"),
                        shape.user,
                        QStringLiteral("--year"),
                        QString::number(shape.firstYear) + QLatin1Char('-') + counts.lastYear,
                        QStringLiteral("--from"),
                        QStringLiteral("1"),
                        QStringLiteral("--to"),
                        QStringLiteral("12"),
                        QStringLiteral("--no-open")} +
            options.extra;
        struct Kind {
            const char *name;
            QStringList args;
            int runs;
            QString binary;
        };
        const QStringList plain{QStringLiteral("--plain"), QStringLiteral("--text"), shape.marker};
        std::vector<Kind> kinds;
        // The first run below then reads pages alone, as an older program left them.
        if (options.build) {
            qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
            removeTexts();
        }
        // The first run makes whatever texts are missing, a parse a core.
        kinds.push_back({"first", plain, 1, {}});
        // Another build on the same cache, its texts kept by then.
        if (!options.before.isEmpty())
            kinds.push_back({"before", plain, options.runs, options.before});
        kinds.push_back({"plain", plain, options.runs, {}});
        kinds.push_back({"regex",
                         {QStringLiteral("--regex"), QStringLiteral("--text"), QStringLiteral("Пент[иы]ум")},
                         options.runs,
                         {}});
        if (options.pathological)
            kinds.push_back(
                {"backtracks",
                 {QStringLiteral("--regex"), QStringLiteral("--text"), QStringLiteral("(.|..)*\\d{7}")},
                 1,
                 {}});
        for (const Kind &kind : kinds) {
            std::vector<double> wall, peak, ratio;
            Counts c;
            for (int r = 0; r < kind.runs; ++r) {
                int found = 0;
                const double floorNow =
                    scanOnce(dir + QStringLiteral("/floor"), posts, shape.marker.toUtf8(), &found);
                if (found != floor.found)
                    return 1;
                const ChildResult result = runChild(kind.binary.isEmpty() ? options.binary : kind.binary,
                                                    search + kind.args, env, out);
                if (result.status != 0) {
                    std::fprintf(stderr, "bench_research: the run ended with %d: %s\n", result.status,
                                 readAll(out + QStringLiteral(".err")).left(2000).constData());
                    return 1;
                }
                wall.push_back(result.seconds);
                ratio.push_back(result.seconds / floorNow);
                peak.push_back(result.peakRssMiB);
                c = countLog(result.out);
            }
            const double floorS = floor.scanSeconds;
            std::printf("%-7d %-10s %9.3f %9.3f %9.2f %9.3f %7.1f %9.3f %8.0f found %d/%d scanned %d/%d "
                        "no-entry %d gave-up %d\n",
                        posts, kind.name, median(wall), floorS, median(ratio), floor.foldSeconds,
                        median(peak), floor.readSeconds, double(floor.bytes) / 1e6, c.found,
                        kind.name == std::string_view("backtracks") ? 0 : counts.matching, c.scanned,
                        counts.posts, c.noEntry, c.gaveUp);
            std::fflush(stdout);
        }
    }
    // Made in this process, after every run: a spawned child's peak memory counts what its parent
    // held before the child started the program.
    for (const int posts : options.build ? options.posts : QList<int>()) {
        ResearchShape shape;
        shape.posts = posts;
        qputenv("XDG_CACHE_HOME",
                (root + QStringLiteral("/posts-") + QString::number(posts) + QStringLiteral("/cache"))
                    .toLocal8Bit());
        const int cores = std::max(1, QThread::idealThreadCount());
        for (const int threads : {1, cores}) {
            removeTexts();
            const double s = buildTexts(shape, threads);
            std::printf("%-7d %-10s %9.3f s on %d thread%s\n", posts, "texts", s, threads,
                        threads == 1 ? "" : "s");
        }
    }
    return 0;
}
