// The page loader against the fixture server on 127.0.0.1: Navigate, poll Busy every 1 ms, take
// Document, for a 1 MiB page; and the peak memory of a load capped from a 200 MiB body.
#include "loader/Browser.h"
#include "tests/fixture/FixtureServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace velmorix;

namespace {

test::FixtureServer *server = nullptr;

QByteArray megabytePage()
{
    QByteArray page = "<html><head><title>1 MiB</title></head><body>\n";
    for (int i = 0; page.size() < 1024 * 1024; ++i)
        page += "<p>Paragraph " + QByteArray::number(i) + " of a long month page, with an <a href=\"/post" +
                QByteArray::number(i) + ".html\">entry link</a> and some text about Intel boards.</p>\n";
    return page + "</body></html>\n";
}

long peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

DocumentPtr load(Browser &browser, const QString &strUrl)
{
    browser.Navigate(strUrl);
    while (browser.Busy())
        QThread::msleep(1);
    return browser.Document();
}

void BM_NavigateOneMegabytePage(benchmark::State &state)
{
    Browser browser;
    const QString strUrl = server->serviceAddress() + QStringLiteral("/bench/page.html");
    qsizetype links = 0;
    for (auto _ : state) {
        const DocumentPtr doc = load(browser, strUrl);
        links = doc->links.size();
        benchmark::DoNotOptimize(doc);
    }
    state.counters["links"] = double(links);
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_NavigateOneMegabytePage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(10);

void BM_NavigateHugeBodyCapped(benchmark::State &state)
{
    test::Fault huge;
    huge.kind = test::FaultKind::Huge;
    huge.size = qint64(200) * 1024 * 1024;
    server->setFault(QStringLiteral("/bench/huge.html"), huge);
    Browser browser;
    const QString strUrl = server->serviceAddress() + QStringLiteral("/bench/huge.html");
    for (auto _ : state)
        benchmark::DoNotOptimize(load(browser, strUrl));
    state.counters["peak_rss_MiB"] = double(peakRssMiB());
}
BENCHMARK(BM_NavigateHugeBodyCapped)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    // The page cache and settings go to a throw-away home, never the user's own.
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QCoreApplication app(argc, argv);
    test::FixtureServer fixture;
    if (!fixture.start())
        return 1;
    fixture.setPage(QStringLiteral("/bench/page.html"), megabytePage());
    server = &fixture;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture.stop();
    return 0;
}
