// The client's idle connections against a small loopback server of the suite's own: which are
// kept and for how long, and the one retry of a request that a kept connection lost before any
// byte of its answer came.
#include "http/ConnectionPool.h"
#include "http/HttpClient.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <optional>

using namespace velmorix;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kPage = "<p>kept</p>";

QByteArray answer()
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage;
}

// Answers each request on a connection by what reply() says for its number there (0 = first):
// bytes to send, and whether the connection is closed after them.
class LoopbackServer : public QObject {
public:
    struct Reply {
        QByteArray bytes;
        bool close = false;
    };
    std::function<Reply(int)> reply = [](int) { return Reply{answer(), false}; };
    int connections = 0;
    QList<QTcpSocket *> sockets;

    bool start()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                sockets.append(socket);
                auto seen = std::make_shared<QByteArray>();
                auto served = std::make_shared<int>(0);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, seen, served] {
                    *seen += socket->readAll();
                    qsizetype end;
                    while ((end = seen->indexOf("\r\n\r\n")) >= 0) {
                        seen->remove(0, end + 4);
                        const Reply r = reply((*served)++);
                        socket->write(r.bytes);
                        if (r.close) {
                            socket->flush();
                            socket->disconnectFromHost();
                            return;
                        }
                    }
                });
            }
        });
        return server.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path = u"/"_s) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(server.serverPort()).arg(path));
    }

private:
    QTcpServer server;
};

HttpAnswer fetch(HttpClient &client, const QUrl &url)
{
    std::optional<HttpAnswer> got;
    client.get(url, {}, 1024 * 1024, [&](HttpAnswer a) { got = std::move(a); });
    if (!QTest::qWaitFor([&] { return got.has_value(); }, 20000))
        return {};
    return *got;
}

// A socket connected to the server, as the client would have one.
QTcpSocket *connectedTo(LoopbackServer &server, QObject *parent)
{
    auto *socket = new QTcpSocket(parent);
    socket->connectToHost(QHostAddress::LocalHost, quint16(server.url().port()));
    return socket->waitForConnected(5000) ? socket : nullptr;
}

} // namespace

class TestConnectionPool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptConnectionCarriesTheNextRequest()
    {
        LoopbackServer server;
        QVERIFY(server.start());
        HttpClient client;
        for (int i = 0; i < 3; ++i) {
            const HttpAnswer a = fetch(client, server.url());
            QVERIFY2(!a.error, qPrintable(httpErrorText(a.error)));
            QCOMPARE(a.body, kPage);
        }
        QCOMPARE(server.connections, 1);
    }

    // The server drops a kept connection as the next request arrives on it.
    void staleConnection_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("connections");
        // Nothing of the answer came: the request goes once more, on a new connection.
        QTest::newRow("closed before any byte") << QByteArray() << true << 2;
        // Part of an answer came: it was this request's, and it failed; no second try.
        QTest::newRow("closed inside the answer")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << false << 1;
    }
    void staleConnection()
    {
        QFETCH(QByteArray, second);
        QFETCH(bool, answered);
        QFETCH(int, connections);
        LoopbackServer server;
        QVERIFY(server.start());
        // The first connection's second request is dropped; every other request is answered.
        int firstConnection = 0;
        server.reply = [&](int n) {
            if (server.connections == 1 && n == 1)
                return LoopbackServer::Reply{second, true};
            ++firstConnection;
            return LoopbackServer::Reply{answer(), false};
        };
        HttpClient client;
        QVERIFY(!fetch(client, server.url()).error);
        const HttpAnswer a = fetch(client, server.url(u"/again"_s));
        QCOMPARE(bool(a.error), !answered);
        if (answered)
            QCOMPARE(a.body, kPage);
        else
            QCOMPARE(a.error.kind, HttpErrorKind::ClosedEarly);
        QCOMPARE(server.connections, connections);
    }

    // A new connection that fails is a failure at once: only a kept one is tried again.
    void freshConnectionIsNotRetried()
    {
        LoopbackServer server;
        QVERIFY(server.start());
        server.reply = [](int) { return LoopbackServer::Reply{{}, true}; };
        HttpClient client;
        const HttpAnswer a = fetch(client, server.url());
        QCOMPARE(a.error.kind, HttpErrorKind::ClosedEarly);
        QCOMPARE(server.connections, 1);
    }

    void poolKeepsTheNewestUpToItsLimit()
    {
        LoopbackServer server;
        QVERIFY(server.start());
        QObject owner;
        ConnectionPool pool(4, 60000);
        QList<QAbstractSocket *> sockets;
        for (int i = 0; i < 5; ++i) {
            QTcpSocket *socket = connectedTo(server, &owner);
            QVERIFY(socket);
            sockets.append(socket);
            pool.keep(socket, u"key %1"_s.arg(i));
        }
        QCOMPARE(pool.size(), std::size_t(4));
        // The oldest went when the fifth came.
        QCOMPARE(pool.take(u"key 0"_s), nullptr);
        QCOMPARE(pool.take(u"key 4"_s), sockets.at(4));
        QCOMPARE(pool.take(u"key 4"_s), nullptr);
        QCOMPARE(pool.size(), std::size_t(3));
    }

    void poolDropsWhatIsNoLongerFit_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("idle too long") << u"wait"_s;
        QTest::newRow("closed by the server") << u"close"_s;
        QTest::newRow("bytes nobody asked for") << u"talk"_s;
    }
    void poolDropsWhatIsNoLongerFit()
    {
        QFETCH(QString, what);
        LoopbackServer server;
        QVERIFY(server.start());
        QObject owner;
        ConnectionPool pool(4, 100);
        QTcpSocket *socket = connectedTo(server, &owner);
        QVERIFY(socket);
        QTRY_COMPARE(server.sockets.size(), 1);
        pool.keep(socket, u"key"_s);
        QCOMPARE(pool.size(), std::size_t(1));
        if (what == u"wait") {
            QTest::qWait(250);
        } else if (what == u"close") {
            server.sockets.first()->disconnectFromHost();
            QTRY_COMPARE(pool.size(), std::size_t(0));
        } else {
            server.sockets.first()->write("HTTP/1.1 200 OK\r\n\r\n");
            QTRY_COMPARE(pool.size(), std::size_t(0));
        }
        QCOMPARE(pool.take(u"key"_s), nullptr);
        QCOMPARE(pool.size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestConnectionPool)
#include "tst_connectionpool.moc"
