// Context snippets: windows of a few words around each occurrence, escaped and marked for HTML.
//
// Positions in the window arithmetic are 1-based (position p is QString index p - 1), as the
// runs count them. The text may be a whole post (a megabyte), so no step may rescan the text:
// every blank search is bounded by the reach, which clamps the window anyway.
//
// Why the bounded search gives the same window as an unbounded one:
// - Forward. Let hi = (occurrence end) + 80, the reach. Every step leaves e where it was or moves
//   it right (a blank after e, or L once no blank follows; e <= L after the first step). The last
//   clamp is e := min(hi, e, L). If a step finds no blank in e+1 .. min(hi, L), the unbounded step
//   gives either a blank beyond hi or L, and every later step keeps e there or beyond; so the
//   clamp yields min(hi, L) whatever the remaining steps do. We stop there with that value.
// - Backward. Let lo = (occurrence start) - 80. Every step moves s left while s >= 2, and to 0
//   or 1 once s <= 1. The last clamp is s := max(lo, s, 1). If a step finds no blank in
//   max(lo, 1) .. max(1, s-1), the unbounded step gives a blank before lo or 0, and every later
//   s stays below lo or at most 1; so the clamp yields max(lo, 1). We stop there with that value.
#include "report/Snippets.h"

#include <QStringMatcher>

#include <algorithm>

