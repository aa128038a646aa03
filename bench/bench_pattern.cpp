// The regular-expression engine on the pages that used to freeze a run or miss a match: each case
// is one page's test and context line, as the run makes them, with the page's verdict as a counter.
#include "core/Pattern.h"
#include "report/Snippets.h"

#include <QList>

#include <benchmark/benchmark.h>

using namespace velmorix;

namespace {

struct Case {
    const char *name;
    QString pattern;
    QString text;
};

const QList<Case> &cases()
{
    static const QList<Case> all = {
        {"(.)*fox on 40,503 characters", QStringLiteral("(.)*fox"),
         QString(QString(40500, u'x') + QStringLiteral("fox"))},
        {"(a|b)*c on 300,003 characters", QStringLiteral("(a|b)*c"),
         QString(QString(300002, u'a') + QLatin1Char('c'))},
        {"(\\w+ )*fox on 160,001 characters", QStringLiteral("(\\w+ )*fox"),
         QString(QStringLiteral("a ").repeated(80000) + QLatin1Char('x'))},
        {"needle|(a+)+$ on 1 MiB, 36,000 needles", QStringLiteral("needle|(a+)+$"),
         QString(QStringLiteral("needle ") + QString(22, u'a') + QLatin1Char(' ')).repeated(36000)},
    };
    return all;
}

void BM_PageTestAndContext(benchmark::State &state)
{
    const Case &c = cases().at(state.range(0));
    state.SetLabel(c.name);
    const Pattern pattern(c.pattern);
    Pattern::Result result = Pattern::Result::NoMatch;
    qsizetype contextLength = 0;
    for (auto _ : state) {
        MatchBudget testBudget;
        result = pattern.Test(c.text, testBudget);
        MatchBudget contextBudget;
        contextLength = getHtmlNghbrhdRgxSel(c.text, c.pattern, &contextBudget).size();
    }
    state.counters["match"] = result == Pattern::Result::Match ? 1 : 0;
    state.counters["gave_up"] = result == Pattern::Result::Runaway ? 1 : 0;
    state.counters["context_chars"] = double(contextLength);
}
BENCHMARK(BM_PageTestAndContext)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
