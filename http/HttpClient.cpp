// The loader's HTTP/1.1 client on QTcpSocket and QSslSocket.
#include "http/HttpClient.h"

#include "http/ContentDecoder.h"

#include <QMetaObject>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

namespace velmorix {

namespace {

// What Qt may read ahead from one socket before the client takes it.
constexpr qint64 kSocketReadBuffer = 256 * 1024;
// Idle connections kept, and for how long: servers close theirs after a few seconds to a minute.
constexpr std::size_t kMaxIdle = 4;
constexpr qint64 kIdleMs = 30000;

bool isSecure(const QUrl &url)
{
    return url.scheme() == QLatin1String("https");
}

// A plain http request through an HTTP proxy goes to the proxy itself, the address whole.
bool viaHttpProxy(const QUrl &url, const QNetworkProxy &proxy)
{
    return !isSecure(url) &&
           (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy);
}

QString originKey(const QUrl &url, const QNetworkProxy &proxy)
{
    QString key = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':') +
                  QString::number(url.port(isSecure(url) ? 443 : 80));
    if (proxy.type() != QNetworkProxy::NoProxy)
        key += QStringLiteral(" via ") + QString::number(int(proxy.type())) + QLatin1Char(' ') +
               proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
    return key;
}

QByteArray requestBytes(const QUrl &url, const HttpFields &fields, const QNetworkProxy &proxy)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != (isSecure(url) ? 443 : 80))
        host += ':' + QByteArray::number(url.port());
    QByteArray proxyFields;
    if (viaHttpProxy(url, proxy)) {
        target = url.scheme().toLatin1() + "://" + host + target;
        if (!proxy.user().isEmpty())
            proxyFields = "Proxy-Authorization: Basic " +
                          (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64() + "\r\n";
    }

    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + proxyFields;
    for (const auto &field : fields) {
        // A line break in a field would start a field of its own.
        if (field.first.isEmpty() || field.first.contains('\r') || field.first.contains('\n') ||
            field.second.contains('\r') || field.second.contains('\n'))
            continue;
        request += field.first + ": " + field.second + "\r\n";
    }
    return request + "Accept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n\r\n";
}

QString socketFailure(QAbstractSocket *socket)
{
    switch (socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QStringLiteral("connection refused by the proxy");
    case QAbstractSocket::ProxyNotFoundError:
        return QStringLiteral("proxy not found");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("host not found");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the connection was closed before the answer was complete");
    case QAbstractSocket::SslHandshakeFailedError: {
        const auto *tls = qobject_cast<QSslSocket *>(socket);
        const QList<QSslError> errors = tls ? tls->sslHandshakeErrors() : QList<QSslError>();
        return QStringLiteral("the secure connection failed: ") +
               (errors.isEmpty() ? socket->errorString() : errors.first().errorString());
    }
    default:
        return socket->errorString();
    }
}

} // namespace

struct HttpClient::Exchange {
    QUrl url;
    QNetworkProxy proxy;
    HttpFields fields;
    qint64 cap = 0;
    std::function<void(HttpAnswer)> done;
    QString key;
    QAbstractSocket *socket = nullptr;
    bool reused = false;
    bool retried = false;
    HttpResponseReader reader;
    std::unique_ptr<ContentDecoder> decoder;
    QByteArray chunk; // body bytes of the last read, transfer coding off, before the content coding
    HttpAnswer answer;
};

HttpClient::HttpClient(QObject *parent) : QObject(parent) {}

// As Qt's own client would pick it, once the system's configuration is in use.
QNetworkProxy HttpClient::proxyFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return QNetworkProxy(QNetworkProxy::NoProxy);
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        case QNetworkProxy::FtpCachingProxy:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

HttpClient::~HttpClient()
{
    abort();
    for (Idle &idle : m_idle)
        dropSocket(idle.socket);
    m_idle.clear();
}

