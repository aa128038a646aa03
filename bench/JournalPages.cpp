// Generated journal pages for the benchmarks: the post page generator, and a journal written in
// the fixture server's layout (tests/fixture/journals/README.md).
#include "bench/JournalPages.h"

#include <QDir>
#include <QFile>

#include <random>

namespace velmorix::bench {

namespace {

const char *const kWords[] = {"журнал",
                              "сегодня",
                              "процессор",
                              "Intel",
                              "погода",
                              "и",
                              "в",
                              "на",
                              "что",
                              "компьютер",
                              "книга",
                              "Москва",
                              "вчера",
                              "подумал",
                              "написал",
                              "LiveJournal",
                              "друзья",
                              "работа",
                              "очень",
                              "хорошо",
                              "не",
                              "как",
                              "это",
                              "было",
                              "просто",
                              "весной",
                              "читать",
                              "дальше",
                              "&quot;цитата&quot;",
                              "&mdash;",
                              "(смеётся)",
                              "2005"};

QString words(std::mt19937 &rng, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += (i % 17 == 0) ? QStringLiteral(",\n") : QStringLiteral(" ");
        out += QString::fromUtf8(kWords[rng() % (sizeof kWords / sizeof *kWords)]);
    }
    return out;
}

} // namespace

QString journalPage(qsizetype bytes, unsigned seed, const QString &marker, int markerCount, bool entryMarkup)
{
    std::mt19937 rng(seed);
    QString page;
    page.reserve(bytes + 8192);
    page +=
        QStringLiteral(
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
            "<link rel=\"stylesheet\" href=\"https://www.livejournal.com/stc/lj_base.css\" type=\"text/css\" "
            "/>\n"
            "<title>ivory_lamp: Весна</title>\n<style type=\"text/css\">\n"
            "body { margin: 0; font-family: Verdana, sans-serif; } .ljuser { white-space: nowrap; }\n"
            "div.comment { border-left: 1px solid #ccc; padding: 4px; } td.entry { padding: 8px; }\n"
            "</style>\n<script type=\"text/javascript\">\nvar Site = { siteroot: "
            "'https://www.livejournal.com', "
            "currentJournal: 'ivory_lamp' };\nfunction expand(id) { if (id < 0 && Site) { document.write('<a "
            "href=\"#\">x</a>'); } return false; }\n</script>\n</head>\n"
            "<body bgcolor=\"#ffffff\" text=\"#000000\">\n<div id=\"header\"><table width=\"100%\"><tr>"
            "<td><a href=\"https://www.livejournal.com/\"><img src=\"/img/logo.gif\" alt=\"LiveJournal\" "
            "/></a></td>"
            "<td align=\"right\"><a href=\"https://www.livejournal.com/login.bml\">Вход</a> | "
            "<a href=\"https://www.livejournal.com/create.bml\">Создать журнал</a> | "
            "<a href=\"https://www.livejournal.com/site/search.bml\">Поиск</a></td></tr></table></div>\n"
            "<table width=\"100%\" cellpadding=\"0\"><tr><td class=\"entry\">\n"
            "<div class=\"entry\"><h2%1>Весна</h2><p><span class=\"ljuser\"><a "
            "href=\"https://ivory-lamp.livejournal.com/"
            "profile\"><img src=\"/img/userinfo.gif\" alt=\"[info]\" width=\"17\" height=\"17\" /></a><a "
            "href=\"https://ivory-lamp.livejournal.com/\"><b>ivory_lamp</b></a></span> &nbsp; "
            "<a href=\"https://ivory-lamp.livejournal.com/2005/03/15/\">2005-03-15 12:34:00</a></p>\n%2")
            .arg(entryMarkup ? QStringLiteral(" class=\"entry-title\"") : QString(),
                 entryMarkup ? QStringLiteral("<div class=\"entry-content\">\n") : QString());
    for (int i = 0; i < 8; ++i) {
        page += QStringLiteral("<p>") + words(rng, 60) + QStringLiteral("<br />\n") + words(rng, 30);
        // The marker words go into the post itself, spread over its paragraphs.
        for (int k = i; !marker.isEmpty() && k < markerCount; k += 8)
            page += QStringLiteral(" ") + marker + QStringLiteral(" ") + words(rng, 5);
        page += QStringLiteral("</p>\n");
    }
    if (entryMarkup)
        page += QStringLiteral("</div>\n");
    page +=
        QStringLiteral("<p><a href=\"https://ivory-lamp.livejournal.com/12345.html?mode=reply\">Ответить</a> "
                       "| <a href=\"https://ivory-lamp.livejournal.com/tag/весна\">весна</a></p></div>\n"
                       "<div id=\"comments\">\n");
    int n = 0;
    while (page.size() * 1.23 < bytes) { // Cyrillic letters take two bytes in UTF-8
        ++n;
        const QString thread = QString::number(n * 256 + 17);
        const QString user = QStringLiteral("reader") + QString::number(n % 113);
        page +=
            QStringLiteral("<div class=\"comment\" id=\"t") + thread +
            QStringLiteral("\" style=\"margin-left: ") + QString::number((n % 6) * 25) +
            QStringLiteral("px\">\n<table class=\"talk-comment\" width=\"100%\"><tr><td width=\"100\"><img "
                           "src=\"https://userpic.livejournal.com/") +
            QString::number(1000 + n % 113) +
            QStringLiteral("/\" width=\"100\" height=\"100\" alt=\"\" /></td><td><span class=\"ljuser\"><a "
                           "href=\"https://") +
            user +
            QStringLiteral(".livejournal.com/profile\"><img src=\"/img/userinfo.gif\" alt=\"[info]\" "
                           "/></a><a href=\"https://") +
            user + QStringLiteral(".livejournal.com/\"><b>") + user +
            QStringLiteral("</b></a></span><br />\n<small><a href=\"https://ivory-lamp.livejournal.com/"
                           "12345.html?thread=") +
            thread + QStringLiteral("#t") + thread + QStringLiteral("\">2005-03-") +
            QString::number(15 + n % 14) + QStringLiteral(" ") + QString::number(10 + n % 13) +
            QStringLiteral(":") + QString::number(10 + n % 50) +
            QStringLiteral(" (UTC)</a></small></td></tr></table>\n<div class=\"text\">") +
            words(rng, 15 + int(rng() % 70));
        if (n % 4 == 0)
            page += QStringLiteral("<br /><br />\n<i>") + words(rng, 12) + QStringLiteral("</i>");
        page += QStringLiteral("</div>\n<p class=\"links\">(<a href=\"https://ivory-lamp.livejournal.com/"
                               "12345.html?replyto=") +
                thread +
                QStringLiteral("\">Ответить</a>) (<a href=\"https://ivory-lamp.livejournal.com/12345.html"
                               "?thread=") +
                thread + QStringLiteral("#t") + thread +
                QStringLiteral("\">Ветвь дискуссии</a>) (<a href=\"#t") +
                QString::number((n - 1) * 256 + 17) + QStringLiteral("\">Выше</a>)</p>\n</div>\n");
        if (n % 50 == 0)
            page += QStringLiteral("<div style=\"display:none\" id=\"collapsed") + QString::number(n) +
                    QStringLiteral("\"><a href=\"javascript:expand(") + QString::number(n) +
                    QStringLiteral(")\">Развернуть</a></div>\n");
    }
    page +=
        QStringLiteral("</div>\n</td></tr></table>\n<div id=\"footer\"><hr /><p>&copy; 2005 "
                       "<a href=\"https://www.livejournal.com/legal/tos.bml\">LiveJournal</a> &lt;terms&gt;"
                       "</p></div>\n</body>\n</html>\n");
    return page;
}

