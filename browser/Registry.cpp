// Placeholder store.
#include "browser/Registry.h"

namespace velmorix {
QVariant Registry::RegRead(const QString &) { return {}; }
bool Registry::RegWrite(const QString &, const QVariant &, const QString &) { return false; }
QString Registry::storePath() { return {}; }
void Registry::setLoaderVersionForTest(std::optional<QVariant>) {}
} // namespace velmorix
