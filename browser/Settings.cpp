// Settings read from the environment.
#include "browser/Settings.h"

namespace velmorix {
QString serviceAddress() { return QStringLiteral("https://www.livejournal.com"); }
QString helpUrl() { return QString(); }
int loadTimeoutMs() { return 60000; }
QString userAgent() { return QStringLiteral("velmorix/" VELMORIX_VERSION); }
QString programVersion() { return QStringLiteral(VELMORIX_VERSION); }
} // namespace velmorix
