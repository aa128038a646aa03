// Context snippets: a few words around each occurrence, made safe for HTML, occurrence in bold.
// Positions are UTF-16 code units of QString.
#pragma once

#include "core/Pattern.h"

#include <QList>
#include <QString>

namespace velmorix {

// A post's context holds at most this many windows; the occurrences beyond are only counted, so
// a repetitive post cannot make a report (and the memory behind it) grow without bound.
constexpr qsizetype kMaxContextWindows = 1000;

// Plain text: "... " then one window per occurrence (letter case ignored), each followed by " ... ",
// for the first kMaxContextWindows occurrences; *pMore (when given) counts the rest.
QString getNeighborhood(const QString &strText, const QString &strSubstr, qsizetype *pMore = nullptr);
// Regular expression: every non-empty match gets its window, escaped and marked with the match's own
// text, up to kMaxContextWindows, then moreOccurrences() for the rest. The matching is bounded by
// budget (a fresh one-second budget when none is given) and ends where it runs out.
QString getHtmlNghbrhdRgxSel(const QString &strText, const QString &strRegexp, MatchBudget *budget = nullptr);
// One occurrence in a text: its first index and its length, in UTF-16 code units.
struct Occurrence {
    qsizetype start = 0;
    qsizetype length = 0;
};
// Occurrences from the left, at most kMaxContextWindows of them, and how many more there were.
struct Occurrences {
    QList<Occurrence> first;
    qsizetype more = 0;
};
// The windows of a match's own words: one per occurrence, each occurrence in bold as the text
// writes it (overlapping ones once), escaped, then moreOccurrences() for those beyond. A line
// break reads and shows as a blank, so the words on either side of one never run together.
// Windows as wide as getNeighborhood's for a plain text, as getHtmlNghbrhdRgxSel's for a match.
QString quotedNeighborhood(const QString &strText, const Occurrences &occurrences, bool bMatches);
// "(N more occurrences) ": what stands after the last window when the context was capped.
QString moreOccurrences(qsizetype n);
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
