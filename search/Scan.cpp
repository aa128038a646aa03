// Placeholder runs.
#include "search/Scan.h"

namespace velmorix {
RunEnd Scan(RunHost &, const RunOptions &, const RunParameters &) { return RunEnd::Finished; }
RunEnd RegScan(RunHost &, const RunOptions &, const RunParameters &) { return RunEnd::Finished; }
int IsCalendarLink(const QString &, const QString &) { return 0; }
int SkipLink(const QString &) { return 0; }
} // namespace velmorix
