// Context snippets: a few words around each occurrence, made safe for HTML, occurrence in bold.
// Positions are UTF-16 code units of QString.
#pragma once

#include <QString>

namespace velmorix {

// Plain text: "... " then one window per occurrence (letter case ignored), each followed by " ... ".
QString getNeighborhood(const QString &strText, const QString &strSubstr);
// Regular expression: every match gets its window, escaped and marked with the match's own text.
QString getHtmlNghbrhdRgxSel(const QString &strText, const QString &strRegexp);
// "<" to "&lt;", then ">" to "&gt;".
void htmlSafeDecore(QString &strText);
// Each occurrence of strMarkTo (case ignored, no overlaps) becomes "<b>" strMarkTo "</b>".
void htmlMarkText(QString &strText, const QString &strMarkTo);

inline qsizetype max(qsizetype val1, qsizetype val2)
{
    return val1 > val2 ? val1 : val2;
}
inline qsizetype min(qsizetype val1, qsizetype val2)
{
    return val1 < val2 ? val1 : val2;
}

} // namespace velmorix
