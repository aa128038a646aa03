// The journal-aware run. The month pages are loaded and logged as in the every-link walks; of their
// links only the journal's posts are loaded, once per run, with their queries and fragments
// dropped. Requests keep the service's spacing in the loader; nothing else waits: no pause after
// a link, no polling grain on a load, none at all offline.
#include "search/JournalScan.h"

#include "loader/Browser.h"
#include "report/ReportWriter.h"
#include "search/JournalRules.h"
#include "search/LinkRules.h"
#include "search/Matcher.h"
#include "search/RunSteps.h"

#include <QSet>

#include <optional>

namespace velmorix {

namespace {

constexpr int kDotMsec = 100; // one progress dot for each 100 ms a page is loading

// The browser this run drives: the run waits on the load itself, and sees a stop within one dot.
class PostLoader {
public:
    PostLoader(RunHost &host, const RunOptions &options) : m_host(host)
    {
        m_browser.Visible(false);
        m_browser.Silent(true);
        m_browser.FindEntry(true);
        m_browser.RequestSpacing(options.requestSpacingMs);
    }
    Browser &browser() { return m_browser; }

    // False when the user stopped the run while the page loaded.
    bool load(const QString &strAddress)
    {
        m_browser.Navigate(strAddress);
        while (m_browser.Busy()) {
            m_host.Echo2(QStringLiteral("."));
            m_host.Wait(0);
            m_browser.WaitUntilIdle(kDotMsec);
            if (m_host.bCancel())
                return false;
        }
        return true;
    }
    // The page, after its failure and cut lines and, once a run, the news that the service ended
    // the session.
    DocumentPtr page()
    {
        const DocumentPtr doc = m_browser.Document();
        echoSessionEnd(m_host, m_browser, m_bExpiredTold);
        echoPageProblems(m_host, *doc);
        return doc;
    }
    // The window's events once between two links, so a stop is seen on every link, loaded or not.
    bool goOn()
    {
        m_host.Wait(0);
        return !m_host.bCancel();
    }
    RunEnd stop() { return stopRun(m_host, m_browser); }

private:
    RunHost &m_host;
    Browser m_browser;
    bool m_bExpiredTold = false;
};

// What the run searches of one post: its title and text (the entry), its comments, and the whole
// of the two; on a page whose entry was not found, the page's whole text.
struct PostWords {
    bool bEntryFound = false;
    QString strEntry;
    QString strComments;
    QString strWhole;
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
        w.strWhole = page.body.innerText;
        return w;
    }
    const HtmlEntry &entry = *page.entry;
    w.bEntryFound = true;
    w.strTitle = entry.title;
    w.strDate = entry.date.isEmpty() ? entry.dateTime : entry.date;
    w.strEntry = joined(entry.title, entry.text);
    const bool bOwnComments =
        commentsPage && commentsPage->failure.isEmpty() && commentsPage->entry && commentsPage->entry->found;
    w.strComments = bOwnComments ? commentsPage->entry->comments : entry.comments;
    w.strWhole = joined(w.strEntry, w.strComments);
    return w;
}

// One post of the journal: loaded (its comments too, from the no-script address when the page
// offers one), tested in its own words and, when it matches, reported with where it matched.
class PostSearch {
public:
    PostSearch(RunHost &host, PostLoader &loader, const Matcher &matcher, ReportWriter &report, RunKind kind,
               const QString &strSearchTo)
        : m_host(host), m_loader(loader), m_matcher(matcher), m_report(report), m_kind(kind),
          m_strSearchTo(strSearchTo)
    {
    }

    // False when the user stopped the run; found counts the matches of the run.
    bool post(const QString &strPost, const QUrl &base, qint64 &found)
    {
        if (!m_loader.load(strPost))
            return false;
        m_host.Echo2(QStringLiteral("Ok \r\n"));
        const DocumentPtr postPage = m_loader.page();
        DocumentPtr commentsPage;
        if (!commentsOf(*postPage, strPost, base, commentsPage))
            return false;
        const PostWords words = wordsOf(*postPage, commentsPage.get());
        if (!words.bEntryFound)
            m_host.Echo2(QStringLiteral("    no entry found on this page; its whole text was searched;\r\n"));

        const QString strText = m_matcher.pageText(words.strWhole);
        MatchBudget testBudget = matchBudget(m_host);
        const Matcher::Test result = m_matcher.test(strText, testBudget);
        if (testBudget.stopped())
            return false;
        if (result.verdict == Matcher::Verdict::GaveUp)
            m_host.Echo2(QStringLiteral("    the expression gave up on this page (") + result.strReason +
                         QStringLiteral("); counted as no match;\r\n"));
        m_host.Echo2(QStringLiteral("... scanned;\r\n"));
        if (result.verdict != Matcher::Verdict::Match)
            return true;
        const FoundIn where = words.bEntryFound ? whereFound(words) : FoundIn::Page;
        m_host.Echo2(foundLines(m_kind, strPost, m_strSearchTo, ++found));
        MatchBudget contextBudget = matchBudget(m_host);
        m_report.matchedPost(strPost, words.strTitle, words.strDate, where, found,
                             m_matcher.context(strText, contextBudget));
        return !contextBudget.stopped();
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
        m_host.Echo2(QStringLiteral("    its comments from the page's no-script address '") + strNoScript +
                     QStringLiteral("';\r\n"));
        if (!m_loader.load(strNoScript))
            return false;
        m_host.Echo2(QStringLiteral("Ok \r\n"));
        commentsPage = m_loader.page();
        return true;
    }

