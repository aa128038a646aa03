// The journal-aware run: each post of the journal once, searched in its own words.
#pragma once

#include "core/RunParameters.h"
#include "search/RunHost.h"

namespace velmorix {

// Walks the month pages of every year the Year field names (a range "2005-2009" too) as the
// every-link walks do, but loads only the journal's own posts, each once, and searches each post's
// title, text and comments; kind chooses plain text or regular expression as there.
RunEnd JournalScan(RunHost &host, const RunOptions &options, const RunParameters &params, RunKind kind);

} // namespace velmorix
