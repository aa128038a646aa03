// Placeholder snippets.
#include "report/Snippets.h"

namespace velmorix {
QString getNeighborhood(const QString &, const QString &) { return QStringLiteral("... "); }
QString getHtmlNghbrhdRgxSel(const QString &, const QString &) { return QStringLiteral("... "); }
void htmlSafeDecore(QString &) {}
void htmlMarkText(QString &, const QString &) {}
} // namespace velmorix
