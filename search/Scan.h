// The two runs over a journal's month pages, and the link tests they share.
#pragma once

#include "core/RunParameters.h"
#include "search/RunHost.h"

#include <QString>

namespace velmorix {

// The plain-text run.
RunEnd Scan(RunHost &host, const RunOptions &options, const RunParameters &params);
// The regular-expression run.
RunEnd RegScan(RunHost &host, const RunOptions &options, const RunParameters &params);

// Scan for RunKind::Plain, RegScan for RunKind::Regex.
RunEnd runSearch(RunKind kind, RunHost &host, const RunOptions &options, const RunParameters &params);

// The page text the regular-expression run tests: CR LF pairs, then lone CRs, then lone LFs removed.
QString normalised(const QString &strText);

// 1 when strLink holds "/<year>/MM/" for a month 01..12 (case ignored), else 0.
int IsCalendarLink(const QString &strLink, const QString &strYear);
// 1 when strLink holds ".bml" or "/friends" (case ignored) or ends with "/", else 0.
int SkipLink(const QString &strLink);

} // namespace velmorix
