// The steps and log texts the two walks share: the parameter lines, the month fields, the page
// problems, the found lines, the summary and the stop.
#pragma once

#include "core/Pattern.h"
#include "core/RunParameters.h"
#include "loader/Browser.h"
#include "report/ReportWriter.h"
#include "search/RunHost.h"

#include <QString>

#include <optional>

namespace velmorix {

QString quoted(const QString &s);

// The six lines that open a run's log (the first clears it).
void echoParameters(RunHost &host, const RunParameters &p, const QString &strYearAddress);
// The session line after them; only a run with a session has one, so an anonymous run's log stays
// as it always was.
void echoSession(RunHost &host, const QString &strService);
// Once a run (bTold), the news that the service ended the session: the rest reads as a visitor.
void echoSessionEnd(RunHost &host, const Browser &browser, bool &bTold);

// A month field as a 16-bit number, or nothing (after one log line naming the field) when it is not one.
std::optional<int> monthNumber(RunHost &host, const QString &strLabel, const QString &strMonth);

// Each test and each context line gets its own time; a stop is seen during either.
MatchBudget matchBudget(RunHost &host);

// The page's failure and cut lines, when it has them.
void echoPageProblems(RunHost &host, const HtmlDocument &doc);

// "--> link '…':" and the found line of the found-th match.
QString foundLines(RunKind kind, const QString &strHref, const QString &strSearchTo, qint64 found);

// The summary's line for what could not be read and so was not searched: posts, and month pages
// (whose posts are then unknown); empty when everything was read.
QString notSearchedLine(qint64 posts, qint64 months);

// The end of a finished run: the result lines (strNotSearched after them), the browser quit, the
// report's end (and opening).
RunEnd finishRun(RunHost &host, Browser &browser, ReportWriter &report, qint64 found, qint64 scanned,
                 bool bOpenReport, const QString &strNotSearched = {});
// The stop path: the browser shown and quit, the stop line.
RunEnd stopRun(RunHost &host, Browser &browser);

} // namespace velmorix
