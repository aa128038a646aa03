// The journal-aware run. The month pages are loaded and logged as in the every-link walks; of their
// links only the journal's posts are loaded, once per run, with their queries and fragments
// dropped. Requests keep the service's spacing in the loader; nothing else waits: no pause after
// a link, no polling grain on a load, none at all offline.
#include "search/JournalScan.h"

#include "search/AheadTest.h"
#include "search/CommentPages.h"
#include "search/JournalCalendar.h"
#include "search/JournalRules.h"
#include "search/LinkRules.h"
#include "search/RunSteps.h"
#include "search/Walk.h"

#include <QSet>

#include <optional>
#include <vector>

namespace velmorix {

namespace {

// The journal pace: the run waits on the load itself (one progress dot each 100 ms) and asks for a
// stop between any two links, loaded or not; the loader keeps the service's request spacing.
constexpr Pace kJournalPace{.hostWaitMs = 0, .loaderWaitMs = 100, .linkPauseMs = 0, .askStopEachLink = true};

// What the run searches of one post: its entry (title and text) and each of its comments, each a
// text of its own; on a page whose entry was not found, the page's whole text. Each with the
// verdict its reading thread made of it, when it was read ahead.
struct PostWords {
    bool bEntryFound = false;
    std::vector<Walk::Text> texts; // the entry first, then the comments
    QString strTitle;
    QString strDate;
};

// The comments of a page, with the page's verdicts on them.
void addComments(std::vector<Walk::Text> &texts, const HtmlDocument &page)
{
    const QStringList &comments = page.entry->eachComment;
    const PostNotes *notes = postNotes(page);
    const bool bTested = notes && notes->comments.size() == std::size_t(comments.size());
    for (qsizetype i = 0; i < comments.size(); ++i)
        texts.push_back({comments.at(i), {}, bTested ? notes->comments[std::size_t(i)] : Ahead::Open});
}

// gathered: every comment of the post read from its further pages, when any was loaded.
PostWords wordsOf(const HtmlDocument &page, const HtmlDocument *commentsPage,
                  const std::optional<QStringList> &gathered)
{
    PostWords w;
    const PostNotes *notes = postNotes(page);
    const Ahead entryAhead = notes ? notes->entry : Ahead::Open;
    if (!page.entry || !page.entry->found) {
        w.texts.push_back({page.body.innerText, {}, entryAhead});
        return w;
    }
    const HtmlEntry &entry = *page.entry;
    w.bEntryFound = true;
    w.strTitle = entry.title;
    w.strDate = entry.date.isEmpty() ? entry.dateTime : entry.date;
    w.texts.reserve(std::size_t(1 + (gathered ? gathered->size() : entry.eachComment.size())));
    w.texts.push_back({entry.text, entry.title, entryAhead});
    const bool bOwnComments =
        commentsPage && commentsPage->failure.isEmpty() && commentsPage->entry && commentsPage->entry->found;
    if (gathered) {
        for (const QString &strComment : *gathered)
            w.texts.push_back({strComment, {}, Ahead::Open});
    } else {
        addComments(w.texts, bOwnComments ? *commentsPage : page);
    }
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

// What the run loaded beside the month pages and the posts, for its summary.
struct ExtraLoads {
    int calendarPages = 0;
    int yearPages = 0;
    int calendarMonths = 0;
    int commentPages = 0;
    int expandedPages = 0;
    int threads = 0;
    int commentsRead = 0; // on the posts whose comments took more than their first page
};

// The summary's lines of what the run loaded beside the month pages and the posts; empty when nothing.
QString extraLoadsLines(const ExtraLoads &x)
{
    QString s;
    if (x.calendarPages + x.yearPages > 0)
        s += QStringLiteral("    the calendar: ") +
             (x.calendarPages > 0 ? QString::number(x.calendarPages) + QStringLiteral(" years page, ")
                                  : QString()) +
             QString::number(x.yearPages) + QStringLiteral(" year pages, ") +
             QString::number(x.calendarMonths) + QStringLiteral(" month pages with posts;\r\n");
    if (x.commentPages + x.expandedPages + x.threads > 0)
        s += QStringLiteral("    comments beyond the first page: ") + QString::number(x.commentPages) +
             QStringLiteral(" further pages, ") + QString::number(x.expandedPages) +
             QStringLiteral(" expanded pages, ") + QString::number(x.threads) +
             QStringLiteral(" threads, for ") + QString::number(x.commentsRead) +
             QStringLiteral(" comments;\r\n");
    return s;
}

// One post of the journal: loaded (its comments too, from the no-script address when the page
// offers one, and from its further comment pages, its expanded view and the threads of its collapsed
// comments), tested in its own words and, when it matches, reported with where it matched.
class PostSearch {
public:
    PostSearch(Walk &walk, ExtraLoads &extra) : m_walk(walk), m_extra(extra) {}

    // False when the user stopped the run.
    bool post(const JournalPost &post, const JournalPosts &journal)
    {
        const QString &strPost = post.address;
        const DocumentPtr postPage = m_walk.linkPage(strPost);
        if (!postPage)
            return false;
        // A failure's own words (an error page, a time-out) are no post's: counted, not searched.
        if (!postPage->failure.isEmpty()) {
            m_walk.countUnreadPost();
            return true;
        }
        // A post that redirects elsewhere is that site's page, not the journal's post.
        if (!journal.isPost(postPage->url)) {
            m_walk.host().Echo2(QStringLiteral("    it redirects to '") +
                                postPage->url.toString(QUrl::FullyEncoded) +
                                QStringLiteral("', not a post of this journal; not searched;\r\n"));
            return true;
        }
        m_walk.countScanned();
        DocumentPtr commentsPage;
        if (!commentsOf(*postPage, post, journal, commentsPage))
            return false;
        std::optional<QStringList> gathered;
        if (!everyComment(*postPage, commentsPage.get(), strPost, gathered))
            return false;
        PostWords words = wordsOf(*postPage, commentsPage.get(), gathered);
        if (!words.bEntryFound)
            m_walk.host().Echo2(
                QStringLiteral("    no entry found on this page; its whole text was searched;\r\n"));
        return m_walk.search(strPost, std::move(words.texts),
                             [&](qint64 found, const QString &strContext, const QList<bool> &matched) {
                                 m_walk.report().matchedPost(strPost, words.strTitle, words.strDate,
                                                             whereFound(words, matched), found, strContext);
                                 return true;
                             });
    }

private:
    // Comments that need scripts, from the address the page offers browsers without; false on a stop.
    bool commentsOf(const HtmlDocument &postPage, const JournalPost &post, const JournalPosts &journal,
                    DocumentPtr &commentsPage)
    {
        const QString &strPost = post.address;
        const HtmlEntry *entry = postPage.entry ? &*postPage.entry : nullptr;
        if (!entry || !entry->found || entry->noScriptCommentsUrl.isEmpty())
            return true;
        const QString strNoScript = entry->noScriptCommentsUrl.toString(QUrl::FullyEncoded);
        const std::optional<JournalPost> same = journal.post(entry->noScriptCommentsUrl);
        if (!same || same->key != post.key || strNoScript == strPost)
            return true;
        m_walk.host().Echo2(QStringLiteral("    its comments from the page's no-script address '") +
                            strNoScript + QStringLiteral("';\r\n"));
        commentsPage = m_walk.linkPage(strNoScript);
        return commentsPage != nullptr;
    }

    // The comments beyond the page read: its further pages, its expanded view, the threads of its
    // collapsed comments, each loaded once and each comment kept once (gathered stays empty when the
    // page showed them all). False on a stop.
    bool everyComment(const HtmlDocument &postPage, const HtmlDocument *commentsPage, const QString &strPost,
                      std::optional<QStringList> &gathered)
    {
        const bool bOwnComments = commentsPage && commentsPage->failure.isEmpty() && commentsPage->entry &&
                                  commentsPage->entry->found;
        const HtmlDocument &read = bOwnComments ? *commentsPage : postPage;
        if (!read.entry || !read.entry->found)
            return true;
        const PostNotes *notes = postNotes(read);
        if (notes ? !notes->mayAskMore : !CommentGather::mayAskMore(read.entry->commentList, read.links))
            return true;
        const QString strView = bOwnComments ? commentsPage->url.toString(QUrl::FullyEncoded) : QString();
        CommentGather gather(strPost, read.entry->commentList, read.links, strView);
        bool bMore = false;
        for (CommentGather::Request r = gather.next(); !r.strAddress.isEmpty(); r = gather.next()) {
            bMore = true;
            static const QString kWhat[] = {QStringLiteral("    its comments' further page '"),
                                            QStringLiteral("    its comments expanded at '"),
                                            QStringLiteral("    a collapsed comment's thread at '")};
            m_walk.host().Echo2(kWhat[int(r.kind)] + r.strAddress + QStringLiteral("';\r\n"));
            const DocumentPtr page = m_walk.linkPage(r.strAddress);
            if (!page)
                return false;
            if (page->failure.isEmpty() && page->entry)
                gather.read(page->entry->commentList);
        }
        m_extra.commentPages += gather.requests(CommentGather::Kind::Page);
        m_extra.expandedPages += gather.requests(CommentGather::Kind::Expanded);
        m_extra.threads += gather.requests(CommentGather::Kind::Thread);
        if (bMore) {
            m_extra.commentsRead += gather.commentCount();
            gathered = gather.texts();
        }
        return true;
    }

    Walk &m_walk;
    ExtraLoads &m_extra;
};

} // namespace

RunEnd JournalScan(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind)
{
    const bool bWhole = isWholeJournal(p.strYear);
    const JournalYears years = bWhole ? JournalYears{} : journalYears(p.strYear);
    const QString strFirstYear = years.years.isEmpty() ? p.strYear : years.years.first();
    Walk w(host, options, p, kind,
           bWhole ? calendarAddress(options.serviceAddress, p.strNick)
                  : yearAddress(options.serviceAddress, p.strNick, strFirstYear),
           kJournalPace, Matcher::Reading::Posts);
    w.loader().browser().FindEntry(true);
    w.loader().browser().RequestSpacing(options.requestSpacingMs);

    const bool bWalk = w.open(years.strProblem);
    // Offline, the posts read ahead are tested on their reading threads.
    if (bWalk) {
        auto ahead = std::make_shared<AheadTest>(kind, p.strSearchTo);
        w.loader().browser().NoteAhead([ahead](const HtmlDocument &page) { return ahead->notes(page); });
    }
    ExtraLoads extra;
    PostSearch search(w, extra);
    QSet<QString> searched; // the posts of this run, by postKey

    // One month page and its posts; false on a stop.
    // strNext: the month page the walk loads after this month's posts, when it knows it; offline it
    // is read ahead with them.
    const auto walkMonth = [&](const QString &strMonthAddress, const QString &strNext) {
        const DocumentPtr monthPage = w.monthPage(strMonthAddress); // ours while posts load
        if (!monthPage)
            return false;
        // A month the service has no page for holds no posts to miss.
        const bool bNoSuchMonth = monthPage->status == 404 || monthPage->status == 410;
        if (!monthPage->failure.isEmpty() && !bNoSuchMonth)
            w.countUnreadMonth();
        // The month page's final address names the journal; the one asked for when it cannot.
        const QUrl base = journalBase(monthPage->url)
                              .value_or(journalBase(QUrl(strMonthAddress)).value_or(QUrl(strMonthAddress)));
        const JournalPosts journal(base);
        // Each link's post, once; offline, the month's posts whose texts are not kept yet are then
        // read all at once, a parse a core, and the walk below reads texts in its order.
        std::vector<std::optional<JournalPost>> linkPosts;
        linkPosts.reserve(std::size_t(monthPage->links.size()));
        QList<QUrl> posts;
        QSet<QString> listed;
        for (const HtmlLink &link : monthPage->links) {
            // A month page links each post two or three times in a row ("#comments", "?mode=reply").
            const std::optional<JournalPost> *last = linkPosts.empty() ? nullptr : &linkPosts.back();
            if (last && *last && namesSamePost(link.href, (*last)->address)) {
                linkPosts.emplace_back(**last);
                continue;
            }
            const QUrl url(link.href, QUrl::StrictMode);
            const std::optional<JournalPost> &lp = linkPosts.emplace_back(journal.post(url));
            if (lp && !searched.contains(lp->key) && !listed.contains(lp->key)) {
                listed.insert(lp->key);
                // The link read once serves the read-ahead too when it is the post's plain address.
                posts.append(lp->address == link.href ? url : QUrl(lp->address));
            }
        }
        if (!strNext.isEmpty())
            posts.append(QUrl(strNext));
        w.loader().browser().PrepareOffline(posts);

        for (qsizetype i = 0; i < monthPage->links.size(); ++i) {
            const HtmlLink &link = monthPage->links.at(i);
            const QString strLine = w.nextLink();
            const std::optional<JournalPost> &post = linkPosts[std::size_t(i)];
            if (!post) {
                host.Echo2(strLine + link.href +
                           QStringLiteral("' -- skipped (not a post of this journal)\r\n"));
            } else if (searched.contains(post->key)) {
                host.Echo2(strLine + link.href + QStringLiteral("' -- skipped (already searched)\r\n"));
            } else {
                searched.insert(post->key);
                host.Echo2(strLine + post->address + QStringLiteral("'\r\n"));
                if (!search.post(*post, journal))
                    return false;
            }
            if (!w.loader().pause())
                return false;
        }
        return true;
    };
    // Every chosen month of a year, as typed; false on a stop.
    const auto walkEveryMonth = [&](const QString &strYear) {
        const QString strThisYear = yearAddress(options.serviceAddress, p.strNick, strYear);
        for (int m = *w.firstMonth(); m <= *w.lastMonth(); ++m) {
            if (!walkMonth(monthAddress(strThisYear, m),
                           m < *w.lastMonth() ? monthAddress(strThisYear, m + 1) : QString()))
                return false;
        }
        return true;
    };
    // The chosen months of a year that its calendar page says have posts; every chosen month when
    // the page is no calendar. False on a stop.
    const auto walkYearPage = [&](const QString &strYearPage, int year) {
        const DocumentPtr yearPage = w.monthPage(strYearPage);
        if (!yearPage)
            return false;
        ++extra.yearPages;
        const std::optional<QUrl> base = calendarJournalBase(yearPage->url);
        if (!yearPage->failure.isEmpty() || !base) {
            host.Echo2(QStringLiteral("    ") + QString::number(year) +
                       QStringLiteral(": the year's page is no calendar; each month is loaded;\r\n"));
            return walkEveryMonth(QString::number(year));
        }
        const QList<CalendarMonth> months = calendarMonths(yearPage->links, *base, year);
        host.Echo2(calendarMonthsLine(year, months, *w.firstMonth(), *w.lastMonth()));
        const QList<CalendarMonth> chosen = monthsWithin(months, *w.firstMonth(), *w.lastMonth());
        for (qsizetype i = 0; i < chosen.size(); ++i) {
            ++extra.calendarMonths;
            if (!walkMonth(chosen.at(i).strAddress,
                           i + 1 < chosen.size() ? chosen.at(i + 1).strAddress : QString()))
                return false;
        }
        return true;
    };

    if (bWalk && bWhole) {
        // The years page names the years with posts; each year's page its months.
        const QString strCalendar = calendarAddress(options.serviceAddress, p.strNick);
        const DocumentPtr calendarPage = w.monthPage(strCalendar);
        if (!calendarPage)
            return w.stop();
        ++extra.calendarPages;
        const std::optional<QUrl> base = calendarJournalBase(calendarPage->url);
        const bool bRead = calendarPage->failure.isEmpty() && base;
        if (!bRead)
            w.countUnreadMonth();
        const QList<int> calendarYearList = bRead ? calendarYears(calendarPage->links, *base) : QList<int>{};
        host.Echo2(calendarYearsLine(calendarYearList));
        for (const int year : calendarYearList) {
            if (!walkYearPage(base->toString(QUrl::FullyEncoded) + QString::number(year) + QLatin1Char('/'),
                              year))
                return w.stop();
        }
    } else if (bWalk && years.years.size() > 1) {
        for (const QString &strYear : years.years) {
            if (!walkYearPage(yearAddress(options.serviceAddress, p.strNick, strYear), strYear.toInt()))
                return w.stop();
        }
    } else if (bWalk) {
        for (const QString &strYear : years.years) {
            if (!walkEveryMonth(strYear))
                return w.stop();
        }
    }
    host.Echo2(extraLoadsLines(extra));
    return w.finish(options.openReport);
}

} // namespace velmorix