namespace velmorix {

namespace {

const QChar kBlank = QLatin1Char(' ');
// How far a window reaches beyond its occurrence, in characters, and in words (blanks) on each
// side: three for a plain occurrence, four for a match.
constexpr qsizetype kReach = 80;
constexpr int kPlainSteps = 3;
constexpr int kRegexSteps = 4;

struct Window {
    qsizetype s; // first position, 1-based
    qsizetype e; // last position, 1-based
};

// Moves the edges outward by `steps` word steps from (s, e), then clamps them to the reach
// [lo, hi] and to the text. See the top of the file for why the searches may stop at the reach.
Window widen(const QString &strText, qsizetype s, qsizetype e, int steps, qsizetype lo, qsizetype hi)
{
    const qsizetype len = strText.size();
    const QChar *text = strText.constData();

    bool forwardDone = false;
    bool backwardDone = false;
    for (int i = 0; i < steps; ++i) {
        if (!forwardDone) {
            // First blank at a position in e+1 .. min(hi, L).
            const qsizetype last = min(hi, len);
            qsizetype q = max(e + 1, 1);
            while (q <= last && text[q - 1] != kBlank)
                ++q;
            if (q <= last)
                e = q;
            else
                forwardDone = true;
        }
        if (!backwardDone) {
            // Last blank at a position in max(lo, 1) .. max(1, s-1).
            const qsizetype first = max(lo, 1);
            qsizetype q = min(max(1, s - 1), len);
            while (q >= first && text[q - 1] != kBlank)
                --q;
            if (q >= first)
                s = q;
            else
                backwardDone = true;
        }
    }
    e = forwardDone ? min(hi, len) : min(min(hi, e), len);
    s = backwardDone ? max(lo, 1) : max(max(lo, s), 1);
    return {s, e};
}

struct Span {
    qsizetype from; // first index
    qsizetype to;   // one past the last index
};

// The indexes of the characters s through e. A cut through a surrogate pair would leave half a
// character, which no code page can hold; such a half is left out.
Span cutSpan(const QString &strText, Window w)
{
    qsizetype from = w.s - 1;
    qsizetype to = w.e;
    if (from > 0 && from < strText.size() && strText.at(from).isLowSurrogate() &&
        strText.at(from - 1).isHighSurrogate())
        ++from;
    if (to > 0 && to < strText.size() && strText.at(to - 1).isHighSurrogate() &&
        strText.at(to).isLowSurrogate())
        --to;
    return {from, max(from, to)};
}

QString cut(const QString &strText, Window w)
{
    const Span span = cutSpan(strText, w);
    return strText.mid(span.from, span.to - span.from);
}

QString escaped(QStringView text)
{
    QString s = text.toString();
    htmlSafeDecore(s);
    return s;
}

const QString &leadIn()
{
    static const QString s = QStringLiteral("... ");
    return s;
}

const QString &separator()
{
    static const QString s = QStringLiteral(" ... ");
    return s;
}

} // namespace

QString getNeighborhood(const QString &strText, const QString &strSubstr, qsizetype *pMore)
{
    QString result = leadIn();
    if (pMore)
        *pMore = 0;
    const qsizetype len = strText.size();
    const qsizetype m = strSubstr.size();
    // An empty string occurs everywhere; a window at every character helps nobody.
    if (m == 0)
        return result;

    // Built once: its skip table lets the search pass over most characters of a long post.
    const QStringMatcher matcher(strSubstr, Qt::CaseInsensitive);
    qsizetype next = 1;
    qsizetype windows = 0;
    while (next <= len) {
        const qsizetype idx = matcher.indexIn(strText, next - 1);
        if (idx < 0)
            break;
        const qsizetype p = idx + 1;
        if (windows++ == kMaxContextWindows) {
            qsizetype more = 1;
            for (qsizetype i = matcher.indexIn(strText, idx + 1); i >= 0; i = matcher.indexIn(strText, i + 1))
                ++more;
            if (pMore)
                *pMore = more;
            break;
        }
        const Window w = widen(strText, p, p + m, kPlainSteps, p - kReach, p + m + kReach);
        result += cut(strText, w);
        result += separator();
        next = p + 1;
    }
    return result;
}

QString getHtmlNghbrhdRgxSel(const QString &strText, const QString &strRegexp, MatchBudget *budget)
{
    QString result = leadIn();
    const Pattern pattern(strRegexp);
    if (!pattern.isValid())
        return result;

    MatchBudget ownBudget;
    qsizetype windows = 0;
    qsizetype more = 0;
    pattern.forEachMatch(strText, budget ? *budget : ownBudget, [&](qsizetype f, qsizetype n) {
        // An empty match marks nothing; a window at every character helps nobody.
        if (n == 0)
            return true;
        if (windows == kMaxContextWindows) {
            ++more;
            return true;
        }
        ++windows;
        const QString v = strText.mid(f, n);
        // The zero-based offset serves unchanged as a 1-based position: s is the character just
        // before the match, e the match's last character.
        const Window w = widen(strText, f, f + n, kRegexSteps, f - kReach, f + n + kReach);
        QString window = cut(strText, w);
        htmlSafeDecore(window);
        htmlMarkText(window, v);
        result += window;
        result += separator();
        return true;
    });
    if (more > 0)
        result += moreOccurrences(more);
    return result;
}

QString quotedNeighborhood(const QString &strText, const Occurrences &occurrences, bool bMatches)
{
    QString spaced = strText; // the same length, so every index still holds
    spaced.replace(QLatin1Char('\n'), kBlank);
    spaced.replace(QLatin1Char('\r'), kBlank);
    const QList<Occurrence> &all = occurrences.first;
    QString result = leadIn();
    for (const Occurrence &o : all) {
        // 1-based: a plain window from the occurrence's first character, a match's from the one before.
        const qsizetype s = bMatches ? o.start : o.start + 1;
        const Window w = widen(spaced, s, s + o.length, bMatches ? kRegexSteps : kPlainSteps, s - kReach,
                               s + o.length + kReach);
        const Span span = cutSpan(spaced, w);
        // Every occurrence wholly inside the window, in its own letters.
        auto it = std::lower_bound(all.begin(), all.end(), span.from,
                                   [](const Occurrence &a, qsizetype from) { return a.start < from; });
        qsizetype at = span.from;
        for (; it != all.end() && it->start < span.to; ++it) {
            const qsizetype end = it->start + it->length;
            if (it->start < at || end > span.to || it->length == 0)
                continue;
            result += escaped(QStringView(spaced).mid(at, it->start - at));
            result += QLatin1String("<b>") + escaped(QStringView(spaced).mid(it->start, it->length)) +
                      QLatin1String("</b>");
            at = end;
        }
        result += escaped(QStringView(spaced).mid(at, span.to - at));
        result += separator();
    }
    if (occurrences.more > 0)
        result += moreOccurrences(occurrences.more);
    return result;
}

QString moreOccurrences(qsizetype n)
{
    return QLatin1Char('(') + QString::number(n) + QStringLiteral(" more occurrences) ");
}

void htmlSafeDecore(QString &strText)
{
    strText.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    strText.replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

void htmlMarkText(QString &strText, const QString &strMarkTo)
{
    if (strMarkTo.isEmpty())
        return;
    qsizetype idx = strText.indexOf(strMarkTo, 0, Qt::CaseInsensitive);
    if (idx < 0)
        return;

    const QLatin1String open("<b>");
    const QLatin1String close("</b>");
    QString marked;
    marked.reserve(strText.size() + 16 * (strMarkTo.size() + open.size() + close.size()));
    qsizetype from = 0;
    while (idx >= 0) {
        marked.append(QStringView(strText).mid(from, idx - from));
        marked += open;
        marked += strMarkTo;
        marked += close;
        from = idx + strMarkTo.size();
        idx = strText.indexOf(strMarkTo, from, Qt::CaseInsensitive);
    }
    marked.append(QStringView(strText).mid(from));
    strText = marked;
}

} // namespace velmorix
