// The test made ahead.
#include "search/AheadTest.h"

#include "search/CommentPages.h"

namespace velmorix {

namespace {

// Texts an expression may leave open before it is no longer tried ahead: one that backtracks on
// every post would otherwise spend a glance on each of them.
constexpr int kMaxOpen = 8;
// A glance's time on one text.
constexpr qint64 kGlanceMs = 50;

} // namespace

const PostNotes *postNotes(const HtmlDocument &page)
{
    return dynamic_cast<const PostNotes *>(page.notes.get());
}

QString entryText(const QString &strTitle, const QString &strText)
{
    if (strTitle.isEmpty())
        return strText;
    if (strText.isEmpty())
        return strTitle;
    return strTitle + QStringLiteral("\r\n\r\n") + strText;
}

AheadTest::AheadTest(RunKind kind, const QString &strSearchTo) : m_kind(kind), m_search(strSearchTo) {}

Ahead AheadTest::test(const Matcher &matcher, const QString &strText)
{
    if (m_open.load(std::memory_order_relaxed) >= kMaxOpen)
        return Ahead::Open;
    MatchBudget budget(kGlanceMs);
    switch (matcher.test(matcher.pageText(strText), budget).verdict) {
    case Matcher::Verdict::Match:
        return Ahead::Match;
    case Matcher::Verdict::NoMatch:
        return Ahead::NoMatch;
    case Matcher::Verdict::GaveUp:
        break;
    }
    m_open.fetch_add(1, std::memory_order_relaxed);
    return Ahead::Open;
}

std::shared_ptr<const PageNotes> AheadTest::notes(const HtmlDocument &page)
{
    // A matcher of this thread's for the page: an expression's engine keeps its state per call.
    std::unique_ptr<Matcher> matcher;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            matcher = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!matcher)
        matcher = Matcher::make(m_kind, m_search, Matcher::Reading::Posts, Pattern::Effort::Glance);
    auto notes = std::make_shared<PostNotes>();
    if (matcher->isValid()) {
        if (!page.entry || !page.entry->found) {
            notes->entry = test(*matcher, page.body.innerText);
        } else {
            const HtmlEntry &entry = *page.entry;
            notes->entry = test(*matcher, entryText(entry.title, entry.text));
            notes->comments.reserve(std::size_t(entry.eachComment.size()));
            for (const QString &strComment : entry.eachComment)
                notes->comments.push_back(test(*matcher, strComment));
            notes->mayAskMore = CommentGather::mayAskMore(entry.commentList, page.links);
        }
    }
    const std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(matcher));
    return notes;
}

} // namespace velmorix
