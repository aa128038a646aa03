// Placeholder pieces.
#include "report/ReportPieces.h"

namespace velmorix {
QString reportFileName(const QString &, const QString &, const QString &, const QString &) { return {}; }
QString reportHead1() { return {}; }
QString reportHead2() { return {}; }
QString reportHead3() { return {}; }
QString parameterBlock(RunKind, const QString &, const QString &, const QString &, const QString &, const QString &,
                       const QString &) { return {}; }
QString matchLinkLine(RunKind, const QString &, const QString &, qint64) { return {}; }
QString matchContextLine(const QString &) { return {}; }
QString summaryBlock(qint64, qint64) { return {}; }
QString footerEnglish(const QString &, const QString &) { return {}; }
QString footerRussian(const QString &) { return {}; }
QString footerClosing() { return {}; }
QString absolutePathName(const QString &s) { return s; }
QString folderAddress(const QString &s) { return s; }
} // namespace velmorix
