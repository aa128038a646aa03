// The shared steps of the runs, with the exact texts of their log lines.
#include "search/RunSteps.h"

#include "session/Session.h"

namespace velmorix {

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

void echoParameters(RunHost &host, const RunParameters &p, const QString &strYearAddress)
{
    host.Echo(QStringLiteral("nick: ") + quoted(p.strNick) + QStringLiteral(";\r\n"), true);
    host.Echo(QStringLiteral("year: ") + quoted(p.strYear) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("search-string: ") + quoted(p.strSearchTo) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("link: ") + quoted(strYearAddress) + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("from month: ") + p.strFromMonth + QStringLiteral(";\r\n"), false);
    host.Echo(QStringLiteral("to month: ") + p.strToMonth + QStringLiteral(";\r\n"), false);
}

void echoSession(RunHost &host, const QString &strService)
{
    const QString strSession = sessionLogLine(strService);
    if (!strSession.isEmpty())
        host.Echo(strSession, false);
}

void echoSessionEnd(RunHost &host, const Browser &browser, bool &bTold)
{
    if (bTold || !browser.SessionExpired())
        return;
    bTold = true;
    host.Echo2(QStringLiteral("    the session has expired; log in again;\r\n"));
}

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

MatchBudget matchBudget(RunHost &host)
{
    return MatchBudget(MatchBudget::kDefaultMs, [&host] {
        host.Wait(0);
        return host.bCancel();
    });
}

void echoPageProblems(RunHost &host, const HtmlDocument &doc)
{
    if (!doc.failure.isEmpty())
        host.Echo2(QStringLiteral("    the page could not be loaded: ") + doc.failure +
                   QStringLiteral(";\r\n"));
    if (!doc.notice.isEmpty())
        host.Echo2(QStringLiteral("    ") + doc.notice + QStringLiteral(";\r\n"));
    if (doc.cutAtPercent >= 0)
        host.Echo2(QStringLiteral("    the page is too complex to read whole; its text was cut at ") +
                   QString::number(doc.cutAtPercent) + QStringLiteral(" %;\r\n"));
}

QString foundLines(RunKind kind, const QString &strHref, const QString &strSearchTo, qint64 found)
{
    return QStringLiteral("--> link '") + strHref + QStringLiteral("':\r\n") +
           (kind == RunKind::Plain ? QStringLiteral("    found string '")
                                   : QStringLiteral("    found match '")) +
           strSearchTo + QStringLiteral("' (occurrence ") + QString::number(found) + QStringLiteral(")\r\n");
}

QString notSearchedLine(qint64 posts, qint64 months)
{
    const auto counted = [](qint64 n, const char *one, const char *many) -> QString {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    QStringList parts;
    if (posts > 0)
        parts << counted(posts, "post", "posts") + QStringLiteral(" that could not be read");
    if (months > 0)
        parts << QStringLiteral("the posts of ") + counted(months, "month page", "month pages") +
                     QStringLiteral(" that could not be read");
    if (parts.isEmpty())
        return {};
    return QStringLiteral("    not searched: ") + parts.join(QStringLiteral(", and ")) +
           QStringLiteral(";\r\n");
}

// The result lines that end a run's log.
static void echoSummary(RunHost &host, qint64 found, qint64 scanned, const QString &strNotSearched)
{
    host.Echo2(QStringLiteral("\r\n--------------------\r\n"));
    host.Echo2(QStringLiteral("results: ") + QString::number(found) +
               QStringLiteral(" links found (see log above);\r\n"));
    host.Echo2(QString::number(scanned) + QStringLiteral(" links scanned;\r\n"));
    if (!strNotSearched.isEmpty())
        host.Echo2(strNotSearched);
}

RunEnd finishRun(RunHost &host, Browser &browser, ReportWriter &report, qint64 found, qint64 scanned,
                 bool bOpenReport, const QString &strNotSearched)
{
    echoSummary(host, found, scanned, strNotSearched);
    browser.Quit();
    report.finish(found, scanned, bOpenReport);
    return report.failed() ? RunEnd::ReportFailed : RunEnd::Finished;
}

RunEnd stopRun(RunHost &host, Browser &browser)
{
    browser.Visible(true);
    browser.Quit();
    host.Echo2(QStringLiteral("\r\n --- stopped by user --- \r\n"));
    return RunEnd::Stopped;
}

} // namespace velmorix