    FoundIn whereFound(const PostWords &words)
    {
        const auto holds = [&](const QString &strPart) {
            MatchBudget partBudget = matchBudget(m_host);
            return m_matcher.test(m_matcher.pageText(strPart), partBudget).verdict == Matcher::Verdict::Match;
        };
        const bool bInEntry = holds(words.strEntry);
        const bool bInComments = holds(words.strComments);
        // A match only across the two (a pattern over the seam) is in both.
        if (bInEntry == bInComments)
            return FoundIn::EntryAndComments;
        return bInEntry ? FoundIn::Entry : FoundIn::Comments;
    }

    RunHost &m_host;
    PostLoader &m_loader;
    const Matcher &m_matcher;
    ReportWriter &m_report;
    const RunKind m_kind;
    const QString m_strSearchTo;
};

} // namespace

RunEnd JournalScan(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind)
{
    const JournalYears years = journalYears(p.strYear);
    const QString strFirstYear = years.years.isEmpty() ? p.strYear : years.years.first();
    const QString strYearAddress = yearAddress(options.serviceAddress, p.strNick, strFirstYear);
    echoParameters(host, p, strYearAddress);
    echoSession(host, options.serviceAddress);

    PostLoader loader(host, options);
    ReportWriter report(kind, p, strYearAddress, [&host](const QString &s) { host.Echo2(s); });
    report.begin();

    const std::optional<int> firstMonth = monthNumber(host, QStringLiteral("from month: "), p.strFromMonth);
    const std::optional<int> lastMonth =
        firstMonth ? monthNumber(host, QStringLiteral("to month: "), p.strToMonth) : std::nullopt;
    const std::unique_ptr<Matcher> matcher = Matcher::make(kind, p.strSearchTo);
    bool bWalk = firstMonth && lastMonth;
    if (bWalk && !years.strProblem.isEmpty()) {
        host.Echo2(years.strProblem + QStringLiteral("; no month is searched;\r\n"));
        bWalk = false;
    }
    if (bWalk && !matcher->isValid()) {
        host.Echo2(QStringLiteral("bad regular expression ") + quoted(p.strSearchTo) + QStringLiteral(": ") +
                   matcher->errorString() + QStringLiteral("\r\n"));
        bWalk = false;
    }

    PostSearch search(host, loader, *matcher, report, kind, p.strSearchTo);
    QSet<QString> searched; // the posts of this run, by postKey
    qint64 linkNumber = 0, found = 0, scanned = 0;
    for (const QString &strYear : bWalk ? years.years : QStringList()) {
        const QString strThisYear = yearAddress(options.serviceAddress, p.strNick, strYear);
        for (int m = firstMonth.value_or(1); m <= lastMonth.value_or(0); ++m) {
            const QString strMonthAddress = monthAddress(strThisYear, m);
            host.Echo2(QStringLiteral("Loading page ... ") + quoted(strMonthAddress) +
                       QStringLiteral(";\r\n"));
            if (!loader.load(strMonthAddress))
                return loader.stop();
            host.Echo2(QStringLiteral("Page loaded, parsing...\r\n"));
            const DocumentPtr monthPage = loader.page(); // ours while the browser loads its posts
            // The month page's final address names the journal; the one asked for when it cannot.
            const QUrl base =
                journalBase(monthPage->url)
                    .value_or(journalBase(QUrl(strMonthAddress)).value_or(QUrl(strMonthAddress)));

            for (const HtmlLink &link : monthPage->links) {
                const QString strLine =
                    QStringLiteral("link(") + QString::number(++linkNumber) + QStringLiteral("): '");
                const std::optional<QString> post = postAddress(link.href, base);
                if (!post) {
                    host.Echo2(strLine + link.href +
                               QStringLiteral("' -- skipped (not a post of this journal)\r\n"));
                } else if (searched.contains(postKey(*post))) {
                    host.Echo2(strLine + link.href + QStringLiteral("' -- skipped (already searched)\r\n"));
                } else {
                    searched.insert(postKey(*post));
                    ++scanned;
                    host.Echo2(strLine + *post + QStringLiteral("'\r\n"));
                    if (!search.post(*post, base, found))
                        return loader.stop();
                }
                if (!loader.goOn())
                    return loader.stop();
            }
        }
    }

    return finishRun(host, loader.browser(), report, found, scanned, options.openReport);
}

} // namespace velmorix
