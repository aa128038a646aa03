// A whole journal on the journal-aware road: what `velmorix search --posts-only --year all` loads,
// by kind, and how long it takes. The journal is written into a temporary folder and served by the
// fixture server on 127.0.0.1: 10 years, posts in 40 of their 120 months, and two posts of 226
// comments over 4 pages with 2/3 of them collapsed (pairs of collapsed replies, one branch each):
// one in today's site scheme (its collapsed comments read from their threads), one in Dreamwidth's
// shapes (the page offers its expanded view). The program runs as a child with its own settings
// and cache.
#include "tests/fixture/FixtureServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFirstYear = 2003;
constexpr int kYears = 10;
constexpr int kMonths[] = {1, 4, 7, 10}; // posts in these months of every year: 40 months
constexpr int kComments = 226;
constexpr int kPages = 4;

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray num(qint64 n)
{
    return QByteArray::number(n);
}

// One comment: in full, or only its header with its "Expand" link.
QByteArray comment(bool dreamwidth, int post, int id, bool collapsed, bool shown)
{
    const QByteArray n = num(id);
    const QByteArray words = "Comment " + n + " says word" + n + "x.";
    const QByteArray expand = "<a href=\"{{JOURNAL}}/" + num(post) + ".html?thread=" + n +
                              (dreamwidth ? "#cmt" : "#t") + n + "\">Expand</a>";
    const bool header = collapsed && !shown;
    if (dreamwidth) {
        const QByteArray inner = header ? QByteArray("Re: - reader - " + expand)
                                        : QByteArray("<div class=\"comment-content\">" + words + "</div>");
        return "<div id='cmt" + n + "' class='dwexpcomment'><div class=\"comment-wrapper " +
               QByteArray(header ? "partial" : "full") + "\"><div class=\"comment\" id=\"comment-cmt" + n +
               "\">" + inner + "</div></div></div>\n";
    }
    if (header)
        return "<article class=\"mdspost-comment mdspost-comment--collapsed\" id=\"t" + n +
               "\"><header>reader " + expand + "</header></article>\n";
    return "<article class=\"mdspost-comment\" id=\"t" + n + "\"><div class=\"mdspost-comment__body\">" +
           words + "</div></article>\n";
}

QByteArray postPage(int post, const QByteArray &comments, const QByteArray &links)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Post " + num(post) +
           "</title></head><body>\n<article itemscope itemtype=\"http://schema.org/BlogPosting\"><h1 "
           "itemprop=\"headline\">Post " +
           num(post) + "</h1><div itemprop=\"articleBody\">The text of post " + num(post) +
           ".</div></article>\n<section id=\"comments\">" + links + comments + "</section></body></html>\n";
}

// A post of kComments comments over kPages pages, with its further pages, threads and expanded views.
bool writeLongPost(const QString &dir, int post, bool dreamwidth)
{
    const int perPage = (kComments + kPages - 1) / kPages;
    const QByteArray base = "{{JOURNAL}}/" + num(post) + ".html";
    for (int page = 1; page <= kPages; ++page) {
        QByteArray shown, expanded;
        const int first = (page - 1) * perPage + 1;
        const int last = std::min(kComments, page * perPage);
        for (int id = first; id <= last; ++id) {
            const bool collapsed = (id - first) % 3 != 0;
            shown += comment(dreamwidth, post, id, collapsed, false);
            expanded += comment(dreamwidth, post, id, collapsed, true);
            // A collapsed comment opening a branch: its thread shows it and its reply.
            if (collapsed && (id - first) % 3 == 1) {
                QByteArray branch = comment(dreamwidth, post, id, true, true);
                if (id + 1 <= last)
                    branch += comment(dreamwidth, post, id + 1, true, true);
                if (!write(dir + QStringLiteral("/%1.html@thread=%2&format=light").arg(post).arg(id),
                           postPage(post, branch, {})))
                    return false;
            }
        }
        QByteArray links;
        for (int p = 1; p <= kPages; ++p)
            links += "<a href=\"" + base + (p > 1 ? "?page=" + num(p) : QByteArray()) + "#comments\">" +
                     num(p) + "</a> ";
        if (dreamwidth)
            links += "<span class='expand_all'><a href=\"" + base + "?expand_all=1" +
                     (page > 1 ? "&page=" + num(page) : QByteArray()) + "#comments\">Expand All</a></span>";
        const QString file = dir + QStringLiteral("/%1.html").arg(post);
        if (!write(page == 1 ? file : file + QStringLiteral("@page=%1").arg(page),
                   postPage(post, shown, links)))
            return false;
        if (dreamwidth && !write(file + (page == 1 ? QStringLiteral("@expand_all=1")
                                                   : QStringLiteral("@expand_all=1&page=%1").arg(page)),
                                 postPage(post, expanded, links)))
            return false;
    }
    return true;
}

