// Turns the search text into a regular expression as the option items ask.
#pragma once

#include <QString>

namespace velmorix {

// Wildcards first ("*" -> ".*", "?" -> ".?"), then OR/THEN: blanks folded, "( " -> "(", " )" -> ")",
// " OR " -> "|" and " THEN " -> ".*" (case ignored).
QString translateQuery(const QString &strText, bool bDosFilemasks, bool bOrThen);

} // namespace velmorix
