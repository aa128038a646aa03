// The page loader's cookie jar with the stored sessions in it. Qt's jar applies the cookie rules
// (domain and path, secure cookies over https only, expiry); this one also keeps every session
// cookie away from hosts outside its service's domain, drops the session cookies once the user
// logs out, notices a session the service has expired, and keeps the cookies the service sets
// during a run (the session may be renewed). It holds what a browser's jar would: past the limits
// of CookieLimits the oldest cookies go.
#pragma once

#include "session/Session.h"
#include "settings/SessionStore.h"

#include <QMutex>
#include <QNetworkCookieJar>

#include <memory>

namespace velmorix {

// What a Browser and its loader's jar share about the sessions of one browser's life.
class RunSessions {
public:
    explicit RunSessions(QList<StoredSession> stored);

    const QList<Session> &sessions() const { return m_sessions; }
    // Every cookie of the sessions' domains, as the browser started with them.
    QList<QNetworkCookie> startCookies() const;
    // True when the user logged out since the browser started.
    bool loggedOut() const;
    // The service's domain whose session holds host, or an empty string.
    QString domainOf(const QString &host) const;
    // True when the cookie belongs to one of the sessions' domains.
    bool isSessionCookie(const QNetworkCookie &cookie) const;

    // Called by the jar on the loader's thread.
    void publish(const QList<QNetworkCookie> &cookies);
    // The service expired one of the cookies a session started with.
    void markExpired(const QByteArray &name);

    // The caller's thread.
    bool expired() const;
    // Stores the cookies of each session as the service left them, unless the session was changed
    // or removed meanwhile by someone else (another login, a logout). A session whose cookie the
    // service expired is forgotten: it has to be logged in again.
    void keepChanges();

private:
    QList<StoredSession> m_stored;
    QList<Session> m_sessions;
    quint64 m_logouts = 0;

    mutable QMutex m_mutex; // guards the rest
    bool m_published = false;
    QList<QNetworkCookie> m_latest;
    QList<QByteArray> m_expiredNames;
};

class SessionJar : public QNetworkCookieJar {
public:
    explicit SessionJar(std::shared_ptr<RunSessions> sessions, QObject *parent = nullptr);

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

private:
    std::shared_ptr<RunSessions> m_sessions;
};

} // namespace velmorix
