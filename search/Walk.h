// The walk both runs share: the opening, the month page, and one text tested, logged and
// reported. A road decides only which links it follows, what text it tests and how it waits.
#pragma once

#include "core/RunParameters.h"
#include "loader/Browser.h"
#include "report/ReportWriter.h"
#include "search/AheadTest.h"
#include "search/GiveUpBudget.h"
#include "search/Matcher.h"
#include "search/RunHost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmorix {

// How a road waits on its browser.
struct Pace {
    int hostWaitMs = 0;           // the window's events handled, then this sleep, per progress dot
    int loaderWaitMs = 0;         // or the loader itself waited on this long per dot (0: not at all)
    int linkPauseMs = 0;          // the pause after each link, loaded or skipped
    bool askStopEachLink = false; // after the pause the stop is asked even when a dot has just asked
};

// The browser a run drives, with the run's stop checks: while a page loads (one dot a wait), and
// after each link, so a stop takes effect within one link in every mode.
class WalkBrowser {
public:
    WalkBrowser(RunHost &host, Pace pace);
    Browser &browser() { return m_browser; }

    // False when the user stopped the run while the page loaded.
    bool load(const QString &strAddress);
    // The page, after its failure and cut lines and, once a run, the news that the service ended
    // the session (the rest of the run reads as a visitor).
    DocumentPtr page();
    // The pause after a link. False when the user stopped the run.
    bool pause();
    RunEnd stop();

private:
    RunHost &m_host;
    Pace m_pace;
    Browser m_browser;
    bool m_polled = false;
    bool m_bExpiredTold = false;
};

class Walk {
public:
    // Logs the parameter and session lines and readies the browser; nothing is loaded yet.
    Walk(RunHost &host, const RunOptions &options, const RunParameters &p, RunKind kind,
         const QString &strYearAddress, Pace pace, Matcher::Reading reading = Matcher::Reading::Pages);

    RunHost &host() { return m_host; }
    WalkBrowser &loader() { return m_loader; }
    const Matcher &matcher() const { return *m_matcher; }

    // The report's head, the month fields and the search text checked: false (after the line that
    // says why) when no month is searched. strProblem: the road's own reason not to walk, if any.
    bool open(const QString &strProblem = {});
    std::optional<int> firstMonth() const { return m_firstMonth; }
    std::optional<int> lastMonth() const { return m_lastMonth; }

    // The month page loaded and logged; null when the user stopped the run.
    DocumentPtr monthPage(const QString &strMonthAddress);
    // A link's page loaded, "Ok" logged, then as page(); null when the user stopped the run.
    DocumentPtr linkPage(const QString &strAddress);
    // "link(N): '" for the next link of the run.
    QString nextLink();
    // One more link searched.
    void countScanned() { ++m_scanned; }
    // A post, or a month page with the posts it lists, that could not be read and so was not searched.
    void countUnreadPost() { ++m_unreadPosts; }
    void countUnreadMonth() { ++m_unreadMonths; }

    // The report entry of the found-th match from its context and which texts matched; false when
    // the user stopped the run.
    using Entry = std::function<bool(qint64 found, const QString &strContext, const QList<bool> &matched)>;
    // The texts of one link (innerText each, as the matcher reads it) tested each on a budget of its
    // own, so no match spans two; the log lines and, when any matched, the found lines and the entry
    // with the context of those that matched. False when the user stopped the run. The texts are
    // the search's own: a text no one else holds is made into the matcher's reading in place.
    bool search(const QString &strHref, QStringList texts, const Entry &entry);
    // One text of a link, with the verdict its reading thread made (Open: none). An entry's title,
    // given apart, is joined to its text (entryText) only when the walk reads them.
    struct Text {
        QString strText;
        QString strTitle;
        Ahead ahead = Ahead::Open;
        QString take() { return strTitle.isEmpty() ? std::move(strText) : entryText(strTitle, strText); }
    };
    // The same for texts that may have been tested ahead: those are not tested again (and stay
    // unjoined unless they matched).
    bool search(const QString &strHref, std::vector<Text> texts, const Entry &entry);

    ReportWriter &report() { return m_report; }
    RunEnd finish(bool bOpenReport);
    RunEnd stop() { return m_loader.stop(); }

private:
    RunHost &m_host;
    RunKind m_kind;
    Matcher::Reading m_reading;
    RunParameters m_params;
    WalkBrowser m_loader;
    ReportWriter m_report;
    std::unique_ptr<Matcher> m_matcher;
    std::optional<int> m_firstMonth, m_lastMonth;
    qint64 m_linkNumber = 0, m_found = 0, m_scanned = 0;
    qint64 m_unreadPosts = 0, m_unreadMonths = 0;
    std::optional<GiveUpBudget> m_giveUps; // the journal road's, for its expression
};

} // namespace velmorix
