// The page loader the runs and the help command drive. The caller's thread only sets flags, starts
// loads and polls Busy; the loading itself happens on the browser's own thread (PageLoader), so a
// page keeps loading while the caller sleeps and even when the caller never runs an event loop.
#include "loader/Browser.h"

#include "core/Desktop.h"
#include "core/Environment.h"
#include "http/SystemProxies.h"
#include "loader/Disposal.h"
#include "loader/LoadRules.h"
#include "loader/PageCache.h"
#include "loader/PageLoader.h"
#include "page/PageParser.h"
#include "session/SessionJar.h"
#include "settings/Registry.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace velmorix {

class BrowserPrivate {
public:
    bool visible = false;
    bool silent = false;
    bool offline = false;
    bool quit = false;
    bool navigated = false;
    bool findEntry = false;
    int spacingMs = 0;
    QString strLastAddress;
    ReadAhead::Note note;

    LoadState state;
    // Started with the first online load: a browser that only hands its page to the desktop, or
    // reads the cache, needs no thread.
    std::unique_ptr<LoaderThread> thread;
    PageLoader *loader = nullptr;
    // The offline walk's pages it is done with, freed off its thread.
    std::unique_ptr<Disposal> disposal;
    std::unique_ptr<PageCache> offlineCache;
    // The stored sessions, read with the first online load; null when there are none.
    std::shared_ptr<RunSessions> sessions;

    // Ends a running load; doc, when given, becomes the document.
    void stopLoad(DocumentPtr doc)
    {
        state.end(std::move(doc));
        if (loader)
            QMetaObject::invokeMethod(
                loader, [target = loader] { target->abort(); }, Qt::QueuedConnection);
    }

    void ensureLoader()
    {
        if (loader)
            return;
        useSystemProxies();
        thread = std::make_unique<LoaderThread>(state);
        loader = thread->startLoader();
        QList<StoredSession> stored = SessionStore::readAll();
        if (stored.isEmpty())
            return;
        sessions = std::make_shared<RunSessions>(std::move(stored));
        // The jar is made on the loader's thread, where its manager lives.
        QMetaObject::invokeMethod(
            loader, [target = loader, shared = sessions] { target->setCookieJar(new SessionJar(shared)); },
            Qt::QueuedConnection);
    }

    bool handsAddressToDesktop() const
    {
        if (!visible || quit || !navigated)
            return false;
        const QUrl url(strLastAddress);
        return isWebAddress(url) || (url.isValid() && url.scheme() == QLatin1String("file"));
    }
};

namespace {

DocumentPtr emptyDocument(const QUrl &url)
{
    auto doc = std::make_shared<HtmlDocument>();
    doc->url = url;
    return doc;
}

} // namespace

Browser::Browser() : d(std::make_unique<BrowserPrivate>())
{
    d->offline = Registry::RegRead(kOfflinePath).toString().trimmed() == QLatin1String("1");
}

Browser::~Browser()
{
    if (d->handsAddressToDesktop())
        desktop().openUrl(QUrl(d->strLastAddress));
    // The thread's end aborts a running load and frees its reply there.
    d->state.end();
    d->thread.reset();
    if (d->sessions)
        d->sessions->keepChanges();
}

void Browser::Visible(bool bVisible)
{
    d->visible = bVisible;
}

bool Browser::Visible() const
{
    return d->visible;
}

void Browser::Silent(bool bSilent)
{
    d->silent = bSilent;
}

bool Browser::Silent() const
{
    return d->silent;
}

bool Browser::Offline() const
{
    return d->offline;
}

void Browser::Navigate(const QString &strUrl)
{
    if (d->quit)
        return;
    const QString strAddress = strUrl.trimmed();
    const QUrl url(strAddress);
    d->navigated = true;
    d->strLastAddress = strAddress;

    // A visible browser's page is the desktop browser's to show; other schemes are never loaded.
    if (d->visible || !isWebAddress(url)) {
        d->stopLoad(emptyDocument(url));
        return;
    }
    if (d->offline) {
        d->stopLoad(nullptr);
        if (!d->offlineCache)
            d->offlineCache = std::make_unique<PageCache>();
        if (!d->disposal)
            d->disposal = std::make_unique<Disposal>();
        d->disposal->discard(d->state.end(d->offlineCache->loadOffline(url, ParseOptions{d->findEntry})));
        return;
    }
    if (!QCoreApplication::instance()) {
        qWarning("velmorix: a Browser needs a QCoreApplication to load pages");
        d->stopLoad(std::make_shared<const HtmlDocument>(
            errorPage(url, QStringLiteral("the program cannot load pages yet"))));
        return;
    }
    const quint64 generation = d->state.begin();
    d->ensureLoader();
    QMetaObject::invokeMethod(
        d->loader,
        [target = d->loader, generation, url, strAgent = userAgent(), timeoutMs = loadTimeoutMs(),
         options = ParseOptions{d->findEntry}, spacingMs = d->spacingMs] {
            target->start(generation, url, strAgent, timeoutMs, options, spacingMs);
        },
        Qt::QueuedConnection);
}

bool Browser::Busy() const
{
    return d->state.busy();
}

bool Browser::WaitUntilIdle(int msec) const
{
    return d->state.waitUntilIdle(msec);
}

void Browser::FindEntry(bool bFind)
{
    d->findEntry = bFind;
}

void Browser::PrepareOffline(const QList<QUrl> &addresses)
{
    if (!d->offline || !d->findEntry || d->quit || addresses.isEmpty())
        return;
    if (!d->offlineCache)
        d->offlineCache = std::make_unique<PageCache>();
    QList<QUrl> urls;
    urls.reserve(addresses.size());
    for (const QUrl &url : addresses) {
        if (isWebAddress(url))
            urls.append(url);
    }
    d->offlineCache->prepareTexts(urls, std::max(1, QThread::idealThreadCount()), d->note);
}

void Browser::NoteAhead(std::function<std::shared_ptr<const PageNotes>(const HtmlDocument &page)> note)
{
    d->note = std::move(note);
}

void Browser::RequestSpacing(int msec)
{
    d->spacingMs = std::max(msec, 0);
}

DocumentPtr Browser::Document() const
{
    return d->state.document();
}

bool Browser::SessionExpired() const
{
    return d->sessions && d->sessions->expired();
}

void Browser::Quit()
{
    if (d->quit)
        return;
    d->quit = true;
    d->stopLoad(nullptr);
}

} // namespace velmorix