void HttpClient::get(const QUrl &url, const HttpFields &fields, qint64 cap,
                     std::function<void(HttpAnswer)> done, const std::optional<QNetworkProxy> &proxy)
{
    abort();
    m_x = std::make_unique<Exchange>();
    m_x->url = url;
    m_x->fields = fields;
    m_x->cap = cap;
    m_x->done = std::move(done);
    m_x->proxy = proxy ? *proxy : proxyFor(url);
    m_x->key = originKey(url, m_x->proxy);
    if (QAbstractSocket *socket = takeIdle(m_x->key)) {
        m_x->socket = socket;
        m_x->reused = true;
        connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { onClosed(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { onError(socket); });
        // Never from inside get(): the caller may still be setting up.
        QMetaObject::invokeMethod(
            this,
            [this, socket] {
                if (m_x && m_x->socket == socket)
                    send();
            },
            Qt::QueuedConnection);
        return;
    }
    connectSocket();
}

void HttpClient::abort()
{
    if (!m_x)
        return;
    const std::unique_ptr<Exchange> x = std::move(m_x);
    dropSocket(x->socket);
}

void HttpClient::connectSocket()
{
    Exchange &x = *m_x;
    const bool secure = isSecure(x.url);
    QString host = x.url.host(QUrl::FullyEncoded);
    quint16 port = quint16(x.url.port(secure ? 443 : 80));
    // A plain request through an HTTP proxy is a plain connection to the proxy; a TLS one asks the
    // proxy for a tunnel (CONNECT), as does every connection through a SOCKS proxy.
    QNetworkProxy socketProxy = x.proxy;
    if (viaHttpProxy(x.url, x.proxy)) {
        host = x.proxy.hostName();
        port = x.proxy.port();
        socketProxy = QNetworkProxy(QNetworkProxy::NoProxy);
    }
    QAbstractSocket *socket = nullptr;
    if (secure) {
        if (!QSslSocket::supportsSsl()) {
            QMetaObject::invokeMethod(
                this,
                [this] { completeWithFailure(QStringLiteral("secure connections are not available here")); },
                Qt::QueuedConnection);
            return;
        }
        auto *tls = new QSslSocket(this);
        connect(tls, &QSslSocket::encrypted, this, [this, tls] {
            if (m_x && m_x->socket == tls)
                send();
        });
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, [this, socket] {
            if (m_x && m_x->socket == socket)
                send();
        });
    }
    socket->setProxy(socketProxy);
    socket->setReadBufferSize(kSocketReadBuffer);
    x.socket = socket;
    x.reused = false;
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { onClosed(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { onError(socket); });
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        tls->connectToHostEncrypted(host, port);
    else
        socket->connectToHost(host, port);
}

void HttpClient::send()
{
    m_x->socket->write(requestBytes(m_x->url, m_x->fields, m_x->proxy));
}

void HttpClient::onReadable(QAbstractSocket *socket)
{
    if (!m_x || m_x->socket != socket)
        return;
    process(socket->readAll());
}

void HttpClient::onClosed(QAbstractSocket *socket)
{
    if (!m_x || m_x->socket != socket)
        return;
    if (socket->bytesAvailable() > 0) {
        process(socket->readAll());
        if (!m_x || m_x->socket != socket)
            return;
    }
    // A kept connection the server had closed meanwhile: the request goes once more, on a new one.
    if (retryOnFreshConnection())
        return;
    Exchange &x = *m_x;
    x.reader.finishInput();
    if (x.reader.state() == HttpResponseReader::State::Done)
        complete(false);
    else
        completeWithFailure(x.reader.started() ? x.reader.failure() : socketFailure(socket));
}

void HttpClient::onError(QAbstractSocket *socket)
{
    if (!m_x || m_x->socket != socket)
        return;
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onClosed(socket);
        return;
    }
    if (retryOnFreshConnection())
        return;
    completeWithFailure(socketFailure(socket));
}

void HttpClient::process(const QByteArray &data)
{
    Exchange &x = *m_x;
    const qsizetype used = x.reader.feed(data, x.chunk);
    const HttpResponseReader::State state = x.reader.state();
    if (state == HttpResponseReader::State::Failed) {
        completeWithFailure(x.reader.failure());
        return;
    }
    if (state == HttpResponseReader::State::Head)
        return;
    // Every Content-Encoding field: a coding in a second field is as much on the body as the first.
    if (!x.decoder)
        x.decoder =
            std::make_unique<ContentDecoder>(x.reader.head().values("Content-Encoding").join(", "), x.cap);
    const bool decoded = x.decoder->write(x.chunk, x.answer.body);
    x.chunk.clear();
    if (!decoded) {
        completeWithFailure(x.decoder->failure());
        return;
    }
    if (x.decoder->full() && state != HttpResponseReader::State::Done) {
        // The rest of an oversized page is dropped with its connection.
        x.answer.capped = true;
        complete(false);
        return;
    }
    if (state != HttpResponseReader::State::Done)
        return;
    if (!x.decoder->finish()) {
        completeWithFailure(x.decoder->failure());
        return;
    }
    // Bytes beyond the answer are no answer to anything asked: the connection goes with them.
    complete(x.reader.reusable() && used == data.size() && x.socket->bytesAvailable() == 0);
}

bool HttpClient::retryOnFreshConnection()
{
    Exchange &x = *m_x;
    if (!x.reused || x.retried || x.reader.started())
        return false;
    x.retried = true;
    dropSocket(x.socket);
    x.socket = nullptr;
    connectSocket();
    return true;
}

void HttpClient::complete(bool reuse)
{
    const std::unique_ptr<Exchange> x = std::move(m_x);
    if (reuse)
        keepIdle(x->socket, x->key);
    else
        dropSocket(x->socket);
    x->answer.head = x->reader.head();
    x->done(std::move(x->answer));
}

void HttpClient::completeWithFailure(const QString &strFailure)
{
    const std::unique_ptr<Exchange> x = std::move(m_x);
    dropSocket(x->socket);
    HttpAnswer answer;
    answer.failure = strFailure;
    x->done(std::move(answer));
}

void HttpClient::dropSocket(QAbstractSocket *socket)
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    // Not at once: a signal of this socket may be what is running now.
    socket->deleteLater();
}

void HttpClient::keepIdle(QAbstractSocket *socket, const QString &key)
{
    socket->disconnect(this);
    // An idle connection that the server closes, or that receives anything at all, is dropped.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (it->socket == socket) {
                m_idle.erase(it);
                break;
            }
        }
        dropSocket(socket);
    });
    connect(socket, &QAbstractSocket::readyRead, this, [socket] { socket->abort(); });
    if (m_idle.size() == kMaxIdle) {
        dropSocket(m_idle.front().socket);
        m_idle.erase(m_idle.begin());
    }
    Idle idle{key, socket, {}};
    idle.since.start();
    m_idle.push_back(idle);
}

QAbstractSocket *HttpClient::takeIdle(const QString &key)
{
    for (auto it = m_idle.begin(); it != m_idle.end();) {
        QAbstractSocket *socket = it->socket;
        const bool stale = it->since.elapsed() > kIdleMs ||
                           socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0;
        if (stale) {
            dropSocket(socket);
            it = m_idle.erase(it);
            continue;
        }
        if (it->key == key) {
            m_idle.erase(it);
            socket->disconnect(this);
            return socket;
        }
        ++it;
    }
    return nullptr;
}

} // namespace velmorix
