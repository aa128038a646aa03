// The cost of one progress dot in the window's log at log lengths from empty to just under the
// 65000-character limit: Echo2(".") alone, and Echo2(".") followed by the event pass a poll's Wait
// makes (where the log box repaints). A flat us_per_append across lengths is the goal.
#include "app/Form1.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace velmorix;

namespace {

Form1 *form = nullptr;

// Dots in a row, as a page that loads for ten seconds gives them.
constexpr int kDots = 100;

// A log of the run's usual lines, exactly `length` characters, ending with a line end.
QString logOf(qsizetype length)
{
    QString text;
    text.reserve(length + 128);
    for (int n = 1; text.size() < length; ++n) {
        text += QStringLiteral("link(") + QString::number(n) + QStringLiteral("): 'http://localhost:40123/") +
                QString::number(1000 + n) + QStringLiteral(".html'\r\n.Ok \r\n... scanned;\r\n");
    }
    text.truncate(qMax<qsizetype>(length - 2, 0));
    if (length >= 2)
        text += QStringLiteral("\r\n");
    return text;
}

void appendDots(benchmark::State &state, bool bEventPass)
{
    const QString strLog = logOf(state.range(0));
    const QString dot = QStringLiteral(".");
    double seconds = 0;
    for (auto _ : state) {
        // Back to the same length, outside the measured time.
        form->Echo(strLog, true);
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kDots; ++i) {
            form->Echo2(dot);
            if (bEventPass)
                QCoreApplication::processEvents();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
    }
    state.counters["log_chars"] = double(strLog.size());
    state.counters["us_per_append"] = seconds * 1e6 / (double(state.iterations()) * kDots);
}

void BM_Echo2Dot(benchmark::State &state)
{
    appendDots(state, false);
}

void BM_Echo2DotWithEventPass(benchmark::State &state)
{
    appendDots(state, true);
}

// 4096 is about where the box is full and scrolls; 64000 stands for 64k, as 65536 characters would
// already be over the limit.
void logLengths(benchmark::internal::Benchmark *b)
{
    b->ArgName("log")->Arg(0)->Arg(4096)->Arg(16 * 1024)->Arg(32 * 1024)->Arg(64000);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Echo2Dot)->Apply(logLengths);
BENCHMARK(BM_Echo2DotWithEventPass)->Apply(logLengths);

} // namespace

int main(int argc, char **argv)
{
    // Settings go to a throw-away home; the window draws offscreen unless told otherwise.
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Form1 window;
    window.show();
    QCoreApplication::processEvents();
    form = &window;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    form = nullptr;
    return 0;
}
