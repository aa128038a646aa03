// The plain-text matcher and the regular-expression matcher.
#include "search/Matcher.h"

#include "core/Ascii.h"
#include "report/Snippets.h"

namespace velmorix {

namespace {

class PlainMatcher final : public Matcher {
public:
    explicit PlainMatcher(QString strSearchTo) : m_search(std::move(strSearchTo)) {}

    QString pageText(const QString &strInnerText) const override { return strInnerText; }
    Test test(const QString &strText, MatchBudget &) const override
    {
        // An empty text holds nothing, not even the empty string.
        const bool bFound = !strText.isEmpty() && strText.indexOf(m_search, 0, Qt::CaseInsensitive) >= 0;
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
};

class RegexMatcher final : public Matcher {
public:
    explicit RegexMatcher(const QString &strSearchTo) : m_search(strSearchTo), m_pattern(strSearchTo) {}

    bool isValid() const override { return m_pattern.isValid(); }
    QString errorString() const override { return m_pattern.errorString(); }
    QString pageText(const QString &strInnerText) const override { return normalised(strInnerText); }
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

private:
    QString m_search;
    Pattern m_pattern;
};

} // namespace

std::unique_ptr<Matcher> Matcher::make(RunKind kind, const QString &strSearchTo)
{
    if (kind == RunKind::Plain)
        return std::make_unique<PlainMatcher>(strSearchTo);
    return std::make_unique<RegexMatcher>(strSearchTo);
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