bool writeJournal(const QString &dir)
{
    QByteArray years;
    for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
        years += "<li><a href=\"{{JOURNAL}}/" + num(y) + "/\">" + num(y) + "</a></li>";
    int post = 8000;
    bool good =
        write(dir + QStringLiteral("/calendar"), "<html><body><ul>" + years + "</ul></body></html>\n");
    for (int y = kFirstYear; y < kFirstYear + kYears; ++y) {
        QByteArray year = "<html><body><ul>" + years + "</ul>\n";
        for (int m = 1; m <= 12; ++m) {
            year += "<h3><a href=\"{{JOURNAL}}/" + num(y) + '/' +
                    QByteArray::number(m).rightJustified(2, '0') + "/\">" + num(m) + "</a></h3>";
            if (std::find(std::begin(kMonths), std::end(kMonths), m) == std::end(kMonths))
                continue;
            const QByteArray month = num(y) + '/' + QByteArray::number(m).rightJustified(2, '0');
            year += "<a href=\"{{JOURNAL}}/" + month + "/15/\">15</a>\n";
            ++post;
            good = good && write(dir + QStringLiteral("/%1/index.html").arg(QString::fromLatin1(month)),
                                 "<html><body><a href=\"{{JOURNAL}}/" + num(post) +
                                     ".html\">Post</a> <a href=\"{{JOURNAL}}/" + num(post) +
                                     ".html#comments\">comments</a></body></html>\n");
            if (post == 8001 || post == 8002)
                good = good && writeLongPost(dir, post, post == 8002);
            else
                good = good && write(dir + QStringLiteral("/%1.html").arg(post), postPage(post, {}, {}));
        }
        good = good && write(dir + QStringLiteral("/%1/index.html").arg(y), year + "</body></html>\n");
    }
    return good;
}

struct Counts {
    int calendar = 0, years = 0, months = 0, posts = 0, pages = 0, expanded = 0, threads = 0, other = 0;
};

Counts countRequests(const QStringList &requests)
{
    static const QRegularExpression year(QStringLiteral("^/[0-9]{4}/$"));
    static const QRegularExpression month(QStringLiteral("^/[0-9]{4}/[0-9]{2}/$"));
    static const QRegularExpression post(QStringLiteral("^/[0-9]+\\.html$"));
    Counts c;
    for (const QString &r : requests) {
        const QString path = r.mid(r.indexOf(QLatin1Char('/')));
        if (path.endsWith(QLatin1String("/calendar")))
            ++c.calendar;
        else if (year.match(path).hasMatch())
            ++c.years;
        else if (month.match(path).hasMatch())
            ++c.months;
        else if (post.match(path).hasMatch())
            ++c.posts;
        else if (path.contains(QLatin1String("thread=")))
            ++c.threads;
        else if (path.contains(QLatin1String("expand_all=")))
            ++c.expanded;
        else if (path.contains(QLatin1String("page=")))
            ++c.pages;
        else
            ++c.other;
    }
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString journal = home.path() + QStringLiteral("/journal");
    if (!home.isValid() || !writeJournal(journal + QStringLiteral("/users/wide_tide"))) {
        std::fprintf(stderr, "bench_whole: the journal could not be written\n");
        return 1;
    }
    velmorix::test::FixtureServer server(journal, QStringLiteral("wide_tide"));
    if (!server.start()) {
        std::fprintf(stderr, "bench_whole: the fixture server could not listen\n");
        return 1;
    }
    QProcess child;
    child.setProgram(QStringLiteral(VELMORIX_BINARY));
    child.setArguments({QStringLiteral("search"), QStringLiteral("--posts-only"), QStringLiteral("--service"),
                        server.serviceAddress(), QStringLiteral("--nick"), QStringLiteral("wide_tide"),
                        QStringLiteral("--year"), QStringLiteral("all"), QStringLiteral("--text"),
                        QStringLiteral("word225x"), QStringLiteral("--plain"), QStringLiteral("--no-open")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QLatin1String(name), home.path() + QLatin1Char('/') + QLatin1String(name));
    env.insert(QStringLiteral("VELMORIX_SECRET_STORE"), QStringLiteral("file"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home.path());
    QElapsedTimer clock;
    clock.start();
    child.start();
    if (!child.waitForFinished(900000) || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_whole: the search did not finish\n%s",
                     child.readAllStandardError().constData());
        return 1;
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    const QByteArray log = child.readAllStandardOutput();
    const Counts c = countRequests(server.requests());
    std::printf("whole journal: %d years, posts in %d months, 2 posts of %d comments over %d pages\n", kYears,
                kYears * int(std::size(kMonths)), kComments, kPages);
    std::printf("%-10s %6s %6s %6s %6s %6s %9s %8s %6s %9s\n", "calendar", "years", "months", "posts",
                "pages", "expanded", "threads", "other", "total", "seconds");
    std::printf("%-10d %6d %6d %6d %6d %9d %8d %6d %6lld %9.2f\n", c.calendar, c.years, c.months, c.posts,
                c.pages, c.expanded, c.threads, c.other, static_cast<long long>(server.requests().size()),
                seconds);
    // Each long post: its own further pages and threads or expanded views, over its comments.
    const double threaded = double(c.pages + c.threads) / kComments;
    const double expanded = double(c.expanded) / kComments;
    std::printf(
        "requests per comment beyond the first page: site scheme (threads) %.3f, Dreamwidth (expanded "
        "view) %.3f\n",
        threaded, expanded);
    const bool found = log.contains("results: 2 links found");
    std::printf("found in both long posts: %s\n", found ? "yes" : "no");
    return found ? 0 : 1;
}