namespace {

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Post sizes in KiB, in turn: mostly short posts with a few comments, some long threads.
constexpr int kPostKiB[] = {12, 24, 48, 96, 16, 32, 64, 20};
// One post a month has a long comment thread.
constexpr int kLongThreadKiB = 400;

QString monthPage(const JournalShape &shape, int month, int firstPost, int &posts)
{
    const QString year = QString::number(shape.year);
    const QString mm = twoDigits(month);
    const QString prev = month == 1 ? QString(QString::number(shape.year - 1) + QStringLiteral("/12/"))
                                    : year + QLatin1Char('/') + twoDigits(month - 1) + QLatin1Char('/');
    const QString next = month == 12 ? QString(QString::number(shape.year + 1) + QStringLiteral("/01/"))
                                     : year + QLatin1Char('/') + twoDigits(month + 1) + QLatin1Char('/');
    QString page =
        QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>%1: "
            "%2/%3</title>\n"
            "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"{{JOURNAL}}/data/rss\">\n"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"{{SERVICE}}/stc/lj_base.css\">\n"
            "<script type=\"text/javascript\">var Site = { siteroot: \"{{SERVICE}}\" };</script>\n</head>\n"
            "<body>\n<div class=\"header\"><h1>%1</h1>\n"
            "<a href=\"{{JOURNAL}}/\">Recent Entries</a> | <a href=\"{{JOURNAL}}/friends\">Friends</a> |\n"
            "<a href=\"{{JOURNAL}}/calendar\">Archive</a> | <a href=\"{{JOURNAL}}/profile\">User Info</a> |\n"
            "<a href=\"{{JOURNAL}}/tag/\">Tags</a> | <a "
            "href=\"{{SERVICE}}/userinfo.bml?user=%1\">%1</a>\n</div>\n"
            "<div class=\"monthnav\"><a href='{{JOURNAL}}/%4'>&lt;&lt; previous</a> | <b>%2/%3</b> |\n"
            "<a href='{{JOURNAL}}/%5'>next &gt;&gt;</a></div>\n<dl class=\"month\">\n")
            .arg(shape.user, mm, year, prev, next);
    int links = 8;
    int day = 1;
    posts = 0;
    for (int i = 0; links < shape.linksPerMonth; ++i, ++links) {
        if (i % 4 == 0) {
            page += QStringLiteral("<dt><a href=\"{{JOURNAL}}/%1/%2/%3/\">%2/%3</a></dt>\n")
                        .arg(year, mm, twoDigits(day));
            day = day % 28 + 1;
        } else {
            const int id = firstPost + posts++;
            page += QStringLiteral("<dd>%1:%2 <a href=\"{{JOURNAL}}/%3.html\">Entry %3</a></dd>\n")
                        .arg(twoDigits(8 + i % 12), twoDigits(i * 7 % 60), QString::number(id));
        }
    }
    page += QStringLiteral("</dl>\n</body>\n</html>\n");
    return page;
}

} // namespace

