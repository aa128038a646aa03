// The login session of a journal service as the page loader uses it: the user and the service's
// cookies, read from and kept in the session store.
#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <optional>

namespace velmorix {

struct Session {
    QString strService; // as sessionKey() spells it
    QString strUser;    // empty when unknown
    QList<QNetworkCookie> cookies;
};

// The stored session of a service, cookies already expired dropped; nothing when logged out.
std::optional<Session> readSession(const QString &strService);
// Every stored session.
QList<Session> readSessions();
// Keeps a session, its service's cookies alone. False, with a reason, when it was not kept.
bool keepSession(const Session &session, QString *strError = nullptr);
// Forgets the session of a service, and expires its cookies in every loader of this process.
bool forgetSession(const QString &strService, QString *strError = nullptr);
// Counts the logouts of this process: a loader that began in an earlier count sends no session cookie.
quint64 logoutCount();

// The cookie as one stored line, and back (an invalid cookie when the line is not one).
QByteArray storedLine(const QNetworkCookie &cookie);
QNetworkCookie cookieOfLine(const QByteArray &line);

// What the stored session of a service says: the code decides on this, never on its wording.
struct SessionState {
    enum class Kind {
        LoggedInAs, // strUser names the user
        LoggedInWithoutName,
        NotLoggedIn,
        Expired, // a session is stored, but none of its cookies is still valid
    };
    Kind kind = Kind::NotLoggedIn;
    QString strUser;

    bool loggedIn() const { return kind == Kind::LoggedInAs || kind == Kind::LoggedInWithoutName; }
};

SessionState sessionState(const QString &strService);
// "logged in as NAME", "logged in" (the user unknown), or "not logged in" (an expired session too).
QString sessionStatusText(const SessionState &state);
QString sessionStatus(const QString &strService);
// The run's log line: "session: logged in as "NAME";" (or "session: logged in;", the user unknown)
// with CR LF, or empty when logged out.
QString sessionLogLine(const QString &strService);

} // namespace velmorix
