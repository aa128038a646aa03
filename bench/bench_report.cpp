// The report's hot spots on a large post: the two snippet functions over a 1 MiB text with 1,000
// occurrences, and the windows-1251 encoding of a 1 MiB piece.
#include "report/Snippets.h"
#include "report/WriteString.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmorix;

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// Words of Latin and Cyrillic letters between blanks, "fox" placed evenly `occurrences` times.
QString post(qsizetype length, int occurrences)
{
    const QStringList words = {QStringLiteral("quick"), QStringLiteral("brown"), QStringLiteral("журнал"),
                               QStringLiteral("lazy"),  QStringLiteral("dog"),   QStringLiteral("запись"),
                               QStringLiteral("again"), QStringLiteral("и")};
    QRandomGenerator rng(2005);
    QString text;
    text.reserve(length + 16);
    const qsizetype every = occurrences > 0 ? length / occurrences : length + 1;
    qsizetype nextFox = every / 2;
    while (text.size() < length) {
        if (text.size() >= nextFox) {
            text += QStringLiteral("Fox ");
            nextFox += every;
        } else {
            text += words.at(rng.bounded(words.size()));
            text += QLatin1Char(' ');
        }
    }
    text.truncate(length);
    return text;
}

const QString &bigPost()
{
    static const QString text = post(kMiB, 1000);
    return text;
}

void BM_getNeighborhood(benchmark::State &state)
{
    const QString &text = bigPost();
    for (auto _ : state) {
        QString s = getNeighborhood(text, QStringLiteral("fox"));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_getNeighborhood)->Unit(benchmark::kMillisecond);

// What the plain run does for one post: the snippet, escaped and marked.
void BM_plainContext(benchmark::State &state)
{
    const QString &text = bigPost();
    for (auto _ : state) {
        QString s = getNeighborhood(text, QStringLiteral("fox"));
        htmlSafeDecore(s);
        htmlMarkText(s, QStringLiteral("fox"));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_plainContext)->Unit(benchmark::kMillisecond);

void BM_getHtmlNghbrhdRgxSel(benchmark::State &state)
{
    const QString &text = bigPost();
    for (auto _ : state) {
        QString s = getHtmlNghbrhdRgxSel(text, QStringLiteral("f.x"));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_getHtmlNghbrhdRgxSel)->Unit(benchmark::kMillisecond);

// A piece of Russian and Latin text with a character outside the code page every 1,000.
void BM_encodeWindows1251(benchmark::State &state)
{
    QString piece = bigPost();
    for (qsizetype i = 500; i < piece.size(); i += 1000)
        piece[i] = QChar(0x65E5);
    for (auto _ : state) {
        QByteArray b = encodeWindows1251(piece);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(state.iterations() * piece.size() * 2);
}
BENCHMARK(BM_encodeWindows1251)->Unit(benchmark::kMillisecond);

void BM_WriteString(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("results.tmp.bench.htm"));
    const QString &piece = bigPost();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteString(file, piece, 1));
}
BENCHMARK(BM_WriteString)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