JournalCounts writeJournal(const QString &dir, const JournalShape &shape)
{
    JournalCounts counts;
    const QString root = dir + QStringLiteral("/users/") + shape.user + QLatin1Char('/');
    auto write = [&counts](const QString &path, const QString &text) {
        const QByteArray bytes = text.toUtf8();
        counts.bytes += bytes.size();
        return writeFile(path, bytes);
    };
    bool ok = write(root + QStringLiteral("calendar"), journalPage(6 * 1024, 1)) &&
              write(root + QStringLiteral("profile"), journalPage(8 * 1024, 2));
    int nextPost = 1001;
    for (int month = 1; ok && month <= shape.months; ++month) {
        int posts = 0;
        const QString page = monthPage(shape, month, nextPost, posts);
        ok = write(root + QString::number(shape.year) + QLatin1Char('/') + twoDigits(month) +
                       QStringLiteral("/index.html"),
                   page);
        for (int k = 0; ok && k < posts; ++k) {
            const int id = nextPost + k;
            const int kib = k == 5 ? kLongThreadKiB : kPostKiB[id % (sizeof kPostKiB / sizeof *kPostKiB)];
            // Every fourth post speaks of the marker, once to three times.
            const int markers = id % 4 == 0 ? 1 + id % 3 : 0;
            counts.matching += markers > 0 ? 1 : 0;
            ok = write(
                root + QString::number(id) + QStringLiteral(".html"),
                journalPage(qsizetype(kib) * 1024, unsigned(id), shape.marker, markers, shape.entryMarkup));
        }
        nextPost += posts;
        counts.posts += posts;
        counts.links += shape.linksPerMonth;
        counts.loaded += posts + 2; // the posts, the calendar and the profile
    }
    return ok ? counts : JournalCounts{};
}

} // namespace velmorix::bench
