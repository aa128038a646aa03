// The login sessions: for each journal service, the user name and the service's cookies, kept in the
// desktop's secret store where one runs, else in one file only the user can read. Cookies are opaque
// lines here (their Set-Cookie form); the page loader gives them their meaning.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velmorix {

// The most of the session file that is read: a few cookies a service; far more is not ours.
inline constexpr qint64 kMaxSessionFileBytes = 1024 * 1024;

struct StoredSession {
    QString strService; // scheme, host and port, as sessionKey() gives it
    QString strUser;    // empty when the cookies do not name their user
    QList<QByteArray> cookies;

    bool operator==(const StoredSession &) const = default;
};

// The sessions as the store keeps them, and back; nothing when the bytes are not a store.
QByteArray encodeSessions(const QList<StoredSession> &sessions);
std::optional<QList<StoredSession>> decodeSessions(const QByteArray &bytes);

// One spelling of a service address: lower-case scheme and host, the port when it is not the
// scheme's own, no path.
QString sessionKey(const QString &strService);

class SessionStore {
public:
    enum class Backend { File, Keychain };

    // Every stored session; empty when there are none or the store cannot be read.
    static QList<StoredSession> readAll();
    static std::optional<StoredSession> read(const QString &strService);
    // Replaces the session of its service. False, with a reason, when it could not be saved.
    static bool write(const StoredSession &session, QString *strError = nullptr);
    // Forgets the session of a service; true when none is left behind.
    static bool remove(const QString &strService, QString *strError = nullptr);

    // Where the sessions are kept now: the secret store when one answers, else the file.
    static Backend backend();
    // The file: the user's data folder + "/velmorix/session", mode 0600.
    static QString filePath();
};

} // namespace velmorix
