// The plain-text run and the regular-expression run: one walk over the month pages; what differs
// between the two lives in their Matcher.
#include "search/Scan.h"

#include "loader/Browser.h"
#include "search/JournalScan.h"
#include "search/LinkRules.h"
#include "search/Walk.h"

namespace velmorix {

namespace {

// The every-link pace: a poll grain while a page loads, a pause after each link, and a stop asked
// after the pause only when no poll has looked since (a cached page loads at once, a skipped link
// is never loaded), so a stop takes effect within one link in every mode.
constexpr Pace kEveryLinkPace{
    .hostWaitMs = 100, .loaderWaitMs = 0, .linkPauseMs = 100, .askStopEachLink = false};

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

RunEnd walk(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind)
{
    const QString strYearAddress = yearAddress(options.serviceAddress, p.strNick, p.strYear);
    Walk w(host, options, p, kind, strYearAddress, kEveryLinkPace);
    Browser &browser = w.loader().browser();
    if (kind == RunKind::Plain && browser.Offline()) {
        host.MessageBox(offlineMessage());
        host.Echo2(QStringLiteral("\r\nDetected IE is offline; search stopped.\r\n"));
        host.Echo2(QStringLiteral("Use \"Set Online Mode\" in the \"Internet Explorer Settings\" menu "
                                  "(velmorix settings online).\r\n"));
        browser.Silent(false);
        browser.Visible(true);
        return RunEnd::Offline; // released without Quit: left to the user
    }

    const bool bWalk = w.open();
    for (int m = bWalk ? *w.firstMonth() : 1; bWalk && m <= *w.lastMonth(); ++m) {
        const DocumentPtr monthPage = w.monthPage(monthAddress(strYearAddress, m)); // ours while posts load
        if (!monthPage)
            return w.stop();
        for (const HtmlLink &link : monthPage->links) {
            const QString &href = link.href;
            const QString strLine = w.nextLink() + href + QLatin1Char('\'');
            if ((IsCalendarLink(href, p.strYear) | SkipLink(href)) != 0) {
                host.Echo2(strLine + QStringLiteral(" -- skipped\r\n"));
            } else {
                w.countScanned();
                host.Echo2(strLine + QStringLiteral("\r\n"));
                const DocumentPtr page = w.linkPage(href);
                if (!page)
                    return w.stop();
                const bool bGoOn =
                    w.search(href, {page->body.innerText},
                             [&](qint64 found, const QString &strContext, const QList<bool> &) {
                                 w.report().matched(href, found, strContext);
                                 return true;
                             });
                if (!bGoOn)
                    return w.stop();
            }
            if (!w.loader().pause())
                return w.stop();
        }
    }
    return w.finish(options.openReport);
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
