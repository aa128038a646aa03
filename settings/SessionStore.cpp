// The session store. The secret store is asked first; the file is the fallback, written whole
// through QSaveFile (so a crash leaves the old sessions or the new) and readable by its owner only.
// VELMORIX_SECRET_STORE=file keeps the sessions in the file even where a secret store runs.
//
// Both keep the same bytes: {"sessions": [{"service": ..., "user": ..., "cookies": [...]}]}.
#include "settings/SessionStore.h"

#include "core/PlainFile.h"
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

// Read as the settings store is: a FIFO or a device put in its place cannot hang a run.
QList<StoredSession> readFile()
{
    constexpr qint64 kMaxFileBytes = 1024 * 1024; // a few cookies a service; far more is not ours
    const PlainFile file = readPlainFile(SessionStore::filePath(), kMaxFileBytes, AtLink::Follow);
    if (file.status != PlainFileStatus::Read)
        return {};
    return decodeSessions(file.bytes).value_or(QList<StoredSession>());
}

bool makeFolder(QString *strError)
{
    const QString strFolder = QFileInfo(SessionStore::filePath()).absolutePath();
    if (!QDir().mkpath(strFolder)) {
        if (strError)
            *strError = QStringLiteral("cannot make the folder %1").arg(strFolder);
        return false;
    }
    QFile::setPermissions(strFolder, kOwnerOnly | QFileDevice::ExeOwner);
    return true;
}

bool writeFile(const QByteArray &content, QString *strError)
{
    if (!makeFolder(strError))
        return false;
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
        locked = makeFolder(nullptr) && lock.tryLock(5000);
    }
    bool locked = false;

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
            *strError = QStringLiteral("the session store is busy");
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
            *strError = QStringLiteral("the session store is busy");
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
