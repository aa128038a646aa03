// The program's HTTP/1.1 client, for pages and the login alike: one exchange at a time on its
// thread's event loop, over TCP or TLS, keeping a few idle connections (ConnectionPool) for the
// next request to the same host. Everything it reads is bounded: the head by HttpResponseReader,
// the body by the caller's cap; an abandoned request takes its connection with it, so nothing of
// it is left working or waiting to be read by the next one.
#pragma once

#include "http/ConnectionPool.h"
#include "http/HttpError.h"
#include "http/HttpResponseReader.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAbstractSocket;

namespace velmorix {

using HttpFields = QList<QPair<QByteArray, QByteArray>>;

// One answer as the loader takes it.
struct HttpAnswer {
    HttpHead head;
    QByteArray body;     // the content coding taken off, at most the cap
    bool capped = false; // the body was cut at the cap and the rest dropped with its connection
    HttpError error;     // no answer could be read; head and body are then empty
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpFields fields; // besides Host, Accept-Encoding, Connection and the body's Content-Length
    QByteArray body;   // sent with a Content-Length when the method is not GET
    qint64 cap = 0;    // the most of the decoded body that is kept
    // The way to the server (NoProxy: straight), whatever the settings name for this url: a
    // redirect's hops keep the first request's route. Unset: as the settings name it.
    std::optional<QNetworkProxy> route;
};

class HttpClient : public QObject {
public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Starts a request of an http or https address. done is called once, from the event loop,
    // unless abort() or another request comes first.
    void send(HttpRequest request, std::function<void(HttpAnswer)> done);
    void get(const QUrl &url, const HttpFields &fields, qint64 cap, std::function<void(HttpAnswer)> done,
             const std::optional<QNetworkProxy> &proxy = std::nullopt);
    // The proxy the user's settings name for url (http_proxy, https_proxy, no_proxy), or NoProxy.
    static QNetworkProxy proxyFor(const QUrl &url);
    // Drops the running request and its connection at once.
    void abort();

private:
    struct Exchange;

    void connectSocket();
    void writeRequest();
    void watch(QAbstractSocket *socket);
    void onReadable(QAbstractSocket *socket);
    void onClosed(QAbstractSocket *socket);
    void onError(QAbstractSocket *socket);
    void process(const QByteArray &data);
    bool retryOnFreshConnection();
    void complete(bool reuse);
    void completeWithFailure(HttpError error);
    void dropSocket(QAbstractSocket *socket);

    ConnectionPool m_pool;
    std::unique_ptr<Exchange> m_x; // the running exchange
};

} // namespace velmorix
