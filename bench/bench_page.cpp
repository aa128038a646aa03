// Page parsing speed: parsePage on generated journal pages (a post with its comment thread), in
// UTF-8 and in windows-1251. bytes_per_second is printed in MiB/s (Google Benchmark counts in 1024s).
#include "browser/PageParser.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <QString>

#include <random>

using namespace velmorix;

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

// A post page of a 2005 journal style with comments until the page has about `bytes` bytes.
QString journalPage(qsizetype bytes)
{
    std::mt19937 rng(2005);
    QString page;
    page.reserve(bytes + 8192);
    page += QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        "<link rel=\"stylesheet\" href=\"https://www.livejournal.com/stc/lj_base.css\" type=\"text/css\" />\n"
        "<title>ivory_lamp: Весна</title>\n<style type=\"text/css\">\n"
        "body { margin: 0; font-family: Verdana, sans-serif; } .ljuser { white-space: nowrap; }\n"
        "div.comment { border-left: 1px solid #ccc; padding: 4px; } td.entry { padding: 8px; }\n"
        "</style>\n<script type=\"text/javascript\">\nvar Site = { siteroot: 'https://www.livejournal.com', "
        "currentJournal: 'ivory_lamp' };\nfunction expand(id) { if (id < 0 && Site) { document.write('<a "
        "href=\"#\">x</a>'); } return false; }\n</script>\n</head>\n"
        "<body bgcolor=\"#ffffff\" text=\"#000000\">\n<div id=\"header\"><table width=\"100%\"><tr>"
        "<td><a href=\"https://www.livejournal.com/\"><img src=\"/img/logo.gif\" alt=\"LiveJournal\" "
        "/></a></td>"
        "<td align=\"right\"><a href=\"https://www.livejournal.com/login.bml\">Вход</a> | "
        "<a href=\"https://www.livejournal.com/create.bml\">Создать журнал</a> | "
        "<a href=\"https://www.livejournal.com/site/search.bml\">Поиск</a></td></tr></table></div>\n"
        "<table width=\"100%\" cellpadding=\"0\"><tr><td class=\"entry\">\n"
        "<div class=\"entry\"><h2>Весна</h2><p><span class=\"ljuser\"><a "
        "href=\"https://ivory-lamp.livejournal.com/"
        "profile\"><img src=\"/img/userinfo.gif\" alt=\"[info]\" width=\"17\" height=\"17\" /></a><a "
        "href=\"https://ivory-lamp.livejournal.com/\"><b>ivory_lamp</b></a></span> &nbsp; "
        "<a href=\"https://ivory-lamp.livejournal.com/2005/03/15/\">2005-03-15 12:34:00</a></p>\n");
    for (int i = 0; i < 8; ++i)
        page += QStringLiteral("<p>") + words(rng, 60) + QStringLiteral("<br />\n") + words(rng, 30) +
                QStringLiteral("</p>\n");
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

QByteArray windows1251(const QString &text)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *converter = ucnv_open("windows-1251", &err);
    QByteArray out(text.size() * 2 + 16, Qt::Uninitialized);
    const int32_t length =
        ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                        reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &err);
    ucnv_close(converter);
    out.resize(U_SUCCESS(err) ? length : 0);
    return out;
}

void parseJournalPage(benchmark::State &state)
{
    const QString text = journalPage(state.range(0));
    const bool cp1251 = state.range(1) != 0;
    QByteArray bytes = cp1251 ? windows1251(text) : text.toUtf8();
    if (cp1251)
        bytes.replace("charset=utf-8", "charset=windows-1251");
    const QByteArray contentType =
        cp1251 ? QByteArrayLiteral("text/html") : QByteArrayLiteral("text/html; charset=utf-8");
    const QUrl url(QStringLiteral("https://ivory-lamp.livejournal.com/12345.html"));
    qsizetype links = 0;
    qsizetype textLength = 0;
    for (auto _ : state) {
        const HtmlDocument document = parsePage(bytes, contentType, url);
        links = document.links.size();
        textLength = document.body.innerText.size();
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
    state.counters["page_bytes"] = double(bytes.size());
    state.counters["links"] = double(links);
    state.counters["text_chars"] = double(textLength);
}

} // namespace

BENCHMARK(parseJournalPage)
    ->ArgNames({"bytes", "cp1251"})
    ->Args({100 * 1024, 0})
    ->Args({1536 * 1024, 0})
    ->Args({100 * 1024, 1})
    ->Args({1536 * 1024, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
