// The loader's HTTP/1.1 client: one GET at a time on the loader thread's event loop, over TCP or
// TLS, keeping a few idle connections for the next page on the same host. Everything it reads is
// bounded: the head by HttpResponseReader, the body by the page cap; an abandoned request takes
// its connection with it, so nothing of it is left working or waiting to be read by the next one.
#pragma once

#include "http/HttpResponseReader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractSocket;

namespace velmorix {

using HttpFields = QList<QPair<QByteArray, QByteArray>>;

// One answer as the loader takes it.
struct HttpAnswer {
    HttpHead head;
    QByteArray body;     // the content coding taken off, at most the cap
    bool capped = false; // the body was cut at the cap and the rest dropped with its connection
    QString failure;     // no answer could be read, as a log line names it; head and body are then empty
};

class HttpClient : public QObject {
public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Starts a GET of an http or https url with these request fields besides Host, Accept-Encoding
    // and Connection. done is called once, from the event loop, unless abort() or another get()
    // comes first.
    // proxy, when given, is the way to the server (NoProxy: straight), whatever the settings name
    // for this url: a redirect's hops keep the first request's route.
    void get(const QUrl &url, const HttpFields &fields, qint64 cap, std::function<void(HttpAnswer)> done,
             const std::optional<QNetworkProxy> &proxy = std::nullopt);
    // The proxy the user's settings name for url (http_proxy, https_proxy, no_proxy), or NoProxy.
    static QNetworkProxy proxyFor(const QUrl &url);
    // Drops the running request and its connection at once.
    void abort();

private:
    struct Exchange;
    struct Idle {
        QString key;
        QAbstractSocket *socket;
        QElapsedTimer since;
    };

    void connectSocket();
    void send();
    void onReadable(QAbstractSocket *socket);
    void onClosed(QAbstractSocket *socket);
    void onError(QAbstractSocket *socket);
    void process(const QByteArray &data);
    bool retryOnFreshConnection();
    void complete(bool reuse);
    void completeWithFailure(const QString &strFailure);
    void dropSocket(QAbstractSocket *socket);
    void keepIdle(QAbstractSocket *socket, const QString &key);
    QAbstractSocket *takeIdle(const QString &key);

    std::unique_ptr<Exchange> m_x;
    std::vector<Idle> m_idle;
};

} // namespace velmorix
