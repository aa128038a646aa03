// The loader thread's side of a Browser. Redirects are followed here, hop by hop, so each hop can
// be kept in the page cache and the hops counted as a browser counts them.
#include "browser/PageLoader.h"

#include "browser/LoadRules.h"
#include "page/PageParser.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace velmorix {

namespace {

// Failures of the connection itself, as against an answer of the server (whatever its status).
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError) ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

LoadState::LoadState() : doc(std::make_shared<const HtmlDocument>()) {}

quint64 LoadState::begin()
{
    QMutexLocker lock(&mutex);
    isBusy.store(true, std::memory_order_release);
    return ++current;
}

void LoadState::end(DocumentPtr newDoc)
{
    QMutexLocker lock(&mutex);
    ++current;
    if (newDoc)
        doc = std::move(newDoc);
    isBusy.store(false, std::memory_order_release);
    idle.wakeAll();
}

bool LoadState::isCurrent(quint64 generation) const
{
    QMutexLocker lock(&mutex);
    return generation == current;
}

void LoadState::publish(quint64 generation, HtmlDocument newDoc)
{
    auto ready = std::make_shared<const HtmlDocument>(std::move(newDoc));
    QMutexLocker lock(&mutex);
    if (generation != current)
        return;
    doc = std::move(ready);
    isBusy.store(false, std::memory_order_release);
    idle.wakeAll();
}

bool LoadState::waitUntilIdle(int msec) const
{
    QMutexLocker lock(&mutex);
    QDeadlineTimer deadline(std::max(msec, 0), Qt::PreciseTimer);
    while (isBusy.load(std::memory_order_acquire)) {
        if (!idle.wait(&mutex, deadline))
            break;
    }
    return !isBusy.load(std::memory_order_acquire);
}

DocumentPtr LoadState::document() const
{
    QMutexLocker lock(&mutex);
    return doc;
}

PageLoader::PageLoader(LoadState &loadState) : state(loadState)
{
    // Redirects are followed by hand (see request()), and the page cache is filled by hand too.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    retryTimer.setSingleShot(true);
    retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, &PageLoader::onTimeOut);
    connect(&retryTimer, &QTimer::timeout, this, [this] { request(current); });
    paceTimer.setSingleShot(true);
    paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&paceTimer, &QTimer::timeout, this, [this] { request(current); });
}

PageLoader::~PageLoader()
{
    abort();
}

void PageLoader::start(quint64 newGeneration, const QUrl &url, const QString &strUserAgent, int msTimeout,
                       ParseOptions parseOptions, int msSpacing)
{
    abort();
    // A later Navigate or a Quit is already on its way: this load is not wanted any more.
    if (!state.isCurrent(newGeneration))
        return;
    active = true;
    generation = newGeneration;
    requested = url;
    current = url;
    redirects = 0;
    retried = false;
    timeoutMs = msTimeout;
    options = parseOptions;
    spacingMs = msSpacing;
    strAgent = strUserAgent;
    deadline.start(timeoutMs);
    request(url);
}

void PageLoader::abort()
{
    dropReply();
    deadline.stop();
    retryTimer.stop();
    paceTimer.stop();
    active = false;
    body.clear();
}

void PageLoader::dropReply()
{
    if (!reply)
        return;
    QNetworkReply *old = reply;
    reply = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void PageLoader::request(const QUrl &url)
{
    body.clear();
    // Every hop is a request of its own: a redirect waits its turn too.
    if (spacingMs > 0 && lastRequest.isValid()) {
        const qint64 msLeft = spacingMs - lastRequest.elapsed();
        if (msLeft > 0) {
            paceTimer.start(int(msLeft));
            return;
        }
    }
    lastRequest.start();
    QNetworkRequest req(pageKey(url));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setHeader(QNetworkRequest::UserAgentHeader, strAgent);
    // Accept-Encoding is left to the manager: it then offers gzip and decodes the answer itself.
    reply = manager.get(req);
    connect(reply, &QNetworkReply::readyRead, this, &PageLoader::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, [this] { endHop(false); });
}

void PageLoader::onReadyRead()
{
    body += reply->read(kMaxPageBytes - body.size());
    if (body.size() >= kMaxPageBytes && (reply->bytesAvailable() > 0 || !reply->isFinished()))
        endHop(true);
}

void PageLoader::endHop(bool bCapped)
{
    QNetworkReply *answer = reply;
    reply = nullptr;
    answer->disconnect(this);
    if (!bCapped)
        body += answer->read(kMaxPageBytes - body.size());
    const QVariant statusAttribute = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();
    const QNetworkReply::NetworkError error = answer->error();
    const QString strError = answer->errorString();
    const QByteArray contentType = answer->rawHeader("Content-Type");
    const QByteArray location = answer->rawHeader("Location");
    const QByteArray retryAfter = answer->rawHeader("Retry-After");
    // The rest of an oversized page is dropped with its connection.
    if (bCapped)
        answer->abort();
    answer->deleteLater();

    if (!statusAttribute.isValid() || (!bCapped && isTransportFailure(error))) {
        finish(errorPage(requested, strError));
        return;
    }
    if (isRedirectStatus(status) && !location.isEmpty()) {
        cache.store(current, {status, {}, location, {}});
        const QUrl next = redirectTarget(current, location);
        if (redirects == kMaxRedirects) {
            finish(errorPage(requested, tooManyRedirectsText()));
            return;
        }
        if (!isWebAddress(next)) {
            finish(errorPage(requested, QStringLiteral("redirected to an address that is not loaded: %1")
                                            .arg(next.toDisplayString())));
            return;
        }
        ++redirects;
        current = next;
        request(current);
        return;
    }
    if ((status == 429 || status == 503) && !retried) {
        if (const std::optional<int> seconds = retryAfterSeconds(retryAfter)) {
            // The server asked for a pause: wait it out here, still busy, and ask once more.
            retried = true;
            body.clear();
            retryTimer.start(*seconds * 1000);
            return;
        }
    }
    cache.store(current, {status, contentType, {}, body});
    HtmlDocument doc = parsePage(body, contentType, current, options);
    body.clear();
    finish(std::move(doc));
}

void PageLoader::onTimeOut()
{
    if (!active)
        return;
    dropReply();
    retryTimer.stop();
    paceTimer.stop();
    finish(errorPage(requested, timeOutText(timeoutMs)));
}

void PageLoader::finish(HtmlDocument doc)
{
    deadline.stop();
    retryTimer.stop();
    paceTimer.stop();
    active = false;
    body.clear();
    state.publish(generation, std::move(doc));
}

LoaderThread::~LoaderThread()
{
    quit();
    wait();
}

PageLoader *LoaderThread::startLoader()
{
    start();
    ready.acquire();
    return loader;
}

void LoaderThread::run()
{
    {
        // Made here, so the manager, its replies and the timers belong to this thread and end in it.
        PageLoader pageLoader(state);
        loader = &pageLoader;
        ready.release();
        exec();
        loader = nullptr;
    }
}

} // namespace velmorix
