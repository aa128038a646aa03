// The plain-text run and the regular-expression run: one walk over the month pages, with the few
// steps where the two differ chosen by the run's kind.
#include "search/Scan.h"

#include "browser/Browser.h"
#include "report/ReportPieces.h"
#include "report/Snippets.h"
#include "report/WriteString.h"
#include "search/Pattern.h"
#include "search/RunReport.h"

#include <optional>

namespace velmorix {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString twoDigits(int m)
{
    QString mm = QString::number(m);
    if (mm.size() == 1)
        mm.prepend(QLatin1Char('0'));
    return mm;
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

// Polls a loading page every 100 ms, one dot a poll. False when the user stopped the run.
bool busyWait(RunHost &host, const Browser &browser)
{
    while (browser.Busy()) {
        host.Echo2(QStringLiteral("."));
        host.Wait(100);
        if (host.bCancel())
            return false;
    }
    return true;
}

RunEnd stopPath(RunHost &host, Browser &browser)
{
    browser.Visible(true);
    browser.Quit();
    host.Echo2(QStringLiteral("\r\n --- stopped by user --- \r\n"));
    return RunEnd::Stopped;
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

RunEnd walk(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind)
{
    // Parameter echo.
    host.Echo(QStringLiteral("nick: ") + quoted(p.strNick) + QStringLiteral(";\r\n"), true);
    host.Echo(QStringLiteral("year: ") + quoted(p.strYear) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("search-string: ") + quoted(p.strSearchTo) + QStringLiteral(";\r\n"), false);
    const QString strYearAddress = options.serviceAddress + QStringLiteral("/~") + p.strNick +
                                   QLatin1Char('/') + p.strYear + QLatin1Char('/');
    host.Echo(QStringLiteral("link: ") + quoted(strYearAddress) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("from month: ") + p.strFromMonth + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("to month: ") + p.strToMonth + QStringLiteral(";\r\n"), false);

    // Browser start.
    Browser browser;
    browser.Visible(false);
    browser.Silent(true);
    if (kind == RunKind::Plain && browser.Offline()) {
        host.MessageBox(offlineMessage());
        host.Echo2(QStringLiteral("\r\nDetected IE is offline; search stopped.\r\n"));
        browser.Silent(false);
        browser.Visible(true);
        return RunEnd::Offline; // released without Quit: left to the user
    }

    // Report start.
    RunReport report(host, reportFileName(p.strNick, p.strYear, p.strFromMonth, p.strToMonth));
    report.write(reportHead1(), 1);
    report.write(reportHead2());
    report.write(reportHead3());
    report.write(parameterBlock(kind, p.strNick, p.strYear, p.strSearchTo, strYearAddress, p.strFromMonth,
                                p.strToMonth));

    const std::optional<int> firstMonth = monthNumber(host, QStringLiteral("from month: "), p.strFromMonth);
    const std::optional<int> lastMonth =
        firstMonth ? monthNumber(host, QStringLiteral("to month: "), p.strToMonth) : std::nullopt;
    qint64 linkNumber = 0;
    qint64 found = 0;
    qint64 scanned = 0;

    std::optional<Pattern> pattern;
    bool walkMonths = firstMonth && lastMonth;
    if (kind == RunKind::Regex) {
        pattern.emplace(p.strSearchTo);
        if (walkMonths && !pattern->isValid()) {
            host.Echo2(QStringLiteral("bad regular expression ") + quoted(p.strSearchTo) +
                       QStringLiteral(": ") + pattern->errorString() + kCrLf);
            walkMonths = false;
        }
    }

    // Month loop.
    for (int m = walkMonths ? *firstMonth : 1; walkMonths && m <= *lastMonth; ++m) {
        const QString strMonthAddress = strYearAddress + twoDigits(m) + QLatin1Char('/');
        host.Echo2(QStringLiteral("Loading page ... ") + quoted(strMonthAddress) + QStringLiteral(";\r\n"));
        browser.Navigate(strMonthAddress);
        if (!busyWait(host, browser))
            return stopPath(host, browser);
        host.Echo2(QStringLiteral("Page loaded, parsing...\r\n"));

        // The month page stays ours while the browser loads its posts.
        const DocumentPtr monthPage = browser.Document();
        for (const HtmlLink &link : monthPage->links) {
            ++linkNumber;
            const QString &href = link.href;
            const QString strNumber =
                QStringLiteral("link(") + QString::number(linkNumber) + QStringLiteral("): '");
            if ((IsCalendarLink(href, p.strYear) | SkipLink(href)) != 0) {
                host.Echo2(strNumber + href + QStringLiteral("' -- skipped\r\n"));
                host.Wait(100);
                continue;
            }
            ++scanned;
            host.Echo2(strNumber + href + QStringLiteral("'\r\n"));
            browser.Navigate(href);
            if (!busyWait(host, browser))
                return stopPath(host, browser);
            host.Echo2(QStringLiteral("Ok \r\n"));

            const QString strPageText = browser.Document()->body.innerText;
            bool matches = false;
            QString strText;
            if (kind == RunKind::Plain) {
                strText = strPageText;
                // An empty text holds nothing, not even the empty string.
                matches = !strText.isEmpty() && strText.indexOf(p.strSearchTo, 0, Qt::CaseInsensitive) >= 0;
            } else {
                strText = normalised(strPageText);
                const Pattern::Result result = pattern->Test(strText);
                if (result == Pattern::Result::Runaway)
                    host.Echo2(
                        QStringLiteral("    the expression gave up on this page (too much backtracking); "
                                       "counted as no match;\r\n"));
                matches = result == Pattern::Result::Match;
            }
            host.Echo2(QStringLiteral("... scanned;\r\n"));
            if (matches) {
                ++found;
                host.Echo2(QStringLiteral("--> link '") + href + QStringLiteral("':\r\n") +
                           (kind == RunKind::Plain ? QStringLiteral("    found string '")
                                                   : QStringLiteral("    found match '")) +
                           p.strSearchTo + QStringLiteral("' (occurrence ") + QString::number(found) +
                           QStringLiteral(")\r\n"));
                report.write(matchLinkLine(kind, href, p.strSearchTo, found));
                QString strSnippet;
                if (kind == RunKind::Plain) {
                    strSnippet = getNeighborhood(strText, p.strSearchTo);
                    htmlSafeDecore(strSnippet);
                    htmlMarkText(strSnippet, p.strSearchTo);
                } else {
                    strSnippet = getHtmlNghbrhdRgxSel(strText, p.strSearchTo);
                }
                report.write(matchContextLine(strSnippet));
            }
            host.Wait(100);
        }
    }

    // Finish.
    host.Echo2(QStringLiteral("\r\n--------------------\r\n"));
    host.Echo2(QStringLiteral("results: ") + QString::number(found) +
               QStringLiteral(" links found (see log above);\r\n"));
    host.Echo2(QString::number(scanned) + QStringLiteral(" links scanned;\r\n"));
    report.write(summaryBlock(found, scanned));
    const QString strAbsolutePath = absolutePathName(report.fileName());
    report.write(footerEnglish(strAbsolutePath, folderAddress(strAbsolutePath)));
    report.write(footerRussian(strAbsolutePath));
    report.write(footerClosing());
    browser.Quit();
    if (options.openReport && !report.failed())
        openReport(report.fileName());
    return RunEnd::Finished;
}

bool containsCaseless(const QString &haystack, const QString &needle)
{
    return haystack.contains(needle, Qt::CaseInsensitive);
}

} // namespace

QString normalised(const QString &strText)
{
    QString s = strText;
    s.remove(QStringLiteral("\r\n"));
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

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

int IsCalendarLink(const QString &strLink, const QString &strYear)
{
    int result = 0;
    for (int m = 1; m <= 12; ++m) {
        if (containsCaseless(strLink,
                             QLatin1Char('/') + strYear + QLatin1Char('/') + twoDigits(m) + QLatin1Char('/')))
            result = 1;
    }
    return result;
}

int SkipLink(const QString &strLink)
{
    int result = containsCaseless(strLink, QStringLiteral(".bml")) ? 1 : 0;
    if (strLink.endsWith(QLatin1Char('/')))
        result = 1;
    if (containsCaseless(strLink, QStringLiteral("/friends")))
        result = 1;
    return result;
}

} // namespace velmorix
