// A headless Chromium for tests, driven over the DevTools protocol: started in a fresh profile,
// spoken to over a WebSocket, and always killed (with every process it started) at the end.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

#include <functional>
#include <map>

class QEventLoop;

namespace velmorix::test {

class Chromium {
public:
    // The browser's binary, or empty when none is installed.
    static QString binary();

    Chromium() = default;
    ~Chromium();
    Chromium(const Chromium &) = delete;
    Chromium &operator=(const Chromium &) = delete;

    // Starts the browser and connects to it. False with a reason in error().
    bool start(int timeoutMs = 30000);
    // Kills the browser's whole process group; done by the destructor too.
    void stop();

    // One command; sessionId empty means the browser itself. The "result" object; error() is
    // empty unless the answer was an error or did not come in time.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, const QString &sessionId = {},
                     int timeoutMs = 20000);
    // Waits for an event (already received or still to come) that `match` accepts, and removes it.
    // An empty object on time-out.
    QJsonObject waitForEvent(const std::function<bool(const QJsonObject &)> &match, int timeoutMs = 20000);

    QString error() const { return m_error; }
    // The browser's own log, for failure messages.
    QString log() const;

private:
    void onMessage(const QString &message);
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);

    QTemporaryDir m_profile;
    QString m_logFile;
    QProcess m_process;
    qint64 m_pid = 0;
    QWebSocket m_socket;
    int m_nextId = 1;
    std::map<int, QJsonObject> m_answers;
    QList<QJsonObject> m_events;
    QEventLoop *m_waiting = nullptr; // the wait that a message ends at once
    QString m_error;
};

} // namespace velmorix::test
