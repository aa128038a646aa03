// Sessions between the store's opaque lines and the loader's cookies.
#include "session/Session.h"

#include "session/CookieLimits.h"
#include "session/CookieRules.h"
#include "settings/SessionStore.h"

#include <QDateTime>
#include <QUrl>

#include <atomic>

namespace velmorix {

namespace {

// Shared by all loaders of the process and only ever raised. Its value means nothing by itself: a
// loader compares it with the one it saw at its start.
std::atomic<quint64> logouts{0};

// The one conversion from the store's lines to the loader's session.
Session fromStored(const StoredSession &stored)
{
    Session session;
    session.strService = stored.strService;
    session.strUser = stored.strUser;
    QList<QNetworkCookie> cookies;
    for (const QByteArray &line : stored.cookies) {
        const QNetworkCookie cookie = cookieOfLine(line);
        // A line that cookieOfLine could not read comes back as a cookie without a name. It is
        // left out, and the rest of the session is still used.
        if (!cookie.name().isEmpty())
            cookies.append(cookie);
    }
    // Expiry is judged at each read, so a session stored with valid cookies can come out with
    // none. Callers have to check for that.
    session.cookies =
        cookiesOfDomain(cookies, serviceDomain(QUrl(stored.strService)), QDateTime::currentDateTimeUtc());
    return session;
}

} // namespace

// The full form writes the domain, path, expiry and flags beside the name and value. Without them
// cookieOfLine could not tell whose the cookie is or when it ends.
QByteArray storedLine(const QNetworkCookie &cookie)
{
    return cookie.toRawForm(QNetworkCookie::Full);
}

QNetworkCookie cookieOfLine(const QByteArray &line)
{
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(line);
    // Exactly one cookie is accepted: a line that gives none or several yields a default cookie,
    // known by its empty name.
    return cookies.size() == 1 ? cookies.first() : QNetworkCookie();
}

// Gives nothing both when no session is stored and when all its cookies have expired. sessionState
// tells the two apart.
std::optional<Session> readSession(const QString &strService)
{
    const std::optional<StoredSession> stored = SessionStore::read(strService);
    if (!stored)
        return std::nullopt;
    Session session = fromStored(*stored);
    if (session.cookies.isEmpty())
        return std::nullopt;
    return session;
}

QList<Session> readSessions()
{
    QList<Session> sessions;
    for (const StoredSession &stored : SessionStore::readAll()) {
        Session session = fromStored(stored);
        if (!session.cookies.isEmpty())
            sessions.append(session);
    }
    return sessions;
}

bool keepSession(const Session &session, QString *strError)
{
    StoredSession stored;
    // The key comes first because the domain that picks the cookies below is taken from it, not
    // from the caller's spelling.
    stored.strService = sessionKey(session.strService);
    stored.strUser = session.strUser;
    // Kept as the loader's jar would hold them, so what is stored is what the next run sends.
    const QList<QNetworkCookie> own = withinCookieLimits(cookiesOfDomain(
        session.cookies, serviceDomain(QUrl(stored.strService)), QDateTime::currentDateTimeUtc()));
    for (const QNetworkCookie &cookie : own)
        stored.cookies.append(storedLine(cookie));
    // Returns before the write, so a session stored earlier for this service stays as it was.
    if (stored.cookies.isEmpty()) {
        if (strError)
            *strError = QStringLiteral("no cookie of %1").arg(serviceDomain(QUrl(stored.strService)));
        return false;
    }
    return SessionStore::write(stored, strError);
}

bool forgetSession(const QString &strService, QString *strError)
{
    // Counted before the removal and whatever its result, so running loaders stop sending session
    // cookies even when the store reports an error.
    logouts.fetch_add(1);
    return SessionStore::remove(strService, strError);
}

quint64 logoutCount()
{
    return logouts.load();
}

// The order matters: nothing stored is NotLoggedIn, stored cookies that have all expired are
// Expired, and only then does the name decide between the two logged-in kinds.
SessionState sessionState(const QString &strService)
{
    const std::optional<StoredSession> stored = SessionStore::read(strService);
    if (!stored)
        return {};
    const Session session = fromStored(*stored);
    if (session.cookies.isEmpty())
        return {SessionState::Kind::Expired, {}};
    if (session.strUser.isEmpty())
        return {SessionState::Kind::LoggedInWithoutName, {}};
    return {SessionState::Kind::LoggedInAs, session.strUser};
}

QString sessionStatusText(const SessionState &state)
{
    switch (state.kind) {
    case SessionState::Kind::LoggedInAs:
        return QStringLiteral("logged in as ") + state.strUser;
    case SessionState::Kind::LoggedInWithoutName:
        return QStringLiteral("logged in");
    case SessionState::Kind::NotLoggedIn:
    case SessionState::Kind::Expired:
        break;
    }
    return QStringLiteral("not logged in");
}

QString sessionStatus(const QString &strService)
{
    return sessionStatusText(sessionState(strService));
}

QString sessionLogLine(const QString &strService)
{
    const SessionState state = sessionState(strService);
    switch (state.kind) {
    case SessionState::Kind::LoggedInAs:
        return QStringLiteral("session: logged in as \"") + state.strUser + QStringLiteral("\";\r\n");
    case SessionState::Kind::LoggedInWithoutName:
        return QStringLiteral("session: logged in;\r\n");
    case SessionState::Kind::NotLoggedIn:
    case SessionState::Kind::Expired:
        break;
    }
    return {};
}

} // namespace velmorix
