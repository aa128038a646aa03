// The loader's cookie jar and the sessions it was started with.
#include "session/SessionJar.h"

#include "session/CookieLimits.h"
#include "session/CookieRules.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>

namespace velmorix {

namespace {

// The cookies in their stored form, so that two lists can be compared with every attribute that
// form holds. The order counts too.
QList<QByteArray> lines(const QList<QNetworkCookie> &cookies)
{
    QList<QByteArray> result;
    for (const QNetworkCookie &cookie : cookies)
        result.append(storedLine(cookie));
    return result;
}

} // namespace

// Keeps the stored lines beside the sessions parsed from them. keepChanges needs the raw lines to
// see whether the store was changed by someone else, and the logout count to see a logout since
// this moment.
RunSessions::RunSessions(QList<StoredSession> stored) : m_stored(std::move(stored)), m_logouts(logoutCount())
{
    for (const StoredSession &s : std::as_const(m_stored)) {
        Session session;
        session.strService = s.strService;
        session.strUser = s.strUser;
        QList<QNetworkCookie> cookies;
        for (const QByteArray &line : s.cookies)
            cookies.append(cookieOfLine(line));
        session.cookies =
            cookiesOfDomain(cookies, serviceDomain(QUrl(s.strService)), QDateTime::currentDateTimeUtc());
        // Added even when none of its cookies is valid any more: keepChanges relies on m_sessions
        // and m_stored having the same index for the same service.
        m_sessions.append(session);
    }
}

QList<QNetworkCookie> RunSessions::startCookies() const
{
    QList<QNetworkCookie> cookies;
    for (const Session &session : m_sessions)
        cookies += session.cookies;
    return cookies;
}

// True after a logout from any service in this process, not just from one that this run has a
// session for.
bool RunSessions::loggedOut() const
{
    return logoutCount() != m_logouts;
}

// The first session whose domain holds the host decides: with a session for lj.test, "a.lj.test"
// gives "lj.test". An empty result means that the host belongs to no session.
QString RunSessions::domainOf(const QString &host) const
{
    for (const Session &session : m_sessions) {
        const QString strDomain = serviceDomain(QUrl(session.strService));
        if (isInDomain(host, strDomain))
            return strDomain;
    }
    return {};
}

// Goes by the domain, not the name: every cookie of a service with a session counts, not just
// ljsession.
bool RunSessions::isSessionCookie(const QNetworkCookie &cookie) const
{
    for (const Session &session : m_sessions) {
        if (isCookieOfDomain(cookie, serviceDomain(QUrl(session.strService))))
            return true;
    }
    return false;
}

void RunSessions::publish(const QList<QNetworkCookie> &cookies)
{
    QMutexLocker lock(&m_mutex);
    // Tells a jar published empty from one never published: keepChanges acts on the first and
    // leaves the store alone for the second.
    m_published = true;
    m_latest = cookies;
}

void RunSessions::markExpired(const QByteArray &name)
{
    QMutexLocker lock(&m_mutex);
    if (!m_expiredNames.contains(name))
        m_expiredNames.append(name);
}

bool RunSessions::expired() const
{
    QMutexLocker lock(&m_mutex);
    return !m_expiredNames.isEmpty();
}

// Brings the store up to date with what the service set during the run. The shared state is copied
// under the lock and the lock released, so the store is read and written without holding up
// publish() or markExpired().
void RunSessions::keepChanges()
{
    QList<QNetworkCookie> latest;
    QList<QByteArray> expiredNames;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_published)
            return;
        latest = m_latest;
        expiredNames = m_expiredNames;
    }
    // Writing after a logout could bring back the session that the user has just ended.
    if (loggedOut())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        const Session &started = m_sessions.at(i);
        const QList<QNetworkCookie> own =
            cookiesOfDomain(latest, serviceDomain(QUrl(started.strService)), now);
        const bool bExpired =
            std::any_of(started.cookies.cbegin(), started.cookies.cend(),
                        [&](const QNetworkCookie &c) { return expiredNames.contains(c.name()); });
        // Nothing is written when the cookies are the same as at the start.
        if (!bExpired && lines(own) == lines(started.cookies))
            continue;
        // Compared with the raw lines of the start, since the parsed cookies lack those that had
        // already expired and would differ from an untouched store.
        const std::optional<StoredSession> current = SessionStore::read(started.strService);
        if (!current || current->cookies != m_stored.at(i).cookies)
            continue; // logged in anew or out meanwhile: that one stands
        // keepSession refuses an empty list and would leave the old lines in place, so the session
        // is removed instead. It is not done through forgetSession, which would count as a logout
        // and stop the session cookies of every loader.
        if (bExpired || own.isEmpty()) {
            SessionStore::remove(started.strService);
            continue;
        }
        Session renewed = started;
        renewed.cookies = own;
        keepSession(renewed);
    }
}

