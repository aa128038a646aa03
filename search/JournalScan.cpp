// The journal-aware run. The month pages are loaded and logged as in the every-link walks; of their
// links only the journal's posts are loaded, once per run, with their queries and fragments
// dropped. Requests keep the service's spacing in the loader; nothing else waits: no pause after
// a link, no polling grain on a load, none at all offline.
#include "search/JournalScan.h"

#include "search/JournalRules.h"
#include "search/LinkRules.h"
#include "search/RunSteps.h"
#include "search/Walk.h"

#include <QSet>

#include <optional>

namespace velmorix {

namespace {

// The journal pace: the run waits on the load itself (one progress dot each 100 ms) and asks for a
// stop between any two links, loaded or not; the loader keeps the service's request spacing.
constexpr Pace kJournalPace{.hostWaitMs = 0, .loaderWaitMs = 100, .linkPauseMs = 0, .askStopEachLink = true};

// What the run searches of one post: its entry (title and text) and each of its comments, each a
// text of its own; on a page whose entry was not found, the page's whole text.
struct PostWords {
    bool bEntryFound = false;
    QStringList texts; // the entry first, then the comments
    QString strTitle;
    QString strDate;
};

QString joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QStringLiteral("\r\n\r\n") + b;
}

PostWords wordsOf(const HtmlDocument &page, const HtmlDocument *commentsPage)
{
    PostWords w;
    if (!page.entry || !page.entry->found) {
        w.texts << page.body.innerText;
        return w;
    }
    const HtmlEntry &entry = *page.entry;
    w.bEntryFound = true;
    w.strTitle = entry.title;
    w.strDate = entry.date.isEmpty() ? entry.dateTime : entry.date;
    w.texts << joined(entry.title, entry.text);
    const bool bOwnComments =
        commentsPage && commentsPage->failure.isEmpty() && commentsPage->entry && commentsPage->entry->found;
    w.texts << (bOwnComments ? commentsPage->entry->eachComment : entry.eachComment);
    return w;
}

FoundIn whereFound(const PostWords &words, const QList<bool> &matched)
{
    if (!words.bEntryFound)
        return FoundIn::Page;
    const bool bInEntry = matched.value(0);
    const bool bInComments = matched.indexOf(true, 1) >= 0;
    if (bInEntry && bInComments)
        return FoundIn::EntryAndComments;
    return bInEntry ? FoundIn::Entry : FoundIn::Comments;
}

// One post of the journal: loaded (its comments too, from the no-script address when the page
// offers one), tested in its own words and, when it matches, reported with where it matched.
class PostSearch {
public:
    explicit PostSearch(Walk &walk) : m_walk(walk) {}

    // False when the user stopped the run.
    bool post(const QString &strPost, const QUrl &base)
    {
        const DocumentPtr postPage = m_walk.linkPage(strPost);
        if (!postPage)
            return false;
        // A failure's own words (an error page, a time-out) are no post's: counted, not searched.
        if (!postPage->failure.isEmpty()) {
            m_walk.countUnreadPost();
            return true;
        }
        m_walk.countScanned();
        DocumentPtr commentsPage;
        if (!commentsOf(*postPage, strPost, base, commentsPage))
            return false;
        const PostWords words = wordsOf(*postPage, commentsPage.get());
        if (!words.bEntryFound)
            m_walk.host().Echo2(
                QStringLiteral("    no entry found on this page; its whole text was searched;\r\n"));
        return m_walk.search(strPost, words.texts,
                             [&](qint64 found, const QString &strContext, const QList<bool> &matched) {
                                 m_walk.report().matchedPost(strPost, words.strTitle, words.strDate,
                                                             whereFound(words, matched), found, strContext);
                                 return true;
                             });
    }

private:
    // Comments that need scripts, from the address the page offers browsers without; false on a stop.
    bool commentsOf(const HtmlDocument &postPage, const QString &strPost, const QUrl &base,
                    DocumentPtr &commentsPage)
    {
        const HtmlEntry *entry = postPage.entry ? &*postPage.entry : nullptr;
        if (!entry || !entry->found || entry->noScriptCommentsUrl.isEmpty())
            return true;
        const QString strNoScript = entry->noScriptCommentsUrl.toString(QUrl::FullyEncoded);
        const std::optional<QString> same = postAddress(strNoScript, base);
        if (!same || postKey(*same) != postKey(strPost) || strNoScript == strPost)
            return true;
        m_walk.host().Echo2(QStringLiteral("    its comments from the page's no-script address '") +
                            strNoScript + QStringLiteral("';\r\n"));
        commentsPage = m_walk.linkPage(strNoScript);
        return commentsPage != nullptr;
    }

    Walk &m_walk;
};

} // namespace

RunEnd JournalScan(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind)
{
    const JournalYears years = journalYears(p.strYear);
    const QString strFirstYear = years.years.isEmpty() ? p.strYear : years.years.first();
    Walk w(host, options, p, kind, yearAddress(options.serviceAddress, p.strNick, strFirstYear), kJournalPace,
           Matcher::Reading::Posts);
    w.loader().browser().FindEntry(true);
    w.loader().browser().RequestSpacing(options.requestSpacingMs);

    const bool bWalk = w.open(years.strProblem);
    PostSearch search(w);
    QSet<QString> searched; // the posts of this run, by postKey
    for (const QString &strYear : bWalk ? years.years : QStringList()) {
        const QString strThisYear = yearAddress(options.serviceAddress, p.strNick, strYear);
        for (int m = *w.firstMonth(); m <= *w.lastMonth(); ++m) {
            const QString strMonthAddress = monthAddress(strThisYear, m);
            const DocumentPtr monthPage = w.monthPage(strMonthAddress); // ours while posts load
            if (!monthPage)
                return w.stop();
            // A month the service has no page for holds no posts to miss.
            const bool bNoSuchMonth = monthPage->status == 404 || monthPage->status == 410;
            if (!monthPage->failure.isEmpty() && !bNoSuchMonth)
                w.countUnreadMonth();
            // The month page's final address names the journal; the one asked for when it cannot.
            const QUrl base =
                journalBase(monthPage->url)
                    .value_or(journalBase(QUrl(strMonthAddress)).value_or(QUrl(strMonthAddress)));

            for (const HtmlLink &link : monthPage->links) {
                const QString strLine = w.nextLink();
                const std::optional<QString> post = postAddress(link.href, base);
                if (!post) {
                    host.Echo2(strLine + link.href +
                               QStringLiteral("' -- skipped (not a post of this journal)\r\n"));
                } else if (searched.contains(postKey(*post))) {
                    host.Echo2(strLine + link.href + QStringLiteral("' -- skipped (already searched)\r\n"));
                } else {
                    searched.insert(postKey(*post));
                    host.Echo2(strLine + *post + QStringLiteral("'\r\n"));
                    if (!search.post(*post, base))
                        return w.stop();
                }
                if (!w.loader().pause())
                    return w.stop();
            }
        }
    }
    return w.finish(options.openReport);
}

} // namespace velmorix
