// The long journal of the re-search timers, in the shapes of today's service: the post's title,
// date and text in their classes, each comment a leaf with its header and footer links.
#include "bench/ResearchJournal.h"

#include "loader/CacheEntry.h"
#include "loader/PageCache.h"

#include <QUrl>

#include <random>

namespace velmorix::bench {

namespace {

const char16_t kLetters[] = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяааооееииннттсс";

// A word of two to eleven Cyrillic letters, now and then capitalised.
void word(std::mt19937 &rng, QString &out)
{
    const int n = 2 + int(rng() % 10);
    for (int i = 0; i < n; ++i) {
        const QChar c(kLetters[rng() % (sizeof kLetters / sizeof *kLetters - 1)]);
        out += (i == 0 && rng() % 7 == 0) ? c.toUpper() : c;
    }
}

// About bytes bytes of UTF-8 text: sentences, commas, paragraphs of markup.
QString prose(std::mt19937 &rng, qsizetype bytes, const QString &marker)
{
    QString out;
    out.reserve(bytes);
    qsizetype markerAt = marker.isEmpty() ? -1 : qsizetype(rng() % quint32(bytes / 2 + 1));
    out += QStringLiteral("<p>");
    int words = 0;
    while (out.size() * 2 < bytes) { // a Cyrillic letter is two bytes
        word(rng, out);
        ++words;
        if (markerAt >= 0 && out.size() * 2 >= markerAt) {
            out += QLatin1Char(' ') + marker;
            markerAt = -1;
        }
        const quint32 r = rng() % 60;
        if (r == 0)
            out += QStringLiteral(".</p>\n<p>");
        else if (r < 5)
            out += QStringLiteral(". ");
        else if (r < 9)
            out += QStringLiteral(", ");
        else if (r == 9)
            out += QStringLiteral(" &mdash; ");
        else if (r == 10)
            out += QStringLiteral(" <b>") + QString::number(1990 + rng() % 30) + QStringLiteral("</b> ");
        else
            out += QLatin1Char(' ');
    }
    out += QStringLiteral(".</p>\n");
    return out;
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString journalAddress(const ResearchShape &shape)
{
    return shape.service + QStringLiteral("/~") + shape.user + QLatin1Char('/');
}

void cache(PageCache &pages, const QString &address, const QByteArray &body, ResearchCounts &counts)
{
    CachedAnswer answer;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = body;
    counts.bytes += body.size();
    pages.store(QUrl(address), answer);
}

} // namespace

QByteArray researchPost(const ResearchShape &shape, int id, bool withMarker)
{
    std::mt19937 rng(unsigned(id) * 2654435761u);
    const QString journal = journalAddress(shape);
    const QString self = journal + QString::number(id) + QStringLiteral(".html");
    QString page =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">\n"
            "<title>%1: запись %2</title>\n"
            "<link rel=\"stylesheet\" href=\"%3/stc/journal.css\">\n<style>.aentry-post{margin:0 "
            "auto;max-width:760px}.b-leaf{padding:8px 0}.b-leaf-header{color:#777}</style>\n"
            "<script>window.Site={siteroot:\"%3\",journal:\"%1\",entry:%2};</script>\n"
            "</head><body>\n<header class=\"s-header\"><a href=\"%3/\">LiveJournal</a> "
            "<a href=\"%3/shop/\">Магазин</a> <a href=\"%3/media/\">Медиа</a> <a "
            "href=\"%3/login.bml\">Войти</a></header>\n"
            "<nav class=\"s-nav\"><a href=\"%4\">Свежие записи</a> <a href=\"%4calendar\">Архив</a> "
            "<a href=\"%4profile\">Профиль</a> <a href=\"%4tag/\">Метки</a></nav>\n"
            "<article class=\"aentry-post\">\n<h1 class=\"aentry-post__title\">")
            .arg(shape.user, QString::number(id), shape.service, journal);
    word(rng, page);
    page += QLatin1Char(' ');
    word(rng, page);
    const int day = 1 + id % 28;
    page += QStringLiteral("</h1>\n<time class=\"aentry-head__date\">%1 марта, %2:%3</time>\n"
                           "<div class=\"aentry-post__text\">\n")
                .arg(QString::number(day), twoDigits(8 + id % 14), twoDigits(id * 7 % 60));
    page += prose(rng, 5000 + qsizetype(rng() % 25000), withMarker ? shape.marker : QString());
    page +=
        QStringLiteral("</div>\n<div class=\"aentry-post__tags\">Метки: <a href=\"%1tag/жизнь\">жизнь</a>, "
                       "<a href=\"%1tag/город\">город</a></div>\n</article>\n<div class=\"b-adv\">Реклама "
                       "<a href=\"%2/ads/\">Отключить рекламу</a></div>\n")
            .arg(journal, shape.service);
    if (id % 10 == 0) {
        const int comments = 50 + int(rng() % 41);
        page += QStringLiteral("<section id=\"comments\">\n");
        for (int c = 1; c <= comments; ++c) {
            const QString thread = QString::number(id * 1000 + c);
            page += QStringLiteral(
                        "<div class=\"b-leaf\" id=\"t%1\"><div class=\"b-leaf-header\"><a "
                        "href=\"https://reader%2.livejournal.com/\">reader%2</a> %3 марта, 12:%4 "
                        "<a href=\"%5?thread=%1#t%1\">ссылка</a></div>\n<div class=\"b-leaf-article\">")
                        .arg(thread, QString::number(c % 97), QString::number(day), twoDigits(c % 60), self);
            page += prose(rng, 150 + qsizetype(rng() % 600), QString());
            page +=
                QStringLiteral("</div>\n<div class=\"b-leaf-footer\"><a href=\"%1?replyto=%2\">Ответить</a> "
                               "<a href=\"%1?thread=%2#t%2\">Ветвь</a></div></div>\n")
                    .arg(self, thread);
        }
        page += QStringLiteral("</section>\n");
    }
    page += QStringLiteral("<footer class=\"s-footer\"><a href=\"%1/about/\">О компании</a> <a "
                           "href=\"%1/legal/tos.bml\">Условия</a> <a href=\"%1/support/\">Помощь</a> &copy; "
                           "LiveJournal</footer>\n</body></html>\n")
                .arg(shape.service);
    return page.toUtf8();
}

ResearchCounts writeResearchJournal(const ResearchShape &shape)
{
    ResearchCounts counts;
    PageCache pages;
    const QString journal = journalAddress(shape);
    int id = 1001;
    for (int m = 0; counts.posts < shape.posts; ++m) {
        const int year = shape.firstYear + m / 12;
        const int month = 1 + m % 12;
        const QString monthAddress =
            journal + QString::number(year) + QLatin1Char('/') + twoDigits(month) + QLatin1Char('/');
        QString page =
            QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1: %2/%3</title>"
                           "</head><body>\n<nav><a href=\"%4\">Свежие записи</a> <a "
                           "href=\"%4calendar\">Архив</a> <a href=\"%4profile\">Профиль</a></nav>\n<ul>\n")
                .arg(shape.user, twoDigits(month), QString::number(year), journal);
        const int first = id;
        for (int k = 0; k < shape.postsPerMonth && counts.posts < shape.posts; ++k, ++id, ++counts.posts) {
            const QString post = journal + QString::number(id) + QStringLiteral(".html");
            // Linked as the service links a post: its title, its comments, a reply.
            page += QStringLiteral("<li><a href=\"%1\">Запись %2</a> <a href=\"%1#comments\">комментарии</a> "
                                   "<a href=\"%1?mode=reply\">ответить</a></li>\n")
                        .arg(post, QString::number(id));
            const bool withMarker = id % 50 == 0;
            counts.matching += withMarker ? 1 : 0;
            cache(pages, post, researchPost(shape, id, withMarker), counts);
        }
        page += QStringLiteral("</ul>\n<p>%1 записей</p></body></html>\n").arg(id - first);
        cache(pages, monthAddress, page.toUtf8(), counts);
        ++counts.months;
        counts.lastYear = QString::number(year);
    }
    fillLastYear(shape, counts.months);
    return counts;
}

void fillLastYear(const ResearchShape &shape, int months)
{
    PageCache pages;
    ResearchCounts unused;
    const QString journal = journalAddress(shape);
    for (int m = months; m % 12 != 0; ++m) {
        const int year = shape.firstYear + m / 12;
        const QString monthAddress =
            journal + QString::number(year) + QLatin1Char('/') + twoDigits(1 + m % 12) + QLatin1Char('/');
        cache(pages, monthAddress,
              QByteArrayLiteral("<!DOCTYPE html>\n<html><body><p>0 записей</p></body></html>\n"), unused);
    }
}

} // namespace velmorix::bench