SessionJar::SessionJar(std::shared_ptr<RunSessions> sessions, QObject *parent)
    : QNetworkCookieJar(parent), m_sessions(std::move(sessions))
{
    setAllCookies(m_sessions->startCookies());
}

// Qt picks the cookies for the address, then the session cookies among them are checked again.
// Cookies of other sites pass through as they are, even after a logout.
QList<QNetworkCookie> SessionJar::cookiesForUrl(const QUrl &url) const
{
    QList<QNetworkCookie> cookies = QNetworkCookieJar::cookiesForUrl(url);
    const bool bLoggedOut = m_sessions->loggedOut();
    const QString strHostDomain = m_sessions->domainOf(url.host());
    cookies.removeIf([&](const QNetworkCookie &cookie) {
        if (!m_sessions->isSessionCookie(cookie))
            return false;
        // Qt's domain rules already hold them back; this says so once more, where it matters most.
        return bLoggedOut || strHostDomain.isEmpty() || !isCookieOfDomain(cookie, strHostDomain);
    });
    return cookies;
}

// Works in two passes: the first notes what the answer means for the sessions, the second stores
// the cookies. Whoever holds the RunSessions sees the outcome through publish() and markExpired().
bool SessionJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    bool bSessionDomain = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<QNetworkCookie> started = m_sessions->startCookies();
    for (const QNetworkCookie &cookie : cookieList) {
        QNetworkCookie normalised = cookie;
        // Fills in the domain and path from the address when the answer left them out. Without
        // that, a cookie with no Domain attribute could not be matched to a session.
        normalised.normalize(url);
        if (!m_sessions->isSessionCookie(normalised) || m_sessions->domainOf(url.host()).isEmpty())
            continue;
        bSessionDomain = true;
        // The service drops a session it no longer honours by expiring its cookie.
        if (!normalised.isSessionCookie() && normalised.expirationDate() <= now) {
            // Only cookies the run started with can be marked. If it began with ljsession and the
            // answer sets ljsession with a date in the past, that name is recorded.
            for (const QNetworkCookie &own : started) {
                if (own.name() == normalised.name() &&
                    isCookieOfDomain(own, m_sessions->domainOf(url.host())))
                    m_sessions->markExpired(own.name());
            }
        }
    }
    // Taken a share at a time and brought within the limits after each, so that one answer setting
    // thousands never has the jar hold (or compare against) more than the limits and one share.
    bool bAccepted = false;
    QList<QNetworkCookie> share;
    for (qsizetype i = 0; i < cookieList.size(); ++i) {
        if (fitsOneCookie(cookieList.at(i)))
            share.append(cookieList.at(i));
        // Goes on collecting until the share is full or the list ends. Were the limit 3, seven
        // fitting cookies would be stored as 3, 3 and 1.
        if (share.size() < kMaxCookiesPerDomain && i + 1 < cookieList.size())
            continue;
        // The call stands before the "||" so that it runs for every share: the other way round,
        // one accepted share would keep the later ones from being stored.
        bAccepted = QNetworkCookieJar::setCookiesFromUrl(share, url) || bAccepted;
        share.clear();
        const QList<QNetworkCookie> all = allCookies();
        // While the whole jar holds no more than one domain may, no domain can be over its limit,
        // so the closer check is left out.
        if (all.size() > kMaxCookiesPerDomain) {
            QList<QNetworkCookie> kept = withinCookieLimits(all);
            if (kept.size() != all.size())
                setAllCookies(kept);
        }
    }
    // Does not depend on bAccepted: an answer that only deletes cookies changes the jar too, and
    // keepChanges has to learn of it.
    if (bSessionDomain && !m_sessions->loggedOut())
        m_sessions->publish(allCookies());
    return bAccepted;
}

} // namespace velmorix
