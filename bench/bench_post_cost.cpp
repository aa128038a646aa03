// What one post costs: the loader's page processing (decode, parse, links, innerText) against headless
// Chromium loading the same bytes and giving its innerText, on generated journal post pages.
//   bench_post_cost [--pages N] [--bytes B]
// Chromium's time runs from the navigation to the text in hand: the request answered from memory,
// no script, no style sheet and nothing else loaded, so it is the browser's own work on the page.
#include "bench/JournalPages.h"
#include "page/PageParser.h"
#include "tests/page/BrowserText.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace velmorix;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, int fallback) {
        const qsizetype at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? qMax(1, args[at + 1].toInt()) : fallback;
    };
    const int pages = option(u"--pages"_s, 40);
    const int bytes = option(u"--bytes"_s, 100 * 1024);

    QList<QByteArray> posts;
    for (int i = 0; i < pages; ++i)
        posts << bench::journalPage(bytes, unsigned(i + 1)).toUtf8();
    const QByteArray type = QByteArrayLiteral("text/html; charset=utf-8");

    test::BrowserText browser;
    if (!browser.start()) {
        std::fprintf(stderr, "chromium: %s\n", qPrintable(browser.error()));
        return 1;
    }
    // One load first, so that the browser's own start is not counted.
    browser.innerText(posts.first(), type, u"http://journal.test/warm.html"_s);

    QList<double> ours, chromium;
    std::size_t sink = 0;
    for (int i = 0; i < pages; ++i) {
        const QString url = u"http://journal.test/%1.html"_s.arg(i);
        auto start = std::chrono::steady_clock::now();
        const std::optional<QString> text = browser.innerText(posts[i], type, url);
        chromium << millisecondsSince(start);
        if (!text) {
            std::fprintf(stderr, "chromium: %s\n", qPrintable(browser.error()));
            return 1;
        }
        // The loader's time as the median of a few runs, each far shorter than the browser's.
        QList<double> runs;
        for (int r = 0; r < 5; ++r) {
            start = std::chrono::steady_clock::now();
            sink += std::size_t(parsePage(posts[i], type, QUrl(url)).body.innerText.size());
            runs << millisecondsSince(start);
        }
        ours << median(runs);
    }
    // What the exchange with the browser costs by itself: an almost empty page.
    QList<double> empty;
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        browser.innerText("<p>x", type, u"http://journal.test/empty%1.html"_s.arg(i));
        empty << millisecondsSince(start);
    }
    const double o = median(ours);
    const double c = median(chromium);
    std::printf("%d posts of %d bytes, median per post: loader %.2f ms, chromium %.1f ms (an almost empty "
                "page %.1f ms): %.0f times less (%zu characters of text)\n",
                pages, bytes, o, c, median(empty), c / o, sink / 5);
    return 0;
}
