// Reading cookie files. Firefox keeps cookies.sqlite open and locked, and its latest writes may
// still sit in cookies.sqlite-wal beside it: both are copied into a private temporary folder and
// the copy is read with Qt's SQLite driver. The copy is removed as soon as it has been read. Each
// file is read as the program's own are: only a plain file, without blocking.
#include "session/CookieImport.h"

#include "core/PlainFile.h"
#include "session/CookieLimits.h"
#include "session/CookieRules.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

namespace velmorix {

namespace {

const QByteArray kSqliteMagic = QByteArrayLiteral("SQLite format 3");
// Firefox has written the expiry in seconds, newer versions in milliseconds: no expiry in seconds
// lies beyond this.
constexpr qint64 kLatestSecondsExpiry = 100'000'000'000LL;

QList<QNetworkCookie> firefoxRows(QSqlDatabase &db, QString &strError)
{
    const QSqlRecord columns = db.record(QStringLiteral("moz_cookies"));
    if (columns.isEmpty()) {
        strError = QStringLiteral("it has no cookie table (moz_cookies)");
        return {};
    }
    // Cookies of Firefox's containers are other identities: only the default one is the user's own.
    QString strSql =
        QStringLiteral("SELECT host, path, isSecure, expiry, name, value, isHttpOnly FROM moz_cookies");
    if (columns.contains(QStringLiteral("originAttributes")))
        strSql += QStringLiteral(" WHERE originAttributes = ''");
    // Oldest first, as the jar keeps them: past its limits the oldest go.
    if (columns.contains(QStringLiteral("creationTime")))
        strSql += QStringLiteral(" ORDER BY creationTime");
    QSqlQuery query(db);
    if (!query.exec(strSql)) {
        strError = query.lastError().text();
        return {};
    }
    QList<QNetworkCookie> cookies;
    while (query.next()) {
        QString strHost = query.value(0).toString().toLower();
        const QByteArray name = query.value(4).toString().toUtf8();
        if (strHost.isEmpty() || name.isEmpty())
            continue;
        QNetworkCookie cookie(name, query.value(5).toString().toUtf8());
        // A leading dot marks a cookie for the domain and its subdomains, as in a Set-Cookie header.
        cookie.setDomain(strHost);
        const QString strPath = query.value(1).toString();
        cookie.setPath(strPath.isEmpty() ? QStringLiteral("/") : strPath);
        cookie.setSecure(query.value(2).toInt() != 0);
        cookie.setHttpOnly(query.value(6).toInt() != 0);
        qint64 expiry = query.value(3).toLongLong();
        if (expiry > kLatestSecondsExpiry)
            expiry /= 1000;
        if (!setFileExpiry(cookie, expiry) || !fitsOneCookie(cookie))
            continue;
        cookies.append(cookie);
        if (cookies.size() == 2 * kMaxCookies)
            cookies = withinCookieLimits(cookies);
    }
    return withinCookieLimits(cookies);
}

// A cookie file is small; anything far larger is not one.
constexpr qint64 kMaxCookieFileBytes = 64 * 1024 * 1024;

// The user's file, read as the program reads its own: a FIFO or a device is refused at once.
QString readCookieBytes(const QString &strFile, QByteArray &bytes)
{
    PlainFile file = readPlainFile(strFile, kMaxCookieFileBytes, AtLink::Follow);
    switch (file.status) {
    case PlainFileStatus::Read:
        bytes = std::move(file.bytes);
        return {};
    case PlainFileStatus::Missing:
        return QStringLiteral("cannot read %1: there is no such file").arg(strFile);
    case PlainFileStatus::NotPlain:
        return QStringLiteral("cannot read %1: it is not a regular file").arg(strFile);
    case PlainFileStatus::TooLarge:
        return QStringLiteral("cannot read %1: it is larger than a cookie file can be (%2 MiB)")
            .arg(strFile)
            .arg(kMaxCookieFileBytes / (1024 * 1024));
    case PlainFileStatus::Unreadable:
        break;
    }
    return QStringLiteral("cannot read %1").arg(strFile);
}

bool writeCopy(const QString &strPath, const QByteArray &bytes)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

ImportedCookies readFirefox(const QString &strFile, const QByteArray &bytes)
{
    ImportedCookies result;
    QTemporaryDir folder; // mode 0700
    if (!folder.isValid()) {
        result.strError = QStringLiteral("cannot make a private temporary folder");
        return result;
    }
    const QString strCopy = folder.filePath(QStringLiteral("cookies.sqlite"));
    if (!writeCopy(strCopy, bytes)) {
        result.strError = QStringLiteral("cannot copy %1").arg(strFile);
        return result;
    }
    QByteArray wal;
    if (readCookieBytes(strFile + QStringLiteral("-wal"), wal).isEmpty())
        writeCopy(strCopy + QStringLiteral("-wal"), wal);

    const QString strConnection = QStringLiteral("velmorix-cookies-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), strConnection);
        db.setDatabaseName(strCopy);
        if (!db.isValid()) {
            result.strError = QStringLiteral("the SQLite driver of Qt is missing (libqt6sql6-sqlite)");
        } else if (!db.open()) {
            result.strError = db.lastError().text();
        } else {
            result.cookies = firefoxRows(db, result.strError);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(strConnection);
    return result;
}

} // namespace

ImportedCookies readCookieFile(const QString &strPath)
{
    ImportedCookies result;
    QString strFile = strPath;
    if (QFileInfo(strFile).isDir())
        strFile += QStringLiteral("/cookies.sqlite");
    QByteArray bytes;
    result.strError = readCookieBytes(strFile, bytes);
    if (!result.strError.isEmpty())
        return result;
    if (bytes.startsWith(kSqliteMagic)) {
        result = readFirefox(strFile, bytes);
        if (!result.strError.isEmpty())
            result.strError =
                QStringLiteral("cannot read the cookies of %1: %2").arg(strFile, result.strError);
        return result;
    }
    result.cookies = parseCookiesTxt(bytes);
    if (result.cookies.isEmpty() && !looksLikeCookiesTxt(bytes))
        result.strError = QStringLiteral("%1 is neither a cookies.txt nor a cookies.sqlite").arg(strFile);
    return result;
}

} // namespace velmorix
