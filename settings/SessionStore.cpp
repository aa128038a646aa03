// The session store. The secret store is asked first; the file is the fallback, written whole
// through QSaveFile (so a crash leaves the old sessions or the new) and readable by its owner only.
// VELMORIX_SECRET_STORE=file keeps the sessions in the file even where a secret store runs.
//
// Both keep the same bytes: {"sessions": [{"service": ..., "user": ..., "cookies": [...]}]}.
#include "settings/SessionStore.h"

#include "core/PlainFile.h"
#include "core/PrivateFolder.h"
#include "settings/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace velmorix {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool fileOnly()
{
    return qEnvironmentVariable("VELMORIX_SECRET_STORE").trimmed() == QLatin1String("file");
}

// Read as the settings store is: a FIFO or a device put in its place cannot hang a run, and a
// link there is no session of ours.
QList<StoredSession> readFile()
{
    const PlainFile file = readPlainFile(SessionStore::filePath(), kMaxSessionFileBytes, AtLink::Refuse);
    if (file.status != PlainFileStatus::Read)
        return {};
    return decodeSessions(file.bytes).value_or(QList<StoredSession>());
}

// The session's folder, never through a link (its mode would go to whatever it points at).
bool makeFolder(QString *strError)
{
    const QString strWhy = makePrivateFolders(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), {QStringLiteral("velmorix")});
    if (strWhy.isEmpty())
        return true;
    if (strError)
        *strError = strWhy;
    return false;
}

bool writeFile(const QByteArray &content, QString *strError)
{
    if (!makeFolder(strError))
        return false;
    // QSaveFile writes to where a link points, and gives that file the session's mode.
    if (isSymbolicLink(SessionStore::filePath())) {
        if (strError)
            *strError =
                QStringLiteral("the session file %1 is a symbolic link").arg(SessionStore::filePath());
        return false;
    }
    QSaveFile file(SessionStore::filePath());
    // The permissions go on the new file before a byte of it is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) ||
        file.write(content) != content.size() || !file.commit()) {
        if (strError)
            *strError = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool removeFile(QString *strError)
{
    QFile file(SessionStore::filePath());
    if (!file.exists() || file.remove())
        return true;
    if (strError)
        *strError = file.errorString();
    return false;
}

struct Loaded {
    QList<StoredSession> sessions;
    bool bSecretStore = false; // the secret store answers
};

Loaded load()
{
    if (fileOnly())
        return {readFile(), false};
    const SecretRead secret = readSecret();
    if (secret.answer == SecretRead::Answer::Found)
        return {decodeSessions(secret.data).value_or(QList<StoredSession>()), true};
    return {readFile(), secret.answer == SecretRead::Answer::NotFound};
}

bool save(const QList<StoredSession> &sessions, bool bSecretStore, QString *strError)
{
    if (sessions.isEmpty()) {
        const bool bSecretGone = !bSecretStore || deleteSecret(strError);
        return removeFile(strError) && bSecretGone;
    }
    const QByteArray content = encodeSessions(sessions);
    // What the reader would not take back is not written: the user learns now, not at the next run.
    if (content.size() > kMaxSessionFileBytes) {
        if (strError)
            *strError = QStringLiteral("the sessions are too large to keep (%1 bytes, at most %2)")
                            .arg(content.size())
                            .arg(kMaxSessionFileBytes);
        return false;
    }
    // Once in the secret store, no copy stays in the file.
    if (bSecretStore && writeSecret(content, nullptr))
        return removeFile(strError);
    return writeFile(content, strError);
}

// Serialises the read-modify-write of two processes.
class StoreLock {
public:
    StoreLock() : lock(QFileInfo(SessionStore::filePath()).absolutePath() + QStringLiteral("/session.lock"))
    {
        locked = makeFolder(&strWhy) && lock.tryLock(5000);
        if (!locked && strWhy.isEmpty())
            strWhy = QStringLiteral("the session store is busy");
    }
    bool locked = false;
    QString strWhy; // why it is not locked

private:
    QLockFile lock;
};

} // namespace

QByteArray encodeSessions(const QList<StoredSession> &sessions)
{
    QJsonArray list;
    for (const StoredSession &s : sessions) {
        QJsonArray cookies;
        for (const QByteArray &cookie : s.cookies)
            cookies.append(QString::fromUtf8(cookie));
        list.append(QJsonObject{{QStringLiteral("service"), s.strService},
                                {QStringLiteral("user"), s.strUser},
                                {QStringLiteral("cookies"), cookies}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("sessions"), list}}).toJson(QJsonDocument::Compact);
}

std::optional<QList<StoredSession>> decodeSessions(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue list = doc.object().value(QStringLiteral("sessions"));
    if (!list.isArray())
        return std::nullopt;
    QList<StoredSession> sessions;
    for (const QJsonValue &item : list.toArray()) {
        const QJsonObject o = item.toObject();
        StoredSession s;
        s.strService = o.value(QStringLiteral("service")).toString();
        s.strUser = o.value(QStringLiteral("user")).toString();
        for (const QJsonValue &cookie : o.value(QStringLiteral("cookies")).toArray()) {
            if (cookie.isString())
                s.cookies.append(cookie.toString().toUtf8());
        }
        if (!s.strService.isEmpty() && !s.cookies.isEmpty())
            sessions.append(s);
    }
    return sessions;
}

QString sessionKey(const QString &strService)
{
    const QUrl url(strService.trimmed());
    QUrl key;
    key.setScheme(url.scheme().toLower());
    key.setHost(url.host().toLower());
    key.setPort(url.port());
    return key.toString(QUrl::FullyEncoded);
}

QList<StoredSession> SessionStore::readAll()
{
    return load().sessions;
}

std::optional<StoredSession> SessionStore::read(const QString &strService)
{
    const QString strKey = sessionKey(strService);
    for (const StoredSession &s : readAll()) {
        if (s.strService == strKey)
            return s;
    }
    return std::nullopt;
}

bool SessionStore::write(const StoredSession &session, QString *strError)
{
    const StoreLock lock;
    if (!lock.locked) {
        if (strError)
            *strError = lock.strWhy;
        return false;
    }
    Loaded loaded = load();
    StoredSession keyed = session;
    keyed.strService = sessionKey(session.strService);
    loaded.sessions.removeIf([&](const StoredSession &s) { return s.strService == keyed.strService; });
    loaded.sessions.append(keyed);
    return save(loaded.sessions, loaded.bSecretStore, strError);
}

bool SessionStore::remove(const QString &strService, QString *strError)
{
    const StoreLock lock;
    if (!lock.locked) {
        if (strError)
            *strError = lock.strWhy;
        return false;
    }
    Loaded loaded = load();
    const QString strKey = sessionKey(strService);
    loaded.sessions.removeIf([&](const StoredSession &s) { return s.strService == strKey; });
    return save(loaded.sessions, loaded.bSecretStore, strError);
}

SessionStore::Backend SessionStore::backend()
{
    if (fileOnly())
        return Backend::File;
    return readSecret().answer == SecretRead::Answer::Unavailable ? Backend::File : Backend::Keychain;
}

QString SessionStore::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmorix/session");
}

} // namespace velmorix
