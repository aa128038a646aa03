// Headless Chromium over the DevTools protocol, for the report's browser suite.
#include "tests/report/Chromium.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace velmorix::test {

QString Chromium::binary()
{
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

Chromium::~Chromium()
{
    stop();
}

bool Chromium::start(int timeoutMs)
{
    const QString exe = binary();
    if (exe.isEmpty() || !m_profile.isValid()) {
        m_error = QStringLiteral("no chromium binary or no temporary folder");
        return false;
    }
    QStringList args = {QStringLiteral("--headless"),
                        QStringLiteral("--disable-gpu"),
                        QStringLiteral("--no-first-run"),
                        QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--disable-component-update"),
                        QStringLiteral("--disable-sync"),
                        QStringLiteral("--user-data-dir=") + m_profile.filePath(QStringLiteral("profile")),
                        QStringLiteral("--remote-debugging-port=0")};
    // The sandbox refuses to run as root; anyone else keeps it.
    if (geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("about:blank");

    // Its log goes to a file: the browser writes a lot, and a pipe nobody drains would stall it.
    m_logFile = m_profile.filePath(QStringLiteral("chromium.log"));
    m_process.setStandardErrorFile(m_logFile);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Its own process group, so that stop() reaches the helpers it spawns and nothing else.
    m_process.setChildProcessModifier([] { ::setsid(); });
    m_process.start(exe, args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("chromium did not start: ") + m_process.errorString();
        return false;
    }
    m_pid = m_process.processId();

    const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
    QString address;
    const bool found = waitUntil(
        [&] {
            const QRegularExpressionMatch m = listening.match(log());
            if (m.hasMatch())
                address = m.captured(1);
            return m.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!found || address.isEmpty()) {
        m_error = QStringLiteral("no DevTools address from chromium");
        return false;
    }

    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                     [this](const QString &message) { onMessage(message); });
    m_socket.open(QUrl(address));
    if (!waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs)) {
        m_error =
            QStringLiteral("cannot connect to ") + address + QStringLiteral(": ") + m_socket.errorString();
        return false;
    }
    return true;
}

void Chromium::stop()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    // The group is ours only while its leader lives (unreaped), so it is killed before the wait.
    if (m_pid > 0 && m_process.state() != QProcess::NotRunning)
        ::kill(-static_cast<pid_t>(m_pid), SIGKILL);
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(10000);
    m_pid = 0;
}

QJsonObject Chromium::call(const QString &method, const QJsonObject &params, const QString &sessionId,
                           int timeoutMs)
{
    m_error.clear();
    const int id = m_nextId++;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), sessionId);
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    if (!waitUntil([&] { return m_answers.count(id) > 0; }, timeoutMs)) {
        m_error = method + QStringLiteral(": no answer");
        return {};
    }
    const QJsonObject answer = m_answers[id];
    m_answers.erase(id);
    if (answer.contains(QStringLiteral("error"))) {
        m_error = method + QStringLiteral(": ") +
                  QString::fromUtf8(QJsonDocument(answer.value(QStringLiteral("error")).toObject()).toJson());
        return {};
    }
    return answer.value(QStringLiteral("result")).toObject();
}

QJsonObject Chromium::waitForEvent(const std::function<bool(const QJsonObject &)> &match, int timeoutMs)
{
    QJsonObject found;
    waitUntil(
        [&] {
            for (qsizetype i = 0; i < m_events.size(); ++i) {
                if (match(m_events.at(i))) {
                    found = m_events.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QString Chromium::log() const
{
    QFile f(m_logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void Chromium::onMessage(const QString &message)
{
    const QJsonObject o = QJsonDocument::fromJson(message.toUtf8()).object();
    if (o.contains(QStringLiteral("id")))
        m_answers[o.value(QStringLiteral("id")).toInt()] = o;
    else
        m_events.append(o);
    if (m_waiting)
        m_waiting->quit();
}

bool Chromium::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Events run while waiting; the condition is looked at again when a message comes, and
        // every few milliseconds for the process and the socket.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        QEventLoop *outer = std::exchange(m_waiting, &loop);
        loop.exec();
        m_waiting = outer;
    }
    return true;
}

} // namespace velmorix::test
