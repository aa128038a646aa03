// The idle connections of an HTTP client, kept for its next requests: a few at most, each for a
// while, under a key that names the origin and the route (the proxy) it was opened for. One that
// the server closes, or that receives anything while idle, is dropped at once; so is the oldest
// when a new one comes to a full pool.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstddef>
#include <vector>

class QAbstractSocket;

namespace velmorix {

class ConnectionPool : public QObject {
public:
    // Servers close their idle connections after a few seconds to a minute.
    static constexpr std::size_t kMaxIdle = 4;
    static constexpr qint64 kIdleMs = 30000;

    explicit ConnectionPool(std::size_t maxIdle = kMaxIdle, qint64 idleMs = kIdleMs,
                            QObject *parent = nullptr);
    ~ConnectionPool() override;

    // A kept connection for key that is still open, quiet and young enough, or nullptr. It is the
    // caller's from then on, with no signal of it connected to the pool.
    QAbstractSocket *take(const QString &key);
    // Keeps a connection whose answer has ended, for key.
    void keep(QAbstractSocket *socket, const QString &key);
    std::size_t size() const { return m_idle.size(); }

    // Ends a connection: aborted at once, deleted once its signals are done.
    static void drop(QAbstractSocket *socket);

private:
    struct Idle {
        QString key;
        QAbstractSocket *socket;
        QElapsedTimer since;
    };

    void forget(QAbstractSocket *socket);

    std::size_t m_maxIdle;
    qint64 m_idleMs;
    std::vector<Idle> m_idle;
};

} // namespace velmorix
