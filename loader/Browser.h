// The page loader: loads one page at a time off the caller's thread, so a page keeps loading
// while the run sleeps between two polls of Busy.
#pragma once

#include "page/HtmlDocument.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace velmorix {

class BrowserPrivate;

class Browser {
public:
    Browser();
    // Dropping a visible browser that was not quit hands its address to the desktop's browser.
    ~Browser();
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;

    void Visible(bool bVisible);
    bool Visible() const;
    void Silent(bool bSilent);
    bool Silent() const;
    // True while the stored setting GlobalUserOffline is 1; pages then come from the page cache only.
    bool Offline() const;
    void Navigate(const QString &strUrl);
    // True from Navigate until that load has ended (also after a failure or the load time-out).
    bool Busy() const;
    // Waits up to msec for the running load to end, returning at once when it does; false while the
    // load goes on. The caller's events wait meanwhile.
    bool WaitUntilIdle(int msec) const;
    // Later loads also find the post a journal page shows (HtmlDocument::entry).
    void FindEntry(bool bFind);
    // Offline, with entries found: the kept texts of these cached pages are read ahead on threads
    // (made first where they are missing, one parse a core), so that the loads of them that follow
    // take them. Online it does nothing.
    void PrepareOffline(const QList<QUrl> &addresses);
    // The pages PrepareOffline reads ahead get note's notes, made on their reading threads.
    void NoteAhead(std::function<std::shared_ptr<const PageNotes>(const HtmlDocument &page)> note);
    // Later requests start at least msec after the start of the one before (redirects included).
    void RequestSpacing(int msec);
    // The page loaded last; an empty document before the first load.
    DocumentPtr Document() const;
    // Aborts a load at once and closes the browser.
    void Quit();
    // True once the service has expired a session this browser was logged in with.
    bool SessionExpired() const;

private:
    std::unique_ptr<BrowserPrivate> d;
};

} // namespace velmorix
