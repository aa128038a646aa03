// The idle connections of an HTTP client.
#include "http/ConnectionPool.h"

#include <QAbstractSocket>

namespace velmorix {

ConnectionPool::ConnectionPool(std::size_t maxIdle, qint64 idleMs, QObject *parent)
    : QObject(parent), m_maxIdle(maxIdle), m_idleMs(idleMs)
{
}

ConnectionPool::~ConnectionPool()
{
    for (Idle &idle : m_idle) {
        idle.socket->disconnect(this);
        drop(idle.socket);
    }
}

QAbstractSocket *ConnectionPool::take(const QString &key)
{
    for (auto it = m_idle.begin(); it != m_idle.end();) {
        QAbstractSocket *socket = it->socket;
        const bool stale = it->since.elapsed() > m_idleMs ||
                           socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0;
        if (stale) {
            socket->disconnect(this);
            drop(socket);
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

void ConnectionPool::keep(QAbstractSocket *socket, const QString &key)
{
    if (m_maxIdle == 0) {
        drop(socket);
        return;
    }
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
    // An idle connection has nothing to say: whatever arrives on it belongs to no request.
    connect(socket, &QAbstractSocket::readyRead, this, [socket] { socket->abort(); });
    if (m_idle.size() >= m_maxIdle) {
        m_idle.front().socket->disconnect(this);
        drop(m_idle.front().socket);
        m_idle.erase(m_idle.begin());
    }
    Idle idle{key, socket, {}};
    idle.since.start();
    m_idle.push_back(idle);
}

void ConnectionPool::forget(QAbstractSocket *socket)
{
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        if (it->socket == socket) {
            m_idle.erase(it);
            break;
        }
    }
    socket->disconnect(this);
    drop(socket);
}

void ConnectionPool::drop(QAbstractSocket *socket)
{
    if (!socket)
        return;
    socket->abort();
    // Not at once: a signal of this socket may be what is running now.
    socket->deleteLater();
}

} // namespace velmorix
