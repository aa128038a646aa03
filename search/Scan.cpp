// The plain-text run and the regular-expression run: one walk over the month pages; what differs
// between the two lives in their Matcher.
#include "search/Scan.h"

#include "browser/Browser.h"
#include "browser/Session.h"
#include "report/ReportWriter.h"
#include "search/LinkRules.h"
#include "search/Matcher.h"

#include <optional>

namespace velmorix {

namespace {

constexpr int kPollMsec = 100;      // one dot of the log per poll of a loading page
constexpr int kLinkPauseMsec = 100; // the pause after each link, loaded or skipped

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A month field as a 16-bit number, or nothing (after one log line naming the field) when it is not one.
std::optional<int> monthNumber(RunHost &host, const QString &strLabel, const QString &strMonth)
{
    bool ok = false;
    const short m = strMonth.toShort(&ok, 10);
    if (ok)
        return m;
    host.Echo2(strLabel + quoted(strMonth) +
               QStringLiteral(" is not a whole number from -32768 to 32767; no month is searched;\r\n"));
    return std::nullopt;
}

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
        if (!m_bExpiredTold && m_browser.SessionExpired()) {
            m_bExpiredTold = true;
            m_host.Echo2(QStringLiteral("    the session has expired; log in again;\r\n"));
        }
        if (!doc->failure.isEmpty())
            m_host.Echo2(QStringLiteral("    the page could not be loaded: ") + doc->failure +
                         QStringLiteral(";\r\n"));
        if (doc->cutAtPercent >= 0)
            m_host.Echo2(QStringLiteral("    the page is too complex to read whole; its text was cut at ") +
                         QString::number(doc->cutAtPercent) + QStringLiteral(" %;\r\n"));
        return doc;
    }
    RunEnd stop()
    {
        m_browser.Visible(true);
        m_browser.Quit();
        m_host.Echo2(QStringLiteral("\r\n --- stopped by user --- \r\n"));
        return RunEnd::Stopped;
    }

private:
    RunHost &m_host;
    Browser m_browser;
    bool m_polled = false;
    bool m_bExpiredTold = false;
};

RunEnd walk(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind)
{
    const QString strYearAddress = yearAddress(options.serviceAddress, p.strNick, p.strYear);
    host.Echo(QStringLiteral("nick: ") + quoted(p.strNick) + QStringLiteral(";\r\n"), true);
    host.Echo(QStringLiteral("year: ") + quoted(p.strYear) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("search-string: ") + quoted(p.strSearchTo) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("link: ") + quoted(strYearAddress) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("from month: ") + p.strFromMonth + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("to month: ") + p.strToMonth + QStringLiteral(";\r\n"), false);
    // Only a run with a session says so: an anonymous run's log stays as it always was.
    const QString strSession = sessionLogLine(options.serviceAddress);
    if (!strSession.isEmpty())
        host.Echo(strSession, false);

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
    // Each test and each context line gets its own time; a stop is seen during either.
    const auto budget = [&host] {
        return MatchBudget(MatchBudget::kDefaultMs, [&host] {
            host.Wait(0);
            return host.bCancel();
        });
    };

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
                MatchBudget testBudget = budget();
                const Matcher::Test result = matcher->test(strText, testBudget);
                if (testBudget.stopped())
                    return loader.stop();
                if (result.verdict == Matcher::Verdict::GaveUp)
                    host.Echo2(QStringLiteral("    the expression gave up on this page (") +
                               result.strReason + QStringLiteral("); counted as no match;\r\n"));
                host.Echo2(QStringLiteral("... scanned;\r\n"));
                if (result.verdict == Matcher::Verdict::Match) {
                    host.Echo2(QStringLiteral("--> link '") + href + QStringLiteral("':\r\n") +
                               (kind == RunKind::Plain ? QStringLiteral("    found string '")
                                                       : QStringLiteral("    found match '")) +
                               p.strSearchTo + QStringLiteral("' (occurrence ") + QString::number(++found) +
                               QStringLiteral(")\r\n"));
                    MatchBudget contextBudget = budget();
                    report.matched(href, found, matcher->context(strText, contextBudget));
                    if (contextBudget.stopped())
                        return loader.stop();
                }
            }
            if (!loader.pause())
                return loader.stop();
        }
    }

    host.Echo2(QStringLiteral("\r\n--------------------\r\n"));
    host.Echo2(QStringLiteral("results: ") + QString::number(found) +
               QStringLiteral(" links found (see log above);\r\n"));
    host.Echo2(QString::number(scanned) + QStringLiteral(" links scanned;\r\n"));
    loader.browser().Quit();
    report.finish(found, scanned, options.openReport);
    return report.failed() ? RunEnd::ReportFailed : RunEnd::Finished;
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
    return walk(host, options, params, kind);
}

} // namespace velmorix
