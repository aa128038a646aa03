// The walk's shared steps, with the exact texts of their log lines.
#include "search/Walk.h"

#include "search/RunSteps.h"

#include <QElapsedTimer>

#include <utility>

namespace velmorix {

WalkBrowser::WalkBrowser(RunHost &host, Pace pace) : m_host(host), m_pace(pace)
{
    m_browser.Visible(false);
    m_browser.Silent(true);
}

bool WalkBrowser::load(const QString &strAddress)
{
    m_browser.Navigate(strAddress);
    while (m_browser.Busy()) {
        m_host.Echo2(QStringLiteral("."));
        m_host.Wait(m_pace.hostWaitMs);
        if (m_pace.loaderWaitMs > 0)
            m_browser.WaitUntilIdle(m_pace.loaderWaitMs);
        m_polled = true;
        if (m_host.bCancel())
            return false;
    }
    return true;
}

DocumentPtr WalkBrowser::page()
{
    const DocumentPtr doc = m_browser.Document();
    echoSessionEnd(m_host, m_browser, m_bExpiredTold);
    echoPageProblems(m_host, *doc);
    return doc;
}

bool WalkBrowser::pause()
{
    m_host.Wait(m_pace.linkPauseMs);
    const bool bLooked = std::exchange(m_polled, false) && !m_pace.askStopEachLink;
    return bLooked || !m_host.bCancel();
}

RunEnd WalkBrowser::stop()
{
    return stopRun(m_host, m_browser);
}

Walk::Walk(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind,
           const QString &strYearAddress, Pace pace, Matcher::Reading reading)
    : m_host(host), m_kind(kind), m_reading(reading), m_params(p), m_loader(host, pace),
      m_report(
          kind, p, strYearAddress, [&host](const QString &s) { host.Echo2(s); },
          [&host](const QString &strFile, const QString &strReason) {
              host.reportNotWritten(strFile, strReason);
          })
{
    echoParameters(host, p, strYearAddress);
    echoSession(host, options.serviceAddress);
    if (reading == Matcher::Reading::Posts)
        m_giveUps.emplace(options.giveUpBudgetMs);
}

bool Walk::open(const QString &strProblem)
{
    m_report.begin();
    m_firstMonth = monthNumber(m_host, QStringLiteral("from month: "), m_params.strFromMonth);
    m_lastMonth =
        m_firstMonth ? monthNumber(m_host, QStringLiteral("to month: "), m_params.strToMonth) : std::nullopt;
    m_matcher = Matcher::make(m_kind, m_params.strSearchTo, m_reading);
    if (!m_firstMonth || !m_lastMonth)
        return false;
    if (!strProblem.isEmpty()) {
        m_host.Echo2(strProblem + QStringLiteral("; no month is searched;\r\n"));
        return false;
    }
    if (!m_matcher->isValid()) {
        m_host.Echo2(QStringLiteral("bad regular expression ") + quoted(m_params.strSearchTo) +
                     QStringLiteral(": ") + m_matcher->errorString() + QStringLiteral("\r\n"));
        return false;
    }
    return true;
}

DocumentPtr Walk::monthPage(const QString &strMonthAddress)
{
    m_host.Echo2(QStringLiteral("Loading page ... ") + quoted(strMonthAddress) + QStringLiteral(";\r\n"));
    if (!m_loader.load(strMonthAddress))
        return nullptr;
    m_host.Echo2(QStringLiteral("Page loaded, parsing...\r\n"));
    return m_loader.page();
}

DocumentPtr Walk::linkPage(const QString &strAddress)
{
    if (!m_loader.load(strAddress))
        return nullptr;
    m_host.Echo2(QStringLiteral("Ok \r\n"));
    return m_loader.page();
}

QString Walk::nextLink()
{
    return QStringLiteral("link(") + QString::number(++m_linkNumber) + QStringLiteral("): '");
}

bool Walk::search(const QString &strHref, QStringList texts, const Entry &entry)
{
    std::vector<Text> each;
    each.reserve(std::size_t(texts.size()));
    for (QString &strText : texts)
        each.push_back({std::move(strText), {}, Ahead::Open});
    return search(strHref, std::move(each), entry);
}

bool Walk::search(const QString &strHref, std::vector<Text> texts, const Entry &entry)
{
    if (m_giveUps && !m_giveUps->tryPost(m_host)) {
        m_host.Echo2(QStringLiteral("... scanned;\r\n"));
        return true;
    }
    QElapsedTimer timer;
    timer.start();
    QStringList prepared; // null for a text tested ahead, until its context needs it
    QList<bool> matched;
    QString strGaveUp;
    for (Text &text : texts) {
        if (text.ahead != Ahead::Open) {
            prepared << QString();
            matched << (text.ahead == Ahead::Match);
        } else {
            prepared << m_matcher->pageText(text.take());
            MatchBudget testBudget = matchBudget(m_host);
            const Matcher::Test result = m_matcher->test(prepared.back(), testBudget);
            if (testBudget.stopped())
                return false;
            if (result.verdict == Matcher::Verdict::GaveUp && strGaveUp.isNull())
                strGaveUp = result.strReason;
            matched << (result.verdict == Matcher::Verdict::Match);
        }
        // A post of many comments could spend the run's budget many times over: its further texts
        // go untried once the budget is spent.
        if (!strGaveUp.isNull() && m_giveUps && m_giveUps->spentWith(timer.nsecsElapsed()))
            break;
    }
    if (!strGaveUp.isNull() && m_giveUps)
        m_giveUps->gaveUp(timer.nsecsElapsed());
    if (!strGaveUp.isNull())
        m_host.Echo2(QStringLiteral("    the expression gave up on this page (") + strGaveUp +
                     QStringLiteral("); counted as no match;\r\n"));
    m_host.Echo2(QStringLiteral("... scanned;\r\n"));
    if (!matched.contains(true))
        return true;
    m_host.Echo2(foundLines(m_kind, strHref, m_params.strSearchTo, ++m_found));
    MatchBudget contextBudget = matchBudget(m_host);
    QString strContext;
    for (qsizetype i = 0; i < prepared.size() && !contextBudget.stopped(); ++i) {
        if (!matched.at(i))
            continue;
        if (texts[std::size_t(i)].ahead != Ahead::Open)
            prepared[i] = m_matcher->pageText(texts[std::size_t(i)].take());
        const QString strPart = m_matcher->context(prepared.at(i), contextBudget);
        // One lead-in for the whole line.
        strContext += strContext.isEmpty() ? strPart : strPart.mid(4);
    }
    if (!entry(m_found, strContext, matched))
        return false;
    return !contextBudget.stopped();
}

RunEnd Walk::finish(bool bOpenReport)
{
    const RunEnd end = finishRun(m_host, m_loader.browser(), m_report, m_found, m_scanned, bOpenReport,
                                 notSearchedLine(m_unreadPosts, m_unreadMonths) +
                                     giveUpSummary(m_giveUps ? m_giveUps->posts() : 0));
    if (end == RunEnd::Finished && (m_unreadPosts > 0 || m_unreadMonths > 0))
        return RunEnd::NotAllSearched;
    return end;
}

} // namespace velmorix
