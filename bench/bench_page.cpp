// Page processing speed on generated journal pages (a post with its comment thread), in UTF-8 and
// in windows-1251: parsePage alone (decode, parse, links, innerText), and parsePage followed by the
// regular-expression run's line-break removal. bytes_per_second is printed in MiB/s (Google
// Benchmark counts in 1024s); the MB_per_s counter gives the same rate in millions of bytes.
#include "bench/JournalPages.h"
#include "page/HtmlParserDriver.h"
#include "page/PageParser.h"
#include "search/Matcher.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstring>

#include <QString>

using namespace velmorix;
using velmorix::bench::journalPage;

namespace {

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

struct Page {
    QByteArray bytes;
    QByteArray contentType;
};

// cp1251: 0 UTF-8 named by the server, 1 windows-1251 named in the page's meta only, 2 windows-1251
// named nowhere (the charset guessed from the bytes).
Page page(const benchmark::State &state)
{
    const QString text = journalPage(state.range(0));
    if (state.range(1) == 0)
        return {text.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8")};
    // windows-1251 declared only in the page's meta, as old journal styles did.
    QByteArray bytes = windows1251(text);
    bytes.replace("charset=utf-8", state.range(1) == 1 ? "charset=windows-1251" : "");
    return {bytes, QByteArrayLiteral("text/html")};
}

void setRates(benchmark::State &state, const Page &p, qsizetype links, qsizetype textLength)
{
    const auto bytes = double(state.iterations()) * double(p.bytes.size());
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    state.counters["page_bytes"] = double(p.bytes.size());
    state.counters["links"] = double(links);
    state.counters["text_chars"] = double(textLength);
}

const QUrl kUrl(QStringLiteral("https://ivory-lamp.livejournal.com/12345.html"));

void parseJournalPage(benchmark::State &state)
{
    const Page p = page(state);
    qsizetype links = 0;
    qsizetype textLength = 0;
    for (auto _ : state) {
        const HtmlDocument document = parsePage(p.bytes, p.contentType, kUrl);
        links = document.links.size();
        textLength = document.body.innerText.size();
        benchmark::DoNotOptimize(document);
    }
    setRates(state, p, links, textLength);
}

// What a loaded post costs the regular-expression run before its test: the page parsed, its text
// taken from the body and its line breaks removed.
void processJournalPage(benchmark::State &state)
{
    const Page p = page(state);
    qsizetype links = 0;
    qsizetype textLength = 0;
    for (auto _ : state) {
        const HtmlDocument document = parsePage(p.bytes, p.contentType, kUrl);
        const QString strText = normalised(document.body.innerText);
        links = document.links.size();
        textLength = strText.size();
        benchmark::DoNotOptimize(strText);
    }
    setRates(state, p, links, textLength);
}

// The line-break removal alone, on the text of the page.
void normaliseJournalText(benchmark::State &state)
{
    const Page p = page(state);
    const QString strPageText = parsePage(p.bytes, p.contentType, kUrl).body.innerText;
    for (auto _ : state) {
        const QString strText = normalised(strPageText);
        benchmark::DoNotOptimize(strText);
    }
    setRates(state, p, 0, strPageText.size());
}

} // namespace

// The reference: libxml2's HTML parser alone on the same UTF-8 bytes, with no handler listening.
void libxml2Alone(benchmark::State &state)
{
    const Page p = page(state);
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    for (auto _ : state)
        parseHtmlEvents(QByteArrayView(p.bytes), sax, nullptr);
    setRates(state, p, 0, 0);
}

// Comments that each open a <font> they never close and end with a stray end tag (a </span>): libxml2 looks
// through every open element for each stray tag, so the cost grows with the square of their number.
void strayEndTagsAtDepth(benchmark::State &state)
{
    QByteArray html("<html><body><div class=entry>the entry</div>\n");
    for (int i = 0; i < state.range(0); ++i)
        html += "<font color=gray>comment " + QByteArray::number(i) + "</span>\n";
    html += "<p>after the comments</p></body></html>";
    bool whole = false;
    for (auto _ : state) {
        const HtmlDocument document = parsePage(html, QByteArrayLiteral("text/html; charset=utf-8"), kUrl);
        whole = document.cutAtPercent < 0 &&
                document.body.innerText.endsWith(QLatin1String("after the comments"));
        benchmark::DoNotOptimize(document);
    }
    state.counters["whole"] = whole ? 1 : 0;
}
BENCHMARK(strayEndTagsAtDepth)
    ->ArgName("comments")
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond);

void pageSizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"bytes", "cp1251"});
    for (const int cp1251 : {0, 1}) {
        for (const int bytes : {100 * 1024, 1536 * 1024})
            b->Args({bytes, cp1251});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(parseJournalPage)->Apply(pageSizes);
BENCHMARK(processJournalPage)->Apply(pageSizes);
BENCHMARK(parseJournalPage)
    ->ArgNames({"bytes", "cp1251"})
    ->Args({10 * 1024, 2})
    ->Args({100 * 1024, 2})
    ->Args({1536 * 1024, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(libxml2Alone)->ArgNames({"bytes", "cp1251"})->Args({100 * 1024, 0})->Args({1536 * 1024, 0});
BENCHMARK(normaliseJournalText)->Apply(pageSizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
