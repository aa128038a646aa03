// The journal's addresses and which links of a month page a run loads.
#pragma once

#include <QString>

namespace velmorix {

// "<service>/~<nick>/<year>/": the nick and the year as path segments, so nothing typed can move
// the request out of the journal's path ("../", "%2e%2e", "?", "#" are percent-encoded).
QString yearAddress(const QString &strService, const QString &strNick, const QString &strYear);
// "<year address>MM/" for month m, two digits.
QString monthAddress(const QString &strYearAddress, int m);
// The month's two digits ("01" … "12"; more digits as they come).
QString twoDigits(int m);

// 1 when strLink holds "/<year>/MM/" for a month 01..12 (case ignored), else 0.
int IsCalendarLink(const QString &strLink, const QString &strYear);
// 1 when strLink holds ".bml" or "/friends" (case ignored) or ends with "/", else 0.
int SkipLink(const QString &strLink);

} // namespace velmorix
