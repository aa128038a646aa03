#include "app/QueryTranslation.h"
namespace velmorix {
QString translateQuery(const QString &strText, bool, bool) { return strText; }
} // namespace velmorix
