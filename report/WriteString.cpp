// Placeholder writer.
#include "report/WriteString.h"

namespace velmorix {
QByteArray encodeWindows1251(const QString &) { return {}; }
bool WriteString(const QString &, const QString &, int, QString *) { return true; }
bool openReport(const QString &) { return false; }
} // namespace velmorix
