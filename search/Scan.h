// The two runs over a journal's month pages.
#pragma once

#include "core/RunParameters.h"
#include "search/RunHost.h"

#include <QString>

namespace velmorix {

// The plain-text run.
RunEnd Scan(RunHost &host, const RunOptions &options, const RunParameters &params);
// The regular-expression run.
RunEnd RegScan(RunHost &host, const RunOptions &options, const RunParameters &params);

// Scan for RunKind::Plain, RegScan for RunKind::Regex; the journal-aware run (JournalScan) of
// either kind when options.postsOnly.
RunEnd runSearch(RunKind kind, RunHost &host, const RunOptions &options, const RunParameters &params);

} // namespace velmorix
