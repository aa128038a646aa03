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

QByteArray requestBytes(const HttpRequest &r, const QNetworkProxy &proxy)
{
    const QUrl &url = r.url;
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

    QByteArray request = r.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + proxyFields;
    for (const auto &field : r.fields) {
        // A line break in a field would start a field of its own.
        if (field.first.isEmpty() || field.first.contains('\r') || field.first.contains('\n') ||
            field.second.contains('\r') || field.second.contains('\n'))
            continue;
        request += field.first + ": " + field.second + "\r\n";
    }
    if (r.method != "GET")
        request += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    request += "Accept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n\r\n";
    return r.method != "GET" ? request + r.body : request;
}

HttpError socketFailure(QAbstractSocket *socket)
{
    switch (socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return {HttpErrorKind::ConnectionRefused, {}};
    case QAbstractSocket::ProxyConnectionRefusedError:
        return {HttpErrorKind::ProxyRefused, {}};
    case QAbstractSocket::ProxyNotFoundError:
        return {HttpErrorKind::ProxyNotFound, {}};
    case QAbstractSocket::HostNotFoundError:
        return {HttpErrorKind::HostNotFound, {}};
    case QAbstractSocket::RemoteHostClosedError:
        return {HttpErrorKind::ClosedEarly, {}};
    case QAbstractSocket::SslHandshakeFailedError: {
        const auto *tls = qobject_cast<QSslSocket *>(socket);
        const QList<QSslError> errors = tls ? tls->sslHandshakeErrors() : QList<QSslError>();
        return {HttpErrorKind::TlsFailed,
                errors.isEmpty() ? socket->errorString() : errors.first().errorString()};
    }
    default:
        return {HttpErrorKind::Socket, socket->errorString()};
    }
}

} // namespace

struct HttpClient::Exchange {
    HttpRequest request;
    QNetworkProxy proxy;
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
}

void HttpClient::get(const QUrl &url, const HttpFields &fields, qint64 cap,
                     std::function<void(HttpAnswer)> done, const std::optional<QNetworkProxy> &proxy)
{
    send({"GET", url, fields, {}, cap, proxy}, std::move(done));
}

void HttpClient::send(HttpRequest request, std::function<void(HttpAnswer)> done)
{
    abort();
    m_x = std::make_unique<Exchange>();
    m_x->proxy = request.route ? *request.route : proxyFor(request.url);
    m_x->key = originKey(request.url, m_x->proxy);
    m_x->request = std::move(request);
    m_x->done = std::move(done);
    if (QAbstractSocket *socket = m_pool.take(m_x->key)) {
        m_x->socket = socket;
        m_x->reused = true;
        watch(socket);
        // Never from inside send(): the caller may still be setting up.
        QMetaObject::invokeMethod(
            this,
            [this, socket] {
                if (m_x && m_x->socket == socket)
                    writeRequest();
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
    const QUrl &url = x.request.url;
    const bool secure = isSecure(url);
    QString host = url.host(QUrl::FullyEncoded);
    quint16 port = quint16(url.port(secure ? 443 : 80));
    // A plain request through an HTTP proxy is a plain connection to the proxy; a TLS one asks the
    // proxy for a tunnel (CONNECT), as does every connection through a SOCKS proxy.
    QNetworkProxy socketProxy = x.proxy;
    if (viaHttpProxy(url, x.proxy)) {
        host = x.proxy.hostName();
        port = x.proxy.port();
        socketProxy = QNetworkProxy(QNetworkProxy::NoProxy);
    }
    QAbstractSocket *socket = nullptr;
    if (secure) {
        if (!QSslSocket::supportsSsl()) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    completeWithFailure({HttpErrorKind::TlsUnavailable, {}});
                },
                Qt::QueuedConnection);
            return;
        }
        auto *tls = new QSslSocket(this);
        connect(tls, &QSslSocket::encrypted, this, [this, tls] {
            if (m_x && m_x->socket == tls)
                writeRequest();
        });
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, [this, socket] {
            if (m_x && m_x->socket == socket)
                writeRequest();
        });
    }
    socket->setProxy(socketProxy);
    socket->setReadBufferSize(kSocketReadBuffer);
    x.socket = socket;
    x.reused = false;
    watch(socket);
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        tls->connectToHostEncrypted(host, port);
    else
        socket->connectToHost(host, port);
}

void HttpClient::writeRequest()
{
    m_x->socket->write(requestBytes(m_x->request, m_x->proxy));
}

void HttpClient::watch(QAbstractSocket *socket)
{
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { onClosed(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { onError(socket); });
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
        completeWithFailure(x.reader.started() ? x.reader.error() : socketFailure(socket));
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
        completeWithFailure(x.reader.error());
        return;
    }
    if (state == HttpResponseReader::State::Head)
        return;
    // Every Content-Encoding field: a coding in a second field is as much on the body as the first.
    if (!x.decoder)
        x.decoder = std::make_unique<ContentDecoder>(x.reader.head().values("Content-Encoding").join(", "),
                                                     x.request.cap);
    const bool decoded = x.decoder->write(x.chunk, x.answer.body);
    x.chunk.clear();
    if (!decoded) {
        completeWithFailure(x.decoder->error());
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
        completeWithFailure(x.decoder->error());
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
    if (reuse) {
        x->socket->disconnect(this);
        m_pool.keep(x->socket, x->key);
    } else {
        dropSocket(x->socket);
    }
    x->answer.head = x->reader.head();
    x->done(std::move(x->answer));
}

void HttpClient::completeWithFailure(HttpError error)
{
    const std::unique_ptr<Exchange> x = std::move(m_x);
    dropSocket(x->socket);
    HttpAnswer answer;
    answer.error = std::move(error);
    x->done(std::move(answer));
}

void HttpClient::dropSocket(QAbstractSocket *socket)
{
    if (!socket)
        return;
    socket->disconnect(this);
    ConnectionPool::drop(socket);
}

} // namespace velmorix
