// The loader thread's side of a Browser. Redirects are followed here, hop by hop, so each hop can
// be kept in the page cache and the hops counted as a browser counts them.
#include "loader/PageLoader.h"

#include "loader/LoadRules.h"
#include "page/PageParser.h"
#include "session/CookieLimits.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <algorithm>

namespace velmorix {

namespace {

// The languages a browser set up for this system would ask for.
QByteArray acceptLanguage()
{
    QString strName = QLocale::system().name();
    if (strName == QLatin1String("C"))
        strName = QStringLiteral("en");
    return strName.replace(QLatin1Char('_'), QLatin1Char('-')).toLatin1() + ",*";
}

} // namespace

LoadState::LoadState() : doc(std::make_shared<const HtmlDocument>()) {}

quint64 LoadState::begin()
{
    QMutexLocker lock(&mutex);
    isBusy.store(true, std::memory_order_release);
    return ++current;
}

DocumentPtr LoadState::end(DocumentPtr newDoc)
{
    QMutexLocker lock(&mutex);
    ++current;
    if (newDoc)
        std::swap(doc, newDoc);
    isBusy.store(false, std::memory_order_release);
    idle.wakeAll();
    return newDoc;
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
    route = HttpClient::proxyFor(url);
    strNotice.clear();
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
    client.abort();
    deadline.stop();
    retryTimer.stop();
    paceTimer.stop();
    active = false;
}

void PageLoader::setCookieJar(QNetworkCookieJar *jar)
{
    cookieJar.reset(jar);
}

void PageLoader::request(const QUrl &url)
{
    // Every hop is a request of its own: a redirect waits its turn too.
    if (spacingMs > 0 && lastRequest.isValid()) {
        const qint64 msLeft = spacingMs - lastRequest.elapsed();
        if (msLeft > 0) {
            paceTimer.start(int(msLeft));
            return;
        }
    }
    lastRequest.start();
    HttpFields fields{{QByteArrayLiteral("User-Agent"), strAgent.toUtf8()},
                      {QByteArrayLiteral("Accept-Language"), acceptLanguage()}};
    if (cookieJar) {
        // The jar's rules decide: domain and path, secure cookies only over https, expiry.
        const QByteArray cookies = cookieHeader(cookieJar->cookiesForUrl(pageKey(url)));
        if (!cookies.isEmpty())
            fields.append({QByteArrayLiteral("Cookie"), cookies});
    }
    client.get(
        pageKey(url), fields, kMaxPageBytes, [this](HttpAnswer answer) { endHop(std::move(answer)); }, route);
}

void PageLoader::endHop(HttpAnswer answer)
{
    if (answer.error) {
        finish(errorPage(requested, httpErrorText(answer.error)));
        return;
    }
    if (cookieJar) {
        // Every hop's cookies, a redirect's too, as a browser keeps them.
        QList<QNetworkCookie> cookies;
        for (const QByteArray &value : answer.head.values("Set-Cookie"))
            cookies += QNetworkCookie::parseCookies(value);
        if (!cookies.isEmpty())
            cookieJar->setCookiesFromUrl(cookies, current);
    }
    const int status = answer.head.status;
    const QByteArray contentType = answer.head.field("Content-Type");
    const QByteArray location = answer.head.field("Location");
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
        if (const QString strWhy = refusedRedirect(current, next); !strWhy.isEmpty()) {
            finish(errorPage(requested, strWhy));
            return;
        }
        // Followed as a browser follows it, but the run says so: the page came without TLS, and
        // without the session's secure cookies.
        if (current.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http") &&
            strNotice.isEmpty())
            strNotice = QStringLiteral("a redirect left https for plain http at %1")
                            .arg(next.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo));
        ++redirects;
        current = next;
        request(current);
        return;
    }
    if ((status == 429 || status == 503) && !retried) {
        if (const std::optional<int> seconds = retryAfterSeconds(answer.head.field("Retry-After"))) {
            // The server asked for a pause: wait it out here, still busy, and ask once more.
            retried = true;
            retryTimer.start(*seconds * 1000);
            return;
        }
    }
    // What is no page takes nothing from the cache: the copy there stays for offline reading.
    if (const QString strWhy = notAPageFailure(status); !strWhy.isEmpty()) {
        finish(errorPage(requested, strWhy));
        return;
    }
    cache.store(current, {status, contentType, {}, answer.body});
    HtmlDocument doc = parsePage(std::move(answer.body), contentType, current, options);
    doc.failure = httpStatusFailure(status);
    doc.status = status;
    doc.notice = strNotice;
    if (options.findEntry)
        cache.storeTexts(current, doc);
    finish(std::move(doc));
}

void PageLoader::onTimeOut()
{
    if (!active)
        return;
    client.abort();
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
        // Made here, so the client, its connections and the timers belong to this thread and end in it.
        PageLoader pageLoader(state);
        loader = &pageLoader;
        ready.release();
        exec();
        loader = nullptr;
    }
}

} // namespace velmorix
