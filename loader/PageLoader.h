// The loader thread's side of a Browser: one HTTP client that loads a page with its redirects,
// time-out, size limit and Retry-After, parses it and hands the document over.
#pragma once

#include "http/HttpClient.h"
#include "loader/Browser.h"
#include "loader/PageCache.h"
#include "page/PageParser.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class QNetworkCookieJar;

namespace velmorix {

// What the caller's thread and the loader thread share. Every Navigate and Quit starts a new
// generation; a load hands its document over only while its generation is the current one.
class LoadState {
public:
    LoadState();
    // A new load begins: Busy until the document of the returned generation is published.
    quint64 begin();
    // Ends whatever load runs; doc, when given, becomes the document, and the one it replaces is
    // given back, for the caller to free where it likes.
    DocumentPtr end(DocumentPtr doc = nullptr);
    bool isCurrent(quint64 generation) const;
    // Hands over the document of a load; ignored when a later Navigate or Quit came first.
    void publish(quint64 generation, HtmlDocument doc);
    bool busy() const { return isBusy.load(std::memory_order_acquire); }
    // Up to msec for the load to end; false while it goes on.
    bool waitUntilIdle(int msec) const;
    DocumentPtr document() const;

private:
    mutable QMutex mutex;
    mutable QWaitCondition idle;
    quint64 current = 0;
    DocumentPtr doc;
    std::atomic<bool> isBusy{false};
};

// Lives on the loader thread; every member is called there.
class PageLoader : public QObject {
public:
    explicit PageLoader(LoadState &loadState);
    ~PageLoader() override;

    // Settings are read by the caller's thread and passed in.
    // msSpacing: the least time from the start of one request to the start of the next (0: none).
    void start(quint64 generation, const QUrl &url, const QString &strUserAgent, int msTimeout,
               ParseOptions parseOptions, int msSpacing);
    void abort();
    // The loader takes the jar (made on this thread): every request carries the cookies it gives
    // for that address, and every Set-Cookie of an answer goes back into it.
    void setCookieJar(QNetworkCookieJar *jar);

private:
    void request(const QUrl &url);
    void endHop(HttpAnswer answer);
    void onTimeOut();
    void finish(HtmlDocument doc);

    LoadState &state;
    HttpClient client;
    PageCache cache;
    std::unique_ptr<QNetworkCookieJar> cookieJar;
    QTimer deadline;
    QTimer retryTimer;
    QTimer paceTimer;
    QElapsedTimer lastRequest; // the start of the last request, over all loads

    bool active = false;
    quint64 generation = 0;
    QUrl requested;
    QUrl current;
    QNetworkProxy route; // the first request's way to its server, kept by every hop
    QString strNotice;   // for the log, once the page is in
    int redirects = 0;
    bool retried = false;
    int timeoutMs = 0;
    ParseOptions options;
    int spacingMs = 0;
    QString strAgent;
};

// The loader thread: runs a PageLoader in its own event loop until quit.
class LoaderThread : public QThread {
public:
    explicit LoaderThread(LoadState &loadState) : state(loadState) {}
    ~LoaderThread() override;
    // Starts the thread and gives its loader once it is ready.
    PageLoader *startLoader();

protected:
    void run() override;

private:
    LoadState &state;
    QSemaphore ready;
    PageLoader *loader = nullptr;
};

} // namespace velmorix
