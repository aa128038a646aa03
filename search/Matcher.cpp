// The plain-text matcher and the regular-expression matcher.
#include "search/Matcher.h"

#include "core/Ascii.h"
#include "core/CaselessFind.h"
#include "report/Snippets.h"

#include <QStringMatcher>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmorix {

// The breaks are found by the vectorised search for one character and the lines between copied whole.
QString lineBreaksAs(QString strText, char16_t c)
{
    qsizetype cr = strText.indexOf(u'\r');
    qsizetype lf = strText.indexOf(u'\n');
    if (cr < 0 && (lf < 0 || c == u'\n'))
        return strText;
    // In place when the text is ours alone (a line break never grows, so the copy runs behind the
    // reading), else into a new one.
    const bool bInPlace = strText.isDetached();
    QString out = bInPlace ? QString() : QString(strText.size(), Qt::Uninitialized);
    QChar *const begin = bInPlace ? strText.data() : out.data();
    const QChar *const text = strText.constData();
    const qsizetype size = strText.size();
    QChar *o = begin;
    qsizetype from = 0;
    const auto copyUpTo = [&](qsizetype to) {
        std::memmove(o, text + from, std::size_t(to - from) * sizeof(QChar));
        o += to - from;
    };
    while (cr >= 0 || lf >= 0) {
        const qsizetype at = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
        const qsizetype next = at + (text[at] == u'\r' && at + 1 == lf ? 2 : 1); // before it is written over
        copyUpTo(at);
        *o++ = QChar(c);
        from = next;
        if (cr >= 0 && cr < from)
            cr = QStringView(text, size).indexOf(u'\r', from);
        if (lf >= 0 && lf < from)
            lf = QStringView(text, size).indexOf(u'\n', from);
    }
    copyUpTo(size);
    QString &result = bInPlace ? strText : out;
    result.truncate(o - begin);
    return std::move(result);
}

namespace {

class PlainMatcher final : public Matcher {
public:
    explicit PlainMatcher(QString strSearchTo) : m_search(std::move(strSearchTo)), m_find(m_search) {}

    QString pageText(QString strInnerText) const override { return strInnerText; }
    Test test(const QString &strText, MatchBudget &) const override
    {
        // An empty text holds nothing, not even the empty string.
        const bool bFound = !strText.isEmpty() && m_find.in(strText);
        return {bFound ? Verdict::Match : Verdict::NoMatch, {}};
    }
    QString context(const QString &strText, MatchBudget &) const override
    {
        qsizetype more = 0;
        QString strSnippet = getNeighborhood(strText, m_search, &more);
        htmlSafeDecore(strSnippet);
        htmlMarkText(strSnippet, m_search);
        // After the marking, so the count's own words are never marked.
        if (more > 0)
            strSnippet += moreOccurrences(more);
        return strSnippet;
    }

private:
    QString m_search;
    CaselessFind m_find;
};

// The journal-aware reading of a plain text: a line break stays one, and the context quotes.
class PostPlainMatcher final : public Matcher {
public:
    explicit PostPlainMatcher(const QString &strSearchTo)
        : m_search(strSearchTo), m_matcher(strSearchTo, Qt::CaseInsensitive), m_find(strSearchTo),
          m_bFoldFirst(strSearchTo.contains(u'\r') || strSearchTo.contains(u'\n'))
    {
    }

    // A word without a line break is found alike in the text as kept and in it folded, so the fold
    // waits for the context, which only matched texts need.
    QString pageText(QString strInnerText) const override
    {
        return m_bFoldFirst ? lineBreaksAs(std::move(strInnerText), u'\n') : strInnerText;
    }
    Test test(const QString &strText, MatchBudget &) const override
    {
        const bool bFound = !strText.isEmpty() && m_find.in(strText);
        return {bFound ? Verdict::Match : Verdict::NoMatch, {}};
    }
    QString context(const QString &strKept, MatchBudget &) const override
    {
        const QString strText = withLineBreaks(strKept);
        Occurrences o;
        if (!m_search.isEmpty()) {
            for (qsizetype i = m_matcher.indexIn(strText); i >= 0; i = m_matcher.indexIn(strText, i + 1)) {
                if (o.first.size() == kMaxContextWindows)
                    ++o.more;
                else
                    o.first.append({i, m_search.size()});
            }
        }
        return quotedNeighborhood(strText, o, false);
    }

private:
    QString m_search;
    QStringMatcher m_matcher;
    CaselessFind m_find;
    bool m_bFoldFirst;
};

class RegexMatcher : public Matcher {
public:
    explicit RegexMatcher(const QString &strSearchTo, Pattern::Effort effort = Pattern::Effort::Full)
        : m_search(strSearchTo), m_pattern(strSearchTo, effort)
    {
    }

    bool isValid() const override { return m_pattern.isValid(); }
    QString errorString() const override { return m_pattern.errorString(); }
    QString pageText(QString strInnerText) const override { return normalised(strInnerText); }
    Test test(const QString &strText, MatchBudget &budget) const override
    {
        Pattern::GiveUp reason = Pattern::GiveUp::None;
        switch (m_pattern.Test(strText, budget, &reason)) {
        case Pattern::Result::Match:
            return {Verdict::Match, {}};
        case Pattern::Result::NoMatch:
            return {Verdict::NoMatch, {}};
        case Pattern::Result::Runaway:
            break;
        }
        return {Verdict::GaveUp, Pattern::describe(reason)};
    }
    QString context(const QString &strText, MatchBudget &budget) const override
    {
        return getHtmlNghbrhdRgxSel(strText, m_search, &budget);
    }

protected:
    QString m_search;
    Pattern m_pattern;
};

// The journal-aware reading of a regular expression: each line break a blank, and the context quotes.
class PostRegexMatcher final : public RegexMatcher {
public:
    using RegexMatcher::RegexMatcher;

    QString pageText(QString strInnerText) const override
    {
        return lineBreaksAs(std::move(strInnerText), u' ');
    }
    QString context(const QString &strText, MatchBudget &budget) const override
    {
        Occurrences o;
        m_pattern.forEachMatch(strText, budget, [&](qsizetype start, qsizetype length) {
            if (length == 0)
                return true;
            if (o.first.size() == kMaxContextWindows)
                ++o.more;
            else
                o.first.append({start, length});
            return true;
        });
        return quotedNeighborhood(strText, o, true);
    }
};

} // namespace

std::unique_ptr<Matcher> Matcher::make(RunKind kind, const QString &strSearchTo, Reading reading,
                                       Pattern::Effort effort)
{
    if (reading == Reading::Posts) {
        if (kind == RunKind::Plain)
            return std::make_unique<PostPlainMatcher>(strSearchTo);
        return std::make_unique<PostRegexMatcher>(strSearchTo, effort);
    }
    if (kind == RunKind::Plain)
        return std::make_unique<PlainMatcher>(strSearchTo);
    return std::make_unique<RegexMatcher>(strSearchTo, effort);
}

QString withLineBreaks(const QString &strText)
{
    return lineBreaksAs(strText, u'\n');
}

QString normalised(const QString &strText)
{
    QString s = strText;
    s.remove(kCrLf);
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

} // namespace velmorix
