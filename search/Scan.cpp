// The plain-text run and the regular-expression run: one walk over the month pages; what differs
// between the two lives in their Matcher.
#include "search/Scan.h"

#include "loader/Browser.h"
#include "report/ReportWriter.h"
#include "search/JournalScan.h"
#include "search/LinkRules.h"
#include "search/Matcher.h"
#include "search/RunSteps.h"

#include <optional>

namespace velmorix {

namespace {

constexpr int kPollMsec = 100;      // one dot of the log per poll of a loading page
constexpr int kLinkPauseMsec = 100; // the pause after each link, loaded or skipped

QString offlineMessage()
{
    return QStringLiteral("Internet Explorer thinks it's offline.\r\n"
                          "Please try to turn it online, and then try again.\r\n"
                          "---------------------\r\n") +
           QString::fromUtf8("Интернет Эксплорер находится в 'оффлайн-режиме'.\r\n"
                             "Пожалуйста, попробуйте перевести его в 'онлайн-режим',\r\n"
                             "затем попытайтесь снова\r\n"
                             "( Файл -> Работать автономно -> убрать там галочку)\r\n");
}

// The browser a run drives, with the run's stop checks: while a page loads (one dot a poll), and
// after each link's pause when no poll has looked since (a cached page loads at once, a skipped
// link is never loaded), so a stop takes effect within one link in every mode.
class Loader {
public:
    explicit Loader(RunHost &host) : m_host(host)
    {
        m_browser.Visible(false);
        m_browser.Silent(true);
    }
    Browser &browser() { return m_browser; }

    // False when the user stopped the run while the page loaded.
    bool load(const QString &strAddress)
    {
        m_browser.Navigate(strAddress);
        while (m_browser.Busy()) {
            m_host.Echo2(QStringLiteral("."));
            m_host.Wait(kPollMsec);
            m_polled = true;
            if (m_host.bCancel())
                return false;
        }
        return true;
    }
    // The pause after a link. False when the user stopped the run.
    bool pause()
    {
        m_host.Wait(kLinkPauseMsec);
        const bool bLooked = std::exchange(m_polled, false);
        return bLooked || !m_host.bCancel();
    }
    // The page's failure and cut lines, when it has them; once a run, the news that the service
    // ended the session (the rest of the run reads as a visitor).
    DocumentPtr page()
    {
        const DocumentPtr doc = m_browser.Document();
        echoSessionEnd(m_host, m_browser, m_bExpiredTold);
        echoPageProblems(m_host, *doc);
        return doc;
    }
    RunEnd stop() { return stopRun(m_host, m_browser); }

private:
    RunHost &m_host;
    Browser m_browser;
    bool m_polled = false;
    bool m_bExpiredTold = false;
};

RunEnd walk(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind)
{
    const QString strYearAddress = yearAddress(options.serviceAddress, p.strNick, p.strYear);
    echoParameters(host, p, strYearAddress);
    echoSession(host, options.serviceAddress);

    Loader loader(host);
    if (kind == RunKind::Plain && loader.browser().Offline()) {
        host.MessageBox(offlineMessage());
        host.Echo2(QStringLiteral("\r\nDetected IE is offline; search stopped.\r\n"));
        host.Echo2(QStringLiteral("Use \"Set Online Mode\" in the \"Internet Explorer Settings\" menu "
                                  "(velmorix settings online).\r\n"));
        loader.browser().Silent(false);
        loader.browser().Visible(true);
        return RunEnd::Offline; // released without Quit: left to the user
    }

    ReportWriter report(kind, p, strYearAddress, [&host](const QString &s) { host.Echo2(s); });
    report.begin();

    const std::optional<int> firstMonth = monthNumber(host, QStringLiteral("from month: "), p.strFromMonth);
    const std::optional<int> lastMonth =
        firstMonth ? monthNumber(host, QStringLiteral("to month: "), p.strToMonth) : std::nullopt;
    const std::unique_ptr<Matcher> matcher = Matcher::make(kind, p.strSearchTo);
    bool bWalk = firstMonth && lastMonth;
    if (bWalk && !matcher->isValid()) {
        host.Echo2(QStringLiteral("bad regular expression ") + quoted(p.strSearchTo) + QStringLiteral(": ") +
                   matcher->errorString() + QStringLiteral("\r\n"));
        bWalk = false;
    }

    qint64 linkNumber = 0, found = 0, scanned = 0;
    for (int m = bWalk ? *firstMonth : 1; bWalk && m <= *lastMonth; ++m) {
        const QString strMonthAddress = monthAddress(strYearAddress, m);
        host.Echo2(QStringLiteral("Loading page ... ") + quoted(strMonthAddress) + QStringLiteral(";\r\n"));
        if (!loader.load(strMonthAddress))
            return loader.stop();
        host.Echo2(QStringLiteral("Page loaded, parsing...\r\n"));
        const DocumentPtr monthPage = loader.page(); // ours while the browser loads its posts

        for (const HtmlLink &link : monthPage->links) {
            const QString &href = link.href;
            const QString strLine = QStringLiteral("link(") + QString::number(++linkNumber) +
                                    QStringLiteral("): '") + href + QLatin1Char('\'');
            if ((IsCalendarLink(href, p.strYear) | SkipLink(href)) != 0) {
                host.Echo2(strLine + QStringLiteral(" -- skipped\r\n"));
            } else {
                ++scanned;
                host.Echo2(strLine + QStringLiteral("\r\n"));
                if (!loader.load(href))
                    return loader.stop();
                host.Echo2(QStringLiteral("Ok \r\n"));
                const QString strText = matcher->pageText(loader.page()->body.innerText);
                MatchBudget testBudget = matchBudget(host);
                const Matcher::Test result = matcher->test(strText, testBudget);
                if (testBudget.stopped())
                    return loader.stop();
                if (result.verdict == Matcher::Verdict::GaveUp)
                    host.Echo2(QStringLiteral("    the expression gave up on this page (") +
                               result.strReason + QStringLiteral("); counted as no match;\r\n"));
                host.Echo2(QStringLiteral("... scanned;\r\n"));
                if (result.verdict == Matcher::Verdict::Match) {
                    host.Echo2(foundLines(kind, href, p.strSearchTo, ++found));
                    MatchBudget contextBudget = matchBudget(host);
                    report.matched(href, found, matcher->context(strText, contextBudget));
                    if (contextBudget.stopped())
                        return loader.stop();
                }
            }
            if (!loader.pause())
                return loader.stop();
        }
    }

    return finishRun(host, loader.browser(), report, found, scanned, options.openReport);
}

} // namespace

RunEnd Scan(RunHost &host, const RunOptions &options, const RunParameters &params)
{
    return walk(host, options, params, RunKind::Plain);
}

RunEnd RegScan(RunHost &host, const RunOptions &options, const RunParameters &params)
{
    return walk(host, options, params, RunKind::Regex);
}

RunEnd runSearch(RunKind kind, RunHost &host, const RunOptions &options, const RunParameters &params)
{
    if (options.postsOnly)
        return JournalScan(host, options, params, kind);
    return walk(host, options, params, kind);
}

} // namespace velmorix
